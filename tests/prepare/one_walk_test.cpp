// The register and the exchange file come from one reading of the tables.
// The payroll program changes a table, the ledger, the card table or a
// setting while the question of the data file waits: the accountant is
// shown who changed and asked to prepare the register again, and no file is
// written from the old reading. A change that does not touch the entries
// writes the file without a word, the same as an untouched run.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <algorithm>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/file_system.h"
#include "common/paths.h"
#include "prepare/dmod_bank.h"
#include "support/installation_fixture.h"
#include "tables/catalogue.h"
#include "tables/table.h"

namespace fs = std::filesystem;

namespace sirta::test {
namespace {

std::string W(const char* utf8) { return Win1251(utf8); }
const char* const kDataFileQuestion = "Подготовить файл с данными?";

struct WalkRun {
  explicit WalkRun(const sample::Installation& installation) : installed(installation), bank(installed.context) {
    bank.SetReportModule(&reports);
    // Written long ago, as a working installation's files are: a change
    // made during the run then always shows in a file's time.
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& item : fs::recursive_directory_iterator(installed.ProgramDir()))
      if (item.is_regular_file()) fs::last_write_time(item.path(), past);
  }
  Installed installed;
  TDModBank bank;
  WalkingReports reports{bank.frDBDataSetSpis, installed.context};
  std::string Working(const char* name) { return installed.ProgramDir() + name; }
  std::string YearFile(const char* name) {
    const sample::InstallationPaths paths = sample::PathsOf(sample::MakeEmptyInstallation(2010), installed.ProgramDir());
    return FindPathIgnoringCase(paths.yearDir + name).value_or(paths.yearDir + name);
  }
  std::string SpisPath() { return YearFile("SPIS.DBF"); }
  std::string ExtSpisPath() { return YearFile("EXT_SPIS.DBF"); }
};

// The files the run left for the bank: the entries and the footer (the
// header carries the run's own GUID and time).
struct Written {
  bool exchangeFile = false;
  std::string entries, footer;
};

Written WrittenBy(WalkRun& run) {
  Written written;
  for (const auto& item : fs::recursive_directory_iterator(run.installed.ProgramDir())) {
    const std::string name = item.path().filename().string();
    if (name.size() > 4 && name.substr(name.size() - 4) == ".XML") written.exchangeFile = true;
  }
  written.entries = ReadBytes(run.Working("man.txt"), IfMissing::Empty);
  written.footer = ReadBytes(run.Working("pdv.txt"), IfMissing::Empty);
  return written;
}

sample::Installation Sample() {
  sample::SampleOptions options;
  options.employees = 12;
  options.seed = 5;
  sample::Installation installation = sample::MakeSampleInstallation(options);
  installation.firmIni.Set("Main", "sFilSpis", "");
  installation.firmIni.Set("Bank", "iFilBik", "0");
  return installation;
}

size_t CardRowOf(const sample::Installation& installation, const std::string& unic) {
  for (size_t i = 0; i < installation.extSpis.rows.size(); ++i)
    if (!installation.extSpis.rows[i].deleted && installation.extSpis.Get(i, "UNIC") == unic) return i;
  return installation.extSpis.rows.size();
}

// The first live employee with a card row.
size_t FirstLive(const sample::Installation& installation) {
  for (size_t i = 0; i < installation.spis.rows.size(); ++i)
    if (!installation.spis.rows[i].deleted && !installation.spis.Get(i, "UNIC").empty() &&
        CardRowOf(installation, installation.spis.Get(i, "UNIC")) < installation.extSpis.rows.size())
      return i;
  return 0;
}

// A change the payroll program makes, on the run's files (and, for the
// ledger, on the library's answers).
using Change = std::function<void(WalkRun&, const sample::Installation&)>;

struct Case {
  const char* what;
  Change change;
  // The problem shown for the changed employee in each mode; null: the
  // entries stay the same and the file goes out without a word.
  const char* problem[2];
};

void ForEachCase(const std::function<void(const Case&)>& body) {
  const Case cases[] = {
      {"the ledger's amount of an employee",
       [](WalkRun& run, const sample::Installation& installation) {
         const auto record = static_cast<std::int32_t>(FirstLive(installation) + 1);
         run.installed.library.amounts[record] = run.installed.library.amounts[record] + Money::FromRoubles(200);
         WriteBytes(run.installed.library.inputFiles.front(), "ledger, changed");
       },
       {"сумма в реестре", nullptr}},
      {"the account in the card table",
       [](WalkRun& run, const sample::Installation& installation) {
         sample::Installation changed = installation;
         const size_t card = CardRowOf(changed, changed.spis.Get(FirstLive(changed), "UNIC"));
         ASSERT_LT(card, changed.extSpis.rows.size());
         std::string account = changed.extSpis.Get(card, "BNK_SCHET");
         account.back() = account.back() == '1' ? '2' : '1';
         changed.extSpis.Set(card, "BNK_SCHET", account);
         WriteTableInPlace(changed.extSpis, run.ExtSpisPath());
       },
       {"счет в реестре", nullptr}},
      {"an employee deleted from the employee table",
       [](WalkRun& run, const sample::Installation& installation) {
         sample::Installation changed = installation;
         changed.spis.rows[FirstLive(changed)].deleted = true;
         WriteTableInPlace(changed.spis, run.SpisPath());
       },
       {"нет в текущих данных", "нет в текущих данных"}},
      {"an employee added to the employee table",
       [](WalkRun& run, const sample::Installation& installation) {
         sample::Installation changed = installation;
         sample::Row added = changed.spis.rows[FirstLive(changed)];
         added.values["TAB_N"] = "999";
         added.values["UNIC"] = "99999999";
         added.values["SURNAME"] = W("Новиков");
         changed.spis.rows.push_back(added);
         WriteTableInPlace(changed.spis, run.SpisPath());
       },
       {"нет в реестре", "нет в реестре"}},
      {"an employee's surname",
       [](WalkRun& run, const sample::Installation& installation) {
         sample::Installation changed = installation;
         changed.spis.Set(FirstLive(changed), "SURNAME", W("Переименованный"));
         WriteTableInPlace(changed.spis, run.SpisPath());
       },
       {"изменились другие данные сотрудника для банка", "изменились данные сотрудника для открытия счета"}},
      {"the bank branch in the settings",
       [](WalkRun& run, const sample::Installation&) { run.installed.context.FirmIni.WriteString("BankAlfa", "sFilBank", "0777"); },
       {"изменились другие данные сотрудника для банка", "изменились данные сотрудника для открытия счета"}},
      {"the employee table written again unchanged",
       [](WalkRun& run, const sample::Installation& installation) { WriteTableInPlace(installation.spis, run.SpisPath()); },
       {nullptr, nullptr}},
      {"a field no entry carries (INN)",
       [](WalkRun& run, const sample::Installation& installation) {
         sample::Installation changed = installation;
         changed.spis.Set(FirstLive(changed), "INN", "771234567890");
         WriteTableInPlace(changed.spis, run.SpisPath());
       },
       {nullptr, nullptr}},
      {"the ledger written again with the same amounts",
       [](WalkRun& run, const sample::Installation&) {
         WriteBytes(run.installed.library.inputFiles.front(), "ledger, changed");
       },
       {nullptr, nullptr}},
  };
  for (const Case& c : cases) body(c);
}

// Amounts for every record, including one added later.
void SetAmounts(WalkRun& run, const sample::Installation& installation) {
  for (std::int32_t record = 1; record <= static_cast<std::int32_t>(installation.spis.rows.size()) + 1; ++record)
    run.installed.library.amounts[record] = Money::FromKopecks(100000 + record * 1234);
  const std::string ledger = run.installed.ProgramDir() + "ledger-stand-in";
  WriteBytes(ledger, "ledger");
  fs::last_write_time(ledger, fs::file_time_type::clock::now() - std::chrono::hours(1));
  run.installed.library.inputFiles = {ledger};
}

// The run with the change made before it: what the file must hold once the
// register is prepared again.
Written AfterTheChange(const sample::Installation& installation, const Case& c, int mode) {
  WalkRun run(installation);
  SetAmounts(run, installation);
  c.change(run, installation);
  run.installed.ui.answers = {kButtonYes};
  run.bank.RunPreparation(mode);
  return WrittenBy(run);
}

TEST(OneWalk, UntouchedRunWritesTheFileFromTheRegistersWalk) {
  const sample::Installation installation = Sample();
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    WalkRun run(installation);
    SetAmounts(run, installation);
    run.installed.ui.answers = {kButtonYes};
    run.bank.RunPreparation(mode);
    const Written written = WrittenBy(run);
    EXPECT_TRUE(written.exchangeFile);
    EXPECT_FALSE(written.entries.empty());
    EXPECT_TRUE(run.installed.ui.changedData.empty());
    EXPECT_FALSE(run.installed.context.exchangeFileNotCreated);
    // The same run with the file written by a second walk gives the same bytes.
    WalkRun again(installation);
    SetAmounts(again, installation);
    again.installed.ui.answers = {kButtonYes};
    again.installed.library.inputFiles.clear();
    // A library input written just now: the register's reading cannot be
    // trusted, and the file is read from the tables again.
    WriteBytes(again.installed.ProgramDir() + "fresh-ledger", "ledger");
    again.installed.library.inputFiles = {again.installed.ProgramDir() + "fresh-ledger"};
    again.bank.RunPreparation(mode);
    const Written second = WrittenBy(again);
    EXPECT_EQ(second.entries, written.entries);
    EXPECT_EQ(second.footer, written.footer);
    EXPECT_TRUE(again.installed.ui.changedData.empty());
    // The second walk visited every printed employee once more; the first
    // run's file walked nothing.
    const WalkingReport& report = mode == 0 ? run.reports.plBank : run.reports.forOpen;
    ASSERT_FALSE(report.rows.empty());
    EXPECT_EQ(again.installed.library.visited.size() - run.installed.library.visited.size(), report.rows.size());
  }
}

// Entries of more than a megabyte leave memory for the scratch file: read
// back from there, they make the same file as a second walk, and a change
// is still found among them.
TEST(OneWalk, EntriesSpilledToTheScratchFile) {
  sample::SampleOptions options;
  options.employees = 1000;
  options.seed = 9;
  sample::Installation installation = sample::MakeSampleInstallation(options);
  installation.firmIni.Set("Main", "sFilSpis", "");
  const int mode = 1;  // entries of a few kilobytes each
  Written first;
  {
    WalkRun run(installation);
    SetAmounts(run, installation);
    run.installed.ui.answers = {kButtonYes};
    run.bank.RunPreparation(mode);
    first = WrittenBy(run);
    ASSERT_GT(first.entries.size(), 2u << 20);
    ASSERT_TRUE(run.installed.ui.changedData.empty());
  }
  {
    // The same with the file read from the tables again (a library input
    // written just now cannot vouch for the register's reading).
    WalkRun run(installation);
    SetAmounts(run, installation);
    WriteBytes(run.installed.library.inputFiles.front(), "fresh");
    run.installed.ui.answers = {kButtonYes};
    run.bank.RunPreparation(mode);
    const Written second = WrittenBy(run);
    EXPECT_TRUE(second.entries == first.entries);
    EXPECT_TRUE(second.footer == first.footer);
  }
  WalkRun run(installation);
  SetAmounts(run, installation);
  run.installed.ui.answers = {kButtonYes};
  const size_t last = installation.spis.rows.size() - 1;
  run.installed.ui.whileAsked = [&](const Cp1251String& question) {
    if (question != W(kDataFileQuestion)) return;
    sample::Installation changed = installation;
    changed.spis.Set(last, "SURNAME", W("Последний"));
    changed.spis.rows[last].deleted = false;
    WriteTableInPlace(changed.spis, run.SpisPath());
  };
  run.bank.RunPreparation(mode);
  ASSERT_EQ(run.installed.ui.changedData.size(), 1u);
  const WrongAccounts& list = run.installed.ui.changedData.front();
  ASSERT_EQ(list.rows.size(), 1u) << list.notice;
  EXPECT_EQ(list.rows.front().name.rfind(W("Последний"), 0), 0u) << list.rows.front().name;
  EXPECT_FALSE(WrittenBy(run).exchangeFile);
}

TEST(OneWalk, DataChangedWhileTheQuestionWaits) {
  const sample::Installation installation = Sample();
  Written untouched[2];
  for (int mode : {0, 1}) {
    WalkRun run(installation);
    SetAmounts(run, installation);
    run.installed.ui.answers = {kButtonYes};
    run.bank.RunPreparation(mode);
    untouched[mode] = WrittenBy(run);
    ASSERT_TRUE(untouched[mode].exchangeFile);
  }
  ForEachCase([&](const Case& c) {
    for (int mode : {0, 1})
      for (bool prepareAgain : {false, true}) {
        SCOPED_TRACE(std::string(c.what) + ", mode " + std::to_string(mode) +
                     (prepareAgain ? ", prepared again" : ", stopped"));
        const char* problem = c.problem[mode];
        WalkRun run(installation);
        SetAmounts(run, installation);
        RecordingUi& ui = run.installed.ui;
        ui.answers = {kButtonYes, kButtonYes};
        ui.prepareAgainAnswers = {prepareAgain};
        int changes = 0;
        ui.whileAsked = [&](const Cp1251String& question) {
          if (question == W(kDataFileQuestion) && changes++ == 0) c.change(run, installation);
        };
        run.bank.RunPreparation(mode);
        const WalkingReport& report = mode == 0 ? run.reports.plBank : run.reports.forOpen;
        const Written written = WrittenBy(run);

        if (!problem) {
          // Nothing the entries carry changed: the file goes out without a word.
          EXPECT_TRUE(ui.changedData.empty());
          EXPECT_TRUE(written.exchangeFile);
          EXPECT_EQ(written.entries, untouched[mode].entries);
          EXPECT_EQ(written.footer, untouched[mode].footer);
          EXPECT_FALSE(run.installed.context.exchangeFileNotCreated);
          continue;
        }
        ASSERT_EQ(ui.changedData.size(), 1u);
        const WrongAccounts& list = ui.changedData.front();
        ASSERT_FALSE(list.rows.empty());
        bool named = false;
        for (const WrongAccount& row : list.rows) named = named || row.problem.find(W(problem)) != std::string::npos;
        EXPECT_TRUE(named) << list.notice;
        EXPECT_NE(list.heading.find(W(mode == 0 ? "реестр не совпадает с файлом для банка"
                                                : "список не совпадает с файлом для банка")),
                  std::string::npos)
            << list.heading;
        EXPECT_NE(list.notice.find(list.rows.front().name), std::string::npos);
        EXPECT_EQ(list.question, W(mode == 0 ? "Подготовить реестр заново?" : "Подготовить список заново?"));
        if (!prepareAgain) {
          // Stopped: no file at all, and the run counts the file as not made.
          EXPECT_FALSE(written.exchangeFile);
          EXPECT_TRUE(written.entries.empty());
          EXPECT_TRUE(run.installed.context.exchangeFileNotCreated);
          EXPECT_EQ(report.showCount, 1);
          EXPECT_EQ(ui.dialogCalls, 1);
          continue;
        }
        // Prepared again with the same conditions: the register shown a
        // second time, the question asked again, the file from the tables
        // as they are now.
        EXPECT_EQ(ui.dialogCalls, 1);
        EXPECT_EQ(report.showCount, 2);
        EXPECT_EQ(std::count(ui.questions.begin(), ui.questions.end(), W(kDataFileQuestion)), 2);
        EXPECT_FALSE(run.installed.context.exchangeFileNotCreated);
        const Written expected = AfterTheChange(installation, c, mode);
        EXPECT_TRUE(written.exchangeFile);
        EXPECT_EQ(written.entries, expected.entries);
        EXPECT_EQ(written.footer, expected.footer);
        EXPECT_NE(written.entries + written.footer, untouched[mode].entries + untouched[mode].footer);
      }
  });
}

// An entry the walk cannot make does not keep the register from being
// printed: the error comes when the file is asked for, as it did when the
// file had a walk of its own, and no file is made; answered No, nothing
// is told.
TEST(OneWalk, AnEntryThatCannotBeMadeFailsAtTheAnswerNotTheRegister) {
  const sample::Installation installation = Sample();
  WalkRun untouched(installation);
  SetAmounts(untouched, installation);
  untouched.installed.ui.answers = {kButtonNo};
  untouched.bank.RunPreparation(0);
  ASSERT_FALSE(untouched.reports.plBank.rows.empty());
  for (const MessageButton answer : {kButtonYes, kButtonNo}) {
    SCOPED_TRACE(answer);
    WalkRun run(installation);
    SetAmounts(run, installation);
    run.installed.library.failWrit = {static_cast<std::int32_t>(FirstLive(installation)) + 1};
    run.installed.ui.answers = {answer};
    if (answer == kButtonYes)
      EXPECT_THROW(run.bank.RunPreparation(0), SirtaError);
    else
      EXPECT_NO_THROW(run.bank.RunPreparation(0));
    EXPECT_EQ(run.reports.plBank.rows.size(), untouched.reports.plBank.rows.size());
    EXPECT_FALSE(WrittenBy(run).exchangeFile);
  }
}

}  // namespace
}  // namespace sirta::test
