#pragma once
// The bank exchange file: XML in Windows-1251, root "СчетаПК".
#include <string>

#include "common/money.h"
#include "exchange/exchange_settings.h"
#include "settings/app_context.h"

namespace sirta {

// Writes the exchange file of the mode over the employee table's current
// selection and hands it to the payroll library; removes the filter at the end.
void WriteExchangeFile(AppContext& context, int mode);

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

}  // namespace sirta
