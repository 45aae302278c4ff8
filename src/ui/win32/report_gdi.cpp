/*
 * Turns prepared pages into GDI calls. DrawReportPage walks a page's texts, draws each one's
 * chosen frame sides with a pen scaled to the zoom, then makes an Arial font for the text and
 * hands the box to DrawLines, which places every line by the text's alignment and can record where
 * it went. PrintReportWithDialog gets a printer and page range from the system print dialog, then
 * sends each page through DrawReportPage at the printer's own pixels per inch inside one print
 * job. The device context's state is saved and restored around each page, so the caller's
 * selections are left as they were.
 */
#include "ui/win32/report_gdi.h"

#include <commdlg.h>

#include <algorithm>
#include <cmath>

#include "common/errors.h"

namespace sirta::win32 {

namespace {

int Round(double value) { return static_cast<int>(std::lround(value)); }

// A negative lfHeight asks GDI for the character height rather than the cell height. For example,
// fontSize 10 at one pixel per unit gives 10 × 91.6256 / 72 ≈ 12.7, rounded to 13, so lfHeight is
// −13. It is never below 1 pixel, so very small zooms still get a font.
HFONT ReportFont(const PreparedText& text, double pixelsPerUnit, bool turned) {
  LOGFONTW font{};
  // The template's points, as pixels at this scale (a template unit is
  // 1/91.6256 inch, a point 1/72).
  font.lfHeight = -std::max(1, Round(text.fontSize * pixelsPerUnit * kTemplateUnitsPerInch / 72.0));
  font.lfWeight = text.bold ? FW_BOLD : FW_NORMAL;
  font.lfCharSet = RUSSIAN_CHARSET;
  font.lfOutPrecision = OUT_TT_PRECIS;
  font.lfQuality = ANTIALIASED_QUALITY;
  // Escapement and orientation are in tenths of a degree, so 900 turns the text a quarter turn to
  // read upwards.
  font.lfEscapement = font.lfOrientation = turned ? 900 : 0;
  lstrcpyW(font.lfFaceName, L"Arial");
  return CreateFontIndirectW(&font);
}

// The lines of a box in its own frame: `along` the reading direction,
// `across` down the lines.
void DrawLines(HDC device, const PreparedPage& page, const PreparedText& text, double boxAlong, double boxAcross,
               double pixelsPerUnit, int originAlong, int originAcross, bool turned, std::vector<DrawnLine>* drawn) {
  const size_t count = page.LineCount(text);
  // An empty box draws nothing, and the alignment maths below never works on a zero-height block.
  if (count == 0) return;
  const double lineHeight = text.lineHeight * pixelsPerUnit;
  const double block = lineHeight * static_cast<double>(count);
  double top = 0;
  switch (text.vertical) {
    case VerticalAlignment::Top: top = 0; break;
    // Centre splits the spare room evenly: a 40-pixel box with three 10-pixel lines starts at 5. A
    // block taller than the box gives a negative top, so the lines spill out of the box.
    case VerticalAlignment::Centre: top = (boxAcross - block) / 2; break;
    case VerticalAlignment::Bottom: top = boxAcross - block; break;
  }
  TEXTMETRICW metrics{};
  GetTextMetricsW(device, &metrics);
  // Ascent plus descent of the font currently selected, so the caller must select the text's font
  // first. Each line's cell is then centred in its lineHeight slot.
  const double cellHeight = metrics.tmAscent + metrics.tmDescent;
  const double padding = text.padding * pixelsPerUnit;
  page.ForEachLine(text, [&](std::string_view line) {
    const std::wstring wide = Wide(Cp1251String(line));
    SIZE size{};
    GetTextExtentPoint32W(device, wide.c_str(), static_cast<int>(wide.size()), &size);
    double start = padding;
    const double room = boxAlong - 2 * padding;
    // Alignment measures against the room left after padding on both sides. A line wider than that
    // room starts before the padding.
    if (text.horizontal == HorizontalAlignment::Centre) start = padding + (room - size.cx) / 2;
    else if (text.horizontal == HorizontalAlignment::Right) start = padding + room - size.cx;
    const double cellTop = top + (lineHeight - cellHeight) / 2;
    int x, y;
    // Here originAlong is the box's left and originAcross its bottom, so the slot offset moves
    // right and the alignment offset moves up.
    if (turned) {
      // Reading upwards from the box's bottom; the glyphs' tops face left.
      x = originAlong + Round(cellTop);
      y = originAcross - Round(start);
    } else {
      x = originAlong + Round(start);
      y = originAcross + Round(cellTop);
    }
    TextOutW(device, x, y, wide.c_str(), static_cast<int>(wide.size()));
    // The record holds device pixels: the point the line was drawn from, its measured length and
    // the font's cell height.
    if (drawn) drawn->push_back({Cp1251String(line), x, y, size.cx, Round(cellHeight), turned});
    top += lineHeight;
  });
}

}  // namespace

void DrawReportPage(HDC device, const PreparedPage& page, double pixelsPerUnit, int originX, int originY,
                    std::vector<DrawnLine>* drawn) {
  // SaveDC keeps the selected objects, colours and modes. RestoreDC at the end puts back the
  // caller's own pen and settings before the pen is deleted, because a pen that is still selected
  // cannot be deleted.
  const int saved = SaveDC(device);
  SetBkMode(device, TRANSPARENT);
  SetTextColor(device, RGB(0, 0, 0));
  SetTextAlign(device, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  // A frame is one template unit thick at this scale and at least one pixel.
  HPEN pen = CreatePen(PS_SOLID, std::max(1, Round(pixelsPerUnit)), RGB(0, 0, 0));
  SelectObject(device, pen);
  for (const PreparedText& text : page.texts) {
    const int left = originX + Round(text.left * pixelsPerUnit), top = originY + Round(text.top * pixelsPerUnit);
    // The right and bottom edges are rounded from left+width, not from left plus a rounded width.
    // A box whose left equals another's left plus width therefore lands on the same pixel column.
    const int right = originX + Round((text.left + text.width) * pixelsPerUnit);
    const int bottom = originY + Round((text.top + text.height) * pixelsPerUnit);
    auto line = [&](int x1, int y1, int x2, int y2) {
      MoveToEx(device, x1, y1, nullptr);
      LineTo(device, x2, y2);
      SetPixel(device, x2, y2, RGB(0, 0, 0));  // LineTo leaves out the last pixel
    };
    if (text.frames & kFrameLeft) line(left, top, left, bottom);
    if (text.frames & kFrameTop) line(left, top, right, top);
    if (text.frames & kFrameRight) line(right, top, right, bottom);
    if (text.frames & kFrameBottom) line(left, bottom, right, bottom);
    // Frames are drawn even for boxes without text.
    if (!text.HasText()) continue;
    // Only a rotation of exactly 90 is drawn turned; any other value draws level.
    const bool turned = text.rotation == 90;
    HFONT font = ReportFont(text, pixelsPerUnit, turned);
    HGDIOBJ previous = SelectObject(device, font);
    const double width = text.width * pixelsPerUnit, height = text.height * pixelsPerUnit;
    // For a turned text the box's height is the reading length and its width the room across the
    // lines, measured from the bottom-left corner.
    if (turned)
      DrawLines(device, page, text, height, width, pixelsPerUnit, left, bottom, true, drawn);
    else
      DrawLines(device, page, text, width, height, pixelsPerUnit, left, top, false, drawn);
    // The old font goes back in before the new one is deleted, so the deleted font is never the
    // one selected.
    SelectObject(device, previous);
    DeleteObject(font);
  }
  RestoreDC(device, saved);
  DeleteObject(pen);
}

Cp1251String PrintReportWithDialog(HWND owner, const PreparedReport& report,
                                   const std::function<bool(int printed, int total)>& progress) {
  // An empty report returns no error and shows no dialog.
  if (report.pages.empty()) return {};
  PRINTDLGW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = owner;
  dialog.Flags = PD_RETURNDC | PD_USEDEVMODECOPIESANDCOLLATE | PD_NOSELECTION;
  dialog.nMinPage = 1;
  // nMaxPage is a WORD, so the dialog offers at most 65535 pages. The "all" choice still prints
  // the full page count.
  dialog.nMaxPage = static_cast<WORD>(std::min<size_t>(report.pages.size(), 0xFFFF));
  dialog.nFromPage = 1;
  dialog.nToPage = dialog.nMaxPage;
  dialog.nCopies = 1;
  if (!PrintDlgW(&dialog)) {
    // A false return with extended error 0 means the person cancelled. Any other code becomes the
    // error text.
    if (CommDlgExtendedError() == 0) return {};  // cancelled
    return Win1251("Не удалось открыть окно выбора принтера (ошибка ") + std::to_string(CommDlgExtendedError()) +
           ").";
  }
  HDC printer = dialog.hDC;
  // The print dialog's place is painted again before the pages go out.
  if (owner) UpdateWindow(owner);
  bool abandoned = false;
  int first = 1, last = static_cast<int>(report.pages.size());
  // Without PD_PAGENUMS every page prints. A chosen range is clamped to 1 through the page count.
  if (dialog.Flags & PD_PAGENUMS) {
    first = std::max<int>(1, dialog.nFromPage);
    last = std::min<int>(last, dialog.nToPage);
  }
  Cp1251String error;
  const std::wstring title = Wide(report.title.empty() ? Win1251("Отчет") : report.title);
  DOCINFOW document{};
  document.cbSize = sizeof(document);
  document.lpszDocName = title.c_str();
  if (StartDocW(printer, &document) <= 0) {
    error = Win1251("Принтер не принял задание печати.");
  } else {
    // The paper's real scale: the printer's own pixels per inch; the
    // printable area starts at the physical offset, not the paper's edge.
    const double pixelsPerUnit = GetDeviceCaps(printer, LOGPIXELSX) / kTemplateUnitsPerInch;
    // The printer's origin is the corner of the printable area. Negative offsets move the
    // template's (0, 0) to the paper's corner.
    const int offsetX = -GetDeviceCaps(printer, PHYSICALOFFSETX), offsetY = -GetDeviceCaps(printer, PHYSICALOFFSETY);
    for (int number = first; number <= last && error.empty(); ++number) {
      // Before each page, progress hears the pages done and the total. A range of 3 to 5 gives
      // (0,3), (1,3), (2,3), then (3,3) after EndDoc.
      if (progress && !progress(number - first, last - first + 1)) {
        abandoned = true;
        break;
      }
      if (StartPage(printer) <= 0) {
        error = Win1251("Печать прервана на странице ") + std::to_string(number) + ".";
        break;
      }
      // A SirtaError while reading or drawing a page stops the job with its message.
      try {
        DrawReportPage(printer, *report.pages.Page(static_cast<size_t>(number - 1)), pixelsPerUnit, offsetX, offsetY);
      } catch (const SirtaError& failure) {
        error = failure.what();
        break;
      }
      if (EndPage(printer) <= 0) error = Win1251("Печать прервана на странице ") + std::to_string(number) + ".";
    }
    // The job is only committed when every page went out; otherwise AbortDoc drops it.
    if (error.empty() && !abandoned) EndDoc(printer);
    else AbortDoc(printer);
    if (progress && error.empty() && !abandoned) progress(last - first + 1, last - first + 1);
  }
  // The printer's device context and the dialog's global memory are the caller's after PrintDlgW,
  // so they are freed on every path past the dialog.
  DeleteDC(printer);
  if (dialog.hDevMode) GlobalFree(dialog.hDevMode);
  if (dialog.hDevNames) GlobalFree(dialog.hDevNames);
  return error;
}

}  // namespace sirta::win32
