/*
 * Tests the helpers that read the employee table SPIS.DBF and the text helpers beside them. The
 * fixture writes a fresh SPIS.DBF with a UNIC of a chosen width and one DATA_IN per record. Open
 * then puts a table on its first record. Each test walks the records with Skip and checks one
 * helper result per record, and a table lacking the needed fields must raise TableError. MonthName
 * and SplitAtLastSpace are checked on Windows-1251 text, including months out of range and length
 * limits on each part.
 */
#include "tables/record_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/errors.h"
#include "sample/installation.h"
#include "support/temp_dir.h"
#include "tables/table.h"

namespace fs = std::filesystem;

namespace sirta {
namespace {

class RecordHelpersTest : public ::testing::Test {
 protected:

  // SPIS.DBF with UNIC of the given width and one record per DATA_IN.
  void WriteSpis(int unicWidth, const std::vector<std::pair<std::string, std::string>>& unicAndDate) {
    sample::TableData spis;
    spis.fileName = "SPIS.DBF";
    spis.fields = {{"UNIC", 'C', unicWidth, 0}, {"DATA_IN", 'D', 8, 0}};
    for (const auto& [unic, date] : unicAndDate) {
      auto& row = spis.AddRow();
      row.values["UNIC"] = unic;
      row.values["DATA_IN"] = date;
    }
    sample::WriteDbf(spis, (dir_ / "SPIS.DBF").string());
  }
  void Open(Table& table) {
    table.SetDirectory(dir_.string());
    table.SetFileName("SPIS.DBF");
    table.Open();
    table.First();
  }
  test::TempDir temp_{"record-helpers"};
  // temp_ is declared first, so it is built before dir_ is taken from it. The tables go into the
  // parent of its path.
  fs::path dir_ = fs::path(temp_.Path()).parent_path();
};

TEST_F(RecordHelpersTest, UnicKeyHasTheFieldWidth) {
  WriteSpis(8, {{"123", ""}, {"ABCDEFGH", ""}, {"", ""}});
  Table spis("ApTSpis");
  Open(spis);
  // UnicKey keeps the blanks up to the field width: "123" in an 8-wide field gives "123" plus five
  // spaces, and an empty UNIC gives eight spaces.
  const char* expected[] = {"123     ", "ABCDEFGH", "        "};
  for (const char* key : expected) {
    ASSERT_FALSE(spis.Eof());
    EXPECT_EQ(UnicKey(spis), key);
    spis.Skip();
  }

  // The first table is closed before SPIS.DBF is written again with a 5-wide UNIC.
  spis.Close();
  WriteSpis(5, {{"42", ""}});
  Table narrow("ApTSpis");
  Open(narrow);
  EXPECT_EQ(UnicKey(narrow), "42   ");
}

TEST_F(RecordHelpersTest, StartMonthInYear) {
  struct Case {
    const char* date;
    int month;
  } cases[] = {{"20080315", 3}, {"20051120", 1}, {"20090110", 13}, {"", 1},
               {"20080101", 1}, {"20081231", 12}, {"20071231", 1}};
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& c : cases) rows.push_back({"1", c.date});
  WriteSpis(8, rows);
  Table spis("ApTSpis");
  Open(spis);
  for (const auto& c : cases) {
    ASSERT_FALSE(spis.Eof());
    EXPECT_EQ(StartMonthInYear(spis, "2008"), c.month) << c.date;
    spis.Skip();
  }
}

TEST_F(RecordHelpersTest, MissingFieldsRaise) {
  sample::TableData other;
  other.fileName = "SPIS.DBF";
  other.fields = {{"SURNAME", 'C', 20, 0}};
  other.AddRow().values["SURNAME"] = "X";
  sample::WriteDbf(other, (dir_ / "SPIS.DBF").string());
  Table spis("ApTSpis");
  Open(spis);
  // Both helpers throw when their field is missing from the table.
  EXPECT_THROW(UnicKey(spis), TableError);
  EXPECT_THROW(StartMonthInYear(spis, "2008"), TableError);
}

TEST(MonthNameTest, NominativeNames) {
  const char* names[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                         "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
  for (int month = 1; month <= 12; ++month) EXPECT_EQ(MonthName(month), Win1251(names[month - 1]));
  // Months outside 1..12 give an empty name rather than an error.
  EXPECT_EQ(MonthName(0), "");
  EXPECT_EQ(MonthName(13), "");
}

TEST(SplitAtLastSpaceTest, Cases) {
  struct Case {
    const char* source;
    int firstMaximum, secondMaximum;
    const char* first;
    const char* second;
  } cases[] = {
      {"  г. Москва ул. Ленина  ", 255, 255, "г. Москва ул.", "Ленина"},
      {"Москва", 255, 255, "", "Москва"},
      {"   ", 255, 255, "", ""},
      {"", 255, 255, "", ""},
      {"Новая Деревня", 5, 255, "Новая", "Деревня"},
      {"Новая Деревня", 3, 255, "Нов", "Деревня"},
      {"Новая Деревня", 255, 3, "Новая", "Дер"},
      {"Новая Деревня", 0, 0, "", ""},
      {"\tМосква г\r\n", 255, 255, "Москва", "г"},
      {"a  b", 255, 255, "a ", "b"},
  };
  for (const auto& c : cases) {
    // Outer blanks, tabs and line ends are trimmed, then the text splits at its last space: "a  b"
    // gives "a " and "b". Text without a space all goes to the second part, and each part is cut
    // to its own maximum, so a limit of 3 gives "Нов".
    auto [first, second] = SplitAtLastSpace(Win1251(c.source), c.firstMaximum, c.secondMaximum);
    EXPECT_EQ(first, Win1251(c.first)) << c.source;
    EXPECT_EQ(second, Win1251(c.second)) << c.source;
  }
}

}  // namespace
}  // namespace sirta
