#include "reports/dmod_rep.h"

namespace sirta {

namespace {
class PendingComponent : public ReportComponent {
 public:
  void SaveTemplateToFile(const std::string&) const override {}
  void PrepareReport() override {}
  void SavePreparedReport(const std::string&) const override {}
  void ShowReport(const std::string&) override {}
};
}  // namespace

struct TDModRep::Components {
  PendingComponent plBank, forOpen;
};

TDModRep::TDModRep(AppContext&, MasterDataSource&) : components_(std::make_unique<Components>()) {}
TDModRep::~TDModRep() = default;
ReportComponent& TDModRep::frRepPlBank() { return components_->plBank; }
ReportComponent& TDModRep::frRepForOpen() { return components_->forOpen; }

}  // namespace sirta
