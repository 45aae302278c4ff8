#pragma once
// The xBase expression language of filters and index keys: field names,
// literals, arithmetic, comparisons (SET EXACT OFF for "="), logical
// operators and a fixed set of pure functions. Nothing an expression can say
// touches a file, runs a command or changes data.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/day_number.h"

namespace sirta::xbase {

enum class ValueType { Character, Numeric, Date, Logical };

struct Value {
  ValueType type = ValueType::Logical;
  std::string text;       // Character
  double number = 0;      // Numeric
  DayNumber date = 0;     // Date; 0 = empty date
  bool logical = false;   // Logical
};

// A field as the expression sees it.
struct FieldInfo {
  std::string name;  // upper case
  char type = 'C';
  int length = 0;
  int decimals = 0;
};

// The record an expression is evaluated on.
class RecordSource {
 public:
  virtual ~RecordSource() = default;
  virtual Value FieldValue(int fieldIndex) const = 0;
  virtual long RecordNumber() const = 0;
  virtual bool Deleted() const = 0;
  // True when texts are in code page 866 (index keys), false for 1251.
  virtual bool OemText() const = 0;
};

struct Node;

class Expression {
 public:
  Expression();
  ~Expression();
  Expression(Expression&&) noexcept;
  Expression& operator=(Expression&&) noexcept;

  // Raises TableError naming the expression when it is not valid or uses a
  // field that is not in `fields`.
  static Expression Compile(const std::string& text, const std::vector<FieldInfo>& fields);

  bool IsValid() const { return root_ != nullptr; }
  ValueType Type() const;
  const std::string& Text() const { return text_; }
  Value Evaluate(const RecordSource& record) const;
  // For logical expressions.
  bool Test(const RecordSource& record) const;
  // Whether the expression is character fields joined by "+", maybe inside
  // UPPER(): index keys of that shape are built straight from the record.
  bool IsFieldConcatenation(bool& upper, std::vector<int>& fields) const;

 private:
  std::string text_;
  std::unique_ptr<Node> root_;
};

// Helpers shared with the table: the index key text of a value (STR for
// numbers, DTOS for dates, "T"/"F" for logicals).
std::string KeyText(const Value& value, int numericWidth = 10, int numericDecimals = 0);
// STR(number, width, decimals) as xBase writes it ("*" when it does not fit).
std::string NumberText(double number, int width, int decimals);
// A text as a string literal that only ever stands for that text: between
// double quotes, or single quotes when it holds a double quote; nothing when
// it holds both (the language has no escape inside a literal).
std::optional<std::string> StringLiteral(std::string_view value);
// "YYYYMMDD", or eight blanks for the empty date.
std::string DateKeyText(DayNumber date);
// Upper/lower case of Latin and Cyrillic letters of the given code page.
std::string UpperText(std::string_view text, bool oem);
std::string LowerText(std::string_view text, bool oem);
void UpperInPlace(char* text, std::size_t size, bool oem);

}  // namespace sirta::xbase
