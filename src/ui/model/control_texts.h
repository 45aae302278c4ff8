#pragma once
// Texts the conditions dialog's controls show, made from the model's
// values the same way by every window layer.
#include <vector>

#include "common/codepage.h"
#include "common/day_number.h"

namespace sirta {

struct TLookupCombo;
struct TComboBox;

// A radio item's caption: the dashes that only kept room for the list lying
// over its line are dropped and the blanks folded, since the list stands
// beside the button here.
Cp1251String RadioItemCaption(const Cp1251String& item);
// The lines of a look-up list's drop-down, in the model's order.
std::vector<Cp1251String> LookupListTexts(const TLookupCombo& list);
// The text the closed look-up list shows (empty when nothing is chosen).
Cp1251String LookupShownText(const TLookupCombo& list);
// "dd.mm.yyyy" of a date box.
Cp1251String DateBoxText(DayNumber date);

}  // namespace sirta
