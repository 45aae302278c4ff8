#include "ui/report_preview.h"

namespace sirta {
void ShowQtReportPreview(const PreparedReport&) {}
void WriteReportPdf(const PreparedReport&, const std::string&) {}
}  // namespace sirta
