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
};
thread_local BoxHooks* currentBox = nullptr;

// Under a skin the box's background and text take the skin's colours.
LRESULT CALLBACK SkinnedBox(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  auto* colours = reinterpret_cast<SkinColours*>(data);
  switch (message) {
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      if (auto colour = colours->ControlColour(message, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)))
        return *colour;
      break;
    case WM_NCDESTROY: RemoveWindowSubclass(window, &SkinnedBox, 1); break;
    default: break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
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
        if (HWND item = GetDlgItem(window, MessageButtonId(button)))
          SetWindowTextW(item, Wide(MessageButtonText(button)).c_str());
      if (box->colours.skin()) SetWindowSubclass(window, &SkinnedBox, 1, reinterpret_cast<DWORD_PTR>(&box->colours));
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
