#pragma once
// A small payroll installation on disk with an AppContext filled as start-up
// fills it, the six run tables open, and the recording payroll library and
// user interface of the tests; helpers that read the exchange document.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sample/installation.h"
#include "settings/app_context.h"
#include "support/recording_library.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"
#include "tables/catalogue.h"

namespace sirta::exchange_test {

using test::ReadBytes;

// One employee row with the fields the exchange documents read (texts in UTF-8).
struct Employee {
  std::string tabNumber{}, surname{}, name{}, patronymic{};
  std::string passport = "45 01 123456";
  std::string documentKind = "21";
  std::string birthDate = "19800115";  // YYYYMMDD
  bool male = true;
  std::string postcode = "0";
  std::string region = "50", district{}, town{}, locality{}, street{}, house{}, building{}, flat{};
  std::string shop = "1";
};
// Adds the row (with UNIC "U" + tabNumber) and returns its physical record number.
std::int32_t AddEmployee(sample::Installation& installation, const Employee& employee);
void AddCardAccount(sample::Installation& installation, const std::string& tabNumber, const std::string& account);
struct Questionnaire {
  std::string issuedBy{}, departmentCode{}, issueDate{};  // issueDate YYYYMMDD
  std::string birthCountry{}, birthRegion{}, birthDistrict{}, birthLocality{};  // MR_STATE, MR_DISTR, MR_REGION, MR_PUNKT
};
void AddQuestionnaire(sample::Installation& installation, const std::string& tabNumber, const Questionnaire& q);
// The organisation's one record.
void SetOrganisation(sample::Installation& installation, const std::map<std::string, std::string>& utf8Values);

// An empty installation with an organisation and the settings of a run.
sample::Installation BaseInstallation();

class ExchangeRun {
  // First, so that it goes last: after the catalogue has closed its tables.
  test::TempDir root_{"exchange"};

 public:
  // Writes the installation to a new temporary directory, fills the context
  // and opens the six run tables with the selection expression.
  explicit ExchangeRun(const sample::Installation& installation, const std::string& filter = "1=1");
  ~ExchangeRun();
  ExchangeRun(const ExchangeRun&) = delete;
  ExchangeRun& operator=(const ExchangeRun&) = delete;

  void Write(int mode);  // WriteExchangeFile
  std::string ProgramDir() const { return context.values.ProgramDir; }
  std::string ExchangeDir() const;  // ProgramDir + "exchange" + separator

  AppContext context;
  test::RecordingLibrary library;
  test::RecordingUi ui;
  std::unique_ptr<TDModSpis> catalogue;
};

// Helpers over produced files.
// The GUID and the formation date replaced by fixed texts.
std::string Normalised(const std::string& document);
// "" when equal; otherwise the first differing line with its neighbours, in UTF-8.
std::string DescribeDifference(const std::string& expected, const std::string& actual);
// Runs xmllint --noout on the file; "" when accepted or when xmllint is
// missing (the test is then reported skipped, saying why), otherwise its
// complaint.
std::string XmlLintComplaint(const std::string& path);
bool XmlLintAvailable();

// Items of the document, one per line: the start tag text, or name and value
// of an element (entities decoded), or the end tag.
struct Item {
  enum Kind { Start, End, Element, Empty } kind;
  Cp1251String name;   // element name (for Start/Empty with attributes: the whole tag text)
  Cp1251String value;  // Element only
};
std::vector<Item> ParseLines(const std::string& document);
// The values of one named attribute in a start or empty tag text.
Cp1251String AttributeOf(const Cp1251String& tagText, const Cp1251String& attribute);
// The entries of a document: for each "Сотрудник", the values of its
// elements directly inside it (by name).
std::vector<std::map<Cp1251String, Cp1251String>> Entries(const std::string& document);
// The value of the first element of that name in the document.
Cp1251String FirstValue(const std::string& document, const Cp1251String& name);

}  // namespace sirta::exchange_test
