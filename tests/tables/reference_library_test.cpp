#include "tables/reference_library.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

#include "common/errors.h"
#include "common/file_utils.h"
#include "common/money.h"
#include "common/progress.h"
#include "sample/installation.h"
#include "support/installation_fixture.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"
#include "tables/catalogue.h"
#include "tables/ledger_store.h"

namespace fs = std::filesystem;

namespace sirta {
namespace {

using test::RecordingUi;

Money M(const char* text) { return *Money::Parse(text); }

}  // namespace

void PrintTo(Money amount, std::ostream* out) { *out << amount.Ticks() << " ticks"; }

namespace {

struct LedgerRow {
  const char* unic;
  int month, half;
  const char* type;
  const char* kind;
  const char* amount;
  bool deleted = false;
};

// Employee 1 in March: first half 10000 accrued, 1300 tax; second half
// 12500.5050 accrued, 12825.1891 withheld (tax, advance, alimony, writ).
const LedgerRow kLedger[] = {
    {"00000001", 3, 1, "N", "ОКЛАД", "10000"},
    {"00000001", 3, 1, "U", "НДФЛ", "1300"},
    {"00000001", 3, 2, "N", "ОКЛАД", "10000"},
    {"00000001", 3, 2, "N", "ПРЕМИЯ", "2500.505"},
    {"00000001", 3, 2, "U", "НДФЛ", "1625.0657"},
    {"00000001", 3, 2, "U", "АВАНС", "8700"},
    {"00000001", 3, 2, "U", "АЛИМ", "2000.1234"},
    {"00000001", 3, 2, "U", "ИСПЛ", "500"},
    {"00000001", 3, 2, "U", "АЛИМ", "777", true},  // deleted: not counted
    {"00000001", 2, 2, "N", "ОКЛАД", "9999"},       // another month
    {"00000001", 2, 2, "U", "АЛИМ", "1.5"},
    {"00000002", 3, 2, "N", "ОКЛАД", "5000"},
    {"00000002", 3, 2, "U", "алим", "100"},         // codes match in any letter case
    {"00000002", 3, 2, "N", "КОРР", "-50.25"},     // a correction
};

class ReferenceLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "org" / "work" / "year");
    context_.values.ProgramDir = dir_.string() + "/";
    context_.values.FirmDir = "org\\";
    context_.values.YearDir = "org\\work\\year\\";
    context_.FirmIni = IniFile((dir_ / "org" / "VELTA.INI").string());
    context_.ui = &ui_;
    SetPeriod(3, false);

    sample::TableData spis;
    spis.fileName = "SPIS.DBF";
    spis.fields = {{"UNIC", 'C', 8, 0}, {"SURNAME", 'C', 20, 0}};
    for (const char* unic : {"00000001", "00000002", "00000003"}) spis.AddRow().values["UNIC"] = unic;
    sample::WriteDbf(spis, (dir_ / "org" / "work" / "year" / "SPIS.DBF").string());
    WriteLedger(std::vector<LedgerRow>(std::begin(kLedger), std::end(kLedger)));

    sample::TableData kinds;
    kinds.fileName = "SPR_YDER.DBF";
    kinds.fields = {{"KOD_YDER", 'C', 8, 0}, {"NAME", 'C', 40, 0}, {"VEDOM", 'C', 2, 0}};
    for (auto [code, name] : {std::pair{"АЛИМ", "Алименты"}, {"ИСПЛ", "Исполнительный лист"}, {"ПРОФ", "Профсоюз"}}) {
      auto& row = kinds.AddRow();
      row.values["KOD_YDER"] = Win1251(code);
      row.values["NAME"] = Win1251(name);
    }
    sample::WriteDbf(kinds, (dir_ / "org" / "work" / "SPR_YDER.DBF").string());
  }

  void WriteLedger(const std::vector<LedgerRow>& rows, int amountWidth = 15) {
    sample::TableData ledger;
    ledger.fileName = "LEDGER.DBF";
    ledger.fields = {{"UNIC", 'C', 8, 0}, {"MONTH", 'N', 2, 0}, {"HALF", 'N', 1, 0},
                     {"TYPE", 'C', 1, 0}, {"KOD", 'C', 8, 0},   {"SUMMA", 'N', amountWidth, 4}};
    for (const auto& r : rows) {
      auto& row = ledger.AddRow();
      row.values = {{"UNIC", r.unic},        {"MONTH", std::to_string(r.month)}, {"HALF", std::to_string(r.half)},
                    {"TYPE", r.type},        {"KOD", Win1251(r.kind)},          {"SUMMA", r.amount}};
      row.deleted = r.deleted;
    }
    sample::WriteDbf(ledger, (dir_ / "org" / "work" / "year" / "LEDGER.DBF").string());
  }
  void SetPeriod(int month, bool firstHalf) {
    context_.FirmIni.WriteInteger("Main", "iLastMes", month);
    context_.FirmIni.WriteBool("Vedom", "b1Half", firstHalf);
  }
  std::string LogText() const {
    const fs::path log = dir_ / "bank_files.log";
    return fs::exists(log) ? ReadWholeFile(log.string()) : std::string();
  }

  test::TempDir temp_{"library"};
  fs::path dir_ = fs::path(temp_.Path()).parent_path();
  RecordingUi ui_;
  AppContext context_;
};

TEST_F(ReferenceLibraryTest, AmountsOfTheCurrentEmployee) {
  ReferencePayrollLibrary library(context_);
  library.VeltaDataModCreat();
  struct Case {
    std::int32_t record;
    int month;
    bool firstHalf;
    const char* kinds;
    const char* inHand;
    const char* alimony;  // SumInHandVid("АЛИМ", 1)
  } cases[] = {
      {1, 3, false, "", "8375.3159", "2000.1234"},  // 22500.505 - 14125.1891
      {1, 3, true, "", "8700", "0"},
      {1, 3, false, "АЛИМ", "2000.1234", "2000.1234"},
      {1, 3, false, "АЛИМ    ИСПЛ    ", "2500.1234", "2000.1234"},
      {1, 3, false, "        ", "0", "2000.1234"},  // a list that names no kind
      {1, 2, false, "", "9997.5", "1.5"},
      {1, 12, false, "", "0", "0"},
      {2, 3, false, "", "4849.75", "100"},
      {3, 3, false, "", "0", "0"},   // no amounts in the ledger
      {99, 3, false, "", "0", "0"},  // no such record
  };
  for (const auto& c : cases) {
    SetPeriod(c.month, c.firstHalf);
    library.SpisGoTo(c.record);
    EXPECT_EQ(library.SumInHand(Win1251(c.kinds)), M(c.inHand)) << c.record << " " << c.month << " " << c.kinds;
    EXPECT_EQ(library.SumInHandVid(Win1251("АЛИМ"), 1), M(c.alimony)) << c.record << " " << c.month;
  }
  // no month in the settings: December
  WriteFileAtomically(context_.FirmIni.Path(), "");
  library.SpisGoTo(1);
  EXPECT_EQ(library.SumInHand(""), Money());
}

// The program asks for the employee its walk stands on; the amounts are
// the same whether the run's employee table or the library's own reads the
// record.
TEST_F(ReferenceLibraryTest, TheEmployeeWhereverTheRunsTableStands) {
  fs::create_directories(dir_ / "work");  // where the catalogue makes the year's folder
  TDModSpis catalogue(context_);
  context_.catalogue = &catalogue;
  catalogue.ApTSpis.beforeOpen = nullptr;  // the year's folder of this test instead
  catalogue.ApTSpis.SetDirectory((dir_ / "org" / "work" / "year").string());
  catalogue.ApTSpis.Open();
  ReferencePayrollLibrary library(context_);
  library.VeltaDataModCreat();
  const std::pair<std::int32_t, const char*> cases[] = {{1, "8375.3159"}, {2, "4849.75"}, {3, "0"}, {99, "0"}};
  for (bool onTheRecord : {true, false}) {
    for (const auto& [record, inHand] : cases) {
      catalogue.ApTSpis.GoTo(onTheRecord ? record : (record == 1 ? 2 : 1));
      library.SpisGoTo(record);
      EXPECT_EQ(library.SumInHand(""), M(inHand)) << record << (onTheRecord ? " on it" : " elsewhere");
    }
  }
  context_.catalogue = nullptr;
}

TEST_F(ReferenceLibraryTest, TheAnswerDoesNotDependOnTheHalfMonthList) {
  ReferencePayrollLibrary library(context_);
  library.VeltaDataModCreat();
  SetPeriod(3, true);
  library.SpisGoTo(1);
  const Money before = library.SumInHand("");
  library.GetListSumNY(library.MakeListSumNY_OnHalf(5, 5, false, 0));
  EXPECT_EQ(library.SumInHand(""), before);
  EXPECT_EQ(before, M("8700"));
}

// During a preparation the library answers for the period of the run's
// confirmed conditions without reading the settings; outside one, for the
// period the settings hold.
TEST_F(ReferenceLibraryTest, DuringARunThePeriodOfItsConditions) {
  ReferencePayrollLibrary library(context_);
  library.VeltaDataModCreat();
  library.SpisGoTo(1);
  SetPeriod(2, false);
  const Money february = library.SumInHand("");
  EXPECT_EQ(february, M("9997.5"));
  context_.runPeriod = PayPeriod{3, true};
  EXPECT_EQ(library.SumInHand(""), M("8700"));
  context_.runPeriod = PayPeriod{99, false};  // out of range: December, as in the settings
  EXPECT_EQ(library.SumInHand(""), Money());
  context_.runPeriod.reset();
  EXPECT_EQ(library.SumInHand(""), february);
}

TEST_F(ReferenceLibraryTest, HalfMonthListsAndTheirHandles) {
  ReferencePayrollLibrary library(context_);
  library.VeltaDataModCreat();
  library.SpisGoTo(1);
  const std::int32_t handle = library.MakeListSumNY_OnHalf(3, 3, false, 0);
  const std::int32_t list = library.GetListSumNY(handle);
  library.SpisGoTo(2);  // the list stays with the employee it was made for
  const std::int32_t secondList = library.GetListSumNY(library.MakeListSumNY_OnHalf(3, 3, true, 0));
  struct Case {
    std::int32_t list;
    const char* kinds;
    int from, to;
    const char* amount;
  } cases[] = {
      {list, "АЛИМ", 6, 6, "2000.1234"},  {list, "АЛИМ", 5, 5, "0"},        {list, "НДФЛ", 5, 6, "2925.0657"},
      {list, "НДФЛ", 5, 5, "1300"},       {list, "АЛИМ", 1, 24, "2001.6234"}, {list, "АЛИМ,ИСПЛ", 6, 6, "2500.1234"},
      {list, "", 1, 24, "0"},             {list, "АЛИМ", 6, 5, "0"},        {secondList, "АЛИМ", 6, 6, "100"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(library.SumYderHalfForKod(Win1251(c.kinds), c.from, c.to, c.list), M(c.amount))
        << c.kinds << " " << c.from << ".." << c.to;

  EXPECT_THROW(library.GetListSumNY(0), SirtaError);
  EXPECT_THROW(library.GetListSumNY(-7), SirtaError);
  EXPECT_THROW(library.GetListSumNY(list), SirtaError);  // a list is not a handle
  EXPECT_THROW(library.SumYderHalfForKod("", 1, 2, handle), SirtaError);
  EXPECT_THROW(library.SumYderHalfForKod("", 1, 2, 123456), SirtaError);

  // the data module is idempotent; its end forgets the lists
  library.VeltaDataModCreat();
  EXPECT_EQ(library.GetListSumNY(handle), list);

  // Lists do not pile up over a large organisation: the newest ones are
  // kept, an old handle is unknown.
  std::int32_t newest = 0;
  for (int i = 0; i < 100; ++i) newest = library.MakeListSumNY_OnHalf(3, 3, false, 0);
  EXPECT_NO_THROW(library.SumYderHalfForKod(Win1251("АЛИМ"), 6, 6, library.GetListSumNY(newest)));
  EXPECT_THROW(library.GetListSumNY(handle), SirtaError);
  library.VeltaDataModDestroy();
  library.VeltaDataModDestroy();
  EXPECT_THROW(library.GetListSumNY(handle), SirtaError);
}

TEST_F(ReferenceLibraryTest, ALedgerThatCannotBeReadIsAnError) {
  {
    ReferencePayrollLibrary library(context_);
    fs::remove(dir_ / "org" / "work" / "year" / "LEDGER.DBF");
    library.SpisGoTo(1);
    EXPECT_THROW(library.SumInHand(""), TableError);
  }
  for (auto bad : {LedgerRow{"00000001", 13, 1, "N", "ОКЛАД", "1"}, LedgerRow{"00000001", 3, 3, "N", "ОКЛАД", "1"},
                   LedgerRow{"00000001", 3, 1, "X", "ОКЛАД", "1"}}) {
    WriteLedger({kLedger[0], bad});
    ReferencePayrollLibrary library(context_);
    library.SpisGoTo(1);
    try {
      library.SumInHand("");
      ADD_FAILURE() << "no error";
    } catch (const TableError& error) {
      EXPECT_NE(std::string(error.what()).find("LEDGER.DBF"), std::string::npos) << error.what();
    }
  }
}

// The ledger is read once for the run: cut or copied over (cp empties the
// file and writes it again) at any point of that reading, it is an error
// naming the file, never a ledger without some employees or a mix of two.
TEST_F(ReferenceLibraryTest, ALedgerCutOrCopiedOverWhileReadIsAnError) {
  std::vector<LedgerRow> rows;
  std::vector<std::string> unics;
  for (int i = 0; i < 3000; ++i) unics.push_back(std::to_string(10000000 + i));
  for (const std::string& unic : unics) rows.push_back({unic.c_str(), 3, 2, "N", "ОКЛАД", "100"});
  const fs::path path = dir_ / "org" / "work" / "year" / "LEDGER.DBF";
  WriteLedger(rows);
  const std::string original = test::ReadBytes(path.string());
  std::vector<LedgerRow> other = rows;
  for (LedgerRow& row : other) row.amount = "999";
  WriteLedger(other);
  const std::string sameSize = test::ReadBytes(path.string());
  ASSERT_EQ(sameSize.size(), original.size());
  auto copyOver = [&](const std::string& bytes) {
    test::WriteBytes(path.string(), bytes);
    // Copied some time after the file was opened.
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
  };
  struct Case {
    const char* what;
    long at;  // the record read when the file changes
    std::function<void()> change;
  };
  const Case cases[] = {
      {"cut in half", 1000, [&] { fs::resize_file(path, original.size() / 2); }},
      {"cut after the last record", 3000, [&] { fs::resize_file(path, original.size() - 500); }},
      {"cut to nothing", 1, [&] { fs::resize_file(path, 0); }},
      {"copied over, same size", 1500, [&] { copyOver(sameSize); }},
      {"copied over, fewer records", 1500, [&] { copyOver(original.substr(0, original.size() / 3)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteBytes(path.string(), original);
    LedgerStore ledger;
    ledger.whileLoading = [&](long record) {
      if (record == c.at) c.change();
    };
    try {
      ledger.Require((dir_ / "org" / "work" / "year").string() + "/", 1, 24);
      ADD_FAILURE() << "no error";
    } catch (const TableError& error) {
      EXPECT_NE(std::string(error.what()).find("LEDGER.DBF"), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find(Win1251("изменилась во время подготовки")), std::string::npos)
          << error.what();
    }
  }
  // Left alone, the same ledger reads whole.
  test::WriteBytes(path.string(), original);
  LedgerStore ledger;
  ledger.Require((dir_ / "org" / "work" / "year").string() + "/", 1, 24);
  for (const std::string& unic : {unics.front(), unics.back()})
    EXPECT_EQ(ledger.Sum(unic, 6, 6, nullptr), M("100")) << unic;
}

// Reading a large ledger at the first amount takes seconds: the work that
// asked for it keeps telling its progress, and a stop asked for meanwhile
// ends the reading.
TEST_F(ReferenceLibraryTest, ALargeLedgerIsReadUnderTheProgressOfTheWork) {
  std::vector<LedgerRow> rows(20000, kLedger[0]);
  WriteLedger(rows);
  ui_.stopTask = "work";  // stops at the first word of progress
  ProgressCounter counter(&ui_, "work", 0);
  ReferencePayrollLibrary library(context_);
  library.SpisGoTo(1);
  EXPECT_THROW(library.SumInHand(""), CancelledError);
  ui_.stopTask.clear();
  EXPECT_EQ(library.SumInHand(""), Money::FromRoubles(20000 * 10000));
}

// Month, half and kind read as the table reads them, whatever the fields'
// kinds and however the numbers are written: plain digits, blanks around,
// decimals (rounded half away from zero), kinds in lower case.
TEST_F(ReferenceLibraryTest, LedgerFieldsReadAsTheTableReadsThem) {
  sample::TableData ledger;
  ledger.fileName = "LEDGER.DBF";
  ledger.fields = {{"UNIC", 'C', 8, 0}, {"MONTH", 'N', 4, 1}, {"HALF", 'C', 3, 0},
                   {"TYPE", 'C', 3, 0}, {"KOD", 'C', 8, 0},   {"SUMMA", 'N', 15, 4}};
  struct Row {
    const char* month;
    const char* half;
    const char* type;
    const char* kind;
    const char* amount;
  };
  const Row rows[] = {
      {"3.0", "2", "n", "ОКЛАД", "100"},    // March, second half
      {"2.6", " 2", " N ", "ОКЛАД", "10"},  // rounds to March
      {"2.4", "2", "N", "ОКЛАД", "5000"},   // rounds to February
      {"3", "1", "N", "ОКЛАД", "1000"},     // March, first half
      {" 3", "2 ", "u", "алим", "7"},
  };
  for (const Row& r : rows) {
    auto& row = ledger.AddRow();
    row.values = {{"UNIC", "00000001"}, {"MONTH", r.month}, {"HALF", r.half},
                  {"TYPE", r.type},     {"KOD", Win1251(r.kind)}, {"SUMMA", r.amount}};
  }
  sample::WriteDbf(ledger, (dir_ / "org" / "work" / "year" / "LEDGER.DBF").string());
  ReferencePayrollLibrary library(context_);
  library.VeltaDataModCreat();
  SetPeriod(3, false);
  library.SpisGoTo(1);
  EXPECT_EQ(library.SumInHand(""), M("1103"));
  EXPECT_EQ(library.SumInHandVid(Win1251("АЛИМ"), 1), M("7"));
}

// An amount the program cannot read or hold, or a sum of amounts beyond
// what it holds, is an error naming the ledger file and the record (or the
// employee), never a wrapped or zero amount.
TEST_F(ReferenceLibraryTest, AmountsThatCannotBeReadOrHeldAreErrors) {
  struct Case {
    const char* what;
    std::vector<LedgerRow> rows;
    std::function<void(ReferencePayrollLibrary&)> ask;
    std::string named;  // besides the file
  };
  auto inHand = [](ReferencePayrollLibrary& library) { library.SumInHand(""); };
  auto alimony = [](ReferencePayrollLibrary& library) {
    library.SumYderHalfForKod(Win1251("АЛИМ"), 1, 24, library.GetListSumNY(library.MakeListSumNY_OnHalf(1, 12, false, 0)));
  };
  const Case cases[] = {
      {"not a number", {kLedger[0], {"00000001", 3, 2, "N", "ОКЛАД", "1e5"}}, inHand, Win1251("запись 2")},
      {"grouped digits", {kLedger[0], {"00000001", 3, 2, "N", "ОКЛАД", "30 750.00"}}, inHand, "SUMMA"},
      {"beyond what Money holds", {{"00000001", 3, 2, "N", "ОКЛАД", "999999999999999"}}, inHand, Win1251("запись 1")},
      {"a half-month summed beyond it",
       {kLedger[0], {"00000001", 3, 2, "N", "ОКЛАД", "900000000000000"}, {"00000001", 3, 2, "N", "ПРЕМИЯ", "900000000000000"}},
       inHand, Win1251("запись 3")},
      {"deductions summed beyond it",
       {{"00000001", 3, 1, "U", "АЛИМ", "900000000000000"}, {"00000001", 3, 2, "U", "АЛИМ", "900000000000000"}},
       alimony, "00000001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteLedger(c.rows, 20);
    ReferencePayrollLibrary library(context_);
    library.VeltaDataModCreat();
    SetPeriod(3, false);
    library.SpisGoTo(1);
    try {
      c.ask(library);
      ADD_FAILURE() << "no error";
    } catch (const SirtaError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find("LEDGER.DBF"), std::string::npos) << message;
      EXPECT_NE(message.find(c.named), std::string::npos) << message;
    }
  }
}

// The employee table of the duplicate UNIC tests: employee 1 (Иванов) and
// 2 (Петров) of the ledger, then the records given.
struct SpisRow {
  const char* tabNumber;
  const char* surname;
  const char* unic;
  bool deleted = false;
};

sample::TableData EmployeeTable(const std::vector<SpisRow>& extra) {
  sample::TableData spis;
  spis.fileName = "SPIS.DBF";
  spis.fields = {{"TAB_N", 'C', 8, 0}, {"UNIC", 'C', 8, 0}, {"SURNAME", 'C', 20, 0}};
  std::vector<SpisRow> rows = {{"11", "Иванов", "00000001"}, {"12", "Петров", "00000002"}};
  rows.insert(rows.end(), extra.begin(), extra.end());
  for (const auto& r : rows) {
    auto& row = spis.AddRow();
    row.values = {{"TAB_N", r.tabNumber}, {"UNIC", r.unic}, {"SURNAME", Win1251(r.surname)}};
    row.deleted = r.deleted;
  }
  return spis;
}

// Two live employees with one UNIC: the ledger cannot tell their amounts
// apart, so the library answers for neither of them (each would be paid the
// whole amount), naming both; the others are answered as before. Deleted
// records and records without a UNIC do not count.
TEST_F(ReferenceLibraryTest, AUnicOfTwoLiveEmployeesIsNotAnswered) {
  const fs::path spisPath = dir_ / "org" / "work" / "year" / "SPIS.DBF";
  struct Case {
    const char* what;
    std::vector<SpisRow> extra;
    bool refused;
  } cases[] = {
      {"copy of Иванов", {{"13", "Сидоров", "00000001"}}, true},
      {"copy further on", {{"13", "Кузнецов", "00000003"}, {"14", "Сидоров", "00000001"}}, true},
      {"deleted copy", {{"13", "Сидоров", "00000001", true}}, false},
      {"two without UNIC", {{"13", "Сидоров", ""}, {"14", "Кузнецов", ""}}, false},
  };
  for (const auto& c : cases) {
    sample::WriteDbf(EmployeeTable(c.extra), spisPath.string());
    ReferencePayrollLibrary library(context_);
    library.VeltaDataModCreat();
    library.SpisGoTo(2);
    EXPECT_EQ(library.SumInHand(""), M("4849.75")) << c.what;
    const std::int32_t copy = c.extra.size() == 2 ? 4 : 3;
    for (std::int32_t record : {1, copy}) {
      library.SpisGoTo(record);
      const std::int32_t list = library.GetListSumNY(library.MakeListSumNY_OnHalf(3, 3, false, 0));
      if (!c.refused) {
        EXPECT_NO_THROW(library.SumInHand("")) << c.what;
        continue;
      }
      for (const std::function<void()>& ask : std::vector<std::function<void()>>{
               [&] { library.SumInHand(""); }, [&] { library.SumInHandVid(Win1251("АЛИМ"), 1); },
               [&] { library.SumYderHalfForKod(Win1251("АЛИМ"), 6, 6, list); }}) {
        try {
          ask();
          ADD_FAILURE() << c.what << " " << record << ": answered";
        } catch (const TableError& error) {
          const std::string text = error.what();
          for (const char* part : {"SPIS.DBF", "00000001", "Иванов (таб. № 11, запись 1)"})
            EXPECT_NE(text.find(Win1251(part)), std::string::npos) << c.what << ": " << AnsiToUtf8(text);
          const std::string second = "Сидоров (таб. № 14, запись 4)";
          EXPECT_NE(text.find(Win1251(c.extra.size() == 2 ? second.c_str() : "Сидоров (таб. № 13, запись 3)")),
                    std::string::npos)
              << c.what << ": " << AnsiToUtf8(text);
        }
      }
    }
  }
}

// Another workstation adds a copy of an employee while the run is paying:
// the copy is refused, and so is the employee from then on.
TEST_F(ReferenceLibraryTest, ACopyAddedDuringTheRunIsNotAnswered) {
  const fs::path spisPath = dir_ / "org" / "work" / "year" / "SPIS.DBF";
  sample::WriteDbf(EmployeeTable({}), spisPath.string());
  ReferencePayrollLibrary library(context_);
  library.VeltaDataModCreat();
  library.SpisGoTo(1);
  EXPECT_EQ(library.SumInHand(""), M("8375.3159"));
  test::WriteTableInPlace(EmployeeTable({{"13", "Сидоров", "00000001"}}), spisPath.string());
  library.SpisGoTo(3);
  EXPECT_THROW(library.SumInHand(""), TableError);
  library.SpisGoTo(1);
  EXPECT_THROW(library.SumInHand(""), TableError);
  library.SpisGoTo(2);
  EXPECT_EQ(library.SumInHand(""), M("4849.75"));
}

TEST_F(ReferenceLibraryTest, RegionNames) {
  ReferencePayrollLibrary library(context_);
  struct Case {
    const char* code;
    const char* name;
  } cases[] = {
      {"77", "Москва г"},          {"78", "Санкт-Петербург г"}, {"50", "Московская обл"}, {"16", "Татарстан Респ"},
      {"23", "Краснодарский край"}, {"86", "Ханты-Мансийский Автономный округ - Югра АО"}, {"79", "Еврейская Аобл"},
      {"7", "Кабардино-Балкарская Респ"}, {" 7", "Кабардино-Балкарская Респ"}, {"92", "Севастополь г"},
      {"00", ""}, {"93", ""}, {"ab", ""}, {"", ""}, {"777", ""}, {"-1", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(library.zRegionName(c.code), Win1251(c.name)) << c.code;
  const std::vector<Cp1251String> kinds = {Win1251("Респ"), Win1251("край"), Win1251("обл"),
                                           Win1251("г"),    Win1251("АО"),   Win1251("Аобл")};
  for (int code = 1; code <= 89; ++code) {
    const Cp1251String name = library.zRegionName(std::string(code < 10 ? "0" : "") + std::to_string(code));
    ASSERT_FALSE(name.empty()) << code;
    const Cp1251String last = name.substr(name.rfind(' ') + 1);
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), last), kinds.end()) << code;
  }
}

TEST_F(ReferenceLibraryTest, SelectKodYderKeepsTheMarks) {
  ReferencePayrollLibrary library(context_);
  const fs::path marks = dir_ / "org" / "work" / "YDER_SEL.TXT";
  ui_.markAnswer = [](const std::vector<bool>& marked) {
    EXPECT_EQ(marked, (std::vector<bool>{false, false, false}));
    return std::vector<bool>{true, false, true};
  };
  library.SelectKodYder();
  ASSERT_EQ(ui_.markLists.size(), 1u);
  ASSERT_EQ(ui_.markLists[0].size(), 3u);
  EXPECT_EQ(ui_.markLists[0][1], Win1251("ИСПЛ      Исполнительный лист"));
  EXPECT_EQ(ReadWholeFile(marks.string()), Win1251("АЛИМ\r\nПРОФ\r\n"));

  // the next dialog starts from the stored marks; cancelling changes nothing
  ui_.markAnswer = [](const std::vector<bool>& marked) -> std::optional<std::vector<bool>> {
    EXPECT_EQ(marked, (std::vector<bool>{true, false, true}));
    return std::nullopt;
  };
  library.SelectKodYder();
  EXPECT_EQ(ReadWholeFile(marks.string()), Win1251("АЛИМ\r\nПРОФ\r\n"));
}

TEST_F(ReferenceLibraryTest, CallAskFileRecordsExistingFilesOnly) {
  ReferencePayrollLibrary library(context_);
  const std::string file = (dir_ / "0000012z.xml").string();
  WriteFileAtomically(file, "<x/>");
  library.CallAskFile(file);
  library.CallAskFile(file);
  const std::string log = LogText();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
  EXPECT_NE(log.find("\t" + file + "\r\n"), std::string::npos) << log;
  // "dd.mm.yyyy hh:mm:ss" before the tab
  EXPECT_EQ(log.find('\t'), 19u);

  EXPECT_THROW(library.CallAskFile((dir_ / "missing.xml").string()), IoError);
  EXPECT_EQ(LogText(), log);
}

// The accountant is told where the file went, with the path to open its
// folder from; a file that is not there is never announced.
TEST_F(ReferenceLibraryTest, CallAskFileTellsWhereTheFileWent) {
  ReferencePayrollLibrary library(context_);
  const std::string file = (dir_ / "0000012z.xml").string();
  WriteFileAtomically(file, "<x/>");
  library.CallAskFile(file);
  ASSERT_EQ(ui_.filesCreated.size(), 1u);
  EXPECT_EQ(ui_.filesCreated[0].first, Win1251("Файл с данными создан: ") + file);
  EXPECT_EQ(ui_.filesCreated[0].second, file);
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_THROW(library.CallAskFile((dir_ / "missing.xml").string()), IoError);
  EXPECT_EQ(ui_.filesCreated.size(), 1u);
}

// The log is a record of the hand-over, not the hand-over: a log that
// cannot take the line (here a link in its place, pointing at a read-only
// file elsewhere) is told of in a warning naming it, the link's target
// stays as it was, and the hand-over does not fail.
TEST_F(ReferenceLibraryTest, CallAskFileNeverWritesThroughALinkedLog) {
#ifndef _WIN32
  test::TempDir elsewhere("elsewhere");
  const std::string target = elsewhere.Path() + "precious";
  WriteFileAtomically(target, "precious");
  fs::permissions(target, fs::perms::owner_read);
  fs::create_symlink(target, dir_ / "bank_files.log");
  ReferencePayrollLibrary library(context_);
  const std::string file = (dir_ / "0000012z.xml").string();
  WriteFileAtomically(file, "<x/>");
  EXPECT_NO_THROW(library.CallAskFile(file));
  EXPECT_EQ(ReadWholeFile(target), "precious");
  EXPECT_TRUE(fs::is_symlink(dir_ / "bank_files.log"));
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].kind, MessageKind::Warning);
  EXPECT_NE(ui_.messages[0].text.find(file), std::string::npos) << ui_.messages[0].text;
  EXPECT_NE(ui_.messages[0].text.find("bank_files.log"), std::string::npos) << ui_.messages[0].text;
#endif
}

}  // namespace
}  // namespace sirta
