// Speed of the salary credit file: writing it for 100,000 employees must take
// less than three times one filtered walk of the employee table with the
// amount calls alone. Both ask the reference payroll library, which reads
// the generated ledger, as the program does. A timed run with its own main:
// prints the medians of three rounds and their ratio, and ends with status 1
// when the ratio is 3 or more.
//
//   exchange_bench [employees]
#define SIRTA_BENCH_OWN_MAIN 1

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/user_interface.h"
#include "exchange/exchange_file.h"
#include "reports/report_variables.h"
#include "sample/installation.h"
#include "settings/app_context.h"
#include "support/installation_context.h"
#include "support/quick_fakes.h"
#include "support/temp_dir.h"
#include "support/timing.h"
#include "tables/catalogue.h"
#include "tables/payroll_library.h"
#include "tables/reference_library.h"

namespace fs = std::filesystem;
using namespace sirta;

namespace {

const char* const kFilter = "SHOP <> \"ZZZZZZZZ\"";

using test::Median;
using test::Seconds;

}  // namespace

int main(int argc, char** argv) {
  const int employees = argc > 1 ? std::atoi(argv[1]) : 100000;
  const test::TempDir root("exchange-bench");
  sample::SampleOptions options;
  options.employees = employees;
  options.seed = 3;
  std::printf("writing an installation with %d employees...\n", employees);
  sample::WriteSampleInstallation(options, root.Path(), true, false);
  const sample::Installation shape = sample::MakeEmptyInstallation(options.year);
  const sample::InstallationPaths paths = sample::PathsOf(shape, root.Path());

  int status = 0;
  {
    ReportVariables variables;
    AppContext context;
    ReferencePayrollLibrary library(context);
    test::QuietUi ui(kButtonOk, false);
    test::FillContextAsStartup(context, shape, root.Path());
    context.FirmIni.WriteString("Bank", "sPathBank", paths.programDir);
    context.ui = &ui;
    context.library = &library;
    context.variables = &variables;
    TDModSpis catalogue(context);
    context.catalogue = &catalogue;
    const std::vector<Table*> tables = test::RunTables(catalogue);
    library.VeltaDataModCreat();
    const std::string handOverLog = paths.programDir + "bank_files.log";
    for (Table* table : tables) table->Open();
    Table& spis = catalogue.ApTSpis;

    std::vector<double> scans, files;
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
      scans.push_back(Seconds(std::chrono::steady_clock::now() - start));

      start = std::chrono::steady_clock::now();
      spis.SetFilter(kFilter);
      std::error_code noLog;
      const auto loggedBefore = fs::exists(handOverLog) ? fs::file_size(handOverLog, noLog) : 0;
      WriteExchangeFile(context, 0);
      files.push_back(Seconds(std::chrono::steady_clock::now() - start));
      if (!fs::exists(handOverLog) || fs::file_size(handOverLog, noLog) == loggedBefore) {
        std::fprintf(stderr, "the exchange file was not written\n");
        status = 1;
        break;
      }
    }
    for (Table* table : tables) table->Close();
    const double scanMedian = Median(scans), fileMedian = Median(files);
    const double ratio = fileMedian / scanMedian;
    std::printf("employees visited: %ld\nfiltered scan with amount calls: %.3f s\n"
                "salary credit file: %.3f s\nratio: %.2f (goal: under 3)\n",
                visited, scanMedian, fileMedian, ratio);
    if (ratio >= 3.0) status = 1;
  }
  return status;
}
