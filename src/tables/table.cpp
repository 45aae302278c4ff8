/*
 * Keeps a cursor over one DBF file; State holds the open file, the current record's bytes, a
 * scratch candidate buffer, the compiled filter and the open indexes. Every move (First, Skip,
 * GoTo, Seek) reads a record into candidate and tests it with Visible, then commits it with
 * SetCurrent or gives up with SetEnd. A recordNumber of 0 means end of table. With a controlling
 * index, moves walk its entries; otherwise they step through physical record numbers. Field
 * readers slice the current record by each field's offset and length and turn those bytes into
 * text.
 */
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
#include "tables/table_parts.h"
#include "tables/xbase_expression.h"

namespace sirta {

using namespace table_parts;

// Returns the record's bytes in the candidate buffer, or null for a number below 1, a record the
// file lacks, a deleted record (first byte '*') or one the filter rejects. The pointer is only
// good until candidate is next overwritten.
const char* Table::State::Visible(long recordNumber) {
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

// Commits a record as current and clears cursorStale, since the cursor now stands where the index
// walk put it.
void Table::State::SetCurrent(long number, const char* bytes) {
  cursorStale = false;
  recordNumber = number;
  // Bytes from Visible already sit in candidate, so the two buffers are swapped instead of copied;
  // candidate then holds the old record as scratch.
  if (bytes == candidate.data()) record.swap(candidate);
  else record.assign(bytes, static_cast<size_t>(dbf.RecordLength()));
}

// The end-of-table state: Eof is true and every field reader returns blank text.
void Table::State::SetEnd() {
  cursorStale = false;
  recordNumber = 0;
  record.clear();
}

// Starting at the index entry the caller just moved to, steps in `forward` direction until an
// entry names a visible record. If the index runs out, the table ends.
void Table::State::SettleOnIndex(IndexSlot& index, bool valid, bool forward) {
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

// For example, from record 5 forward with 6 deleted and 7 passing the filter, this tries 6, then
// settles on 7. Running past either end of the file gives end of table.
void Table::State::SettlePhysical(long number, bool forward) {
  while (number >= 1 && number <= dbf.RecordCount()) {
    if (const char* bytes = Visible(number)) {
      SetCurrent(number, bytes);
      return;
    }
    number += forward ? 1 : -1;
  }
  SetEnd();
}

Table::Table(std::string componentName) : componentName_(std::move(componentName)), state_(std::make_unique<State>()) {}

Table::~Table() = default;

void Table::SetDirectory(const std::string& directory) { directory_ = directory; }
void Table::SetFileName(const std::string& fileName) { fileName_ = fileName; }

namespace table_parts {

// A file name containing any separator is used as given and the directory is ignored. Otherwise
// the directory, with a trailing separator, is put in front, e.g. "data" and "SPR.DBF" give
// "data", a separator, "SPR.DBF".
std::string JoinPath(const std::string& directory, const std::string& fileName) {
  bool hasDirectory = std::any_of(fileName.begin(), fileName.end(), IsSeparator);
  if (hasDirectory || directory.empty()) return NativePath(fileName);
  return WithTrailingSeparator(directory) + NativePath(fileName);
}

// Matches the path on disk in any letter case, and accepts only a regular file, so a directory of
// that name counts as not found.
std::optional<std::string> FindFile(const std::string& path) {
  auto found = FindPathIgnoringCase(path);
  std::error_code error;
  if (found && std::filesystem::is_regular_file(DiskPath(*found), error)) return found;
  return std::nullopt;
}

}  // namespace table_parts

// Any open file is closed first, so a second Open starts afresh. beforeOpen runs before the path
// is built, so it may still change the directory or file name.
void Table::Open() {
  Close();
  if (beforeOpen) beforeOpen(*this);
  std::string requested = JoinPath(directory_, fileName_);
  auto found = FindFile(requested);
  if (!found) throw TableError(Win1251("Не найден файл таблицы ") + requested);
  State& s = *state_;
  s.dbf.Open(*found);
  // The counter is shared by every Table, so no two Opens in the process get the same serial.
  static std::atomic<std::uint64_t> opened{0};
  s.openSerial = ++opened;
  s.fieldInfos.clear();
  for (const auto& field : s.dbf.Fields())
    s.fieldInfos.push_back({field.name, field.type, field.length, field.decimals});
  try {
    // A filter set while the table was closed is compiled here against the new fields and must be
    // logical.
    if (!s.filterText.empty()) {
      s.filter = xbase::Expression::Compile(s.filterText, s.fieldInfos);
      if (s.filter.Type() != xbase::ValueType::Logical)
        throw TableError(Win1251("Выражение фильтра не логическое: ") + QuotedForMessage(s.filterText));
    }
    // The cursor is placed before afterOpen so the callback sees a positioned table, and again
    // after it because the callback may open indexes, change the order or set a filter.
    First();
    if (afterOpen) afterOpen(*this);
    First();
  } catch (...) {
    Close();
    throw;
  }
}

// Dropping the indexes sets order 0 (physical order) and turns translation off, so a later Open
// starts with neither.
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

namespace table_parts {
void RequireOpen(const Table& table) {
  if (!table.IsOpen()) throw TableError(Win1251("Таблица не открыта: ") + table.ComponentName());
}
}  // namespace table_parts

void Table::SetTranslation(bool oemToAnsi) { state_->translate = oemToAnsi; }

// Re-reads the header, then the current record's bytes; a record that can no longer be read ends
// the table. At end of table nothing more is read.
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
  // Re-reading does not move the cursor in the index, so a pending resync from GoTo must survive.
  s.cursorStale = stale;
}

void Table::RequireUnchanged() {
  RequireOpen(*this);
  state_->dbf.RequireUnchanged();
}

// The header is re-read so records appended by another program are reached. The index order is
// checked before it is walked.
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

// Each step moves one visible record. A count of 0 just re-reads the current record.
void Table::Skip(int count) {
  RequireOpen(*this);
  State& s = *state_;
  if (count == 0) {
    Refresh();
    return;
  }
  IndexSlot* index = s.Controlling();
  // After GoTo under an index, the index position is brought to the current record before stepping
  // from it.
  if (index && s.cursorStale) s.SyncIndex();
  for (int step = 0; step < std::abs(count); ++step) {
    bool forward = count > 0;
    if (s.recordNumber == 0) {
      // Forward from the end stays at the end; backward from the end lands on the last visible
      // record.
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
    // For example, Skip(-3) from the second visible record reaches the first, then falls off. It
    // is put back on the first record and the remaining step is dropped.
    if (!forward && s.recordNumber == 0) {
      // Before the first record: stay on the first one, as xBase does.
      if (index) s.SettleOnIndex(*index, s.IndexFirst(*index), true);
      else s.SettlePhysical(1, true);
      return;
    }
  }
}

bool Table::Eof() const { return state_->recordNumber == 0; }

// Reads every physical record through Visible, so its cost grows with the file, not with the
// filtered count.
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

// Numbers past the known count re-read the header first, so a record just appended by another
// program can be reached.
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
  // Only under an index does the index position now lag the record; Skip resyncs it.
  s.cursorStale = s.Controlling() != nullptr;
}

long Table::RecNo() const { return state_->recordNumber; }

// Raises TableError without a controlling index. Keys are compared as stored on disk, hence the
// OEM conversion when translation is on.
bool Table::Seek(const std::string& key) {
  RequireOpen(*this);
  State& s = *state_;
  IndexSlot* index = s.Controlling();
  if (!index)
    throw TableError(Win1251("Поиск в таблице без индекса: ") + componentName_ + " (" + s.dbf.Path() + ")");
  s.CheckOrder(*index, onIndexDisagrees, compareIndexWithTable);
  std::string sought = s.translate ? AnsiToOem(key) : key;
  const size_t keySize = static_cast<size_t>(index->KeySize());
  // A key longer than the index key matches only if the excess is blanks, e.g. with key size 6
  // "ABC    " is cut to "ABC   " while "ABC   X" fails at once.
  if (sought.size() > keySize) {
    if (sought.find_first_not_of(' ', keySize) != std::string::npos) {
      s.SetEnd();
      return false;
    }
    sought.resize(keySize);
  }
  // Prefix comparison, so a short key matches every entry beginning with it (SET EXACT OFF).
  auto matches = [&]() { return index->CurrentKey().substr(0, sought.size()) == sought; };
  bool valid;
  if (!index->Descending()) {
    // Entries at or after the key are walked while they still match, skipping records that are
    // deleted or filtered out.
    valid = index->LowerBound(sought);
    while (valid && matches()) {
      if (const char* bytes = s.Visible(static_cast<long>(index->CurrentRecord()))) {
        s.SetCurrent(static_cast<long>(index->CurrentRecord()), bytes);
        return true;
      }
      valid = index->Next();
    }
  } else {
    // A descending index is entered from the position LowerBound finds (or from its last entry)
    // and walked with Prev.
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

// Text of only blanks and NULs clears the filter.
void Table::SetFilter(const std::string& expression) {
  State& s = *state_;
  if (Trimmed(expression, Blanks::AndNuls).empty()) {
    s.filterText.clear();
    s.filter = xbase::Expression();
    if (IsOpen()) First();
    return;
  }
  if (IsOpen()) {
    // Compiled into a temporary and checked before anything is replaced, so a bad expression
    // leaves the old filter and text in place.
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

namespace table_parts {

const DbfField& FindField(const Table& table, const DbfFile& dbf, const std::string& name) {
  RequireOpen(table);
  int index = dbf.FieldIndex(name);
  if (index < 0) throw TableError(Win1251("В таблице ") + dbf.Path() + Win1251(" нет поля ") + name);
  return dbf.Fields()[static_cast<size_t>(index)];
}

}  // namespace table_parts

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

namespace table_parts {
const DbfField& FieldAt(const Table& table, const DbfFile& dbf, int index) {
  RequireOpen(table);
  if (index < 0 || static_cast<size_t>(index) >= dbf.Fields().size())
    throw TableError(Win1251("В таблице ") + dbf.Path() + Win1251(" нет поля номер ") + std::to_string(index));
  return dbf.Fields()[static_cast<size_t>(index)];
}
}  // namespace table_parts

// N and F text is trimmed on both sides. Other types lose only trailing blanks and NULs, and are
// translated after trimming, in place.
void Table::TextOfFieldBytes(std::string_view raw, char type, bool translate, std::string& out) {
  if (type == 'N' || type == 'F') {
    out.assign(Trimmed(raw, Blanks::AndNuls));
    return;
  }
  // Fields are mostly padding: blanks are skipped eight at a time first.
  size_t end = raw.size();
  // Whole runs of eight blanks are dropped from the end with memcmp before the finer trim handles
  // the remainder.
  static constexpr char kBlanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  while (end >= 8 && std::memcmp(raw.data() + end - 8, kBlanks, 8) == 0) end -= 8;
  out.assign(TrimmedRight(raw.substr(0, end), Blanks::AndNuls));
  if (translate) OemToAnsiInPlace(out.data(), out.size());
}

// The view points into the current record buffer, which the next move swaps or reassigns. A caller
// keeping the bytes must copy them.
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

// Leaves the cursor and current record alone; only the scratch candidate buffer is overwritten.
// Deleted records and the filter are not checked.
bool Table::FieldTextOfRecord(long recordNumber, int index, std::string& out) {
  State& s = *state_;
  const DbfField& field = FieldAt(*this, s.dbf, index);
  out.clear();
  if (recordNumber < 1) return false;
  if (recordNumber > s.dbf.RecordCount()) s.dbf.RefreshHeader();
  // A one-entry field list, so CopyFieldBytes copies just this field's bytes into candidate.
  s.oneField.assign(1, index);
  if (!s.dbf.CopyFieldBytes(recordNumber, s.oneField, s.candidate)) return false;
  TextOfFieldBytes(s.candidate, field.type, s.translate, out);
  return true;
}

std::uint64_t Table::OpenSerial() const { return state_->openSerial; }

}  // namespace sirta
