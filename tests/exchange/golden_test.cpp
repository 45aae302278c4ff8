// The exchange files of small installations, compared byte for byte with the
// expected files kept in golden/ (Windows-1251, CR LF), checked by xmllint
// and read back against the rows they were made from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/codepage.h"
#include "exchange/support/exchange_fixture.h"

namespace fs = std::filesystem;

namespace sirta::exchange_test {
namespace {

// Converts a UTF-8 literal to Windows-1251, the code page of the produced documents and of the
// values `Entries` returns, so comparisons are made byte for byte.
std::string W(const char* utf8) { return Win1251(utf8); }

// Keeps the produced file for review next to the other test artefacts.
std::string KeepForReview(const std::string& name, const std::string& bytes) {
  // `create_directories` gets an error code, so a failure does not throw; the write below then
  // fails silently, and the path is still returned for the failure message.
  const fs::path dir = fs::path(SIRTA_TEST_OUTPUT_DIR) / "exchange";
  std::error_code error;
  fs::create_directories(dir, error);
  const fs::path path = dir / name;
  // Binary mode keeps the CR LF line ends exactly as produced.
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

// `ASSERT_TRUE` here returns only from this helper, not from the calling test. The checks run in
// order: lint, then the comparison, then keeping the file only when there is a difference.
void ExpectGolden(const std::string& goldenName, const std::string& producedPath) {
  ASSERT_TRUE(fs::exists(producedPath)) << producedPath;
  const std::string produced = ReadBytes(producedPath);
  EXPECT_EQ(XmlLintComplaint(producedPath), "");
  const fs::path golden = fs::path(SIRTA_SOURCE_DIR) / "tests" / "exchange" / "golden" / goldenName;
  const std::string expected = ReadBytes(golden.string());
  // Both sides are normalised, so the golden file must carry the GUID and formation-date
  // attributes too. Only their values are blanked, so a difference elsewhere in those tags still
  // fails.
  const std::string difference = DescribeDifference(Normalised(expected), Normalised(produced));
  if (!difference.empty()) {
    // `ADD_FAILURE` rather than `EXPECT_EQ`, so the message can carry the short difference and the
    // kept file's path instead of two whole documents.
    ADD_FAILURE() << goldenName << " differs from " << golden.string() << "\n"
                  << difference << "produced file kept as " << KeepForReview(goldenName, produced);
  }
}

// Salary credit: amounts skipped at zero, below half a kopeck and negative;
// ties of the fourth decimal; withholdings; no account; characters that need
// escaping; a register number and office code cut for the file name; the
// branch code written whole (the opening list cuts it to four).
TEST(ExchangeGolden, SalaryCreditEdges) {
  sample::Installation inst = BaseInstallation();
  SetOrganisation(inst, {{"NAME", "ООО \"Ромашка & Co\" <Юг>"}, {"INN", "7701234567"}});
  auto& ini = inst.firmIni;
  ini.Set("BankAlfa", "sOtdBank", "123456");
  ini.Set("BankAlfa", "sFilBank", "004217");
  ini.Set("BankAlfa", "sKodFirm", W("Д-15/7"));
  ini.Set("BankAlfa", "sNomShet", "40702810000000000001");
  ini.Set("BankAlfa", "sBIK", "044525593");
  ini.Set("Bank", "sNomReestr", "7");
  // The path here ends with a separator, but `AccountOpeningEdges` sets it without one. Both tests
  // expect the file in `ExchangeDir()`.
  ini.Set("Bank", "sPathBank", "%PROGRAMDIR%exchange\\");
  ini.Set("Bank", "iIspList", "3");
  ini.Set("Main", "iDateSost", "40268");
  ini.Set("Main", "iLastMes", "3");

  // The returned physical record number is the key of the library's `amounts` and `deductions`
  // below.
  const auto a = AddEmployee(inst, {.tabNumber = "1", .surname = "Алексеев", .name = "Иван", .patronymic = "Петрович"});
  const auto b = AddEmployee(inst, {.tabNumber = "2", .surname = "Борисова", .name = "Анна", .patronymic = "Сергеевна"});
  const auto c = AddEmployee(inst, {.tabNumber = "3", .surname = "Васильев", .name = "Олег", .patronymic = "Ильич"});
  const auto d = AddEmployee(inst, {.tabNumber = "4", .surname = "Григорьев", .name = "Пётр", .patronymic = ""});
  const auto e = AddEmployee(inst, {.tabNumber = "5", .surname = "Иванов & сын", .name = "Лев", .patronymic = "<ООО>"});
  const auto f = AddEmployee(inst, {.tabNumber = "6", .surname = "Петров", .name = "Пётр", .patronymic = "Петрович"});
  AddCardAccount(inst, "1", "40817810000000000001");
  AddCardAccount(inst, "5", "40817810000000000005");

  ExchangeRun run(inst);
  // Six amounts are given: `a` has an ordinary sum, `b` zero, `c` and `e` the tie 10.005, `d`
  // 0.004, and `f` a negative sum. The read-back expects only `a`, `c` and `e` as entries.
  run.library.amounts = {{a, *Money::Parse("12345.6")}, {b, Money()},
                     {c, *Money::Parse("10.005")}, {d, *Money::Parse("0.004")},
                     {e, *Money::Parse("10.005")}, {f, *Money::Parse("-100")}};
  // Withholdings are also given for `c` (below half a kopeck) and `e` (negative). How they are
  // written is held only by the golden file.
  run.library.deductions = {{a, *Money::Parse("1500")}, {c, *Money::Parse("0.004")}, {e, *Money::Parse("-5")}};
  run.Write(0);

  // The expected names pair settings with the file name. Here `sOtdBank` "123456" and `sNomReestr`
  // "7" give "1234007z". In the opening test, "123456" and "12345" give "1234123o".
  const std::string path = run.ExchangeDir() + "1234007z.XML";
  ExpectGolden("salary_edges.XML", path);
  // Exactly one file is handed over, and it is the one checked.
  ASSERT_EQ(run.library.handedOver, std::vector<std::string>{path});
  // No message was shown to the user for any of the edge cases.
  EXPECT_TRUE(run.ui.messages.empty());

  // Read back: the entries are the employees with an amount, numbered
  // without gaps, and the control sums are those of the written entries.
  const std::string document = ReadBytes(path);
  const auto entries = Entries(document);
  ASSERT_EQ(entries.size(), 3u);
  // The surnames are in the order of the physical records. "Иванов & сын" is escaped in the file,
  // and `Entries` decodes it back.
  const std::vector<std::string> surnames = {W("Алексеев"), W("Васильев"), W("Иванов & сын")};
  Money sum;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The "@Нпп" key is the attribute of the employee's start tag, so the numbers must run 1, 2, 3
    // with the skipped employees leaving no gap.
    EXPECT_EQ(entries[i].at("@" + W("Нпп")), std::to_string(i + 1));
    EXPECT_EQ(entries[i].at(W("Фамилия")), surnames[i]);
    sum += *Money::Parse(entries[i].at(W("Сумма")));
  }
  EXPECT_EQ(entries[2].at(W("Отчество")), W("<ООО>"));
  // The total must equal the sum of the written entries, which would not hold if a skipped amount
  // were counted.
  EXPECT_EQ(*Money::Parse(FirstValue(document, W("СуммаИтого"))), sum);
  EXPECT_EQ(FirstValue(document, W("КоличествоЗаписей")), "3");
}

// Nothing set anywhere and nobody selected: the defaults, an empty list.
TEST(ExchangeGolden, SalaryCreditDefaultsEmptySelection) {
  sample::Installation inst = BaseInstallation();
  AddEmployee(inst, {.tabNumber = "1", .surname = "Алексеев", .name = "Иван", .patronymic = "Петрович"});
  ExchangeRun run(inst, "TAB_N = \"NOBODY\"");
  // The amount for record 1 is present but unused, because the filter excludes that employee.
  run.library.amounts = {{1, Money::FromRoubles(100)}};
  run.Write(0);

  // With no `sPathBank` set, the file is expected in the program directory itself, and with the
  // default name parts.
  const std::string path = run.ProgramDir() + "0000001z.XML";
  ExpectGolden("salary_empty.XML", path);
  const std::string document = ReadBytes(path);
  // This is checked on the raw document because `Normalised` blanks this attribute before the
  // golden comparison.
  EXPECT_NE(document.find(W("ДатаФормирования=\"1899-12-30\"")), std::string::npos);
  EXPECT_EQ(run.library.handedOver, std::vector<std::string>{path});
  EXPECT_TRUE(run.library.visited.empty());
}

// Account opening: every employee, passports long and short, questionnaire
// full, partial and missing, the federal cities, repeated district, town and
// locality, a street without a blank, the embossed name with a quote.
TEST(ExchangeGolden, AccountOpeningEdges) {
  sample::Installation inst = BaseInstallation();
  auto& ini = inst.firmIni;
  ini.Set("BankAlfa", "sOtdBank", "123456");
  ini.Set("BankAlfa", "sFilBank", "004217");
  ini.Set("Bank", "sNomReestr", "12345");
  ini.Set("Bank", "sPathBank", "%PROGRAMDIR%exchange");
  ini.Set("Main", "iDateSost", "40268");

  AddEmployee(inst, {.tabNumber = "1", .surname = "Алексеев", .name = "Иван", .patronymic = "Петрович",
                     .passport = "45 01 123456", .birthDate = "19751231", .male = true, .postcode = "123456",
                     .region = "77", .town = "Москва г", .street = "Ленина ул", .house = "5", .building = "2",
                     .flat = "17"});
  AddQuestionnaire(inst, "1", {.issuedBy = "ОВД Арбат, г. Москва", .departmentCode = "770-001",
                               .issueDate = "20050610", .birthCountry = "Россия",
                               .birthRegion = "Московская обл", .birthDistrict = "Клинский р-н",
                               .birthLocality = "Клин г"});
  AddEmployee(inst, {.tabNumber = "2", .surname = "Борисова", .name = "Анна", .patronymic = "Сергеевна",
                     .passport = "4502", .male = false, .region = "50", .district = "Клин г", .town = "Клин г",
                     .locality = "Клин г", .street = "Арбат", .house = "", .building = " "});
  AddQuestionnaire(inst, "2", {.departmentCode = " ", .birthCountry = "Россия"});
  AddEmployee(inst, {.tabNumber = "3", .surname = "Иванов & сын", .name = "Ли\"за", .patronymic = "",
                     .region = "50", .district = "Одинцовский р-н", .town = "Одинцово г",
                     .locality = "Одинцовский р-н", .street = "Мира ул", .house = "10", .flat = "3"});
  AddEmployee(inst, {.tabNumber = "4", .surname = "Щукин", .name = "Юрий", .patronymic = "Ёлкин",
                     .region = "78", .district = "Санкт-Петербург г", .town = "Санкт-Петербург г",
                     .locality = "Песочный п", .street = "Невский пр-кт", .house = "1"});

  ExchangeRun run(inst);
  // Region codes map to the names the library returns. Codes 77 and 78 are the federal cities of
  // this test.
  run.library.regions = {{"77", W("Москва г")}, {"50", W("Московская обл")}, {"78", W("Санкт-Петербург г")}};
  // Mode 1 writes the account-opening document; mode 0 above writes the salary credit.
  run.Write(1);

  const std::string path = run.ExchangeDir() + "1234123o.XML";
  ExpectGolden("opening_edges.XML", path);
  EXPECT_EQ(run.library.handedOver, std::vector<std::string>{path});

  const auto entries = Entries(ReadBytes(path));
  ASSERT_EQ(entries.size(), 4u);
  const auto& first = entries[0];
  EXPECT_EQ(first.at(W("УдостоверениеЛичности/Серия")), "45 01");
  EXPECT_EQ(first.at(W("УдостоверениеЛичности/Номер")), "123456");
  // The comma of `issuedBy` is expected as a blank, which leaves two blanks before "г.".
  EXPECT_EQ(first.at(W("УдостоверениеЛичности/КемВыдан")), W("ОВД Арбат  г. Москва"));
  // `AddQuestionnaire` stores `birthRegion` in MR_DISTR; this element is expected to carry it.
  EXPECT_EQ(first.at(W("МестоРождения/Регион/РегионНазвание")), W("Московская обл"));
  EXPECT_EQ(first.at(W("МестоРождения/Район/РайонНазвание")), W("Клинский р-н"));
  EXPECT_EQ(first.at(W("АдресПрописки/Индекс")), "123456");
  // The first employee's town is the federal city of region 77, so no town element is expected.
  EXPECT_EQ(first.count(W("АдресПрописки/Город/ГородНазвание")), 0u);
  // No telephone is given anywhere, and the element is expected filled with ten zeros.
  EXPECT_EQ(first.at(W("РабочийТелефон")), "0000000000");
  const auto& second = entries[1];
  EXPECT_EQ(second.at(W("Пол")), W("Ж"));
  // The short passport "4502" is expected to give an empty number.
  EXPECT_EQ(second.at(W("УдостоверениеЛичности/Номер")), "");
  // A department code of a single blank is expected to leave out the element.
  EXPECT_EQ(second.count(W("УдостоверениеЛичности/КодПодразделения")), 0u);
  EXPECT_EQ(second.count(W("МестоРождения/Страна/СтранаНазвание")), 0u);
  EXPECT_EQ(second.at(W("АдресПрописки/Город/ГородНазвание")), W("Клин"));
  EXPECT_EQ(second.count(W("АдресПрописки/Район/РайонНазвание")), 0u);
  // "Арбат" has no blank, so the street name is expected empty and the whole text goes to the
  // abbreviation.
  EXPECT_EQ(second.at(W("АдресПрописки/Улица/УлицаНазвание")), "");
  EXPECT_EQ(second.at(W("АдресПрописки/Улица/УлицаСокращение")), W("Арбат"));
  // The `Employee` default postcode "0" is expected to give an empty index.
  EXPECT_EQ(second.at(W("АдресПрописки/Индекс")), "");
  // The quote survives into the embossed name. `AttributeOf` decodes `&quot;` before the
  // comparison.
  EXPECT_EQ(AttributeOf(entries[2].at(W("ЭмбоссированныйТекст")), W("Поле1")), "LI\"ZA");
  EXPECT_EQ(entries[2].at(W("Фамилия")), W("Иванов & сын"));
  // The fourth employee has no questionnaire, so the issue date is expected as 1899-12-30.
  EXPECT_EQ(entries[3].at(W("УдостоверениеЛичности/ДатаВыдачи")), "1899-12-30");
  // "Щукин" is expected transliterated as "SHCHUKIN".
  EXPECT_EQ(AttributeOf(entries[3].at(W("ЭмбоссированныйТекст")), W("Поле2")), "SHCHUKIN");
}

}  // namespace
}  // namespace sirta::exchange_test
