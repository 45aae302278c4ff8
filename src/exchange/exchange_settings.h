#pragma once
// The settings one exchange file is written with. They are read once when
// the file is started: nothing else writes them while the file is built, and
// reading the settings file again for every employee would cost more than
// writing the entry.
#include <string>

#include "common/codepage.h"
#include "common/day_number.h"
#include "settings/app_context.h"

namespace sirta {

struct ExchangeSettings {
  Cp1251String bankOffice;         // [BankAlfa] sOtdBank, "0000"
  Cp1251String bankBranch;         // [BankAlfa] sFilBank, "0000"
  Cp1251String contractNumber;     // [BankAlfa] sKodFirm, "NNNN"
  Cp1251String settlementAccount;  // [BankAlfa] sNomShet, twenty "0"
  Cp1251String bik;                // [BankAlfa] sBIK, nine "0"
  Cp1251String registerNumber;     // [Bank] sNomReestr, "1"
  std::string bankFolder;          // [Bank] sPathBank, ProgramDir
  Cp1251String writKinds;          // [Bank] sVidIspList, "АЛИМ"
  int incomeKind = 1;              // [Bank] iIspList, 1
  int cardBankChoice = 0;          // [Bank] iFilBik, 0: the salary bank
  Cp1251String chosenBik;          // [Bank] sBikMan, empty
  DayNumber stateDate = 0;         // [Main] iDateSost, 0
  int lastMonth = 12;              // [Main] iLastMes, 12
  bool firstHalf = false;          // [Vedom] b1Half, false
  Cp1251String netKinds;           // [Vedom] sVidNY when [Vedom] iFilVidNY is 1, else empty
  Cp1251String accountantPhone;    // [Firma] sTelBuh, "0000000000"
  friend bool operator==(const ExchangeSettings&, const ExchangeSettings&) = default;
};

ExchangeSettings ReadExchangeSettings(const AppContext& context);

}  // namespace sirta
