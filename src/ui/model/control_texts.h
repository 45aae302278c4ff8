#pragma once
// Texts the conditions dialog's controls show, made from the model's
// values the same way by every window layer.
#include <string>
#include <vector>

#include "common/codepage.h"
#include "common/day_number.h"

namespace sirta {

struct TLookupCombo;
struct TComboBox;
struct TRadioGroup;
class TFormYslBnk;

// A radio item's caption: the dashes that only kept room for the list lying
// over its line are dropped and the blanks folded, since the list stands
// beside the button here.
Cp1251String RadioItemCaption(const Cp1251String& item);
// The captions of a radio group's buttons. The bank item of the card
// account choice is only dashes under its list: it is named, so that the
// button says what it stands for.
std::vector<Cp1251String> RadioButtonCaptions(const TFormYslBnk& form, const TRadioGroup& group);
// A folder chosen in the system's folder browser as the dialog keeps it:
// without a trailing separator (a root such as "/" or "C:\" stays whole).
std::string ChosenFolderText(const std::string& path);
// A checklist item "code  name" as two columns, each trimmed; an item
// without the double blank is all code.
struct CodeAndName {
  Cp1251String code;
  Cp1251String name;
  bool operator==(const CodeAndName&) const = default;
};
CodeAndName SplitCodeAndName(const Cp1251String& item);
// A row of a look-up list's drop-down: the code in a column of its own
// (empty when the list has no code column) and the name beside it.
struct LookupRow {
  Cp1251String code;
  Cp1251String name;
  bool operator==(const LookupRow&) const = default;
};
// The rows of a look-up list's drop-down, in the model's order.
std::vector<LookupRow> LookupRows(const TLookupCombo& list);
// What a window shows of a look-up list now: its rows and the row chosen
// (-1: none). A list read when first looked at (the person list, as long as
// the staff) is not read while it is disabled: it shows its chosen entry
// alone, and all its rows once it is enabled.
struct LookupView {
  std::vector<LookupRow> rows;
  int selected = -1;
};
LookupView LookupViewOf(const TLookupCombo& list);
// The same view for a window that asks only for the rows it draws (a list
// as long as the staff opens at once that way): how many rows there are and
// which is chosen, without copying them, and one row at a time.
struct LookupExtent {
  size_t count = 0;
  int selected = -1;
  bool chosenOnly = false;          // the chosen entry alone: the list is not read while disabled
  unsigned long long revision = 0;  // changes whenever the entries do
  // Whether a window showing `other` must ask for its rows again.
  bool SameRows(const LookupExtent& other) const {
    return count == other.count && chosenOnly == other.chosenOnly && revision == other.revision;
  }
};
LookupExtent LookupExtentOf(const TLookupCombo& list);
// Row `index` (< extent.count) of the extent the list last gave.
LookupRow LookupRowAt(const TLookupCombo& list, const LookupExtent& extent, size_t index);
// The next row after `after` (wrapping round) whose name begins with the
// letter typed, whatever its case; -1 when none does. A list keyed by a
// letter walks through the names that begin with it, as Windows lists do.
int NextLookupRowByLetter(const TLookupCombo& list, const LookupExtent& extent, char letter, int after);
// The text the closed look-up list shows: the chosen row's name alone
// (empty when nothing is chosen).
Cp1251String LookupShownText(const TLookupCombo& list);
// A caption of the conditions dialog (a page, a group, a button) with the
// "&" before its Alt+letter, the same in every window layer; the letters
// differ across the dialog. A caption without a letter of its own comes
// back with any "&" doubled, shown as itself.
Cp1251String AcceleratedCaption(const Cp1251String& caption);
// The letter after the single "&" of an accelerated caption (0: none).
char AcceleratorLetter(const Cp1251String& accelerated);
// "dd.mm.yyyy" of a date box.
Cp1251String DateBoxText(DayNumber date);

}  // namespace sirta
