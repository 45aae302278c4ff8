#include "support/installation_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "common/errors.h"
#include "settings/startup.h"
#include "tables/catalogue.h"
#include "tables/table.h"

namespace fs = std::filesystem;

namespace sirta::test {

// --- screen ----------------------------------------------------------------

MessageButton ScriptedUi::AskMessage(const Cp1251String& text, MessageKind, unsigned, int) {
  questions.push_back(text);
  boxes.push_back(text);
  if (answers.empty()) return kButtonNo;
  MessageButton answer = answers.front();
  answers.pop_front();
  return answer;
}
void ScriptedUi::ShowMessage(const Cp1251String& text, const Cp1251String&, MessageKind) {
  notices.push_back(text);
  boxes.push_back(text);
}
bool ScriptedUi::RunConditionsDialog(TFormYslBnk&) {
  ++dialogCalls;
  boxes.clear();
  return dialogAnswer;
}
void ScriptedUi::ShowReportPreview(const PreparedReport&, const std::string&) {}
bool ScriptedUi::ReportProgress(const Cp1251String& task, long long done, long long) {
  long long& most = progress[task];
  most = std::max(most, done);
  return !(task == stopTask && done >= stopAt);
}
std::optional<std::vector<bool>> ScriptedUi::MarkItems(const Cp1251String&, const std::vector<Cp1251String>&,
                                                       const std::vector<bool>&) {
  return std::nullopt;
}
void ScriptedUi::OpenWebAddress(const std::string&) {}
void ScriptedUi::ShowHelp(int) {}
void ScriptedUi::ApplySkin(const Skin*) {}

// --- payroll library --------------------------------------------------------

void RecordingLibrary::SpisGoTo(std::int32_t recordNumber) {
  current = recordNumber;
  calls.push_back("SpisGoTo(" + std::to_string(recordNumber) + ")");
}
Money RecordingLibrary::SumInHand(const Cp1251String& kindCodes) {
  calls.push_back("SumInHand(" + kindCodes + ")");
  return amounts.count(current) ? amounts[current] : Money{};
}
Money RecordingLibrary::SumInHandVid(const Cp1251String& kindCode, std::int32_t flag) {
  calls.push_back("SumInHandVid(" + kindCode + "," + std::to_string(flag) + ")");
  return deductions.count(current) ? deductions[current] : Money{};
}
std::int32_t RecordingLibrary::MakeListSumNY_OnHalf(std::int32_t firstMonth, std::int32_t lastMonth, bool firstHalf,
                                                    std::int32_t reserved) {
  calls.push_back("MakeListSumNY_OnHalf(" + std::to_string(firstMonth) + "," + std::to_string(lastMonth) + "," +
                  (firstHalf ? "1" : "0") + "," + std::to_string(reserved) + ")");
  return 700 + current;
}
std::int32_t RecordingLibrary::GetListSumNY(std::int32_t handle) {
  calls.push_back("GetListSumNY(" + std::to_string(handle) + ")");
  if (handle != 700 + current) throw SirtaError("unknown list handle");
  return 900 + current;
}
Money RecordingLibrary::SumYderHalfForKod(const Cp1251String& kindCodes, std::int32_t firstHalfIndex,
                                          std::int32_t lastHalfIndex, std::int32_t list) {
  calls.push_back("SumYderHalfForKod(" + kindCodes + "," + std::to_string(firstHalfIndex) + "," +
                  std::to_string(lastHalfIndex) + "," + std::to_string(list) + ")");
  return deductions.count(current) ? deductions[current] : Money{};
}
Cp1251String RecordingLibrary::zRegionName(const Cp1251String& regionCode) {
  calls.push_back("zRegionName(" + regionCode + ")");
  auto it = regions.find(regionCode);
  return it == regions.end() ? Cp1251String{} : it->second;
}

// --- report engine ----------------------------------------------------------

const std::vector<std::string>& RecordVariableNames() {
  static const std::vector<std::string> names = {"bViewMan", "SCH_MAN",   "KART_MAN",   "KodVidDoxIspList",
                                                 "YdIspList", "ADRPASP",  "ADRFACT",    "InHand",
                                                 "SumPropis", "NotViewMan", "FamIO"};
  return names;
}

void WalkingReport::SaveTemplateToFile(const std::string& path) const {
  std::ofstream out(fs::path(path), std::ios::binary | std::ios::trunc);
  out << StoredTemplate();
  if (!out) throw IoError("cannot write " + path);
}

void WalkingReport::PrepareReport() {
  ++prepareCount;
  rows.clear();
  Table& table = *source_.table;
  for (table.First(); !table.Eof(); table.Skip()) {
    source_.onRecord();
    PrintedRow row;
    row.recordNumber = table.RecNo();
    for (const auto& name : RecordVariableNames())
      if (const ReportValue* value = context_.variables->Find(name)) row.values[name] = *value;
    rows.push_back(std::move(row));
  }
}

void WalkingReport::SavePreparedReport(const std::string& path) const {
  std::ofstream out(fs::path(path), std::ios::binary | std::ios::trunc);
  out << "prepared " << name_ << " rows " << rows.size();
  if (!out) throw IoError("cannot write " + path);
}

void WalkingReport::ShowReport(const std::string& pdfPathWhenUnattended) {
  ++showCount;
  lastPdfPath = pdfPathWhenUnattended;
  PrepareReport();
}

// --- installation -----------------------------------------------------------

void AddEmployee(sample::Installation& installation, const Employee& employee) {
  sample::Row& row = installation.spis.AddRow();
  row.values["TAB_N"] = employee.tabNumber;
  row.values["SURNAME"] = employee.surname;
  row.values["NAME"] = employee.name;
  row.values["PATRON"] = employee.patronymic;
  row.values["UNIC"] = employee.unic;
  row.values["SHOP"] = employee.shop;
  row.values["INSERT"] = employee.insert;
  row.values["DATA_IN"] = employee.hired;
  row.values["REZIDENT"] = "T";
}

void AddCardRow(sample::Installation& installation, const CardRow& card) {
  sample::Row& row = installation.extSpis.AddRow();
  row.values["UNIC"] = card.unic;
  row.values["BNK_CARD"] = card.card;
  row.values["BNK_SCHET"] = card.account;
  row.values["BIK_1"] = card.bik1;
  row.values["BIK_2"] = card.bik2;
  row.values["CARD_2"] = card.card2;
  row.values["BIK_3"] = card.bik3;
  row.values["CARD_3"] = card.card3;
}

Installed::Installed(const sample::Installation& installation) {
  sample::WriteInstallation(installation, dir.Path());
  RunStartup(context, dir.Path() + "sirta-bank");
  context.ui = &ui;
  context.library = &library;
  context.variables = &variables;
  catalogue = std::make_unique<TDModSpis>(context);
  context.catalogue = catalogue.get();
  OpenRunTables();
}

Installed::~Installed() {
  context.catalogue = nullptr;
  std::error_code error;
  fs::current_path(fs::temp_directory_path(), error);
}

void Installed::Rewrite(const sample::Installation& installation) {
  CloseRunTables();
  sample::WriteInstallation(installation, dir.Path());
  OpenRunTables();
}

void Installed::OpenRunTables() {
  for (Table* table : {&catalogue->ApTSpis, &catalogue->ApTExtSpis, &catalogue->ApTFirma, &catalogue->ApTShop,
                       &catalogue->ApTSprYder, &catalogue->ApTAnk})
    table->Open();
  catalogue->ApTSpis.First();
}

void Installed::CloseRunTables() {
  for (Table* table : {&catalogue->ApTSpis, &catalogue->ApTExtSpis, &catalogue->ApTFirma, &catalogue->ApTShop,
                       &catalogue->ApTSprYder, &catalogue->ApTAnk})
    table->Close();
}

void Installed::GoToEmployee(const std::string& tabNumber) {
  Table& spis = catalogue->ApTSpis;
  for (spis.First(); !spis.Eof(); spis.Skip())
    if (spis.FieldText("TAB_N") == tabNumber) return;
  ADD_FAILURE() << "no employee " << tabNumber;
}

// --- report variables -------------------------------------------------------

namespace {
template <typename T>
T ValueOf(const ReportVariables& variables, const std::string& name) {
  const ReportValue* value = variables.Find(name);
  if (!value) {
    ADD_FAILURE() << "variable " << name << " is not set";
    return T{};
  }
  if (!std::holds_alternative<T>(*value)) {
    ADD_FAILURE() << "variable " << name << " holds another kind of value";
    return T{};
  }
  return std::get<T>(*value);
}
}  // namespace

Cp1251String TextOf(const ReportVariables& v, const std::string& name) { return ValueOf<Cp1251String>(v, name); }
Money MoneyOf(const ReportVariables& v, const std::string& name) { return ValueOf<Money>(v, name); }
std::int32_t IntegerOf(const ReportVariables& v, const std::string& name) { return ValueOf<std::int32_t>(v, name); }
bool FlagOf(const ReportVariables& v, const std::string& name) { return ValueOf<bool>(v, name); }

}  // namespace sirta::test
