#pragma once
// TDModBank: carries one preparation run.
#include "main/app_context.h"
#include "reports/report_module.h"

namespace sirta {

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

  MasterDataSource frDBDataSetSpis;

 private:
  AppContext& context_;
  ReportModule* reports_ = nullptr;
  int mode_ = 0;
};

}  // namespace sirta
