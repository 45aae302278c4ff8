#pragma once
// Every key this program reads or writes in the three settings files, with
// its section, type and default, and the parts of the program that use it.
// Call sites go through these constants so that a key's name and default are
// written down once.
//
// Where two readers of the same key want different defaults, the key has two
// constants side by side with a comment saying why; the stored files stay as
// the payroll program has always seen them.
#include <string>

#include "common/codepage.h"
#include "settings/ini_file.h"

namespace sirta::keys {

// A key in a fixed section. Texts' defaults are UTF-8 source literals.
template <class T>
struct Setting {
  const char* section;
  const char* name;
  T byDefault;
};
// A key in the bank's own section ("Bank" followed by the bank's tag).
template <class T>
struct BankSetting {
  const char* name;
  T byDefault;
};

using TextKey = Setting<const char*>;
using IntKey = Setting<int>;
using BoolKey = Setting<bool>;
using BankTextKey = BankSetting<const char*>;
using BankIntKey = BankSetting<int>;

// ---- ProgramIni -------------------------------------------------------------
extern const IntKey ReportYearOffset;  // [Main] OtchGod: start-up (year = value + 1998)
extern const TextKey FontName;         // [Main] FontName: the installation's font (look, dialog)
extern const IntKey ScaleFactor;       // [Kadr] iScaleFactor: written only, before a helper program runs
extern const BoolKey FirstGamma;       // [Skin] bFirstGamma: the first run's choice of skin (look)
extern const IntKey Gamma;             // [Skin] iGamma: the skin's number (look)

// ---- OrgIni -----------------------------------------------------------------
extern const TextKey FirmDir;  // [Firma] sDirFirm: the organisation's folder (start-up)

// ---- FirmIni, [Main] --------------------------------------------------------
extern const IntKey Selection;      // iFilSpis: whom the run covers (dialog)
extern const TextKey Shop;          // sShop: the chosen department (dialog)
extern const BoolKey ShopChosen;    // bShop: written by the dialog only
extern const TextKey SelectionExpr; // sFilSpis: the selection as an expression (dialog writes, preparation reads)
extern const IntKey StartMonth;     // iStartMes: the payroll installation's own (preparation)
extern const IntKey LastMonth;      // iLastMes: dialog writes; preparation, exchange, payroll library read
extern const IntKey StateDate;      // iDateSost: the register's date as a day number (dialog, exchange)
// The register's variable DateSost falls back to day 1 (31 December 1899),
// not day 0, when no date was ever stored.
extern const IntKey StateDateForRegister;
extern const IntKey ReportMonth;    // iRaschMes followed by the report year: the dialog's month
extern const BoolKey ReportViewer;  // bFRView: show the register in the viewer (preparation)

// ---- FirmIni, [Vedom] -------------------------------------------------------
extern const BoolKey FirstHalf;      // b1Half: dialog writes; preparation, exchange, payroll library read
extern const IntKey NetKindsChoice;  // iFilVidNY: 1 = net amount less only the kinds of sVidNY
extern const TextKey NetKinds;       // sVidNY: those kinds (dialog, exchange)
extern const TextKey NetKindsName;   // sNameNY: written by the dialog only
extern const BoolKey PaymentOrder;   // bPlatOrd: written by the dialog only, always 1

// ---- FirmIni, [Bank] --------------------------------------------------------
extern const TextKey RegisterNumber;  // sNomReestr: dialog, preparation, exchange (file name)
extern const TextKey OrderNumber;     // sNomPP: dialog, preparation
extern const IntKey OrderDate;        // iDatePP: dialog writes, preparation reads
extern const IntKey IncomeKind;       // iIspList: dialog, preparation, exchange
extern const TextKey WritKinds;       // sVidIspList: dialog, preparation, exchange
extern const TextKey BankFileName;    // sFileNameBank: dialog
extern const TextKey BankFolder;      // sPathBank: default the program's folder (dialog, exchange)
extern const TextKey DepositKind;     // sVidVkl: dialog
extern const IntKey CardBankChoice;   // iFilBik: 0 salary bank, else the bank of sBikMan
// sBikMan: the dialog shows nine "0" for a bank never chosen (the same
// placeholder as sBIK); the card look-ups and the exchange compare the
// stored code with the card records' bank codes, where a made-up code must
// not stand in for a missing key: empty.
extern const TextKey ChosenBikShown;
extern const TextKey ChosenBik;

// ---- FirmIni, the bank's own section ----------------------------------------
// sKodFirm, the contract code: the dialog and the register (KODORG) show
// "1234"; the exchange file's contract number (НомерДоговора) is "NNNN"
// instead, the placeholder of the bank's format beside its other unset
// requisites (twenty and nine zeros). Both stay: the register and the
// exchange file must come out as they always have.
extern const BankTextKey ContractCode;
extern const BankTextKey ContractCodeInExchange;
extern const BankTextKey BankOffice;     // sOtdBank: dialog, exchange (file name)
extern const BankTextKey BankBranch;     // sFilBank: dialog, preparation, exchange
extern const BankTextKey Bik;            // sBIK: dialog, exchange
// sNameFil: the register's NAMEFIL and the dialog show the branch's full
// placeholder name; the register's NAME_FIL_SBER, read from the same key,
// shows the short one.
extern const BankTextKey BranchName;
extern const BankTextKey BranchNameShort;
extern const BankIntKey ContractDate;    // iDateDog: dialog, preparation
extern const BankTextKey SettlementAccount;  // sNomShet: dialog, preparation, exchange

// ---- FirmIni, [Firma]: the payroll installation's, read only ----------------
extern const TextKey HeadSurname;     // sSurnameRuk: preparation
extern const TextKey HeadName;        // sNameRuk: preparation
extern const TextKey HeadPatronymic;  // sPatronRuk: preparation
// sTelBuh: the register (TELBUH) prints nothing for a missing phone; the
// exchange file writes its work phone element as ten "0", the same
// placeholder as the home phone, and leaves the element out only for a
// phone stored empty.
extern const TextKey AccountantPhone;
extern const TextKey AccountantPhoneInExchange;
extern const TextKey Ogrn;  // sKodOGRN: preparation

// ---- Reading and writing ----------------------------------------------------
Cp1251String ReadSetting(const IniFile& ini, const TextKey& key);
// A text whose default is known only at run time (the program's folder).
Cp1251String ReadSetting(const IniFile& ini, const TextKey& key, const Cp1251String& byDefault);
int ReadSetting(const IniFile& ini, const IntKey& key);
// A key whose name goes on with a suffix (iRaschMes and the year).
int ReadSetting(const IniFile& ini, const IntKey& key, const std::string& nameSuffix);
bool ReadSetting(const IniFile& ini, const BoolKey& key);
Cp1251String ReadSetting(const IniFile& ini, const std::string& bankSection, const BankTextKey& key);
int ReadSetting(const IniFile& ini, const std::string& bankSection, const BankIntKey& key);

void WriteSetting(IniFile& ini, const IntKey& key, int value);
void WriteSetting(IniFile& ini, const BoolKey& key, bool value);

// The section a key lives in, for the dialog's writes of several keys at once.
template <class T>
std::string SectionOf(const Setting<T>& key, const std::string& /*bankSection*/) {
  return key.section;
}
template <class T>
std::string SectionOf(const BankSetting<T>&, const std::string& bankSection) {
  return bankSection;
}

}  // namespace sirta::keys
