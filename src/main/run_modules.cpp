// The real modules of a run, as the program wires them.
#include <memory>

#include "common/codepage.h"
#include "common/errors.h"
#include "lookups/lookups.h"
#include "main/entry.h"
#include "prepare/dmod_bank.h"
#include "reports/dmod_rep.h"
#include "reports/report_variables.h"
#include "settings/app_context.h"
#include "tables/catalogue.h"
#include "tables/reference_library.h"

namespace sirta {
namespace {

// Each run's real modules, owned in one place. The constructor and CreateCatalogue publish the
// library, the report variables and the catalogue through the shared AppContext, and the
// destructor withdraws them. Other modules reach these objects only through that context.
class ProgramRunModules : public RunModules {
 public:
  // The library exists from construction, so Library() is valid before the catalogue or any module
  // is made. The context then points into this object's own members.
  explicit ProgramRunModules(AppContext& context)
      : context_(context), library_(std::make_unique<ReferencePayrollLibrary>(context)) {
    context_.library = library_.get();
    context_.variables = &variables_;
  }
  ~ProgramRunModules() override {
    // The modules go first: they may still point at the catalogue and the
    // library.
    bank_.reset();
    reports_.reset();
    catalogue_.reset();
    // The context pointers are cleared after the objects are freed, so nothing reading the context
    // afterwards finds a freed catalogue, library or variable set.
    context_.catalogue = nullptr;
    context_.library = nullptr;
    context_.variables = nullptr;
  }

  PayrollLibrary& Library() override { return *library_; }

  void CreateCatalogue() override {
    // A second call keeps the existing catalogue and its open tables rather than making a new one.
    if (!catalogue_) {
      catalogue_ = std::make_unique<TDModSpis>(context_);
      context_.catalogue = catalogue_.get();
    }
  }
  void OpenTable(const std::string& componentName) override { TableNamed(componentName).Open(); }
  void CloseTable(const std::string& componentName) override { TableNamed(componentName).Close(); }
  // Both employee-table calls use catalogue_ unchecked, so CreateCatalogue must have run first.
  void MoveEmployeeTable(std::int32_t recordNumber) override { catalogue_->ApTSpis.GoTo(recordNumber); }
  std::int32_t EmployeeRecordNumber() override { return static_cast<std::int32_t>(catalogue_->ApTSpis.RecNo()); }

  void CreateBankModule() override { bank_ = std::make_unique<TDModBank>(context_); }
  // Needs CreateBankModule first: the report module reads the bank's employee data set. The bank
  // then gets the report module back. The callback moves the questionnaire table through the
  // catalogue when the reports ask for it.
  void CreateReportModule() override {
    reports_ = std::make_unique<TDModRep>(context_, bank_->frDBDataSetSpis, [this] {
      return GoToQuestionnaire(context_, catalogue_->ApTAnk);
    });
    bank_->SetReportModule(reports_.get());
  }
  void RunPreparation(int mode) override { bank_->RunPreparation(mode); }
  void DestroyBankModule() override { bank_.reset(); }
  void DestroyReportModule() override { reports_.reset(); }

 private:
  // A missing catalogue and an unknown component name both raise the same SirtaError, naming the
  // component.
  Table& TableNamed(const std::string& componentName) {
    Table* table = catalogue_ ? catalogue_->TableByName(componentName) : nullptr;
    if (!table) throw SirtaError(Win1251("Нет таблицы ") + componentName);
    return *table;
  }

  AppContext& context_;
  ReportVariables variables_;
  std::unique_ptr<ReferencePayrollLibrary> library_;
  std::unique_ptr<TDModSpis> catalogue_;
  std::unique_ptr<TDModBank> bank_;
  std::unique_ptr<TDModRep> reports_;
};

}  // namespace

std::unique_ptr<RunModules> MakeProgramRunModules(AppContext& context) {
  return std::make_unique<ProgramRunModules>(context);
}

}  // namespace sirta
