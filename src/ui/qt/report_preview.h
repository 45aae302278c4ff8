#pragma once
// Rendering prepared reports with Qt: the modal preview and PDF files.
#include <string>

namespace sirta {
class PreparedReport;
void ShowQtReportPreview(const PreparedReport& report);
// Raises IoError when the file cannot be written.
void WriteReportPdf(const PreparedReport& report, const std::string& path);
}  // namespace sirta
