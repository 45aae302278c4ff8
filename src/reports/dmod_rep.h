#pragma once
// TDModRep: the report module with the two printed forms and their stored
// templates.
#include <memory>
#include <optional>

#include "reports/report_engine.h"
#include "reports/report_module.h"
#include "settings/app_context.h"

namespace sirta {

class TemplateReport;

class TDModRep : public ReportModule {
 public:
  TDModRep(AppContext& context, MasterDataSource& frDBDataSetSpis);
  ~TDModRep() override;

  ReportComponent& frRepPlBank() override;
  ReportComponent& frRepForOpen() override;

  // The report-function handler of both components: SUM_PROPIS(expression)
  // and ANK_GO_SP(any); other names leave the result as it is.
  void frRepPlBankUserFunction(const std::string& name, const Cp1251String& first, const Cp1251String& second,
                               const Cp1251String& third, std::optional<ReportValue>& result,
                               const ExpressionEvaluator& evaluate);

 private:
  struct Components;
  std::unique_ptr<Components> components_;
};

}  // namespace sirta
