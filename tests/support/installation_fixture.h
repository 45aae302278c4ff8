#pragma once
// A small payroll installation written to a temporary directory, with the
// run's tables open, and the stand-ins the preparation talks to: a screen
// that answers from a script, a payroll library that records its calls and
// a report engine that walks the employee table as the real one does.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/user_interface.h"
#include "reports/report_module.h"
#include "reports/report_variables.h"
#include "sample/installation.h"
#include "settings/app_context.h"
#include "support/temp_dir.h"
#include "tables/payroll_library.h"

namespace sirta {
class TDModSpis;
}

namespace sirta::test {

class ScriptedUi : public UserInterface {
 public:
  bool dialogAnswer = true;
  int dialogCalls = 0;
  std::deque<MessageButton> answers;  // then kButtonNo
  std::vector<Cp1251String> questions;
  std::vector<Cp1251String> notices;
  // Questions and notices since the conditions dialog, in the order shown.
  std::vector<Cp1251String> boxes;
  // Progress: the largest count told for each task, how often the display
  // was closed, and the task the person stops once it has told this count.
  std::map<Cp1251String, long long> progress;
  int progressEnds = 0;
  Cp1251String stopTask;
  long long stopAt = 0;

  MessageButton AskMessage(const Cp1251String& text, MessageKind kind, unsigned buttons, int helpContext) override;
  void ShowMessage(const Cp1251String& text, const Cp1251String& caption, MessageKind kind) override;
  bool RunConditionsDialog(TFormYslBnk& form) override;
  void ShowReportPreview(const PreparedReport& report, const std::string& pdfPathWhenUnattended) override;
  std::optional<std::vector<bool>> MarkItems(const Cp1251String& caption, const std::vector<Cp1251String>& items,
                                             const std::vector<bool>& marked) override;
  void OpenWebAddress(const std::string& url) override;
  void ShowHelp(int helpContext) override;
  void ApplySkin(const Skin* skin) override;
  Rgb SystemWindowColour() const override { return {255, 255, 255}; }
  Rgb SystemButtonFaceColour() const override { return {240, 240, 240}; }
  bool ReportProgress(const Cp1251String& task, long long done, long long total) override;
  void EndProgress() override { ++progressEnds; }
};

// Amounts by the physical record number given to SpisGoTo.
class RecordingLibrary : public PayrollLibrary {
 public:
  std::vector<std::string> calls;
  std::map<int, Money> amounts, deductions;
  std::map<Cp1251String, Cp1251String> regions;  // code -> name
  std::function<void()> onSelectKodYder;          // while the deduction kinds are chosen

  void VeltaDataModCreat() override { calls.push_back("VeltaDataModCreat"); }
  void VeltaDataModDestroy() override { calls.push_back("VeltaDataModDestroy"); }
  void SpisGoTo(std::int32_t recordNumber) override;
  Money SumInHand(const Cp1251String& kindCodes) override;
  Money SumInHandVid(const Cp1251String& kindCode, std::int32_t flag) override;
  std::int32_t MakeListSumNY_OnHalf(std::int32_t firstMonth, std::int32_t lastMonth, bool firstHalf,
                                    std::int32_t reserved) override;
  std::int32_t GetListSumNY(std::int32_t handle) override;
  Money SumYderHalfForKod(const Cp1251String& kindCodes, std::int32_t firstHalfIndex, std::int32_t lastHalfIndex,
                          std::int32_t list) override;
  void SelectKodYder() override {
    calls.push_back("SelectKodYder");
    if (onSelectKodYder) onSelectKodYder();
  }
  Cp1251String zRegionName(const Cp1251String& regionCode) override;
  void CallAskFile(const std::string& fileName) override { calls.push_back("CallAskFile(" + fileName + ")"); }

  int current = 0;
};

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
  ScriptedUi ui;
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
