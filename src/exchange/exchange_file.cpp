#include "exchange/exchange_file.h"

#include <cstdio>
#include <memory>

#include "common/errors.h"
#include "common/file_system.h"
#include "common/file_utils.h"
#include "common/paths.h"
#include "common/platform.h"
#include "common/progress.h"
#include "common/text_utils.h"
#include "common/user_interface.h"
#include "exchange/envelope.h"
#include "exchange/exchange_tags.h"
#include "exchange/gathered_entries.h"
#include "exchange/opening_document.h"
#include "exchange/salary_document.h"
#include "exchange/working_files.h"
#include "lookups/lookups.h"
#include "reports/report_variables.h"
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
  context.exchangeFileNotCreated = true;
  // A failure, shown as one (an error box); the text stays as people know it.
  context.ui->ShowMessage(text, "", MessageKind::Error);
}

[[noreturn]] void RaiseWriteError(const std::string& path) { RaiseIo("Ошибка записи в файл ", path); }

}  // namespace

Money ExchangeAmount(AppContext& context, const ExchangeSettings& settings) {
  context.library->SpisGoTo(static_cast<std::int32_t>(context.catalogue->ApTSpis.RecNo()));
  return ExchangeAmountOfCurrent(context, settings);
}

Money ExchangeAmountOfCurrent(AppContext& context, const ExchangeSettings& settings) {
  PayrollLibrary& library = *context.library;
  library.GetListSumNY(library.MakeListSumNY_OnHalf(settings.lastMonth, settings.lastMonth, settings.firstHalf, 0));
  // Rounded once, before the test, the entry and the sum, so that the
  // control sum is the sum of the amounts the bank reads.
  Money amount = library.SumInHand(settings.netKinds).RoundedToKopecks();
  if (!amount.IsPositive()) amount = Money();
  return amount;
}

void WriteEmployeeEntries(AppContext& context, const ExchangeSettings& settings, const std::string& entriesPath,
                          int mode, Money& total, int& count) {
  Table& spis = context.catalogue->ApTSpis;
  // Kept open for the whole walk; never opened through a link standing
  // under the name, whose target would otherwise receive the entries.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> entries(OpenFileToAppend(entriesPath), &std::fclose);
  if (!entries) RaiseWriteError(entriesPath);
  ProgressCounter progress(context.ui, Win1251("Запись файла с данными"), SelectedCount(context.variables));
  // Entries are handed to the file a megabyte at a time: an entry of a
  // kilobyte or more would otherwise go past the stream's buffer in a
  // system call of its own.
  constexpr size_t kPendingBytes = 1 << 20;
  Cp1251String pending;
  auto flush = [&] {
    if (std::fwrite(pending.data(), 1, pending.size(), entries.get()) != pending.size()) RaiseWriteError(entriesPath);
    pending.clear();
  };
  for (spis.First(); !spis.Eof(); spis.Skip(1)) {
    progress.Step();
    const Money amount = ExchangeAmount(context, settings);
    Cp1251String entry;
    if (mode == 0) {
      if (amount.IsPositive()) entry = WriteSalaryEntry(context, settings, count, amount);
    } else {
      entry = WriteOpeningEntry(context, settings, count);
    }
    if (entry.empty()) continue;
    pending += entry;
    if (pending.size() >= kPendingBytes) flush();
    try {
      total += amount;
    } catch (const MoneyOverflow& error) {
      throw MoneyOverflow(Win1251("Итоговая сумма файла для банка вне допустимых пределов (таблица ") +
                          spis.FilePath() + Win1251(", запись ") + std::to_string(spis.RecNo()) + "). " +
                          error.what());
    }
    ++count;
  }
  flush();
  if (std::fclose(entries.release()) != 0) RaiseWriteError(entriesPath);
  spis.SetFilter("");
}

void WriteExchangeFile(AppContext& context, int mode) { WriteExchangeFile(context, mode, nullptr); }

namespace {

// The entries of the employee table's selection as the tables give them now.
std::unique_ptr<GatheredEntries> GatherEntriesNow(AppContext& context, int mode) {
  auto entries = std::make_unique<GatheredEntries>(context, mode);
  Table& spis = context.catalogue->ApTSpis;
  ProgressCounter progress(context.ui, Win1251("Запись файла с данными"), SelectedCount(context.variables));
  for (spis.First(); !spis.Eof(); spis.Skip(1)) {
    progress.Step();
    entries->Add();
  }
  return entries;
}

// The gathered entries into the entries file, in their order.
void WriteGatheredEntries(AppContext& context, GatheredEntries& gathered, const std::string& entriesPath,
                          Money& total, int& count) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> entries(OpenFileToAppend(entriesPath), &std::fclose);
  if (!entries) RaiseWriteError(entriesPath);
  ProgressCounter progress(context.ui, Win1251("Запись файла с данными"), gathered.Count());
  // Entries are handed to the file a megabyte at a time: an entry of a
  // kilobyte or more would otherwise go past the stream's buffer in a
  // system call of its own.
  constexpr size_t kPendingBytes = 1 << 20;
  Cp1251String pending;
  auto flush = [&] {
    if (std::fwrite(pending.data(), 1, pending.size(), entries.get()) != pending.size()) RaiseWriteError(entriesPath);
    pending.clear();
  };
  const std::string& spisPath = context.catalogue->ApTSpis.FilePath();
  gathered.ForEach([&](const GatheredEmployee& employee) {
    progress.Step();
    if (employee.entry.empty()) return;
    pending += employee.entry;
    if (pending.size() >= kPendingBytes) flush();
    try {
      total += employee.amount;
    } catch (const MoneyOverflow& error) {
      throw MoneyOverflow(Win1251("Итоговая сумма файла для банка вне допустимых пределов (таблица ") + spisPath +
                          Win1251(", запись ") + std::to_string(employee.record) + "). " + error.what());
    }
    ++count;
  });
  flush();
  if (std::fclose(entries.release()) != 0) RaiseWriteError(entriesPath);
}

}  // namespace

ExchangeOutcome WriteExchangeFile(AppContext& context, int mode, GatheredEntries* gathered) {
  FilterRemover filterRemover(context.catalogue->ApTSpis);
  const ExchangeSettings settings = ReadExchangeSettings(context);
  const std::string fileName = ExchangeFileName(settings, mode);
  const std::string exchangePath = ExchangeFilePath(settings, fileName);

  if (!IsPlainFileName(fileName)) {
    ReportNotCreated(context, exchangePath,
                     Win1251("Код отделения банка и номер реестра не могут содержать символы "
                             "\\ / : * ? \" < > | и управляющие символы."));
    return ExchangeOutcome::Done;
  }
  if (!DirectoryExists(ExchangeFolder(settings))) {
    ReportNotCreated(context, exchangePath,
                     Win1251("Папка для файлов банка не найдена: ") + PathText1251(ExchangeFolder(settings)));
    return ExchangeOutcome::Done;
  }

  // The file is made of the reading the register was prepared from, while
  // nothing it came from has changed since. Otherwise the tables are read
  // again: the same entries go out without a word, different ones only
  // after the accountant has seen the register prepared again.
  std::unique_ptr<GatheredEntries> current;
  if (!gathered || !gathered->StillCurrent(SelectedCount(context.variables))) {
    if (gathered) {
      // What the library and the look-ups hold was read before the change.
      if (gathered->LibraryFilesChanged()) context.library->VeltaDataModCreat();
      ReadLookupFilesAgain(context);
    }
    current = GatherEntriesNow(context, mode);
    if (gathered) {
      const WrongAccounts changes = ChangedEntries(*gathered, *current);
      if (!changes.rows.empty()) {
        if (context.ui->AskToPrepareAgain(changes)) return ExchangeOutcome::PrepareAgain;
        // The accountant asked for a file and does not get one.
        context.exchangeFileNotCreated = true;
        return ExchangeOutcome::Done;
      }
    }
    gathered = current.get();
  }

  const std::string programDir = WithTrailingSeparator(NativePath(context.values.ProgramDir));
  const std::string documentPath = programDir + kDocumentFileName;  // DocumentFile
  const std::string entriesPath = programDir + kEntriesFileName;    // EntriesFile
  const std::string footerPath = programDir + kFooterFileName;      // FooterFile
  // Old text left in a working file would end up in this run's document.
  // Each is made anew by this run: a link or a file slipped in under its
  // name after the removal is refused rather than written through.
  for (const std::string& working : {documentPath, entriesPath, footerPath}) {
    Cp1251String reason;
    if (!DeleteFileIfExists(working, &reason)) {
      ReportNotCreated(context, exchangePath,
                       Win1251("Не удается удалить рабочий файл ") + PathText1251(working) + "\n" + reason);
      return ExchangeOutcome::Done;
    }
    if (!CreateWorkingFile(working)) {
      ReportNotCreated(context, exchangePath, Win1251("Не удается создать рабочий файл ") + PathText1251(working));
      return ExchangeOutcome::Done;
    }
  }
  // The previous exchange file stays until the new one replaces it whole:
  // a run stopped or failed on the way leaves the bank the file it had.

  try {
    Money EntryTotal;
    int EntryCount = 0;
    WriteGatheredEntries(context, *gathered, entriesPath, EntryTotal, EntryCount);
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
    return ExchangeOutcome::Done;
  } catch (const CancelledError&) {
    // Nothing of a stopped run is left to be taken for a document.
    for (const std::string& working : {documentPath, entriesPath, footerPath}) DeleteFileIfExists(working);
    throw;
  }

  if (Cp1251String reason; !PublishExchangeFile(documentPath, exchangePath, &reason)) {
    ReportNotCreated(context, exchangePath, reason);
    return ExchangeOutcome::Done;
  }
  context.library->CallAskFile(exchangePath);
  return ExchangeOutcome::Done;
}

}  // namespace sirta
