#pragma once
// TDModRep: the report module with the two printed forms and their stored
// templates.
#include <memory>

#include "main/app_context.h"
#include "reports/report_module.h"

namespace sirta {

class TDModRep : public ReportModule {
 public:
  TDModRep(AppContext& context, MasterDataSource& frDBDataSetSpis);
  ~TDModRep() override;

  ReportComponent& frRepPlBank() override;
  ReportComponent& frRepForOpen() override;

 private:
  struct Components;
  std::unique_ptr<Components> components_;
};

}  // namespace sirta
