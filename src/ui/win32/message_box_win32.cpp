#include "ui/win32/message_box_win32.h"

#include <commctrl.h>

#include "ui/model/message_rules.h"
#include "ui/win32/skin_colours.h"

namespace sirta::win32 {

namespace {

struct BoxHooks {
  explicit BoxHooks(const Skin* skin) : colours(skin) {}
  HHOOK hook = nullptr;
  std::function<void()> onHelp;
  SkinColours colours;
  bool roomGiven = false;
  unsigned shown = 0;  // the buttons the box shows
};
thread_local BoxHooks* currentBox = nullptr;

BOOL CALLBACK MoveButton(HWND child, LPARAM by) {
  wchar_t className[16] = {};
  GetClassNameW(child, className, 16);
  if (lstrcmpiW(className, L"Button") != 0) return TRUE;
  RECT place{};
  GetWindowRect(child, &place);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&place), 2);
  SetWindowPos(child, nullptr, place.left + static_cast<int>(by), place.top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

// Some systems (wine) size the box's text to the pixel of its advance and
// then cut the overhang of its last letter: the text and the box get a
// little room more, the buttons stay in the middle.
void GiveTextRoom(HWND box) {
  HWND text = GetDlgItem(box, 0xFFFF);
  if (!text) return;
  const int extra = Scaled(4, WindowDpi(box));
  RECT place{};
  GetWindowRect(text, &place);
  SetWindowPos(text, nullptr, 0, 0, place.right - place.left + extra, place.bottom - place.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT frame{};
  GetWindowRect(box, &frame);
  SetWindowPos(box, nullptr, frame.left - extra / 2, frame.top, frame.right - frame.left + extra,
               frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
  EnumChildWindows(box, &MoveButton, extra / 2);
}

// The box as it is shown: its text gets its room once the box has laid
// itself out; under a skin its background and text take the skin's colours.
LRESULT CALLBACK BoxProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  auto* box = reinterpret_cast<BoxHooks*>(data);
  switch (message) {
    case WM_SHOWWINDOW:
      if (wParam && !box->roomGiven) {
        box->roomGiven = true;
        GiveTextRoom(window);
      }
      break;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      if (auto colour =
              box->colours.ControlColour(message, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)))
        return *colour;
      break;
    case WM_NCDESTROY: RemoveWindowSubclass(window, &BoxProcedure, 1); break;
    default: break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

// A letter typed on a button answers as on Russian Windows: Д or Y is
// "Да", Н or N is "Нет" (with Alt too).
LRESULT CALLBACK LetterAnswers(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  auto* box = reinterpret_cast<BoxHooks*>(data);
  switch (message) {
    case WM_CHAR:
    case WM_SYSCHAR: {
      const MessageButton answer = AnswerForCharacter(box->shown, static_cast<char32_t>(wParam));
      if (answer == kButtonNone) break;
      HWND window = GetParent(button);
      const int id = MessageButtonId(answer);
      PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
      return 0;
    }
    case WM_NCDESTROY: RemoveWindowSubclass(button, &LetterAnswers, 2); break;
    default: break;
  }
  return DefSubclassProc(button, message, wParam, lParam);
}

// The system box names its buttons in the language of Windows; they are
// renamed in Russian as soon as the box is made, before it is shown.
LRESULT CALLBACK RenameButtons(int code, WPARAM wParam, LPARAM lParam) {
  BoxHooks* box = currentBox;
  if (code == HCBT_ACTIVATE && box) {
    HWND window = reinterpret_cast<HWND>(wParam);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (lstrcmpW(className, L"#32770") == 0) {
      static const MessageButton kButtons[] = {kButtonYes,   kButtonNo,    kButtonOk,     kButtonCancel,
                                               kButtonAbort, kButtonRetry, kButtonIgnore, kButtonHelp};
      for (MessageButton button : kButtons)
        if (HWND item = GetDlgItem(window, MessageButtonId(button))) {
          SetWindowTextW(item, Wide(MessageButtonText(button)).c_str());
          SetWindowSubclass(item, &LetterAnswers, 2, reinterpret_cast<DWORD_PTR>(box));
        }
      SetWindowSubclass(window, &BoxProcedure, 1, reinterpret_cast<DWORD_PTR>(box));
      UnhookWindowsHookEx(box->hook);
      box->hook = nullptr;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void CALLBACK HelpPressed(LPHELPINFO) {
  if (currentBox && currentBox->onHelp) currentBox->onHelp();
}

MessageButton FromId(int id) {
  switch (id) {
    case IDYES: return kButtonYes;
    case IDNO: return kButtonNo;
    case IDOK: return kButtonOk;
    case IDABORT: return kButtonAbort;
    case IDRETRY: return kButtonRetry;
    case IDIGNORE: return kButtonIgnore;
    default: return kButtonCancel;
  }
}

}  // namespace

int MessageButtonId(MessageButton button) {
  switch (button) {
    case kButtonYes: return IDYES;
    case kButtonNo: return IDNO;
    case kButtonOk: return IDOK;
    case kButtonCancel: return IDCANCEL;
    case kButtonAbort: return IDABORT;
    case kButtonRetry: return IDRETRY;
    case kButtonIgnore: return IDIGNORE;
    case kButtonHelp: return IDHELP;
    case kButtonNone: break;
  }
  return 0;
}

MessageButton ShowMessageBox(HWND owner, const Cp1251String& text, const Cp1251String& caption, MessageKind kind,
                             unsigned buttons, std::function<void()> onHelp, const Skin* skin) {
  const unsigned shown = ShownMessageButtons(buttons);
  UINT style = 0;
  if (shown & kButtonOk) style = (shown & kButtonCancel) ? MB_OKCANCEL : MB_OK;
  else if (shown & kButtonAbort) style = MB_ABORTRETRYIGNORE;
  else if (shown & kButtonYes) style = (shown & kButtonCancel) ? MB_YESNOCANCEL : MB_YESNO;
  else style = MB_RETRYCANCEL;
  if (shown & kButtonHelp) style |= MB_HELP;
  switch (kind) {
    case MessageKind::Warning: style |= MB_ICONWARNING; break;
    case MessageKind::Error: style |= MB_ICONERROR; break;
    case MessageKind::Information: style |= MB_ICONINFORMATION; break;
    case MessageKind::Confirmation: style |= MB_ICONQUESTION; break;
    case MessageKind::Plain: break;
  }
  // Without an owner the box still keeps every window of the program from input.
  style |= owner ? MB_APPLMODAL : MB_TASKMODAL;
  style |= MB_SETFOREGROUND;

  const std::wstring wideText = Wide(text);
  const std::wstring wideCaption = Wide(caption.empty() ? StandardMessageCaption(kind) : caption);
  MSGBOXPARAMSW params{};
  params.cbSize = sizeof(params);
  params.hwndOwner = owner;
  params.hInstance = GetModuleHandleW(nullptr);
  params.lpszText = wideText.c_str();
  params.lpszCaption = wideCaption.c_str();
  params.dwStyle = style;
  params.lpfnMsgBoxCallback = HelpPressed;

  BoxHooks hooks(skin);
  hooks.onHelp = std::move(onHelp);
  hooks.shown = shown;
  BoxHooks* outer = currentBox;
  currentBox = &hooks;
  hooks.hook = SetWindowsHookExW(WH_CBT, RenameButtons, nullptr, GetCurrentThreadId());
  const int pressed = MessageBoxIndirectW(&params);
  if (hooks.hook) UnhookWindowsHookEx(hooks.hook);
  currentBox = outer;
  if (owner && IsWindow(owner)) SetActiveWindow(owner);
  return FromId(pressed);
}

}  // namespace sirta::win32
