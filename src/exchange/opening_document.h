#pragma once
// The account opening document: one "Сотрудник" entry per employee of the
// selection with passport, addresses and the name to emboss, and its footer.
#include "common/codepage.h"
#include "exchange/exchange_settings.h"
#include "settings/app_context.h"

namespace sirta {

// The entry of the employee on whom ApTSpis stands; count: entries written so far.
Cp1251String WriteOpeningEntry(AppContext& context, const ExchangeSettings& settings, int count);
// Closes the list and the root; the total of an opening list is always "0".
Cp1251String WriteOpeningFooter(int count);

}  // namespace sirta
