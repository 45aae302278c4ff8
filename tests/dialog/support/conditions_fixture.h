#pragma once
// A generated installation opened the way a run opens it, with a recording
// screen and payroll library, for the tests of the conditions dialog.
#include <atomic>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/codepage.h"
#include "common/day_number.h"
#include "common/user_interface.h"
#include "dialog/form_yslbnk.h"
#include "sample/installation.h"
#include "settings/app_context.h"
#include "settings/startup.h"
#include "support/installation_fixture.h"
#include "tables/catalogue.h"
#include "tables/payroll_library.h"

namespace sirta::testing {

class RecordingUi : public UserInterface {
 public:
  struct Message {
    Cp1251String text;
    MessageKind kind;
  };
  std::vector<Message> messages;
  std::vector<Cp1251String> questions;
  std::vector<std::string> urls;
  std::vector<int> helpTopics;
  MessageButton answer = kButtonYes;
  // What the person at the dialog does; true for OK.
  std::function<bool(TFormYslBnk&)> onDialog;

  MessageButton AskMessage(const Cp1251String& text, MessageKind, unsigned, int) override {
    questions.push_back(text);
    return answer;
  }
  void ShowMessage(const Cp1251String& text, const Cp1251String&, MessageKind kind) override {
    messages.push_back({text, kind});
  }
  bool RunConditionsDialog(TFormYslBnk& form) override { return onDialog ? onDialog(form) : form.PressOk(); }
  void ShowReportPreview(const PreparedReport&, const std::string&) override {}
  std::optional<std::vector<bool>> MarkItems(const Cp1251String&, const std::vector<Cp1251String>&,
                                             const std::vector<bool>&) override {
    return std::nullopt;
  }
  void OpenWebAddress(const std::string& url) override { urls.push_back(url); }
  void ShowHelp(int helpContext) override { helpTopics.push_back(helpContext); }
  void ApplySkin(const Skin*) override {}
  Rgb SystemWindowColour() const override { return {255, 255, 255}; }
  Rgb SystemButtonFaceColour() const override { return {212, 208, 200}; }

  std::vector<Cp1251String> Texts() const {
    std::vector<Cp1251String> texts;
    for (const auto& m : messages) texts.push_back(m.text);
    return texts;
  }
};

// The payroll library that records its calls, shared with the other tests.
using RecordingLibrary = test::RecordingLibrary;

// Settings as sections of keys in order; the text is what an INI file with
// exactly these lines holds.
using IniSections = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

inline void SetKey(IniSections& ini, const std::string& section, const std::string& key, const std::string& value) {
  for (auto& [name, keys] : ini) {
    if (name != section) continue;
    for (auto& [k, v] : keys)
      if (k == key) {
        v = value;
        return;
      }
    keys.emplace_back(key, value);
    return;
  }
  ini.push_back({section, {{key, value}}});
}

inline std::string IniText(const IniSections& ini) {
  std::string text;
  for (const auto& [section, keys] : ini) {
    if (!text.empty()) text += "\r\n";
    text += "[" + section + "]\r\n";
    for (const auto& [key, value] : keys) text += key + "=" + value + "\r\n";
  }
  return text;
}

inline DayNumber TodayNumber() { return static_cast<DayNumber>(std::floor(NowDateTime())); }

class ConditionsInstallation {
 public:
  explicit ConditionsInstallation(int employees = 12) {
    static std::atomic<int> counter{0};
    directory = std::filesystem::temp_directory_path() /
                ("sirta_dialog_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "_" +
                 std::to_string(counter++));
    sample::SampleOptions options;
    options.employees = employees;
    installation = sample::MakeSampleInstallation(options);
    installation.firmIni = {};
  }

  ~ConditionsInstallation() {
    catalogue.reset();
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
    std::filesystem::remove_all(directory, ignored);
  }

  ConditionsInstallation(const ConditionsInstallation&) = delete;
  ConditionsInstallation& operator=(const ConditionsInstallation&) = delete;

  // Writes the installation with this FirmIni text, opens it like a run
  // does and puts the employee table on the caller's record.
  void Open(const std::string& firmIniText, long recordNumber = 1) {
    sample::WriteInstallation(installation, directory.string());
    std::ofstream(FirmIniPath(), std::ios::binary | std::ios::trunc) << firmIniText;
    RunStartup(context, (directory / "sirta-bank").string());
    context.values.StateDate = kStateDate + 0.5;
    context.ui = &ui;
    context.library = &library;
    catalogue = std::make_unique<TDModSpis>(context);
    context.catalogue = catalogue.get();
    catalogue->ApTSpis.Open();
    catalogue->ApTShop.Open();
    catalogue->ApTSprYder.Open();
    catalogue->ApTSpis.GoTo(recordNumber);
  }

  std::filesystem::path FirmIniPath() const {
    return directory / std::filesystem::path(NativeFirmDir()) / "VELTA.INI";
  }
  std::string NativeFirmDir() const {
    std::string dir = installation.firmDir;
    for (char& c : dir)
      if (c == '\\') c = '/';
    return dir;
  }

  std::string FirmIniText() const {
    std::ifstream in(FirmIniPath(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static constexpr DayNumber kStateDate = 40268;  // 31.03.2010

  std::filesystem::path directory;
  sample::Installation installation;
  AppContext context;
  RecordingUi ui;
  RecordingLibrary library;
  std::unique_ptr<TDModSpis> catalogue;
};

// A bank code as the bank table holds it (cut to its field).
inline std::string BankCode(const sample::Installation& installation, size_t row) {
  size_t width = 9;
  for (const auto& field : installation.bik.fields)
    if (field.name == "KOD") width = static_cast<size_t>(field.length);
  return installation.bik.Get(row, "KOD").substr(0, width);
}
// How the dialog stores a bank code: nine characters.
inline std::string StoredBankCode(const std::string& code) { return code + std::string(9 - std::min<size_t>(9, code.size()), ' '); }

// Every key the dialog reads or writes, in a fixed order, with values the
// lists hold.
inline IniSections FilledSettings(const ConditionsInstallation& setup) {
  const std::string programDir = setup.context.values.ProgramDir;
  return {
      {"Main",
       {{"iFilSpis", "3"},
        {"sShop", "2"},
        {"bShop", "0"},
        {"sFilSpis", "1=1"},
        {"iLastMes", "3"},
        {"iDateSost", "40268"},
        {"iRaschMes2010", "3"}}},
      {"Vedom",
       {{"iFilVidNY", "0"}, {"sVidNY", Win1251("ИСПЛ    ")}, {"sNameNY", Win1251("Исполнительный лист")},
        {"b1Half", "0"}, {"bPlatOrd", "1"}}},
      {"Bank",
       {{"sNomReestr", "12"},
        {"sNomPP", "7"},
        {"iDatePP", "40200"},
        {"iIspList", "2"},
        {"sVidIspList", Win1251("АЛИМ    ")},
        {"sFileNameBank", "CardBank.txt"},
        {"sPathBank", programDir + "exchange"},
        {"sVidVkl", "01"},
        {"sBikMan", BankCode(setup.installation, 0)},
        {"iFilBik", "0"}}},
      {"BankAlfa",
       {{"sKodFirm", "K123"},
        {"sOtdBank", "0001"},
        {"sFilBank", "0123"},
        {"sBIK", "044525593"},
        {"sNameFil", Win1251("АО \"АЛЬФА-БАНК\"")},
        {"iDateDog", "39500"},
        {"sNomShet", "40702810000000000001"}}},
  };
}

}  // namespace sirta::testing
