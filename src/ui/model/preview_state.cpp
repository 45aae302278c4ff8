/*
 * Keeps the preview's page, zoom and preparing state, and derives the labels and enabled buttons
 * from them. Every setter clamps, so queries always see a page index within the count and a zoom
 * within kMinZoom..kMaxZoom. While a report is prepared, StartPreparing, SetPageCount and
 * SetProgress, then FinishPreparing, follow the work, and Close turns a close into a stop request.
 */
#include "ui/model/preview_state.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "reports/prepared_report.h"
#include "ui/model/progress_texts.h"

namespace sirta {

PreviewState::PreviewState(int pageCount) : pageCount_(std::max(0, pageCount)) {}

PreviewState::PreviewState(const PreparedReport& report) : PreviewState(static_cast<int>(report.pages.size())) {}

// With no pages the upper bound is 0, so the index stays 0 and std::clamp never gets a high below
// its low.
void PreviewState::ShowPage(int index) { pageIndex_ = std::clamp(index, 0, std::max(0, pageCount_ - 1)); }

void PreviewState::SetZoom(double zoom) {
  // A zoom that is not a number (a window of no width) leaves the zoom as it was.
  if (!std::isfinite(zoom)) return;
  zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
}

void PreviewState::FitWidth(double paperWidthUnits, double availablePixels, double dpi) {
  if (paperWidthUnits <= 0 || dpi <= 0 || availablePixels <= 0) return;
  // Paper inches times dpi is the width in pixels at zoom 1.0, and the zoom is the pane divided by
  // that: 800 such pixels in a 1000-pixel pane give 1.25.
  SetZoom(availablePixels / (paperWidthUnits / kTemplateUnitsPerInch * dpi));
}

bool PreviewState::PressKey(PreviewKey key) {
  switch (key) {
    case PreviewKey::PageDown: NextPage(); return true;
    case PreviewKey::PageUp: PreviousPage(); return true;
    case PreviewKey::FirstPage: ShowPage(0); return true;
    case PreviewKey::LastPage: ShowPage(pageCount_ - 1); return true;
    case PreviewKey::ZoomIn: ZoomIn(); return true;
    case PreviewKey::ZoomOut: ZoomOut(); return true;
    case PreviewKey::Print: return CanPrint();
    case PreviewKey::SavePdf: return CanSave();
  }
  return false;
}

double PreviewState::PixelsPerUnit(double dpi) const { return zoom_ * dpi / kTemplateUnitsPerInch; }

Cp1251String PreviewState::PageLabel() const {
  return Win1251("Страница ") + std::to_string(pageCount_ ? pageIndex_ + 1 : 0) + Win1251(" из ") +
         std::to_string(pageCount_);
}

void PreviewState::StartPreparing() {
  preparing_ = true;
  stopRequested_ = false;
  task_ = Win1251("Подготовка отчета");
  done_ = total_ = 0;
}

void PreviewState::SetPageCount(int pageCount) {
  pageCount_ = std::max(0, pageCount);
  // Re-clamping keeps the shown page as pages arrive, and pulls it back if the count shrinks.
  ShowPage(pageIndex_);
}

void PreviewState::FinishPreparing(int pageCount) {
  preparing_ = false;
  SetPageCount(pageCount);
}

void PreviewState::SetProgress(const Cp1251String& task, long long done, long long total) {
  task_ = task;
  done_ = done;
  total_ = total;
}

Cp1251String PreviewState::ProgressText() const { return ProgressLabel(task_, done_, total_); }

int PreviewState::ProgressMaximum() const {
  // a bar's range is an int; a count of records fits it
  return total_ > 0 ? static_cast<int>(std::min<long long>(total_, 2147483647LL)) : 0;
}

int PreviewState::ProgressValue() const {
  return static_cast<int>(std::clamp<long long>(done_, 0, ProgressMaximum()));
}

void PreviewState::RequestStop() {
  if (preparing_) stopRequested_ = true;
}

bool PreviewState::Close() {
  // Returning false keeps the window open while the stop is only requested.
  if (!preparing_) return true;
  RequestStop();
  return false;
}

Cp1251String PreviewState::ZoomLabel() const {
  // Rounded to a whole percent: three ZoomIn steps from 1.0 give 1.953125 and "195 %".
  return std::to_string(static_cast<int>(std::lround(zoom_ * 100))) + " %";
}

Cp1251String ProposedPdfFileName(const Cp1251String& documentTitle, const Cp1251String& name, DayNumber day) {
  constexpr std::size_t kLongest = 100;  // of the title, so that the whole path stays short
  Cp1251String title;
  bool blank = false;
  for (char c : documentTitle.empty() ? name : documentTitle) {
    const unsigned char u = static_cast<unsigned char>(c);
    const bool forbidden = u < 32 || Cp1251String("\\/:*?\"<>|").find(c) != Cp1251String::npos;
    if (forbidden || c == ' ') {
      // A blank is owed only after something was kept, so leading separators vanish and each run
      // of them inside the title becomes one space.
      blank = !title.empty();
      continue;
    }
    if (blank) title += ' ';
    blank = false;
    title += c;
  }
  if (title.size() > kLongest) {
    title.resize(kLongest);
    const auto lastBlank = title.rfind(' ');
    // Cutting back to a blank only past the middle avoids a stub title; otherwise the cut stays at
    // 100 characters, mid-word.
    if (lastBlank != Cp1251String::npos && lastBlank > kLongest / 2) title.resize(lastBlank);
  }
  while (!title.empty() && (title.back() == '.' || title.back() == ' ')) title.pop_back();
  if (title.empty()) title = Win1251("Отчет");
  return title + " " + DottedDateText(day) + ".pdf";
}

}  // namespace sirta
