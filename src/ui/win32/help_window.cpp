/*
 * Shows a help book in a modal window: a topic list, the chosen section's text in a read-only
 * fixed-pitch edit, and a Закрыть button. RunHelpWindow prepares windowing and runs a HelpWindow,
 * whose Run builds the window, opens the section that SectionFor maps the help context to, and
 * loops in RunModal until done_ is set. Choosing a topic goes through ShowSection, which keeps the
 * list selection and the text in step. ProgramFolder gives the folder of the running executable.
 */
#include "ui/win32/help_window.h"

#include <algorithm>

#include "ui/model/help_book.h"
#include "ui/win32/skin_colours.h"

namespace sirta::win32 {

namespace {

// An edit control breaks lines only at "\r\n".
std::wstring WithWindowsLineEnds(const Cp1251String& text) {
  std::wstring wide = Wide(text), result;
  // The reserve allows one added '\r' per 40 characters; longer growth only reallocates.
  result.reserve(wide.size() + wide.size() / 40);
  for (wchar_t c : wide) {
    if (c == L'\n') result += L'\r';
    result += c;
  }
  return result;
}

class HelpWindow {
 public:
  HelpWindow(const HelpBook& book, const Skin* skin) : book_(book), colours_(skin) {}

  void Run(HWND owner, int helpContext) {
    RegisterWindowClass(kHelpWindowClass, &HelpWindow::Procedure);
    // Passing this as the creation parameter is what lets WindowObject find the object in
    // Procedure.
    window_ = CreateWindowExW(WS_EX_CONTROLPARENT, kHelpWindowClass, Wide(book_.title).c_str(),
                              WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, CW_USEDEFAULT, CW_USEDEFAULT, 400,
                              300, owner, nullptr, GetModuleHandleW(nullptr), this);
    if (!window_) return;
    // Both fonts depend on the window's DPI, so they can only be made once the window exists.
    const int dpi = WindowDpi(window_);
    font_ = CreateDialogFont(dpi);
    // A negative height asks for a 9-point character height, converted to pixels at this DPI.
    fixedFont_ = CreateFontW(-MulDiv(9, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, FIXED_PITCH | FF_MODERN,
                             L"Courier New");
    Create();
    SetFontDeep(window_, font_);
    // The text lines up its columns with blanks.
    SendMessageW(text_, WM_SETFONT, reinterpret_cast<WPARAM>(fixedFont_), TRUE);
    // PlaceOnScreen keeps the window inside the work area.
    PlaceOnScreen(window_, owner, Scaled(900, dpi), Scaled(600, dpi));
    Layout();
    // ShowSection ignores an index outside the sections, leaving no section shown.
    ShowSection(static_cast<int>(book_.SectionFor(helpContext)));
    SetFocus(text_);
    RunModal(window_, done_, owner);
    // The window and its controls go before the fonts they use are deleted.
    DestroyWindow(window_);
    DeleteObject(font_);
    DeleteObject(fixedFont_);
  }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = WindowObject<HelpWindow>(window, message, lParam);
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    // Skin colouring answers first; messages it takes never reach the switch.
    if (auto answer = self->colours_.WindowColours(window, message, wParam, lParam)) return *answer;
    switch (message) {
      case WM_COMMAND:
        // Setting done_ ends the RunModal loop in Run.
        if (LOWORD(wParam) == kHelpClose) self->done_ = true;
        else if (LOWORD(wParam) == kHelpTopics && HIWORD(wParam) == LBN_SELCHANGE)
          self->ShowSection(static_cast<int>(SendMessageW(self->topics_, LB_GETCURSEL, 0, 0)));
        return 0;
      // Naming Закрыть as the default button makes Enter close the window.
      case DM_GETDEFID: return MAKELRESULT(kHelpClose, DC_HASDEFID);
      case WM_SIZE: self->Layout(); return 0;
      // Closing from the caption only ends the loop; Run destroys the window itself.
      case WM_CLOSE: self->done_ = true; return 0;
      default: break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  HWND Child(const wchar_t* className, const std::wstring& text, DWORD style, int id, DWORD exStyle = 0) {
    return CreateWindowExW(exStyle, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, window_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  }

  void Create() {
    topics_ = Child(L"LISTBOX", L"", WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, kHelpTopics,
                    WS_EX_CLIENTEDGE);
    for (const HelpSection& section : book_.sections)
      SendMessageW(topics_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(section.title).c_str()));
    text_ = Child(L"EDIT", L"", WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, kHelpText,
                  WS_EX_CLIENTEDGE);
    close_ = Child(L"BUTTON", Text("Закрыть"), WS_TABSTOP | BS_DEFPUSHBUTTON, kHelpClose);
  }

  void ShowSection(int index) {
    if (index < 0 || index >= static_cast<int>(book_.sections.size())) return;
    // Also selects the topic when the section was chosen by help context, not by the list.
    SendMessageW(topics_, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SetWindowTextW(text_, WithWindowsLineEnds(book_.sections[static_cast<size_t>(index)].text).c_str());
  }

  void Layout() {
    // WM_SIZE can arrive inside CreateWindowExW, before Create has made the controls.
    if (!topics_) return;
    const int dpi = WindowDpi(window_);
    RECT client;
    GetClientRect(window_, &client);
    const int gap = Scaled(8, dpi), buttonWidth = Scaled(88, dpi), buttonHeight = Scaled(26, dpi);
    // The list takes at most a third of the width left after the three gaps, so a narrow window
    // still leaves room for the text.
    const int listWidth = std::min<int>(Scaled(230, dpi), (client.right - 3 * gap) / 3);
    // Clamped at zero so a very short window gives no negative heights.
    const int height = std::max<int>(0, client.bottom - 3 * gap - buttonHeight);
    MoveWindow(topics_, gap, gap, listWidth, height, TRUE);
    MoveWindow(text_, 2 * gap + listWidth, gap, std::max<int>(0, client.right - 3 * gap - listWidth), height, TRUE);
    MoveWindow(close_, client.right - gap - buttonWidth, client.bottom - gap - buttonHeight, buttonWidth, buttonHeight,
               TRUE);
  }

  const HelpBook& book_;
  SkinColours colours_;
  HWND window_ = nullptr, topics_ = nullptr, text_ = nullptr, close_ = nullptr;
  HFONT font_ = nullptr, fixedFont_ = nullptr;
  bool done_ = false;
};

}  // namespace

std::string ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // A result equal to the buffer size means the path was cut short; the buffer doubles and the
    // call repeats.
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // An empty string signals that the module path could not be read.
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t slash = path.find_last_of(L"\\/");
  // A path with no separator yields ".", the current folder.
  return Narrow(slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash));
}

void RunHelpWindow(const HelpBook& book, int helpContext, HWND owner, const Skin* skin) {
  InitialiseWindowing();
  HelpWindow window(book, skin);
  window.Run(owner, helpContext);
}

}  // namespace sirta::win32
