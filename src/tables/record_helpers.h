#pragma once
// Small operations on the current record of a payroll table.
#include <string>
#include <utility>

#include "common/codepage.h"

namespace sirta {

class Table;

// UNIC of the current record, padded or cut to the field's width in the file.
Cp1251String UnicKey(const Table& table);
// First month of the accounting year in which the employee works: 1..13.
int StartMonthInYear(const Table& table, const std::string& reportYear);
// Nominative Russian month name, 1..12.
Cp1251String MonthName(int month);
// {first part, second part}: the text cut at its last blank.
std::pair<Cp1251String, Cp1251String> SplitAtLastSpace(const Cp1251String& source, int firstMaximum,
                                                       int secondMaximum);

}  // namespace sirta
