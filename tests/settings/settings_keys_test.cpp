/*
 * Checks the table of settings keys: where each key lives in the INI file, what each reader gets
 * when the key is absent, and how writes change the file. Some values have two readers with
 * different defaults, such as the contract code seen in the dialog and in the exchange file, yet a
 * stored value wins over both. Bank keys take their section from the caller, so every bank-key
 * read passes kBankSection, while the other keys have a fixed section. Each test builds its own
 * file in a TempDir and opens it with IniFile.
 */
#include "settings/settings_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace sirta {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// The same section that start-up derives from the default bank tag, used here as the bank's own
// section.
const std::string kBankSection = "BankAlfa";

// read holds the value actually returned, expected holds the default it must equal, and name
// labels a failing case.
struct TextDefault {
  const char* name;
  Cp1251String read;
  Cp1251String expected;
};

// The defaults every reader has always used: a change here changes what
// the dialog shows, the register prints or the exchange file holds.
TEST(SettingsKeys, TextDefaultsOfAFileWithoutTheKeys) {
  TempDir dir("keys");
  // The file exists but holds none of the keys read below, so every read yields its default.
  WriteBytes(dir / "VELTA.INI", "[Main]\r\nsOther=1\r\n");
  const IniFile ini(dir / "VELTA.INI");
  // BankFolder has no fixed default: when the key is missing, the third argument is returned
  // unchanged.
  const std::vector<TextDefault> cases = {
      {"contract code, dialog and register", keys::ReadSetting(ini, kBankSection, keys::ContractCode), "1234"},
      {"contract code, exchange file", keys::ReadSetting(ini, kBankSection, keys::ContractCodeInExchange), "NNNN"},
      {"branch name, full", keys::ReadSetting(ini, kBankSection, keys::BranchName),
       Win1251("Наименование филиала Сбербанка")},
      {"branch name, short", keys::ReadSetting(ini, kBankSection, keys::BranchNameShort), Win1251("Наименование")},
      {"chosen bank shown", keys::ReadSetting(ini, keys::ChosenBikShown), "000000000"},
      {"chosen bank compared", keys::ReadSetting(ini, keys::ChosenBik), ""},
      {"phone in the register", keys::ReadSetting(ini, keys::AccountantPhone), ""},
      {"phone in the exchange file", keys::ReadSetting(ini, keys::AccountantPhoneInExchange), "0000000000"},
      {"settlement account", keys::ReadSetting(ini, kBankSection, keys::SettlementAccount), std::string(20, '0')},
      {"bank code", keys::ReadSetting(ini, kBankSection, keys::Bik), std::string(9, '0')},
      {"bank office", keys::ReadSetting(ini, kBankSection, keys::BankOffice), "0000"},
      {"bank branch", keys::ReadSetting(ini, kBankSection, keys::BankBranch), "0000"},
      {"writ kinds", keys::ReadSetting(ini, keys::WritKinds), Win1251("АЛИМ")},
      {"file name", keys::ReadSetting(ini, keys::BankFileName), "CardBank.txt"},
      {"register number", keys::ReadSetting(ini, keys::RegisterNumber), "1"},
      {"OGRN", keys::ReadSetting(ini, keys::Ogrn), "00"},
      {"font", keys::ReadSetting(ini, keys::FontName), "MS Sans Serif"},
      {"folder known at run time", keys::ReadSetting(ini, keys::BankFolder, "C:\\VELTA\\"), "C:\\VELTA\\"},
  };
  for (const TextDefault& c : cases) EXPECT_EQ(c.read, c.expected) << c.name;
}

struct NumberDefault {
  const char* name;
  int read;
  int expected;
};

TEST(SettingsKeys, NumberDefaultsOfAFileWithoutTheKeys) {
  TempDir dir("keys");
  WriteBytes(dir / "VELTA.INI", "[Main]\r\nsOther=1\r\n");
  const IniFile ini(dir / "VELTA.INI");
  // ReportMonth takes the year as a key suffix; with no iRaschMes2024 in the file it yields 1.
  const std::vector<NumberDefault> cases = {
      {"state date, dialog and exchange", keys::ReadSetting(ini, keys::StateDate), 0},
      {"state date, register", keys::ReadSetting(ini, keys::StateDateForRegister), 1},
      {"last month", keys::ReadSetting(ini, keys::LastMonth), 12},
      {"selection", keys::ReadSetting(ini, keys::Selection), 3},
      {"income kind", keys::ReadSetting(ini, keys::IncomeKind), 1},
      {"report year", keys::ReadSetting(ini, keys::ReportYearOffset), 10},
      {"gamma", keys::ReadSetting(ini, keys::Gamma), 2},
      {"report month", keys::ReadSetting(ini, keys::ReportMonth, "2024"), 1},
      {"contract date", keys::ReadSetting(ini, kBankSection, keys::ContractDate), 0},
      {"first half", keys::ReadSetting(ini, keys::FirstHalf), 0},
      {"viewer", keys::ReadSetting(ini, keys::ReportViewer), 1},
      {"first gamma", keys::ReadSetting(ini, keys::FirstGamma), 1},
  };
  for (const NumberDefault& c : cases) EXPECT_EQ(c.read, c.expected) << c.name;
}

// A stored value wins over either default of a key read two ways, and a key
// of the bank's own section is read from the section given, not from [Bank].
TEST(SettingsKeys, StoredValuesWinInTheirOwnSection) {
  TempDir dir("keys");
  // The section and key names differ in letter case from the table ([bankalfa], SKODFIRM), so the
  // lookup must ignore case. The sKodFirm in [Bank] must not be the one that is read.
  WriteBytes(dir / "VELTA.INI",
             "[Bank]\r\nsKodFirm=WRONG\r\nsBikMan=044525225\r\n"
             "[bankalfa]\r\nSKODFIRM=7788\r\nsNameFil=" + Win1251("Филиал") + "\r\n"
             "[Main]\r\niDateSost=45000\r\niRaschMes2024=5\r\n"
             "[Firma]\r\nsTelBuh=\r\n");
  const IniFile ini(dir / "VELTA.INI");
  EXPECT_EQ(keys::ReadSetting(ini, kBankSection, keys::ContractCode), "7788");
  EXPECT_EQ(keys::ReadSetting(ini, kBankSection, keys::ContractCodeInExchange), "7788");
  EXPECT_EQ(keys::ReadSetting(ini, kBankSection, keys::BranchName), Win1251("Филиал"));
  EXPECT_EQ(keys::ReadSetting(ini, kBankSection, keys::BranchNameShort), Win1251("Филиал"));
  EXPECT_EQ(keys::ReadSetting(ini, keys::ChosenBik), "044525225");
  EXPECT_EQ(keys::ReadSetting(ini, keys::ChosenBikShown), "044525225");
  EXPECT_EQ(keys::ReadSetting(ini, keys::StateDate), 45000);
  EXPECT_EQ(keys::ReadSetting(ini, keys::StateDateForRegister), 45000);
  // iRaschMes2024 holds 5, while no iRaschMes2025 exists, so that read falls back to the default
  // 1.
  EXPECT_EQ(keys::ReadSetting(ini, keys::ReportMonth, "2024"), 5);
  EXPECT_EQ(keys::ReadSetting(ini, keys::ReportMonth, "2025"), 1);
  // A phone stored empty stays empty for both readers.
  EXPECT_EQ(keys::ReadSetting(ini, keys::AccountantPhoneInExchange), "");
}

TEST(SettingsKeys, WritesKeepTheFilesForm) {
  TempDir dir("keys");
  WriteBytes(dir / "SIRTA.INI", "[Skin]\r\nbFirstGamma=1\r\n");
  IniFile ini(dir / "SIRTA.INI");
  // Expects bFirstGamma rewritten in place as 0, iGamma appended to [Skin], and a new [Kadr]
  // section added after a blank line, all with CRLF endings.
  keys::WriteSetting(ini, keys::Gamma, 2);
  keys::WriteSetting(ini, keys::FirstGamma, false);
  keys::WriteSetting(ini, keys::ScaleFactor, 150);
  EXPECT_EQ(ReadBytes(dir / "SIRTA.INI"), "[Skin]\r\nbFirstGamma=0\r\niGamma=2\r\n\r\n[Kadr]\r\niScaleFactor=150\r\n");
}

TEST(SettingsKeys, SectionOfABankKeyIsTheBanksOwn) {
  // Bank keys go to the given section; the others keep their fixed section whatever is passed.
  EXPECT_EQ(keys::SectionOf(keys::ContractCode, kBankSection), kBankSection);
  EXPECT_EQ(keys::SectionOf(keys::RegisterNumber, kBankSection), "Bank");
  EXPECT_EQ(keys::SectionOf(keys::LastMonth, kBankSection), "Main");
}

}  // namespace
}  // namespace sirta
