/*
 * Turns report values into numbers, truth values, day numbers and printed text. AsMoney, AsLogical
 * and AsDay each accept the ReportValue alternatives, reading text as a decimal number where
 * needed. FormatValue blanks zero values first when asked, then applies the display format,
 * falling back to ValueText whenever the value cannot be read in that format.
 */
#include <algorithm>
#include <cstdint>
#include <optional>

#include "common/day_number.h"
#include "common/errors.h"
#include "common/text_utils.h"
#include "reports/report_engine.h"
#include "reports/report_parts.h"

namespace sirta {

// ---------------------------------------------------------------------------
// Values and display formats

namespace report_parts {

const char* const kGenitiveMonths[12] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                         "июля",   "августа", "сентября", "октября", "ноября", "декабря"};

// A number in a text value: "," or "." for the point, at most four decimals.
std::optional<Money> ParseNumber(const Cp1251String& text) {
  // Blanks and tabs around the number are ignored; text that does not parse yields no value.
  return Money::ParseDecimal(Trimmed(text, Blanks::AndTabs), {.commaPoint = true});
}

// Integers and truth values become whole roubles, with true as 1. Text goes through ParseNumber,
// so "12,5" and "12.5" read alike, and unparseable text yields nothing.
std::optional<Money> AsMoney(const ReportValue& value) {
  if (auto* money = std::get_if<Money>(&value)) return *money;
  if (auto* integer = std::get_if<std::int32_t>(&value)) return Money::FromRoubles(*integer);
  if (auto* logical = std::get_if<bool>(&value)) return Money::FromRoubles(*logical ? 1 : 0);
  return ParseNumber(std::get<Cp1251String>(value));
}

bool AsLogical(const ReportValue& value) {
  if (auto* logical = std::get_if<bool>(&value)) return *logical;
  if (auto* text = std::get_if<Cp1251String>(&value)) {
    // The words are compared in upper case after trimming, so " true " and "y" read as true, and
    // blank text reads as false.
    std::string word = AsciiUpper(Trim(*text));
    if (word == "TRUE" || word == "T" || word == "Y") return true;
    if (word.empty() || word == "FALSE" || word == "F" || word == "N") return false;
  }
  // Any other text is true only when it parses as a nonzero number, so both "abc" and "0,00" are
  // false.
  auto money = AsMoney(value);
  return money && !money->IsZero();
}

// Keeps only the last two decimal digits, so 5 gives "05"; years are printed with std::to_string
// instead.
std::string TwoDigits(int value) { return std::string(1, static_cast<char>('0' + value / 10 % 10)) + static_cast<char>('0' + value % 10); }

Cp1251String NumberText(Money amount) {
  // Rounds to kopecks first, then splits the result into roubles and kopecks. The unsigned
  // negation keeps the magnitude right even for the most negative value.
  std::int64_t kopecks = amount.RoundedToKopecks().Ticks() / 100;
  bool negative = kopecks < 0;
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(kopecks) : static_cast<std::uint64_t>(kopecks);
  std::string digits = std::to_string(magnitude / 100);
  std::string grouped;
  // A space goes before each digit that starts a group of three counted from the right: 123456756
  // kopecks print as "1 234 567,56".
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ' ';
    grouped += digits[i];
  }
  return (negative ? "-" : "") + grouped + "," + TwoDigits(static_cast<int>(magnitude % 100));
}

std::optional<DayNumber> AsDay(const ReportValue& value) {
  if (auto* integer = std::get_if<std::int32_t>(&value)) return *integer;
  // Money and numeric text are cut toward zero to whole units and taken as a day number; a truth
  // value has no day.
  if (auto* money = std::get_if<Money>(&value)) return static_cast<DayNumber>(money->Ticks() / Money::kScale);
  if (auto* text = std::get_if<Cp1251String>(&value)) {
    if (auto number = ParseNumber(*text)) return static_cast<DayNumber>(number->Ticks() / Money::kScale);
  }
  return std::nullopt;
}

bool IsZeroValue(const ReportValue& value) {
  // Blank text and text that parses as zero count as zero; any other text does not.
  if (auto* text = std::get_if<Cp1251String>(&value)) {
    if (Trim(*text).empty()) return true;
    auto number = ParseNumber(*text);
    return number && number->IsZero();
  }
  // A truth value never counts as zero, so false is still printed when hideZeros is set.
  if (std::holds_alternative<bool>(value)) return false;
  auto money = AsMoney(value);
  return money && money->IsZero();
}

}  // namespace report_parts

using namespace report_parts;

std::optional<Money> ValueAsMoney(const ReportValue& value) { return AsMoney(value); }

Cp1251String ValueText(const ReportValue& value) {
  if (auto* text = std::get_if<Cp1251String>(&value)) return *text;
  if (auto* integer = std::get_if<std::int32_t>(&value)) return std::to_string(*integer);
  if (auto* logical = std::get_if<bool>(&value)) return *logical ? "True" : "False";
  // Money without a display format: the least number of decimals, a point.
  std::int64_t ticks = std::get<Money>(value).Ticks();
  bool negative = ticks < 0;
  // Uses the same unsigned negation as NumberText, so the sign is written once and the digits come
  // from the magnitude.
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(ticks) : static_cast<std::uint64_t>(ticks);
  std::string text = (negative ? "-" : "") + std::to_string(magnitude / Money::kScale);
  std::uint64_t fraction = magnitude % Money::kScale;
  if (fraction) {
    // Adding kScale and dropping the first digit pads the fraction with leading zeros to the
    // scale's width; trailing zeros are then removed. With a scale of 10000, a fraction of 500
    // prints as ".05".
    std::string decimals = std::to_string(fraction + Money::kScale).substr(1);
    while (decimals.back() == '0') decimals.pop_back();
    text += "." + decimals;
  }
  return text;
}

Cp1251String FormatValue(const ReportValue& value, DisplayFormat format, bool hideZeros) {
  // Zero blanking comes before any format, so a hidden zero prints empty whatever the format.
  if (hideZeros && IsZeroValue(value)) return {};
  switch (format) {
    case DisplayFormat::None:
      return ValueText(value);
    case DisplayFormat::Number: {
      // Under the number format a truth value still prints as True or False, not as a number.
      if (std::holds_alternative<bool>(value)) return ValueText(value);
      auto money = AsMoney(value);
      return money ? NumberText(*money) : ValueText(value);
    }
    case DisplayFormat::DateLong:
    case DisplayFormat::DateDotted: {
      auto day = AsDay(value);
      // A value that cannot be read as a day number prints as its plain text instead of a date.
      if (!day) return ValueText(value);
      CalendarDate date = FromDayNumber(*day);
      if (format == DisplayFormat::DateDotted)
        return TwoDigits(date.day) + "." + TwoDigits(date.month) + "." + std::to_string(date.year);
      // Months count from 1, so (month + 11) % 12 puts January at index 0. The long form has no
      // leading zero on the day, unlike the dotted form.
      return std::to_string(date.day) + " " + Win1251(kGenitiveMonths[(date.month + 11) % 12]) + " " +
             std::to_string(date.year);
    }
  }
  // Reached only when the format holds a value outside the enum's named cases.
  return ValueText(value);
}

}  // namespace sirta
