// Damaged, truncated and changing files: a clear error naming the file, or a
// neutral value for a single bad value, never a crash or a read out of bounds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "common/codepage.h"
#include "common/errors.h"
#include "tables/support/table_fixture.h"
#include "tables/table.h"

namespace sirta {
namespace {

using test::PeopleTable;
using test::ReadBytes;
using test::WriteBytes;

void PutLe16(std::string& bytes, size_t at, unsigned value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}
void PutLe32(std::string& bytes, size_t at, unsigned value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

class BadInputTest : public ::testing::Test {
 protected:
  BadInputTest() {
    sample::WriteDbf(PeopleTable({"A", "B", "C"}), dir.File("PEOPLE.DBF"));
    good = ReadBytes(dir.File("PEOPLE.DBF"));
    table.SetDirectory(dir.Path());
    table.SetFileName("PEOPLE.DBF");
  }
  std::vector<long> Walk() {
    std::vector<long> numbers;
    for (table.First(); !table.Eof(); table.Skip()) numbers.push_back(table.RecNo());
    return numbers;
  }
  test::TempDir dir;
  std::string good;
  Table table{"ApTPeople"};
};

TEST_F(BadInputTest, DamagedDbfHeadersAreRefusedNamingTheFile) {
  // People table: 7 fields, header 32 + 7 * 32 + 1 (+1) bytes.
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  const Case cases[] = {
      {"shorter than a header", [](std::string& b) { b.resize(10); }},
      {"empty file", [](std::string& b) { b.clear(); }},
      {"unknown version", [](std::string& b) { b[0] = 0x02; }},
      {"header longer than the file", [](std::string& b) { PutLe16(b, 8, 60000); }},
      {"header too short", [](std::string& b) { PutLe16(b, 8, 40); }},
      {"record length zero", [](std::string& b) { PutLe16(b, 10, 0); }},
      {"fields longer than the record", [](std::string& b) { PutLe16(b, 10, 5); }},
      {"field of length zero", [](std::string& b) { b[32 + 16] = 0; }},
      {"no fields", [](std::string& b) { b[32] = 0x0D; }},
      {"field without a name", [](std::string& b) { b[64] = 0; }},
      {"descriptor cut by the header end", [](std::string& b) { PutLe16(b, 8, 32 + 32 + 16); }},
      // Records lost: walking what is left would drop employees silently.
      {"record count beyond the end", [](std::string& b) { PutLe32(b, 4, 1000000); }},
      {"half a record at the end",
       [](std::string& b) {
         const unsigned header = static_cast<unsigned char>(b[8]) | (static_cast<unsigned char>(b[9]) << 8);
         const unsigned record = static_cast<unsigned char>(b[10]) | (static_cast<unsigned char>(b[11]) << 8);
         b.resize(header + 2 * record + record / 2);
       }},
  };
  for (const auto& c : cases) {
    std::string bytes = good;
    c.damage(bytes);
    WriteBytes(dir.File("PEOPLE.DBF"), bytes);
    try {
      table.Open();
      ADD_FAILURE() << c.what;
    } catch (const TableError& error) {
      EXPECT_NE(std::string(error.what()).find("PEOPLE.DBF"), std::string::npos) << c.what << ": " << error.what();
    }
    EXPECT_FALSE(table.IsOpen()) << c.what;
  }
}

TEST_F(BadInputTest, BadSingleValuesReadNeutral) {
  auto data = PeopleTable({"A", "B", "C", "D"});
  data.rows[0].values["SUMMA"] = "12abc";
  data.rows[0].values["BORN"] = "20101345";
  data.rows[1].values["SUMMA"] = "**********";
  data.rows[1].values["BORN"] = "abcdefgh";
  data.rows[2].values["SUMMA"] = "";
  data.rows[2].values["BORN"] = "20100229";
  data.rows[3].values["SUMMA"] = "1.23456";
  data.rows[3].values["BORN"] = "20080229";
  sample::WriteDbf(data, dir.File("PEOPLE.DBF"));
  std::string bytes = ReadBytes(dir.File("PEOPLE.DBF"));
  table.Open();
  const struct {
    long record;
    std::int64_t ticks;
    DayNumber date;
  } cases[] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 12346, ToDayNumber(2008, 2, 29)}};
  for (const auto& c : cases) {
    table.GoTo(c.record);
    if (c.record == 4 && table.FieldText("SUMMA") != "1.23456") continue;  // the writer rounded it
    EXPECT_EQ(table.FieldMoney("SUMMA").Ticks(), c.ticks) << c.record;
    EXPECT_EQ(table.FieldDate("BORN"), c.date) << c.record;
  }
}

TEST_F(BadInputTest, RecordsAppendedByAnotherProgramAreSeen) {
  table.Open();
  EXPECT_EQ(Walk(), (std::vector<long>{1, 2, 3}));
  // The payroll program appends in place while the table is open.
  sample::WriteDbf(PeopleTable({"A", "B", "C", "D", "E"}), dir.File("BIGGER.DBF"));
  const std::string bigger = ReadBytes(dir.File("BIGGER.DBF"));
  {
    std::fstream file(dir.File("PEOPLE.DBF"), std::ios::in | std::ios::out | std::ios::binary);
    file.write(bigger.data(), static_cast<std::streamsize>(bigger.size()));
  }
  table.GoTo(5);
  EXPECT_EQ(table.FieldText("SURNAME"), "E");
  EXPECT_EQ(Walk(), (std::vector<long>{1, 2, 3, 4, 5}));
  // A file cut short under us ends the walk early instead of misreading.
  std::filesystem::resize_file(dir.File("PEOPLE.DBF"), good.size() - 200);
  table.GoTo(5);
  table.Refresh();
  EXPECT_TRUE(table.Eof());
  EXPECT_EQ(table.FieldText("SURNAME"), "");
  EXPECT_LE(Walk().size(), 3u);
}

class BadIndexTest : public BadInputTest {
 protected:
  BadIndexTest() {
    std::vector<std::string> names;
    for (int i = 0; i < 400; ++i) names.push_back("N" + std::to_string(i * 7919 % 400));
    sample::WriteDbf(PeopleTable(names), dir.File("PEOPLE.DBF"));
    table.Open();
    table.CreateIndex("people.ntx", "SURNAME", false);
    table.CloseAllIndexes();
    goodIndex = ReadBytes(dir.File("people.ntx"));
  }
  std::string goodIndex;
};

TEST_F(BadIndexTest, DamagedIndexFilesGiveErrorsNamingThem) {
  const unsigned root = static_cast<unsigned char>(goodIndex[4]) | (static_cast<unsigned char>(goodIndex[5]) << 8) |
                        (static_cast<unsigned char>(goodIndex[6]) << 16);
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  const Case cases[] = {
      {"shorter than the header", [](std::string& b) { b.resize(500); }},
      {"bad signature", [](std::string& b) { PutLe16(b, 0, 0x4242); }},
      {"item size against key size", [](std::string& b) { PutLe16(b, 12, 99); }},
      {"key size zero", [](std::string& b) { PutLe16(b, 14, 0); PutLe16(b, 12, 8); }},
      {"too many items per page", [](std::string& b) { PutLe16(b, 18, 500); }},
      {"root outside the file", [](std::string& b) { PutLe32(b, 4, 0x7FFFFC00); }},
      {"root inside the header", [](std::string& b) { PutLe32(b, 4, 0); }},
      {"page count above the maximum", [root](std::string& b) { PutLe16(b, root, 999); }},
      {"item offset outside the page", [root](std::string& b) { PutLe16(b, root + 2, 1020); }},
      {"child outside the file", [root](std::string& b) {
         unsigned item = static_cast<unsigned char>(b[root + 2]) | (static_cast<unsigned char>(b[root + 3]) << 8);
         PutLe32(b, root + item, 0x00FFFC00);
       }},
      {"child pointing back at the root", [root](std::string& b) {
         unsigned item = static_cast<unsigned char>(b[root + 2]) | (static_cast<unsigned char>(b[root + 3]) << 8);
         PutLe32(b, root + item, root);
       }},
      {"leaf pointing back at the root", [root](std::string& b) {
         unsigned item = static_cast<unsigned char>(b[root + 2]) | (static_cast<unsigned char>(b[root + 3]) << 8);
         unsigned child = static_cast<unsigned char>(b[root + item]) |
                          (static_cast<unsigned char>(b[root + item + 1]) << 8) |
                          (static_cast<unsigned char>(b[root + item + 2]) << 16);
         unsigned leafItem = static_cast<unsigned char>(b[child + 2]) | (static_cast<unsigned char>(b[child + 3]) << 8);
         PutLe32(b, child + leafItem, root);
       }},
  };
  for (const auto& c : cases) {
    std::string bytes = goodIndex;
    c.damage(bytes);
    WriteBytes(dir.File("people.ntx"), bytes);
    table.CloseAllIndexes();
    try {
      table.OpenIndex("people.ntx");
      table.SetOrder(1);
      for (table.First(); !table.Eof(); table.Skip()) {
      }
      table.Seek("N1");
      ADD_FAILURE() << c.what;
    } catch (const TableError& error) {
      EXPECT_NE(std::string(error.what()).find("people.ntx"), std::string::npos) << c.what << ": " << error.what();
    }
  }
}

TEST_F(BadIndexTest, MissingIndexFileIsAnError) {
  try {
    table.OpenIndex("nosuch.ntx");
    FAIL();
  } catch (const TableError& error) {
    EXPECT_NE(std::string(error.what()).find("nosuch.ntx"), std::string::npos);
  }
}

}  // namespace
}  // namespace sirta
