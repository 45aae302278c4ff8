#include "exchange/exchange_file.h"

#include <fstream>

#include "common/errors.h"
#include "common/file_utils.h"
#include "common/paths.h"
#include "common/progress.h"
#include "reports/report_variables.h"
#include "common/text_utils.h"
#include "common/user_interface.h"
#include "exchange/envelope.h"
#include "exchange/exchange_tags.h"
#include "exchange/opening_document.h"
#include "exchange/salary_document.h"
#include "exchange/working_files.h"
#include "tables/catalogue.h"
#include "tables/payroll_library.h"

namespace sirta {

namespace {

// The run's selection ends with the exchange file, however it ends.
class FilterRemover {
 public:
  explicit FilterRemover(Table& table) : table_(table) {}
  ~FilterRemover() {
    try {
      table_.SetFilter("");
    } catch (...) {
      // an empty filter is always valid; nothing to report from here
    }
  }
  FilterRemover(const FilterRemover&) = delete;
  FilterRemover& operator=(const FilterRemover&) = delete;

 private:
  Table& table_;
};

void ReportNotCreated(AppContext& context, const std::string& exchangePath, const Cp1251String& reason = {}) {
  Cp1251String text = Win1251("НЕ создан файл ") + exchangePath;
  if (!reason.empty()) text += "\n" + reason;
  context.ui->AskMessage(text, MessageKind::Confirmation, kButtonOk, 0);
}

}  // namespace

void WriteEmployeeEntries(AppContext& context, const ExchangeSettings& settings, const std::string& entriesPath,
                          int mode, Money& total, int& count) {
  Table& spis = context.catalogue->ApTSpis;
  PayrollLibrary& library = *context.library;
  // Kept open for the whole walk; one entry is in memory at a time.
  std::ofstream entries(entriesPath, std::ios::binary | std::ios::app);
  if (!entries) throw IoError(Win1251("Ошибка записи в файл ") + entriesPath);
  ProgressCounter progress(context.ui, Win1251("Запись файла с данными"), SelectedCount(context.variables));
  for (spis.First(); !spis.Eof(); spis.Skip(1)) {
    progress.Step();
    library.SpisGoTo(static_cast<std::int32_t>(spis.RecNo()));
    library.GetListSumNY(library.MakeListSumNY_OnHalf(settings.lastMonth, settings.lastMonth, settings.firstHalf, 0));
    // Rounded once, before the test, the entry and the sum, so that the
    // control sum is the sum of the amounts the bank reads.
    Money amount = library.SumInHand(settings.netKinds).RoundedToKopecks();
    if (!amount.IsPositive()) amount = Money();
    Cp1251String entry;
    if (mode == 0) {
      if (amount.IsPositive()) entry = WriteSalaryEntry(context, settings, count, amount);
    } else {
      entry = WriteOpeningEntry(context, settings, count);
    }
    if (entry.empty()) continue;
    if (!entries.write(entry.data(), static_cast<std::streamsize>(entry.size())))
      throw IoError(Win1251("Ошибка записи в файл ") + entriesPath);
    total += amount;
    ++count;
  }
  entries.close();
  if (entries.fail()) throw IoError(Win1251("Ошибка записи в файл ") + entriesPath);
  spis.SetFilter("");
}

void WriteExchangeFile(AppContext& context, int mode) {
  FilterRemover filterRemover(context.catalogue->ApTSpis);
  const ExchangeSettings settings = ReadExchangeSettings(context);
  const std::string fileName = ExchangeFileName(settings, mode);
  const std::string exchangePath = ExchangeFilePath(settings, fileName);

  if (!IsPlainFileName(fileName)) {
    ReportNotCreated(context, exchangePath,
                     Win1251("Код отделения банка и номер реестра не могут содержать символы "
                             "\\ / : * ? \" < > | и управляющие символы."));
    return;
  }
  if (!DirectoryExists(ExchangeFolder(settings))) {
    ReportNotCreated(context, exchangePath);
    return;
  }

  const std::string programDir = WithTrailingSeparator(NativePath(context.values.ProgramDir));
  const std::string documentPath = programDir + kDocumentFileName;  // DocumentFile
  const std::string entriesPath = programDir + kEntriesFileName;    // EntriesFile
  const std::string footerPath = programDir + kFooterFileName;      // FooterFile
  // Old text left in a working file would end up in this run's document.
  for (const std::string& working : {documentPath, entriesPath, footerPath}) {
    if (!ClearAwayFile(working)) {
      ReportNotCreated(context, exchangePath, Win1251("Не удаётся удалить рабочий файл ") + working);
      return;
    }
  }
  // An old file under the exchange file's name would pass for this run's.
  if (!ClearAwayFile(exchangePath)) {
    ReportNotCreated(context, exchangePath, Win1251("Не удаётся удалить прежний файл с этим именем."));
    return;
  }

  try {
    Money EntryTotal;
    int EntryCount = 0;
    WriteEmployeeEntries(context, settings, entriesPath, mode, EntryTotal, EntryCount);
    const ExchangeTags& t = Tags();
    WriteTextToFile(WriteRootHeader(context, settings, mode == 0 ? t.salaryList : t.openingList), documentPath);
    const Cp1251String footer =
        mode == 0 ? WriteSalaryFooter(settings, EntryCount, EntryTotal) : WriteOpeningFooter(EntryCount);
    // The document ends with an empty line.
    WriteTextToFile(footer + "\r\n", footerPath);
    AppendFile(documentPath, entriesPath);
    AppendFile(documentPath, footerPath);
  } catch (const IoError& error) {
    ReportNotCreated(context, exchangePath, error.what());
    return;
  } catch (const CancelledError&) {
    // Nothing of a stopped run is left to be taken for a document.
    for (const std::string& working : {documentPath, entriesPath, footerPath}) ClearAwayFile(working);
    throw;
  }

  if (!PublishExchangeFile(documentPath, exchangePath)) {
    ReportNotCreated(context, exchangePath);
    return;
  }
  context.library->CallAskFile(exchangePath);
}

}  // namespace sirta
