// Preparing the register of 10,000 employees and writing it out, against
// writing the same rows as plain text lines. Goal: prepare + PDF within 4x
// the plain text. The PDF is written by the core's own writer, in every
// build. Also: the size of a two-page register's PDF (goal: at most 60 KB,
// fonts subset and streams compressed) and the wrapping of a value of a
// megabyte (linear in its length).
#include <benchmark/benchmark.h>

#include <algorithm>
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

PreparedReport PrepareRegister(const ReportTemplate& form, size_t employees = kEmployees,
                               PageStorage storage = {}) {
  const Rows& rows = TheRows();
  size_t current = 0;
  ReportVariables variables;
  variables.Set("RecCount", static_cast<std::int32_t>(employees));
  variables.Set("N_REESTR", Cp1251String("12"));
  ReportData data;
  data.first = [&] { current = 0; };
  data.next = [&] { ++current; };
  data.eof = [&] { return current >= employees; };
  data.onRecord = [&] {
    variables.Set("InHand", rows.amounts[current]);
    variables.Set("SCH_MAN", Cp1251String("40817810000000000000"));
  };
  const Cp1251String name = Win1251("Иван"), patronymic = Win1251("Петрович");
  data.field = [&](const std::string& table, const std::string& field, ValueKind) -> ReportValue {
    if (table == "ApTFirma") return Win1251("Общество с ограниченной ответственностью «Ромашка»");
    if (field == "SURNAME") return rows.surnames[current];
    return field == "NAME" ? name : patronymic;
  };
  data.variables = &variables;
  data.pageStorage = std::move(storage);
  return PrepareReport(form, data);
}

// The account-opening list of kEmployees: fifteen cells a row, two of them
// addresses of two lines.
PreparedReport PrepareList(const ReportTemplate& form, PageStorage storage = {}) {
  const Rows& rows = TheRows();
  size_t current = 0;
  ReportVariables variables;
  variables.Set("KodOrg", Cp1251String("12345"));
  variables.Set("TelBuh", Cp1251String("84951234567"));
  ReportData data;
  data.first = [&] { current = 0; };
  data.next = [&] { ++current; };
  data.eof = [&] { return current >= kEmployees; };
  const Cp1251String street = Win1251("г. Москва, ул. Большая Полянка, д. "), flat = Win1251(", кв. 15");
  data.onRecord = [&] { variables.Set("AdrPasp", street + std::to_string(current % 100) + flat); };
  const Cp1251String name = Win1251("Иван"), patronymic = Win1251("Петрович"), place = Win1251("ОВД района Замоскворечье");
  const Cp1251String firm = Win1251("Общество с ограниченной ответственностью «Ромашка»");
  data.field = [&](const std::string& table, const std::string& field, ValueKind kind) -> ReportValue {
    if (table == "ApTFirma") return firm;
    if (kind == ValueKind::Date) return static_cast<std::int32_t>(30000 + current % 5000);
    if (kind == ValueKind::Logical) return current % 2 == 0;
    if (field == "SURNAME") return rows.surnames[current];
    if (field == "NAME") return name;
    if (field == "PATRON") return patronymic;
    if (field == "MBD") return place;
    if (field == "INDEX") return static_cast<std::int32_t>(current % 2);
    if (field == "PASP") return Cp1251String("45 01 123456");
    return Cp1251String("1042");
  };
  data.variables = &variables;
  data.pageStorage = std::move(storage);
  return PrepareReport(form, data);
}

// Every page packed into the scratch file, none kept as it is.
PageStorage AllPacked() {
  PageStorage storage;
  storage.memoryBudget = 0;
  return storage;
}

// Preparation alone: the register (0) and the account-opening list (1),
// its pages kept in memory (0) or all packed into the scratch file (1).
void PrepareOnly(benchmark::State& state) {
  const bool list = state.range(0) == 1;
  const PageStorage storage = state.range(1) == 1 ? AllPacked() : PageStorage{};
  const ReportTemplate form = list ? AccountOpeningTemplate() : RegisterTemplate();
  size_t pages = 0;
  for (auto _ : state) pages = (list ? PrepareList(form, storage) : PrepareRegister(form, kEmployees, storage)).pages.size();
  state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(PrepareOnly)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond);

// Every page read back in order, as the PDF writer and the report file
// read them: kept in memory (0) or unpacked from the scratch file (1); the
// account-opening list.
void ReadAllPages(benchmark::State& state) {
  const PreparedReport report = PrepareList(AccountOpeningTemplate(), state.range(0) == 1 ? AllPacked() : PageStorage{});
  size_t boxes = 0;
  for (auto _ : state)
    for (size_t i = 0; i < report.pages.size(); ++i) boxes += report.pages.Page(i)->texts.size();
  benchmark::DoNotOptimize(boxes);
  state.counters["pages"] = static_cast<double>(report.pages.size());
}
BENCHMARK(ReadAllPages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What the prepared report holds in memory per employee (its pages, boxes
// and texts, as allocated) when all its pages are kept as they are (a
// report within the memory budget): the register (0) and the
// account-opening list (1). Also the bytes per employee of the packed form
// that the pages past the budget take in the scratch file.
// A heap block as the C library hands it out: a header and a multiple of 16.
size_t HeapBlock(size_t bytes) { return std::max<size_t>(32, (bytes + 8 + 15) / 16 * 16); }

void PreparedBytesPerEmployee(benchmark::State& state) {
  const bool list = state.range(0) == 1;
  const ReportTemplate form = list ? AccountOpeningTemplate() : RegisterTemplate();
  double bytes = 0, packedBytes = 0;
  for (auto _ : state) {
    const PreparedReport report = list ? PrepareList(form) : PrepareRegister(form);
    // the list of pages, and each page with its shared count in one block
    size_t total = HeapBlock(report.pages.size() * sizeof(std::shared_ptr<const PreparedPage>));
    for (size_t i = 0; i < report.pages.size(); ++i) {
      const auto page = report.pages.Page(i);
      total += HeapBlock(sizeof(PreparedPage) + 16);
      total += HeapBlock(page->texts.capacity() * sizeof(PreparedText));
      if (page->lines.capacity() > 15) total += HeapBlock(page->lines.capacity() + 1);
    }
    bytes = static_cast<double>(total);
    const PreparedReport packed = list ? PrepareList(form, AllPacked()) : PrepareRegister(form, kEmployees, AllPacked());
    packedBytes = static_cast<double>(packed.pages.PackedBytes());
  }
  state.counters["bytes per employee"] = bytes / kEmployees;
  state.counters["packed bytes per employee"] = packedBytes / kEmployees;
  state.counters["bytes per box"] = static_cast<double>(sizeof(PreparedText));
}
BENCHMARK(PreparedBytesPerEmployee)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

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
// The process's CPU time (of every thread, should a writer start one) and the
// wall time.
BENCHMARK(PrepareAndWritePdf)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The PDF alone, of a register prepared once. Goal: no more CPU time than
// the writer took before fonts were subset and streams compressed (measured
// against it in docs/benchmarks.md).
void WritePdfOnly(benchmark::State& state) {
  const PreparedReport report = PrepareRegister(RegisterTemplate());
  const auto fonts = FindReportFonts();
  for (auto _ : state) WritePdf(report, OutputPath("sirta_bench_register.pdf"), fonts);
}
BENCHMARK(WritePdfOnly)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The PDF of a register of two pages: its size in bytes (goal: 60 KB).
void TwoPageRegisterPdfSize(benchmark::State& state) {
  const PreparedReport report = PrepareRegister(RegisterTemplate(), 50);
  const auto fonts = FindReportFonts();
  const std::string path = OutputPath("sirta_bench_register2.pdf");
  for (auto _ : state) WritePdf(report, path, fonts);
  const double bytes = static_cast<double>(std::filesystem::file_size(path));
  state.counters["pages"] = static_cast<double>(report.pages.size());
  state.counters["bytes"] = bytes;
  state.counters["within 60 KB"] = bytes <= 60 * 1024 ? 1 : 0;
  state.counters["fonts embedded"] = fonts ? 1 : 0;
}
BENCHMARK(TwoPageRegisterPdfSize)->Unit(benchmark::kMillisecond);

// A value of a megabyte wrapped into the organisation name's field: words,
// and one endless word broken between characters.
void WrapMegabyteValue(benchmark::State& state) {
  Cp1251String text;
  if (state.range(0) == 0)
    while (text.size() < (1u << 20)) text += Win1251("Общество с ограниченной ответственностью ");
  else
    text.assign(1u << 20, 'W');
  FixedFontMetrics metrics;
  size_t lines = 0;
  for (auto _ : state) lines = WrapText(text, 660, 10, true, metrics).size();
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(WrapMegabyteValue)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
