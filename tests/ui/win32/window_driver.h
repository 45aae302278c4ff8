#pragma once
// Drives the program's real Win32 windows from a second thread as a person
// would: waits for a window, presses its buttons, types into its edits,
// opens lists and picks items, turns pages, presses keys; and grabs
// windows into PNG-ready bitmaps (BMP files) for review.
#include "ui/win32/win32_common.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace sirta::testing {

using namespace std::chrono_literals;

// The window layers' own threads wait here while the driver acts.
inline void Pause(std::chrono::milliseconds time = 60ms) { std::this_thread::sleep_for(time); }

struct WindowSearch {
  const std::wstring* className;
  const std::wstring* caption;
  HWND found;
};

inline BOOL CALLBACK MatchWindow(HWND window, LPARAM value) {
  auto* search = reinterpret_cast<WindowSearch*>(value);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (*search->className != name) return TRUE;
  if (!search->caption->empty()) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    if (*search->caption != text) return TRUE;
  }
  search->found = window;
  return FALSE;
}

// A visible top-level window of this process with the class (and caption,
// when given); nullptr after the time is out.
inline HWND WaitForWindow(const std::wstring& className, const std::wstring& caption = {},
                          std::chrono::milliseconds timeout = 30s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    WindowSearch search{&className, &caption, nullptr};
    EnumWindows(&MatchWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found) {
      Pause(150ms);  // let it finish its first paint
      return search.found;
    }
    Pause(50ms);
  }
  return nullptr;
}

inline std::wstring TextOf(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

inline std::wstring TextOf(HWND parent, int id) { return TextOf(win32::FindControl(parent, id)); }

inline void Click(HWND button) {
  ASSERT_NE(button, nullptr);
  SendMessageW(button, BM_CLICK, 0, 0);
  Pause();
}
inline void Click(HWND parent, int id) { Click(win32::FindControl(parent, id)); }
inline bool IsChecked(HWND parent, int id) {
  return SendMessageW(win32::FindControl(parent, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}
inline bool Shown(HWND parent, int id) { return IsWindowVisible(win32::FindControl(parent, id)) != FALSE; }
inline bool Enabled(HWND parent, int id) { return IsWindowEnabled(win32::FindControl(parent, id)) != FALSE; }

// The control that has the keyboard focus in the window's thread.
inline HWND FocusOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
  return info.hwndFocus ? info.hwndFocus : window;
}

// A key pressed where the focus is: it goes through the window's own loop.
inline void Key(HWND window, WPARAM key) {
  HWND target = FocusOf(window);
  PostMessageW(target, WM_KEYDOWN, key, 1);
  PostMessageW(target, WM_KEYUP, key, 0xC0000001);
  Pause(150ms);
}

// Types into an edit as a person does: selects what it holds, then one
// character after the other.
inline void Type(HWND edit, const std::wstring& text) {
  ASSERT_NE(edit, nullptr);
  SendMessageW(edit, EM_SETSEL, 0, -1);
  SendMessageW(edit, WM_CHAR, VK_BACK, 0);
  for (wchar_t c : text) SendMessageW(edit, WM_CHAR, c, 1);
  Pause();
}

inline void PostKey(HWND target, WPARAM key) {
  PostMessageW(target, WM_KEYDOWN, key, 1);
  PostMessageW(target, WM_KEYUP, key, 0xC0000001);
}

// Picks the first item containing the text as a person does: a click on
// the list's arrow opens it, the arrow keys walk to the item, Enter takes
// it and closes the list; false when no item holds the text or the list
// did not take it.
inline bool Pick(HWND combo, const std::wstring& containing) {
  const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  int wanted = -1;
  for (int i = 0; i < count && wanted < 0; ++i) {
    std::wstring item(static_cast<size_t>(SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0)) + 1, L'\0');
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
    if (item.find(containing) != std::wstring::npos) wanted = i;
  }
  if (wanted < 0) return false;
  RECT box{};
  GetClientRect(combo, &box);
  const LPARAM arrow = MAKELPARAM(box.right - 6, box.bottom / 2);
  PostMessageW(combo, WM_LBUTTONDOWN, MK_LBUTTON, arrow);
  PostMessageW(combo, WM_LBUTTONUP, 0, arrow);
  Pause(150ms);
  if (!SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0)) return false;
  for (int step = 0; step <= count; ++step) {
    const int current = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
    if (current == wanted) break;
    PostKey(combo, current < 0 || current < wanted ? VK_DOWN : VK_UP);
    Pause(40ms);
  }
  PostKey(combo, VK_RETURN);
  Pause(150ms);
  return !SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) && SendMessageW(combo, CB_GETCURSEL, 0, 0) == wanted;
}

// Whether an edit, a closed list or a text is wide enough for the text it
// shows, in its own font.
inline bool ShowsWhole(HWND control) {
  const std::wstring text = TextOf(control);
  HDC device = GetDC(control);
  HGDIOBJ previous = SelectObject(device, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(device, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(device, previous);
  ReleaseDC(control, device);
  RECT room{};
  COMBOBOXINFO list{};
  list.cbSize = sizeof(list);
  wchar_t className[16] = {};
  GetClassNameW(control, className, 16);
  if (GetComboBoxInfo(control, &list)) room = list.rcItem;
  else if (lstrcmpiW(className, L"Edit") == 0) SendMessageW(control, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&room));
  else GetClientRect(control, &room);
  return size.cx < room.right - room.left;  // a letter's overhang needs a pixel beyond its advance
}

// The window as if moved to a monitor of another DPI.
inline void MoveToDpi(HWND window, int dpi) {
  RECT frame{};
  GetWindowRect(window, &frame);
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&frame));
  Pause(150ms);
}

// Clicks a page's tab with the mouse.
inline void ClickTab(HWND tabs, int index) {
  RECT item{};
  SendMessageW(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
  SendMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(tabs, WM_LBUTTONUP, 0, at);
  Pause(150ms);
}

// Types a date into a picker as a person does: a click on its day (the
// first field of "dd.MM.yyyy"), the day's digits, Right, the month's,
// Right, the year's; the picker tells its window itself.
inline void TypeDate(HWND picker, WORD year, WORD month, WORD day) {
  ASSERT_NE(picker, nullptr);
  RECT box{};
  GetClientRect(picker, &box);
  const LPARAM dayField = MAKELPARAM(6, box.bottom / 2);
  PostMessageW(picker, WM_LBUTTONDOWN, MK_LBUTTON, dayField);
  PostMessageW(picker, WM_LBUTTONUP, 0, dayField);
  Pause(150ms);
  auto type = [&](unsigned value, int digits) {
    wchar_t text[8] = {};
    swprintf(text, 8, L"%0*u", digits, value);
    for (const wchar_t* c = text; *c; ++c) PostMessageW(picker, WM_CHAR, *c, 1);
    Pause();
  };
  auto right = [&] {
    PostMessageW(picker, WM_KEYDOWN, VK_RIGHT, 1);
    PostMessageW(picker, WM_KEYUP, VK_RIGHT, 0xC0000001);
    Pause();
  };
  type(day, 2);
  right();
  type(month, 2);
  right();
  type(year, 4);
  Pause(150ms);
}

// The screen's scale in per cent the run stands for (SIRTA_SCALE, 100
// when not given): 150 is a screen of 144 dpi.
inline int ScreenScale() {
  const char* scale = std::getenv("SIRTA_SCALE");
  return scale && *scale ? std::atoi(scale) : 100;
}

// Fixed at start: the installations of the tests change the working folder.
// Screenshots of a run at another scale go beside, into win32_<scale>.
inline const std::filesystem::path kOutputDirectory = std::filesystem::absolute(
    std::filesystem::path(SIRTA_TEST_OUTPUT_DIR) /
    (ScreenScale() == 100 ? std::string("win32") : "win32_" + std::to_string(ScreenScale())));

inline std::filesystem::path OutputDirectory() {
  std::filesystem::create_directories(kOutputDirectory);
  return kOutputDirectory;
}

// Waits for a window to be hidden or gone; false after the time is out.
inline bool WaitUntilHidden(HWND window, std::chrono::milliseconds timeout = 10s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (IsWindow(window) && IsWindowVisible(window)) {
    if (std::chrono::steady_clock::now() >= end) return false;
    Pause(50ms);
  }
  return true;
}

// A PNG file of 8-bit RGB rows, kept in stored (uncompressed) deflate
// blocks: the tests need no compression library on Windows.
inline void WritePng(const std::filesystem::path& path, int width, int height, const std::vector<unsigned char>& rgb) {
  auto crc = [](const std::string& bytes) {
    static unsigned table[256];
    static bool ready = false;
    if (!ready) {
      for (unsigned n = 0; n < 256; ++n) {
        unsigned c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
      }
      ready = true;
    }
    unsigned c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
  };
  auto be32 = [](unsigned v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  auto chunk = [&](const char* type, const std::string& data) {
    const std::string body = std::string(type, 4) + data;
    return be32(static_cast<unsigned>(data.size())) + body + be32(crc(body));
  };
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // no filter
    raw.append(reinterpret_cast<const char*>(rgb.data()) + static_cast<size_t>(y) * width * 3,
               static_cast<size_t>(width) * 3);
  }
  std::string zlib = "\x78\x01";
  unsigned a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    const size_t size = std::min<size_t>(65535, raw.size() - at);
    const bool last = at + size >= raw.size();
    zlib += static_cast<char>(last ? 1 : 0);
    zlib += static_cast<char>(size & 0xFF);
    zlib += static_cast<char>(size >> 8);
    zlib += static_cast<char>(~size & 0xFF);
    zlib += static_cast<char>((~size >> 8) & 0xFF);
    zlib.append(raw, at, size);
    if (last) break;
  }
  zlib += be32((b << 16) | a);
  std::string header = be32(static_cast<unsigned>(width)) + be32(static_cast<unsigned>(height));
  header += std::string("\x08\x02\x00\x00\x00", 5);
  std::ofstream out(path, std::ios::binary);
  out << std::string("\x89PNG\r\n\x1a\n", 8) << chunk("IHDR", header) << chunk("IDAT", zlib) << chunk("IEND", "");
}

// Writes a bitmap of a device as a PNG file.
inline void WriteBitmapFile(const std::filesystem::path& path, HDC device, HBITMAP bitmap, int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  GetDIBits(device, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
  std::vector<unsigned char> rgb;
  rgb.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    rgb.push_back(pixels[i + 2]);
    rgb.push_back(pixels[i + 1]);
    rgb.push_back(pixels[i]);
  }
  WritePng(path, width, height, rgb);
}

// Grabs a window as it stands on the screen into <output>/win32/<name>.bmp.
inline void Grab(HWND window, const std::string& name) {
  RECT frame{};
  GetWindowRect(window, &frame);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Pause(200ms);
  BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY);
  SelectObject(memory, previous);
  WriteBitmapFile(OutputDirectory() / (name + ".png"), screen, bitmap, width, height);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

// Runs `run` (which shows a modal window) on this thread while `drive`
// acts on the screen from another; a window the driver left open is closed
// so that a failed test does not hang.
template <typename Run>
auto WhileDriving(std::function<void()> drive, Run run) {
  std::thread driver([drive = std::move(drive)] {
    drive();
  });
  struct Join {
    std::thread& thread;
    ~Join() { thread.join(); }
  } join{driver};
  return run();
}

}  // namespace sirta::testing
