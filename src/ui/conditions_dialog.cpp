/*
 * RunQtConditionsDialog ignores the form and always returns false.
 */
#include "ui/conditions_dialog.h"

namespace sirta {
bool RunQtConditionsDialog(TFormYslBnk&) { return false; }
}  // namespace sirta
