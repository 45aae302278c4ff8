#pragma once
// The two operations through which the driver reaches the conditions dialog.
#include <array>
#include <string>

#include "settings/app_context.h"

namespace sirta {

// Shows the dialog variant of the mode; true when closed with OK (every
// condition is then stored in FirmIni), false on Cancel (nothing stored).
bool AskConditions(AppContext& context, int mode);
bool ShowConditionsDialog(AppContext& context, const std::array<bool, 8>& flags, const Cp1251String& caption);

}  // namespace sirta
