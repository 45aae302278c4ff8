/*
 * Reads the exchange run's settings from the firm's INI file into one ExchangeSettings, taking the
 * bank's own keys from the section BankSection names and the rest without that section.
 */
#include "exchange/exchange_settings.h"

#include "common/text_utils.h"
#include "settings/settings_keys.h"

namespace sirta {

ExchangeSettings ReadExchangeSettings(const AppContext& context) {
  const IniFile& ini = context.FirmIni;
  const std::string tagged = context.BankSection();
  ExchangeSettings s;
  s.bankOffice = keys::ReadSetting(ini, tagged, keys::BankOffice);
  s.bankBranch = keys::ReadSetting(ini, tagged, keys::BankBranch);
  s.contractNumber = keys::ReadSetting(ini, tagged, keys::ContractCodeInExchange);
  s.settlementAccount = keys::ReadSetting(ini, tagged, keys::SettlementAccount);
  s.bik = keys::ReadSetting(ini, tagged, keys::Bik);
  s.registerNumber = keys::ReadSetting(ini, keys::RegisterNumber);
  s.bankFolder = keys::ReadSetting(ini, keys::BankFolder, context.values.ProgramDir);
  s.writKinds = keys::ReadSetting(ini, keys::WritKinds);
  s.incomeKind = keys::ReadSetting(ini, keys::IncomeKind);
  s.cardBankChoice = keys::ReadSetting(ini, keys::CardBankChoice);
  // The chosen BIK is read only when a card bank choice is set; with a choice of 0, chosenBik
  // keeps its default from ExchangeSettings.
  if (s.cardBankChoice != 0) s.chosenBik = keys::ReadSetting(ini, keys::ChosenBik);
  s.stateDate = keys::ReadSetting(ini, keys::StateDate);
  s.lastMonth = keys::ReadSetting(ini, keys::LastMonth);
  s.firstHalf = keys::ReadSetting(ini, keys::FirstHalf);
  // The net kinds are read only when their choice is exactly 1; any other value leaves netKinds at
  // its default.
  if (keys::ReadSetting(ini, keys::NetKindsChoice) == 1) s.netKinds = keys::ReadSetting(ini, keys::NetKinds);
  s.accountantPhone = keys::ReadSetting(ini, keys::AccountantPhoneInExchange);
  return s;
}

}  // namespace sirta
