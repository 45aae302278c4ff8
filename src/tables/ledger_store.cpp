#include "tables/ledger_store.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include "common/errors.h"
#include "common/progress.h"
#include "common/text_utils.h"
#include "tables/table.h"

namespace sirta {
namespace {

std::optional<std::uint64_t> ShortKey(const Cp1251String& unic) {
  if (unic.size() > 8) return std::nullopt;
  std::uint64_t key = 0;
  for (size_t i = 0; i < 8; ++i)
    key = (key << 8) | (i < unic.size() ? static_cast<unsigned char>(unic[i]) : 0u);
  return key;
}

// A field's stored bytes without the blanks around them.
std::string_view WithoutBlanks(std::string_view raw) { return Trimmed(raw, Blanks::Only); }

// The value of a field of blanks around one to nine digits; nothing for
// any other text.
std::optional<std::int64_t> PlainDigits(std::string_view raw) {
  const std::string_view digits = WithoutBlanks(raw);
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The one character of a field between blanks, or '\0'.
char SingleLetter(std::string_view raw) {
  const std::string_view letter = WithoutBlanks(raw);
  return letter.size() == 1 ? letter.front() : '\0';
}

// The eight bytes of a short key, as ShortKey packed them.
std::array<char, 8> KeyBytes(std::uint64_t key) {
  std::array<char, 8> bytes{};
  for (size_t i = 0; i < 8; ++i) bytes[i] = static_cast<char>((key >> (8 * (7 - i))) & 0xFF);
  return bytes;
}

std::string_view View(const std::array<char, 8>& bytes) { return std::string_view(bytes.data(), bytes.size()); }

}  // namespace

void LedgerStore::Clear() {
  loaded_ = false;
  lastKindCodes_.clear();
  lastKindNumbers_.clear();
  firstHalf_ = 0;
  lastHalf_ = -1;
  shortKeys_ = KeyTable();
  LargeVector<Span>().swap(shortSpans_);
  longKeys_.clear();
  rows_.clear();
  rows_.shrink_to_fit();
  kinds_.assign(1, Cp1251String());
  kindNumbers_.clear();
}

void LedgerStore::Require(const std::string& directory, int firstHalf, int lastHalf) {
  if (loaded_ && firstHalf >= firstHalf_ && lastHalf <= lastHalf_) return;
  if (loaded_) {
    firstHalf = std::min(firstHalf, firstHalf_);
    lastHalf = std::max(lastHalf, lastHalf_);
  }
  Load(directory, firstHalf, lastHalf);
}

std::uint16_t LedgerStore::KindNumber(const Cp1251String& kind) {
  auto found = kindNumbers_.find(kind);
  if (found != kindNumbers_.end()) return found->second;
  const auto number = static_cast<std::uint16_t>(kinds_.size());
  if (kinds_.size() >= 0xFFFF) throw TableError(Win1251("Слишком много видов сумм в таблице начислений"));
  kinds_.push_back(kind);
  kindNumbers_.emplace(kind, number);
  return number;
}

void LedgerStore::Load(const std::string& directory, int firstHalf, int lastHalf) {
  Clear();
  // 24 bytes a record kept: the array is as long as the kept part of the
  // ledger, and its first writing (the system clearing fresh memory) and
  // its sort cost by the byte. The records are read in physical order, so
  // the record number also keeps the file's order among equal keys.
  struct Loose {
    std::uint64_t key;
    std::uint32_t record;  // physical: the file's order, and for a message
    std::uint8_t halfIndex;
    bool withheld;
    std::uint16_t kind;
    Money amount;
    Row AsRow() const {
      Row row;
      row.halfIndex = halfIndex;
      row.withheld = withheld;
      row.kind = kind;
      row.amount = amount;
      return row;
    }
  };
  static_assert(sizeof(Loose) <= 24);
  // The records read and the keys are written, sorted and read in order
  // only: ordinary pages serve them as well, and the system hands those
  // out far more cheaply than large ones, which it must first find whole
  // and clear. The rows and the key table, read all over for every
  // employee, keep large pages.
  std::vector<Loose> loose;
  std::map<Cp1251String, std::vector<Row>> longRows;

  Table table("VeLedger");
  table.SetDirectory(directory);
  table.SetFileName("LEDGER.DBF");
  table.Open();
  table.SetTranslation(true);
  // Most records of a ledger are kept: room for all of them is taken at
  // once (what is not used is never touched) instead of copying the rows
  // over at every doubling.
  loose.reserve(static_cast<size_t>(table.PhysicalRecordCount()));
  // Fields by position, text read into buffers used again and trimmed in
  // place: a ledger has several records per employee. A missing field is
  // named by the look-up by name when it is read.
  auto text = [&table](int field, const char* name, Cp1251String& out) {
    if (field < 0) out = table.FieldText(name);
    else table.FieldTextAt(field, out);
    TrimInPlace(out);
  };
  // Month and half are mostly plain digits, read straight from the field's
  // bytes; anything else (and every error) goes through the table's reading.
  auto integer = [&table](int field, const char* name) {
    if (field >= 0) {
      if (auto plain = PlainDigits(table.FieldBytesAt(field))) return *plain;
      return table.FieldIntegerAt(field);
    }
    return table.FieldInteger(name);
  };
  const int monthField = table.FieldIndex("MONTH");
  const int halfField = table.FieldIndex("HALF");
  const int typeField = table.FieldIndex("TYPE");
  const int kodField = table.FieldIndex("KOD");
  const int summaField = table.FieldIndex("SUMMA");
  const int unicField = table.FieldIndex("UNIC");
  Cp1251String typeText, kodText, unicText;
  StillWorkingTicker ticker;
  for (table.First(); !table.Eof(); table.Skip()) {
    // A ledger of millions of records takes seconds: the work that asked
    // for it goes on telling its progress, and can be stopped.
    ticker.Tick();
    if (whileLoading) whileLoading(table.RecNo());
    const std::int64_t month = integer(monthField, "MONTH");
    const std::int64_t half = integer(halfField, "HALF");
    // The kind is one letter: read from the byte itself when it is one of
    // the four letters that make a valid kind, as the text would read.
    if (const char letter = typeField >= 0 ? SingleLetter(table.FieldBytesAt(typeField)) : '\0';
        letter == 'N' || letter == 'n' || letter == 'U' || letter == 'u') {
      typeText.assign(1, letter == 'n' || letter == 'N' ? 'N' : 'U');
    } else {
      text(typeField, "TYPE", typeText);
      UpperCaseInPlace(typeText);
    }
    if (month < 1 || month > 12 || (half != 1 && half != 2) || (typeText != "N" && typeText != "U"))
      throw TableError(Win1251("Неверная запись ") + std::to_string(table.RecNo()) + Win1251(" в таблице ") +
                       table.FilePath() + Win1251(": месяц, половина месяца или вид суммы вне допустимых значений"));
    const int halfIndex = static_cast<int>(2 * month - (half == 1 ? 1 : 0));
    if (halfIndex < firstHalf || halfIndex > lastHalf) continue;
    Row row;
    row.halfIndex = static_cast<std::uint8_t>(halfIndex);
    row.withheld = typeText == "U";
    // Accrued amounts are only ever summed, whatever their kind.
    if (row.withheld) {
      text(kodField, "KOD", kodText);
      UpperCaseInPlace(kodText);
      row.kind = KindNumber(kodText);
    }
    row.amount = summaField < 0 ? table.FieldMoney("SUMMA") : table.FieldMoneyAt(summaField);
    text(unicField, "UNIC", unicText);
    if (auto key = ShortKey(unicText))
      loose.push_back(Loose{*key, static_cast<std::uint32_t>(table.RecNo()), row.halfIndex, row.withheld, row.kind,
                            row.amount});
    else
      longRows[unicText].push_back(row);
  }
  // The ledger is read once for the whole run: a file cut, copied over or
  // rewritten while it was read would leave its amounts a mix of two
  // ledgers, or without some employees.
  table.RequireUnchanged();
  path_ = table.FilePath();
  table.Close();

  std::sort(loose.begin(), loose.end(), [](const Loose& a, const Loose& b) {
    return a.key != b.key ? a.key < b.key : a.record < b.record;
  });
  rows_.reserve(loose.size());
  std::vector<std::pair<std::uint64_t, Span>> keyed;
  for (size_t i = 0; i < loose.size();) {
    const std::uint64_t key = loose[i].key;
    Span span{static_cast<std::uint32_t>(rows_.size()), 0};
    for (; i < loose.size() && loose[i].key == key; ++i) {
      const Row row = loose[i].AsRow();
      // One row for the accrued amounts of each half-month.
      auto merged = std::find_if(rows_.begin() + span.first, rows_.end(), [&](const Row& held) {
        return !row.withheld && !held.withheld && held.halfIndex == row.halfIndex;
      });
      if (merged != rows_.end()) {
        try {
          merged->amount += row.amount;
        } catch (const MoneyOverflow& error) {
          throw MoneyOverflow(Win1251("В таблице ") + path_ + Win1251(", запись ") +
                              std::to_string(loose[i].record) +
                              Win1251(": сумма начислений сотрудника за полмесяца вне допустимых пределов. ") +
                              error.what());
        }
      } else
        rows_.push_back(row);
    }
    span.count = static_cast<std::uint32_t>(rows_.size() - span.first);
    keyed.emplace_back(key, span);
  }
  std::vector<Loose>().swap(loose);
  shortKeys_.Reset(8, keyed.size());
  shortSpans_.reserve(keyed.size());
  for (const auto& [key, span] : keyed) {
    bool added = false;
    shortKeys_.Insert(View(KeyBytes(key)), added);
    shortSpans_.push_back(span);  // the keys are distinct: its number is its place
  }
  for (auto& [unic, rows] : longRows) {
    Span span{static_cast<std::uint32_t>(rows_.size()), static_cast<std::uint32_t>(rows.size())};
    rows_.insert(rows_.end(), rows.begin(), rows.end());
    longKeys_.emplace(unic, span);
  }
  // The room taken for the rows before merging stays: its unused end was
  // never written, so the system has given it no memory, and handing it
  // back would copy every row.
  loaded_ = true;
  firstHalf_ = firstHalf;
  lastHalf_ = lastHalf;
}

LedgerStore::Span LedgerStore::Find(const Cp1251String& unic) const {
  if (unic.size() <= 8) {
    std::array<char, 8> bytes{};  // NULs after a shorter key, as ShortKey has it
    std::memcpy(bytes.data(), unic.data(), unic.size());
    const size_t number = shortKeys_.Find(View(bytes));
    return number == KeyTable::kNone ? Span{} : shortSpans_[number];
  }
  auto found = longKeys_.find(unic);
  return found == longKeys_.end() ? Span{} : found->second;
}

Money LedgerStore::Sum(const Cp1251String& unic, int firstHalf, int lastHalf,
                       const std::vector<Cp1251String>* withheldKinds) const {
  Money total;
  if (unic.empty()) return total;
  std::vector<std::uint16_t>& kinds = lastKindNumbers_;
  if (withheldKinds && *withheldKinds != lastKindCodes_) {
    kinds.clear();
    for (const auto& code : *withheldKinds) {
      auto found = kindNumbers_.find(code);
      if (found != kindNumbers_.end()) kinds.push_back(found->second);
    }
    lastKindCodes_ = *withheldKinds;
  }
  if (withheldKinds && kinds.empty()) return total;
  const Span span = Find(unic);
  try {
    SumRows(span, firstHalf, lastHalf, withheldKinds ? &kinds : nullptr, total);
  } catch (const MoneyOverflow& error) {
    throw MoneyOverflow(Win1251("В таблице ") + path_ + Win1251(" сумма сотрудника ") + QuotedForMessage(unic) +
                        Win1251(" вне допустимых пределов. ") + error.what());
  }
  return total;
}

void LedgerStore::SumRows(Span span, int firstHalf, int lastHalf, const std::vector<std::uint16_t>* kinds,
                          Money& total) const {
  for (std::uint32_t i = span.first; i < span.first + span.count; ++i) {
    const Row& row = rows_[i];
    if (row.halfIndex < firstHalf || row.halfIndex > lastHalf) continue;
    if (kinds) {
      if (row.withheld && std::find(kinds->begin(), kinds->end(), row.kind) != kinds->end()) total += row.amount;
    } else {
      total += row.withheld ? -row.amount : row.amount;
    }
  }
}

}  // namespace sirta
