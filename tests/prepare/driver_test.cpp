/*
 * Exercises TDModBank's preparation run and its run-wide report variables on generated
 * installations, whose UI, report engine and payroll library record what they are asked. Each test
 * builds a PreparationRun, which ties the bank to a WalkingReports set: its plBank report serves
 * mode 0 and forOpen serves mode 1. The test then writes settings to FirmIni or replies to
 * RecordingUi, runs the preparation, and inspects the files under the program directory, the
 * questions and boxes shown, the report variables and the ApTSpis filter. The SalaryAccounts
 * group, built on AccountsRun, checks the notice of bad accounts that mode 0 shows before the
 * data-file question.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "common/account_key.h"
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

// Passes a UTF-8 literal through Win1251, so every expected Cyrillic text is compared in the same
// byte encoding as the questions, notices and variables the run produces.
std::string W(const char* utf8) { return Win1251(utf8); }
// Kept in UTF-8 and converted with W at each use. Tests that reach the end of a run expect this
// question last, matched exactly.
const char* const kDataFileQuestion = "Подготовить файл с данными?";
// Asked when the external viewer cannot be started or its input cannot be written.
// ViewerOrEnginePreview expects it before the data-file question.
const char* const kViewerFailure = "Сбой при вызове модуля ShowFR.exe. Вызвать процедуру просмотра отчета?";

// Four employees for 2010. Judging by the filters below, the sixth field is SHOP and the seventh
// is INSERT. Records 1 to 4 coincide with the first field each employee is added with, so printed
// record numbers compare directly with these values.
sample::Installation SmallInstallation() {
  sample::Installation installation = sample::MakeEmptyInstallation(2010);
  AddEmployee(installation, {"1", W("Иванов"), W("Иван"), W("Иванович"), "00000001", "10", "1", "20090101"});
  AddEmployee(installation, {"2", W("Петров"), W("Пётр"), W("Петрович"), "00000002", "20", "0", "20090101"});
  AddEmployee(installation, {"3", W("Сидоров"), W("Сидор"), W("Сидорович"), "00000003", "20", "1", "20090101"});
  AddEmployee(installation, {"4", W("Удалён"), W("Удал"), W("Удалович"), "00000004", "10", "1", "20090101"});
  // Marks record 4 deleted, so no selection ever prints it: RecCount is 3 without a filter and 2
  // with INSERT = 1 (records 1 and 3).
  installation.spis.rows.back().deleted = true;
  // The firm row's SURNAME, NAME2 and PATRON become FioBux as the surname followed by two
  // initials, each initial with a dot, as the defaults test expects.
  sample::Row& firm = installation.firma.AddRow();
  firm.values["NAME"] = W("ООО Ромашка");
  firm.values["SURNAME"] = W("Бухова");
  firm.values["NAME2"] = W("Анна");
  firm.values["PATRON"] = W("Львовна");
  return installation;
}

// Members are built in declaration order: bank takes installed.context, and reports takes
// bank.frDBDataSetSpis. Reordering the fields would hand either of them an unconstructed member.
struct PreparationRun {
  explicit PreparationRun(const sample::Installation& installation) : installed(installation), bank(installed.context) {
    // By the time the body runs, reports is fully initialized, so the bank can be pointed at it
    // for every report it prepares or shows.
    bank.SetReportModule(&reports);
  }
  Installed installed;
  TDModBank bank;
  WalkingReports reports{bank.frDBDataSetSpis, installed.context};
  AppContext& context() { return installed.context; }
  // ProgramDir is joined without a separator here and elsewhere in these tests, so it ends with
  // one. Only the separator after "bank" is inserted.
  std::string BankFile(const char* name) { return installed.ProgramDir() + "bank" + NativeSeparator() + name; }
};

// Record numbers become strings so the set compares with the tab-number literals of
// SelectionForms. This only matches because SmallInstallation numbers its employees 1 to 4.
std::set<std::string> PrintedTabNumbers(const WalkingReport& report) {
  std::set<std::string> tabs;
  for (const PrintedRow& row : report.rows) tabs.insert(std::to_string(row.recordNumber));
  return tabs;
}

// A No to the opening dialog must leave everything untouched: no bank folder, no report
// preparation, no questions, no report variables and no filter on ApTSpis.
TEST(Preparation, CancelledDialogHasNoEffect) {
  PreparationRun run(SmallInstallation());
  run.installed.ui.dialogAnswer = false;
  run.bank.RunPreparation(0);
  EXPECT_EQ(run.installed.ui.dialogCalls, 1);
  EXPECT_FALSE(fs::exists(run.installed.ProgramDir() + "bank"));
  EXPECT_EQ(run.reports.plBank.prepareCount, 0);
  EXPECT_TRUE(run.installed.ui.questions.empty());
  EXPECT_EQ(run.context().variables->Size(), 0u);
  EXPECT_EQ(run.installed.catalogue->ApTSpis.Filter(), "");
}

// In each mode the first run copies the stored template into the bank folder and prints a PDF
// beside it. The second run finds the file, keeps its edited bytes, and still prepares the report
// a second time.
TEST(Preparation, TemplateCopiedOnlyWhenMissing) {
  for (int mode : {0, 1}) {
    PreparationRun run(SmallInstallation());
    run.bank.RunPreparation(mode);
    // Mode 0 pairs the plBank report with Reestr.frf, and mode 1 pairs the forOpen report with
    // ForOpen.frf.
    WalkingReport& report = mode == 0 ? run.reports.plBank : run.reports.forOpen;
    std::string file = run.BankFile(mode == 0 ? "Reestr.frf" : "ForOpen.frf");
    EXPECT_EQ(ReadBytes(file), report.StoredTemplate());
    EXPECT_EQ(report.prepareCount, 1);  // prepared once, by the engine's show
    EXPECT_EQ(report.showCount, 1);
    EXPECT_EQ(report.lastPdfPath, run.BankFile(mode == 0 ? "Reestr.pdf" : "ForOpen.pdf"));

    // Overwrites the copied template, so the next run shows that an existing file is never
    // replaced by the stored one.
    WriteBytes(file, "edited by someone");
    run.bank.RunPreparation(mode);
    EXPECT_EQ(ReadBytes(file), "edited by someone");
    EXPECT_EQ(report.prepareCount, 2);
  }
}

// With only ReportYear set, every variable takes its default. DateStart and DateFin span the whole
// year. RecCount counts the three undeleted employees. FioDir " . ." is surname, space, first
// initial, ". ", patronymic initial and "." with all three parts empty.
TEST(Preparation, RunWideVariablesWithDefaults) {
  PreparationRun run(SmallInstallation());
  run.context().values.ReportYear = "2010";
  run.bank.SetRunWideVariables();
  const ReportVariables& v = *run.context().variables;
  const struct {
    const char* name;
    ReportValue value;
  } expected[] = {
      {"DateStart", Cp1251String("01.01.2010")},
      {"DateFin", Cp1251String("31.12.2010")},
      {"DateSost", std::int32_t{1}},
      {"FioDir", Cp1251String(" . .")},
      {"N_PPOR", Cp1251String("1")},
      {"N_Reestr", Cp1251String("1")},
      {"D_PPOR", std::int32_t{0}},
      {"TelBuh", Cp1251String("")},
      {"KodOrg", Cp1251String("1234")},
      {"NAMEFIL", W("Наименование филиала Сбербанка")},
      {"DATEDOG", std::int32_t{0}},
      {"FILBANK", Cp1251String("0000")},
      {"NOMSHET", Cp1251String(20, '0')},
      {"R_SHET_SBER", Cp1251String(20, '0')},
      {"NAME_FIL_SBER", W("Наименование")},
      {"OGRN", Cp1251String("00")},
      {"RecCount", std::int32_t{3}},
      {"FioBux", W("Бухова А. Л.")},
  };
  // ASSERT_NE ends the test on a missing name, since the next line dereferences the pointer.
  for (const auto& e : expected) {
    const ReportValue* value = v.Find(e.name);
    ASSERT_NE(value, nullptr) << e.name;
    EXPECT_TRUE(*value == e.value) << e.name;
  }
}

// Settings written to FirmIni drive the variables across several years and last months. DateFin
// lands on the month's last day by the leap-year rule: 2000 is divisible by 400 and gets 29
// February, while 1900 is divisible by 100 only and gets 28. Months outside 1 to 12 are brought to
// the nearest month.
TEST(Preparation, RunWideVariablesFromSettings) {
  PreparationRun run(SmallInstallation());
  IniFile& ini = run.context().FirmIni;
  ini.WriteInteger("Main", "iStartMes", 3);
  ini.WriteInteger("Main", "iDateSost", 40300);
  ini.WriteString("Firma", "sSurnameRuk", W("Директоров"));
  ini.WriteString("Firma", "sPatronRuk", W("Петрович"));
  ini.WriteString("Bank", "sNomReestr", "12");
  ini.WriteString("BankAlfa", "sFilBank", "123456");
  ini.WriteString("BankAlfa", "sNameFil", W("Филиал"));
  ini.WriteString("Main", "sFilSpis", "INSERT = 1");
  const struct {
    const char* year;
    int lastMonth;
    const char* dateFin;
  } months[] = {{"2012", 2, "29.02.2012"}, {"2011", 2, "28.02.2011"}, {"2000", 2, "29.02.2000"},
                {"1900", 2, "28.02.1900"}, {"2010", 4, "30.04.2010"},
                // a hand-edited month outside the year: the nearest month
                {"2010", 13, "31.12.2010"}, {"2010", 0, "31.01.2010"}};
  // RecCount is read from ApTSpis as filtered. With INSERT = 1, records 1 and 3 give the expected
  // 2 in every iteration. FioDir with no first name gives surname, " . " and the patronymic
  // initial, and sFilBank "123456" is expected to appear as "1234".
  run.installed.catalogue->ApTSpis.SetFilter("INSERT = 1");
  for (const auto& m : months) {
    run.context().values.ReportYear = m.year;
    ini.WriteInteger("Main", "iLastMes", m.lastMonth);
    run.bank.SetRunWideVariables();
    const ReportVariables& v = *run.context().variables;
    EXPECT_EQ(TextOf(v, "DateFin"), m.dateFin);
    EXPECT_EQ(TextOf(v, "DateStart"), std::string("01.03.") + m.year);
    EXPECT_EQ(IntegerOf(v, "DateSost"), 40300);
    EXPECT_EQ(TextOf(v, "FioDir"), W("Директоров . П."));
    EXPECT_EQ(TextOf(v, "N_REESTR"), "12");
    EXPECT_EQ(TextOf(v, "FILBANK"), "1234");
    EXPECT_EQ(TextOf(v, "NAMEFIL"), W("Филиал"));
    EXPECT_EQ(TextOf(v, "NAME_FIL_SBER"), W("Филиал"));
    EXPECT_EQ(IntegerOf(v, "RecCount"), 2);
  }
}

// sFilSpis becomes the ApTSpis filter for the run. Each expression form picks its rows from the
// three undeleted employees, and a missing key picks all of them. RecCount follows the printed
// count. Since no data file is requested, the filter is left as written.
TEST(Preparation, SelectionForms) {
  const struct {
    const char* filter;  // nullptr: the key is missing
    std::set<std::string> printed;
  } cases[] = {
      {"INSERT = 1", {"1", "3"}},      {"SHOP = \"20\"", {"2", "3"}}, {"RECNO() = 2", {"2"}},
      {"1=1", {"1", "2", "3"}},        {nullptr, {"1", "2", "3"}},
  };
  for (const auto& c : cases) {
    PreparationRun run(SmallInstallation());
    if (c.filter) run.context().FirmIni.WriteString("Main", "sFilSpis", c.filter);
    run.bank.RunPreparation(0);
    EXPECT_EQ(PrintedTabNumbers(run.reports.plBank), c.printed) << (c.filter ? c.filter : "missing");
    EXPECT_EQ(IntegerOf(*run.context().variables, "RecCount"), static_cast<std::int32_t>(c.printed.size()));
    EXPECT_EQ(run.installed.catalogue->ApTSpis.Filter(), c.filter ? c.filter : "");
  }
}

// An expression that cannot be parsed throws TableError out of RunPreparation before the report is
// prepared or any question is asked.
TEST(Preparation, InvalidSelectionEndsTheRunBeforePrinting) {
  PreparationRun run(SmallInstallation());
  run.context().FirmIni.WriteString("Main", "sFilSpis", "SHOP = = (");
  EXPECT_THROW(run.bank.RunPreparation(0), TableError);
  EXPECT_EQ(run.reports.plBank.prepareCount, 0);
  EXPECT_TRUE(run.installed.ui.questions.empty());
}

// Only a Yes to the data-file question writes the exchange file. The file's writing clears the
// ApTSpis filter, while any other answer leaves the run's selection in place.
TEST(Preparation, DataFileOnlyOnYes) {
  {
    PreparationRun run(SmallInstallation());
    run.context().FirmIni.WriteString("Main", "sFilSpis", "INSERT = 1");
    run.bank.RunPreparation(0);
    EXPECT_EQ(run.installed.ui.questions, std::vector<std::string>{W(kDataFileQuestion)});
    EXPECT_EQ(run.installed.catalogue->ApTSpis.Filter(), "INSERT = 1");  // no file: the selection stays
  }
  {
    PreparationRun run(SmallInstallation());
    run.context().FirmIni.WriteString("Main", "sFilSpis", "INSERT = 1");
    run.installed.ui.answers = {kButtonYes};
    run.bank.RunPreparation(0);
    EXPECT_EQ(run.installed.catalogue->ApTSpis.Filter(), "");  // the exchange file removed it
  }
}

#ifndef _WIN32
// How PutViewer places the viewer program: not at all, as an executable shell script, or as the
// same script without execute permission.
enum class Viewer { None, Working, NotExecutable };

// The script records its working directory and then its arguments in viewer_ran.txt, so a case can
// tell whether it ran, where, and on which file.
void PutViewer(const std::string& programDir, Viewer viewer) {
  if (viewer == Viewer::None) return;
  std::string path = programDir + ViewerFileName();
  WriteBytes(path, "#!/bin/sh\npwd > viewer_ran.txt\necho \"$@\" >> viewer_ran.txt\n");
  // Working gives the owner full rights and others read. NotExecutable leaves only owner read and
  // write, so starting it fails.
  fs::permissions(path,
                  viewer == Viewer::Working ? fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read
                                            : fs::perms::owner_read | fs::perms::owner_write);
}

// bFRView "0" turns the viewer off. A viewer that cannot start, or a prepared file that cannot be
// written, asks the failure question. Only a Yes to that question makes the engine prepare the
// report again and show it, giving two preparations.
TEST(Preparation, ViewerOrEnginePreview) {
  const struct {
    const char* what;
    Viewer viewer;
    const char* bFRView;  // nullptr: missing
    bool preparedFileBlocked;
    MessageButton failureAnswer;
    bool viewerRuns, failureAsked, engineShows;
    int preparations;  // the report is prepared once unless the viewer fails and the engine shows it
  } cases[] = {
      {"no viewer", Viewer::None, nullptr, false, kButtonNo, false, false, true, 1},
      {"viewer", Viewer::Working, nullptr, false, kButtonNo, true, false, false, 1},
      {"viewer switched off", Viewer::Working, "0", false, kButtonNo, false, false, true, 1},
      {"viewer that cannot start, Yes", Viewer::NotExecutable, "1", false, kButtonYes, false, true, true, 2},
      {"viewer that cannot start, No", Viewer::NotExecutable, nullptr, false, kButtonNo, false, true, false, 1},
      {"viewer that cannot start, Cancel", Viewer::NotExecutable, nullptr, false, kButtonCancel, false, true, false, 1},
      {"prepared report not writable, Yes", Viewer::Working, nullptr, true, kButtonYes, false, true, true, 2},
  };
  for (const auto& c : cases) {
    PreparationRun run(SmallInstallation());
    std::string dir = run.installed.ProgramDir();
    PutViewer(dir, c.viewer);
    if (c.bFRView) run.context().FirmIni.WriteString("Main", "bFRView", c.bFRView);
    // A directory named ved.frp stops the prepared report from being written to that path, so the
    // run takes the same failure path as a viewer that cannot start.
    if (c.preparedFileBlocked) fs::create_directory(dir + "ved.frp");
    // The first answer goes to the failure question when it is asked, otherwise to the data-file
    // question. The trailing No then answers the data-file question in the failure cases.
    run.installed.ui.answers = {c.failureAnswer, kButtonNo};
    run.bank.RunPreparation(0);

    EXPECT_EQ(fs::exists(dir + "viewer_ran.txt"), c.viewerRuns) << c.what;
    if (c.viewerRuns) {
      std::string ran = ReadBytes(dir + "viewer_ran.txt");
      // dir ends with a separator, so parent_path yields the program directory itself without it.
      // The viewer is thus expected to run there, with ved.frp as its only argument.
      EXPECT_EQ(ran, fs::path(dir).parent_path().string() + "\nved.frp\n") << c.what;
      // ved.frp holds the plBank report's prepared output for the three undeleted employees,
      // written before the viewer is started.
      EXPECT_EQ(ReadBytes(dir + "ved.frp"), "prepared frRepPlBank rows 3") << c.what;
    }
    std::vector<std::string> questions;
    if (c.failureAsked) questions.push_back(W(kViewerFailure));
    questions.push_back(W(kDataFileQuestion));
    EXPECT_EQ(run.installed.ui.questions, questions) << c.what;
    EXPECT_EQ(run.reports.plBank.showCount, c.engineShows ? 1 : 0) << c.what;
    EXPECT_EQ(run.reports.plBank.prepareCount, c.preparations) << c.what;
  }
}
#endif

// A person who stops a long preparation gets a word that nothing was written:
// no exchange file, no working file left, the settings as the dialog left
// them; the progress display is closed. Both the report and the exchange
// file can be stopped, in both modes.
TEST(Preparation, StoppedByThePersonWritesNothing) {
  sample::SampleOptions options;
  options.employees = 300;
  options.seed = 11;
  const sample::Installation installation = sample::MakeSampleInstallation(options);
  const std::string reportTask = W("Подготовка отчета");
  const std::string fileTask = W("Запись файла с данными");
  // Each pair of stopped task and mode gets a fresh PreparationRun. The recording UI stops the
  // named task when its progress reaches 128, well inside 300 employees, so work is already under
  // way.
  for (const std::string& stopped : {reportTask, fileTask})
    for (int mode : {0, 1}) {
      PreparationRun run(installation);
      const std::string dir = run.installed.ProgramDir();
      for (int record = 1; record <= options.employees; ++record)
        run.installed.library.amounts[record] = Money::FromKopecks(100000 + record);
      RecordingUi& ui = run.installed.ui;
      ui.answers = {kButtonYes};  // the data file is wanted
      ui.stopTask = stopped;
      ui.stopAt = 128;
      run.context().FirmIni.WriteInteger("Main", "iLastMes", 3);
      // The settings file is located on disk ignoring case and its bytes saved after iLastMes is
      // written. Equal bytes afterwards show the stopped run left the settings as they were before
      // it started.
      const std::string settingsPath = *FindPathIgnoringCase(run.context().FirmIni.Path());
      const std::string settings = ReadBytes(settingsPath);
      run.bank.RunPreparation(mode);

      const std::string what = stopped + " " + std::to_string(mode);
      // Before the question the salary run lists the accounts the bank would
      // return (the sample's accounts are checked against the salary bank).
      const bool accountsListed = mode == 0 && stopped == fileTask;
      ASSERT_EQ(ui.notices.size(), accountsListed ? 2u : 1u) << what;
      if (accountsListed) {
        EXPECT_EQ(ui.notices.front().rfind(W("Банк не зачислит"), 0), 0u) << what;
      }
      EXPECT_EQ(ui.notices.back(), W("Подготовка прервана пользователем. Файл с данными не создан.")) << what;
      // The stopped task reports exactly the stop point as its progress, and the progress display
      // must have been ended at least once.
      EXPECT_EQ(ui.progress[stopped], 128) << what;
      EXPECT_GE(ui.progressEnds, 1) << what;
      // The question of the data file comes only after the report.
      EXPECT_EQ(ui.questions.size(), stopped == reportTask ? 0u : 1u) << what;
      EXPECT_EQ(ReadBytes(settingsPath), settings) << what;
      // No file ending in .xml or .XML, and none of man.txt, tmp.txt or pdv.txt, may be left
      // anywhere under the program directory.
      for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.size() > 4 && (name.substr(name.size() - 4) == ".XML" || name.substr(name.size() - 4) == ".xml"))
            << what << ": " << name;
        EXPECT_TRUE(name != "man.txt" && name != "tmp.txt" && name != "pdv.txt") << what << ": " << name;
      }
      // No library call whose name starts with CallAskFile may have happened in a stopped run.
      EXPECT_EQ(std::count_if(run.installed.library.calls.begin(), run.installed.library.calls.end(),
                              [](const std::string& call) { return call.rfind("CallAskFile", 0) == 0; }),
                0)
          << what;
    }
}

// The employee table changes between the register and the answer to the
// question of the data file (the payroll program cuts, packs or appends to
// it): the run stops with an error naming the file, and no exchange file
// is written with fewer employees than the register showed.
TEST(Preparation, EmployeeTableChangedBeforeTheDataFileStopsTheRun) {
  sample::SampleOptions options;
  options.employees = 15;
  options.seed = 11;
  const sample::Installation installation = sample::MakeSampleInstallation(options);
  struct Case {
    const char* what;
    std::function<std::string(const std::string&, size_t header, size_t length)> change;  // of the file's bytes
  };
  // Stores count as four little-endian bytes at offsets 4 to 7, where a dBASE header keeps its
  // record count. For example, 12 becomes 0C 00 00 00.
  auto putCount = [](std::string& bytes, unsigned count) {
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>((count >> (8 * i)) & 0xFF);
  };
  // Starting from 15 records: "cut" drops records 13 to 15 and the end marker but keeps the count
  // of 15. "Packed" keeps 12 records with the end marker and a count of 12. The last case appends
  // a copy of record 1 while the count still says 15.
  const Case cases[] = {
      {"cut to 12 records",
       [](const std::string& bytes, size_t header, size_t length) { return bytes.substr(0, header + 12 * length); }},
      {"packed to 12 records",
       [&](const std::string& bytes, size_t header, size_t length) {
         std::string packed = bytes.substr(0, header + 12 * length) + "\x1A";
         putCount(packed, 12);
         return packed;
       }},
      {"a 16th record written before its count",
       [](const std::string& bytes, size_t header, size_t length) {
         // bytes.substr(header, length) is the first record, appended as a 16th before the
         // end-of-file byte.
         return bytes.substr(0, header + 15 * length) + bytes.substr(header, length) + "\x1A";
       }},
  };
  for (const Case& c : cases)
    for (bool atTheQuestion : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (atTheQuestion ? ", while the question waits" : ", while the register is shown"));
      PreparationRun run(installation);
      for (int record = 1; record <= options.employees; ++record)
        run.installed.library.amounts[record] = Money::FromRoubles(1000 + record);
      run.installed.ui.answers = {kButtonYes};
      const std::string spis = run.installed.catalogue->ApTSpis.FilePath();
      auto change = [&] {
        const std::string bytes = ReadBytes(spis);
        // dBASE keeps header and record lengths as little-endian 16-bit values at offsets 8 and
        // 10. For example, bytes 0x61 and 0x01 give 97 + 256 = 353.
        const size_t header = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
        const size_t length = static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
        // The table must hold exactly 15 records plus the single end-of-file byte before it is
        // changed, or the offsets used by the cases would be wrong.
        ASSERT_EQ(bytes.size(), header + 15 * length + 1);
        // Written in place, as the payroll program writes its tables.
        WriteBytes(spis, c.change(bytes, header, length));
      };
      // The change happens either while the data-file question waits or while the register report
      // is shown. In both, the run must detect it before writing any exchange file.
      if (atTheQuestion)
        run.installed.ui.whileAsked = [&](const Cp1251String& question) {
          if (question == W(kDataFileQuestion)) change();
        };
      else
        run.reports.plBank.whileShown = change;
      // RunPreparation must throw a TableError whose message names the employee table's path and
      // says it changed. Reaching the next line inside the try means no error was raised.
      try {
        run.bank.RunPreparation(0);
        ADD_FAILURE() << "no error";
      } catch (const TableError& error) {
        EXPECT_NE(std::string(error.what()).find(spis), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find(W("изменилась во время подготовки")), std::string::npos)
            << error.what();
      }
      // The register was still printed from the unchanged table before the change was found.
      EXPECT_FALSE(run.reports.plBank.rows.empty());
      if (atTheQuestion) EXPECT_EQ(run.installed.ui.questions, std::vector<std::string>{W(kDataFileQuestion)});
      for (const auto& entry : fs::recursive_directory_iterator(run.installed.ProgramDir())) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.size() > 4 && (name.substr(name.size() - 4) == ".XML" || name.substr(name.size() - 4) == ".xml"))
            << name;
      }
    }
}

// A generated installation: every variable the templates print, for every
// employee, against the generated data.
TEST(Preparation, WholeRunSetsEveryVariableForEveryEmployee) {
  sample::SampleOptions options;
  options.employees = 24;
  options.seed = 7;
  const sample::Installation installation = sample::MakeSampleInstallation(options);
  for (int mode : {0, 1}) {
    PreparationRun run(installation);
    IniFile& ini = run.context().FirmIni;
    ini.WriteInteger("Main", "iLastMes", 3);
    ini.WriteString("Main", "sFilSpis", "1=1");
    ini.WriteInteger("Bank", "iFilBik", 0);
    // Amounts are record × 1000 roubles minus 5000: record 1 gets −4000, record 5 gets 0 and
    // record 6 gets 1000, so early records have nothing to pay. Deductions are record × 10
    // roubles.
    for (int record = 1; record <= static_cast<int>(installation.spis.rows.size()); ++record) {
      run.installed.library.amounts[record] = Money::FromKopecks(record * 100000 - 500000);
      run.installed.library.deductions[record] = Money::FromKopecks(record * 1000);
    }
    run.bank.RunPreparation(mode);
    const WalkingReport& report = mode == 0 ? run.reports.plBank : run.reports.forOpen;

    // With the filter 1=1, every undeleted employee must be printed exactly once.
    size_t expectedRows = 0;
    for (const sample::Row& row : installation.spis.rows) expectedRows += row.deleted ? 0 : 1;
    ASSERT_EQ(report.rows.size(), expectedRows);
    for (const PrintedRow& printed : report.rows) {
      const size_t index = static_cast<size_t>(printed.recordNumber - 1);
      const sample::TableData& spis = installation.spis;
      const std::string unic = spis.Get(index, "UNIC");
      const std::string hired = spis.Get(index, "DATA_IN");
      // Hire dates compare as YYYYMMDD text. An employee is computed when the date is empty or
      // before 1 April 2010, the month after the March that iLastMes 3 sets. Otherwise the amount
      // is taken as zero.
      const bool computed = hired.empty() || hired < "20100401";
      const Money amount = computed ? run.installed.library.amounts[printed.recordNumber] : Money{};
      // InHand clamps the amount at zero, so negative and uncomputed records print an empty sum.
      const Money inHand = amount.IsPositive() ? amount : Money{};
      std::string account, card, address;
      bool cardFound = false;
      // Account and card come from the first undeleted extSpis row with the same UNIC. An empty
      // UNIC skips the search, leaving both empty.
      for (size_t e = 0; e < installation.extSpis.rows.size() && !cardFound && !unic.empty(); ++e)
        if (!installation.extSpis.rows[e].deleted && installation.extSpis.Get(e, "UNIC") == unic) {
          account = installation.extSpis.Get(e, "BNK_SCHET");
          card = installation.extSpis.Get(e, "BNK_CARD");
          cardFound = true;
        }
      bool ankFound = false;
      for (size_t a = 0; a < installation.ank.rows.size() && !ankFound && !unic.empty(); ++a)
        if (!installation.ank.rows[a].deleted && installation.ank.Get(a, "UNIC") == unic) {
          address = installation.ank.Get(a, "FT_ADRESS");
          ankFound = true;
        }
      // The expected factual address has each comma replaced by a space, as ADRFACT is expected to
      // print.
      for (char& ch : address)
        if (ch == ',') ch = ' ';
      auto first = [](const std::string& text) { return text.substr(0, 1); };
      const std::string who = spis.Get(index, "TAB_N");
      const auto& values = printed.values;
      // Each accessor yields a sentinel when the variable is absent or of another type:
      // "<missing>" for text, −999 roubles for money, false for a flag. A wrong type therefore
      // fails the comparison instead of throwing.
      auto text = [&](const char* name) {
        auto it = values.find(name);
        return it != values.end() && std::holds_alternative<Cp1251String>(it->second)
                   ? std::get<Cp1251String>(it->second)
                   : std::string("<missing>");
      };
      auto money = [&](const char* name) {
        auto it = values.find(name);
        return it != values.end() && std::holds_alternative<Money>(it->second) ? std::get<Money>(it->second)
                                                                                : Money::FromRoubles(-999);
      };
      auto flag = [&](const char* name) {
        auto it = values.find(name);
        return it != values.end() && std::holds_alternative<bool>(it->second) && std::get<bool>(it->second);
      };

      // first takes one byte, which in Windows-1251 is one letter. FamIO is the surname, a space,
      // and the first letters of name and patronymic, each followed by a dot.
      EXPECT_EQ(text("FamIO"), spis.Get(index, "SURNAME") + " " + first(spis.Get(index, "NAME")) + ". " +
                                   first(spis.Get(index, "PATRON")) + ".")
          << who;
      EXPECT_EQ(money("InHand"), inHand) << who;
      EXPECT_EQ(flag("NotViewMan"), !inHand.IsPositive()) << who;
      EXPECT_EQ(flag("bViewMan"), computed && amount.IsPositive()) << who;
      EXPECT_NE(text("SumPropis"), "") << who;
      // An uncomputed record prints an empty account. A computed one without a card account prints
      // the fixed text naming the missing number for the BIK.
      EXPECT_EQ(text("SCH_MAN"), computed ? (account.empty() ? W("Не указан № для БИК") : account) : "") << who;
      EXPECT_EQ(text("KART_MAN"), computed ? card : "") << who;
      EXPECT_EQ(text("KodVidDoxIspList"), computed ? "1" : "") << who;
      EXPECT_EQ(money("YdIspList"),
                computed ? run.installed.library.deductions[printed.recordNumber] : Money{})
          << who;
      // Only mode 1 prints addresses. Mode 0 must not set ADRFACT or ADRPASP at all, not even as
      // empty text.
      if (mode == 1) {
        EXPECT_EQ(text("ADRFACT"), address) << who;
        EXPECT_NE(text("ADRPASP"), "<missing>") << who;
      } else {
        EXPECT_EQ(values.count("ADRFACT"), 0u) << who;
        EXPECT_EQ(values.count("ADRPASP"), 0u) << who;
      }
    }
  }
}

}  // namespace
}  // namespace sirta::test

namespace sirta::test {
namespace {

// A 20-digit account at the bank whose control digit is right, and the same
// with its last digit mistyped.
std::string ValidAccount(const std::string& bik, const std::string& tail) {
  // Eight fixed digits, a 0 placeholder at index 8 and the 11-digit tail make 20 digits.
  // AccountKeyDigit then computes the key over this account and the BIK, and it replaces the
  // placeholder.
  std::string account = "40817810" + std::string("0") + tail;
  account[8] = static_cast<char>('0' + AccountKeyDigit(account, bik));
  return account;
}
// Changes only the last digit, with 9 wrapping to 0, so the length stays 20 while the tests expect
// the key check against the BIK to fail.
std::string Mistyped(std::string account) {
  account.back() = account.back() == '9' ? '0' : static_cast<char>(account.back() + 1);
  return account;
}

// The salary bank's BIK goes into BankAlfa sBIK. The other BIK fills the second card columns and
// is chosen by code in one test.
constexpr const char* kSalaryBik = "044525593";
constexpr const char* kOtherBik = "044525225";

// Extends SmallInstallation with card rows and three more employees, so each kind of account
// problem appears. amounts holds what the library returns per record number.
struct AccountsRun {
  sample::Installation installation = SmallInstallation();
  std::map<int, Money> amounts;
  std::string valid = ValidAccount(kSalaryBik, "12345678901");
  std::string wrongKey = Mistyped(ValidAccount(kSalaryBik, "22222222222"));
  // Nineteen digits, so the length check fails regardless of the key.
  std::string shortOne = ValidAccount(kSalaryBik, "33333333333").substr(0, 19);
  AccountsRun() {
    // Accounts are checked against this BIK unless a bank is chosen by code through iFilBik and
    // sBikMan.
    installation.firmIni.Set("BankAlfa", "sBIK", kSalaryBik);
    // 1 valid, 2 mistyped, 3 short, 5 no card record, 6 and 7 mistyped
    // with nothing (or below half a kopeck) to transfer.
    AddCardRow(installation, {"00000001", "", valid, kSalaryBik, kOtherBik, ValidAccount(kOtherBik, "44444444444"), "", ""});
    // Each card row gives UNIC, an empty field, the salary account, the salary BIK, the other BIK
    // and a second account. This row's second account is one digit short.
    AddCardRow(installation, {"00000002", "", wrongKey, kSalaryBik, kOtherBik, ValidAccount(kOtherBik, "55555555555").substr(0, 19), "", ""});
    AddCardRow(installation, {"00000003", "", shortOne, kSalaryBik, kOtherBik, ValidAccount(kSalaryBik, "66666666666"), "", ""});
    AddEmployee(installation, {"5", W("Кузнецов"), W("Кузьма"), W("Кузьмич"), "00000005", "10", "0", "20090101"});
    AddEmployee(installation, {"6", W("Зайцев"), W("Заяц"), W("Зайцевич"), "00000006", "10", "1", "20090101"});
    AddCardRow(installation, {"00000006", "", wrongKey, kSalaryBik, "", "", "", ""});
    AddEmployee(installation, {"7", W("Попов"), W("Поп"), W("Попович"), "00000007", "10", "1", "20090101"});
    AddCardRow(installation, {"00000007", "", wrongKey, kSalaryBik, "", "", "", ""});
    // Records 1 to 5 get 1000 roubles, though record 4 is deleted. Record 6 gets no amount at all,
    // and record 7 gets 40 ticks, which the listing treats as nothing to transfer.
    for (int record : {1, 2, 3, 4, 5}) amounts[record] = Money::FromRoubles(1000);
    amounts[7] = Money::FromTicks(40);
  }
  // The boxes a salary run (or mode) shows, answering No to the question.
  std::vector<Cp1251String> Boxes(int mode = 0, const std::function<void(IniFile&)>& change = {}) {
    PreparationRun run(installation);
    run.installed.library.amounts = amounts;
    if (change) change(run.context().FirmIni);
    run.bank.RunPreparation(mode);
    return run.installed.ui.boxes;
  }
};

// The const char* form converts its UTF-8 text through W. The std::string form searches bytes
// already in Windows-1251, so text built with W must go through it to avoid converting twice.
bool Has(const Cp1251String& text, const char* utf8) { return text.find(W(utf8)) != Cp1251String::npos; }
bool Has(const Cp1251String& text, const std::string& bytes) { return text.find(bytes) != Cp1251String::npos; }

// Mode 0 lists records 2, 3 and 5 with their problems before the data-file question. Record 1 is
// valid, record 4 is deleted, and records 6 and 7 have nothing to transfer.
TEST(SalaryAccounts, ListedBeforeTheQuestion) {
  AccountsRun accounts;
  const std::vector<Cp1251String> boxes = accounts.Boxes();
  ASSERT_EQ(boxes.size(), 2u) << AnsiToUtf8(boxes.front());
  EXPECT_EQ(boxes[1], W(kDataFileQuestion));
  const Cp1251String& notice = boxes[0];
  EXPECT_TRUE(Has(notice, "(3 сотрудника):")) << AnsiToUtf8(notice);
  EXPECT_TRUE(Has(notice, W("\nПетров Пётр, таб. № 2, счет ") + accounts.wrongKey +
                              W(": контрольный разряд не сходится с БИК 044525593\n")))
      << AnsiToUtf8(notice);
  EXPECT_TRUE(Has(notice, W("\nСидоров Сидор, таб. № 3, счет ") + accounts.shortOne +
                              W(": номер счета должен состоять из 20 цифр\n")))
      << AnsiToUtf8(notice);
  EXPECT_TRUE(Has(notice, "\nКузнецов Кузьма, таб. № 5: Не указан № для БИК 044525593\n")) << AnsiToUtf8(notice);
  // A valid account, a deleted record, nothing to transfer: not listed.
  for (const char* absent : {"Иванов", "Удалён", "Зайцев", "Попов"}) EXPECT_FALSE(Has(notice, absent)) << absent;
}

// With INSERT = 1, the marked records are 1, 3, 4, 6 and 7. Only record 3 both has an amount and a
// bad account, hence the count of one.
TEST(SalaryAccounts, OnlyTheSelectionAndOnlyTheSalaryRun) {
  AccountsRun accounts;
  // Marked employees: Иванов, Сидоров, Удалён (deleted), Зайцев, Попов.
  std::vector<Cp1251String> boxes =
      accounts.Boxes(0, [](IniFile& ini) { ini.WriteString("Main", "sFilSpis", "INSERT = 1"); });
  ASSERT_EQ(boxes.size(), 2u) << AnsiToUtf8(boxes.front());
  EXPECT_TRUE(Has(boxes[0], "(1 сотрудник):\nСидоров Сидор")) << AnsiToUtf8(boxes[0]);
  EXPECT_FALSE(Has(boxes[0], "Петров"));
  // The account-opening run asks as before, with no notice.
  EXPECT_EQ(accounts.Boxes(1), std::vector<Cp1251String>{W(kDataFileQuestion)});
  // Every account valid: no notice.
  accounts.amounts = {{1, Money::FromRoubles(1)}};
  EXPECT_EQ(accounts.Boxes(0), std::vector<Cp1251String>{W(kDataFileQuestion)});
}

// iFilBik 1 with sBikMan picks the other bank. The listed accounts then come from the second card
// columns and are checked against that BIK.
TEST(SalaryAccounts, CheckedAgainstTheChosenBankWhenChosenByCode) {
  AccountsRun accounts;
  std::vector<Cp1251String> boxes = accounts.Boxes(0, [](IniFile& ini) {
    ini.WriteInteger("Bank", "iFilBik", 1);
    ini.WriteString("Bank", "sBikMan", kOtherBik);
  });
  ASSERT_EQ(boxes.size(), 2u) << AnsiToUtf8(boxes.front());
  const Cp1251String& notice = boxes[0];
  // 1: valid at the other bank; 2: its CARD_2 is one digit short of a valid
  // length; 3: an account of the salary bank under the other bank's code.
  EXPECT_FALSE(Has(notice, "Иванов")) << AnsiToUtf8(notice);
  EXPECT_TRUE(Has(notice, W("\nПетров Пётр, таб. № 2, счет ") + ValidAccount(kOtherBik, "55555555555").substr(0, 19) +
                              W(": номер счета должен состоять из 20 цифр\n")))
      << AnsiToUtf8(notice);
  EXPECT_TRUE(Has(notice, W("\nСидоров Сидор, таб. № 3, счет ") + ValidAccount(kSalaryBik, "66666666666") +
                              W(": контрольный разряд не сходится с БИК 044525225\n")))
      << AnsiToUtf8(notice);
  EXPECT_TRUE(Has(notice, "\nКузнецов Кузьма, таб. № 5: Не указан № для БИК 044525225\n")) << AnsiToUtf8(notice);
}

// Twenty-eight problem records: 2, 3 and 5 plus 25 added employees numbered 8 to 32 without card
// rows. The notice lists 20 lines and counts the other 8.
TEST(SalaryAccounts, TwentyListedAndTheRestCounted) {
  AccountsRun accounts;
  for (int i = 0; i < 25; ++i) {
    const std::string tab = std::to_string(100 + i);
    AddEmployee(accounts.installation, {tab, W("Без"), W("Счёта"), W("Иванович"), "00000" + tab, "10", "0", "20090101"});
    accounts.amounts[8 + i] = Money::FromRoubles(10);
  }
  std::vector<Cp1251String> boxes = accounts.Boxes();
  ASSERT_EQ(boxes.size(), 2u) << AnsiToUtf8(boxes.front());
  const Cp1251String& notice = boxes[0];
  EXPECT_TRUE(Has(notice, "(28 сотрудников):\n")) << AnsiToUtf8(notice);
  // listStart is the heading's newline. Newlines from there up to the one before the remainder
  // line are one per listed employee, so they total 20.
  const size_t listStart = notice.find('\n'), listEnd = notice.find(W("\nи еще 8 сотрудников.\n"));
  ASSERT_NE(listEnd, Cp1251String::npos) << AnsiToUtf8(notice);
  EXPECT_EQ(std::count(notice.begin() + static_cast<long>(listStart), notice.begin() + static_cast<long>(listEnd), '\n'),
            20)
      << AnsiToUtf8(notice);
}

// The screen gets every wrong account, not the notice's first twenty: its
// window lists them all and its answer is the question's.
TEST(SalaryAccounts, EveryOneReachesTheScreenAndItsAnswerDecides) {
  AccountsRun accounts;
  for (int i = 0; i < 25; ++i) {
    const std::string tab = std::to_string(100 + i);
    AddEmployee(accounts.installation, {tab, W("Без"), W("Счёта"), W("Иванович"), "00000" + tab, "10", "0", "20090101"});
    accounts.amounts[8 + i] = Money::FromRoubles(10);
  }
  // Both answers see all 28 rows in one wrong-accounts window. Its heading is the notice's first
  // line, and the note is empty.
  for (MessageButton answer : {kButtonYes, kButtonNo}) {
    PreparationRun run(accounts.installation);
    run.installed.library.amounts = accounts.amounts;
    run.installed.ui.answer = answer;
    run.bank.RunPreparation(0);
    const RecordingUi& ui = run.installed.ui;
    ASSERT_EQ(ui.wrongAccounts.size(), 1u);
    const WrongAccounts& wrong = ui.wrongAccounts[0];
    ASSERT_EQ(wrong.rows.size(), 28u);
    EXPECT_EQ(wrong.heading, W("Банк не зачислит зарплату на эти счета и вернет ее (28 сотрудников):"));
    EXPECT_TRUE(wrong.note.empty());
    // In the order of the selection (its index), each with what is wrong.
    const auto petrov = std::find_if(wrong.rows.begin(), wrong.rows.end(),
                                     [](const WrongAccount& row) { return row.name == W("Петров Пётр"); });
    ASSERT_NE(petrov, wrong.rows.end());
    EXPECT_EQ(petrov->tabNumber, "2");
    EXPECT_EQ(petrov->account, accounts.wrongKey);
    EXPECT_EQ(petrov->problem, W("контрольный разряд не сходится с БИК 044525593"));
    std::set<std::string> withoutAccount;
    for (const WrongAccount& row : wrong.rows)
      if (row.name == W("Без Счёта") && row.account.empty() && row.problem == W("Не указан № для БИК 044525593"))
        withoutAccount.insert(row.tabNumber);
    EXPECT_EQ(withoutAccount.size(), 25u);
    // Tab numbers compare as strings, so "100" and "124" are the first and last of the 25 added
    // employees.
    EXPECT_EQ(*withoutAccount.begin(), "100");
    EXPECT_EQ(*withoutAccount.rbegin(), "124");
    // The box of a screen without the window stays as it was.
    EXPECT_TRUE(Has(wrong.notice, "\nи еще 8 сотрудников.\n")) << AnsiToUtf8(wrong.notice);
    // A Yes hands one exchange file to the library; a No hands over none.
    EXPECT_EQ(run.installed.library.handedOver.size(), answer == kButtonYes ? 1u : 0u);
  }
}

// The register's walk gathers the review; the accounts are walked again
// only when something the review was read from has changed while the
// report was shown. Record 2 (Петров, mistyped) is asked for by the
// register and by the review's amount: twice in one walk, three times when
// the accounts are walked again and his account is still in question.
TEST(SalaryAccounts, GatheredByTheRegistersWalkWhileNothingItReadChanges) {
  struct Case {
    const char* what;
    std::function<void(AccountsRun&, PreparationRun&)> whileShown;
    int visitsOfRecord2;
    bool petrovListed, ivanovListed;
  };
  // Path of an installation table in this run's year folder under its program directory.
  auto yearFile = [](AccountsRun& accounts, PreparationRun& run, const std::string& name) {
    return sample::PathsOf(accounts.installation, run.installed.ProgramDir()).yearDir + name;
  };
  const Case cases[] = {
      {"nothing changed", nullptr, 2, true, false},
      {"Петров's account corrected in the card table",
       [&](AccountsRun& accounts, PreparationRun& run) {
         // Rewrites the card table with a valid salary-bank account for record 2. The notice is
         // expected to drop him while record 2 is still visited only twice.
         for (sample::Row& row : accounts.installation.extSpis.rows)
           if (row.values["UNIC"] == "00000002") row.values["BNK_SCHET"] = ValidAccount(kSalaryBik, "77777777777");
         sample::WriteDbf(accounts.installation.extSpis, yearFile(accounts, run, accounts.installation.extSpis.fileName));
       },
       2, false, false},
      {"the employee table written",
       [&](AccountsRun& accounts, PreparationRun& run) {
         // Moves only the employee table's write time two seconds forward, bytes unchanged. That
         // alone is expected to make the accounts be walked again.
         const fs::path spis = DiskPath(yearFile(accounts, run, accounts.installation.spis.fileName));
         fs::last_write_time(spis, fs::last_write_time(spis) + std::chrono::seconds(2));
       },
       3, true, false},
      {"the bank's BIK changed in the settings",
       [](AccountsRun&, PreparationRun& run) { run.context().FirmIni.WriteString("BankAlfa", "sBIK", kOtherBik); },
       3, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AccountsRun accounts;
    PreparationRun run(accounts.installation);
    run.installed.library.amounts = accounts.amounts;
    // The change runs while the register is shown, after its walk has gathered what the notice
    // reads.
    if (c.whileShown) run.reports.plBank.whileShown = [&] { c.whileShown(accounts, run); };
    run.bank.RunPreparation(0);
    const std::vector<Cp1251String>& boxes = run.installed.ui.boxes;
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], W(kDataFileQuestion));
    EXPECT_EQ(Has(boxes[0], "Петров"), c.petrovListed) << AnsiToUtf8(boxes[0]);
    EXPECT_EQ(Has(boxes[0], "Иванов"), c.ivanovListed) << AnsiToUtf8(boxes[0]);
    EXPECT_TRUE(Has(boxes[0], "Кузнецов")) << AnsiToUtf8(boxes[0]);
    const auto& visited = run.installed.library.visited;
    EXPECT_EQ(std::count(visited.begin(), visited.end(), 2), c.visitsOfRecord2);
  }
}

// An eight-digit BIK skips every key check, and the notice says so. Record 2's mistyped key
// passes, leaving record 3's short account and record 5's missing one.
TEST(SalaryAccounts, WithoutTheBanksCodeOnlyTheFormIsChecked) {
  AccountsRun accounts;
  std::vector<Cp1251String> boxes =
      accounts.Boxes(0, [](IniFile& ini) { ini.WriteString("BankAlfa", "sBIK", "04452559"); });
  ASSERT_EQ(boxes.size(), 2u) << AnsiToUtf8(boxes.front());
  const Cp1251String& notice = boxes[0];
  EXPECT_TRUE(Has(notice, "БИК банка \"04452559\" не из 9 цифр: контрольные разряды лицевых счетов не проверены.\n"))
      << AnsiToUtf8(notice);
  EXPECT_TRUE(Has(notice, "(2 сотрудника):")) << AnsiToUtf8(notice);
  EXPECT_FALSE(Has(notice, "Петров")) << AnsiToUtf8(notice);
  EXPECT_TRUE(Has(notice, "Сидоров")) << AnsiToUtf8(notice);
  EXPECT_TRUE(Has(notice, "Кузнецов")) << AnsiToUtf8(notice);
}

}  // namespace
}  // namespace sirta::test
