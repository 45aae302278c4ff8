#pragma once
// The report preview on Win32: a row of buttons over the page drawn with
// GDI, paging, zoom, fit to width, printing and saving as PDF. It may open
// on a report still being prepared (GrowingPreviewWindow).
#include <memory>

#include "reports/prepared_report.h"
#include "ui/model/growing_preview.h"
#include "ui/model/preview_state.h"
#include "ui/win32/win32_common.h"

namespace sirta {
struct Skin;
}  // namespace sirta

namespace sirta::win32 {

inline constexpr const wchar_t* kPreviewWindowClass = L"SirtaReportPreview";
inline constexpr const wchar_t* kPreviewPageClass = L"SirtaReportPage";

// Control identifiers of the preview's buttons and labels.
enum PreviewControl : int {
  kPreviewZoomIn = 101,
  kPreviewZoomOut,
  kPreviewFitWidth,
  kPreviewPrevious,
  kPreviewNext,
  kPreviewPrint,
  kPreviewSavePdf,
  kPreviewClose,
  kPreviewPageLabel,
  kPreviewZoomLabel,
  kPreviewPage,
  kPreviewProgressLabel,
  kPreviewProgressBar,
  kPreviewStop,
};

// Shows the report modally over owner until the person closes it; skin:
// the colours of the active skin, or none.
void RunPreviewWindow(const PreparedReport& report, HWND owner, const Skin* skin = nullptr);

class PreviewWindow;

// The preview of a report still being prepared on this thread: it opens at
// once over owner and returns; the pages there are can be read while the
// work goes on, as long as the work lets the window answer now and then
// (KeepAnswering). The work's progress shows under the pages with
// "Отмена"; printing and saving wait for the whole report. The window goes
// with the object.
class GrowingPreviewWindow : public GrowingPreviewView {
 public:
  GrowingPreviewWindow(const PreparedReport& report, HWND owner, const Skin* skin = nullptr);
  ~GrowingPreviewWindow() override;
  GrowingPreviewWindow(const GrowingPreviewWindow&) = delete;
  GrowingPreviewWindow& operator=(const GrowingPreviewWindow&) = delete;

  const PreparedReport& Report() const override;
  void SetProgress(const Cp1251String& task, long long done, long long total) override;
  void Answer() override;
  bool StopRequested() const override;
  void RunWhole() override;

 private:
  std::unique_ptr<PreviewWindow> window_;
};

}  // namespace sirta::win32
