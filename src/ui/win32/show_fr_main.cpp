// ShowFR.exe on Windows: shows a prepared report file ("ShowFR ved.frp",
// the name relative to the working directory) in the report preview, where
// it can be printed or saved as PDF. "ShowFR ved.frp --pdf out.pdf" writes
// the PDF without a window; so does a run with SIRTA_UNATTENDED set, beside
// the report file ("ved.pdf"). Exit status 0, or 1 when the file could not
// be shown.
#include <iostream>
#include <string>
#include <vector>

#include "common/codepage.h"
#include "common/errors.h"
#include "common/platform.h"
#include "reports/pdf_writer.h"
#include "reports/prepared_report_file.h"
#include "ui/win32/message_box_win32.h"
#include "ui/win32/preview_window.h"
#include "ui/win32/win32_common.h"

#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using namespace sirta;
  using namespace sirta::win32;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> arguments(wide + (count > 0 ? 1 : 0), wide + count);
  LocalFree(wide);
  const bool unattendedRun = EnvironmentVariable("SIRTA_UNATTENDED").has_value();
  std::wstring reportFile, pdfFile;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == L"--pdf" && i + 1 < arguments.size()) pdfFile = arguments[++i];
    else if (reportFile.empty()) reportFile = arguments[i];
  }
  if (unattendedRun && pdfFile.empty() && !reportFile.empty()) {
    const size_t dot = reportFile.find_last_of(L'.');
    const size_t slash = reportFile.find_last_of(L"\\/");
    pdfFile = (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash) ? reportFile.substr(0, dot)
                                                                                          : reportFile) +
              L".pdf";
  }
  const bool unattended = !pdfFile.empty();
  const Cp1251String caption = Win1251("Просмотр отчета");
  auto fail = [&](const Cp1251String& message) {
    if (unattended) std::cerr << AnsiToUtf8(message) << std::endl;
    else ShowMessageBox(nullptr, message, caption, MessageKind::Error, kButtonOk);
    return 1;
  };
  if (reportFile.empty()) return fail(Win1251("Не указан файл отчета. Запуск: ShowFR ved.frp"));
  PreparedReport report;
  try {
    report = ReadPreparedReport(Narrow(reportFile));
  } catch (const SirtaError& error) {
    return fail(Win1251("Не удалось открыть отчет \xAB") + Narrow(reportFile) + "\xBB.\n" + error.what());
  }
  if (unattended) {
    try {
      WritePdf(report, Narrow(pdfFile));
      if (unattendedRun) std::cerr << "PDF: " << AnsiToUtf8(Narrow(pdfFile)) << std::endl;
    } catch (const SirtaError& error) {
      return fail(error.what());
    }
    return 0;
  }
  RunPreviewWindow(report, nullptr);
  return 0;
}
