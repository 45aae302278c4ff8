// Speed of the salary credit file: writing it for 100,000 employees must take
// less than three times one filtered walk of the employee table with the
// amount calls alone. A timed run with its own main: prints both times and
// the ratio, and ends with status 1 when the ratio is 3 or more.
//
//   exchange_bench [employees]
#define SIRTA_BENCH_OWN_MAIN 1

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "common/paths.h"
#include "common/user_interface.h"
#include "exchange/exchange_file.h"
#include "reports/report_variables.h"
#include "sample/installation.h"
#include "settings/app_context.h"
#include "support/installation_context.h"
#include "support/quick_fakes.h"
#include "tables/catalogue.h"
#include "tables/payroll_library.h"

namespace fs = std::filesystem;
using namespace sirta;

namespace {

const char* const kFilter = "SHOP <> \"ZZZZZZZZ\"";

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  const int employees = argc > 1 ? std::atoi(argv[1]) : 100000;
  const fs::path root = fs::temp_directory_path() / ("sirta_exchange_bench_" + std::to_string(std::random_device{}()));
  sample::SampleOptions options;
  options.employees = employees;
  options.seed = 3;
  std::printf("writing an installation with %d employees...\n", employees);
  sample::WriteSampleInstallation(options, root.string(), true, false);
  const sample::Installation shape = sample::MakeEmptyInstallation(options.year);
  const sample::InstallationPaths paths = sample::PathsOf(shape, root.string());

  int status = 0;
  {
    ReportVariables variables;
    AppContext context;
    test::QuickLibrary library;
    library.withheldEvery = 5;
    test::QuietUi ui(kButtonOk, false);
    test::FillContextAsStartup(context, shape, root.string());
    context.FirmIni.WriteString("Bank", "sPathBank", paths.programDir);
    context.ui = &ui;
    context.library = &library;
    context.variables = &variables;
    TDModSpis catalogue(context);
    context.catalogue = &catalogue;
    const std::vector<Table*> tables = test::RunTables(catalogue);
    for (Table* table : tables) table->Open();
    Table& spis = catalogue.ApTSpis;

    double scanBest = 1e300;
    double fileBest = 1e300;
    long visited = 0;
    for (int round = 0; round < 3; ++round) {
      auto start = std::chrono::steady_clock::now();
      spis.SetFilter(kFilter);
      visited = 0;
      for (spis.First(); !spis.Eof(); spis.Skip(1)) {
        library.SpisGoTo(static_cast<std::int32_t>(spis.RecNo()));
        library.GetListSumNY(library.MakeListSumNY_OnHalf(12, 12, false, 0));
        library.SumInHand("");
        ++visited;
      }
      spis.SetFilter("");
      scanBest = std::min(scanBest, Seconds(std::chrono::steady_clock::now() - start));

      start = std::chrono::steady_clock::now();
      spis.SetFilter(kFilter);
      library.handedOver.clear();
      WriteExchangeFile(context, 0);
      fileBest = std::min(fileBest, Seconds(std::chrono::steady_clock::now() - start));
      if (library.handedOver.empty()) {
        std::fprintf(stderr, "the exchange file was not written\n");
        status = 1;
        break;
      }
    }
    for (Table* table : tables) table->Close();
    const double ratio = fileBest / scanBest;
    std::printf("employees visited: %ld\nfiltered scan with amount calls: %.3f s\n"
                "salary credit file: %.3f s\nratio: %.2f (goal: under 3)\n",
                visited, scanBest, fileBest, ratio);
    if (ratio >= 3.0) status = 1;
  }
  std::error_code error;
  fs::current_path(fs::temp_directory_path(), error);
  fs::remove_all(root, error);
  return status;
}
