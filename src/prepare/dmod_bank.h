#pragma once
// TDModBank: carries one preparation run.
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "reports/report_module.h"
#include "settings/app_context.h"

namespace sirta {

class ProgressCounter;
class GatheredEntries;
struct AccountReview;

// The external prepared-report viewer in the program directory.
std::string ViewerFileName();
// Where an unattended run writes the report of the mode: ProgramDir +
// "bank" + "Reestr.pdf" (mode 0) or "ForOpen.pdf" (mode 1).
std::string ReportPdfPath(const AppContext& context, int mode);

class TDModBank {
 public:
  // Creation applies the configured skin.
  explicit TDModBank(AppContext& context);
  ~TDModBank();

  // The report module is created after this one; the entry hands it over.
  void SetReportModule(ReportModule* reports) { reports_ = reports; }
  void RunPreparation(int mode);
  void ShowReport(ReportComponent& report, int mode);
  // Per-record values of the printed form (the master-data event handler).
  void FillRecordValues();
  // The report engine is about to walk the employees: the settings every
  // record needs are read again at the first record.
  void StartPreparationPass();
  // The run-wide report variables, in their order.
  void SetRunWideVariables();

  MasterDataSource frDBDataSetSpis;

 private:
  struct RecordSettings;
  const RecordSettings& CurrentRecordSettings();
  // Steps of the run after the conditions: the report prepared and shown,
  // then the exchange file on the person's word. true: the data changed
  // since the report and the person wants it prepared again.
  bool PrepareAndDeliver(ReportComponent& report, int mode);
  // The viewer program when the settings ask for it and it is there.
  std::optional<std::string> ExternalViewer() const;
  // Salary runs: the register's walk gathers the account review as it goes
  // (AddToWalkReview at each record); before the question it is used when
  // the walk went over the whole selection and nothing it read from has
  // changed since, else the accounts are walked again.
  struct WalkReview;
  void AddToWalkReview();
  AccountReview ReviewBeforeQuestion();

  AppContext& context_;
  ReportModule* reports_ = nullptr;
  int mode_ = 0;
  std::unique_ptr<RecordSettings> settings_;
  std::unique_ptr<ProgressCounter> progress_;  // of the pass over the employees
  std::unique_ptr<WalkReview> walkReview_;
  // The exchange file's entries as the report's walk read them (a pass
  // after the conditions were settled).
  std::unique_ptr<GatheredEntries> gathered_;
  // An entry the walk could not make: told when the file is asked for.
  std::exception_ptr gatherError_;
};

}  // namespace sirta
