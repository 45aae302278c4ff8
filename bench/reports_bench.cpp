// Preparing the register of 10,000 employees and writing it out, against
// writing the same rows as plain text lines. Goal: prepare + PDF within 4x
// the plain text. The PDF is written by the core's own writer, in every
// build.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/text_utils.h"
#include "reports/pdf_writer.h"
#include "reports/prepared_report_file.h"
#include "reports/report_engine.h"
#include "reports/stored_templates.h"

namespace {

using namespace sirta;

constexpr size_t kEmployees = 10000;

struct Rows {
  std::vector<Cp1251String> surnames;
  std::vector<Money> amounts;
  Rows() {
    for (size_t i = 0; i < kEmployees; ++i) {
      surnames.push_back(Win1251("Иванов") + std::to_string(i));
      amounts.push_back(Money::FromKopecks(static_cast<std::int64_t>(100000 + i * 37)));
    }
  }
};

const Rows& TheRows() {
  static Rows rows;
  return rows;
}

std::string OutputPath(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

void PlainTextLines(benchmark::State& state) {
  const Rows& rows = TheRows();
  for (auto _ : state) {
    std::ofstream out(OutputPath("sirta_bench_rows.txt"), std::ios::binary);
    for (size_t i = 0; i < rows.surnames.size(); ++i)
      out << i + 1 << ' ' << rows.surnames[i] << Win1251(" Иван Петрович ") << "40817810000000000000 "
          << FormatValue(rows.amounts[i], DisplayFormat::Number, false) << "\r\n";
  }
}
BENCHMARK(PlainTextLines)->Unit(benchmark::kMillisecond);

PreparedReport PrepareRegister(const ReportTemplate& form) {
  const Rows& rows = TheRows();
  size_t current = 0;
  ReportVariables variables;
  variables.Set("RecCount", static_cast<std::int32_t>(kEmployees));
  ReportData data;
  data.first = [&] { current = 0; };
  data.next = [&] { ++current; };
  data.eof = [&] { return current >= rows.surnames.size(); };
  data.onRecord = [&] {
    variables.Set("InHand", rows.amounts[current]);
    variables.Set("SCH_MAN", Cp1251String("40817810000000000000"));
  };
  const Cp1251String name = Win1251("Иван"), patronymic = Win1251("Петрович");
  data.field = [&](const std::string&, const std::string& field, ValueKind) -> ReportValue {
    if (field == "SURNAME") return rows.surnames[current];
    return field == "NAME" ? name : patronymic;
  };
  data.variables = &variables;
  return PrepareReport(form, data);
}

// Prepared and written as the viewer's file "ved.frp".
void PrepareAndWriteReportFile(benchmark::State& state) {
  const ReportTemplate form = RegisterTemplate();
  for (auto _ : state) {
    PreparedReport report = PrepareRegister(form);
    WritePreparedReport(report, OutputPath("sirta_bench_ved.frp"));
    state.counters["pages"] = static_cast<double>(report.pages.size());
  }
}
BENCHMARK(PrepareAndWriteReportFile)->Unit(benchmark::kMillisecond);

// Prepared and written as PDF, as the unattended run and the viewer do.
void PrepareAndWritePdf(benchmark::State& state) {
  const ReportTemplate form = RegisterTemplate();
  const auto fonts = FindReportFonts();
  for (auto _ : state) {
    PreparedReport report = PrepareRegister(form);
    WritePdf(report, OutputPath("sirta_bench_register.pdf"), fonts);
    state.counters["pages"] = static_cast<double>(report.pages.size());
  }
  state.counters["fonts embedded"] = fonts ? 1 : 0;
}
BENCHMARK(PrepareAndWritePdf)->Unit(benchmark::kMillisecond);

// The PDF alone, of a register prepared once.
void WritePdfOnly(benchmark::State& state) {
  const PreparedReport report = PrepareRegister(RegisterTemplate());
  const auto fonts = FindReportFonts();
  for (auto _ : state) WritePdf(report, OutputPath("sirta_bench_register.pdf"), fonts);
}
BENCHMARK(WritePdfOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
