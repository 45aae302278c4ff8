/*
 * Holds the employee rows together with a permutation, order_, that every view reads through, so
 * sorting never moves the rows themselves. SortBy rebuilds order_ from per-row string keys built
 * so that a plain byte comparison gives the wanted order. Cell, Csv and Report all read through
 * order_ and follow the sort on screen. The purpose switches captions and button texts between the
 * two wordings.
 */
#include "ui/model/wrong_accounts_list.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "reports/font_metrics.h"

namespace sirta {

namespace {

// An empty text does not count as digits, so NumberKey handles it apart and CsvField writes it as
// it is.
bool AllDigits(const Cp1251String& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A text's key in the alphabet's order, compared byte by byte: letters case
// folded, Ё (0xA8, 0xB8) right after Е, Е's followers one place on.
void AppendAlphabetKey(const Cp1251String& text, std::string& key) {
  for (char ch : text) {
    unsigned c = static_cast<unsigned char>(ch);
    // Case is folded before the Ё step, so both cases of a letter end on one key byte.
    if (c >= 0xE0) c -= 0x20;  // а..я -> А..Я
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (c == 0xA8 || c == 0xB8) c = 0xC6;
    else if (c > 0xC5) c += 1;  // Ж..Я make room for Ё
    key += static_cast<char>(c);
  }
}

// A number of digits goes by its value (leading zeros aside), before any
// other text, which goes in the alphabet's order; an empty text before all.
std::string NumberKey(const Cp1251String& text) {
  // The leading byte picks the group: \0 for empty, \1 for digits, \2 for other text, so whole
  // groups sort before one another whatever follows.
  if (text.empty()) return std::string(1, '\0');
  if (!AllDigits(text)) {
    std::string key(1, '\2');
    AppendAlphabetKey(text, key);
    return key;
  }
  // find_first_not_of gives npos for all zeros; min turns that into the full length, so "000"
  // keeps an empty number that sorts lowest.
  const std::size_t zeros = std::min(text.find_first_not_of('0'), text.size());
  const std::size_t length = std::min<std::size_t>(text.size() - zeros, 255);
  // The length byte before the digits makes shorter numbers sort first, and equal lengths compare
  // digit by digit: "0042" keys as length 2 then "42", ahead of "100" of length 3. The length is
  // capped at 255 to fit one byte.
  return std::string(1, '\1') + static_cast<char>(length) + text.substr(zeros);
}

std::string AlphabetKey(const Cp1251String& text) {
  std::string key;
  key.reserve(text.size());
  AppendAlphabetKey(text, key);
  return key;
}

// A field of the list: quoted when it holds the separator, a quote or a
// line end; a number of digits as a text formula, so that a spreadsheet
// keeps its leading zeros and all twenty digits of an account.
Cp1251String CsvField(const Cp1251String& text, bool digitsAsText) {
  // The formula test comes first, so a digits-only field never takes the usual quoting: 0012
  // becomes ="0012".
  if (digitsAsText && AllDigits(text)) return "=\"" + text + "\"";
  if (text.find_first_of(";\"\r\n") == Cp1251String::npos) return text;
  Cp1251String quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// The longest start of the text that fits the width, with "..." when cut.
Cp1251String Fitted(const FontMetrics& metrics, const Cp1251String& text, double width, double size, bool bold) {
  // Characters are added only while they and the dots still fit, so the cut text with "..." stays
  // within the width; if not even one character fits beside the dots, only "..." is returned.
  if (metrics.TextWidth(text, size, bold) <= width) return text;
  const double dots = metrics.TextWidth("...", size, bold);
  double used = 0;
  std::size_t length = 0;
  while (length < text.size()) {
    const double next = metrics.CharWidth(static_cast<unsigned char>(text[length]), size, bold);
    if (used + next + dots > width) break;
    used += next;
    ++length;
  }
  return text.substr(0, length) + "...";
}

}  // namespace

WrongAccountsList::WrongAccountsList(WrongAccounts accounts, Purpose purpose)
    : accounts_(std::move(accounts)), purpose_(purpose) {
  // order_ starts as 0, 1, 2 and so on, the order of the selection, which SortColumn reports as
  // -1.
  order_.resize(accounts_.rows.size());
  std::iota(order_.begin(), order_.end(), std::size_t{0});
}

Cp1251String WrongAccountsList::Caption() const {
  const char* what = purpose_ == Purpose::kChangedData ? "Данные изменились после подготовки реестра"
                                                       : "Неверные лицевые счета";
  return Win1251(what) + Win1251(" (сотрудников: ") + std::to_string(accounts_.rows.size()) + ")";
}

Cp1251String WrongAccountsList::Explanation() const {
  Cp1251String text;
  if (!accounts_.note.empty()) text += accounts_.note + "\n";
  text += accounts_.heading;
  if (!accounts_.advice.empty()) text += "\n" + accounts_.advice;
  return text;
}

Cp1251String WrongAccountsList::ColumnTitle(int column) const {
  switch (column) {
    case kName: return Win1251("Фамилия и имя");
    case kTabNumber: return Win1251("Таб. №");
    case kAccount: return Win1251("Лицевой счет");
    case kProblem: return Win1251(purpose_ == Purpose::kChangedData ? "Что изменилось" : "Что неверно");
    default: break;
  }
  return {};
}

const Cp1251String& WrongAccountsList::Cell(std::size_t row, int column) const {
  const WrongAccount& account = Row(row);
  switch (column) {
    case kName: return account.name;
    case kTabNumber: return account.tabNumber;
    case kAccount: return account.account;
    case kProblem: return account.problem;
    default: break;
  }
  // Column indexes outside the four throw here, while SortBy ignores them.
  throw std::out_of_range("WrongAccountsList::Cell");
}

void WrongAccountsList::SortBy(int column) {
  if (column < 0 || column >= kColumnCount) return;
  // A new column always starts ascending; only a repeat of the same column flips the direction.
  descending_ = column == sortColumn_ ? !descending_ : false;
  sortColumn_ = column;
  // Each row's key made once: a hundred thousand rows sort in a moment.
  std::vector<std::string> keys;
  keys.reserve(accounts_.rows.size());
  for (const WrongAccount& row : accounts_.rows) {
    switch (column) {
      case kName: keys.push_back(AlphabetKey(row.name)); break;
      case kTabNumber: keys.push_back(NumberKey(row.tabNumber)); break;
      case kAccount: keys.push_back(NumberKey(row.account)); break;
      // kProblem falls to the default, since SortBy has already turned away indexes outside the
      // columns.
      default: keys.push_back(AlphabetKey(row.problem)); break;
    }
  }
  // Ties keep the order of the selection, whichever way round.
  std::sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
    const int order = keys[a].compare(keys[b]);
    if (order != 0) return descending_ ? order > 0 : order < 0;
    return a < b;
  });
}

Cp1251String WrongAccountsList::Csv() const {
  Cp1251String text;
  text.reserve(order_.size() * 96);
  // Titles pass through the same purpose switch, so the changed-data list gets its own last title.
  for (int column = 0; column < kColumnCount; ++column) text += (column ? ";" : "") + ColumnTitle(column);
  text += "\r\n";
  for (std::size_t row = 0; row < order_.size(); ++row) {
    for (int column = 0; column < kColumnCount; ++column) {
      if (column) text += ';';
      // Cell reads through order_, so the file follows the sort on screen; only the personnel
      // number and the account get the text-formula form.
      text += CsvField(Cell(row, column), column == kTabNumber || column == kAccount);
    }
    text += "\r\n";
  }
  return text;
}

Cp1251String WrongAccountsList::SuggestedFileName() const {
  return Win1251(purpose_ == Purpose::kChangedData ? "Изменившиеся данные.csv" : "Неверные счета.csv");
}

Cp1251String WrongAccountsList::SaveDialogTitle() const {
  return Win1251(purpose_ == Purpose::kChangedData ? "Сохранить список изменившихся данных"
                                                   : "Сохранить список неверных счетов");
}

// "Не готовить" alone could be read as "send the file as it is" where the
// question is whether to prepare the register again: the answer says that
// nothing goes to the bank.
Cp1251String WrongAccountsList::PrepareText() const {
  return Win1251(purpose_ == Purpose::kChangedData ? "&Подготовить реестр заново" : "&Подготовить файл");
}

Cp1251String WrongAccountsList::SkipText() const {
  return Win1251(purpose_ == Purpose::kChangedData ? "&Остановить без файла" : "&Не готовить");
}

PreparedReport WrongAccountsList::Report() const {
  const FixedFontMetrics metrics;
  constexpr double kSize = 9, kTitleSize = 11;
  // Template units: A4 with margins of 15 mm.
  const double margin = TenthsOfMillimetreToUnits(150);
  const double pageWidth = TenthsOfMillimetreToUnits(2100), pageHeight = TenthsOfMillimetreToUnits(2970);
  const double usable = pageWidth - 2 * margin;
  // The four shares add up to the whole usable width, so the table runs from margin to margin.
  const double widths[kColumnCount] = {usable * 0.30, usable * 0.10, usable * 0.24, usable * 0.36};
  const double rowHeight = metrics.LineHeight(kSize, false) * 1.3;
  const double padding = PointsToUnits(2);

  PreparedReport report;
  report.title = Win1251(purpose_ == Purpose::kChangedData ? "Данные, изменившиеся после подготовки реестра"
                                                            : "Неверные лицевые счета");
  report.documentTitle = Caption();
  PreparedPage page;
  double top = 0;
  std::size_t pageNumber = 0;
  // addRow takes a function from column to text, so the title row and body rows share one layout;
  // top moves down one row after all four cells are placed.
  auto addRow = [&](auto cellText, bool bold) {
    double left = margin;
    for (int column = 0; column < kColumnCount; ++column) {
      PreparedText box;
      box.left = static_cast<float>(left);
      box.top = static_cast<float>(top);
      box.width = static_cast<float>(widths[column]);
      box.height = static_cast<float>(rowHeight);
      box.fontSize = static_cast<float>(kSize);
      box.lineHeight = static_cast<float>(metrics.LineHeight(kSize, bold));
      box.padding = static_cast<float>(padding);
      box.bold = bold;
      box.vertical = VerticalAlignment::Centre;
      box.frames = kFrameBox;
      page.Add(box, Fitted(metrics, cellText(column), widths[column] - 2 * padding, kSize, bold));
      left += widths[column];
    }
    top += rowHeight;
  };
  auto startPage = [&] {
    page = PreparedPage{};
    top = margin;
    ++pageNumber;
    if (pageNumber == 1) {
      // Only the first page carries the explanation, split at each line end; the line equal to the
      // heading is drawn bold and larger.
      for (const Cp1251String& line : [&] {
             std::vector<Cp1251String> lines;
             Cp1251String rest = Explanation();
             for (std::size_t end; (end = rest.find('\n')) != Cp1251String::npos; rest.erase(0, end + 1))
               lines.push_back(rest.substr(0, end));
             lines.push_back(rest);
             return lines;
           }()) {
        PreparedText box;
        box.left = static_cast<float>(margin);
        box.top = static_cast<float>(top);
        box.width = static_cast<float>(usable);
        box.fontSize = static_cast<float>(line == accounts_.heading ? kTitleSize : kSize);
        box.lineHeight = static_cast<float>(metrics.LineHeight(box.fontSize, false));
        box.height = box.lineHeight;
        box.bold = line == accounts_.heading;
        page.Add(box, Fitted(metrics, line, usable, box.fontSize, box.bold));
        top += box.height * 1.2;
      }
      top += rowHeight / 2;
    }
    // Every page, the first included, opens with the column titles in bold.
    addRow([this](int column) { return ColumnTitle(column); }, true);
  };
  auto finishPage = [&] {
    PreparedText box;
    box.left = static_cast<float>(margin);
    // The page number sits half a row below the bottom margin line, inside the margin that rows
    // never enter.
    box.top = static_cast<float>(pageHeight - margin + rowHeight / 2);
    box.width = static_cast<float>(usable);
    box.height = static_cast<float>(rowHeight);
    box.fontSize = static_cast<float>(kSize);
    box.lineHeight = static_cast<float>(metrics.LineHeight(kSize, false));
    box.horizontal = HorizontalAlignment::Right;
    page.Add(box, Win1251("Страница ") + std::to_string(pageNumber));
    report.pages.push_back(std::move(page));
  };
  startPage();
  for (std::size_t row = 0; row < order_.size(); ++row) {
    // A row is placed only if it ends above the bottom margin; otherwise the page is closed and a
    // new one opens with its own titles.
    if (top + rowHeight > pageHeight - margin) {
      finishPage();
      startPage();
    }
    addRow([&](int column) { return Cell(row, column); }, false);
  }
  // The last page is closed here even when it holds only titles, so an empty list still yields one
  // page.
  finishPage();
  return report;
}

}  // namespace sirta
