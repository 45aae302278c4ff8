/*
 * Answers the colour messages of windows and controls from the active skin. One solid brush is
 * kept per colour for the object's life. With no skin, every method leaves the system's colours in
 * place.
 */
#include "ui/win32/skin_colours.h"

#include <commctrl.h>

namespace sirta::win32 {

SkinColours::~SkinColours() {
  for (auto& [colour, brush] : brushes_) DeleteObject(brush);
}

HBRUSH SkinColours::Brush(COLORREF colour) {
  // A linear search over the colours already used. Brushes are freed only in the destructor, so a
  // handle returned in a WM_CTLCOLOR answer stays valid.
  for (auto& [known, brush] : brushes_)
    if (known == colour) return brush;
  HBRUSH brush = CreateSolidBrush(colour);
  brushes_.emplace_back(colour, brush);
  return brush;
}

std::optional<LRESULT> SkinColours::ControlColour(UINT message, HDC device, HWND control) {
  if (!skin_) return std::nullopt;
  if (message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX) {
    // Edit and list box fields take the edit colour, or the disabled colour when the control is
    // off.
    const COLORREF colour = ToColorRef(IsWindowEnabled(control) ? skin_->editColour : skin_->disabledColour);
    SetBkColor(device, colour);
    SetTextColor(device, ToColorRef(skin_->text));
    return reinterpret_cast<LRESULT>(Brush(colour));
  }
  SetBkColor(device, ToColorRef(skin_->window));
  // A disabled label or check box fades as the other toolkit's do.
  SetTextColor(device, ToColorRef(IsWindowEnabled(control) ? skin_->windowText
                                                           : DisabledTextColour(skin_->windowText, skin_->window)));
  return reinterpret_cast<LRESULT>(Brush(ToColorRef(skin_->window)));
}

bool SkinColours::EraseBackground(HWND window, HDC device) {
  if (!skin_) return false;
  RECT client;
  GetClientRect(window, &client);
  FillRect(device, &client, Brush(ToColorRef(skin_->window)));
  return true;
}

std::optional<LRESULT> SkinColours::WindowColours(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND)
    return EraseBackground(window, reinterpret_cast<HDC>(wParam)) ? std::optional<LRESULT>(1) : std::nullopt;
  if (message == WM_CTLCOLORSTATIC || message == WM_CTLCOLORBTN)
    return ControlColour(message, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
  return std::nullopt;
}

void SkinColours::ColourListView(HWND list) {
  // With no skin, the list view keeps its system colours.
  if (!skin_) return;
  ListView_SetBkColor(list, ToColorRef(skin_->base));
  ListView_SetTextBkColor(list, ToColorRef(skin_->base));
  ListView_SetTextColor(list, ToColorRef(skin_->text));
}

}  // namespace sirta::win32
