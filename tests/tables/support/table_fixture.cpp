/*
 * Builds the people table used by the table tests, filling every field of each row from the row
 * index. Also wraps the shared upper-casing routine once for code page 866 and once for
 * Windows-1251 text.
 */
#include "table_fixture.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace sirta::test {

sample::TableData PeopleTable(const std::vector<std::string>& surnames) {
  sample::TableData table;
  table.fileName = "PEOPLE.DBF";
  table.fields = {{"TAB_N", 'C', 8, 0},  {"SHOP", 'C', 8, 0},  {"SURNAME", 'C', 25, 0}, {"INSERT", 'N', 1, 0},
                  {"SUMMA", 'N', 12, 2}, {"BORN", 'D', 8, 0}, {"REZIDENT", 'L', 1, 0}};
  for (size_t i = 0; i < surnames.size(); ++i) {
    auto& row = table.AddRow();
    row.values["TAB_N"] = std::to_string(i + 1);
    row.values["SHOP"] = i % 2 == 0 ? "12" : "7";
    row.values["SURNAME"] = surnames[i];
    row.values["INSERT"] = i % 3 == 0 ? "1" : "0";
    row.values["SUMMA"] = std::to_string(1000 + i) + ".25";
    // BORN cycles through days 1 to 9 of January 1980: row 0 gets 19800101, row 8 gets 19800109,
    // and row 9 starts again at 19800101.
    row.values["BORN"] = "1980010" + std::to_string(1 + i % 9);
    row.values["REZIDENT"] = i % 2 == 0 ? "T" : "F";
  }
  return table;
}

}  // namespace sirta::test

#include "tables/xbase_expression.h"

namespace sirta::test {
std::string UpperOem(const std::string& oem) { return xbase::UpperText(oem, true); }
}  // namespace sirta::test

namespace sirta {
std::string UpperText1251(const std::string& ansi) { return xbase::UpperText(ansi, false); }
}  // namespace sirta
