#include "exchange/exchange_settings.h"

#include "common/text_utils.h"

namespace sirta {

ExchangeSettings ReadExchangeSettings(const AppContext& context) {
  const IniFile& ini = context.FirmIni;
  const std::string tagged = context.BankSection();
  ExchangeSettings s;
  s.bankOffice = ini.ReadString(tagged, "sOtdBank", "0000");
  s.bankBranch = ini.ReadString(tagged, "sFilBank", "0000");
  s.contractNumber = ini.ReadString(tagged, "sKodFirm", "NNNN");
  s.settlementAccount = ini.ReadString(tagged, "sNomShet", RepeatChar('0', 20));
  s.bik = ini.ReadString(tagged, "sBIK", RepeatChar('0', 9));
  s.registerNumber = ini.ReadString("Bank", "sNomReestr", "1");
  s.bankFolder = ini.ReadString("Bank", "sPathBank", context.values.ProgramDir);
  s.writKinds = ini.ReadString("Bank", "sVidIspList", Win1251("АЛИМ"));
  s.incomeKind = ini.ReadInteger("Bank", "iIspList", 1);
  s.cardBankChoice = ini.ReadInteger("Bank", "iFilBik", 0);
  if (s.cardBankChoice != 0) s.chosenBik = ini.ReadString("Bank", "sBikMan", "");
  s.stateDate = ini.ReadInteger("Main", "iDateSost", 0);
  s.lastMonth = ini.ReadInteger("Main", "iLastMes", 12);
  s.firstHalf = ini.ReadBool("Vedom", "b1Half", false);
  if (ini.ReadInteger("Vedom", "iFilVidNY", 0) == 1) s.netKinds = ini.ReadString("Vedom", "sVidNY", "");
  s.accountantPhone = ini.ReadString("Firma", "sTelBuh", "0000000000");
  return s;
}

}  // namespace sirta
