#include "ui/model/control_texts.h"

#include "common/text_utils.h"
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

LookupView LookupViewOf(const TLookupCombo& list) {
  LookupView view;
  if (!list.enabled && list.entries.Deferred()) {
    if (list.selected >= 0 && !list.chosenShown.empty()) {
      view.rows.push_back({Cp1251String(), list.chosenShown});
      view.selected = 0;
    }
    return view;
  }
  view.rows = LookupRows(list);  // first: reading the rows may move the selection to its record
  view.selected = list.selected;
  return view;
}

LookupExtent LookupExtentOf(const TLookupCombo& list) {
  LookupExtent extent;
  if (!list.enabled && list.entries.Deferred()) {
    extent.chosenOnly = true;
    if (list.selected >= 0 && !list.chosenShown.empty()) {
      extent.count = 1;
      extent.selected = 0;
    }
  } else {
    extent.count = list.entries.size();  // first: reading the rows may move the selection to its record
    extent.selected = list.selected < static_cast<int>(extent.count) ? list.selected : -1;
  }
  extent.revision = list.entries.Revision();
  return extent;
}

LookupRow LookupRowAt(const TLookupCombo& list, const LookupExtent& extent, size_t index) {
  if (extent.chosenOnly) return index == 0 ? LookupRow{Cp1251String(), list.chosenShown} : LookupRow{};
  if (list.entries.Deferred() || index >= list.entries.size()) return {};
  const LookupEntry& entry = list.entries[index];
  return {entry.code, entry.shown};
}

int NextLookupRowByLetter(const TLookupCombo& list, const LookupExtent& extent, char letter, int after) {
  if (extent.count == 0) return -1;
  const char wanted = UpperCase(Cp1251String(1, letter))[0];
  const size_t count = extent.count;
  const size_t start = after < 0 ? 0 : (static_cast<size_t>(after) + 1) % count;
  for (size_t step = 0; step < count; ++step) {
    const size_t index = (start + step) % count;
    const LookupRow row = LookupRowAt(list, extent, index);
    if (!row.name.empty() && UpperCase(row.name.substr(0, 1))[0] == wanted) return static_cast<int>(index);
  }
  return -1;
}

Cp1251String LookupShownText(const TLookupCombo& list) { return list.ShownText(); }

Cp1251String DateBoxText(DayNumber date) { return DottedDateText(date); }

}  // namespace sirta
