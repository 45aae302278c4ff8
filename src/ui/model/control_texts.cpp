#include "ui/model/control_texts.h"

#include "dialog/form_yslbnk.h"

namespace sirta {

Cp1251String RadioItemCaption(const Cp1251String& item) {
  Cp1251String caption;
  bool blank = false;
  for (char c : item) {
    if (c == '-') continue;
    const bool isBlank = c == ' ' || c == '\t';
    if (isBlank) {
      blank = !caption.empty();
      continue;
    }
    if (blank) caption += ' ';
    blank = false;
    caption += c;
  }
  return caption;
}

std::vector<LookupRow> LookupRows(const TLookupCombo& list) {
  std::vector<LookupRow> rows;
  rows.reserve(list.entries.size());
  for (const LookupEntry& entry : list.entries) rows.push_back({entry.code, entry.shown});
  return rows;
}

Cp1251String LookupShownText(const TLookupCombo& list) { return list.ShownText(); }

Cp1251String DateBoxText(DayNumber date) { return DottedDateText(date); }

}  // namespace sirta
