/*
 * Shows a prepared report in a preview dialog, or writes it as a PDF through a QSaveFile, which
 * replaces the target file only when committed.
 */
#include "ui/report_preview.h"

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include "common/codepage.h"
#include "common/errors.h"
#include "common/paths.h"
#include "reports/prepared_report.h"
#include "ui/report_preview_dialog.h"
#include "ui/report_render.h"

namespace sirta {

void ShowQtReportPreview(const PreparedReport& report) {
  ReportPreviewDialog dialog(report);
  dialog.exec();
}

void WriteReportPdf(const PreparedReport& report, const std::string& path) {
  const std::string native = NativePath(path);
  const QString fileName = QString::fromLocal8Bit(native.c_str());
  // Every failure throws IoError naming the native path before commit, so the target file is left
  // untouched.
  auto fail = [&] { throw IoError(Win1251("Не удалось записать файл PDF ") + native); };
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) fail();
  {
    QPdfWriter writer(&file);
    writer.setResolution(600);
    writer.setCreator(QStringLiteral("sirta-bank"));
    writer.setTitle(QString::fromUtf8(AnsiToUtf8(report.title)));
    QPainter painter;
    // Runs at least once: an empty report becomes one blank page and stops at the break below.
    for (size_t i = 0; i < report.pages.size() || i == 0; ++i) {
      PreparedPage blank;
      const PreparedPage& page = report.pages.empty() ? blank : report.pages[i];
      const bool landscape = page.paperWidth > page.paperHeight;
      // Paper sizes are tenths of a millimetre. Example: 2100 by 2970 gives 210 by 297 mm
      // portrait; 2970 by 2100 gives the same size in landscape.
      QPageSize size(QSizeF(std::min(page.paperWidth, page.paperHeight) / 10.0,
                            std::max(page.paperWidth, page.paperHeight) / 10.0),
                     QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
      writer.setPageLayout(QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                       QMarginsF(0, 0, 0, 0)));
      // Each page's layout is set before painting starts on it: begin on the first page, newPage
      // on each later one.
      if (i == 0) {
        if (!painter.begin(&writer)) fail();
      } else {
        writer.newPage();
      }
      // The scale is the writer's 600 dpi divided by kTemplateUnitsPerInch.
      RenderReportPage(painter, page, writer.resolution() / kTemplateUnitsPerInch);
      if (report.pages.empty()) break;
    }
    // Painting ends, and the writer goes out of scope, before the file is committed.
    if (!painter.end()) fail();
  }
  if (!file.commit()) fail();
}

}  // namespace sirta
