#pragma once
// What the report preview shows and allows, whatever toolkit draws it: the
// page on screen, the zoom, which buttons can be pressed and the texts of
// the page and zoom labels. The window asks it after every action.
#include <chrono>
#include <cstddef>

#include "common/codepage.h"
#include "common/day_number.h"

namespace sirta {

class PreparedReport;

// How often a preview shown while its report is prepared takes the person's
// clicks and keys: often enough for paging and the buttons to feel at once,
// seldom enough to cost next to nothing beside the records between.
class AnsweringPace {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kInterval = std::chrono::milliseconds(40);
  bool Due() const { return Clock::now() - last_ >= kInterval; }
  void Answered() { last_ = Clock::now(); }
  void Reset() { last_ = Clock::time_point(); }  // due at the next look

 private:
  Clock::time_point last_;
};

// The keys the preview answers to besides its buttons.
// Print (Ctrl+P) and SavePdf (Ctrl+S) are the window's to run, when PressKey
// allows them.
enum class PreviewKey { PageDown, PageUp, FirstPage, LastPage, ZoomIn, ZoomOut, Print, SavePdf };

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
  bool CanFitWidth() const { return pageCount_ > 0; }
  // A report still being prepared is printed and saved once it is whole.
  bool CanPrint() const { return pageCount_ > 0 && !preparing_; }
  bool CanSave() const { return pageCount_ > 0 && !preparing_; }

  // --- a report shown while the rest of it is prepared -------------------
  // The preview opens at the first pages; the pages there are can be paged
  // through and zoomed, the work's progress shows with a button to stop it,
  // and closing the window asks the work to stop instead of closing it (the
  // work then ends and takes the window away).
  void StartPreparing();
  bool Preparing() const { return preparing_; }
  // More pages are ready; the page shown stays.
  void SetPageCount(int pageCount);
  // The report is whole, of pageCount pages.
  void FinishPreparing(int pageCount);
  // The count of employee records gone through of how many (0: not known).
  void SetProgress(const Cp1251String& task, long long done, long long total);
  bool ShowsProgress() const { return preparing_; }
  // The task and "Обработано сотрудников: N из M", as the progress window.
  Cp1251String ProgressText() const;
  int ProgressMaximum() const;  // 0: not known (a bar without an end)
  int ProgressValue() const;
  // "Отмена" pressed or the window closed while preparing.
  void RequestStop();
  bool StopRequested() const { return stopRequested_; }
  bool CanStop() const { return preparing_ && !stopRequested_; }
  // The window's close box, Escape or "Выход": true when the window may
  // close now; while the report is prepared it asks the work to stop.
  bool Close();

  // "Страница 2 из 5" ("Страница 0 из 0" for an empty report).
  Cp1251String PageLabel() const;
  // "125 %".
  Cp1251String ZoomLabel() const;

 private:
  int pageCount_ = 0;
  int pageIndex_ = 0;
  double zoom_ = 1.0;
  bool preparing_ = false;
  bool stopRequested_ = false;
  Cp1251String task_;
  long long done_ = 0;
  long long total_ = 0;
};

// The file name "Сохранить в PDF..." proposes: the report's title (its
// component's name when it has none) and the day, in characters every file
// system takes: "Реестр № 12 для перечисления денежных средств Работникам 14.12.2026.pdf".
Cp1251String ProposedPdfFileName(const Cp1251String& documentTitle, const Cp1251String& name, DayNumber day);

}  // namespace sirta
