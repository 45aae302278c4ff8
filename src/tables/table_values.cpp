#include "tables/table_parts.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/codepage.h"
#include "common/errors.h"
#include "common/file_system.h"
#include "common/paths.h"
#include "common/text_utils.h"
#include "tables/dbf_file.h"
#include "tables/ntx_index.h"
#include "tables/xbase_expression.h"

namespace sirta {
namespace table_parts {

// What an N field holds: blanks alone (read as 0), a number, or neither.
// A number is an optional sign, digits with at most one decimal point ("."
// or ","), and blanks around it; "1e5", "nan", "30 750.00", "30.750.00" or
// the "****" of an overflow are not numbers.
enum class NumberText { Blank, Number, NotANumber };

NumberText ClassifyNumber(std::string_view raw) {
  std::string_view text = Trimmed(raw, Blanks::AndNuls);
  if (text.empty()) return NumberText::Blank;
  size_t position = text[0] == '-' || text[0] == '+' ? 1 : 0;
  bool point = false;
  bool digit = false;
  for (; position < text.size(); ++position) {
    const char c = text[position];
    if (c >= '0' && c <= '9') digit = true;
    else if ((c == '.' || c == ',') && !point) point = true;
    else return NumberText::NotANumber;
  }
  return digit ? NumberText::Number : NumberText::NotANumber;
}

// The number in an N field; blanks read 0. Nothing when it is not a number.
std::optional<double> ParseNumber(std::string_view raw) {
  const NumberText kind = ClassifyNumber(raw);
  if (kind == NumberText::Blank) return 0.0;
  std::string_view text = Trimmed(raw, Blanks::AndNuls);
  if (kind == NumberText::NotANumber || text.size() > 64) return std::nullopt;
  char buffer[72];
  size_t length = 0;
  for (char c : text) buffer[length++] = c == ',' ? '.' : c;
  buffer[length] = '\0';
  char* end = nullptr;
  double value = std::strtod(buffer, &end);
  if (end != buffer + length || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The exact decimal in an N field, rounded half away from zero to four
// decimals; blanks read 0. Nothing when it is not a number or beyond what
// Money holds.
std::optional<Money> ParseMoney(std::string_view raw) {
  const std::string_view text = Trimmed(raw, Blanks::AndNuls);
  if (text.empty()) return Money();
  return Money::ParseDecimal(text, {.commaPoint = true, .roundExtraDecimals = true});
}

// "YYYYMMDD"; blank or impossible dates read 0.
DayNumber ParseDate(std::string_view raw) {
  std::string_view text = Trimmed(raw, Blanks::AndNuls);
  if (text.size() != 8) return 0;
  int parts[3] = {0, 0, 0};
  for (size_t i = 0; i < 8; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    int& part = parts[i < 4 ? 0 : (i < 6 ? 1 : 2)];
    part = part * 10 + (text[i] - '0');
  }
  if (!IsValidDate(parts[0], parts[1], parts[2])) return 0;
  return ToDayNumber(parts[0], parts[1], parts[2]);
}

bool ParseLogical(std::string_view raw) {
  std::string_view text = Trimmed(raw, Blanks::AndNuls);
  if (text.empty()) return false;
  char c = text[0];
  return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

// " (Иванов, таб. № 12)" for a record of a table of employees, as far as
// the record's surname and personnel number can be read; empty otherwise.
std::string EmployeeOfRecord(const char* record, const std::vector<DbfField>& fields) {
  std::string surname, tabNumber;
  for (const DbfField& field : fields) {
    std::string* out = field.name == "SURNAME" ? &surname : field.name == "TAB_N" ? &tabNumber : nullptr;
    if (out == nullptr || field.type != 'C') continue;
    *out = std::string(Trimmed(std::string_view(record + field.offset, static_cast<size_t>(field.length)), Blanks::AndNuls));
    *out = OemToAnsi(*out);
  }
  if (surname.empty() && tabNumber.empty()) return {};
  std::string text = " (" + surname;
  if (!tabNumber.empty()) text += (surname.empty() ? "" : ", ") + Win1251("таб. № ") + tabNumber;
  return text + ")";
}

[[noreturn]] void NotANumber(const std::string& path, long recordNumber, const std::string& field,
                             std::string_view raw, const char* record, const std::vector<DbfField>& fields) {
  throw TableError(Win1251("В таблице ") + path + Win1251(", запись ") + std::to_string(recordNumber) +
                   EmployeeOfRecord(record, fields) + Win1251(", поле ") + field +
                   Win1251(" не число или число вне допустимых пределов: ") +
                   QuotedForMessage(std::string(Trimmed(raw, Blanks::AndNuls))));
}

}  // namespace table_parts

using namespace table_parts;

namespace {

Money MoneyOfField(const DbfField& field, const std::string& record, long recordNumber, const DbfFile& dbf) {
  if (recordNumber == 0) return Money();
  const std::string_view raw(record.data() + field.offset, static_cast<size_t>(field.length));
  if (auto money = ParseMoney(raw)) return *money;
  NotANumber(dbf.Path(), recordNumber, field.name, raw, record.data(), dbf.Fields());
}

std::int64_t RoundedToInteger(Money value) {
  std::int64_t ticks = value.Ticks();
  std::int64_t magnitude = ticks < 0 ? -ticks : ticks;
  std::int64_t whole = magnitude / Money::kScale + (magnitude % Money::kScale >= Money::kScale / 2 ? 1 : 0);
  return ticks < 0 ? -whole : whole;
}

}  // namespace

Money Table::FieldMoney(const std::string& name) const {
  return MoneyOfField(FindField(*this, state_->dbf, name), state_->record, state_->recordNumber, state_->dbf);
}

Money Table::FieldMoneyAt(int index) const {
  return MoneyOfField(FieldAt(*this, state_->dbf, index), state_->record, state_->recordNumber, state_->dbf);
}

double Table::FieldNumber(const std::string& name) const {
  const DbfField& field = FindField(*this, state_->dbf, name);
  if (state_->recordNumber == 0) return 0;
  const std::string_view raw(state_->record.data() + field.offset, static_cast<size_t>(field.length));
  if (auto number = ParseNumber(raw)) return *number;
  NotANumber(state_->dbf.Path(), state_->recordNumber, field.name, raw, state_->record.data(), state_->dbf.Fields());
}

std::int64_t Table::FieldInteger(const std::string& name) const { return RoundedToInteger(FieldMoney(name)); }

std::int64_t Table::FieldIntegerAt(int index) const { return RoundedToInteger(FieldMoneyAt(index)); }

DayNumber Table::FieldDate(const std::string& name) const {
  const DbfField& field = FindField(*this, state_->dbf, name);
  if (state_->recordNumber == 0) return 0;
  return ParseDate(std::string_view(state_->record.data() + field.offset, static_cast<size_t>(field.length)));
}

bool Table::FieldLogical(const std::string& name) const {
  const DbfField& field = FindField(*this, state_->dbf, name);
  if (state_->recordNumber == 0) return false;
  return ParseLogical(std::string_view(state_->record.data() + field.offset, static_cast<size_t>(field.length)));
}

}  // namespace sirta
