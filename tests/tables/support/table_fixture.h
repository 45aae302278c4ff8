#pragma once
// Small tables written by the sample generator's DBF writer into a
// temporary directory of each test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sample/installation.h"
#include "support/temp_dir.h"

namespace sirta::test {

// A table of people: TAB_N C 8, SHOP C 8, SURNAME C 25, INSERT N 1, SUMMA N 12.2,
// BORN D, REZIDENT L; one row per entry of `surnames` (Windows-1251).
sample::TableData PeopleTable(const std::vector<std::string>& surnames);

}  // namespace sirta::test

namespace sirta::test {
// Upper case of code page 866 letters, as an index key holds them.
std::string UpperOem(const std::string& oem);
}  // namespace sirta::test

namespace sirta {
// Upper case of a Windows-1251 text.
std::string UpperText1251(const std::string& ansi);
}  // namespace sirta
