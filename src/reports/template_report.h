#pragma once
// A report component: a stored template prepared over a master-data source,
// with the variables of AppContext and the tables of its catalogue.
#include "reports/report_engine.h"
#include "reports/report_module.h"
#include "settings/app_context.h"

namespace sirta {

class TemplateReport : public ReportComponent {
 public:
  TemplateReport(AppContext& context, MasterDataSource& source, ReportTemplate stored, UserFunctionHandler functions);

  void SaveTemplateToFile(const std::string& path) const override;
  void PrepareReport() override;
  void SavePreparedReport(const std::string& path) const override;
  void ShowReport(const std::string& pdfPathWhenUnattended) override;

  const ReportTemplate& StoredTemplate() const { return template_; }
  const PreparedReport& Prepared() const { return prepared_; }
  // Metrics for the layout; nullptr: the fixed metrics of the core.
  void SetFontMetrics(const FontMetrics* metrics) { metrics_ = metrics; }

 private:
  // What the engine reads: the master-data walk, the fields, variables and
  // functions of this component.
  ReportData Data();
  // Prepares into prepared_ (empty after an error).
  void PrepareInto(const ReportData& data);
  ReportValue ReadField(const std::string& table, const std::string& field, ValueKind kind) const;

  AppContext& context_;
  MasterDataSource& source_;
  ReportTemplate template_;
  UserFunctionHandler functions_;
  const FontMetrics* metrics_ = nullptr;
  PreparedReport prepared_;
};

}  // namespace sirta
