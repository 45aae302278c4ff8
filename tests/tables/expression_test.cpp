// The expression language of filters and index keys, on one fixed record.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/codepage.h"
#include "common/errors.h"
#include "tables/xbase_expression.h"

namespace sirta::xbase {
namespace {

// One record for every case: record number 57, not deleted, text in 1251 rather than OEM. The
// switch index follows kFields, and any index from 6 up reads as REZIDENT true.
class FixedRecord : public RecordSource {
 public:
  Value FieldValue(int index) const override {
    Value value;
    switch (index) {
      case 0: value.type = ValueType::Character; value.text = "12      "; break;           // SHOP C 8
      case 1: value.type = ValueType::Character; value.text = Win1251("Иванов   "); break;  // SURNAME C 9
      case 2: value.type = ValueType::Numeric; value.number = 1; break;                      // INSERT N 1
      case 3: value.type = ValueType::Numeric; value.number = -12.5; break;                  // SUMMA N 10.2
      case 4: value.type = ValueType::Date; value.date = ToDayNumber(2010, 3, 7); break;     // BORN D
      // Day number 0 is the empty date; it prints as eight spaces and stays empty under
      // arithmetic, as the cases show.
      case 5: value.type = ValueType::Date; value.date = 0; break;                            // EMPTYD D
      default: value.type = ValueType::Logical; value.logical = true; break;                 // REZIDENT L
    }
    return value;
  }
  long RecordNumber() const override { return 57; }
  bool Deleted() const override { return false; }
  bool OemText() const override { return false; }
};

// The positions must match FixedRecord's switch, since the compiler resolves a field name to its
// index here.
const std::vector<FieldInfo> kFields = {{"SHOP", 'C', 8, 0},  {"SURNAME", 'C', 9, 0}, {"INSERT", 'N', 1, 0},
                                        {"SUMMA", 'N', 10, 2}, {"BORN", 'D', 8, 0},   {"EMPTYD", 'D', 8, 0},
                                        {"REZIDENT", 'L', 1, 0}};

// Type letter, a colon, then the value. Numbers lose trailing zeros and a bare dot: -12.5 gives
// "-12.500000" from to_string, then "-12.5"; 7 gives "7.000000", then "7".
std::string Show(const Value& value) {
  switch (value.type) {
    case ValueType::Character: return "C:" + value.text;
    case ValueType::Numeric: {
      std::string text = std::to_string(value.number);
      while (text.back() == '0') text.pop_back();
      if (text.back() == '.') text.pop_back();
      return "N:" + text;
    }
    case ValueType::Date: return "D:" + DateKeyText(value.date);
    case ValueType::Logical: return value.logical ? "L:T" : "L:F";
  }
  return "";
}

TEST(ExpressionTest, EvaluatesTheLanguage) {
  struct Case {
    const char* expression;
    std::string expected;
  };
  // An empty `expected` means the text must fail to compile. The cases show that `=` on texts
  // compares only as many characters as the right side holds, so SHOP = "" and SHOP = "1" hold
  // while "1" = SHOP does not; `==` needs the whole text. Texts joined with `-` move the left
  // side's trailing spaces to the end. Division by zero gives 0, and STR of a number too wide for
  // its width fills it with asterisks.
  const Case cases[] = {
      // The filters the program sets.
      {"INSERT = 1", "L:T"},
      {"SHOP = \"12      \"", "L:T"},
      {"SHOP = \"\"", "L:T"},
      {"SHOP = \"1\"", "L:T"},
      {"SHOP == \"12\"", "L:F"},
      {"SHOP == \"12      \"", "L:T"},
      {"\"1\" = SHOP", "L:F"},
      {"RECNO() = 57", "L:T"},
      {"1=1", "L:T"},
      // Operators and precedence.
      {"1 + 2 * 3", "N:7"},
      {"(1 + 2) * 3", "N:9"},
      {"-SUMMA / 5", "N:2.5"},
      {"7 / 0", "N:0"},
      {"\"ab  \" - \"cd\"", "C:abcd  "},
      {"TRIM(SURNAME) + \"!\"", std::string("C:") + Win1251("Иванов!")},
      {".T. .AND. .F. .OR. .T.", "L:T"},
      {".NOT. REZIDENT .OR. INSERT # 1", "L:F"},
      {"!(INSERT <> 1)", "L:T"},
      {"SHOP != \"13\" .and. SHOP >= \"12\" .and. SHOP <= \"12\" .and. SHOP < \"2\" .and. SHOP > \"0\" .and. .NOT. SHOP > \"1\"", "L:T"},
      {"\"2\" $ SHOP", "L:T"},
      {"BORN > {01.01.10}", "L:T"},
      {"BORN - 7", "D:20100228"},
      {"BORN - {28.02.2010}", "N:7"},
      {"EMPTYD + 1", "D:        "},
      // Functions.
      {"UPPER(SURNAME)", std::string("C:") + Win1251("ИВАНОВ   ")},
      {"LOWER(\"AbC\")", "C:abc"},
      {"LTRIM(\"  x \")", "C:x "},
      {"ALLTRIM(\"  x  \")", "C:x"},
      {"RTRIM(SHOP)", "C:12"},
      {"SUBSTR(\"abcdef\", 2, 3)", "C:bcd"},
      {"SUBSTR(\"abcdef\", 5)", "C:ef"},
      {"SUBSTR(\"abcdef\", -2)", "C:ef"},
      {"SUBSTR(\"abc\", 9, 2)", "C:"},
      {"LEFT(\"abc\", 2) + RIGHT(\"abc\", 2) + LEFT(\"abc\", -1) + RIGHT(\"abc\", 9)", "C:abbcabc"},
      {"STR(SUMMA)", "C:    -12.50"},
      {"STR(3.14159, 6, 2)", "C:  3.14"},
      {"STR(123456, 3)", "C:***"},
      {"STR(INSERT)", "C:1"},
      {"VAL(\" 12.5x\") + VAL(\"abc\")", "N:12.5"},
      {"DTOS(BORN) + DTOC(BORN)", "C:2010030707.03.10"},
      {"DTOS(EMPTYD)", "C:        "},
      {"DTOC(EMPTYD)", "C:  .  .  "},
      {"CTOD(\"31.12.99\")", "D:19991231"},
      {"CTOD(\"01.02.2003\")", "D:20030201"},
      {"CTOD(\"31.02.2003\")", "D:        "},
      {"YEAR(BORN) * 10000 + MONTH(BORN) * 100 + DAY(BORN)", "N:20100307"},
      {"YEAR(EMPTYD)", "N:0"},
      {"DELETED()", "L:F"},
      {"EMPTY(\"   \") .AND. EMPTY(0) .AND. EMPTY(EMPTYD) .AND. .NOT. EMPTY(SHOP)", "L:T"},
      {"IIF(INSERT = 1, \"yes\", \"no\")", "C:yes"},
      {"LEN(SURNAME)", "N:9"},
      {"spis->Shop = '12'", "L:T"},
      {"upper(shop) = [12]", ""},  // brackets are not strings here: rejected
  };
  FixedRecord record;
  // A case either compiles and shows its value, or is checked for the refusal alone.
  for (const auto& c : cases) {
    if (c.expected.empty()) {
      EXPECT_THROW(Expression::Compile(c.expression, kFields), TableError) << c.expression;
      continue;
    }
    Expression expression = Expression::Compile(c.expression, kFields);
    EXPECT_EQ(Show(expression.Evaluate(record)), c.expected) << c.expression;
  }
}

// Syntax errors, type mismatches, unknown fields or functions, assignment, and functions that
// reach outside the record are all refused.
TEST(ExpressionTest, RejectsInvalidTextsNamingThem) {
  const char* const cases[] = {
      "",          "SHOP =",          "SHOP = 1",       "INSERT + \"a\"", "NOFIELD",      "UNKNOWN(1)",
      "UPPER()",   "SUBSTR(SHOP)",    "(INSERT = 1",    "INSERT = 1)",    "\"open",       "{01.01.10",
      "1 2",       "IIF(.T., 1, \"a\")", ".AND.",       "INSERT @ 1",     "REZIDENT < .T.", ".X.",
      "RECNO(1)",  "FILE(\"a\")",     "RUN(\"rm\")",    "SHOP := \"1\"",  "DELETE()",     "MEMOWRIT(\"f\", SHOP)",
  };
  for (const char* text : cases) {
    try {
      Expression::Compile(text, kFields);
      ADD_FAILURE() << text;
    } catch (const TableError& error) {
      // The message must hold the whole rejected text in double quotes.
      EXPECT_NE(std::string(error.what()).find(std::string("\"") + text + "\""), std::string::npos) << error.what();
    }
  }
}

// A stored text spliced into a filter is only ever compared as that text:
// quotes in it can neither end the literal nor add conditions of their own.
TEST(ExpressionTest, StringLiteralStandsOnlyForItsText) {
  // The cases show StringLiteral using double quotes unless the value holds one, single quotes
  // then, and no literal at all when the value holds both kinds.
  const struct {
    std::string value;
    std::string literal;  // empty: no literal can hold it
  } cases[] = {
      {"12      ", "\"12      \""},
      {"", "\"\""},
      {"X\" .OR. \"1\"=\"1", "'X\" .OR. \"1\"=\"1'"},
      {"1\" .OR. FILE(\"x\") .OR. \"", "'1\" .OR. FILE(\"x\") .OR. \"'"},
      {"X' .OR. '1'='1", "\"X' .OR. '1'='1\""},
      {"X\" .OR. '1'='1", ""},
  };
  FixedRecord record;  // SHOP holds "12      "
  for (const auto& c : cases) {
    const std::optional<std::string> literal = StringLiteral(c.value);
    if (c.literal.empty()) {
      EXPECT_FALSE(literal) << c.value;
      continue;
    }
    ASSERT_TRUE(literal) << c.value;
    EXPECT_EQ(*literal, c.literal);
    // Only "12      " and "" match SHOP under the prefix rule of `=`; any other value, however
    // many .OR. it seems to hold, compares false, so nothing in it is read as a condition.
    Expression equal = Expression::Compile("SHOP = " + *literal, kFields);
    EXPECT_EQ(Show(equal.Evaluate(record)), c.value == "12      " || c.value.empty() ? "L:T" : "L:F") << c.value;
    // The literal alone evaluates to exactly the stored text.
    Expression text = Expression::Compile(*literal, kFields);
    EXPECT_EQ(Show(text.Evaluate(record)), "C:" + c.value);
  }
}

// 100000 nested parentheses, and 100000 negations, must end in TableError rather than exhausting
// the stack.
TEST(ExpressionTest, DeepNestingIsRefusedNotCrashing) {
  std::string text(100000, '(');
  text += "1";
  text += std::string(100000, ')');
  EXPECT_THROW(Expression::Compile(text, kFields), TableError);
  std::string nots;
  for (int i = 0; i < 100000; ++i) nots += "!";
  EXPECT_THROW(Expression::Compile(nots + ".T.", kFields), TableError);
}

// The flag picks the code page: false for 1251, true for OEM; the whole alphabet, ё included, must
// convert both ways in each.
TEST(ExpressionTest, CaseOfCyrillicInBothCodePages) {
  const std::string ansi = Win1251("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
  const std::string upperAnsi = Win1251("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");
  EXPECT_EQ(UpperText(ansi, false), upperAnsi);
  EXPECT_EQ(LowerText(upperAnsi, false), ansi);
  EXPECT_EQ(UpperText(AnsiToOem(ansi), true), AnsiToOem(upperAnsi));
  EXPECT_EQ(LowerText(AnsiToOem(upperAnsi), true), AnsiToOem(ansi));
}

}  // namespace
}  // namespace sirta::xbase
