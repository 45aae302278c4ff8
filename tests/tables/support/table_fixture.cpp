#include "table_fixture.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace sirta::test {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device device;
  auto base = std::filesystem::temp_directory_path() /
              ("sirta_tables_" + std::to_string(device()) + "_" + std::to_string(counter++));
  std::filesystem::create_directories(base);
  path_ = base.string() + static_cast<char>(std::filesystem::path::preferred_separator);
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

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
    row.values["BORN"] = "1980010" + std::to_string(1 + i % 9);
    row.values["REZIDENT"] = i % 2 == 0 ? "T" : "F";
  }
  return table;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace sirta::test

#include "tables/xbase_expression.h"

namespace sirta::test {
std::string UpperOem(const std::string& oem) { return xbase::UpperText(oem, true); }
}  // namespace sirta::test

namespace sirta {
std::string UpperText1251(const std::string& ansi) { return xbase::UpperText(ansi, false); }
}  // namespace sirta
