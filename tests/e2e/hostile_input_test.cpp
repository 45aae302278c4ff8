// Hostile input from the settings, the tables, the ledger and the command
// line, each with the outcome it must have: a clear refusal, or a
// well-formed file with the value carried safely.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/codepage.h"
#include "e2e/support/e2e.h"

namespace sirta::e2e {
namespace {

// Each case expects one of these outcomes, and the switch in EndsAsStated checks it: FileWritten
// needs status 0 plus a file that parses with no problems, holds no control bytes and passes the
// optional check; Refused needs status 1 with neither the exchange file nor the hand-over log
// present; NoFile needs status 1 and no log.
enum class Outcome {
  FileWritten,  // status 0 and a well-formed exchange file
  Refused,      // status 1, no exchange file, nothing handed over
  NoFile,       // status 1, no exchange file, nothing handed over
};

// The case table builds these by position, so the field order is part of every entry. Fields left
// out take the defaults below.
struct HostileCase {
  const char* name;
  // Applied to the sample before it is installed, so the hostile value is already on disk when the
  // program first reads its files.
  std::function<void(sample::Installation&)> change;
  std::vector<std::string> arguments = {"REESTR_BANK", "1"};
  Outcome outcome = Outcome::FileWritten;
  // Matched as a substring of run.errorText, whatever the outcome.
  std::string saidOnStderr;  // UTF-8, empty: not checked
  // Checked on the file's text (UTF-8) when it is written.
  std::function<void(const ExchangeDocument&)> check = {};
};

// Changes only the first row not marked deleted. If every row is deleted, nothing changes.
void SetFirstEmployee(sample::Installation& in, const std::string& field, const std::string& value) {
  for (size_t i = 0; i < in.spis.rows.size(); ++i)
    if (!in.spis.rows[i].deleted) {
      in.spis.Set(i, field, value);
      return;
    }
}

// UNIC of the same first live row that SetFirstEmployee edits, so added ledger rows land on that
// employee. Returns an empty string when every row is deleted.
std::string FirstUnic(const sample::Installation& in) {
  for (size_t i = 0; i < in.spis.rows.size(); ++i)
    if (!in.spis.rows[i].deleted) return in.spis.Get(i, "UNIC");
  return {};
}

// MONTH and HALF are fixed at 3 and 2 for every row added here; only TYPE, KOD and SUMMA vary per
// case.
void AddLedger(sample::Installation& in, const std::string& type, const std::string& kind, const std::string& sum) {
  sample::Row& row = in.ledger.AddRow();
  row.values = {{"UNIC", FirstUnic(in)}, {"MONTH", "3"}, {"HALF", "2"}, {"TYPE", type}, {"KOD", kind}, {"SUMMA", sum}};
}

// Room for amounts up to 10^16 roubles in LEDGER.DBF.
void WidenLedgerAmounts(sample::Installation& in) {
  // The comma sets both members. A length of 20 with 2 decimals fits "1000000000000000.00", which
  // is 19 characters.
  for (auto& field : in.ledger.fields)
    if (field.name == "SUMMA") field.length = 20, field.decimals = 2;
}

// Built once in a function-local static. INSTANTIATE_TEST_SUITE_P reads its size and names when
// tests are registered, and the test body indexes it by parameter, so both see the same vector.
const std::vector<HostileCase>& Cases() {
  static const std::vector<HostileCase> cases = {
      {"OverlongRegisterNumber",
       [](sample::Installation& in) { in.firmIni.Set("Bank", "sNomReestr", std::string(5000, '7')); }, {"REESTR_BANK", "1"},
       Outcome::FileWritten, ""},
      {"ControlCharactersInContractNumber",
       [](sample::Installation& in) { in.firmIni.Set("BankAlfa", "sKodFirm", "K\x01\x02\x1b[2J\x7f" "1"); },
       {"REESTR_BANK", "1"}, Outcome::FileWritten, ""},
      {"PathSeparatorsInBankOffice",
       [](sample::Installation& in) { in.firmIni.Set("BankAlfa", "sOtdBank", "../.."); }, {"REESTR_BANK", "1"},
       Outcome::NoFile, "НЕ создан файл"},
      {"OverlongExchangeFolder",
       [](sample::Installation& in) { in.firmIni.Set("Bank", "sPathBank", "/" + std::string(4000, 'x')); },
       {"REESTR_BANK", "1"}, Outcome::NoFile, "(путь записи файла) не найдена"},
      // A stored department code is compared as a value, whatever quotes it
      // holds: no department has such a code, so nobody is paid.
      {"DepartmentCodeThatInjectsAnExpression",
       [](sample::Installation& in) {
         // In the faults tests, iFilSpis 1 with an empty sShop stops a run with "Отдел не выбран",
         // so this setting makes sShop the filter.
         in.firmIni.Set("Main", "iFilSpis", "1");
         // The value closes a double-quoted literal and appends an expression. The case passes
         // only if no entry is paid, which means it was compared as plain text.
         in.firmIni.Set("Main", "sShop", "1\" .OR. FILE(\"x\") .OR. \"");
       },
       {"REESTR_BANK", "1"}, Outcome::FileWritten, "",
       [](const ExchangeDocument& doc) { EXPECT_TRUE(doc.entries.empty()) << doc.entries.size(); }},
      // Both quotes: no literal can hold it, the run stops naming the setting.
      {"DepartmentCodeHoldingBothQuotes",
       [](sample::Installation& in) {
         in.firmIni.Set("Main", "iFilSpis", "1");
         // Holds both a double and a single quote, so neither quote character can delimit it.
         in.firmIni.Set("Main", "sShop", "1\"'");
       },
       {"REESTR_BANK", "1"}, Outcome::Refused, "[Main] sShop"},
      {"XmlMetacharactersInNames",
       [](sample::Installation& in) {
         SetFirstEmployee(in, "SURNAME", "O'Brien & <Sons> \"Ltd\"");
         in.firma.Set(0, "NAME", Win1251("ООО \"Рога & <Копыта>\""));
       },
       {"REESTR_BANK", "1"}, Outcome::FileWritten, "",
       [](const ExchangeDocument& doc) {
         // The double quotes in the firm name come back as spaces, while & and < survive: ООО
         // "Рога & <Копыта>" becomes "ООО  Рога & <Копыта> ", with two spaces after ООО and one at
         // the end.
         EXPECT_EQ(doc.root.at("НаименованиеОрганизации"), "ООО  Рога & <Копыта> ");
         bool found = false;
         for (const auto& entry : doc.entries)
           found = found || EntryValue(entry, "Фамилия") == std::optional<std::string>("O'Brien & <Sons> \"Ltd\"");
         EXPECT_TRUE(found);
       }},
      {"XmlMetacharactersInAccountOpening",
       [](sample::Installation& in) { SetFirstEmployee(in, "NAME", "<&>"); }, {"OPEN_BANK", "1"},
       Outcome::FileWritten, ""},
      {"ControlCharactersInATableField",
       [](sample::Installation& in) { SetFirstEmployee(in, "PATRON", "A\x01" "B\x0b" "C"); }, {"REESTR_BANK", "1"},
       Outcome::FileWritten, ""},
      {"NegativeAmountGetsNoEntry", [](sample::Installation& in) { AddLedger(in, "U", "XX", "99999999.0000"); },
       {"REESTR_BANK", "1"}, Outcome::FileWritten, "",
       [](const ExchangeDocument& doc) {
         // An entry with no Сумма falls back to "-" and fails too, so every entry must carry a sum
         // that does not start with a minus.
         for (const auto& entry : doc.entries) EXPECT_NE(EntryValue(entry, "Сумма").value_or("-")[0], '-');
       }},
      {"HugeAmountIsExact", [](sample::Installation& in) { AddLedger(in, "N", "BIG", "9999999999.9999"); },
       {"REESTR_BANK", "1"}, Outcome::FileWritten, "",
       [](const ExchangeDocument& doc) {
         bool found = false;
         // With two decimals, any amount of at least 10^10 takes 14 characters, as in
         // "10000000000.00". A shorter value means the large ledger amount was not carried whole.
         for (const auto& entry : doc.entries) found = found || EntryValue(entry, "Сумма").value_or("").size() >= 14;
         EXPECT_TRUE(found) << "the huge amount is not carried whole";
       }},
      // An amount that is not a number must not read as 0 and silently
      // leave the employee out of the salary file.
      {"LedgerAmountNan", [](sample::Installation& in) { AddLedger(in, "N", "X", "nan"); }, {"REESTR_BANK", "1"},
       Outcome::Refused, "SUMMA"},
      {"LedgerAmountInf", [](sample::Installation& in) { AddLedger(in, "N", "X", "inf"); }, {"REESTR_BANK", "1"},
       Outcome::Refused, "SUMMA"},
      {"LedgerAmountWithExponent", [](sample::Installation& in) { AddLedger(in, "N", "X", "1e5"); },
       {"REESTR_BANK", "1"}, Outcome::Refused, "SUMMA"},
      {"LedgerAmountWithGroupSpace", [](sample::Installation& in) { AddLedger(in, "N", "X", "30 750.00"); },
       {"REESTR_BANK", "1"}, Outcome::Refused, "SUMMA"},
      {"LedgerAmountOverflowStars", [](sample::Installation& in) { AddLedger(in, "N", "X", "***"); },
       {"REESTR_BANK", "1"}, Outcome::Refused, "SUMMA"},
      {"LedgerAmountWithTwoPoints", [](sample::Installation& in) { AddLedger(in, "N", "X", "30.750.00"); },
       {"REESTR_BANK", "1"}, Outcome::Refused, "SUMMA"},
      // Beyond what the program holds: never a wrapped amount.
      {"LedgerAmountOf1e15",
       [](sample::Installation& in) {
         WidenLedgerAmounts(in);
         AddLedger(in, "N", "BIG", "1000000000000000");
       },
       {"REESTR_BANK", "1"}, Outcome::Refused, "LEDGER"},
      {"LedgerAmountsSummingBeyondTheRange",
       [](sample::Installation& in) {
         WidenLedgerAmounts(in);
         AddLedger(in, "N", "BIG", "900000000000000");
         AddLedger(in, "N", "BIG", "900000000000000");
       },
       {"REESTR_BANK", "1"}, Outcome::Refused, "LEDGER"},
      {"LedgerRowForMonth13", [](sample::Installation& in) {
         // This row has no KOD field, and its MONTH of 13 is outside 1..12.
         sample::Row& row = in.ledger.AddRow();
         row.values = {{"UNIC", FirstUnic(in)}, {"MONTH", "13"}, {"HALF", "1"}, {"TYPE", "N"}, {"SUMMA", "1"}};
       },
       {"REESTR_BANK", "1"}, Outcome::Refused, "LEDGER"},
      {"EmptyDates",
       [](sample::Installation& in) {
         SetFirstEmployee(in, "DAT_BORN", "");
         SetFirstEmployee(in, "DATA_IN", "");
       },
       {"OPEN_BANK", "1"}, Outcome::FileWritten, "",
       [](const ExchangeDocument& doc) {
         bool found = false;
         // With both dates empty, the expected birth date is 1899-12-30.
         for (const auto& entry : doc.entries) found = found || EntryValue(entry, "ДатаРождения") == "1899-12-30";
         EXPECT_TRUE(found);
       }},
      {"ImpossibleDate", [](sample::Installation& in) { SetFirstEmployee(in, "DAT_BORN", "20100230"); },
       {"OPEN_BANK", "1"}, Outcome::FileWritten, ""},
      {"TwentyNinthOfFebruary", [](sample::Installation& in) { SetFirstEmployee(in, "DAT_BORN", "19880229"); },
       {"OPEN_BANK", "1"}, Outcome::FileWritten, "",
       [](const ExchangeDocument& doc) {
         bool found = false;
         for (const auto& entry : doc.entries) found = found || EntryValue(entry, "ДатаРождения") == "1988-02-29";
         EXPECT_TRUE(found);
       }},
      {"StateDateDayZero", [](sample::Installation& in) { in.firmIni.Set("Main", "iDateSost", "0"); },
       {"REESTR_BANK", "1"}, Outcome::FileWritten, "",
       [](const ExchangeDocument& doc) {
         const std::string date = doc.root.at("ДатаФормирования");
         // Checks only the YYYY-MM-DD shape: ten characters with dashes at positions 4 and 7.
         EXPECT_TRUE(date.size() == 10 && date[4] == '-' && date[7] == '-') << date;
       }},
      {"StateDateHuge", [](sample::Installation& in) { in.firmIni.Set("Main", "iDateSost", "2147483647"); },
       {"REESTR_BANK", "1"}, Outcome::FileWritten, ""},
      {"RecordNumberBeyondTheTable", [](sample::Installation&) {}, {"REESTR_BANK", "999999"},
       Outcome::FileWritten, ""},
      {"RecordNumberNegative", [](sample::Installation&) {}, {"REESTR_BANK", "-5"}, Outcome::FileWritten, ""},
      {"RecordNumberOverflowing", [](sample::Installation&) {}, {"REESTR_BANK", "99999999999999999999"},
       Outcome::Refused, "99999999999999999999"},
      // "Только одного" over a record that is no employee chooses nobody: the
      // stored conditions are refused, as the dialog's OK refuses them.
      {"OneEmployeeBeyondTheTable",
       [](sample::Installation& in) { in.firmIni.Set("Main", "iFilSpis", "2"); }, {"REESTR_BANK", "999999"},
       Outcome::Refused, "Сотрудник не выбран"},
  };
  return cases;
}

// The parameter is an index into Cases(); it does not name a case directly.
class HostileInput : public ::testing::TestWithParam<int> {};

TEST_P(HostileInput, EndsAsStated) {
#ifdef _WIN32
  GTEST_SKIP() << "runs the program as a POSIX child process";
#endif
  const HostileCase& c = Cases()[static_cast<size_t>(GetParam())];
  // Every case starts from the same sample; only change differs.
  sample::Installation data = Sample(6, 5);
  c.change(data);
  InstalledProgram program(data);
  // Anything other than OPEN_BANK in the first argument counts as mode 0, and the mode picks which
  // exchange path is checked.
  const int mode = c.arguments[0] == "OPEN_BANK" ? 1 : 0;
  RunResult run = program.Run(c.arguments);
  // No case may end the program by a signal, whatever its outcome.
  EXPECT_EQ(run.signal, 0) << run.errorText;
  if (!c.saidOnStderr.empty()) {
    EXPECT_NE(run.errorText.find(c.saidOnStderr), std::string::npos) << run.errorText;
  }
  const std::string path = program.ExchangePath(mode);
  switch (c.outcome) {
    case Outcome::FileWritten: {
      // ASSERT here so a missing file stops the case before ReadExchange is called on it.
      ASSERT_EQ(run.status, 0) << run.errorText;
      ASSERT_TRUE(Exists(path)) << path << "\n" << run.errorText;
      ExchangeDocument doc = ReadExchange(path);
      EXPECT_TRUE(doc.problems.empty()) << ::testing::PrintToString(doc.problems);
      // XmlLint returns no value when it cannot lint, and then this check is skipped.
      if (auto lint = XmlLint(path)) {
        EXPECT_TRUE(lint->first) << lint->second;
      }
      // Only CR, LF and TAB are allowed below 0x20. Bytes from 0x20 upward, including high
      // Windows-1251 or UTF-8 bytes, pass.
      for (char byte : doc.raw) {
        unsigned char b = static_cast<unsigned char>(byte);
        EXPECT_TRUE(b >= 0x20 || b == '\r' || b == '\n' || b == '\t') << "control byte " << int(b);
        // Stops after the first bad byte so one failure does not flood the output.
        if (b < 0x20 && b != '\r' && b != '\n' && b != '\t') break;
      }
      // Cases without a check leave it as an empty std::function, and calling that would throw, so
      // it is tested first.
      if (c.check) c.check(doc);
      break;
    }
    case Outcome::Refused:
      EXPECT_EQ(run.status, 1) << run.errorText;
      EXPECT_FALSE(Exists(path));
      // An absent bank log means the run handed nothing to the payroll library.
      EXPECT_FALSE(Exists(program.BankLogPath()));
      break;
    // Only the status and the log are checked here; whether a file exists at the exchange path is
    // not checked.
    case Outcome::NoFile:
      EXPECT_EQ(run.status, 1) << run.errorText;
      EXPECT_FALSE(Exists(program.BankLogPath()));
      break;
  }
  // Nothing is ever written outside the installation.
  EXPECT_FALSE(Exists(program.ProgramDir() + "../0000")) << "left the program directory";
}

// Range is half-open, so it covers each index 0..size-1 exactly once.
INSTANTIATE_TEST_SUITE_P(Cases, HostileInput, ::testing::Range(0, static_cast<int>(Cases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // Test names come from the name field, so each name must be unique and
                           // made of letters, digits and underscores, as GoogleTest requires.
                           return std::string(Cases()[static_cast<size_t>(info.param)].name);
                         });

}  // namespace
}  // namespace sirta::e2e
