#include "main/entry.h"

#include <exception>
#include <new>

#include "common/errors.h"
#include "common/paths.h"
#include "common/platform.h"
#include "common/text_utils.h"
#include "common/version.h"
#include "prepare/dmod_bank.h"
#include "settings/app_context.h"
#include "settings/number_formats.h"
#include "settings/startup.h"
#include "tables/payroll_library.h"

namespace sirta {
namespace {

bool ParseRecordNumber(const std::string& text, std::int32_t& number) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
    if (value > 2147483648LL) return false;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) return false;
  number = static_cast<std::int32_t>(value);
  return true;
}

// Arguments arrive in the system's code page: 1251 on Windows, UTF-8 here.
Cp1251String ArgumentForMessage(const std::string& argument) {
#ifdef _WIN32
  return argument;
#else
  return Utf8ToAnsi(argument);
#endif
}

// One preparation at a time in an installation: the runs share the working
// files in ProgramDir ("man.txt", "tmp.txt", "pdv.txt"), the template
// copies and the settings, and two of them at once would mix their files.
void LockInstallation(const std::string& programDir, FileLock& lock) {
  const std::string path = WithTrailingSeparator(programDir) + kInstallationLockFileName;
  switch (lock.TryLock(path)) {
    case FileLock::Outcome::Locked:
      return;
    case FileLock::Outcome::HeldByAnother:
      throw SirtaError(Win1251("В этой установке программы уже идет другая подготовка реестра и файла для банка "
                               "(программа запущена еще раз). Дождитесь ее окончания и запустите программу снова."));
    case FileLock::Outcome::Failed:
      break;
  }
  throw IoError(Win1251("Не удалось открыть файл блокировки ") + PathText1251(path) + "\n" +
                SystemErrorText(lock.ErrorCode()));
}

}  // namespace

const char* const kInstallationLockFileName = "sirta-bank.lock";

const char* const kRunTables[6] = {"ApTSpis", "ApTExtSpis", "ApTFirma", "ApTShop", "ApTSprYder", "ApTAnk"};

EntryRequest ParseCommandLine(const std::vector<std::string>& arguments) {
  EntryRequest request;
  const std::string first = arguments.empty() ? std::string() : arguments[0];
  if (first == "REESTR_BANK") {
    request.action = EntryAction::Run;
    request.mode = 0;
  } else if (first.empty()) {
    request.action = EntryAction::TitleBox;
    return request;
  } else if (first == "OPEN_BANK") {
    request.action = EntryAction::Run;
    request.mode = 1;
  } else {
    request.action = EntryAction::Nothing;
    return request;
  }
  request.recordNumber = 1;
  if (arguments.size() >= 2 && !arguments[1].empty() && !ParseRecordNumber(arguments[1], request.recordNumber))
    throw SirtaError(Win1251("Номер записи сотрудника в командной строке не является целым числом: ") +
                     QuotedForMessage(ArgumentForMessage(arguments[1])));
  return request;
}

void RunBankModule(std::int32_t recordNumber, int mode, RunModules& modules) {
  PayrollLibrary& library = modules.Library();
  try {
    library.VeltaDataModCreat();
    modules.CreateCatalogue();
    for (const char* table : kRunTables) modules.OpenTable(table);
    if (recordNumber != 0) modules.MoveEmployeeTable(recordNumber);
    library.SpisGoTo(modules.EmployeeRecordNumber());
    modules.CreateBankModule();
    modules.CreateReportModule();
    try {
      modules.RunPreparation(mode);
    } catch (...) {
      modules.DestroyBankModule();
      modules.DestroyReportModule();
      throw;
    }
    modules.DestroyBankModule();
    modules.DestroyReportModule();
    for (const char* table : kRunTables) modules.CloseTable(table);
  } catch (...) {
    library.VeltaDataModDestroy();
    throw;
  }
  library.VeltaDataModDestroy();
  UseFixedNumberFormats();
}

int RunGuarded(UserInterface& ui, const std::function<int()>& body) {
  Cp1251String text;
  try {
    return body();
  } catch (const SirtaError& error) {
    text = error.what();
  } catch (const CancelledError& stop) {
    text = stop.what();
  } catch (const std::bad_alloc&) {
    text = Win1251("Недостаточно памяти");
  } catch (const std::exception& error) {
    // Errors of the standard library speak English and UTF-8.
    text = Win1251("Ошибка: ") + Utf8ToAnsi(error.what());
  } catch (...) {
    text = Win1251("Непредвиденная ошибка");
  }
  try {
    ui.ShowMessage(text, "", MessageKind::Error);
  } catch (...) {
    // nothing more can be shown; the status still tells
  }
  return 1;
}

int RunProgram(const std::vector<std::string>& arguments, const std::string& executablePath, UserInterface& ui,
               const RunModulesFactory& makeModules) {
  // Both outlive the error box: after an error the tables stay open until
  // the program ends.
  AppContext context;
  std::unique_ptr<RunModules> modules;
  context.ui = &ui;
  return RunGuarded(ui, [&]() {
    RunStartup(context, executablePath);
    EntryRequest request = ParseCommandLine(arguments);
    switch (request.action) {
      case EntryAction::TitleBox:
        ui.ShowMessage(Win1251("Сирта XML\nверсия ") + ProgramVersion(), Win1251("Банк"), MessageKind::Plain);
        return 0;
      case EntryAction::Nothing:
        return 0;
      case EntryAction::Run:
        break;
    }
    // Held until the run is over; the system drops it should the process die.
    FileLock installationLock;
    LockInstallation(context.values.ProgramDir, installationLock);
    // Only now: before the lock the report there may be another run's.
    ui.RunBegins(ReportPdfPath(context, request.mode));
    modules = makeModules(context);
    RunBankModule(request.recordNumber, request.mode, *modules);
    // A run whose file was asked for and not made is a failure to whoever
    // started it. "Нет" to the question, or a stop by the person, is their
    // choice and ends the run normally.
    return context.exchangeFileNotCreated ? 1 : 0;
  });
}

}  // namespace sirta
