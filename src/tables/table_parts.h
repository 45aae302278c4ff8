#pragma once
// What the files of Table share: table.cpp opens the table and walks it
// (the cursor, the fields' text), table_values.cpp reads numbers, money,
// dates and logicals, table_index.cpp keeps the index files and the order
// computed from the table for one that disagrees with it.
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/codepage.h"
#include "common/day_number.h"
#include "common/errors.h"
#include "common/money.h"
#include "tables/dbf_file.h"
#include "tables/ntx_index.h"
#include "tables/table.h"
#include "tables/xbase_expression.h"

namespace sirta {
namespace table_parts {

// The values of the fields of a record (table_values.cpp).
std::optional<double> ParseNumber(std::string_view raw);
std::optional<Money> ParseMoney(std::string_view raw);
DayNumber ParseDate(std::string_view raw);
bool ParseLogical(std::string_view raw);
[[noreturn]] void NotANumber(const std::string& path, long recordNumber, const std::string& field,
                             std::string_view raw, const char* record, const std::vector<DbfField>& fields);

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

// Files and fields (table.cpp).
std::string JoinPath(const std::string& directory, const std::string& fileName);
std::optional<std::string> FindFile(const std::string& path);
void RequireOpen(const Table& table);
const DbfField& FindField(const Table& table, const DbfFile& dbf, const std::string& name);
const DbfField& FieldAt(const Table& table, const DbfFile& dbf, int index);

}  // namespace table_parts

struct Table::State {
  using IndexSlot = table_parts::IndexSlot;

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
  const char* Visible(long recordNumber);

  void SetCurrent(long number, const char* bytes);
  // The physical record into `candidate`; nullptr when the file lacks it.
  const char* Candidate(long number) { return dbf.CopyRecord(number, candidate) ? candidate.data() : nullptr; }
  void SetEnd();

  // Index cursor steps in the index's own direction of walk.
  bool IndexFirst(IndexSlot& index) { return index.Descending() ? index.Last() : index.First(); }
  bool IndexNext(IndexSlot& index) { return index.Descending() ? index.Prev() : index.Next(); }
  bool IndexPrev(IndexSlot& index) { return index.Descending() ? index.Next() : index.Prev(); }
  bool IndexLast(IndexSlot& index) { return index.Descending() ? index.First() : index.Last(); }

  // From the index cursor's entry on, the first visible record in the given direction.
  void SettleOnIndex(IndexSlot& index, bool valid, bool forward);

  void SettlePhysical(long number, bool forward);

  std::string KeyOf(const IndexSlot& index, const char* bytes, long number);

  // Compares an index file with its table once for each record count: every
  // entry's record is in the table and met once, its key is the key
  // expression on that record, the keys are in order, and (unless the index
  // is unique) there are as many entries as records, deleted ones included.
  // When they disagree the order is computed in memory and `disagrees` is
  // told the file. Without `compare`, the file is only read through: one
  // that cannot be read is stood in for, one that reads is trusted. A file
  // that could not be opened at all always disagrees. Without a handler
  // nothing is checked.
  void CheckOrder(IndexSlot& index, const std::function<void(const std::string&)>& disagrees, bool compare);

  // Whether every page of the file reads, walked from its first key to its last.
  static bool FileReads(NtxIndex& file);

  // The index is walked first, in its order, taking each entry's record
  // number and a fingerprint of its key; the records are then read in file
  // order and their keys compared with the fingerprints. Read in the
  // index's order instead, every record of a large table would lie on
  // another page of memory.
  bool FileAgrees(IndexSlot& index, long count);

  // 64 bits of a key (FNV-1a, then mixed): two different keys of one
  // record agree by chance about once in 10^19 comparisons.
  static std::uint64_t KeyFingerprint(std::string_view key);

  void BuildMemoryOrder(IndexSlot& index, long count);

  // Puts the controlling index's cursor on the entry of the current record.
  void SyncIndex();
};

}  // namespace sirta
