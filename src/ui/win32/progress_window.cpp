#include "ui/win32/progress_window.h"

#include <commctrl.h>

#include <algorithm>

#include "ui/model/progress_texts.h"

namespace sirta::win32 {

ProgressWindow::~ProgressWindow() { Close(); }

LRESULT CALLBACK ProgressWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (auto* self = WindowObject<ProgressWindow>(window, message, lParam)) {
    if (auto answer = self->colours_.WindowColours(window, message, wParam, lParam)) return *answer;
    // The button, Escape and the window's close box all ask the work to stop.
    if ((message == WM_COMMAND && LOWORD(wParam) == kProgressCancel) || message == WM_CLOSE) {
      self->cancelled_ = true;
      EnableWindow(GetDlgItem(window, kProgressCancel), FALSE);
      return 0;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void ProgressWindow::Open(const Cp1251String& caption) {
  InitialiseWindowing();
  RegisterWindowClass(kProgressWindowClass, &ProgressWindow::Procedure);
  owner_ = GetActiveWindow();
  window_ = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kProgressWindowClass, Wide(caption).c_str(),
                            WS_POPUP | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT, CW_USEDEFAULT, 400, 160, owner_,
                            nullptr, GetModuleHandleW(nullptr), this);
  if (!window_) return;
  const int dpi = WindowDpi(window_);
  auto make = [&](const wchar_t* kind, const std::wstring& text, DWORD style, int id, int x, int y, int w, int h) {
    return CreateWindowExW(0, kind, text.c_str(), WS_CHILD | WS_VISIBLE | style, Scaled(x, dpi), Scaled(y, dpi),
                           Scaled(w, dpi), Scaled(h, dpi), window_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  };
  // 380 wide at 96 dpi, as the other toolkit's window.
  make(L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kProgressLabel, 12, 12, 356, 34);
  make(PROGRESS_CLASSW, L"", PBS_SMOOTH, kProgressBar, 12, 52, 356, 18);
  make(L"BUTTON", Text("Отмена"), WS_TABSTOP | BS_DEFPUSHBUTTON, kProgressCancel, 280, 80, 88, 26);
  font_ = CreateDialogFont(dpi);
  SetFontDeep(window_, font_);
  RECT frame{0, 0, Scaled(380, dpi), Scaled(118, dpi)};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)));
  PlaceOnScreen(window_, owner_, frame.right - frame.left, frame.bottom - frame.top);
  if (owner_) EnableWindow(owner_, FALSE);
  ShowWindow(window_, SW_SHOW);
  SetFocus(GetDlgItem(window_, kProgressCancel));
}

// What is waiting for the windows of this thread; the keys of the window
// go through the dialog rules (Enter and Escape press "Отмена").
void ProgressWindow::Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (window_ && message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE &&
        (message.hwnd == window_ || IsChild(window_, message.hwnd))) {
      SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kProgressCancel, BN_CLICKED), 0);
      continue;
    }
    if (window_ && IsDialogMessageW(window_, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

bool ProgressWindow::Update(const Cp1251String& task, long long done, long long total) {
  return UpdateText(ProgressCaption(), ProgressLabel(task, done, total), done, total);
}

bool ProgressWindow::UpdateText(const Cp1251String& caption, const Cp1251String& label, long long done,
                                long long total) {
  if (done == 0 || !pace_.Running()) {
    // A new piece of work: a stop asked for the last one does not carry over.
    Close();
    pace_.Start();
    cancelled_ = false;
  }
  if (window_) Pump();
  if (cancelled_) return false;
  if (!pace_.Due()) return true;
  if (!window_) Open(caption);
  if (!window_) return true;
  // The bar's range is an int; a count of records fits it.
  const int maximum = total > 0 ? static_cast<int>(std::min<long long>(total, 2147483647LL)) : 0;
  HWND bar = GetDlgItem(window_, kProgressBar);
  SendMessageW(bar, PBM_SETRANGE32, 0, maximum);
  if (maximum > 0) SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(std::min<long long>(done, maximum)), 0);
  SetWindowTextW(GetDlgItem(window_, kProgressLabel), Wide(label).c_str());
  UpdateWindow(window_);
  Pump();
  return !cancelled_;
}

void ProgressWindow::Close() {
  pace_.Stop();
  if (!window_) return;
  // The owner takes input again before this window goes, so that the
  // system gives it the activation back.
  if (owner_) EnableWindow(owner_, TRUE);
  DestroyWindow(window_);
  window_ = nullptr;
  if (font_) DeleteObject(font_);
  font_ = nullptr;
  owner_ = nullptr;
}

}  // namespace sirta::win32
