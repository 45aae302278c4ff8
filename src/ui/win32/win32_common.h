#pragma once
// Small helpers every Win32 window of the program shares: text conversion
// at the edge (the core speaks Windows-1251, the windows UTF-16), pixel
// scaling by the window's DPI, the dialog font and the modal loop.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "common/codepage.h"

namespace sirta::win32 {

std::wstring Wide(const Cp1251String& text);
Cp1251String Narrow(const std::wstring& text);
// A UTF-8 source literal as UTF-16: Text(u8"Помощь").
std::wstring Text(const char* utf8);

// The DPI of the monitor the window stands on (96 without a window).
int WindowDpi(HWND window);
inline int Scaled(int pixelsAt96, int dpi) { return MulDiv(pixelsAt96, dpi, 96); }

// The system's dialog font at a DPI, with its face replaced by faceName when
// that names another font (blanks and Latin letter case aside). The caller
// deletes it.
HFONT CreateDialogFont(int dpi, const std::string& faceName = {});
// Sets a font on a window and all its children.
void SetFontDeep(HWND window, HFONT font);

// Shows a top-level window modally over the window that was active: that
// one takes no input until done becomes true, then gets the focus back.
// Dialog keys (Tab, Enter, Escape) go through IsDialogMessage; keyHook sees
// every key press (and Alt+letter as WM_SYSCHAR) first and may consume it.
using KeyHook = bool (*)(HWND window, const MSG& message);
void RunModal(HWND window, const bool& done, HWND owner, KeyHook keyHook = nullptr);
// The object a window procedure serves: the lpCreateParams given to
// CreateWindowExW, kept with the window from WM_NCCREATE on; null before.
template <class Object>
Object* WindowObject(HWND window, UINT message, LPARAM lParam) {
  if (message == WM_NCCREATE)
    SetWindowLongPtrW(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  return reinterpret_cast<Object*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The window class of the program's top-level windows, registered once.
void RegisterWindowClass(const wchar_t* name, WNDPROC procedure, HBRUSH background = nullptr);

// A control of the window by its identifier, however deep among its
// children it stands (a scrolled page holds its controls itself).
HWND FindControl(HWND window, int id);

// Centres a window on its owner's monitor, held inside the work area.
void PlaceOnScreen(HWND window, HWND owner, int width, int height);

// Common controls 6 and the COM the folder browser needs; once per process.
void InitialiseWindowing();

}  // namespace sirta::win32
