// sirta-bank: started by the payroll program with a mode word and a record
// number. With SIRTA_UNATTENDED set it needs no display: messages go to
// standard error and previews to PDF files.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/platform.h"
#include "main/entry.h"
#include "main/number_formats.h"
#include "main/unattended_ui.h"

#ifdef SIRTA_WITH_QT
#include <QApplication>

#include "ui/qt_user_interface.h"
#include "ui/report_preview.h"
#endif

int main(int argc, char** argv) {
  using namespace sirta;
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const std::string executablePath = ExecutablePath(argc > 0 ? argv[0] : nullptr);
  const std::optional<std::string> unattended = EnvironmentVariable("SIRTA_UNATTENDED");
  const bool answerYes = unattended ? UnattendedUserInterface::AnswersYes(*unattended) : true;

#ifdef SIRTA_WITH_QT
  // Unattended runs still render reports into PDF files, which needs a
  // QApplication but no display.
  if (unattended) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  UseFixedNumberFormats();
  std::unique_ptr<UserInterface> ui;
  if (unattended)
    ui = std::make_unique<UnattendedUserInterface>(std::cerr, answerYes, &WriteReportPdf);
  else
    ui = std::make_unique<QtUserInterface>();
#else
  // Without Qt there is no screen: every run is unattended.
  auto ui = std::make_unique<UnattendedUserInterface>(std::cerr, answerYes);
#endif

  return RunProgram(arguments, executablePath, *ui, &MakeProgramRunModules);
}
