#include "dialog/ask_conditions.h"

#include <exception>

#include "dialog/form_yslbnk.h"
#include "tables/catalogue.h"
#include "tables/table.h"

namespace sirta {

bool AskConditions(AppContext& context, int mode) {
  const Cp1251String caption = Win1251("Сирта XML");
  // Reestr, PPor, KodFirm, month and card account, FileName, SbB, amounts and informing, KodFil.
  const std::array<bool, 8> salaryCredit{true, false, true, true, false, true, true, false};
  const std::array<bool, 8> openingAccounts{true, false, true, false, false, true, false, false};
  return ShowConditionsDialog(context, mode == 1 ? openingAccounts : salaryCredit, caption);
}

bool ShowConditionsDialog(AppContext& context, const std::array<bool, 8>& flags, const Cp1251String& caption) {
  // The bank table is open exactly while the dialog exists. Without it only
  // the choice of a card account by bank is lost, so the dialog still opens
  // and says why the bank list is empty.
  Table* banks = context.catalogue ? &context.catalogue->ApTBik : nullptr;
  std::string bankError;
  if (banks) {
    try {
      banks->Open();
    } catch (const std::exception& error) {
      bankError = error.what();
    }
  }
  struct CloseBanks {
    Table* table;
    ~CloseBanks() {
      if (table) table->Close();
    }
  } closeBanks{banks};

  TFormYslBnk form(context);
  if (!bankError.empty()) form.RxDBLookupComboBik.loadError = bankError;
  form.Caption = caption;
  form.ApplyFlags(flags);
  form.FormActivate();
  for (const Cp1251String& notice : form.OpeningNotices()) context.ui->ShowMessage(notice, "", MessageKind::Warning);
  return context.ui->RunConditionsDialog(form);
}

}  // namespace sirta
