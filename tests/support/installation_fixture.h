#pragma once
// A small payroll installation written to a temporary directory, with the
// run's tables open, and the stand-ins the preparation talks to: the
// recording screen and payroll library, and a report engine that walks the
// employee table as the real one does.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "reports/report_module.h"
#include "reports/report_variables.h"
#include "sample/installation.h"
#include "settings/app_context.h"
#include "support/recording_library.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"

namespace sirta {
class TDModSpis;
}

namespace sirta::test {

// The names of the per-record variables.
const std::vector<std::string>& RecordVariableNames();

// One printed record: the employee's record number and the values of the
// per-record variables at the moment it was printed.
struct PrintedRow {
  long recordNumber = 0;
  std::map<std::string, ReportValue> values;
};

class WalkingReport : public ReportComponent {
 public:
  WalkingReport(std::string name, MasterDataSource& source, AppContext& context)
      : name_(std::move(name)), source_(source), context_(context) {}

  void SaveTemplateToFile(const std::string& path) const override;
  void PrepareReport() override;
  void SavePreparedReport(const std::string& path) const override;
  void ShowReport(const std::string& pdfPathWhenUnattended) override;

  std::string StoredTemplate() const { return "stored template " + name_; }

  std::vector<PrintedRow> rows;  // of the last preparation
  // What happens while the prepared report is shown (another program
  // writing the tables, the settings changed).
  std::function<void()> whileShown;
  int prepareCount = 0;
  int showCount = 0;
  std::string lastPdfPath;

 private:
  std::string name_;
  MasterDataSource& source_;
  AppContext& context_;
};

class WalkingReports : public ReportModule {
 public:
  WalkingReports(MasterDataSource& source, AppContext& context)
      : plBank("frRepPlBank", source, context), forOpen("frRepForOpen", source, context) {}
  ReportComponent& frRepPlBank() override { return plBank; }
  ReportComponent& frRepForOpen() override { return forOpen; }
  WalkingReport plBank, forOpen;
};

// An employee row of SPIS.DBF (texts in Windows-1251).
struct Employee {
  std::string tabNumber, surname, name, patronymic, unic;
  std::string shop = "1";
  std::string insert = "0";
  std::string hired;  // "YYYYMMDD" or empty
};
void AddEmployee(sample::Installation& installation, const Employee& employee);
// A card record of EXT_SPIS.DBF.
struct CardRow {
  std::string unic, card, account, bik1, bik2, card2, bik3, card3;
};
void AddCardRow(sample::Installation& installation, const CardRow& row);

// Writes the table over the bytes of the DBF file at `path`, as the payroll
// program of another workstation changes a table: the file stays the same
// file (an open table keeps seeing it), only its records change.
void WriteTableInPlace(const sample::TableData& table, const std::string& path);

// A written installation with the six tables of a run open, as the entry
// leaves them before the preparation.
class Installed {
 public:
  explicit Installed(const sample::Installation& installation);
  ~Installed();

  // Writes the installation again over the same directory (tables closed and
  // opened again).
  void Rewrite(const sample::Installation& installation);
  void OpenRunTables();
  void CloseRunTables();

  TempDir dir{"prepare"};
  ReportVariables variables;
  AppContext context;
  RecordingUi ui;  // answers No once its answers are used up
  RecordingLibrary library;
  std::unique_ptr<TDModSpis> catalogue;

  std::string ProgramDir() const { return context.values.ProgramDir; }
  // The employee table on the first record whose TAB_N is this.
  void GoToEmployee(const std::string& tabNumber);
};

// The value of a report variable as text / money / int / bool (fails the
// test when it is missing or of another kind).
Cp1251String TextOf(const ReportVariables& variables, const std::string& name);
Money MoneyOf(const ReportVariables& variables, const std::string& name);
std::int32_t IntegerOf(const ReportVariables& variables, const std::string& name);
bool FlagOf(const ReportVariables& variables, const std::string& name);

}  // namespace sirta::test
