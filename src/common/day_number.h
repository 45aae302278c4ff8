#pragma once
// Dates as the payroll system stores them: whole days counted from
// 30 December 1899 (day 0). A date-and-time keeps the time as the fraction.
#include <string>

namespace sirta {

using DayNumber = int;        // a calendar day; 0 = 1899-12-30 (also "no date")
using DateTimeNumber = double;  // a day number with the time of day as fraction

struct CalendarDate {
  int year = 1899;
  int month = 12;
  int day = 30;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);  // 0 for a month outside 1..12
bool IsValidDate(int year, int month, int day);
DayNumber ToDayNumber(int year, int month, int day);  // no validation
CalendarDate FromDayNumber(DayNumber day);
// The current local date and time.
DateTimeNumber NowDateTime();

// "yyyy-mm-dd" as the exchange file writes dates.
std::string IsoDateText(DayNumber day);
// "dd.mm.yyyy" as the dialog and the printed forms show them.
std::string DottedDateText(DayNumber day);

}  // namespace sirta
