#pragma once
// The active skin's colours on a window of the program: its background and
// texts take the skin's window colours, its edit boxes and lists the skin's
// edit colours by their enabled state, as the other toolkit's palette gives
// them. Without a skin every answer is left to the system.
#include <optional>
#include <utility>
#include <vector>

#include "settings/look.h"
#include "ui/win32/win32_common.h"

namespace sirta::win32 {

class SkinColours {
 public:
  explicit SkinColours(const Skin* skin) : skin_(skin) {}
  ~SkinColours();
  SkinColours(const SkinColours&) = delete;
  SkinColours& operator=(const SkinColours&) = delete;

  const Skin* skin() const { return skin_; }
  // The answer to a WM_CTLCOLOR... message; nothing: the system's.
  std::optional<LRESULT> ControlColour(UINT message, HDC device, HWND control);
  // Fills the window's client area for WM_ERASEBKGND; false: the system's.
  bool EraseBackground(HWND window, HDC device);
  // The answer to WM_ERASEBKGND and to the colour questions of a window's
  // labels, check boxes and buttons (WM_CTLCOLORSTATIC, WM_CTLCOLORBTN);
  // nothing: another message, or the system's answer.
  std::optional<LRESULT> WindowColours(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // A list view's background and texts.
  void ColourListView(HWND list);

 private:
  HBRUSH Brush(COLORREF colour);

  const Skin* skin_;
  std::vector<std::pair<COLORREF, HBRUSH>> brushes_;
};

inline COLORREF ToColorRef(const Rgb& colour) { return RGB(colour.red, colour.green, colour.blue); }

}  // namespace sirta::win32
