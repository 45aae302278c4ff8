/*
 * Draws prepared report pages with QPainter on any paint device and prints whole reports.
 * RenderReportPage walks a page's texts and draws each box's frame lines. It then sets a font
 * scaled from points to this device and hands the box to DrawLines. DrawLines stacks the text's
 * lines by their vertical and horizontal alignment, with the painter turned for boxes rotated by
 * 90. PrintReport sets each page's paper size and orientation on the printer, begins painting on
 * the first page and calls RenderReportPage at the printer's resolution.
 */
#include "ui/qt/report_render.h"

#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QPen>
#include <QPrinter>

#include "common/codepage.h"
#include "reports/prepared_report.h"

namespace sirta {

// The family is looked up once per process. When neither family is installed, "Arial" is still
// returned and Qt's font matching chooses what draws it.
QString ReportFontFamily() {
  static const QString family = [] {
    const QStringList families = QFontDatabase::families();
    if (families.contains(QStringLiteral("Arial"))) return QStringLiteral("Arial");
    if (families.contains(QStringLiteral("Liberation Sans"))) return QStringLiteral("Liberation Sans");
    return QStringLiteral("Arial");
  }();
  return family;
}

namespace {

QString FromAnsi(std::string_view text) { return QString::fromUtf8(AnsiToUtf8(text)); }

// The lines of a box in local coordinates: width along the text, height
// across it.
void DrawLines(QPainter& painter, const PreparedPage& page, const PreparedText& text, double boxWidth, double boxHeight,
               double scale) {
  const size_t count = page.LineCount(text);
  if (count == 0) return;
  const double lineHeight = text.lineHeight * scale;
  const double block = lineHeight * static_cast<double>(count);
  double y = 0;
  switch (text.vertical) {
    case VerticalAlignment::Top: y = 0; break;
    case VerticalAlignment::Centre: y = (boxHeight - block) / 2; break;
    case VerticalAlignment::Bottom: y = boxHeight - block; break;
  }
  Qt::Alignment horizontal = text.horizontal == HorizontalAlignment::Left     ? Qt::AlignLeft
                             : text.horizontal == HorizontalAlignment::Right ? Qt::AlignRight
                                                                               : Qt::AlignHCenter;
  const double padding = text.padding * scale;
  page.ForEachLine(text, [&](std::string_view line) {
    // Each line's rectangle is inset by the padding on both sides; TextSingleLine keeps a line
    // from wrapping.
    QRectF rect(padding, y, boxWidth - 2 * padding, lineHeight);
    painter.drawText(rect, static_cast<int>(horizontal | Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine),
                     FromAnsi(line));
    y += lineHeight;
  });
}

}  // namespace

void RenderReportPage(QPainter& painter, const PreparedPage& page, double pixelsPerUnit) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  // With no device, 96 dpi is assumed.
  const double dpi = painter.device() ? painter.device()->logicalDpiY() : 96.0;
  QPen framePen(Qt::black);
  // The frame pen is at least one pixel wide, so frames stay visible at small zooms.
  framePen.setWidthF(std::max(1.0, pixelsPerUnit));
  framePen.setCapStyle(Qt::SquareCap);
  for (const auto& text : page.texts) {
    const double left = text.left * pixelsPerUnit, top = text.top * pixelsPerUnit;
    const double width = text.width * pixelsPerUnit, height = text.height * pixelsPerUnit;
    if (text.frames) {
      painter.setPen(framePen);
      if (text.frames & kFrameLeft) painter.drawLine(QPointF(left, top), QPointF(left, top + height));
      if (text.frames & kFrameTop) painter.drawLine(QPointF(left, top), QPointF(left + width, top));
      if (text.frames & kFrameRight) painter.drawLine(QPointF(left + width, top), QPointF(left + width, top + height));
      if (text.frames & kFrameBottom)
        painter.drawLine(QPointF(left, top + height), QPointF(left + width, top + height));
    }
    if (!text.HasText()) continue;
    QFont font(ReportFontFamily());
    // points on the page -> pixels on this device at this scale
    font.setPointSizeF(text.fontSize * pixelsPerUnit * kTemplateUnitsPerInch / dpi);
    font.setBold(text.bold);
    font.setKerning(false);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.save();
    // A box rotated by 90 is drawn from its bottom-left corner, turned a quarter anticlockwise, so
    // its lines run upward and DrawLines gets width and height swapped. Any other rotation is
    // drawn unturned.
    if (text.rotation == 90) {
      painter.translate(left, top + height);
      painter.rotate(-90);
      DrawLines(painter, page, text, height, width, pixelsPerUnit);
    } else {
      painter.translate(left, top);
      DrawLines(painter, page, text, width, height, pixelsPerUnit);
    }
    painter.restore();
  }
  painter.restore();
}

bool PrintReport(const PreparedReport& report, QPrinter& printer, int firstPage, int lastPage,
                 const std::function<bool(int printed, int total)>& progress) {
  // An empty report starts no print job and counts as done.
  if (report.pages.empty()) return true;
  const int count = static_cast<int>(report.pages.size());
  // For example, 0..0 over 12 pages prints pages 1..12.
  if (firstPage < 1) firstPage = 1;
  if (lastPage < 1 || lastPage > count) lastPage = count;
  printer.setFullPage(true);
  QPainter painter;
  bool started = false;
  for (int number = firstPage; number <= lastPage; ++number) {
    const auto held = report.pages.Page(static_cast<size_t>(number - 1));
    const PreparedPage& page = *held;
    const bool landscape = page.paperWidth > page.paperHeight;
    // QPageSize takes the short side as width and the long side as height, in millimetres from
    // tenths; the orientation carries landscape. A page of 2970×2100 tenths gives 210×297 mm,
    // landscape.
    QPageSize size(QSizeF(std::min(page.paperWidth, page.paperHeight) / 10.0,
                          std::max(page.paperWidth, page.paperHeight) / 10.0),
                   QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    printer.setPageLayout(QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0)));
    // Progress is asked before each page, with the count printed so far. A refusal aborts the job
    // if one was started; before the first page nothing has been started.
    if (progress && !progress(number - firstPage, lastPage - firstPage + 1)) {
      if (started) {
        printer.abort();
        painter.end();
      }
      return false;
    }
    if (!started) {
      if (!painter.begin(&printer)) return true;
      started = true;
    } else {
      // The layout set just above applies to the page newPage opens.
      printer.newPage();
    }
    // The printer's resolution divided by template units per inch gives device pixels per template
    // unit.
    RenderReportPage(painter, page, printer.resolution() / kTemplateUnitsPerInch);
  }
  painter.end();
  // A final call reports every page as printed; what it returns is not used.
  if (progress) progress(lastPage - firstPage + 1, lastPage - firstPage + 1);
  return true;
}

}  // namespace sirta
