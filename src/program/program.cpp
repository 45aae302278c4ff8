// sirta-bank: started by the payroll program with a mode word and a record
// number. With SIRTA_UNATTENDED set it needs no display: messages go to
// standard error and previews to PDF files.
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/platform.h"
#include "common/version.h"
#include "main/entry.h"
#include "main/unattended_ui.h"
#include "reports/pdf_writer.h"
#include "settings/number_formats.h"

#ifdef SIRTA_WITH_QT
#include <QApplication>

#include "ui/qt/qt_language.h"
#include "ui/qt/qt_user_interface.h"
#elif defined(SIRTA_WITH_WIN32)
#include "ui/win32/console.h"
#include "ui/win32/win32_user_interface.h"
#endif

namespace {

// The unattended preview: the report as a PDF file, written by the core.
std::unique_ptr<sirta::UnattendedUserInterface> MakeUnattendedUi(bool answerYes) {
  using namespace sirta;
  auto ui = std::make_unique<UnattendedUserInterface>(
      std::cerr, answerYes, [](const PreparedReport& report, const std::string& path) {
        if (!WritePdf(report, path).fontsEmbedded)
          std::cerr << "Предупреждение: шрифты Arial / Liberation Sans не найдены, шрифт в файл PDF не встроен "
                       "(папку шрифтов можно указать в переменной окружения SIRTA_FONT_DIR)"
                    << std::endl;
      });
  ui->SetOptions(UnattendedUserInterface::OptionsFromEnvironment());
  return ui;
}

int RunMain(int& argc, char** argv) {
  using namespace sirta;
  // Asked by an administrator or a script: printed without any window, and
  // before start-up, which would touch the folder.
  if (argc == 2 && std::string(argv[1]) == "--version") {
#if defined(SIRTA_WITH_WIN32) && !defined(SIRTA_WITH_QT)
    win32::AttachParentConsole();
#endif
    std::cout << "sirta-bank " << ProgramVersion() << std::endl;
    return 0;
  }
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const std::string executablePath = ExecutablePath(argc > 0 ? argv[0] : nullptr);
  const std::optional<std::string> unattended = EnvironmentVariable("SIRTA_UNATTENDED");
  const bool answerYes = unattended ? UnattendedUserInterface::AnswersYes(*unattended) : true;

#ifdef SIRTA_WITH_QT
  std::unique_ptr<QApplication> application;
  // Makes the application on first need; Qt sets the C locale from the
  // environment then, which the fixed number formats undo.
  auto startQt = [&]() {
    if (application) return;
    application = std::make_unique<QApplication>(argc, argv);
    UseRussianForQt();
    UseFixedNumberFormats();
  };
  std::unique_ptr<UserInterface> ui;
  if (unattended) {
    // No display and no Qt: reports go into PDF files written by the core.
    ui = MakeUnattendedUi(answerYes);
  } else {
    // Qt would end the process without a word when there is no screen.
    if (!HasDisplay()) {
      std::cerr << "Нет экрана для окон программы. Для работы без экрана задайте переменную окружения "
                   "SIRTA_UNATTENDED=1.\n";
      return 1;
    }
    startQt();
    ui = std::make_unique<QtUserInterface>();
  }
#elif defined(SIRTA_WITH_WIN32)
  std::unique_ptr<UserInterface> ui;
  if (unattended) {
    win32::AttachParentConsole();
    ui = MakeUnattendedUi(answerYes);
  } else {
    ui = std::make_unique<win32::Win32UserInterface>();
  }
#else
  // Without a window layer there is no screen: every run is unattended.
  auto ui = MakeUnattendedUi(answerYes);
#endif

  return RunProgram(arguments, executablePath, *ui, &MakeProgramRunModules);
}

}  // namespace

int main(int argc, char** argv) {
  // RunProgram shows every error of a run; this catches what happens before
  // there is anything to show it with.
  try {
    return RunMain(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "Ошибка: " << error.what() << "\n";
  } catch (...) {
    std::cerr << "Непредвиденная ошибка\n";
  }
  return 1;
}
