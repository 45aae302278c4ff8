#pragma once
// Drawing prepared reports with Qt: one page on any paint device, whole
// reports on a printer or into a PDF file. "Arial" is served by Liberation
// Sans where Arial itself is missing (the same metrics).
#include <QString>
#include <functional>

class QPainter;
class QPrinter;

namespace sirta {

class PreparedReport;
struct PreparedPage;

// The family that draws "Arial" on this machine.
QString ReportFontFamily();
// Draws a page with its top-left paper corner at the painter's origin;
// pixelsPerUnit device pixels for one template unit.
void RenderReportPage(QPainter& painter, const PreparedPage& page, double pixelsPerUnit);
// Prints pages first..last (1-based, 0: all) on a set-up printer. Raises
// IoError when a page kept in the report's scratch file cannot be read.
// `progress` (when given) hears of every page printed and of the count to
// print; false from it abandons the print job. False when abandoned.
bool PrintReport(const PreparedReport& report, QPrinter& printer, int firstPage = 0, int lastPage = 0,
                 const std::function<bool(int printed, int total)>& progress = {});

}  // namespace sirta
