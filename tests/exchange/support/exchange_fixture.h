#pragma once
// A small payroll installation on disk with an AppContext filled as start-up
// fills it, the six run tables open, a payroll library answering chosen
// amounts per record and a user interface that records every message.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/money.h"
#include "common/user_interface.h"
#include "sample/installation.h"
#include "settings/app_context.h"
#include "support/temp_dir.h"
#include "tables/catalogue.h"
#include "tables/payroll_library.h"

namespace sirta::exchange_test {

class RecordingLibrary : public PayrollLibrary {
 public:
  std::map<std::int32_t, Money> net;       // SumInHand by physical record
  std::map<std::int32_t, Money> withheld;  // SumInHandVid by physical record
  std::map<Cp1251String, Cp1251String> regions;  // zRegionName by code
  std::vector<std::int32_t> visited;       // SpisGoTo arguments
  std::vector<Cp1251String> netKinds;      // SumInHand arguments
  std::vector<Cp1251String> writKinds;     // SumInHandVid arguments
  std::vector<std::string> handedOver;     // CallAskFile arguments

  void VeltaDataModCreat() override {}
  void VeltaDataModDestroy() override {}
  void SpisGoTo(std::int32_t recordNumber) override;
  Money SumInHand(const Cp1251String& kindCodes) override;
  Money SumInHandVid(const Cp1251String& kindCode, std::int32_t flag) override;
  std::int32_t MakeListSumNY_OnHalf(std::int32_t, std::int32_t, bool, std::int32_t) override { return 7; }
  std::int32_t GetListSumNY(std::int32_t handle) override { return handle; }
  Money SumYderHalfForKod(const Cp1251String&, std::int32_t, std::int32_t, std::int32_t) override { return {}; }
  void SelectKodYder() override {}
  Cp1251String zRegionName(const Cp1251String& regionCode) override;
  void CallAskFile(const std::string& fileName) override { handedOver.push_back(fileName); }

 private:
  std::int32_t current_ = 0;
};

struct RecordedMessage {
  Cp1251String text;
  MessageKind kind;
  unsigned buttons;
};

class RecordingUi : public UserInterface {
 public:
  std::vector<RecordedMessage> messages;

  MessageButton AskMessage(const Cp1251String& text, MessageKind kind, unsigned buttons, int) override;
  void ShowMessage(const Cp1251String& text, const Cp1251String&, MessageKind kind) override;
  bool RunConditionsDialog(TFormYslBnk&) override { return false; }
  void ShowReportPreview(const PreparedReport&, const std::string&) override {}
  std::optional<std::vector<bool>> MarkItems(const Cp1251String&, const std::vector<Cp1251String>&,
                                             const std::vector<bool>&) override {
    return std::nullopt;
  }
  void OpenWebAddress(const std::string&) override {}
  void ShowHelp(int) override {}
  void ApplySkin(const Skin*) override {}
  Rgb SystemWindowColour() const override { return {}; }
  Rgb SystemButtonFaceColour() const override { return {}; }
};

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
  RecordingLibrary library;
  RecordingUi ui;
  std::unique_ptr<TDModSpis> catalogue;
};

// Helpers over produced files.
std::string ReadBytes(const std::string& path);
// The GUID and the formation date replaced by fixed texts.
std::string Normalised(const std::string& document);
// "" when equal; otherwise the first differing line with its neighbours, in UTF-8.
std::string DescribeDifference(const std::string& expected, const std::string& actual);
// Runs xmllint --noout on the file; "" when accepted or when xmllint is
// missing, otherwise its complaint.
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
