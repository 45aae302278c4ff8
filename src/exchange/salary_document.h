#pragma once
// The salary credit document: one "Сотрудник" entry per employee with an
// amount to pay, and the footer with the income kind and the control sums.
#include "common/codepage.h"
#include "common/money.h"
#include "exchange/exchange_settings.h"
#include "settings/app_context.h"

namespace sirta {

// The entry of the employee on whom ApTSpis stands (the payroll library on
// the same employee). count: entries written so far; amount in kopecks.
Cp1251String WriteSalaryEntry(AppContext& context, const ExchangeSettings& settings, int count, Money amount);
// Closes the list and the root; total is the sum of the written amounts.
Cp1251String WriteSalaryFooter(const ExchangeSettings& settings, int count, Money total);

}  // namespace sirta
