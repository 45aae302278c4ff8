/*
 * Tests the sample generator's DBF writer. WriteDbf turns a TableData into an exact byte layout,
 * FormatNumberField right-aligns and rounds numbers, and DbfWriter appends rows one by one to the
 * same result. Bad definitions or values throw std::runtime_error and leave any earlier file as it
 * was, with no temporary file. The tests check this by counting the entries in dir_.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/codepage.h"
#include "sample/dbf_writer.h"
#include "sample/installation.h"
#include "support/temp_dir.h"
#include "tools/support/read_dbf.h"

namespace fs = std::filesystem;
using sirta::Win1251;
using namespace sirta::sample;
using sirta::testing::ReadDbf;

namespace {

class DbfWriterTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  static TableData Sample() {
    TableData t;
    t.fileName = "T.DBF";
    t.lastUpdate = 20100331;
    t.fields = {{"NAME", 'C', 6, 0}, {"SUM", 'N', 8, 2}, {"DAY", 'D', 8, 0}, {"OK", 'L', 1, 0}};
    t.AddRow().values = {{"NAME", Win1251("Иванов-Петров")}, {"SUM", "12.5"}, {"DAY", "20100115"}, {"OK", "T"}};
    Row& deleted = t.AddRow();
    deleted.values = {{"NAME", "ab"}, {"SUM", "-3"}};
    deleted.deleted = true;
    return t;
  }

  sirta::test::TempDir temp_{"dbf-writer"};
  // dir_ is the parent of the temporary path and must start empty, as the emptiness check and
  // entry counts below expect.
  fs::path dir_ = fs::path(temp_.Path()).parent_path();
};

TEST_F(DbfWriterTest, WritesDbaseThreeLayoutByteForByte) {
  WriteDbf(Sample(), Path("T.DBF"));
  const std::string bytes = sirta::test::ReadBytes(Path("T.DBF"));

  std::string header(32, '\0');
  header[0] = 0x03;
  // The year is counted from 1900, so 2010 is stored as 110.
  header[1] = 110;  // 2010
  header[2] = 3;
  header[3] = 31;
  header[4] = 2;            // records
  // The header length is the 32-byte header, one 32-byte descriptor per field and the 0x0D
  // terminator: 161.
  header[8] = static_cast<char>(32 + 4 * 32 + 1);
  // The record length is the deletion flag plus the four widths: 1 + 6 + 8 + 8 + 1 = 24.
  header[10] = 1 + 6 + 8 + 8 + 1;
  header[29] = 0x65;        // code page 866
  auto descriptor = [](const char* name, char type, int length, int decimals) {
    std::string d(32, '\0');
    d.replace(0, std::string(name).size(), name);
    d[11] = type;
    d[16] = static_cast<char>(length);
    d[17] = static_cast<char>(decimals);
    return d;
  };
  std::string expected = header + descriptor("NAME", 'C', 6, 0) + descriptor("SUM", 'N', 8, 2) +
                         descriptor("DAY", 'D', 8, 0) + descriptor("OK", 'L', 1, 0) + "\x0D";
  // "Иванов" in code page 866, cut to the width; blank date, false logical.
  expected += std::string(" \x88\xA2\xA0\xAD\xAE\xA2") + "   12.50" + "20100115" + "T";
  // The deleted row starts with '*'; its missing DAY is eight blanks and its missing OK is written
  // as F.
  expected += std::string("*ab    ") + "   -3.00" + "        " + "F";
  expected += "\x1A";
  EXPECT_EQ(bytes, expected);
}

TEST_F(DbfWriterTest, NumbersAreRoundedAndRightAligned) {
  struct Case {
    const char* value;
    int length, decimals;
    const char* expected;
  } cases[] = {
      {"1234.5", 10, 2, "   1234.50"}, {"0.005", 6, 2, "  0.01"},  {"-0.004", 6, 2, "  0.00"},
      {"9.995", 6, 2, " 10.00"},     {"-1.5", 4, 0, "  -2"},      {"+7", 3, 0, "  7"},
      {" 42 ", 4, 0, "  42"},        {"", 4, 0, "    "},          {"-123.45678", 15, 4, "      -123.4568"},
      {".5", 4, 1, " 0.5"},          {"abc", 5, 0, "  abc"},      {"12,5", 4, 0, "12,5"},
      {"12345", 5, 0, "12345"},
  };
  // The cases expect half away from zero on the decimal text (0.005 to 0.01, 9.995 to 10.00, -1.5
  // to -2) and no sign on a zero result. Text that is not a number is right-aligned unchanged when
  // it fits.
  for (const auto& c : cases)
    EXPECT_EQ(FormatNumberField(c.value, c.length, c.decimals, "F"), c.expected) << c.value;
  EXPECT_THROW(FormatNumberField("123456", 5, 0, "F"), std::runtime_error);
  // 99.995 rounds to 100.00, six characters for a width of 5.
  EXPECT_THROW(FormatNumberField("99.995", 5, 2, "F"), std::runtime_error);
}

TEST_F(DbfWriterTest, RejectsBadDefinitionsAndUnknownFields) {
  // In order: no fields, a 13-character name, zero width, width 255, 4 decimals in a width of 5, a
  // date not 8 wide, an unknown type, and a repeated name.
  const std::vector<std::vector<FieldDef>> bad = {
      {},
      {{"NAME_TOO_LONG", 'C', 5, 0}},
      {{"X", 'C', 0, 0}},
      {{"X", 'C', 255, 0}},
      {{"X", 'N', 5, 4}},
      {{"X", 'D', 6, 0}},
      {{"X", 'Q', 1, 0}},
      {{"X", 'C', 5, 0}, {"X", 'N', 5, 0}},
  };
  for (const auto& fields : bad) {
    TableData t;
    t.fields = fields;
    EXPECT_THROW(WriteDbf(t, Path("BAD.DBF")), std::runtime_error) << (fields.empty() ? "" : fields[0].name);
  }
  TableData t = Sample();
  // A value for a field the table lacks is an error as well.
  t.rows[0].values["NOPE"] = "1";
  EXPECT_THROW(WriteDbf(t, Path("BAD.DBF")), std::runtime_error);
  EXPECT_TRUE(fs::is_empty(dir_)) << "a failed write leaves nothing behind";
}

TEST_F(DbfWriterTest, FailedRewriteKeepsThePreviousFile) {
  WriteDbf(Sample(), Path("T.DBF"));
  const std::string before = sirta::test::ReadBytes(Path("T.DBF"));
  TableData t = Sample();
  t.rows[1].values["SUM"] = "123456789";  // too wide for N 8,2
  EXPECT_THROW(WriteDbf(t, Path("T.DBF")), std::runtime_error);
  EXPECT_EQ(sirta::test::ReadBytes(Path("T.DBF")), before);
  // Only T.DBF remains in the directory.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(DbfWriterTest, ReplacesATableOfAnotherLetterCase) {
  WriteDbf(Sample(), Path("t.dbf"));
  TableData t = Sample();
  t.rows.pop_back();
  WriteDbf(t, Path("T.DBF"));
  ASSERT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  // The one remaining file holds the newer table's single record.
  EXPECT_EQ(ReadDbf(fs::directory_iterator(dir_)->path().string()).count, 1u);
}

TEST_F(DbfWriterTest, StreamingWriterMatchesWholeTableWriter) {
  TableData t = Sample();
  WriteDbf(t, Path("A.DBF"));
  {
    // Values follow the field order, and fewer values than fields leave the rest blank. true marks
    // the row deleted, and Finish completes the file.
    DbfWriter writer(t.fields, Path("B.DBF"), t.lastUpdate);
    writer.AppendValues({Win1251("Иванов-Петров"), "12.5", "20100115", "T"});
    writer.AppendValues({"ab", "-3"}, true);
    writer.Finish();
  }
  EXPECT_EQ(sirta::test::ReadBytes(Path("A.DBF")), sirta::test::ReadBytes(Path("B.DBF")));
  {
    // Destroyed without Finish, the writer leaves neither C.DBF nor a temporary file.
    DbfWriter abandoned(t.fields, Path("C.DBF"), t.lastUpdate);
    abandoned.AppendValues({"x"});
  }
  EXPECT_FALSE(fs::exists(dir_ / "C.DBF"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2) << "no temporary file left";
}

}  // namespace
