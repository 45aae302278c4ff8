// Seeded random damage to table files, index files and expressions: every
// outcome is either a result or a TableError, under the sanitizers too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "common/errors.h"
#include "tables/support/table_fixture.h"
#include "tables/table.h"
#include "tables/xbase_expression.h"

namespace sirta {
namespace {

// A bounded run by default; SIRTA_FUZZ_ITERATIONS asks for a longer one
// (never a shorter one; the same seeds, so a longer run repeats the default
// run and goes on).
int Iterations(int byDefault) {
  // An unset or empty variable keeps the default count, so an ordinary test run stays short.
  const char* asked = std::getenv("SIRTA_FUZZ_ITERATIONS");
  if (!asked || !*asked) return byDefault;
  char* end = nullptr;
  long value = std::strtol(asked, &end, 10);
  // Trailing characters or a count not above the default fall back to the default: with a default
  // of 200, "50" and "300x" both give 200. Because both tests seed their generators the same way,
  // a longer run first repeats the default run's cases.
  if (*end != '\0' || value <= byDefault) return byDefault;
  // The cap of ten million keeps the cast to int in range.
  return static_cast<int>(std::min<long>(value, 10000000));
}

// Returns a damaged copy of the bytes. An empty input is returned unchanged, which also keeps the
// modulo by size from dividing by zero.
std::string Mutate(std::string bytes, std::mt19937& random) {
  if (bytes.empty()) return bytes;
  // Outcomes 2 and 3 both reach the default branch, so half of all damage lands in the first 3072
  // bytes.
  switch (random() % 4) {
    case 0:  // cut short
      // The result is strictly shorter than the input and may be empty.
      bytes.resize(random() % bytes.size());
      break;
    case 1:  // a few bytes anywhere
      for (int i = 0, n = 1 + static_cast<int>(random() % 8); i < n; ++i)
        bytes[random() % bytes.size()] = static_cast<char>(random());
      break;
    default: {  // bytes in the header or the first pages, where the structure lives
      // The span is clamped to the file size, so short files are damaged only within their own
      // bytes.
      size_t span = std::min<size_t>(bytes.size(), 3072);
      for (int i = 0, n = 1 + static_cast<int>(random() % 4); i < n; ++i) {
        const char values[] = {0, 1, static_cast<char>(0xFF), static_cast<char>(0x80), 0x0D, '*'};
        // Half of the writes use one of the six listed byte values and the other half use a random
        // byte.
        bytes[random() % span] = random() % 2 ? values[random() % 6] : static_cast<char>(random());
      }
    }
  }
  return bytes;
}

// Opens, walks both ways, seeks and reads every field; at most `limit` steps.
void Exercise(Table& table) {
  // The walk is capped at 5000 steps, so damaged data that keeps Eof false cannot hang the test.
  int steps = 0;
  for (table.First(); !table.Eof() && steps < 5000; table.Skip(), ++steps)
    for (const auto& name : table.FieldNames()) {
      // Every result is discarded; each read only has to return or throw TableError.
      table.FieldText(name);
      table.FieldMoney(name);
      table.FieldDate(name);
      table.FieldLogical(name);
    }
  // These moves start from wherever the walk stopped, often Eof, so they exercise stepping back
  // and jumping from the end.
  table.Skip(-3);
  table.GoTo(2);
  table.Skip(1);
  // Seek without an order throws TableError, so seeks are tried only once an index is in use.
  if (table.Order() > 0) {
    table.Seek("N1");
    table.Seek("");
  }
  table.RecordCount();
}

TEST(FuzzTest, DamagedTablesAndIndexes) {
  test::TempDir dir;
  std::vector<std::string> names;
  // Because 37 and 300 share no factor, i * 37 % 300 visits each of 0..299 once, giving 300
  // distinct names in scrambled order: i = 1 gives N37 and i = 9 gives N33.
  for (int i = 0; i < 300; ++i) names.push_back("N" + std::to_string(i * 37 % 300));
  sample::WriteDbf(test::PeopleTable(names), dir.File("PEOPLE.DBF"));
  const std::string goodTable = test::ReadBytes(dir.File("PEOPLE.DBF"));
  {
    // The maker is scoped, so it is destroyed before the index file's bytes are read as the good
    // copy.
    Table maker("maker");
    maker.SetDirectory(dir.Path());
    maker.SetFileName("PEOPLE.DBF");
    maker.Open();
    maker.CreateIndex("people.ntx", "SURNAME", false);
  }
  const std::string goodIndex = test::ReadBytes(dir.File("people.ntx"));

  // A fixed seed makes every run damage the files the same way, so a failure can be reproduced.
  std::mt19937 random(20240601);
  int errors = 0;
  const int iterations = Iterations(200);
  for (int iteration = 0; iteration < iterations; ++iteration) {
    // Even iterations damage the table and keep the index good, and odd iterations do the reverse,
    // so each file is damaged on its own.
    bool damageTable = iteration % 2 == 0;
    test::WriteBytes(dir.File("PEOPLE.DBF"), damageTable ? Mutate(goodTable, random) : goodTable);
    test::WriteBytes(dir.File("people.ntx"), damageTable ? goodIndex : Mutate(goodIndex, random));
    Table table("ApTPeople");
    table.SetDirectory(dir.Path());
    table.SetFileName("PEOPLE.DBF");
    try {
      table.Open();
      table.SetTranslation(true);
      Exercise(table);
      // The index is opened only after a walk in physical order, so table damage is still
      // exercised when the index cannot be opened.
      table.OpenIndex("people.ntx");
      table.SetOrder(1);
      Exercise(table);
    } catch (const TableError&) {
      ++errors;
    }
  }
  // At least one iteration must throw TableError, which shows that damage is detected. Every other
  // iteration only has to finish without crashing.
  EXPECT_GT(errors, 0);
}

TEST(FuzzTest, RandomExpressions) {
  const std::vector<xbase::FieldInfo> fields = {
      {"SHOP", 'C', 8, 0}, {"INSERT", 'N', 1, 0}, {"BORN", 'D', 8, 0}, {"REZIDENT", 'L', 1, 0}};
  class Record : public xbase::RecordSource {
   public:
    xbase::Value FieldValue(int index) const override {
      xbase::Value value;
      // The value's type follows the field index, and every member is filled, so the value is
      // usable whatever type is chosen.
      value.type = index == 0 ? xbase::ValueType::Character
                              : index == 1 ? xbase::ValueType::Numeric
                                           : index == 2 ? xbase::ValueType::Date : xbase::ValueType::Logical;
      value.text = "12      ";
      value.number = 1;
      value.date = 40000;
      return value;
    }
    long RecordNumber() const override { return 3; }
    bool Deleted() const override { return false; }
    bool OemText() const override { return false; }
  } record;
  // Pieces such as unclosed calls, a lone quote, a lone brace and "->" make many texts malformed
  // on purpose.
  const char* const pieces[] = {"SHOP", "INSERT", "BORN", "REZIDENT", "\"12\"", "'x'", "1", "2.5", "-", "+", "*",
                                "/", "=", "==", "<>", "#", "$", "<", ">=", ".AND.", ".OR.", ".NOT.", "!", "(",
                                ")", ",", "UPPER(", "SUBSTR(", "STR(", "VAL(", "DTOS(", "CTOD(", "IIF(", "LEN(",
                                "RECNO()", "DELETED()", "EMPTY(", "{01.02.03}", ".T.", ".F.", "LEFT(", "RIGHT(",
                                "YEAR(", "DTOC(", "TRIM(", "\"", "{", "->"};
  std::mt19937 random(7);
  int valid = 0;
  // Fifty times the table count, which is 10000 expressions by default.
  const int iterations = Iterations(200) * 50;
  for (int iteration = 0; iteration < iterations; ++iteration) {
    std::string text;
    for (int i = 0, n = 1 + static_cast<int>(random() % 12); i < n; ++i) {
      text += pieces[random() % std::size(pieces)];
      if (random() % 3 == 0) text += ' ';
      // About one piece in fifty is followed by a random byte.
      if (random() % 50 == 0) text += static_cast<char>(random());
    }
    try {
      // Either step may throw TableError. Any other exception escapes the catch and fails the
      // test.
      xbase::Expression expression = xbase::Expression::Compile(text, fields);
      expression.Evaluate(record);
      ++valid;
    } catch (const TableError&) {
    }
  }
  // More than 100 texts must compile and evaluate, so evaluation is reached and not only parse
  // errors.
  EXPECT_GT(valid, 100);
}

}  // namespace
}  // namespace sirta
