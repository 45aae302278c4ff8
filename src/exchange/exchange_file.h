#pragma once
// The bank exchange file: XML in Windows-1251, root "СчетаПК".
#include "main/app_context.h"

namespace sirta {

// Writes the exchange file of the mode over the employee table's current
// selection and hands it to the payroll library; removes the filter at the end.
void WriteExchangeFile(AppContext& context, int mode);

}  // namespace sirta
