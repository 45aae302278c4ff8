/*
 * Tests how TDModBank::FillRecordValues turns the current employee row of an Installed run into
 * report variables and into the calls it records against the payroll library. Each test builds the
 * two-employee installation, sets FirmIni values such as the last month, the half-month flag and
 * the deduction kinds, and positions the employee table. It then reads run.library.calls and the
 * variables InHand, YdIspList, SCH_MAN, bViewMan and others. When settings change within one
 * Installed run, StartPreparationPass is called before FillRecordValues. After it, the account
 * review's calls follow the row's own five.
 */
#include <gtest/gtest.h>

#include "prepare/dmod_bank.h"
#include "reports/amount_in_words.h"
#include "support/installation_fixture.h"
#include "tables/catalogue.h"
#include "tables/table.h"

namespace sirta::test {
namespace {

std::string W(const char* utf8) { return Win1251(utf8); }

// The last AddEmployee field is the hiring date: employee 1 was hired in 2009, and employee 2 on
// 15 April 2010, so he is unpaid while the last month is before 4. Employee 2 has an empty first
// name, which shows in his FamIO.
sample::Installation TwoEmployees() {
  sample::Installation installation = sample::MakeEmptyInstallation(2010);
  AddEmployee(installation, {"1", W("Иванов"), W("Пётр"), W("Сергеевич"), "00000001", "1", "0", "20090101"});
  AddEmployee(installation, {"2", W("Петров"), "", W("Ильич"), "00000002", "1", "0", "20100415"});
  // Each card row starts with the employee's UNIC. AmountsAndFlags checks that the second field
  // comes back as KART_MAN and the third as SCH_MAN.
  AddCardRow(installation, {"00000001", "4276", "40817810", "044525593", "", "", "", ""});
  AddCardRow(installation, {"00000002", "5536", "40817999", "044525593", "", "", "", ""});
  return installation;
}

TEST(RecordValues, LibraryCallsOfAPaidEmployee) {
  Installed run(TwoEmployees());
  // Month 3 in the first half gives MakeListSumNY_OnHalf(3,3,1,0) and half index 2*3-1 = 5 in the
  // deduction call.
  run.context.FirmIni.WriteInteger("Main", "iLastMes", 3);
  run.context.FirmIni.WriteBool("Vedom", "b1Half", true);
  run.context.FirmIni.WriteString("Bank", "sVidIspList", W("АЛИМ,ИСП"));
  TDModBank bank(run.context);
  run.GoToEmployee("1");
  long record = run.catalogue->ApTSpis.RecNo();
  // The expected strings are built from RecNo: record 1 gives GetListSumNY(701) and a deduction
  // call ending in 901.
  std::string r = std::to_string(record);
  bank.FillRecordValues();
  EXPECT_EQ(run.library.calls, (std::vector<std::string>{"SpisGoTo(" + r + ")", "SumInHand()",
                                                         "MakeListSumNY_OnHalf(3,3,1,0)",
                                                         "GetListSumNY(" + std::to_string(700 + record) + ")",
                                                         "SumYderHalfForKod(" + W("АЛИМ,ИСП") + ",5,5," +
                                                             std::to_string(900 + record) + ")"}));

  // In the salary run's walk the row's own calls come first; the account
  // review's amount for an account in question ("40817810" is not 20
  // digits) follows them and changes none of the row's values.
  const std::vector<std::string> rowCalls = run.library.calls;
  bank.StartPreparationPass();
  run.library.calls.clear();
  bank.FillRecordValues();
  std::vector<std::string> expected = rowCalls;
  for (const char* call : {"SpisGoTo(", "MakeListSumNY_OnHalf(3,3,1,0)", "GetListSumNY(", "SumInHand()"})
    expected.push_back(call);
  ASSERT_EQ(run.library.calls.size(), expected.size());
  // The appended calls are checked by prefix only, because their arguments are not fixed by this
  // test.
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(run.library.calls[i].rfind(expected[i], 0), 0u) << i;
}

// A hiring after the last month leaves only SpisGoTo and a zero InHand. 15 April 2010 is skipped
// for month 3 but not for month 4, 1 January 2011 is skipped even for month 12, and an empty date
// is not skipped.
TEST(RecordValues, EmployeeHiredAfterTheMonthGetsOnlySpisGoTo) {
  const struct {
    const char* hired;
    int lastMonth;
    bool skipped;
  } cases[] = {{"20100415", 3, true}, {"20110101", 12, true}, {"20100415", 4, false}, {"20050101", 1, false},
               {"", 1, false}};
  for (const auto& c : cases) {
    sample::Installation installation = TwoEmployees();
    installation.spis.Set(0, "DATA_IN", c.hired);
    Installed run(installation);
    run.context.FirmIni.WriteInteger("Main", "iLastMes", c.lastMonth);
    run.library.amounts[1] = Money::FromRoubles(100);
    TDModBank bank(run.context);
    // Record 1 is the key the library amounts are set under.
    run.catalogue->ApTSpis.GoTo(1);
    bank.FillRecordValues();
    EXPECT_EQ(run.library.calls.size(), c.skipped ? 1u : 5u) << c.hired << " " << c.lastMonth;
    EXPECT_EQ(MoneyOf(*run.context.variables, "InHand"), c.skipped ? Money{} : Money::FromRoubles(100)) << c.hired;
  }
}

// Cases trace the half index 2*month-1 for the first half and 2*month for the second: 3 gives 5 or
// 6, first-half 1 gives 1, second-half 12 gives 24.
TEST(RecordValues, HalfMonthIndex) {
  const struct {
    bool firstHalf;
    int lastMonth;
    const char* list;
    int halfIndex;
  } cases[] = {{true, 3, "MakeListSumNY_OnHalf(3,3,1,0)", 5},
               {false, 3, "MakeListSumNY_OnHalf(3,3,0,0)", 6},
               {true, 1, "MakeListSumNY_OnHalf(1,1,1,0)", 1},
               {false, 12, "MakeListSumNY_OnHalf(12,12,0,0)", 24}};
  Installed run(TwoEmployees());
  TDModBank bank(run.context);
  for (const auto& c : cases) {
    run.context.FirmIni.WriteInteger("Main", "iLastMes", c.lastMonth);
    run.context.FirmIni.WriteBool("Vedom", "b1Half", c.firstHalf);
    bank.StartPreparationPass();
    // Calls are cleared after the pass starts, so index 2 is this case's list call and index 4 its
    // deduction call.
    run.library.calls.clear();
    run.catalogue->ApTSpis.GoTo(1);
    bank.FillRecordValues();
    // The row's own five calls come first (the account review's follow).
    ASSERT_GE(run.library.calls.size(), 5u);
    EXPECT_EQ(run.library.calls[2], c.list);
    std::string half = "," + std::to_string(c.halfIndex) + "," + std::to_string(c.halfIndex) + ",";
    EXPECT_NE(run.library.calls[4].find(half), std::string::npos) << run.library.calls[4];
  }
}

// A missing, zero, negative or non-numeric iIspList gives income kind code 1, while 3 is kept as
// it is. With sVidIspList unset, the deduction call starts with АЛИМ.
TEST(RecordValues, IncomeKindCodeAndDeductionKinds) {
  const struct {
    const char* setting;  // nullptr: missing
    const char* code;
  } cases[] = {{nullptr, "1"}, {"0", "1"}, {"-5", "1"}, {"abc", "1"}, {"3", "3"}};
  Installed run(TwoEmployees());
  run.library.deductions[1] = Money::FromKopecks(12345);
  TDModBank bank(run.context);
  // The cases share one run and the setting persists, so the missing-setting case has to come
  // first.
  for (const auto& c : cases) {
    if (c.setting)
      run.context.FirmIni.WriteString("Bank", "iIspList", c.setting);
    bank.StartPreparationPass();
    run.library.calls.clear();
    run.catalogue->ApTSpis.GoTo(1);
    bank.FillRecordValues();
    EXPECT_EQ(TextOf(*run.context.variables, "KodVidDoxIspList"), c.code);
    EXPECT_EQ(MoneyOf(*run.context.variables, "YdIspList"), Money::FromKopecks(12345));
    ASSERT_GE(run.library.calls.size(), 5u);
    EXPECT_EQ(run.library.calls[4].rfind("SumYderHalfForKod(" + W("АЛИМ") + ",", 0), 0u) << run.library.calls[4];
  }
  // The kinds handed to the library are cut to 255 characters.
  run.context.FirmIni.WriteString("Bank", "sVidIspList", std::string(300, 'K'));
  bank.StartPreparationPass();
  run.library.calls.clear();
  bank.FillRecordValues();
  ASSERT_GE(run.library.calls.size(), 5u);
  EXPECT_EQ(run.library.calls[4].rfind("SumYderHalfForKod(" + std::string(255, 'K') + ",", 0), 0u);
}

// Here a kopeck is 100 ticks, since 9999 ticks round to one rouble. 50 ticks round up to one
// kopeck, 14180968850 ticks to 141809689 kopecks and 14180968849 down to 141809688. A zero or
// negative amount leaves InHand zero and bViewMan false, a negative deduction prints as zero, and
// a one-tick deduction prints unrounded.
TEST(RecordValues, AmountsAndFlags) {
  const struct {
    Money amount, deduction;
    Money inHand, printedDeduction;
    bool view;
  } cases[] = {
      {Money::FromKopecks(150050), Money::FromRoubles(200), Money::FromKopecks(150050), Money::FromRoubles(200), true},
      {Money{}, Money{}, Money{}, Money{}, false},
      {Money::FromRoubles(-100), Money::FromRoubles(-5), Money{}, Money{}, false},
      // the amount rounded to kopecks once, halves away from zero, as the
      // exchange file rounds it: row, total and words agree with the file
      {Money::FromTicks(1), Money::FromTicks(1), Money{}, Money::FromTicks(1), false},
      {Money::FromTicks(50), Money{}, Money::FromKopecks(1), Money{}, true},
      {Money::FromTicks(14180968850), Money{}, Money::FromKopecks(141809689), Money{}, true},
      {Money::FromTicks(14180968849), Money{}, Money::FromKopecks(141809688), Money{}, true},
      {Money::FromTicks(9999), Money{}, Money::FromRoubles(1), Money{}, true},
  };
  Installed run(TwoEmployees());
  TDModBank bank(run.context);
  for (const auto& c : cases) {
    run.library.amounts[1] = c.amount;
    run.library.deductions[1] = c.deduction;
    run.catalogue->ApTSpis.GoTo(1);
    bank.FillRecordValues();
    const ReportVariables& v = *run.context.variables;
    EXPECT_EQ(MoneyOf(v, "InHand"), c.inHand);
    EXPECT_EQ(MoneyOf(v, "YdIspList"), c.printedDeduction);
    EXPECT_EQ(FlagOf(v, "bViewMan"), c.view);
    EXPECT_EQ(FlagOf(v, "NotViewMan"), !c.view);
    // The amount in words comes from the rounded InHand, so it agrees with the row.
    EXPECT_EQ(TextOf(v, "SumPropis"), AmountInWords(c.inHand));
    EXPECT_EQ(TextOf(v, "SCH_MAN"), "40817810");
    EXPECT_EQ(TextOf(v, "KART_MAN"), "4276");
    EXPECT_EQ(TextOf(v, "FamIO"), W("Иванов П. С."));
  }
}

// Employee 1 is filled before unpaid employee 2, so any value left over from the earlier row would
// show.
TEST(RecordValues, NothingOfTheEmployeeBeforeOnAnUnpaidRow) {
  sample::Installation installation = TwoEmployees();
  // Drops employee 2's card row for the April part below.
  installation.extSpis.rows.pop_back();
  Installed run(installation);
  run.context.FirmIni.WriteInteger("Main", "iLastMes", 3);
  run.library.amounts[1] = Money::FromRoubles(1000);
  run.library.deductions[1] = Money::FromRoubles(250);
  TDModBank bank(run.context);
  run.GoToEmployee("1");
  bank.FillRecordValues();
  ASSERT_EQ(TextOf(*run.context.variables, "SCH_MAN"), "40817810");

  run.GoToEmployee("2");  // hired in April
  bank.FillRecordValues();
  const ReportVariables& v = *run.context.variables;
  EXPECT_FALSE(FlagOf(v, "bViewMan"));
  EXPECT_EQ(TextOf(v, "SCH_MAN"), "");
  EXPECT_EQ(TextOf(v, "KART_MAN"), "");
  EXPECT_EQ(TextOf(v, "KodVidDoxIspList"), "");
  EXPECT_EQ(MoneyOf(v, "YdIspList"), Money{});
  EXPECT_EQ(MoneyOf(v, "InHand"), Money{});
  EXPECT_TRUE(FlagOf(v, "NotViewMan"));
  // The empty first name leaves its dot with no initial.
  EXPECT_EQ(TextOf(v, "FamIO"), W("Петров . И."));

  // Paid in April, but no card account: the register says so.
  run.context.FirmIni.WriteInteger("Main", "iLastMes", 4);
  // Month 4 covers the April hiring. With 10 roubles he is shown, and the missing card row puts a
  // notice into SCH_MAN while KART_MAN stays empty.
  bank.StartPreparationPass();
  run.library.amounts[2] = Money::FromRoubles(10);
  bank.FillRecordValues();
  EXPECT_EQ(TextOf(v, "SCH_MAN"), W("Не указан № для БИК"));
  EXPECT_EQ(TextOf(v, "KART_MAN"), "");
  EXPECT_TRUE(FlagOf(v, "bViewMan"));
}

}  // namespace
}  // namespace sirta::test
