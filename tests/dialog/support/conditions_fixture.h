#pragma once
// A generated installation opened the way a run opens it, with the
// recording screen and payroll library of the tests, for the tests of the
// conditions dialog.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>  // the tests write settings files with it
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/codepage.h"
#include "common/day_number.h"
#include "dialog/form_yslbnk.h"
#include "sample/installation.h"
#include "settings/app_context.h"
#include "settings/startup.h"
#include "support/recording_library.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"
#include "tables/catalogue.h"

namespace sirta::testing {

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
    sample::SampleOptions options;
    options.employees = employees;
    installation = sample::MakeSampleInstallation(options);
    installation.firmIni = {};
    // The person presses OK unless a test says otherwise.
    ui.onDialog = [](TFormYslBnk& form) { return form.PressOk(); };
    ui.buttonFaceColour = {212, 208, 200};
  }

  ConditionsInstallation(const ConditionsInstallation&) = delete;
  ConditionsInstallation& operator=(const ConditionsInstallation&) = delete;

  // Writes the installation with this FirmIni text, opens it like a run
  // does and puts the employee table on the caller's record.
  void Open(const std::string& firmIniText, long recordNumber = 1) {
    sample::WriteInstallation(installation, directory.string());
    test::WriteBytes(FirmIniPath().string(), firmIniText);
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

  std::string FirmIniText() const { return test::ReadBytes(FirmIniPath().string()); }

  static constexpr DayNumber kStateDate = 40268;  // 31.03.2010

 private:
  // First, so that it goes last: after the catalogue has closed its tables.
  test::TempDir root_{"dialog"};

 public:
  std::filesystem::path directory = std::filesystem::path(root_.Path()).parent_path();
  sample::Installation installation;
  AppContext context;
  test::RecordingUi ui;
  test::RecordingLibrary library;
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

// A staff as large as `count`: the employees of the sample repeated, each
// copy with a personnel number and key of its own (the list of persons is
// all a large staff changes for the dialog; generating every employee with
// a ledger would take a minute).
inline void GrowStaff(sample::Installation& installation, int count) {
  auto& rows = installation.spis.rows;
  const size_t sampled = rows.size();
  if (sampled == 0) return;
  rows.reserve(static_cast<size_t>(count));
  for (size_t i = sampled; i < static_cast<size_t>(count); ++i) {
    sample::Row row = rows[i % sampled];
    row.values["TAB_N"] = std::to_string(100000 + i);
    row.values["UNIC"] = std::to_string(10000000 + i).substr(0, 8);
    rows.push_back(std::move(row));
  }
}

}  // namespace sirta::testing
