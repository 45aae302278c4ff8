#pragma once
// The bank exchange file: XML in Windows-1251, root "СчетаПК".
#include <string>

#include "common/money.h"
#include "exchange/exchange_settings.h"
#include "settings/app_context.h"

namespace sirta {

class GatheredEntries;

// Writes the exchange file of the mode over the employee table's current
// selection and hands it to the payroll library; removes the filter at the end.
void WriteExchangeFile(AppContext& context, int mode);

enum class ExchangeOutcome {
  Done,          // written, or not with the reason told
  PrepareAgain,  // the data changed since the register and the accountant wants it prepared again
};
// The same, from the entries the register's walk gathered (null: none) while
// none of their inputs has changed. After a change the entries are read again
// from the tables: the same ones are written without a word; when they differ
// the screen is asked whether to prepare the register again (PrepareAgain)
// or to stop without a file (the run then counts the file as not made).
ExchangeOutcome WriteExchangeFile(AppContext& context, int mode, GatheredEntries* gathered);

// Walks the selection of ApTSpis and appends one entry per qualifying
// employee to the entries file (created, also for an empty selection):
// mode 0 every employee whose amount, rounded to kopecks, is above zero;
// mode 1 every employee. Adds the written amounts to total and the entries
// to count. Removes the employee table's filter at the end.
void WriteEmployeeEntries(AppContext& context, const ExchangeSettings& settings, const std::string& entriesPath,
                          int mode, Money& total, int& count);

// The amount the exchange file transfers to the employee on whom the
// employee table stands, rounded to kopecks; 0 when not above zero. Makes
// that employee current in the payroll library first.
Money ExchangeAmount(AppContext& context, const ExchangeSettings& settings);
// The same for the employee the payroll library already stands on.
Money ExchangeAmountOfCurrent(AppContext& context, const ExchangeSettings& settings);

}  // namespace sirta
