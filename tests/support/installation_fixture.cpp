/*
 * Provides the pieces a preparation test needs. WalkingReport stands in for the report engine: it
 * walks the employee table and takes a snapshot of the per-record variables at each record.
 * AddEmployee and AddCardRow fill a sample installation, and Installed writes that installation to
 * a temporary directory. Installed then runs start-up on it, wires the recording screen, library
 * and variables into the context, builds the catalogue from that context and opens the run tables.
 * The typed getters read report variables and fail the test softly when a variable is missing or
 * holds the wrong kind of value.
 */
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

// --- report engine ----------------------------------------------------------

const std::vector<std::string>& RecordVariableNames() {
  // Eleven names, built once on the first call and shared by every report.
  static const std::vector<std::string> names = {"bViewMan", "SCH_MAN",   "KART_MAN",   "KodVidDoxIspList",
                                                 "YdIspList", "ADRPASP",  "ADRFACT",    "InHand",
                                                 "SumPropis", "NotViewMan", "FamIO"};
  return names;
}

void WalkingReport::SaveTemplateToFile(const std::string& path) const {
  std::ofstream out(fs::path(path), std::ios::binary | std::ios::trunc);
  out << StoredTemplate();
  // The stream state is checked after the write, so a file that could not be opened also throws
  // IoError.
  if (!out) throw IoError("cannot write " + path);
}

// Clears rows first, so rows holds only the latest preparation. For each record from First to Eof,
// onRecord runs before the snapshot is taken, so the row holds the values the record handler just
// set. A variable that is not set is left out of values rather than stored empty. The walk leaves
// the table at Eof.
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
  // Writes only the report name and the row count, not the rows themselves.
  out << "prepared " << name_ << " rows " << rows.size();
  if (!out) throw IoError("cannot write " + path);
}

// Each showing prepares the report again, so prepareCount rises too. whileShown runs after
// preparation, so whatever it changes is not in rows.
void WalkingReport::ShowReport(const std::string& pdfPathWhenUnattended) {
  ++showCount;
  lastPdfPath = pdfPathWhenUnattended;
  PrepareReport();
  if (whileShown) whileShown();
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
  // Every employee added this way is marked REZIDENT "T".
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

// The files are written before start-up so that start-up can read their settings. The default
// answer is set to No, overriding RecordingUi's Yes. The pointers go into the context before
// TDModSpis is built from it. The constructor ends with the run tables open and SPIS on its first
// record.
Installed::Installed(const sample::Installation& installation) {
  sample::WriteInstallation(installation, dir.Path());
  RunStartup(context, dir.Path() + "sirta-bank");
  ui.answer = kButtonNo;
  context.ui = &ui;
  context.library = &library;
  context.variables = &variables;
  catalogue = std::make_unique<TDModSpis>(context);
  context.catalogue = catalogue.get();
  OpenRunTables();
}

// The catalogue pointer is cleared before the unique_ptr member destroys the catalogue. The
// working directory is moved out so the temporary folder can be removed. Errors are ignored.
Installed::~Installed() {
  context.catalogue = nullptr;
  std::error_code error;
  fs::current_path(fs::temp_directory_path(), error);
}

// Closes the tables before rewriting so no open table holds a file while it is replaced. Reopening
// puts SPIS back on its first record.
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

// Stops on the first match. If no record matches, it adds a non-fatal failure and the table is
// left at Eof.
void Installed::GoToEmployee(const std::string& tabNumber) {
  Table& spis = catalogue->ApTSpis;
  for (spis.First(); !spis.Eof(); spis.Skip())
    if (spis.FieldText("TAB_N") == tabNumber) return;
  ADD_FAILURE() << "no employee " << tabNumber;
}

// --- report variables -------------------------------------------------------

namespace {
// A missing variable or one of another alternative adds a non-fatal failure and yields a
// default-constructed T, so the test goes on.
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

// The table is written to a sibling ".fresh" file, and its bytes are copied over the start of the
// existing file. The file is opened for reading and writing without truncation, so it stays the
// same file. It must already exist, otherwise the failed stream throws. Bytes past the new length
// are left as they were.
void WriteTableInPlace(const sample::TableData& table, const std::string& path) {
  const std::string fresh = path + ".fresh";
  sample::WriteDbf(table, fresh);
  const std::string bytes = ReadBytes(fresh);
  std::filesystem::remove(fresh);
  std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path + " in place");
}

}  // namespace sirta::test
