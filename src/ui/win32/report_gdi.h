#pragma once
// Drawing prepared reports with GDI: one page on a screen, bitmap or
// printer device context, and whole reports on a printer chosen in the
// system's print dialog. Texts are drawn in Arial at the template's sizes.
#include <functional>
#include <string>
#include <vector>

#include "reports/prepared_report.h"
#include "ui/win32/win32_common.h"

namespace sirta::win32 {

// Where one line of text went on the device: its cell's top-left corner in
// the direction of reading (for a turned text, the start of the line at the
// cell's left side) and its size across and along.
struct DrawnLine {
  Cp1251String text;
  int x = 0, y = 0;
  int along = 0, across = 0;
  bool turned = false;
};

// Draws a page with its top-left paper corner at (originX, originY);
// pixelsPerUnit device pixels for one template unit. When drawn is given,
// every line's place is added to it.
void DrawReportPage(HDC device, const PreparedPage& page, double pixelsPerUnit, int originX = 0, int originY = 0,
                    std::vector<DrawnLine>* drawn = nullptr);

// Asks for a printer in the system's print dialog and prints the pages
// chosen there at the paper's real size. Returns an error text (empty when
// printed or cancelled). `progress` (when given) hears of every page printed
// and of the count to print; false from it abandons the print job.
Cp1251String PrintReportWithDialog(HWND owner, const PreparedReport& report,
                                   const std::function<bool(int printed, int total)>& progress = {});

}  // namespace sirta::win32
