#include "tables/table.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/codepage.h"
#include "common/errors.h"
#include "common/file_system.h"
#include "common/paths.h"
#include "common/text_utils.h"
#include "tables/dbf_file.h"
#include "tables/ntx_index.h"
#include "tables/xbase_expression.h"

namespace sirta {
namespace {

// What an N field holds: blanks alone (read as 0), a number, or neither.
// A number is an optional sign, digits with at most one decimal point ("."
// or ","), and blanks around it; "1e5", "nan", "30 750.00", "30.750.00" or
// the "****" of an overflow are not numbers.
enum class NumberText { Blank, Number, NotANumber };

NumberText ClassifyNumber(std::string_view raw) {
  std::string_view text = Trimmed(raw, Blanks::AndNuls);
  if (text.empty()) return NumberText::Blank;
  size_t position = text[0] == '-' || text[0] == '+' ? 1 : 0;
  bool point = false;
  bool digit = false;
  for (; position < text.size(); ++position) {
    const char c = text[position];
    if (c >= '0' && c <= '9') digit = true;
    else if ((c == '.' || c == ',') && !point) point = true;
    else return NumberText::NotANumber;
  }
  return digit ? NumberText::Number : NumberText::NotANumber;
}

// The number in an N field; blanks read 0. Nothing when it is not a number.
std::optional<double> ParseNumber(std::string_view raw) {
  const NumberText kind = ClassifyNumber(raw);
  if (kind == NumberText::Blank) return 0.0;
  std::string_view text = Trimmed(raw, Blanks::AndNuls);
  if (kind == NumberText::NotANumber || text.size() > 64) return std::nullopt;
  char buffer[72];
  size_t length = 0;
  for (char c : text) buffer[length++] = c == ',' ? '.' : c;
  buffer[length] = '\0';
  char* end = nullptr;
  double value = std::strtod(buffer, &end);
  if (end != buffer + length || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The exact decimal in an N field, rounded half away from zero to four
// decimals; blanks read 0. Nothing when it is not a number or beyond what
// Money holds.
std::optional<Money> ParseMoney(std::string_view raw) {
  const std::string_view text = Trimmed(raw, Blanks::AndNuls);
  if (text.empty()) return Money();
  return Money::ParseDecimal(text, {.commaPoint = true, .roundExtraDecimals = true});
}

// "YYYYMMDD"; blank or impossible dates read 0.
DayNumber ParseDate(std::string_view raw) {
  std::string_view text = Trimmed(raw, Blanks::AndNuls);
  if (text.size() != 8) return 0;
  int parts[3] = {0, 0, 0};
  for (size_t i = 0; i < 8; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    int& part = parts[i < 4 ? 0 : (i < 6 ? 1 : 2)];
    part = part * 10 + (text[i] - '0');
  }
  if (!IsValidDate(parts[0], parts[1], parts[2])) return 0;
  return ToDayNumber(parts[0], parts[1], parts[2]);
}

bool ParseLogical(std::string_view raw) {
  std::string_view text = Trimmed(raw, Blanks::AndNuls);
  if (text.empty()) return false;
  char c = text[0];
  return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

inline void PrefetchKey(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

// " (Иванов, таб. № 12)" for a record of a table of employees, as far as
// the record's surname and personnel number can be read; empty otherwise.
std::string EmployeeOfRecord(const char* record, const std::vector<DbfField>& fields) {
  std::string surname, tabNumber;
  for (const DbfField& field : fields) {
    std::string* out = field.name == "SURNAME" ? &surname : field.name == "TAB_N" ? &tabNumber : nullptr;
    if (out == nullptr || field.type != 'C') continue;
    *out = std::string(Trimmed(std::string_view(record + field.offset, static_cast<size_t>(field.length)), Blanks::AndNuls));
    *out = OemToAnsi(*out);
  }
  if (surname.empty() && tabNumber.empty()) return {};
  std::string text = " (" + surname;
  if (!tabNumber.empty()) text += (surname.empty() ? "" : ", ") + Win1251("таб. № ") + tabNumber;
  return text + ")";
}

[[noreturn]] void NotANumber(const std::string& path, long recordNumber, const std::string& field,
                             std::string_view raw, const char* record, const std::vector<DbfField>& fields) {
  throw TableError(Win1251("В таблице ") + path + Win1251(", запись ") + std::to_string(recordNumber) +
                   EmployeeOfRecord(record, fields) + Win1251(", поле ") + field +
                   Win1251(" не число или число вне допустимых пределов: ") +
                   QuotedForMessage(std::string(Trimmed(raw, Blanks::AndNuls))));
}

// A record as the expression evaluator sees it. With a path given, a numeric
// field that is not a number is an error naming the file, the record and
// the field (a selection must never take it for 0); without one it reads 0,
// as for the keys of an index.
class RawRecord : public xbase::RecordSource {
 public:
  RawRecord(const char* bytes, const std::vector<DbfField>& fields, long recordNumber, bool oem,
            const std::string* strictPath = nullptr)
      : bytes_(bytes), fields_(fields), recordNumber_(recordNumber), oem_(oem), strictPath_(strictPath) {}

  xbase::Value FieldValue(int fieldIndex) const override {
    const DbfField& field = fields_[static_cast<size_t>(fieldIndex)];
    std::string_view raw(bytes_ + field.offset, static_cast<size_t>(field.length));
    xbase::Value value;
    switch (field.type) {
      case 'N':
      case 'F':
        value.type = xbase::ValueType::Numeric;
        if (auto number = ParseNumber(raw)) value.number = *number;
        else if (strictPath_) NotANumber(*strictPath_, recordNumber_, field.name, raw, bytes_, fields_);
        else value.number = 0;
        break;
      case 'D':
        value.type = xbase::ValueType::Date;
        value.date = ParseDate(raw);
        break;
      case 'L':
        value.type = xbase::ValueType::Logical;
        value.logical = ParseLogical(raw);
        break;
      default:
        value.type = xbase::ValueType::Character;
        value.text = oem_ ? std::string(raw) : OemToAnsi(raw);
        break;
    }
    return value;
  }
  long RecordNumber() const override { return recordNumber_; }
  bool Deleted() const override { return bytes_[0] == '*'; }
  bool OemText() const override { return oem_; }

 private:
  const char* bytes_;
  const std::vector<DbfField>& fields_;
  long recordNumber_;
  bool oem_;
  const std::string* strictPath_;
};

// An index's order computed in memory from the table, as a fresh index
// file would give it: every record once (deleted ones too), by key, equal
// keys in record order. Stands in for an index file that disagrees with its
// table; the file itself is left as it is.
class MemoryOrder {
 public:
  MemoryOrder(std::string keys, std::vector<std::uint32_t> records, size_t keySize)
      : keys_(std::move(keys)), records_(std::move(records)), keySize_(keySize) {}

  bool First() { return Set(records_.empty() ? kNone : 0); }
  bool Last() { return Set(records_.empty() ? kNone : records_.size() - 1); }
  bool Next() { return Set(position_ == kNone || position_ + 1 >= records_.size() ? kNone : position_ + 1); }
  bool Prev() { return Set(position_ == kNone || position_ == 0 ? kNone : position_ - 1); }
  // As NtxIndex::LowerBound: keys compared cut to the length of `key`.
  bool LowerBound(std::string_view key, bool strictlyGreater) {
    const size_t length = std::min(key.size(), keySize_);
    size_t low = 0;
    size_t high = records_.size();
    while (low < high) {
      const size_t middle = (low + high) / 2;
      const int result = std::memcmp(keys_.data() + middle * keySize_, key.data(), length);
      if (result < 0 || (strictlyGreater && result == 0)) low = middle + 1;
      else high = middle;
    }
    return Set(low < records_.size() ? low : kNone);
  }
  std::string_view CurrentKey() const {
    if (position_ == kNone) return {};
    return std::string_view(keys_.data() + position_ * keySize_, keySize_);
  }
  std::uint32_t CurrentRecord() const { return position_ == kNone ? 0 : records_[position_]; }

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);
  bool Set(size_t position) {
    position_ = position;
    return position_ != kNone;
  }
  std::string keys_;  // keySize_ bytes for each entry, in order
  std::vector<std::uint32_t> records_;
  size_t keySize_;
  size_t position_ = kNone;
};

// The entries of an index in order, as a fresh index file holds them: the
// key of every record (deleted ones too) by key, equal keys in record order,
// a unique index keeping the first record of each key. `keyOf` computes a
// key; keys made of character fields are copied straight from the record.
// The keys go into `sortedKeys`, keySize bytes each, beside their records.
template <typename KeyOf>
void SortedIndexEntries(DbfFile& dbf, long count, const xbase::Expression& key, size_t keySize, bool unique,
                        const KeyOf& keyOf, std::string& sortedKeys, std::vector<std::uint32_t>& sortedRecords) {
  bool upper = false;
  std::vector<int> keyFields;
  bool direct = key.IsValid() && key.IsFieldConcatenation(upper, keyFields);
  size_t directSize = 0;
  for (int field : keyFields) directSize += static_cast<size_t>(dbf.Fields()[static_cast<size_t>(field)].length);
  direct = direct && directSize == keySize;

  std::vector<char> keys;
  std::vector<std::uint32_t> records;
  keys.reserve(static_cast<size_t>(count) * keySize);
  records.reserve(static_cast<size_t>(count));
  for (long number = 1; number <= count; ++number) {
    const char* bytes = dbf.Record(number);
    if (!bytes) break;
    const size_t at = keys.size();
    if (direct) {
      for (int field : keyFields) {
        const DbfField& f = dbf.Fields()[static_cast<size_t>(field)];
        keys.insert(keys.end(), bytes + f.offset, bytes + f.offset + f.length);
      }
      if (upper) xbase::UpperInPlace(keys.data() + at, keySize, true);
    } else {
      std::string text = keyOf(bytes, number);
      text.resize(keySize, ' ');
      keys.insert(keys.end(), text.begin(), text.end());
    }
    records.push_back(static_cast<std::uint32_t>(number));
  }

  // Sort by key, equal keys in record order. The first sixteen bytes of each
  // key are compared as two numbers before the rest is looked at.
  struct SortItem {
    std::uint64_t high;
    std::uint64_t low;
    std::uint32_t index;  // of the key in `keys`, which is also record order
  };
  std::vector<SortItem> order(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(keys.data() + i * keySize);
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    for (size_t b = 0; b < 8; ++b) high = (high << 8) | (b < keySize ? bytes[b] : 0);
    for (size_t b = 8; b < 16; ++b) low = (low << 8) | (b < keySize ? bytes[b] : 0);
    order[i] = {high, low, static_cast<std::uint32_t>(i)};
  }
  // First by the sixteen bytes alone, which touches no key; then each run of
  // equal beginnings by the whole key, a few keys at a time.
  std::sort(order.begin(), order.end(), [](const SortItem& a, const SortItem& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    return a.index < b.index;
  });
  const char* keyData = keys.data();
  if (keySize > 16) {
    for (size_t begin = 0; begin < order.size();) {
      size_t end = begin + 1;
      while (end < order.size() && order[end].high == order[begin].high && order[end].low == order[begin].low) ++end;
      if (end - begin > 1) {
        // Ask for all the run's keys at once rather than one miss at a time.
        for (size_t i = begin; i < end; ++i) PrefetchKey(keyData + size_t{order[i].index} * keySize + 16);
        std::sort(order.begin() + static_cast<std::ptrdiff_t>(begin), order.begin() + static_cast<std::ptrdiff_t>(end),
                  [keyData, keySize](const SortItem& a, const SortItem& b) {
                    int result = std::memcmp(keyData + size_t{a.index} * keySize + 16,
                                             keyData + size_t{b.index} * keySize + 16, keySize - 16);
                    if (result != 0) return result < 0;
                    return a.index < b.index;
                  });
      }
      begin = end;
    }
  }
  sortedKeys.clear();
  sortedKeys.reserve(keys.size());
  sortedRecords.clear();
  sortedRecords.reserve(order.size());
  for (const SortItem& item : order) {
    const char* current = keyData + size_t{item.index} * keySize;
    if (unique && !sortedRecords.empty() &&
        std::memcmp(current, sortedKeys.data() + sortedKeys.size() - keySize, keySize) == 0)
      continue;
    sortedKeys.append(current, keySize);
    sortedRecords.push_back(records[item.index]);
  }
}

struct IndexSlot {
  // Null when the file cannot be read (or its key disagrees with its
  // expression): its order is then always computed from the table.
  std::unique_ptr<NtxIndex> file;
  // What the order is, from the file's header or, for a file whose header
  // cannot be read, from the key the caller knows it by.
  std::string path;
  std::string keyExpression;
  int keySize = 0;
  int keyDecimals = 0;
  bool unique = false;
  bool descending = false;
  xbase::Expression key;  // invalid when the engine cannot evaluate it
  // The record count at which the file was last compared with its table
  // (-1: not yet), and the order walked instead when they disagreed.
  long checkedCount = -1;
  std::unique_ptr<MemoryOrder> memory;

  // The cursor of the order, from the file or from memory.
  bool Descending() const { return descending; }
  int KeySize() const { return keySize; }
  bool First() { return memory ? memory->First() : File().First(); }
  bool Last() { return memory ? memory->Last() : File().Last(); }
  bool Next() { return memory ? memory->Next() : File().Next(); }
  bool Prev() { return memory ? memory->Prev() : File().Prev(); }
  bool LowerBound(std::string_view key, bool strictlyGreater = false) {
    return memory ? memory->LowerBound(key, strictlyGreater) : File().LowerBound(key, strictlyGreater);
  }
  std::string_view CurrentKey() { return memory ? memory->CurrentKey() : File().CurrentKey(); }
  std::uint32_t CurrentRecord() { return memory ? memory->CurrentRecord() : File().CurrentRecord(); }

  // An unreadable file always has its order in memory before it is walked;
  // were it ever missing, the walk stops with an error rather than finding
  // an empty order.
  NtxIndex& File() {
    if (!file) throw TableError(Win1251("Поврежден индексный файл ") + path);
    return *file;
  }
};

}  // namespace

struct Table::State {
  DbfFile dbf;
  std::vector<xbase::FieldInfo> fieldInfos;
  bool translate = false;
  std::vector<IndexSlot> indexes;
  int order = 0;
  std::string filterText;
  xbase::Expression filter;
  long recordNumber = 0;  // 0: end of table
  std::string record;
  // A record being looked at before it becomes the current one: copied
  // here once, then swapped with `record`.
  std::string candidate;
  std::vector<int> oneField;  // the field FieldTextOfRecord copies
  std::uint64_t openSerial = 0;
  // After a GoTo the controlling index's cursor is put on the record only
  // when a step in index order needs it: a look-up by record number does
  // not pay for a search of the index.
  bool cursorStale = false;

  IndexSlot* Controlling() { return order > 0 ? &indexes[static_cast<size_t>(order - 1)] : nullptr; }
  bool Descending() { return Controlling() && Controlling()->Descending(); }

  // Whether a record is to be visited: present, not deleted, passing the filter.
  const char* Visible(long recordNumber) {
    if (recordNumber < 1) return nullptr;
    // The index may know records appended since the header was read.
    if (recordNumber > dbf.RecordCount()) dbf.RefreshHeader();
    if (!dbf.CopyRecord(recordNumber, candidate)) return nullptr;
    const char* bytes = candidate.data();
    if (bytes[0] == '*') return nullptr;
    if (filter.IsValid() && !filter.Test(RawRecord(bytes, dbf.Fields(), recordNumber, !translate, &dbf.Path())))
      return nullptr;
    return bytes;
  }

  void SetCurrent(long number, const char* bytes) {
    cursorStale = false;
    recordNumber = number;
    if (bytes == candidate.data()) record.swap(candidate);
    else record.assign(bytes, static_cast<size_t>(dbf.RecordLength()));
  }
  // The physical record into `candidate`; nullptr when the file lacks it.
  const char* Candidate(long number) { return dbf.CopyRecord(number, candidate) ? candidate.data() : nullptr; }
  void SetEnd() {
    cursorStale = false;
    recordNumber = 0;
    record.clear();
  }

  // Index cursor steps in the index's own direction of walk.
  bool IndexFirst(IndexSlot& index) { return index.Descending() ? index.Last() : index.First(); }
  bool IndexNext(IndexSlot& index) { return index.Descending() ? index.Prev() : index.Next(); }
  bool IndexPrev(IndexSlot& index) { return index.Descending() ? index.Next() : index.Prev(); }
  bool IndexLast(IndexSlot& index) { return index.Descending() ? index.First() : index.Last(); }

  // From the index cursor's entry on, the first visible record in the given direction.
  void SettleOnIndex(IndexSlot& index, bool valid, bool forward) {
    while (valid) {
      long number = static_cast<long>(index.CurrentRecord());
      if (const char* bytes = Visible(number)) {
        SetCurrent(number, bytes);
        return;
      }
      valid = forward ? IndexNext(index) : IndexPrev(index);
    }
    SetEnd();
  }

  void SettlePhysical(long number, bool forward) {
    while (number >= 1 && number <= dbf.RecordCount()) {
      if (const char* bytes = Visible(number)) {
        SetCurrent(number, bytes);
        return;
      }
      number += forward ? 1 : -1;
    }
    SetEnd();
  }

  std::string KeyOf(const IndexSlot& index, const char* bytes, long number) {
    const xbase::Value value = index.key.Evaluate(RawRecord(bytes, dbf.Fields(), number, true));
    return xbase::KeyText(value, index.keySize, index.keyDecimals);
  }

  // Compares an index file with its table once for each record count: every
  // entry's record is in the table and met once, its key is the key
  // expression on that record, the keys are in order, and (unless the index
  // is unique) there are as many entries as records, deleted ones included.
  // When they disagree the order is computed in memory and `disagrees` is
  // told the file. Without `compare`, the file is only read through: one
  // that cannot be read is stood in for, one that reads is trusted. A file
  // that could not be opened at all always disagrees. Without a handler
  // nothing is checked.
  void CheckOrder(IndexSlot& index, const std::function<void(const std::string&)>& disagrees, bool compare) {
    if (!disagrees) return;
    const long count = dbf.RecordCount();
    if (index.checkedCount == count) return;
    const bool wasMemory = index.memory != nullptr;
    index.memory.reset();
    const bool agrees = index.file && (compare ? FileAgrees(index, count) : FileReads(*index.file));
    index.checkedCount = count;
    if (agrees) return;
    if (!index.key.IsValid())
      throw TableError(Win1251("Индексный файл ") + index.path + Win1251(" не соответствует таблице ") +
                       dbf.Path() + Win1251(", а его ключ ") + QuotedForMessage(index.keyExpression) +
                       Win1251(" программа вычислить не может. Переиндексируйте таблицы в программе расчета "
                               "зарплаты."));
    BuildMemoryOrder(index, count);
    cursorStale = recordNumber != 0;
    if (!wasMemory) disagrees(index.path);
  }

  // Whether every page of the file reads, walked from its first key to its last.
  static bool FileReads(NtxIndex& file) {
    try {
      for (bool valid = file.First(); valid; valid = file.Next()) {
      }
    } catch (const TableError&) {
      return false;
    }
    return true;
  }

  // The index is walked first, in its order, taking each entry's record
  // number and a fingerprint of its key; the records are then read in file
  // order and their keys compared with the fingerprints. Read in the
  // index's order instead, every record of a large table would lie on
  // another page of memory.
  bool FileAgrees(IndexSlot& index, long count) {
    NtxIndex& file = *index.file;
    const size_t keySize = static_cast<size_t>(file.KeySize());
    std::vector<bool> seen(static_cast<size_t>(count) + 1, false);
    std::vector<std::uint64_t> fingerprints;
    const bool keyed = index.key.IsValid();
    if (keyed) fingerprints.assign(static_cast<size_t>(count) + 1, 0);
    long entries = 0;
    std::string previous;
    try {
      for (bool valid = file.First(); valid; valid = file.Next()) {
        const std::uint32_t number = file.CurrentRecord();
        if (number < 1 || number > static_cast<std::uint32_t>(count) || seen[number]) return false;
        seen[number] = true;
        ++entries;
        const std::string_view key = file.CurrentKey();
        if (!previous.empty()) {
          const int result = key.compare(previous);
          if (file.Descending() ? result > 0 : result < 0) return false;
        }
        previous.assign(key);
        if (keyed) fingerprints[number] = KeyFingerprint(key);
      }
    } catch (const TableError&) {
      return false;  // a damaged page: the order comes from the table instead
    }
    if (!(file.Unique() ? entries <= count : entries == count)) return false;
    if (!keyed) return true;

    // A key made of character fields is copied from the record, as the
    // index was built, rather than computed by the expression.
    bool upper = false;
    std::vector<int> keyFields;
    bool direct = index.key.IsFieldConcatenation(upper, keyFields);
    size_t directSize = 0;
    for (int field : keyFields) directSize += static_cast<size_t>(dbf.Fields()[static_cast<size_t>(field)].length);
    direct = direct && directSize == keySize;
    std::string expected;
    for (long number = 1; number <= count; ++number) {
      if (!seen[static_cast<size_t>(number)]) continue;
      const char* bytes = dbf.Record(number);
      if (!bytes) return false;
      if (direct) {
        expected.clear();
        for (int field : keyFields) {
          const DbfField& described = dbf.Fields()[static_cast<size_t>(field)];
          expected.append(bytes + described.offset, static_cast<size_t>(described.length));
        }
        if (upper) xbase::UpperInPlace(expected.data(), expected.size(), true);
      } else {
        expected = KeyOf(index, bytes, number);
        expected.resize(keySize, ' ');
      }
      if (KeyFingerprint(expected) != fingerprints[static_cast<size_t>(number)]) return false;
    }
    return true;
  }

  // 64 bits of a key (FNV-1a, then mixed): two different keys of one
  // record agree by chance about once in 10^19 comparisons.
  static std::uint64_t KeyFingerprint(std::string_view key) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : key) hash = (hash ^ c) * 0x100000001b3ull;
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    return hash ^ (hash >> 33);
  }

  void BuildMemoryOrder(IndexSlot& index, long count) {
    const size_t keySize = static_cast<size_t>(index.keySize);
    std::string keys;
    std::vector<std::uint32_t> records;
    SortedIndexEntries(
        dbf, count, index.key, keySize, index.unique,
        [&](const char* bytes, long number) { return KeyOf(index, bytes, number); }, keys, records);
    index.memory = std::make_unique<MemoryOrder>(std::move(keys), std::move(records), keySize);
  }

  // Puts the controlling index's cursor on the entry of the current record.
  void SyncIndex() {
    cursorStale = false;
    IndexSlot* index = Controlling();
    if (!index || recordNumber == 0) return;
    const auto target = static_cast<std::uint32_t>(recordNumber);
    if (index->key.IsValid()) {
      std::string key = KeyOf(*index, record.data(), recordNumber);
      key.resize(static_cast<size_t>(index->KeySize()), ' ');
      for (bool valid = index->LowerBound(key); valid && index->CurrentKey() == key; valid = index->Next())
        if (index->CurrentRecord() == target) return;
    }
    for (bool valid = index->First(); valid; valid = index->Next())
      if (index->CurrentRecord() == target) return;
  }
};

Table::Table(std::string componentName) : componentName_(std::move(componentName)), state_(std::make_unique<State>()) {}

Table::~Table() = default;

void Table::SetDirectory(const std::string& directory) { directory_ = directory; }
void Table::SetFileName(const std::string& fileName) { fileName_ = fileName; }

namespace {

std::string JoinPath(const std::string& directory, const std::string& fileName) {
  bool hasDirectory = std::any_of(fileName.begin(), fileName.end(), IsSeparator);
  if (hasDirectory || directory.empty()) return NativePath(fileName);
  return WithTrailingSeparator(directory) + NativePath(fileName);
}

std::optional<std::string> FindFile(const std::string& path) {
  auto found = FindPathIgnoringCase(path);
  std::error_code error;
  if (found && std::filesystem::is_regular_file(DiskPath(*found), error)) return found;
  return std::nullopt;
}

}  // namespace

void Table::Open() {
  Close();
  if (beforeOpen) beforeOpen(*this);
  std::string requested = JoinPath(directory_, fileName_);
  auto found = FindFile(requested);
  if (!found) throw TableError(Win1251("Не найден файл таблицы ") + requested);
  State& s = *state_;
  s.dbf.Open(*found);
  static std::atomic<std::uint64_t> opened{0};
  s.openSerial = ++opened;
  s.fieldInfos.clear();
  for (const auto& field : s.dbf.Fields())
    s.fieldInfos.push_back({field.name, field.type, field.length, field.decimals});
  try {
    if (!s.filterText.empty()) {
      s.filter = xbase::Expression::Compile(s.filterText, s.fieldInfos);
      if (s.filter.Type() != xbase::ValueType::Logical)
        throw TableError(Win1251("Выражение фильтра не логическое: ") + QuotedForMessage(s.filterText));
    }
    First();
    if (afterOpen) afterOpen(*this);
    First();
  } catch (...) {
    Close();
    throw;
  }
}

void Table::Close() {
  State& s = *state_;
  s.indexes.clear();
  s.order = 0;
  s.dbf.Close();
  s.fieldInfos.clear();
  s.filter = xbase::Expression();
  s.translate = false;
  s.SetEnd();
}

bool Table::IsOpen() const { return state_->dbf.IsOpen(); }

std::string Table::FilePath() const { return state_->dbf.IsOpen() ? state_->dbf.Path() : std::string(); }

namespace {
void RequireOpen(const Table& table) {
  if (!table.IsOpen()) throw TableError(Win1251("Таблица не открыта: ") + table.ComponentName());
}
}  // namespace

void Table::CloseAllIndexes() {
  state_->indexes.clear();
  state_->order = 0;
}

void Table::OpenIndex(const std::string& fileName, const std::string& knownKey) {
  RequireOpen(*this);
  State& s = *state_;
  std::string requested = JoinPath(directory_, fileName);
  auto found = FindFile(requested);
  if (!found) throw TableError(Win1251("Не найден индексный файл ") + requested);
  IndexSlot slot;
  slot.path = *found;
  slot.file = std::make_unique<NtxIndex>();
  auto compile = [&s](const std::string& expression) {
    try {
      return xbase::Expression::Compile(expression, s.fieldInfos);
    } catch (const TableError&) {
      // A key the engine cannot evaluate still lets the index be walked and sought.
      return xbase::Expression();
    }
  };
  std::string blank(static_cast<size_t>(s.dbf.RecordLength()), ' ');
  try {
    slot.file->Open(*found);
  } catch (const TableError&) {
    // Where the order can stand in for the file (a handler is told), a
    // damaged file is no reason to stop: its order is computed from the
    // table by the key its header gives or, when even that cannot be read,
    // by the key the caller knows it by.
    const bool headerKey = slot.file->KeyRead() && compile(slot.file->KeyExpression()).IsValid();
    if (!onIndexDisagrees || (!headerKey && knownKey.empty())) throw;
    if (headerKey) {
      slot.keyExpression = slot.file->KeyExpression();
      slot.keySize = slot.file->KeySize();
      slot.keyDecimals = slot.file->KeyDecimals();
      slot.unique = slot.file->Unique();
      slot.descending = slot.file->Descending();
    } else {
      slot.keyExpression = knownKey;
      slot.keySize = 10;  // as a numeric key would be written
    }
    slot.file.reset();
    slot.key = compile(slot.keyExpression);
    if (!slot.key.IsValid()) throw;
    const size_t width = s.KeyOf(slot, blank.data(), 0).size();
    if (width < 1 || width > 256) throw;
    slot.keySize = static_cast<int>(width);
    s.indexes.push_back(std::move(slot));
    return;
  }
  slot.keyExpression = slot.file->KeyExpression();
  slot.keySize = slot.file->KeySize();
  slot.keyDecimals = slot.file->KeyDecimals();
  slot.unique = slot.file->Unique();
  slot.descending = slot.file->Descending();
  slot.key = compile(slot.keyExpression);
  if (slot.key.IsValid()) {
    size_t width = s.KeyOf(slot, blank.data(), 0).size();
    if (width != static_cast<size_t>(slot.keySize)) {
      // The file was built for another layout of the table: where the order
      // can stand in for it, it is computed by its key at the key's width.
      if (!onIndexDisagrees || width < 1 || width > 256)
        throw TableError(Win1251("Длина ключа индексного файла ") + *found + " (" + std::to_string(slot.keySize) +
                         Win1251(") не совпадает с выражением \"") + slot.keyExpression + "\" (" +
                         std::to_string(width) + ")");
      slot.file.reset();
      slot.keySize = static_cast<int>(width);
    }
  }
  s.indexes.push_back(std::move(slot));
}

void Table::CreateIndex(const std::string& fileName, const std::string& keyExpression, bool unique) {
  RequireOpen(*this);
  State& s = *state_;
  std::string requested = JoinPath(directory_, fileName);
  std::optional<std::string> existing = FindFile(requested);
  std::string path;
  if (existing) {
    path = *existing;
  } else {
    // A new file goes into the directory as it is spelt on disk.
    const std::size_t slash = requested.find_last_of(NativeSeparator());
    path = slash == std::string::npos
               ? requested
               : WithTrailingSeparator(ResolvePath(requested.substr(0, slash + 1))) + requested.substr(slash + 1);
  }
  xbase::Expression key = xbase::Expression::Compile(keyExpression, s.fieldInfos);

  // A single numeric field keeps its own width in the key, as STR() would.
  int numericWidth = 10;
  int numericDecimals = 0;
  int fieldIndex = s.dbf.FieldIndex(std::string(Trimmed(keyExpression, Blanks::AndNuls)));
  if (fieldIndex >= 0) {
    numericWidth = s.dbf.Fields()[static_cast<size_t>(fieldIndex)].length;
    numericDecimals = s.dbf.Fields()[static_cast<size_t>(fieldIndex)].decimals;
  }
  auto keyOf = [&](const char* bytes, long number) {
    return xbase::KeyText(key.Evaluate(RawRecord(bytes, s.dbf.Fields(), number, true)), numericWidth,
                          numericDecimals);
  };
  std::string blank(static_cast<size_t>(s.dbf.RecordLength()), ' ');
  const size_t keySize = keyOf(blank.data(), 0).size();
  if (keySize < 1 || keySize > 256)
    throw TableError(Win1251("Недопустимая длина ключа \"") + keyExpression + Win1251("\" для индекса ") + path);
  s.dbf.RefreshHeader();
  std::string keys;
  std::vector<std::uint32_t> records;
  SortedIndexEntries(s.dbf, s.dbf.RecordCount(), key, keySize, unique, keyOf, keys, records);
  std::vector<NtxKeyRef> entries(records.size());
  for (size_t i = 0; i < records.size(); ++i) entries[i] = {keys.data() + i * keySize, records[i]};

  const int keyDecimals = key.Type() == xbase::ValueType::Numeric ? numericDecimals : 0;
  WriteNtxFile(path, keyExpression, static_cast<int>(keySize), keyDecimals, unique, entries.data(), entries.size());
  OpenIndex(path);
}

int Table::IndexCount() const { return static_cast<int>(state_->indexes.size()); }

std::string Table::IndexKeyExpression(int position) const {
  if (position < 1 || position > IndexCount()) return {};
  return state_->indexes[static_cast<size_t>(position - 1)].keyExpression;
}

std::string Table::IndexFilePath(int position) const {
  if (position < 1 || position > IndexCount()) return {};
  return state_->indexes[static_cast<size_t>(position - 1)].path;
}

void Table::SetOrder(int position) {
  State& s = *state_;
  s.order = position >= 1 && position <= IndexCount() ? position : 0;
  // Checked before its cursor is first put on a record.
  if (IndexSlot* index = s.Controlling()) s.CheckOrder(*index, onIndexDisagrees, compareIndexWithTable);
  s.SyncIndex();
}

int Table::Order() const { return state_->order; }

void Table::SetTranslation(bool oemToAnsi) { state_->translate = oemToAnsi; }

void Table::Refresh() {
  State& s = *state_;
  if (!s.dbf.IsOpen()) return;
  s.dbf.RefreshHeader();
  if (s.recordNumber == 0) return;
  const char* bytes = s.Candidate(s.recordNumber);
  if (!bytes) {
    s.SetEnd();
    return;
  }
  const bool stale = s.cursorStale;  // the cursor has not moved
  s.SetCurrent(s.recordNumber, bytes);
  s.cursorStale = stale;
}

void Table::RequireUnchanged() {
  RequireOpen(*this);
  state_->dbf.RequireUnchanged();
}

void Table::First() {
  RequireOpen(*this);
  State& s = *state_;
  s.dbf.RefreshHeader();
  if (IndexSlot* index = s.Controlling()) {
    s.CheckOrder(*index, onIndexDisagrees, compareIndexWithTable);
    s.SettleOnIndex(*index, s.IndexFirst(*index), true);
  }
  else s.SettlePhysical(1, true);
}

void Table::Skip(int count) {
  RequireOpen(*this);
  State& s = *state_;
  if (count == 0) {
    Refresh();
    return;
  }
  IndexSlot* index = s.Controlling();
  if (index && s.cursorStale) s.SyncIndex();
  for (int step = 0; step < std::abs(count); ++step) {
    bool forward = count > 0;
    if (s.recordNumber == 0) {
      if (forward) return;
      // Back from the end of the table: the last record.
      if (index) s.SettleOnIndex(*index, s.IndexLast(*index), false);
      else s.SettlePhysical(s.dbf.RecordCount(), false);
      continue;
    }
    if (index) {
      bool valid = forward ? s.IndexNext(*index) : s.IndexPrev(*index);
      s.SettleOnIndex(*index, valid, forward);
    } else {
      s.SettlePhysical(s.recordNumber + (forward ? 1 : -1), forward);
    }
    if (!forward && s.recordNumber == 0) {
      // Before the first record: stay on the first one, as xBase does.
      if (index) s.SettleOnIndex(*index, s.IndexFirst(*index), true);
      else s.SettlePhysical(1, true);
      return;
    }
  }
}

bool Table::Eof() const { return state_->recordNumber == 0; }

long Table::RecordCount() {
  RequireOpen(*this);
  State& s = *state_;
  s.dbf.RefreshHeader();
  long visible = 0;
  for (long number = 1; number <= s.dbf.RecordCount(); ++number)
    if (s.Visible(number)) ++visible;
  return visible;
}

long Table::PhysicalRecordCount() const { return state_->dbf.IsOpen() ? state_->dbf.RecordCount() : 0; }

void Table::GoTo(long recordNumber) {
  RequireOpen(*this);
  State& s = *state_;
  if (recordNumber > s.dbf.RecordCount()) s.dbf.RefreshHeader();
  const char* bytes = recordNumber >= 1 ? s.Candidate(recordNumber) : nullptr;
  if (!bytes) {
    s.SetEnd();
    return;
  }
  // Like xBase GOTO: the record itself, whatever the filter says.
  s.SetCurrent(recordNumber, bytes);
  s.cursorStale = s.Controlling() != nullptr;
}

long Table::RecNo() const { return state_->recordNumber; }

bool Table::Seek(const std::string& key) {
  RequireOpen(*this);
  State& s = *state_;
  IndexSlot* index = s.Controlling();
  if (!index)
    throw TableError(Win1251("Поиск в таблице без индекса: ") + componentName_ + " (" + s.dbf.Path() + ")");
  s.CheckOrder(*index, onIndexDisagrees, compareIndexWithTable);
  std::string sought = s.translate ? AnsiToOem(key) : key;
  const size_t keySize = static_cast<size_t>(index->KeySize());
  if (sought.size() > keySize) {
    if (sought.find_first_not_of(' ', keySize) != std::string::npos) {
      s.SetEnd();
      return false;
    }
    sought.resize(keySize);
  }
  auto matches = [&]() { return index->CurrentKey().substr(0, sought.size()) == sought; };
  bool valid;
  if (!index->Descending()) {
    valid = index->LowerBound(sought);
    while (valid && matches()) {
      if (const char* bytes = s.Visible(static_cast<long>(index->CurrentRecord()))) {
        s.SetCurrent(static_cast<long>(index->CurrentRecord()), bytes);
        return true;
      }
      valid = index->Next();
    }
  } else {
    valid = index->LowerBound(sought, true) ? index->Prev() : index->Last();
    while (valid && matches()) {
      if (const char* bytes = s.Visible(static_cast<long>(index->CurrentRecord()))) {
        s.SetCurrent(static_cast<long>(index->CurrentRecord()), bytes);
        return true;
      }
      valid = index->Prev();
    }
  }
  s.SetEnd();
  return false;
}

void Table::SetFilter(const std::string& expression) {
  State& s = *state_;
  if (Trimmed(expression, Blanks::AndNuls).empty()) {
    s.filterText.clear();
    s.filter = xbase::Expression();
    if (IsOpen()) First();
    return;
  }
  if (IsOpen()) {
    xbase::Expression compiled = xbase::Expression::Compile(expression, s.fieldInfos);
    if (compiled.Type() != xbase::ValueType::Logical)
      throw TableError(Win1251("Выражение фильтра не логическое: ") + QuotedForMessage(expression));
    s.filter = std::move(compiled);
    s.filterText = expression;
    First();
  } else {
    // Checked against the fields when the table is opened.
    s.filterText = expression;
  }
}

const std::string& Table::Filter() const { return state_->filterText; }

bool Table::HasField(const std::string& name) const { return state_->dbf.FieldIndex(name) >= 0; }

std::vector<std::string> Table::FieldNames() const {
  std::vector<std::string> names;
  for (const auto& field : state_->dbf.Fields()) names.push_back(field.name);
  return names;
}

namespace {

const DbfField& FindField(const Table& table, const DbfFile& dbf, const std::string& name) {
  RequireOpen(table);
  int index = dbf.FieldIndex(name);
  if (index < 0) throw TableError(Win1251("В таблице ") + dbf.Path() + Win1251(" нет поля ") + name);
  return dbf.Fields()[static_cast<size_t>(index)];
}

}  // namespace

int Table::FieldWidth(const std::string& name) const { return FindField(*this, state_->dbf, name).length; }

std::string Table::FieldText(const std::string& name) const {
  const DbfField& field = FindField(*this, state_->dbf, name);
  std::string text;
  FieldTextAt(static_cast<int>(&field - state_->dbf.Fields().data()), text);
  return text;
}

int Table::FieldIndex(const std::string& name) const {
  return state_->dbf.IsOpen() ? state_->dbf.FieldIndex(name) : -1;
}

namespace {
const DbfField& FieldAt(const Table& table, const DbfFile& dbf, int index) {
  RequireOpen(table);
  if (index < 0 || static_cast<size_t>(index) >= dbf.Fields().size())
    throw TableError(Win1251("В таблице ") + dbf.Path() + Win1251(" нет поля номер ") + std::to_string(index));
  return dbf.Fields()[static_cast<size_t>(index)];
}
}  // namespace

void Table::TextOfFieldBytes(std::string_view raw, char type, bool translate, std::string& out) {
  if (type == 'N' || type == 'F') {
    out.assign(Trimmed(raw, Blanks::AndNuls));
    return;
  }
  // Fields are mostly padding: blanks are skipped eight at a time first.
  size_t end = raw.size();
  static constexpr char kBlanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  while (end >= 8 && std::memcmp(raw.data() + end - 8, kBlanks, 8) == 0) end -= 8;
  out.assign(TrimmedRight(raw.substr(0, end), Blanks::AndNuls));
  if (translate) OemToAnsiInPlace(out.data(), out.size());
}

std::string_view Table::FieldBytesAt(int index) const {
  const DbfField& field = FieldAt(*this, state_->dbf, index);
  if (state_->recordNumber == 0) return {};
  return std::string_view(state_->record.data() + field.offset, static_cast<size_t>(field.length));
}

char Table::FieldTypeAt(int index) const { return FieldAt(*this, state_->dbf, index).type; }

bool Table::Translation() const { return state_->translate; }

void Table::FieldTextAt(int index, std::string& out) const {
  const DbfField& field = FieldAt(*this, state_->dbf, index);
  if (state_->recordNumber == 0) {
    out.clear();
    return;
  }
  TextOfFieldBytes(std::string_view(state_->record.data() + field.offset, static_cast<size_t>(field.length)),
                   field.type, state_->translate, out);
}

bool Table::FieldTextOfRecord(long recordNumber, int index, std::string& out) {
  State& s = *state_;
  const DbfField& field = FieldAt(*this, s.dbf, index);
  out.clear();
  if (recordNumber < 1) return false;
  if (recordNumber > s.dbf.RecordCount()) s.dbf.RefreshHeader();
  s.oneField.assign(1, index);
  if (!s.dbf.CopyFieldBytes(recordNumber, s.oneField, s.candidate)) return false;
  TextOfFieldBytes(s.candidate, field.type, s.translate, out);
  return true;
}

std::uint64_t Table::OpenSerial() const { return state_->openSerial; }

namespace {

Money MoneyOfField(const DbfField& field, const std::string& record, long recordNumber, const DbfFile& dbf) {
  if (recordNumber == 0) return Money();
  const std::string_view raw(record.data() + field.offset, static_cast<size_t>(field.length));
  if (auto money = ParseMoney(raw)) return *money;
  NotANumber(dbf.Path(), recordNumber, field.name, raw, record.data(), dbf.Fields());
}

std::int64_t RoundedToInteger(Money value) {
  std::int64_t ticks = value.Ticks();
  std::int64_t magnitude = ticks < 0 ? -ticks : ticks;
  std::int64_t whole = magnitude / Money::kScale + (magnitude % Money::kScale >= Money::kScale / 2 ? 1 : 0);
  return ticks < 0 ? -whole : whole;
}

}  // namespace

Money Table::FieldMoney(const std::string& name) const {
  return MoneyOfField(FindField(*this, state_->dbf, name), state_->record, state_->recordNumber, state_->dbf);
}

Money Table::FieldMoneyAt(int index) const {
  return MoneyOfField(FieldAt(*this, state_->dbf, index), state_->record, state_->recordNumber, state_->dbf);
}

double Table::FieldNumber(const std::string& name) const {
  const DbfField& field = FindField(*this, state_->dbf, name);
  if (state_->recordNumber == 0) return 0;
  const std::string_view raw(state_->record.data() + field.offset, static_cast<size_t>(field.length));
  if (auto number = ParseNumber(raw)) return *number;
  NotANumber(state_->dbf.Path(), state_->recordNumber, field.name, raw, state_->record.data(), state_->dbf.Fields());
}

std::int64_t Table::FieldInteger(const std::string& name) const { return RoundedToInteger(FieldMoney(name)); }

std::int64_t Table::FieldIntegerAt(int index) const { return RoundedToInteger(FieldMoneyAt(index)); }

DayNumber Table::FieldDate(const std::string& name) const {
  const DbfField& field = FindField(*this, state_->dbf, name);
  if (state_->recordNumber == 0) return 0;
  return ParseDate(std::string_view(state_->record.data() + field.offset, static_cast<size_t>(field.length)));
}

bool Table::FieldLogical(const std::string& name) const {
  const DbfField& field = FindField(*this, state_->dbf, name);
  if (state_->recordNumber == 0) return false;
  return ParseLogical(std::string_view(state_->record.data() + field.offset, static_cast<size_t>(field.length)));
}

}  // namespace sirta
