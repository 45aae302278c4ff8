/*
 * Converts text between the core's Windows-1251 and the windows' UTF-16, finds a window's DPI and
 * builds the dialog font scaled to it, and runs the modal message loop the program's windows
 * share. It also registers window classes once, finds controls by identifier one level below the
 * direct children, centres windows in a monitor's work area, and starts common controls and COM.
 * Between calls it keeps only the cached GetDpiForWindow address and the once-only flag of
 * InitialiseWindowing.
 */
#include "ui/win32/win32_common.h"

#include <commctrl.h>
#include <objbase.h>

#include <algorithm>
#include <cwctype>

namespace sirta::win32 {

// Works in two passes: the first call asks for the UTF-16 length and the second fills a string of
// exactly that length. No terminator is counted, because the input length is given explicitly.
std::wstring Wide(const Cp1251String& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(1251, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(1251, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// Characters that have no Windows-1251 form become "?", so converting the result back with Wide
// shows whether anything was lost.
Cp1251String Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int size =
      WideCharToMultiByte(1251, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, "?", nullptr);
  std::string narrow(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(1251, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size, "?", nullptr);
  return narrow;
}

// With -1 the length counts the terminating null, so the string holds size - 1 characters. A size
// of 0 (failure) or 1 (empty input) gives an empty string and skips the second call.
std::wstring Text(const char* utf8) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(size > 0 ? size - 1 : 0), L'\0');
  if (size > 1) MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), size);
  return wide;
}

int WindowDpi(HWND window) {
  // GetDpiForWindow exists from Windows 10 1607; older systems have one DPI.
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  // The export is looked up once per process; the pointer is null when user32 has no such export.
  static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (window && getDpiForWindow) {
    // A zero answer falls through to the screen's DPI.
    if (UINT dpi = getDpiForWindow(window)) return static_cast<int>(dpi);
  }
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  // The result is 96 when there is no screen DC or the device reports a non-positive value.
  return dpi > 0 ? dpi : 96;
}

namespace {
// Example: "  tahoma " gives "TAHOMA". Only characters up to the space code are trimmed and only
// ASCII letters are raised, so face names compare equal apart from blanks and Latin letter case.
std::wstring FontKey(const std::wstring& name) {
  size_t first = 0, last = name.size();
  while (first < last && static_cast<unsigned>(name[first]) <= 32) ++first;
  while (last > first && static_cast<unsigned>(name[last - 1]) <= 32) --last;
  std::wstring key = name.substr(first, last - first);
  for (wchar_t& c : key)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
  return key;
}
}  // namespace

HFONT CreateDialogFont(int dpi, const std::string& faceName) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  LOGFONTW font = metrics.lfMessageFont;
  // The metrics are those of the primary monitor's DPI at start.
  const int systemDpi = WindowDpi(nullptr);
  // A zero height means the font's default and is taken as -12. Example: -12 with a system DPI of
  // 96 and a window DPI of 144 gives MulDiv(-12, 144, 96) = -18.
  font.lfHeight = MulDiv(font.lfHeight ? font.lfHeight : -12, dpi, systemDpi);
  const std::wstring face = Wide(faceName);
  if (!face.empty() && FontKey(face) != FontKey(font.lfFaceName)) {
    // "MS Sans Serif" is a bitmap font of fixed sizes: its scalable twin
    // draws the same letters at any DPI.
    std::wstring chosen = FontKey(face) == L"MS SANS SERIF" ? L"Microsoft Sans Serif" : face;
    lstrcpynW(font.lfFaceName, chosen.c_str(), LF_FACESIZE);
  }
  font.lfQuality = CLEARTYPE_QUALITY;
  return CreateFontIndirectW(&font);
}

namespace {
BOOL CALLBACK SetFontOfChild(HWND child, LPARAM font) {
  SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
  return TRUE;
}
}  // namespace

void SetFontDeep(HWND window, HFONT font) {
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  // EnumChildWindows also visits children of children, so every descendant gets the font, and TRUE
  // asks each one to redraw.
  EnumChildWindows(window, &SetFontOfChild, reinterpret_cast<LPARAM>(font));
}

void RunModal(HWND window, const bool& done, HWND owner, KeyHook keyHook) {
  if (owner) EnableWindow(owner, FALSE);
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  MSG message;
  while (!done) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      // WM_QUIT belongs to the outer loop: hand it on.
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    // A negative answer is an error from GetMessage; the loop stops rather than spin on it.
    if (got < 0) break;
    // The hook runs before IsDialogMessage, so a key it consumes never reaches dialog navigation.
    // Only key messages aimed at this window or one of its descendants are offered to it.
    if (keyHook && (message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN || message.message == WM_SYSCHAR) &&
        (message.hwnd == window || IsChild(window, message.hwnd)) && keyHook(window, message))
      continue;
    if (IsDialogMessageW(window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // The owner is enabled again before this window hides, so activation can return to it rather
  // than to another application's window.
  if (owner) {
    EnableWindow(owner, TRUE);
    SetActiveWindow(owner);
  }
  ShowWindow(window, SW_HIDE);
}

void RegisterWindowClass(const wchar_t* name, WNDPROC procedure, HBRUSH background) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof(existing);
  // A class that is already registered keeps its first procedure and background, so later calls
  // with other arguments change nothing.
  if (GetClassInfoExW(GetModuleHandleW(nullptr), name, &existing)) return;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
  if (!windowClass.hIcon) windowClass.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  // COLOR_BTNFACE + 1 is the system-colour value that a window class accepts in place of a brush.
  windowClass.hbrBackground = background ? background : reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = name;
  RegisterClassExW(&windowClass);
}

HWND FindControl(HWND window, int id) {
  if (HWND direct = GetDlgItem(window, id)) return direct;
  // Searches just one level below the direct children, and the first child that holds the
  // identifier wins.
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (HWND deeper = GetDlgItem(child, id)) return deeper;
  return nullptr;
}

void PlaceOnScreen(HWND window, HWND owner, int width, int height) {
  HMONITOR monitor = MonitorFromWindow(owner ? owner : window, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  GetMonitorInfoW(monitor, &info);
  const RECT area = info.rcWork;
  // Example: for a work area 1920 wide starting at 0, a width of 820 gives x = (1920 - 820) / 2 =
  // 550. A width of 2000 is cut to 1920, which gives x = 0.
  width = std::min<int>(width, area.right - area.left);
  height = std::min<int>(height, area.bottom - area.top);
  const int x = area.left + (area.right - area.left - width) / 2;
  const int y = area.top + (area.bottom - area.top - height) / 2;
  SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void InitialiseWindowing() {
  // The flag makes every later call return at once. COM is initialised only on the thread that
  // made the first call.
  static bool done = false;
  if (done) return;
  done = true;
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_TAB_CLASSES |
                   ICC_LISTVIEW_CLASSES | ICC_LINK_CLASS;
  InitCommonControlsEx(&controls);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
}

}  // namespace sirta::win32
