// The table as the program uses it: reading fields, walking, deleted records,
// translation, filters, positioning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "common/codepage.h"
#include "common/errors.h"
#include "support/temp_dir.h"
#include "tables/support/table_fixture.h"
#include "tables/table.h"

namespace sirta {
namespace {

using test::PeopleTable;
using test::TempDir;

// Each test writes its tables into its own temporary directory and opens them through OpenPeople,
// which always names PEOPLE.DBF whatever was written under that name.
class TableTest : public ::testing::Test {
 protected:
  void Write(const sample::TableData& data) { sample::WriteDbf(data, dir.File(data.fileName)); }
  void OpenPeople(Table& table) {
    table.SetDirectory(dir.Path());
    table.SetFileName("people.dbf");  // another letter case than on disk
    table.Open();
    // Translation is switched on after Open. With it, text fields read as Windows-1251; without
    // it, the stored code page 866 bytes come back, as the first test shows.
    table.SetTranslation(true);
  }
  // Record numbers in the order First and Skip visit them, so the current filter and the deleted
  // flags decide what is collected; the table is left at end of table.
  std::vector<long> Walk(Table& table) {
    std::vector<long> numbers;
    for (table.First(); !table.Eof(); table.Skip()) numbers.push_back(table.RecNo());
    return numbers;
  }
  TempDir dir;
};

TEST_F(TableTest, ReadsEveryKindOfFieldAndTranslatesCyrillic) {
  Write(PeopleTable({Win1251("Иванов"), Win1251("Ёлкина")}));
  Table table("ApTPeople");
  OpenPeople(table);
  ASSERT_FALSE(table.Eof());
  EXPECT_EQ(table.FieldText("SURNAME"), Win1251("Иванов"));
  EXPECT_EQ(table.FieldText("surname"), Win1251("Иванов"));
  EXPECT_EQ(table.FieldText("TAB_N"), "1");
  // SUMMA of row 0 is 1000.25, held as 10002500 ticks, so one tick is a ten-thousandth.
  EXPECT_EQ(table.FieldMoney("SUMMA"), Money::FromTicks(10002500));
  EXPECT_DOUBLE_EQ(table.FieldNumber("SUMMA"), 1000.25);
  // The integer reading drops the fraction here: 1000.25 gives 1000.
  EXPECT_EQ(table.FieldInteger("SUMMA"), 1000);
  EXPECT_EQ(table.FieldDate("BORN"), ToDayNumber(1980, 1, 1));
  EXPECT_TRUE(table.FieldLogical("REZIDENT"));
  EXPECT_EQ(table.FieldWidth("SURNAME"), 25);
  table.Skip();
  EXPECT_EQ(table.FieldText("SURNAME"), Win1251("Ёлкина"));
  EXPECT_FALSE(table.FieldLogical("REZIDENT"));
  table.SetTranslation(false);
  EXPECT_EQ(table.FieldText("SURNAME"), AnsiToOem(Win1251("Ёлкина")));
}

TEST_F(TableTest, DeletedRecordsAreNeverVisited) {
  auto data = PeopleTable({"A", "B", "C", "D"});
  data.rows[0].deleted = true;
  data.rows[2].deleted = true;
  Write(data);
  Table table("ApTPeople");
  OpenPeople(table);
  // Rows 0 and 2 are records 1 and 3, so only records 2 and 4 are walked, and RecordCount counts
  // just those.
  EXPECT_EQ(Walk(table), (std::vector<long>{2, 4}));
  EXPECT_EQ(table.RecordCount(), 2);
}

TEST_F(TableTest, FiltersSelectRecords) {
  Write(PeopleTable({"A", "B", "C", "D", "E", "F", "G"}));
  Table table("ApTPeople");
  OpenPeople(table);
  struct Case {
    const char* filter;
    std::vector<long> records;
  };
  // INSERT is 1 for rows 0, 3 and 6, and REZIDENT is false only on odd rows, so the AND case keeps
  // record 4 alone. SUMMA above 1004.25 holds for records 6 and 7, and A and B lie inside "AB" for
  // records 1 and 2. The SHOP cases expect = to compare only as far as the right operand (an empty
  // one matches all rows, "1" matches "12"), and == to need equal text.
  const Case cases[] = {
      {"INSERT = 1", {1, 4, 7}},
      {"SHOP = \"12      \"", {1, 3, 5, 7}},
      {"SHOP = \"1\"", {1, 3, 5, 7}},
      {"SHOP = \"\"", {1, 2, 3, 4, 5, 6, 7}},
      {"SHOP == \"12\"", {}},
      {"RECNO() = 5", {5}},
      {"1=1", {1, 2, 3, 4, 5, 6, 7}},
      {"", {1, 2, 3, 4, 5, 6, 7}},
      {"INSERT = 1 .AND. .NOT. REZIDENT", {4}},
      {"SUMMA > 1004.25 .OR. TRIM(SURNAME) $ \"AB\"", {1, 2, 6, 7}},
      {"DTOS(BORN) = \"19800103\"", {3}},
  };
  // One table serves all cases: each SetFilter replaces the previous filter, and RecordCount must
  // agree with the walk.
  for (const auto& c : cases) {
    table.SetFilter(c.filter);
    EXPECT_EQ(Walk(table), c.records) << c.filter;
    EXPECT_EQ(table.RecordCount(), static_cast<long>(c.records.size())) << c.filter;
  }
}

TEST_F(TableTest, InvalidFilterIsRejectedAndTheOldOneKept) {
  Write(PeopleTable({"A", "B", "C"}));
  Table table("ApTPeople");
  OpenPeople(table);
  table.SetFilter("RECNO() = 2");
  // The bad texts are a lone character field, an unknown field, a missing operand, text compared
  // with a number, unbalanced parentheses both ways, and a function call that is not accepted;
  // each error message must contain the rejected text.
  for (const char* bad : {"SHOP", "NOFIELD = 1", "INSERT = ", "SHOP = 1", "(1=1", "1=1)", "FERASE(\"x\")"}) {
    try {
      table.SetFilter(bad);
      // Reached only when SetFilter accepted the bad text.
      ADD_FAILURE() << bad;
    } catch (const TableError& error) {
      EXPECT_NE(std::string(error.what()).find(bad), std::string::npos) << error.what();
    }
  }
  // The failed calls left the earlier filter in force, both as text and in the walk.
  EXPECT_EQ(table.Filter(), "RECNO() = 2");
  EXPECT_EQ(Walk(table), (std::vector<long>{2}));
}

TEST_F(TableTest, FieldsReadByPositionMatchFieldsReadByName) {
  // A long value first, so that the reused buffer must shrink for the next.
  Write(PeopleTable({Win1251("Константинопольская-Ёлкина"), Win1251("Ёж"), "", "  Pad"}));
  Table table("ApTPeople");
  OpenPeople(table);
  // OpenSerial must change with every Open, as is checked after reopening below.
  const std::uint64_t opened = table.OpenSerial();
  EXPECT_EQ(table.FieldIndex("NOSUCH"), -1);
  EXPECT_EQ(table.FieldIndex("surname"), table.FieldIndex("SURNAME"));
  // The buffer starts non-empty, so a read that failed to replace it would show.
  std::string buffer = "left over";
  for (bool translate : {true, false}) {
    table.SetTranslation(translate);
    // The break comes after the field loop, so the blank end-of-table row is compared as well as
    // each record.
    for (table.First();; table.Skip()) {
      for (const std::string& name : table.FieldNames()) {
        table.FieldTextAt(table.FieldIndex(name), buffer);
        EXPECT_EQ(buffer, table.FieldText(name)) << name << " at record " << table.RecNo();
      }
      if (table.Eof()) break;
    }
  }
  // Indexes outside the field list throw rather than read.
  EXPECT_THROW(table.FieldTextAt(99, buffer), TableError);
  EXPECT_THROW(table.FieldTextAt(-1, buffer), TableError);
  table.Open();
  EXPECT_NE(table.OpenSerial(), opened);
  table.Close();
  // After Close, names no longer resolve and positional reads throw.
  EXPECT_EQ(table.FieldIndex("SURNAME"), -1);
  EXPECT_THROW(table.FieldTextAt(0, buffer), TableError);
}

TEST_F(TableTest, AFieldOfARecordReadAloneReadsAsAfterGoTo) {
  auto data = PeopleTable({Win1251("Ёлкина"), "B", Win1251("Щукин"), ""});
  data.rows[1].deleted = true;  // GoTo reaches deleted records too
  Write(data);
  Table walked("ApTPeople");
  Table jumped("ApTPeople2");
  OpenPeople(walked);
  OpenPeople(jumped);
  walked.GoTo(2);
  const int surname = walked.FieldIndex("SURNAME");
  std::string text = "left over";
  for (bool translate : {true, false}) {
    walked.SetTranslation(translate);
    jumped.SetTranslation(translate);
    // Records 5, 0 and -1 lie outside the four records. GoTo there leaves jumped at end of table,
    // so FieldTextOfRecord must return false and give the blank text that jumped then reads.
    for (long record : {1L, 2L, 3L, 4L, 5L, 0L, -1L}) {
      jumped.GoTo(record);
      EXPECT_EQ(walked.FieldTextOfRecord(record, surname, text), !jumped.Eof()) << record;
      EXPECT_EQ(text, jumped.FieldText("SURNAME")) << record << " " << translate;
    }
    EXPECT_EQ(walked.RecNo(), 2);  // the table stays where it stood
  }
  EXPECT_THROW(walked.FieldTextOfRecord(1, 99, text), TableError);
  // Numbers by position read as by name, errors and end of table included.
  const int summa = walked.FieldIndex("SUMMA");
  // Record 5 is past the end, so both forms must give the end-of-table values there.
  for (long record : {1L, 3L, 5L}) {
    walked.GoTo(record);
    EXPECT_EQ(walked.FieldMoneyAt(summa), walked.FieldMoney("SUMMA")) << record;
    EXPECT_EQ(walked.FieldIntegerAt(summa), walked.FieldInteger("SUMMA")) << record;
  }
  // A negative index throws for numbers as it does for text, and so does any read after Close.
  EXPECT_THROW(walked.FieldMoneyAt(-1), TableError);
  walked.Close();
  EXPECT_THROW(walked.FieldIntegerAt(summa), TableError);
}

// A walk in file order reads its records in blocks; a record that ends in a
// zero byte (as the zeros past the end of a file cut short would) is read
// from the file itself, and the walk goes on.
TEST_F(TableTest, WalkInFileOrderReadsEveryRecordAsStored) {
  std::vector<std::string> names;
  for (int i = 1; i <= 500; ++i) names.push_back("N" + std::to_string(i));
  auto data = PeopleTable(names);
  // Row 299 is record 300, which is deleted and so missing from the walk.
  data.rows[299].deleted = true;
  Write(data);
  std::string bytes = test::ReadBytes(dir.File(data.fileName));
  // The DBF header keeps the header length at bytes 8 and 9 and the record length at bytes 10 and
  // 11, low byte first.
  const size_t header = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
  const size_t length = static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
  // Record k's last byte is at header + k * length - 1, since record 1 starts at header. With the
  // 64-byte people record, record 2 ends at header + 127. That byte belongs to REZIDENT, so
  // SURNAME still reads normally.
  for (size_t record : {2u, 150u, 151u, 499u}) bytes[header + record * length - 1] = '\0';  // 1-based
  test::WriteBytes(dir.File(data.fileName), bytes);
  // Index 299 matches the deleted row, which leaves the surnames the walk must return.
  names.erase(names.begin() + 299);  // deleted
  Table table("ApTPeople");
  OpenPeople(table);
  // A second pass from First must read the same, after the first one has run to the end.
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<std::string> read;
    for (table.First(); !table.Eof(); table.Skip()) read.push_back(table.FieldText("SURNAME"));
    EXPECT_EQ(read, names) << pass;
  }
  // GoTo reads record 150 on its own, outside a walk, and its zeroed last byte must not change
  // SURNAME.
  table.GoTo(150);
  EXPECT_EQ(table.FieldText("SURNAME"), "N150");
}

TEST_F(TableTest, GoToAndEndOfTableReadBlank) {
  Write(PeopleTable({"A", "B", "C"}));
  Table table("ApTPeople");
  OpenPeople(table);
  table.GoTo(3);
  EXPECT_EQ(table.RecNo(), 3);
  EXPECT_EQ(table.FieldText("SURNAME"), "C");
  table.GoTo(4);
  EXPECT_TRUE(table.Eof());
  // Past the last record, the table reports record 0 and reads every kind of field as blank, zero
  // or false.
  EXPECT_EQ(table.RecNo(), 0);
  EXPECT_EQ(table.FieldText("SURNAME"), "");
  EXPECT_EQ(table.FieldMoney("SUMMA"), Money());
  EXPECT_EQ(table.FieldDate("BORN"), 0);
  EXPECT_FALSE(table.FieldLogical("REZIDENT"));
  // Skip(-1) from the end lands on the last record, and a step back past the first stops at record
  // 1.
  table.Skip(-1);
  EXPECT_EQ(table.RecNo(), 3);
  table.Skip(-5);
  EXPECT_EQ(table.RecNo(), 1);
}

TEST_F(TableTest, MissingFileAndFieldGiveErrorsNamingThem) {
  Table table("ApTPeople");
  table.SetDirectory(dir.Path());
  table.SetFileName("NOSUCH.DBF");
  try {
    table.Open();
    // Reached only if opening a missing file did not throw.
    FAIL();
  } catch (const TableError& error) {
    std::string text = error.what();
    EXPECT_NE(text.find(Win1251("Не найден файл таблицы")), std::string::npos);
    EXPECT_NE(text.find("NOSUCH.DBF"), std::string::npos);
  }
  // A failed Open leaves the table closed, and the same object opens once the file exists.
  EXPECT_FALSE(table.IsOpen());
  Write(PeopleTable({"A"}));
  OpenPeople(table);
  EXPECT_THROW(table.FieldText("NOFIELD"), TableError);
  EXPECT_FALSE(table.HasField("NOFIELD"));
  EXPECT_TRUE(table.HasField("shop"));
  // Names are found in any letter case, and only whole names are.
  const struct {
    std::string name;
    bool found;
  } names[] = {{"SHOP", true},
               {"Shop", true},
               {"SHO", false},
               {"SHOPX", false},
               {std::string("SHOP\0", 5), false},
               {"", false},
               {"SHOPSHOPSHOPSHOPSHOP", false}};
  // Whole names only: SHO and SHOPX miss, a five-character name ending in a zero byte misses, and
  // so do the empty name and SHOP four times over.
  for (const auto& c : names) EXPECT_EQ(table.HasField(c.name), c.found) << c.name;
}

// beforeOpen runs before the file is looked up and here sets the directory in backslash form;
// afterOpen then switches translation on. steps is 1 + 10 = 11 only if each hook ran once.
TEST_F(TableTest, BackslashDirectoryAndOpenStepsRun) {
  Write(PeopleTable({"A", "B"}));
  Table table("ApTPeople");
  std::string windowsDir = dir.Path();
  for (auto& c : windowsDir)
    if (c == '/') c = '\\';
  int steps = 0;
  table.beforeOpen = [&](Table& t) {
    ++steps;
    t.SetDirectory(windowsDir);
  };
  table.afterOpen = [&](Table& t) {
    steps += 10;
    t.SetTranslation(true);
  };
  table.SetFileName("PEOPLE.DBF");
  table.Open();
  EXPECT_EQ(steps, 11);
  EXPECT_EQ(table.RecordCount(), 2);
  table.Close();
  // Closing an already closed table is allowed.
  table.Close();
  EXPECT_FALSE(table.IsOpen());
}

// Clipper stores the high byte of a character field's width in the
// decimals byte: a 300-wide field is 44 + 256 * 1.
TEST_F(TableTest, LongCharacterFieldsUseTheDecimalsByteAsTheHighByte) {
  const int noteWidth = 300;
  const int recordLength = 1 + noteWidth + 3;
  // The header is the 32-byte prefix, two 32-byte descriptors, the 0x0D terminator at byte 96 and
  // one zero byte: 32 + 64 + 2 = 98.
  const int headerLength = 32 + 2 * 32 + 2;
  std::string bytes(static_cast<size_t>(headerLength), '\0');
  bytes[0] = 0x03;
  bytes[4] = 2;  // records
  bytes[8] = static_cast<char>(headerLength);
  // 304 is 0x130, so byte 10 gets 0x30 and byte 11 gets 1.
  bytes[10] = static_cast<char>(recordLength & 0xFF);
  bytes[11] = static_cast<char>(recordLength >> 8);
  auto field = [&](int at, const char* name, char type, int length) {
    std::copy(name, name + std::strlen(name), bytes.begin() + at);
    bytes[at + 11] = type;
    // For NOTE, byte 16 gets 44 and the decimals byte 17 gets 1; for KOD, byte 17 stays 0.
    bytes[at + 16] = static_cast<char>(length & 0xFF);
    bytes[at + 17] = static_cast<char>(length >> 8);
  };
  field(32, "NOTE", 'C', noteWidth);
  field(64, "KOD", 'C', 3);
  bytes[96] = 0x0D;
  const std::string longText = std::string(280, 'x') + "end";
  for (const std::string& note : {longText, std::string("short")}) {
    // A leading space marks the record as not deleted, and NOTE is padded to its 300 bytes before
    // the three KOD bytes.
    std::string record = " " + note;
    record.resize(1 + noteWidth, ' ');
    record += note == longText ? "AB1" : "CD2";
    bytes += record;
  }
  // 0x1A ends the data, as in the writer's files.
  bytes += '\x1A';
  test::WriteBytes(dir.File("PEOPLE.DBF"), bytes);

  Table table("ApTNotes");
  // OpenPeople opens PEOPLE.DBF, so it serves for this hand-made file too.
  OpenPeople(table);
  EXPECT_EQ(table.FieldWidth("NOTE"), noteWidth);
  EXPECT_EQ(table.FieldText("NOTE"), longText);
  EXPECT_EQ(table.FieldText("KOD"), "AB1");
  // LEN must see the full width of 300, read from both bytes, and only the first record ends in
  // "end".
  table.SetFilter("LEN(NOTE) = 300 .AND. RIGHT(TRIM(NOTE), 3) = \"end\"");
  EXPECT_EQ(Walk(table), (std::vector<long>{1}));
  table.SetFilter("");
  // Skip then reaches record 2, so clearing the filter left the table on record 1.
  table.Skip();
  EXPECT_EQ(table.FieldText("NOTE"), "short");
  EXPECT_EQ(table.FieldText("KOD"), "CD2");
}

}  // namespace
}  // namespace sirta
