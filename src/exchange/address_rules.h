#pragma once
// The rules by which the address parts the payroll program repeats are left
// out: the printed register's address line here, the exchange file's
// locality block in address_block.
#include "common/codepage.h"
#include "settings/app_context.h"

namespace sirta {

// The address of the current employee record in one line, or empty.
Cp1251String FormatAddress(AppContext& context);

}  // namespace sirta
