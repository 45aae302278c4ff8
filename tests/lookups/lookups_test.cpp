#include "lookups/lookups.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>

#include "common/paths.h"
#include "common/text_utils.h"
#include "support/installation_fixture.h"
#include "tables/catalogue.h"
#include "tables/table.h"

namespace sirta::test {
namespace {

std::string W(const char* utf8) { return Win1251(utf8); }

// --- bank choice -------------------------------------------------------------

struct BankCase {
  const char* what;
  int filBik;
  const char* bikMan;
  const char* bik1;
  const char* bik2;
  const char* bik3;
  const char* account;
  const char* expected;
};

TEST(CardAccounts, ChoiceByBankCode) {
  // Codes are compared as the table's text reads, translated from OEM.
  static const std::string cyrillic = Win1251("КБ-Ё2");
  static const std::string otherCyrillic = Win1251("КБ-Е2");
  const BankCase cases[] = {
      {"salary bank ignores the codes", 0, "222", "111", "222", "333", "ACC", "ACC"},
      {"salary bank without an account", 0, "", "111", "", "", "", ""},
      {"first match wins", 1, "222", "222", "222", "", "ACC", "ACC"},
      {"second bank", 1, "222", "111", "222", "333", "ACC", "C2"},
      {"third bank only", 1, "333", "111", "222", "333", "ACC", "C3"},
      {"no bank holds the code", 1, "999", "111", "222", "333", "ACC", ""},
      {"empty code equals an empty first code", 1, "", "", "222", "333", "ACC", "ACC"},
      {"trailing blank is not equal", 1, "222 ", "111", "222", "333", "ACC", ""},
      {"any non-zero choice is a chosen bank", 2, "333", "111", "222", "333", "ACC", "C3"},
      {"code in Cyrillic letters", 1, cyrillic.c_str(), otherCyrillic.c_str(), cyrillic.c_str(), "", "ACC", "C2"},
      {"longer code than the field's text", 1, "2222", "111", "222", "333", "ACC", ""},
  };
  sample::Installation installation = sample::MakeEmptyInstallation(2010);
  int index = 0;
  for (const BankCase& c : cases) {
    std::string unic = "U" + std::to_string(++index);
    AddEmployee(installation, {std::to_string(index), "A", "B", "C", unic});
    AddCardRow(installation, {unic, "CARD" + std::to_string(index), c.account, c.bik1, c.bik2, "C2", c.bik3, "C3"});
  }
  Installed run(installation);
  index = 0;
  for (const BankCase& c : cases) {
    ++index;
    run.context.FirmIni.WriteInteger("Bank", "iFilBik", c.filBik);
    run.context.FirmIni.WriteString("Bank", "sBikMan", c.bikMan);
    run.GoToEmployee(std::to_string(index));
    // A settings file cannot keep blanks at the end of a value.
    if (c.bikMan == std::string_view(TrimRight(c.bikMan))) {
      // the choice as it reads back from the settings file
      const IniFile& ini = run.context.FirmIni;
      EXPECT_EQ(FindCardAccountFor(run.context, ini.ReadInteger("Bank", "iFilBik", 0),
                                   ini.ReadString("Bank", "sBikMan", "")),
                c.expected)
          << c.what;
    }
    EXPECT_FALSE(run.catalogue->ApTExtSpis.IsOpen()) << c.what;
    EXPECT_EQ(FindCardAccountFor(run.context, c.filBik, c.bikMan), c.expected) << c.what;
    EXPECT_EQ(SalaryAccount(run.context), c.account) << c.what;
    EXPECT_EQ(CardNumber(run.context), "CARD" + std::to_string(index)) << c.what;
    EXPECT_FALSE(run.catalogue->ApTExtSpis.IsOpen()) << c.what;
  }
}

// --- finding the employee's record -------------------------------------------

// A: two records (the first counts), B: a card number that begins with B's
// UNIC on C's record, D: none, E: no UNIC, beside a record without UNIC.
sample::Installation KeyedInstallation() {
  sample::Installation installation = sample::MakeEmptyInstallation(2010);
  AddEmployee(installation, {"1", "A", "A", "A", "00000001"});
  AddEmployee(installation, {"2", "B", "B", "B", "00000002"});
  AddEmployee(installation, {"3", "C", "C", "C", "00000003"});
  AddEmployee(installation, {"4", "D", "D", "D", "00000004"});
  AddEmployee(installation, {"5", "E", "E", "E", ""});
  AddCardRow(installation, {"00000003", "000000021234", "ACC-C", "044", "", "", "", ""});
  AddCardRow(installation, {"00000001", "CARD-A", "ACC-A", "044", "", "", "", ""});
  AddCardRow(installation, {"", "CARD-NOBODY", "ACC-NOBODY", "044", "", "", "", ""});
  AddCardRow(installation, {"00000002", "CARD-B", "ACC-B", "00000001", "", "", "", ""});
  AddCardRow(installation, {"00000001", "CARD-A2", "ACC-A2", "044", "", "", "", ""});
  auto addAnk = [&](const char* unic, const char* address, const char* birthPlace, const char* issued) {
    sample::Row& row = installation.ank.AddRow();
    row.values["UNIC"] = unic;
    row.values["FT_ADRESS"] = address;
    row.values["MBD"] = birthPlace;
    row.values["PSP_DATE"] = issued;
  };
  addAnk("00000003", "ADR-C", "MBD-C", "20050302");
  addAnk("", "ADR-NOBODY", "MBD-NOBODY", "20010101");
  addAnk("00000002", "ADR-B", "MBD-B", "20000115");
  addAnk("00000001", "ADR-A", "MBD-A", "");
  return installation;
}

struct IndexVariant {
  const char* what;
  const char* extKey;  // nullptr: no index file
  const char* ankKey;
};

class RecordByUnic : public ::testing::TestWithParam<IndexVariant> {};

TEST_P(RecordByUnic, GivesWhatAnIndexOnUnicGives) {
  sample::Installation installation = KeyedInstallation();
  installation.extSpisIndexes.clear();
  installation.ankIndexes.clear();
  if (GetParam().extKey) installation.extSpisIndexes.push_back({"ext_spis.ntx", GetParam().extKey, false});
  if (GetParam().ankKey) installation.ankIndexes.push_back({"ank.ntx", GetParam().ankKey, false});
  Installed run(installation);
  Table& ank = run.catalogue->ApTAnk;

  struct Expected {
    const char* tab;
    const char* account;
    const char* card;
    const char* address;
    const char* birthPlace;
    DayNumber issued;
  };
  const Expected expected[] = {
      {"1", "ACC-A", "CARD-A", "ADR-A", "MBD-A", 0},
      {"2", "ACC-B", "CARD-B", "ADR-B", "MBD-B", ToDayNumber(2000, 1, 15)},
      {"3", "ACC-C", "000000021234", "ADR-C", "MBD-C", ToDayNumber(2005, 3, 2)},
      {"4", "", "", "", "", 0},
      {"5", "", "", "", "", 0},
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (const Expected& e : expected) {
      run.GoToEmployee(e.tab);
      EXPECT_EQ(SalaryAccount(run.context), e.account) << e.tab;
      EXPECT_EQ(CardNumber(run.context), e.card) << e.tab;
      EXPECT_EQ(AnkFieldText(run.context, ank, "FT_ADRESS"), e.address) << e.tab;
      ASSERT_TRUE(ank.IsOpen());
      // The questionnaire stays on the employee's record (blank when none).
      EXPECT_EQ(ank.FieldText("MBD"), e.birthPlace) << e.tab;
      EXPECT_EQ(AnkFieldDate(run.context, ank, "PSP_DATE"), e.issued) << e.tab;
      EXPECT_FALSE(ank.IsOpen());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(IndexFiles, RecordByUnic,
                         ::testing::Values(IndexVariant{"KeyedOnUnic", "UNIC", "UNIC"},
                                           IndexVariant{"Missing", nullptr, nullptr},
                                           IndexVariant{"KeyedOnOtherText", "BNK_CARD", "FT_ADRESS"},
                                           IndexVariant{"KeyedOnBankCode", "BIK_1", "MBD"}),
                         [](const auto& info) { return std::string(info.param.what); });

// Thousands of employees whose UNICs share long beginnings; the first of two
// card records with one UNIC is the one read.
TEST(CardAccounts, LargeRegisterFindsEveryEmployee) {
  sample::Installation installation = sample::MakeEmptyInstallation(2010);
  const int count = 3000;
  for (int i = 1; i <= count; ++i) {
    std::string unic = "U" + PadLeft(std::to_string(i), 6, '0');
    AddEmployee(installation, {std::to_string(i), "A", "B", "C", unic});
    AddCardRow(installation, {unic, "CARD" + std::to_string(i), "ACC" + std::to_string(i), "", "", "", "", ""});
    if (i % 500 == 0) AddCardRow(installation, {unic, "LATER", "LATER", "", "", "", "", ""});
  }
  Installed run(installation);
  LookupPass pass(run.context);
  for (int i : {1, 2, 499, 500, 1024, 1025, 2047, 2999, 3000}) {
    run.GoToEmployee(std::to_string(i));
    EXPECT_EQ(SalaryAccount(run.context), "ACC" + std::to_string(i)) << i;
    EXPECT_EQ(CardNumber(run.context), "CARD" + std::to_string(i)) << i;
  }
}

// Two runs in one process, each over its own installation, with their passes
// over the employees interleaved: each reads its own cards, and one run's
// reading of its files does not make the other's answers look stale.
TEST(CardAccounts, TwoRunsInOneProcessKeepTheirOwnCards) {
  auto installationWith = [](const std::string& account) {
    sample::Installation installation = sample::MakeEmptyInstallation(2010);
    AddEmployee(installation, {"1", "A", "B", "C", "U1"});
    AddCardRow(installation, {"U1", "CARD-" + account, "ACC-" + account, "", "", "", "", ""});
    return installation;
  };
  Installed first(installationWith("FIRST"));
  Installed second(installationWith("SECOND"));
  LookupPass firstPass(first.context);
  LookupPass secondPass(second.context);
  first.GoToEmployee("1");
  EXPECT_EQ(SalaryAccount(first.context), "ACC-FIRST");
  const std::uint64_t firstGeneration = CardLookupsGeneration(first.context);
  EXPECT_NE(firstGeneration, 0u);
  for (int round = 0; round < 2; ++round) {
    second.GoToEmployee("1");
    EXPECT_EQ(SalaryAccount(second.context), "ACC-SECOND") << round;
    EXPECT_EQ(CardNumber(second.context), "CARD-SECOND") << round;
    first.GoToEmployee("1");
    EXPECT_EQ(SalaryAccount(first.context), "ACC-FIRST") << round;
    EXPECT_EQ(CardNumber(first.context), "CARD-FIRST") << round;
  }
  EXPECT_EQ(CardLookupsGeneration(first.context), firstGeneration);
  EXPECT_TRUE(CardLookupsCurrent(first.context));
  EXPECT_TRUE(CardLookupsCurrent(second.context));
}

TEST(CardAccounts, ChangedFileIsReadAgain) {
  sample::Installation installation = KeyedInstallation();
  Installed run(installation);
  run.GoToEmployee("2");
  EXPECT_EQ(SalaryAccount(run.context), "ACC-B");
  installation.extSpis.Set(3, "BNK_SCHET", "ACC-B-NEW");
  run.Rewrite(installation);
  run.GoToEmployee("2");
  EXPECT_EQ(SalaryAccount(run.context), "ACC-B-NEW");
}

// Another workstation puts a new card table and a new questionnaire table in
// place by a rename; the new files have the old ones' size and time, only
// the file itself is another one.
TEST(CardAccounts, FileReplacedByRenameWithSameSizeAndTimeIsReadAgain) {
  sample::Installation installation = KeyedInstallation();
  installation.ankIndexes.clear();
  Installed run(installation);
  Table& ank = run.catalogue->ApTAnk;
  run.GoToEmployee("2");
  ASSERT_EQ(SalaryAccount(run.context), "ACC-B");
  ASSERT_EQ(AnkFieldText(run.context, ank, "FT_ADRESS"), "ADR-B");

  auto replace = [](const sample::TableData& table, const Table& open) {
    const std::string path = ResolvePath(WithTrailingSeparator(open.Directory()) + open.FileName());
    const std::string fresh = path + ".new";
    sample::WriteDbf(table, fresh);
    ASSERT_EQ(std::filesystem::file_size(fresh), std::filesystem::file_size(path));
    std::filesystem::last_write_time(fresh, std::filesystem::last_write_time(path));
    std::filesystem::rename(fresh, path);
  };
  installation.extSpis.Set(3, "BNK_SCHET", "ACC-X");  // as long as "ACC-B"
  installation.ank.Set(0, "UNIC", "00000002");        // B's and C's questionnaires trade places
  installation.ank.Set(2, "UNIC", "00000003");
  replace(installation.extSpis, run.catalogue->ApTExtSpis);
  replace(installation.ank, ank);
  ank.Close();  // the questionnaire table stays open; the run opens it again
  ank.Open();

  run.GoToEmployee("2");
  EXPECT_EQ(SalaryAccount(run.context), "ACC-X");
  EXPECT_EQ(AnkFieldText(run.context, ank, "FT_ADRESS"), "ADR-C");
}

// Within a pass of the report the files are checked once; a change made
// between two passes is seen by the second, for the cards and for the
// questionnaire, whatever its index (its records trade places).
class ChangeBetweenPasses : public ::testing::TestWithParam<const char*> {};

TEST_P(ChangeBetweenPasses, IsSeen) {
  sample::Installation installation = KeyedInstallation();
  installation.ankIndexes = {{"ank.ntx", GetParam(), false}};
  Installed run(installation);
  Table& ank = run.catalogue->ApTAnk;
  const struct {
    const char* account;
    bool swapped;  // B's questionnaire on C's record and the other way round
    const char* address;
  } versions[] = {{"ACC-B", false, "ADR-B"}, {"ACC-B-2", true, "ADR-C"}, {"ACC-B-3", false, "ADR-B"}};
  for (const auto& v : versions) {
    installation.extSpis.Set(3, "BNK_SCHET", v.account);
    installation.ank.Set(0, "UNIC", v.swapped ? "00000002" : "00000003");
    installation.ank.Set(2, "UNIC", v.swapped ? "00000003" : "00000002");
    run.Rewrite(installation);
    LookupPass pass(run.context);
    for (const char* tab : {"1", "2"}) {
      const bool isB = tab == std::string("2");
      run.GoToEmployee(tab);
      EXPECT_EQ(SalaryAccount(run.context), isB ? v.account : "ACC-A") << v.account;
      EXPECT_EQ(AnkFieldText(run.context, ank, "FT_ADRESS"), isB ? v.address : "ADR-A") << v.account;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AnkIndex, ChangeBetweenPasses, ::testing::Values("UNIC", "MBD"));

// The questionnaire is left on the employee's record in the order of its
// index: the next record in UNIC order follows it.
TEST(Questionnaire, StaysOnTheRecordInIndexOrder) {
  sample::Installation installation = KeyedInstallation();
  installation.ankIndexes = {{"ank.ntx", "UNIC", false}};
  Installed run(installation);
  Table& ank = run.catalogue->ApTAnk;
  LookupPass pass(run.context);
  run.GoToEmployee("1");
  EXPECT_EQ(AnkFieldText(run.context, ank, "FT_ADRESS"), "ADR-A");
  ASSERT_EQ(ank.Order(), 1);
  ank.Skip();
  EXPECT_EQ(ank.FieldText("FT_ADRESS"), "ADR-B");
  run.GoToEmployee("3");
  EXPECT_EQ(AnkFieldText(run.context, ank, "FT_ADRESS"), "ADR-C");
  ank.Skip(-1);
  EXPECT_EQ(ank.FieldText("FT_ADRESS"), "ADR-B");
}

}  // namespace
}  // namespace sirta::test
