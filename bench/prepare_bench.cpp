// Speed of the preparation: one whole preparation run over 100,000 employees
// (conditions, selection, run-wide values and one pass of the report engine
// with every per-record value, no rendering; the reference payroll library
// reading the generated ledger, as in the program; the exchange file written,
// as an unattended run answers Yes) must take less than five
// times one filtered walk of the employee table. A timed run with its own
// main: prints the medians of three rounds and their ratios in both modes,
// and ends with status 1 when a ratio is 5 or more.
//
//   prepare_bench [employees]
#define SIRTA_BENCH_OWN_MAIN 1

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/user_interface.h"
#include "prepare/dmod_bank.h"
#include "reports/report_module.h"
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
#include "tables/table.h"

namespace fs = std::filesystem;
using namespace sirta;

namespace {

// The engine's walk over the master-data source, without rendering.
class WalkOnly : public ReportComponent {
 public:
  explicit WalkOnly(MasterDataSource& source) : source_(source) {}
  void SaveTemplateToFile(const std::string&) const override {}
  void PrepareReport() override {
    records = 0;
    Table& table = *source_.table;
    for (table.First(); !table.Eof(); table.Skip()) {
      source_.onRecord();
      ++records;
    }
  }
  void SavePreparedReport(const std::string&) const override {}
  // Without an external viewer the engine's own preview prepares the report
  // as it shows it: the same one walk.
  void ShowReport(const std::string&) override { PrepareReport(); }
  long records = 0;

 private:
  MasterDataSource& source_;
};

class WalkOnlyModule : public ReportModule {
 public:
  explicit WalkOnlyModule(MasterDataSource& source) : plBank(source), forOpen(source) {}
  ReportComponent& frRepPlBank() override { return plBank; }
  ReportComponent& frRepForOpen() override { return forOpen; }
  WalkOnly plBank, forOpen;
};

const char* const kFilter = "SHOP <> \"ZZZZZZZZ\"";

using test::Median;
using test::Seconds;

}  // namespace

int main(int argc, char** argv) {
  const int employees = argc > 1 ? std::atoi(argv[1]) : 100000;
  const test::TempDir root("prepare-bench");
  sample::SampleOptions options;
  options.employees = employees;
  options.seed = 5;
  std::printf("writing an installation with %d employees...\n", employees);
  sample::WriteSampleInstallation(options, root.Path(), true, false);
  const sample::Installation shape = sample::MakeEmptyInstallation(options.year);

  int status = 0;
  {
    ReportVariables variables;
    AppContext context;
    ReferencePayrollLibrary library(context);
    // OK in the dialog, Yes to every question, as an unattended run answers
    // (the exchange file is written too).
    test::QuietUi ui(kButtonYes, true);
    ui.echoQuestions = false;
    test::FillContextAsStartup(context, shape, root.Path());
    context.FirmIni.WriteString("Main", "sFilSpis", kFilter);
    context.FirmIni.WriteInteger("Main", "iLastMes", options.month);
    context.ui = &ui;
    context.library = &library;
    context.variables = &variables;
    TDModSpis catalogue(context);
    context.catalogue = &catalogue;
    const std::vector<Table*> tables = test::RunTables(catalogue);
    library.VeltaDataModCreat();
    for (Table* table : tables) table->Open();
    Table& spis = catalogue.ApTSpis;

    std::vector<double> scans;
    long visited = 0;
    for (int round = 0; round < 3; ++round) {
      auto start = std::chrono::steady_clock::now();
      spis.SetFilter(kFilter);
      visited = 0;
      for (spis.First(); !spis.Eof(); spis.Skip()) ++visited;
      scans.push_back(Seconds(std::chrono::steady_clock::now() - start));
    }
    const double scanBest = Median(scans);
    std::printf("filtered walk of SPIS: %ld records, %.3f s\n", visited, scanBest);

    for (int mode : {0, 1}) {
      std::vector<double> times;
      long printed = 0;
      for (int round = 0; round < 3; ++round) {
        spis.SetFilter("");
        TDModBank bank(context);
        WalkOnlyModule reports(bank.frDBDataSetSpis);
        bank.SetReportModule(&reports);
        auto start = std::chrono::steady_clock::now();
        bank.RunPreparation(mode);
        times.push_back(Seconds(std::chrono::steady_clock::now() - start));
        printed = mode == 0 ? reports.plBank.records : reports.forOpen.records;
      }
      const double best = Median(times);
      double ratio = best / scanBest;
      std::printf("preparation, mode %d: %ld records, %.3f s, %.2f times the walk (limit 5)\n", mode, printed, best,
                  ratio);
      if (printed != visited || ratio >= 5.0) status = 1;
    }
  }
  return status;
}
