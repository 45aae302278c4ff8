#pragma once
// The report preview on Win32: a row of buttons over the page drawn with
// GDI, paging, zoom, fit to width, printing and saving as PDF.
#include "reports/prepared_report.h"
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
};

// Shows the report modally over owner until the person closes it; skin:
// the colours of the active skin, or none.
void RunPreviewWindow(const PreparedReport& report, HWND owner, const Skin* skin = nullptr);

}  // namespace sirta::win32
