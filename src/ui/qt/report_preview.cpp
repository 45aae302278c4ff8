/*
 * Thin Qt entry points: a modal preview dialog that blocks until it is closed, and PDF writing
 * handed straight to WritePdf.
 */
#include "ui/qt/report_preview.h"

#include "reports/pdf_writer.h"
#include "reports/prepared_report.h"
#include "ui/qt/report_preview_dialog.h"
#include "ui/qt/report_render.h"

namespace sirta {

void ShowQtReportPreview(const PreparedReport& report) {
  ReportPreviewDialog dialog(report);
  dialog.exec();
}

void WriteReportPdf(const PreparedReport& report, const std::string& path) { WritePdf(report, path); }

}  // namespace sirta
