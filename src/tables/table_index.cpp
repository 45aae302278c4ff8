#include "tables/table_parts.h"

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

using namespace table_parts;

namespace {

inline void PrefetchKey(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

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

}  // namespace

std::string Table::State::KeyOf(const IndexSlot& index, const char* bytes, long number) {
  const xbase::Value value = index.key.Evaluate(RawRecord(bytes, dbf.Fields(), number, true));
  return xbase::KeyText(value, index.keySize, index.keyDecimals);
}

void Table::State::CheckOrder(IndexSlot& index, const std::function<void(const std::string&)>& disagrees,
                              bool compare) {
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

bool Table::State::FileReads(NtxIndex& file) {
  try {
    for (bool valid = file.First(); valid; valid = file.Next()) {
    }
  } catch (const TableError&) {
    return false;
  }
  return true;
}

bool Table::State::FileAgrees(IndexSlot& index, long count) {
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

std::uint64_t Table::State::KeyFingerprint(std::string_view key) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : key) hash = (hash ^ c) * 0x100000001b3ull;
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdull;
  return hash ^ (hash >> 33);
}

void Table::State::BuildMemoryOrder(IndexSlot& index, long count) {
  const size_t keySize = static_cast<size_t>(index.keySize);
  std::string keys;
  std::vector<std::uint32_t> records;
  SortedIndexEntries(
      dbf, count, index.key, keySize, index.unique,
      [&](const char* bytes, long number) { return KeyOf(index, bytes, number); }, keys, records);
  index.memory = std::make_unique<MemoryOrder>(std::move(keys), std::move(records), keySize);
}

void Table::State::SyncIndex() {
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

}  // namespace sirta
