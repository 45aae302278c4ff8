#pragma once
// What the report preview shows and allows, whatever toolkit draws it: the
// page on screen, the zoom, which buttons can be pressed and the texts of
// the page and zoom labels. The window asks it after every action.
#include <cstddef>

#include "common/codepage.h"

namespace sirta {

class PreparedReport;

// The keys the preview answers to besides its buttons.
enum class PreviewKey { PageDown, PageUp, FirstPage, LastPage, ZoomIn, ZoomOut };

class PreviewState {
 public:
  static constexpr double kMinZoom = 0.25;
  static constexpr double kMaxZoom = 4.0;
  static constexpr double kZoomStep = 1.25;

  explicit PreviewState(int pageCount = 0);
  explicit PreviewState(const PreparedReport& report);

  int PageCount() const { return pageCount_; }
  int PageIndex() const { return pageIndex_; }  // 0-based; 0 also when there is no page
  double Zoom() const { return zoom_; }         // 1.0: the paper's real size on screen

  void ShowPage(int index);  // clamped to the pages there are
  void NextPage() { ShowPage(pageIndex_ + 1); }
  void PreviousPage() { ShowPage(pageIndex_ - 1); }
  void SetZoom(double zoom);  // clamped to kMinZoom..kMaxZoom
  void ZoomIn() { SetZoom(zoom_ * kZoomStep); }
  void ZoomOut() { SetZoom(zoom_ / kZoomStep); }
  // The zoom at which a paper paperWidthUnits template units wide fills
  // availablePixels on a screen of dpi pixels per inch.
  void FitWidth(double paperWidthUnits, double availablePixels, double dpi);
  // Runs the action of a key; false when the key means nothing here.
  bool PressKey(PreviewKey key);

  // Device pixels for one template unit at this zoom.
  double PixelsPerUnit(double dpi) const;

  bool CanGoBack() const { return pageIndex_ > 0; }
  bool CanGoForward() const { return pageIndex_ + 1 < pageCount_; }
  bool CanZoomIn() const { return zoom_ < kMaxZoom; }
  bool CanZoomOut() const { return zoom_ > kMinZoom; }
  bool CanPrint() const { return pageCount_ > 0; }
  bool CanSave() const { return pageCount_ > 0; }

  // "Страница 2 из 5" ("Страница 0 из 0" for an empty report).
  Cp1251String PageLabel() const;
  // "125 %".
  Cp1251String ZoomLabel() const;

 private:
  int pageCount_ = 0;
  int pageIndex_ = 0;
  double zoom_ = 1.0;
};

}  // namespace sirta
