// ShowFR: shows a prepared report file ("ShowFR ved.frp", the name relative
// to the working directory) in the report preview, where it can be printed
// or saved as PDF. "ShowFR ved.frp --pdf out.pdf" writes the PDF without a
// window. Started by an unattended run (SIRTA_UNATTENDED set), it writes
// the PDF beside the report file ("ved.pdf") instead of waiting for a person
// to close a window. Exit status 0, or 1 when the file could not be shown.
#include <QApplication>
#include <QMessageBox>

#include <iostream>
#include <string>

#include "common/codepage.h"
#include "common/errors.h"
#include "common/platform.h"
#include "reports/prepared_report_file.h"
#include "ui/qt/program_icon.h"
#include "ui/qt/qt_language.h"
#include "ui/qt/report_preview.h"

namespace {

QString FromAnsi(const std::string& text) { return QString::fromUtf8(sirta::AnsiToUtf8(text)); }

}  // namespace

int main(int argc, char* argv[]) {
  const bool unattendedRun = sirta::EnvironmentVariable("SIRTA_UNATTENDED").has_value();
  if (unattendedRun) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  if (!unattendedRun) sirta::UseRussianForQt();
  QApplication::setWindowIcon(sirta::ProgramIcon());
  const QString caption = QString::fromUtf8("Просмотр отчета");
  const QStringList arguments = application.arguments();
  QString reportFile, pdfFile;
  for (int i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == QStringLiteral("--pdf") && i + 1 < arguments.size())
      pdfFile = arguments[++i];
    else if (reportFile.isEmpty())
      reportFile = arguments[i];
  }
  if (unattendedRun && pdfFile.isEmpty() && !reportFile.isEmpty()) {
    const int dot = reportFile.lastIndexOf(QLatin1Char('.'));
    pdfFile = (dot > 0 ? reportFile.left(dot) : reportFile) + QStringLiteral(".pdf");
  }
  const bool unattended = !pdfFile.isEmpty();
  auto fail = [&](const QString& message) {
    if (unattended)
      std::cerr << message.toStdString() << std::endl;
    else
      QMessageBox::critical(nullptr, caption, message);
    return 1;
  };
  if (reportFile.isEmpty()) return fail(QString::fromUtf8("Не указан файл отчета. Запуск: ShowFR ved.frp"));
  sirta::PreparedReport report;
  try {
    report = sirta::ReadPreparedReport(sirta::Utf8ToAnsi(reportFile.toUtf8().toStdString()));
  } catch (const sirta::SirtaError& error) {
    return fail(QString::fromUtf8("Не удалось открыть отчет \u00AB%1\u00BB.\n%2").arg(reportFile, FromAnsi(error.what())));
  }
  if (unattended) {
    try {
      sirta::WriteReportPdf(report, sirta::Utf8ToAnsi(pdfFile.toUtf8().toStdString()));
      if (unattendedRun) std::cerr << "PDF: " << pdfFile.toStdString() << std::endl;
    } catch (const sirta::SirtaError& error) {
      return fail(FromAnsi(error.what()));
    }
    return 0;
  }
  sirta::ShowQtReportPreview(report);
  return 0;
}
