#pragma once
// The Qt window of the conditions dialog over the TFormYslBnk model.
namespace sirta {
class TFormYslBnk;
// Shows the dialog modally; true when closed with OK.
bool RunQtConditionsDialog(TFormYslBnk& form);
}  // namespace sirta
