#pragma once
// TDModRep: the report module with the two printed forms and their stored
// templates.
#include <functional>
#include <memory>
#include <optional>

#include "reports/report_engine.h"
#include "reports/report_module.h"
#include "settings/app_context.h"

namespace sirta {

class TemplateReport;

// Puts the questionnaire table on the current employee's record; false when
// the employee has none. The look-up belongs to the layer that owns the
// card and questionnaire look-ups, so the module is handed it.
using QuestionnaireFinder = std::function<bool()>;

class TDModRep : public ReportModule {
 public:
  TDModRep(AppContext& context, MasterDataSource& frDBDataSetSpis, QuestionnaireFinder findQuestionnaire);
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
