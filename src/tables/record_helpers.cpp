/*
 * Reads values off a table's current record: UNIC padded to its field width, the first month of
 * employment in a report year, month names, and a text split at its last blank with each part
 * capped.
 */
#include "tables/record_helpers.h"

#include <algorithm>
#include <charconv>

#include "common/day_number.h"
#include "common/errors.h"
#include "common/text_utils.h"
#include "tables/table.h"

namespace sirta {

Cp1251String UnicKey(const Table& table) {
  // The card and questionnaire indexes hold UNIC at its full field width.
  return PadRight(table.FieldText("UNIC"), table.FieldWidth("UNIC"), ' ');
}

int StartMonthInYear(const Table& table, const std::string& reportYear) {
  const std::string yearText = Trim(reportYear);
  int year = 0;
  auto [end, error] = std::from_chars(yearText.data(), yearText.data() + yearText.size(), year);
  // The whole trimmed text must parse as a number: "2024" passes, while "20x4" or an empty year
  // raises.
  if (error != std::errc() || end != yearText.data() + yearText.size())
    throw SirtaError(Win1251("Неверный отчетный год: ") + reportYear);
  const DayNumber hired = table.FieldDate("DATA_IN");
  if (hired == 0) return 1;  // no date of employment: from the start of the year
  const CalendarDate date = FromDayNumber(hired);
  // A hire in an earlier year gives 1, in a later year 13 (no month of the report year), and in
  // March of that year 3.
  if (date.year < year) return 1;
  if (date.year > year) return 13;
  return date.month;
}

Cp1251String MonthName(int month) {
  static const char* const kNames[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                       "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
  if (month < 1 || month > 12) return Cp1251String();
  return Win1251(kNames[month - 1]);
}

std::pair<Cp1251String, Cp1251String> SplitAtLastSpace(const Cp1251String& source, int firstMaximum,
                                                       int secondMaximum) {
  const Cp1251String text = Trim(source);
  if (text.empty()) return {};
  // Without a blank, the whole text is the second part; a negative maximum cuts its part to empty.
  const std::size_t blank = text.rfind(' ');
  Cp1251String first = blank == Cp1251String::npos ? Cp1251String() : text.substr(0, blank);
  Cp1251String second = blank == Cp1251String::npos ? text : text.substr(blank + 1);
  first.resize(std::min(first.size(), static_cast<std::size_t>(std::max(firstMaximum, 0))));
  second.resize(std::min(second.size(), static_cast<std::size_t>(std::max(secondMaximum, 0))));
  return {first, second};
}

}  // namespace sirta
