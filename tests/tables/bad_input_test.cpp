// Damaged, truncated and changing files: a clear error naming the file, or a
// neutral value for a single bad value, never a crash or a read out of bounds.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <vector>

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
      // The records would be read shifted by a byte: every field wrong.
      {"header length one byte too large", [](std::string& b) { PutLe16(b, 8, 32 + 7 * 32 + 2); }},
      {"header length one byte too small", [](std::string& b) { PutLe16(b, 8, 32 + 7 * 32); }},
      {"no terminator after the last field", [](std::string& b) { b[32 + 7 * 32] = 0; }},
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

// dBASE ends the field descriptors with 0x0D, Clipper with 0x0D 0x00:
// both put the first record right after.
TEST_F(BadInputTest, BothHeaderEndingsAreRead) {
  ASSERT_EQ(good[32 + 7 * 32], 0x0D);
  std::string clipper = good;
  clipper.insert(32 + 7 * 32 + 1, 1, '\0');
  PutLe16(clipper, 8, 32 + 7 * 32 + 2);
  for (const std::string& bytes : {good, clipper}) {
    WriteBytes(dir.File("PEOPLE.DBF"), bytes);
    table.Open();
    EXPECT_EQ(Walk(), (std::vector<long>{1, 2, 3}));
    table.GoTo(2);
    EXPECT_EQ(table.FieldText("SURNAME"), "B");
    table.Close();
  }
}

// A bad date reads neutral (0); a numeric field that is not a number never
// does: read as 0 it would silently drop an employee or pay a wrong amount.
TEST_F(BadInputTest, BadDatesReadNeutralAndBadNumbersAreErrors) {
  auto data = PeopleTable({"A", "B", "C", "D", "E"});
  data.rows[0].values["BORN"] = "20101345";
  data.rows[1].values["BORN"] = "abcdefgh";
  data.rows[2].values["SUMMA"] = "";
  data.rows[2].values["BORN"] = "20100229";
  data.rows[3].values["SUMMA"] = "1.23456";
  data.rows[3].values["BORN"] = "20080229";
  data.rows[4].values["SUMMA"] = "-0,5";
  sample::WriteDbf(data, dir.File("PEOPLE.DBF"));
  table.Open();
  const struct {
    long record;
    std::int64_t ticks;
    DayNumber date;
  } cases[] = {{1, 10002500, 0}, {2, 10012500, 0}, {3, 0, 0}, {4, 12346, ToDayNumber(2008, 2, 29)}, {5, -5000, ToDayNumber(1980, 1, 5)}};
  for (const auto& c : cases) {
    table.GoTo(c.record);
    EXPECT_EQ(table.FieldDate("BORN"), c.date) << c.record;
    if (c.record == 4 && table.FieldText("SUMMA") != "1.23456") continue;  // the writer rounded it
    EXPECT_EQ(table.FieldMoney("SUMMA").Ticks(), c.ticks) << c.record;
  }

  // The texts a damaged or hand-edited table holds in an N field.
  for (const char* text : {"12abc", "**********", "nan", "inf", "1e5", "30 750.00", "30.750.00", "-", ".", "+-1",
                           "1-", "0x10"}) {
    SCOPED_TRACE(text);
    data.rows[1].values["SUMMA"] = text;
    sample::WriteDbf(data, dir.File("PEOPLE.DBF"));
    table.Open();
    table.GoTo(2);
    ASSERT_EQ(table.FieldText("SUMMA"), text);
    for (const auto& read : std::vector<std::function<void()>>{[&] { table.FieldMoney("SUMMA"); },
                                                                [&] { table.FieldNumber("SUMMA"); },
                                                                [&] { table.FieldInteger("SUMMA"); }}) {
      try {
        read();
        ADD_FAILURE() << "read as a number";
      } catch (const TableError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("PEOPLE.DBF"), std::string::npos) << message;
        EXPECT_NE(message.find(Win1251("запись 2")), std::string::npos) << message;
        EXPECT_NE(message.find("SUMMA"), std::string::npos) << message;
      }
    }
    // A selection on the field is refused, not run with 0.
    table.SetFilter("SUMMA > 5");
    EXPECT_THROW(Walk(), TableError);
    table.SetFilter("");
    // Other records and other fields of the record read as before.
    table.GoTo(1);
    EXPECT_EQ(table.FieldMoney("SUMMA").Ticks(), 10002500);
    table.GoTo(2);
    EXPECT_EQ(table.FieldText("SURNAME"), "B");
  }
}

// Amounts beyond what Money holds (about 9.2e14 roubles) are errors, also
// when only the rounding of a fifth decimal would carry them over.
// A number that cannot be read in an employee's record, met by a selection
// on another field or by reading it, names the employee as far as the
// record can be read, with the table and the record.
TEST_F(BadInputTest, ABadNumberNamesTheEmployeeOfItsRecord) {
  sample::TableData spis;
  spis.fileName = "SPIS.DBF";
  spis.fields = {{"TAB_N", 'C', 8, 0}, {"SURNAME", 'C', 25, 0}, {"INSERT", 'N', 1, 0}, {"SHOP", 'C', 8, 0}};
  struct Case {
    const char* tabNumber;
    const char* surname;
    const char* shown;  // how the message names the record
  } cases[] = {
      {"9", "Гурвич", "запись 2 (Гурвич, таб. № 9)"},
      {"", "Гурвич", "запись 2 (Гурвич)"},
      {"9", "", "запись 2 (таб. № 9)"},
      {"", "", "запись 2, поле INSERT"},
  };
  for (const auto& c : cases) {
    spis.rows.clear();
    spis.AddRow().values = {{"TAB_N", "1"}, {"SURNAME", Win1251("Абрамов")}, {"INSERT", "1"}, {"SHOP", "1"}};
    spis.AddRow().values = {{"TAB_N", c.tabNumber}, {"SURNAME", Win1251(c.surname)}, {"INSERT", "x"}, {"SHOP", "2"}};
    sample::WriteDbf(spis, dir.File("SPIS.DBF"));
    Table employees("ApTSpis");
    employees.SetDirectory(dir.Path());
    employees.SetFileName("SPIS.DBF");
    employees.Open();
    employees.SetTranslation(true);
    for (const auto& read : std::vector<std::function<void()>>{
             [&] {
               employees.SetFilter("INSERT = 1");
               for (employees.First(); !employees.Eof(); employees.Skip()) {
               }
             },
             [&] {
               employees.SetFilter("");
               employees.GoTo(2);
               employees.FieldMoney("INSERT");
             }}) {
      try {
        read();
        ADD_FAILURE() << c.shown << ": read";
      } catch (const TableError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("SPIS.DBF"), std::string::npos) << AnsiToUtf8(message);
        EXPECT_NE(message.find(Win1251(c.shown)), std::string::npos) << AnsiToUtf8(message);
      }
    }
  }
}

TEST_F(BadInputTest, AmountsBeyondWhatMoneyHoldsAreErrors) {
  auto data = PeopleTable({"A"});
  data.fields[4].length = 20;  // SUMMA, after 1 + 8 + 8 + 25 + 1 bytes of the record
  data.fields[4].decimals = 4;
  sample::WriteDbf(data, dir.File("PEOPLE.DBF"));
  const std::string written = ReadBytes(dir.File("PEOPLE.DBF"));
  const size_t at = (static_cast<unsigned char>(written[8]) | (static_cast<unsigned char>(written[9]) << 8)) + 1 + 42;
  for (const auto& [text, ticks] : std::vector<std::pair<std::string, std::int64_t>>{
           {"922337203685477.5807", 9223372036854775807LL},
           {"922337203685477.5806", 9223372036854775806LL},
           {"-922337203685477.580", -9223372036854775800LL},
           {"922337203685477.5808", -1},
           {"922337203685478", -1},
           {"1000000000000000", -1},
           {"99999999999999999999", -1},
           {"-922337203685477.581", -1}}) {
    SCOPED_TRACE(text);
    std::string bytes = written;
    bytes.replace(at, 20, std::string(20 - text.size(), ' ') + text);
    WriteBytes(dir.File("PEOPLE.DBF"), bytes);
    table.Open();
    table.GoTo(1);
    ASSERT_EQ(table.FieldText("SUMMA"), text);
    if (ticks != -1) {
      EXPECT_EQ(table.FieldMoney("SUMMA").Ticks(), ticks);
    } else {
      EXPECT_THROW(table.FieldMoney("SUMMA"), TableError);
    }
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
}

// The error of a table whose file changed under us: it names the file.
void ExpectChangedError(const std::function<void()>& read, const std::string& path, const char* what) {
  try {
    read();
    ADD_FAILURE() << what << ": no error";
  } catch (const TableError& error) {
    const std::string text = error.what();
    EXPECT_NE(text.find(path), std::string::npos) << what << ": " << text;
    EXPECT_NE(text.find(Win1251("изменилась во время подготовки")), std::string::npos) << what << ": " << text;
  }
}

// A file cut short after it was opened never reads as a shorter table: a
// record it no longer holds, or a walk over it, is an error naming the file.
TEST_F(BadInputTest, ATableCutShortWhileOpenIsRefusedNamingTheFile) {
  // Enough records for the table to span several pages of memory.
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) names.push_back("N" + std::to_string(i + 1));
  sample::WriteDbf(PeopleTable(names), dir.File("PEOPLE.DBF"));
  const std::string bytes = ReadBytes(dir.File("PEOPLE.DBF"));
  const size_t header = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
  const size_t length = static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
  table.Open();
  table.GoTo(2900);
  EXPECT_EQ(table.FieldText("SURNAME"), "N2900");
  // Ten records and half of the eleventh are left.
  std::filesystem::resize_file(dir.File("PEOPLE.DBF"), header + 10 * length + length / 2);
  const std::string path = table.FilePath();
  const int surname = table.FieldIndex("SURNAME");
  for (long record : {2900L, 300L, 12L, 11L}) {
    SCOPED_TRACE(record);
    std::string text;
    ExpectChangedError([&] { table.FieldTextOfRecord(record, surname, text); }, path, "one field");
    ExpectChangedError([&] { table.GoTo(record); }, path, "go to");
  }
  // The records still there read as stored.
  for (long record : {10L, 1L}) {
    table.GoTo(record);
    EXPECT_EQ(table.FieldText("SURNAME"), "N" + std::to_string(record));
    std::string text;
    EXPECT_TRUE(table.FieldTextOfRecord(record, surname, text));
    EXPECT_EQ(text, "N" + std::to_string(record));
  }
  ExpectChangedError([&] { Walk(); }, path, "walk");
  ExpectChangedError([&] { table.RecordCount(); }, path, "count");
  ExpectChangedError([&] { table.Refresh(); }, path, "re-read");
}

// Cut in the middle of a walk that reads the file in blocks: the walk stops
// with the error, whether the rest was already in a block or not.
TEST_F(BadInputTest, AWalkOverATableCutUnderItIsRefused) {
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) names.push_back("N" + std::to_string(i + 1));
  sample::WriteDbf(PeopleTable(names), dir.File("PEOPLE.DBF"));
  const size_t size = ReadBytes(dir.File("PEOPLE.DBF")).size();
  for (int at : {1, 100, 1500, 2999}) {
    SCOPED_TRACE(at);
    sample::WriteDbf(PeopleTable(names), dir.File("PEOPLE.DBF"));
    table.Open();
    long seen = 0;
    try {
      for (table.First(); !table.Eof(); table.Skip()) {
        if (++seen == at) std::filesystem::resize_file(dir.File("PEOPLE.DBF"), size / 2);
      }
      // Only a cut after the last record leaves every record read; the
      // count is read again and disagrees.
      table.RecordCount();
      ADD_FAILURE() << "no error after " << seen << " records";
    } catch (const TableError& error) {
      EXPECT_NE(std::string(error.what()).find(table.FilePath()), std::string::npos) << error.what();
    }
    table.Close();
  }
}

// The header's count and the records in the file disagree: no record is
// left out unsaid, whether the table is being opened or already open.
TEST_F(BadInputTest, AHeaderCountBelowTheRecordsPresentIsRefused) {
  {
    std::string bytes = good;
    PutLe32(bytes, 4, 2);  // three records stored, two counted
    WriteBytes(dir.File("PEOPLE.DBF"), bytes);
    try {
      table.Open();
      ADD_FAILURE() << "opened";
    } catch (const TableError& error) {
      EXPECT_NE(std::string(error.what()).find(dir.File("PEOPLE.DBF")), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find(Win1251("больше записей")), std::string::npos) << error.what();
    }
    EXPECT_FALSE(table.IsOpen());
  }
  // Open, then a fourth record is written before its count.
  WriteBytes(dir.File("PEOPLE.DBF"), good);
  table.Open();
  sample::WriteDbf(PeopleTable({"A", "B", "C", "D"}), dir.File("BIGGER.DBF"));
  std::string bigger = ReadBytes(dir.File("BIGGER.DBF"));
  PutLe32(bigger, 4, 3);
  {
    std::fstream file(dir.File("PEOPLE.DBF"), std::ios::in | std::ios::out | std::ios::binary);
    file.write(bigger.data(), static_cast<std::streamsize>(bigger.size()));
  }
  ExpectChangedError([&] { Walk(); }, table.FilePath(), "walk");
}

// A table read through once tells whether the file stayed as it was while
// it was read: cut, copied over (even with the same size) or rewritten.
TEST_F(BadInputTest, AFileChangedWhileReadThroughIsTold) {
  table.Open();
  Walk();
  EXPECT_NO_THROW(table.RequireUnchanged());
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const std::string path = dir.File("PEOPLE.DBF");
  const Case cases[] = {
      {"cut", [&] { std::filesystem::resize_file(path, good.size() - 40); }},
      {"copied over with more records", [&] {
         // As cp does: the same file emptied and written again.
         sample::WriteDbf(PeopleTable({"X", "Y", "Z", "W"}), dir.File("OTHER.DBF"));
         WriteBytes(path, ReadBytes(dir.File("OTHER.DBF")));
       }},
      {"rewritten in place, same size", [&] {
         std::string bytes = good;
         bytes[bytes.size() - 5] = 'Q';
         WriteBytes(path, bytes);
         // Written within one tick of the clock the time could read the same.
         std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(path, good);
    table.Open();
    Walk();
    c.change();
    ExpectChangedError([&] { table.RequireUnchanged(); }, table.FilePath(), c.what);
    table.Close();
  }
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
