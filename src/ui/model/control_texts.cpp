/*
 * Turns the conditions dialog's model values into the texts its controls show. Captions get their
 * Alt+letter from a fixed table, and radio items lose their padding dashes and extra blanks.
 * Look-up lists can be shown two ways: LookupViewOf copies the rows, while LookupExtentOf reports
 * only the count, the selection and a revision. LookupRowAt and NextLookupRowByLetter then read
 * single rows through that extent. A disabled list whose entries are deferred is never read: it
 * shows only its chosen entry.
 */
#include "ui/model/control_texts.h"

#include "common/text_utils.h"
#include "dialog/form_yslbnk.h"

namespace sirta {

namespace {

// Each caption with the letter its Alt+letter takes, marked by "&".
struct Accelerated {
  const char* caption;
  const char* marked;
};
// Matched by exact text after conversion to code page 1251; the marked form comes back as written
// here.
constexpr Accelerated kAccelerated[] = {
    {"Условия подготовки", "&Условия подготовки"},
    {"Дополнительные реквизиты", "&Дополнительные реквизиты"},
    {"Помощь", "&Помощь"},
    {"Прекратить", "Прекра&тить"},
    {"Выбор лиц", "Выбор &лиц"},
    {"Выбор карточного счета сотрудника", "Выбор &карточного счета сотрудника"},
    {"Суммы", "&Суммы"},
    {"Месяц", "&Месяц"},
    {"Реестр", "&Реестр"},
    {"Платежное поручение", "Пл&атежное поручение"},
    {"Имя файла", "&Имя файла"},
    {"Путь записи файла", "Путь &записи файла"},
    {"Реквизиты банка", "Реквизиты &банка"},
    {"Код организации (договор)", "Код &организации (договор)"},
    {"Код филиала банка", "Код &филиала банка"},
    {"Информирование", "Информиро&вание"},
};

}  // namespace

// Known captions come back with their table letter. Any other caption gets every "&" doubled so
// none becomes an accelerator, e.g. "A&B" -> "A&&B".
Cp1251String AcceleratedCaption(const Cp1251String& caption) {
  for (const Accelerated& known : kAccelerated)
    if (caption == Win1251(known.caption)) return Win1251(known.marked);
  Cp1251String shown;
  for (char c : caption) {
    if (c == '&') shown += '&';
    shown += c;
  }
  return shown;
}

// Each "&" is read with the character after it, and a doubled "&&" is skipped as a literal
// ampersand. So "Прекра&тить" gives 'т', "A&&B" gives 0, and a lone "&" at the very end gives 0
// because the loop stops one short of the end.
char AcceleratorLetter(const Cp1251String& accelerated) {
  for (size_t i = 0; i + 1 < accelerated.size(); ++i) {
    if (accelerated[i] != '&') continue;
    if (accelerated[i + 1] != '&') return accelerated[i + 1];
    ++i;
  }
  return 0;
}

// Every dash is dropped wherever it stands, and each run of blanks or tabs becomes one blank, but
// only between kept characters. Leading and trailing blanks therefore vanish, e.g. "--  Суммы   за
// месяц  --" -> "Суммы за месяц", and an item of dashes and blanks alone becomes empty.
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

// Only the second button of RadioGroupBik is renamed, and only when folding left it empty. Other
// groups keep their folded captions, even empty ones.
std::vector<Cp1251String> RadioButtonCaptions(const TFormYslBnk& form, const TRadioGroup& group) {
  std::vector<Cp1251String> captions;
  for (const Cp1251String& item : group.items) captions.push_back(RadioItemCaption(item));
  if (&group == &form.RadioGroupBik && captions.size() > 1 && captions[1].empty())
    captions[1] = Win1251("по БИКу банка");
  return captions;
}

// Trailing slashes or backslashes are stripped one at a time, e.g. "C:\dir\\" -> "C:\dir" and
// "C:\\" -> "C:\". The size check keeps a lone "/" whole.
std::string ChosenFolderText(const std::string& path) {
  std::string folder = path;
  auto separator = [](char c) { return c == '/' || c == '\\'; };
  while (folder.size() > 1 && separator(folder.back())) {
    // A drive's root (C:\) is kept: without its separator it names the drive's current folder.
    if (folder.size() == 3 && folder[1] == ':') break;
    folder.pop_back();
  }
  return folder;
}

// Splits at the first double blank, and the rest is trimmed as the name, e.g. "01   Главный" ->
// {"01", "Главный"}.
CodeAndName SplitCodeAndName(const Cp1251String& item) {
  const auto gap = item.find("  ");
  if (gap == Cp1251String::npos) return {Trim(item), Cp1251String()};
  return {Trim(item.substr(0, gap)), Trim(item.substr(gap))};
}

std::vector<LookupRow> LookupRows(const TLookupCombo& list) {
  std::vector<LookupRow> rows;
  rows.reserve(list.entries.size());
  for (const LookupEntry& entry : list.entries) rows.push_back({entry.code, entry.shown});
  return rows;
}

LookupView LookupViewOf(const TLookupCombo& list) {
  LookupView view;
  // A deferred list is not touched while disabled: the view gets one row with an empty code,
  // numbered 0 whatever the list's own index. When nothing is chosen or the chosen text is empty,
  // the view stays empty with -1.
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

// Same two cases as LookupViewOf, but without copying rows. The revision is taken in both cases,
// so SameRows notices changed entries either way.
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
    // A selection past the rows becomes -1, e.g. count 3 with selected 5 gives -1.
    extent.selected = list.selected < static_cast<int>(extent.count) ? list.selected : -1;
  }
  extent.revision = list.entries.Revision();
  return extent;
}

// The extent may be older than the list, so a list that has since become deferred, or an index
// past the current entries, yields an empty row rather than a read.
LookupRow LookupRowAt(const TLookupCombo& list, const LookupExtent& extent, size_t index) {
  if (extent.chosenOnly) return index == 0 ? LookupRow{Cp1251String(), list.chosenShown} : LookupRow{};
  if (list.entries.Deferred() || index >= list.entries.size()) return {};
  const LookupEntry& entry = list.entries[index];
  return {entry.code, entry.shown};
}

// The search starts just after `after` (at 0 when `after` is negative) and visits each row once,
// wrapping. The row `after` itself is visited last, so a lone match is found again. With count 4
// and after 3, the start is 0. Only the first byte of each name is compared, both sides
// upper-cased, and empty names never match.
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
