// The real program run unattended on generated installations of several
// shapes, in both modes; everything a run leaves is checked together against
// the tables and the ledger.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "common/codepage.h"
#include "common/day_number.h"
#include "common/text_utils.h"
#include "e2e/support/e2e.h"
#include "settings/ini_file.h"

namespace sirta::e2e {
namespace {

using sample::Installation;

// One installation variant. name becomes part of the test name, employees goes to Sample, and
// change edits the generated installation before it is written to disk.
struct Shape {
  const char* name;
  int employees;
  std::function<void(Installation&)> change;
  // Command-line record number; 0: the first live record of the table.
  long record = 0;
};

// Returns the 1-based position of the first row not marked deleted. For example, if row 0 is
// deleted and row 1 is live, it returns 2. An empty or all-deleted table still gives 1.
long FirstLiveRecord(const Installation& in) {
  for (size_t i = 0; i < in.spis.rows.size(); ++i)
    if (!in.spis.rows[i].deleted) return static_cast<long>(i + 1);
  return 1;
}

// Built once as a function-local static. The first test parameter indexes into it, and ShapeName
// indexes into it too, so both must see the same order. A new entry joins the suite automatically
// through the Range in INSTANTIATE_TEST_SUITE_P.
const std::vector<Shape>& Shapes() {
  static const std::vector<Shape> shapes = {
      {"OneEmployee", 1, [](Installation&) {}},
      {"AFewDozen", 36, [](Installation&) {}},
      {"OneDepartment", 60,
       [](Installation& in) {
         // Filter 1 selects by department. ExpectedSelection compares each trimmed SHOP with the
         // trimmed sShop, and the final check expects the saved filter to name department 3 padded
         // to eight characters.
         in.firmIni.Set("Main", "iFilSpis", "1");
         in.firmIni.Set("Main", "sShop", "3");
       }},
      {"MarkedOnly", 40, [](Installation& in) { in.firmIni.Set("Main", "iFilSpis", "0"); }},
      {"OneByRecordNumber", 20, [](Installation& in) { in.firmIni.Set("Main", "iFilSpis", "2"); }, 7},
      {"EmptySelection", 12,
       [](Installation& in) {
         // Filter 0 keeps only rows whose INSERT mark is set, and every mark is cleared below.
         in.firmIni.Set("Main", "iFilSpis", "0");
         for (size_t i = 0; i < in.spis.rows.size(); ++i) in.spis.Set(i, "INSERT", "0");
       }},
      {"NobodyHasACard", 15, [](Installation& in) { in.extSpis.rows.clear(); }},
      {"EverybodyHiredLater", 10,
       [](Installation& in) {
         // Hired in June while March is paid: the ledger has nothing before.
         for (size_t i = 0; i < in.spis.rows.size(); ++i) in.spis.Set(i, "DATA_IN", "20100615");
         // The filter removes every ledger row for months 1 to 5. If the last paid month is one of
         // those, ExpectedSelection finds no ledger rows, so every net is zero and salary-credit
         // mode writes no entry. std::stoi throws if a MONTH value is not numeric.
         std::erase_if(in.ledger.rows, [](const sample::Row& row) { return std::stoi(row.values.at("MONTH")) < 6; });
       }},
  };
  return shapes;
}

// Used only in failure messages.
std::string FullName(const ExpectedEmployee& e) { return e.surname + " " + e.name + " " + e.patron; }

// The register's money display: groups of three with a blank, a comma.
std::string PrintedAmount(Money amount) {
  // Worked example: for a MoneyText of 1234567.89, whole is "1234567" with size 7. A blank goes
  // before each index i where (7 - i) % 3 == 0, which is i = 1 and i = 4. The result is "1 234
  // 567,89".
  std::string text = MoneyText(amount);
  std::string whole = text.substr(0, text.find('.'));
  std::string grouped;
  for (size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ' ';
    grouped += whole[i];
  }
  return grouped + "," + text.substr(text.find('.') + 1);
}

// Replaces each two-byte UTF-8 no-break space with a plain blank, so that PrintedAmount's text can
// be found in the extracted PDF text. Each pass searches again from the start.
std::string Collapsed(std::string text) {
  // pdftotext may give a no-break space for the group blank.
  for (size_t at; (at = text.find("\xC2\xA0")) != std::string::npos;) text.replace(at, 2, " ");
  return text;
}

// The accounts the bank would return, listed on standard error before the
// question about the data file; no notice when there are none.
void ExpectAccountNotice(const std::string& errorText, const std::vector<ExpectedEmployee>& faults) {
  // The position of the notice anchors the later searches, so names printed before the notice do
  // not count.
  const size_t notice = errorText.find("Предупреждение: Банк не зачислит зарплату на эти счета");
  if (faults.empty()) {
    EXPECT_EQ(notice, std::string::npos) << errorText;
    return;
  }
  ASSERT_NE(notice, std::string::npos) << errorText;
  // The notice must come before the question, not after the answer.
  EXPECT_LT(notice, errorText.find("Подготовить файл с данными?")) << errorText;
  // The count in parentheses must equal the number of faults. The search stops at the word stem,
  // so any grammatical ending matches.
  EXPECT_NE(errorText.find("(" + std::to_string(faults.size()) + " сотрудник", notice), std::string::npos) << errorText;
  // Every one of them: a log has room for all.
  const size_t question = errorText.find("Подготовить файл с данными?", notice);
  // Each fault must start its own line and appear between the notice and the question. A missing
  // name gives npos, which is never less than question, so the expectation fails.
  for (const ExpectedEmployee& e : faults) {
    const size_t found = errorText.find("\n" + e.surname + " " + e.name + ", таб. № ", notice);
    EXPECT_LT(found, question) << e.surname << "\n" << errorText;
  }
  // The listing must not be cut short with a remainder line.
  EXPECT_EQ(errorText.find("\nи еще "), std::string::npos) << errorText;
}

// The parameters are the shape index into Shapes() and the mode: 0 is salary credit (REESTR_BANK)
// and 1 is account opening (OPEN_BANK).
class Runs : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(Runs, EverythingARunLeavesAgrees) {
#ifdef _WIN32
  GTEST_SKIP() << "runs the program as a POSIX child process";
#endif
  const Shape& shape = Shapes()[static_cast<size_t>(std::get<0>(GetParam()))];
  const int mode = std::get<1>(GetParam());
  // A fixed seed keeps each shape's generated data the same on every run.
  Installation data = Sample(shape.employees, 7);
  // The change must come before InstalledProgram is constructed, because the constructor writes
  // the installation to disk.
  shape.change(data);
  InstalledProgram program(data);
  // The record number goes on the command line. Filter 2 selects only this record, so
  // OneByRecordNumber uses record 7 instead of the first live one.
  const long record = shape.record ? shape.record : FirstLiveRecord(data);
  // A snapshot taken before the run. The end of the test compares it with the settings the program
  // leaves.
  const IniMap firmBefore = ReadIni(program.FirmIniPath());

  RunResult run = program.Run({mode == 0 ? "REESTR_BANK" : "OPEN_BANK", std::to_string(record)});
  ASSERT_EQ(run.status, 0) << run.errorText;
  EXPECT_NE(run.errorText.find("Подготовить файл с данными? [Да/Нет] -> Да"), std::string::npos) << run.errorText;
  EXPECT_EQ(run.errorText.find("Ошибка"), std::string::npos) << run.errorText;
  EXPECT_EQ(run.errorText.find("НЕ создан"), std::string::npos) << run.errorText;
  // Only salary-credit mode warns about accounts the bank would refuse. Account opening must print
  // no notice at all.
  ExpectAccountNotice(run.errorText, mode == 0 ? ExpectedAccountFaults(data, record) : std::vector<ExpectedEmployee>{});
  // The log tells where the file went.
  EXPECT_NE(run.errorText.find("Информация: Файл с данными создан: " + program.ExchangePath(mode) + "\n"),
            std::string::npos)
      << run.errorText;

  // The exchange file.
  const std::string exchangePath = program.ExchangePath(mode);
  // ASSERT stops the test here, because every later check reads this file.
  ASSERT_TRUE(Exists(exchangePath)) << exchangePath << "\n" << run.errorText;
  ExchangeDocument doc = ReadExchange(exchangePath);
  EXPECT_TRUE(doc.problems.empty()) << ::testing::PrintToString(doc.problems);
  // XmlLint returns nullopt and records a skipped check when xmllint is absent. Otherwise it
  // returns the exit result and the diagnostics.
  if (auto lint = XmlLint(exchangePath)) {
      EXPECT_TRUE(lint->first) << lint->second;
    }
  EXPECT_EQ(doc.listElement, mode == 0 ? "ЗачислениеЗарплаты" : "ОткрытиеСчетов");

  IniFile firm(program.FirmIniPath());
  // The settings are read again after the run. Strings pass through Utf8 because they are stored
  // in Windows-1251, while ReadExchange converts the file to UTF-8.
  EXPECT_EQ(doc.root["ДатаФормирования"], IsoDateText(firm.ReadInteger("Main", "iDateSost", 0)));
  EXPECT_EQ(doc.root["НомерДоговора"], Utf8(firm.ReadString("BankAlfa", "sKodFirm", "NNNN")));
  EXPECT_EQ(doc.root["ИНН"], Utf8(Trimmed(data.firma.Get(0, "INN"))));
  EXPECT_EQ(doc.root["БИК"], Utf8(firm.ReadString("BankAlfa", "sBIK", "000000000")));
  EXPECT_EQ(doc.root["РасчетныйСчетОрганизации"], Utf8(firm.ReadString("BankAlfa", "sNomShet", "")));
  // Only the length of the identifier is checked. Thirty-six characters is the textual form of a
  // UUID.
  EXPECT_EQ(doc.root["ИдПервичногоДокумента"].size(), 36u);
  // Double quotes in the firm name are replaced by blanks before it is compared with the file.
  std::string organisation = Utf8(ReplaceCharWith(Trimmed(data.firma.Get(0, "NAME")), '"', ' '));
  EXPECT_EQ(doc.root["НаименованиеОрганизации"], organisation);

  // Entries against the tables and the ledger.
  const std::vector<ExpectedEmployee> selection = ExpectedSelection(data, record);
  using Row = std::vector<std::string>;
  std::vector<Row> expected, actual;
  Money total;
  for (const ExpectedEmployee& e : selection) {
    // Both modes use the amount rounded to kopecks. Salary credit drops employees whose rounded
    // net is zero or negative, and it shows a withheld amount that is not positive as "-".
    Money net = e.net.RoundedToKopecks();
    if (mode == 0 && !net.IsPositive()) continue;
    Row row = {e.surname, e.name, e.patron};
    if (mode == 0) {
      total += net;
      Money withheld = e.withheld.RoundedToKopecks();
      row.insert(row.end(), {e.account, MoneyText(net), withheld.IsPositive() ? MoneyText(withheld) : "-"});
    }
    expected.push_back(row);
  }
  // A missing name or amount field becomes "?", which never matches an expected row. A missing
  // withheld field becomes "-", which matches an employee with nothing withheld.
  for (const auto& entry : doc.entries) {
    Row row = {EntryValue(entry, "Фамилия").value_or("?"), EntryValue(entry, "Имя").value_or("?"),
               EntryValue(entry, "Отчество").value_or("?")};
    if (mode == 0)
      row.insert(row.end(), {EntryValue(entry, "ЛицевойСчет").value_or("?"), EntryValue(entry, "Сумма").value_or("?"),
                             EntryValue(entry, "ОбщаяСуммаУдержаний").value_or("-")});
    actual.push_back(row);
  }
  const std::string shapeName = shape.name;
  // These guard the shapes themselves, so a data change that empties a shape's selection fails
  // here instead of passing vacuously.
  if (shapeName != "EmptySelection") {
    EXPECT_FALSE(selection.empty()) << "the shape selects nobody";
  }
  if (shapeName != "EmptySelection" && shapeName != "EverybodyHiredLater") {
    EXPECT_FALSE(expected.empty()) << "the shape writes no entry";
  }
  if (shapeName == "EverybodyHiredLater") {
    // Hiring everyone after the paid months leaves nets of zero, so only account opening may list
    // anyone.
    EXPECT_TRUE(expected.empty() || mode == 1);
  }
  // Sorting makes the comparison independent of order. The order of entries is checked separately
  // against the printed form.
  std::sort(expected.begin(), expected.end());
  std::sort(actual.begin(), actual.end());
  EXPECT_EQ(actual, expected);
  // The Нпп numbers must run 1, 2, 3 and so on, in the order the entries appear.
  for (size_t i = 0; i < doc.entryNumbers.size(); ++i) EXPECT_EQ(doc.entryNumbers[i], std::to_string(i + 1));
  EXPECT_EQ(doc.trailer["КоличествоЗаписей"], std::to_string(expected.size()));
  EXPECT_EQ(doc.trailer["СуммаИтого"], mode == 0 ? MoneyText(total) : "0");
  if (mode == 0) {
    EXPECT_EQ(doc.trailer["ВидЗачисления"], "01");
    int kind = firm.ReadInteger("Bank", "iIspList", 1);
    // A stored kind of zero or below is expected to appear as 1.
    EXPECT_EQ(doc.trailer["КодВидаДохода"], std::to_string(kind > 0 ? kind : 1));
  }

  // The working files: the document is the exchange file, the entries file
  // its middle.
  const std::string dir = program.ProgramDir();
  // tmp.txt must be byte-for-byte the exchange file.
  EXPECT_EQ(ReadBytes(dir + "tmp.txt"), doc.raw);
  const std::string entries = ReadBytes(dir + "man.txt"), footer = ReadBytes(dir + "pdv.txt");
  ASSERT_TRUE(Exists(dir + "man.txt") && Exists(dir + "pdv.txt"));
  // The entries file followed by the footer file must be found in the document. The next line
  // checks that this first occurrence reaches exactly to the end of the document.
  EXPECT_NE(doc.raw.find(entries + footer), std::string::npos);
  EXPECT_EQ(doc.raw.size() - doc.raw.find(entries + footer), entries.size() + footer.size());

  // Handed to the payroll library once.
  const std::string log = ReadBytes(program.BankLogPath());
  // Exactly one line, which ends with a tab, the exchange path and CR LF.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find("\t" + exchangePath + "\r\n"), std::string::npos) << log;

  // The printed form lists every selected employee, in the order the file
  // has them.
  if (auto pdf = PdfText(program.PdfPath(mode))) {
    const std::string text = Collapsed(*pdf);
    for (const ExpectedEmployee& e : selection)
      EXPECT_NE(text.find(e.surname + " " + e.name), std::string::npos) << FullName(e) << "\n" << text;
    // last moves to each match, so every entry must appear at or after the previous one. A miss
    // leaves last unchanged, so the entries after it are still checked.
    size_t last = 0;
    for (const auto& entry : doc.entries) {
      size_t at = text.find(EntryValue(entry, "Фамилия").value_or("") + " " + EntryValue(entry, "Имя").value_or(""),
                            last);
      EXPECT_NE(at, std::string::npos) << "out of order: " << EntryValue(entry, "Фамилия").value_or("");
      if (at != std::string::npos) last = at;
    }
    if (mode == 0 && !selection.empty()) {
      EXPECT_NE(text.find(PrintedAmount(total)), std::string::npos) << text;
    }
  } else {
    // Without pdftotext, only the existence of the form is checked.
    EXPECT_TRUE(Exists(program.PdfPath(mode)));
  }

  // The settings afterwards: well-formed, nothing lost, the selection saved.
  std::vector<std::string> malformed;
  // malformed receives lines that sit outside any section or have no '='.
  IniMap after = ReadIni(program.FirmIniPath(), &malformed);
  EXPECT_TRUE(malformed.empty()) << ::testing::PrintToString(malformed);
  // ReadIni upper-cases section and key names, hence the upper-case names here. Every key must
  // survive the run. Only the filter, the date and the department may change value.
  for (const auto& [section, keys] : firmBefore)
    for (const auto& [key, value] : keys) {
      ASSERT_TRUE(after[section].count(key)) << section << " " << key;
      if (key != "SFILSPIS" && key != "IDATEPP" && key != "SSHOP") {
        EXPECT_EQ(after[section][key], value) << section << " " << key;
      }
    }
  const std::string filter = Trimmed(after["MAIN"]["SFILSPIS"]);
  // Expects the filter text implied by iFilSpis as read after the run. With a missing or unknown
  // value, the fallback 3 selects everybody, "1=1".
  switch (firm.ReadInteger("Main", "iFilSpis", 3)) {
    case 0: EXPECT_EQ(filter, "INSERT = 1"); break;
    case 1: EXPECT_EQ(filter, "SHOP = \"3       \""); break;
    case 2: EXPECT_EQ(filter, "RECNO() = " + std::to_string(record)); break;
    default: EXPECT_EQ(filter, "1=1"); break;
  }
}

// For example, index 1 with mode 0 gives "AFewDozen_SalaryCredit".
std::string ShapeName(const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
  return std::string(Shapes()[static_cast<size_t>(std::get<0>(info.param))].name) +
         (std::get<1>(info.param) == 0 ? "_SalaryCredit" : "_AccountOpening");
}

// Every shape is combined with both modes, so eight shapes give sixteen cases.
INSTANTIATE_TEST_SUITE_P(Shapes, Runs,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(Shapes().size())),
                                            ::testing::Values(0, 1)),
                         ShapeName);

// Answered No: the printed form and nothing else.
TEST(RunsAnsweredNo, PrintsButWritesNoFile) {
#ifdef _WIN32
  GTEST_SKIP() << "runs the program as a POSIX child process";
#endif
  // Both modes share one program folder. An answered-No run leaves no exchange file, entries file
  // or bank log, so the second mode starts as clean as the first.
  InstalledProgram program(Sample(8, 1));
  for (int mode : {0, 1}) {
    // "no" is passed as the unattended answer.
    RunResult run = program.Run({mode == 0 ? "REESTR_BANK" : "OPEN_BANK", "1"}, "no");
    EXPECT_EQ(run.status, 0) << run.errorText;
    EXPECT_NE(run.errorText.find("-> Нет"), std::string::npos) << run.errorText;
    EXPECT_TRUE(Exists(program.PdfPath(mode)));
    EXPECT_FALSE(Exists(program.ExchangePath(mode)));
    EXPECT_FALSE(Exists(program.ProgramDir() + "man.txt"));
    EXPECT_FALSE(Exists(program.BankLogPath()));
  }
}

}  // namespace
}  // namespace sirta::e2e
