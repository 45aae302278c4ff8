/*
 * Defines every settings key as a constant holding its section, its name and its default, and
 * gives the typed read and write helpers that call sites use instead of spelling out names. Each
 * ReadSetting overload forwards to the matching IniFile read, passing the key's default. Text
 * defaults are UTF-8 source literals and are converted to the code page of the settings files on
 * each read. Bank keys carry no section: the caller passes the bank's section at read time.
 * Writers exist only for integer and boolean keys.
 */
#include "settings/settings_keys.h"

namespace sirta::keys {

namespace {
// Section names shared by many keys below, so that each is spelled once.
const char* const kMain = "Main";
const char* const kVedom = "Vedom";
const char* const kBank = "Bank";
const char* const kFirma = "Firma";
}  // namespace

const IntKey ReportYearOffset{kMain, "OtchGod", 10};
const TextKey FontName{kMain, "FontName", "MS Sans Serif"};
const IntKey ScaleFactor{"Kadr", "iScaleFactor", 0};
const BoolKey FirstGamma{"Skin", "bFirstGamma", true};
const IntKey Gamma{"Skin", "iGamma", 2};

const TextKey FirmDir{kFirma, "sDirFirm", ""};

const IntKey Selection{kMain, "iFilSpis", 3};
const TextKey Shop{kMain, "sShop", ""};
const BoolKey ShopChosen{kMain, "bShop", false};
const TextKey SelectionExpr{kMain, "sFilSpis", ""};
const IntKey StartMonth{kMain, "iStartMes", 1};
const IntKey LastMonth{kMain, "iLastMes", 12};
// StateDate and StateDateForRegister address one stored value, and only the fallback differs, so a
// write through either changes what both read.
const IntKey StateDate{kMain, "iDateSost", 0};
const IntKey StateDateForRegister{kMain, "iDateSost", 1};
const IntKey ReportMonth{kMain, "iRaschMes", 1};
const BoolKey ReportViewer{kMain, "bFRView", true};

const BoolKey FirstHalf{kVedom, "b1Half", false};
const IntKey NetKindsChoice{kVedom, "iFilVidNY", 0};
const TextKey NetKinds{kVedom, "sVidNY", ""};
const TextKey NetKindsName{kVedom, "sNameNY", ""};
const BoolKey PaymentOrder{kVedom, "bPlatOrd", true};

const TextKey RegisterNumber{kBank, "sNomReestr", "1"};
const TextKey OrderNumber{kBank, "sNomPP", "1"};
const IntKey OrderDate{kBank, "iDatePP", 0};
const IntKey IncomeKind{kBank, "iIspList", 1};
const TextKey WritKinds{kBank, "sVidIspList", "АЛИМ"};
const TextKey BankFileName{kBank, "sFileNameBank", "CardBank.txt"};
const TextKey BankFolder{kBank, "sPathBank", ""};
const TextKey DepositKind{kBank, "sVidVkl", ""};
const IntKey CardBankChoice{kBank, "iFilBik", 0};
const TextKey ChosenBikShown{kBank, "sBikMan", "000000000"};
const TextKey ChosenBik{kBank, "sBikMan", ""};

const BankTextKey ContractCode{"sKodFirm", "1234"};
const BankTextKey ContractCodeInExchange{"sKodFirm", "NNNN"};
const BankTextKey BankOffice{"sOtdBank", "0000"};
const BankTextKey BankBranch{"sFilBank", "0000"};
const BankTextKey Bik{"sBIK", "000000000"};
const BankTextKey BranchName{"sNameFil", "Наименование филиала Сбербанка"};
const BankTextKey BranchNameShort{"sNameFil", "Наименование"};
const BankIntKey ContractDate{"iDateDog", 0};
const BankTextKey SettlementAccount{"sNomShet", "00000000000000000000"};

const TextKey HeadSurname{kFirma, "sSurnameRuk", ""};
const TextKey HeadName{kFirma, "sNameRuk", ""};
const TextKey HeadPatronymic{kFirma, "sPatronRuk", ""};
const TextKey AccountantPhone{kFirma, "sTelBuh", ""};
const TextKey AccountantPhoneInExchange{kFirma, "sTelBuh", "0000000000"};
const TextKey Ogrn{kFirma, "sKodOGRN", "00"};

// The UTF-8 default is converted on every call, so the result is in the files' code page whether
// the key is stored or missing.
Cp1251String ReadSetting(const IniFile& ini, const TextKey& key) {
  return ini.ReadString(key.section, key.name, Win1251(key.byDefault));
}

Cp1251String ReadSetting(const IniFile& ini, const TextKey& key, const Cp1251String& byDefault) {
  return ini.ReadString(key.section, key.name, byDefault);
}

int ReadSetting(const IniFile& ini, const IntKey& key) { return ini.ReadInteger(key.section, key.name, key.byDefault); }

// Only the name is extended: a suffix of "7" reads "iRaschMes7" in the key's own section, with the
// key's own default.
int ReadSetting(const IniFile& ini, const IntKey& key, const std::string& nameSuffix) {
  return ini.ReadInteger(key.section, key.name + nameSuffix, key.byDefault);
}

bool ReadSetting(const IniFile& ini, const BoolKey& key) { return ini.ReadBool(key.section, key.name, key.byDefault); }

// The section comes from the caller ("Bank" followed by the bank's tag), since bank keys store
// only a name.
Cp1251String ReadSetting(const IniFile& ini, const std::string& bankSection, const BankTextKey& key) {
  return ini.ReadString(bankSection, key.name, Win1251(key.byDefault));
}

int ReadSetting(const IniFile& ini, const std::string& bankSection, const BankIntKey& key) {
  return ini.ReadInteger(bankSection, key.name, key.byDefault);
}

// There is no text writer, so text keys can only be read through these helpers.
void WriteSetting(IniFile& ini, const IntKey& key, int value) { ini.WriteInteger(key.section, key.name, value); }

void WriteSetting(IniFile& ini, const BoolKey& key, bool value) { ini.WriteBool(key.section, key.name, value); }

}  // namespace sirta::keys
