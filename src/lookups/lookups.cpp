#include "lookups/lookups.h"

// The employee's records in EXT_SPIS and ANK are found by the employee's
// UNIC, through a map built by one scan of the table in physical order that
// keeps the first live record of every key: what a seek in a correct index
// on UNIC gives. The index files are never sought in, whatever they hold:
// one on another expression would find nothing, or another employee's
// record, and a stale one a record that moved. An index on UNIC only tells,
// by its stamp, that the map must be built again.
//
// EXT_SPIS is opened and closed around every look-up; opening it again from
// disk for every employee would make a large register slow. Its few fields
// are therefore kept in memory, read in one pass when the file (or its index)
// changes on disk, and every look-up still leaves the table closed.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/key_table.h"
#include "common/large_pages.h"
#include "common/file_system.h"
#include "common/paths.h"
#include "common/platform.h"
#include "common/progress.h"
#include "common/text_utils.h"
#include "tables/catalogue.h"
#include "tables/payroll_library.h"
#include "tables/record_helpers.h"
#include "tables/table.h"


namespace sirta {
namespace {

// What tells that a table or index file changed since it was read: size,
// time and identity, so that a file put in its place by a rename is seen even
// with the same size and time. Nothing for a missing file.
struct TableFileStamp {
  std::optional<FileStamp> stamp;
  friend bool operator==(const TableFileStamp& a, const TableFileStamp& b) {
    if (!a.stamp || !b.stamp) return a.stamp.has_value() == b.stamp.has_value();
    return a.stamp->SameFileState(*b.stamp);
  }
};

TableFileStamp StampOf(const std::string& path) {
  if (path.empty()) return TableFileStamp{};
  return TableFileStamp{StampOfFile(path)};
}

std::string TablePathOnDisk(const Table& table) {
  return ResolvePath(WithTrailingSeparator(table.Directory()) + table.FileName());
}

bool IsBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// "UNIC", "unic", "EXT_SPIS->UNIC", "FIELD->UNIC" and the like.
bool IsUnicExpression(const std::string& expression) {
  std::string normal;
  for (char c : expression) {
    if (c == ' ' || c == '\t') continue;
    normal += AsciiUpper(c);
  }
  auto arrow = normal.rfind("->");
  if (arrow != std::string::npos) normal = normal.substr(arrow + 2);
  return normal == "UNIC";
}

bool ControlledByUnic(const Table& table) {
  int order = table.Order();
  return order > 0 && IsUnicExpression(table.IndexKeyExpression(order));
}

// The UNIC of the table's current record as the index holds it: padded to
// the field's width. Written into `key`, whose buffer is reused.
void ReadRecordKey(const Table& table, int field, int width, std::string& key) {
  table.FieldTextAt(field, key);
  key.resize(static_cast<size_t>(width), ' ');
}

int RequiredField(const Table& table, const char* name) {
  int index = table.FieldIndex(name);
  // Reading it by name raises the error that names the missing field.
  if (index < 0) (void)table.FieldText(name);
  return index;
}

// Within a pass of the report engine the files are checked once each.
struct PassState {
  int depth = 0;
  std::uint64_t serial = 0;  // changes with every outermost pass
  bool cardChecked = false;
  bool ankChecked = false;
  // The questionnaire table a date look-up left open within the pass; it is
  // closed when the pass ends.
  Table* ankLeftOpen = nullptr;
};

// The employee's UNIC at its full field width, in one buffer shared by the
// card and questionnaire look-ups of a record; within a pass it is read once
// per record.
struct EmployeeKeyBuffer {
  std::string key;
  struct {
    const Table* table = nullptr;
    std::uint64_t openSerial = 0, passSerial = 0;
    long record = -1;
    int field = -1, width = 0;
  } last;
};

const std::string& EmployeeKey(EmployeeKeyBuffer& buffer, const PassState& pass, const Table& spis) {
  std::string& key = buffer.key;
  auto& last = buffer.last;
  const bool sameOpen = last.table == &spis && last.openSerial == spis.OpenSerial() && spis.IsOpen();
  if (sameOpen && pass.depth > 0 && last.passSerial == pass.serial && last.record == spis.RecNo()) return key;
  if (!sameOpen) {
    last = {};
    last.field = RequiredField(spis, "UNIC");
    last.width = spis.FieldWidth("UNIC");
    last.table = &spis;
    last.openSerial = spis.OpenSerial();
  }
  ReadRecordKey(spis, last.field, last.width, key);
  last.passSerial = pass.depth > 0 ? pass.serial : 0;
  last.record = pass.depth > 0 ? spis.RecNo() : -1;
  return key;
}

// The number of the key a seek finds among the table's keys (SET EXACT OFF:
// a shorter key finds the least key that begins with it), or kNone. The
// keys in order are made when a shorter key is first sought.
std::size_t SeekKey(const KeyTable& keys, std::size_t width, std::vector<std::uint32_t>& sorted,
                    const std::string& key) {
  if (key.size() >= width) return keys.Find(std::string_view(key).substr(0, width));
  if (sorted.empty() && keys.Size() > 0) {
    sorted.resize(keys.Size());
    for (std::size_t i = 0; i < sorted.size(); ++i) sorted[i] = static_cast<std::uint32_t>(i);
    std::sort(sorted.begin(), sorted.end(),
              [&keys](std::uint32_t a, std::uint32_t b) { return keys.KeyAt(a) < keys.KeyAt(b); });
  }
  auto it = std::lower_bound(sorted.begin(), sorted.end(), key, [&keys](std::uint32_t entry, const std::string& sought) {
    return keys.KeyAt(entry) < std::string_view(sought);
  });
  if (it == sorted.end() || keys.KeyAt(*it).substr(0, key.size()) != key) return KeyTable::kNone;
  return *it;
}

// --- EXT_SPIS -------------------------------------------------------------

// The stored bytes of the seven card fields of one employee, one after the
// other in the cache's one text of all employees: no allocation and no
// conversion per employee; the text of a field is made when it is asked for.
enum CardField { kBik1, kAccount, kCard, kBik2, kCard2, kBik3, kCard3, kCardFieldCount };

struct CardRecord {
  std::size_t start = 0;  // of its fields in the cache's text
};

const char* const kCardFieldNames[kCardFieldCount] = {"BIK_1", "BNK_SCHET", "BNK_CARD", "BIK_2",
                                                     "CARD_2", "BIK_3", "CARD_3"};

struct CardCache {
  bool valid = false;
  std::uint64_t generation = 0;  // a new number at every reading of the file
  std::string directory, fileName;  // as the table component names the file
  std::string tablePath;            // as found on disk
  TableFileStamp tableStamp;
  std::string indexPath;
  TableFileStamp indexStamp;
  int keyWidth = 0;
  // The first visible record of every key at the key's full width; the card
  // fields of the key numbered i are at i * rowWidth of `text`.
  KeyTable keys;
  std::size_t rowWidth = 0;
  LargeString text;  // the card fields of every record
  std::array<std::size_t, kCardFieldCount> offsets{}, widths{};  // within a record's bytes
  std::array<char, kCardFieldCount> types{};
  bool translate = false;
  std::vector<std::uint32_t> sorted;  // key numbers in key order
  // The account and the card of one employee are asked for one after the
  // other: the last answer is kept.
  std::string lastKey;
  CardRecord lastRecord;
  bool lastFound = false;
  bool hasLast = false;
};

bool CardCacheIsCurrent(const CardCache& cache, const std::string& tablePath) {
  return cache.valid && cache.tablePath == tablePath && cache.tableStamp == StampOf(tablePath) &&
         cache.indexStamp == StampOf(cache.indexPath);
}

// Opens the table as every look-up does (its open handlers run), reads the
// card fields of every employee and closes it again. False when the table
// could not be opened.
bool RebuildCardCache(Table& table, CardCache& cache, const std::string& tablePath, std::uint64_t& readings) {
  cache = CardCache{};
  TableFileStamp before = StampOf(tablePath);
  if (!table.IsOpen()) table.Open();
  if (!table.IsOpen()) return false;
  cache.directory = table.Directory();
  cache.fileName = table.FileName();
  cache.tablePath = tablePath;
  cache.tableStamp = before;
  if (ControlledByUnic(table)) {
    cache.indexPath = table.IndexFilePath(table.Order());
    cache.indexStamp = StampOf(cache.indexPath);
  }
  cache.keyWidth = table.FieldWidth("UNIC");
  cache.keys.Reset(static_cast<std::size_t>(cache.keyWidth));
  const int unicField = RequiredField(table, "UNIC");
  int fields[kCardFieldCount];
  std::size_t rowWidth = 0;
  for (int i = 0; i < kCardFieldCount; ++i) {
    fields[i] = RequiredField(table, kCardFieldNames[i]);
    cache.types[i] = table.FieldTypeAt(fields[i]);
    cache.offsets[i] = rowWidth;
    cache.widths[i] = static_cast<std::size_t>(table.FieldWidth(kCardFieldNames[i]));
    rowWidth += cache.widths[i];
  }
  cache.translate = table.Translation();
  // One walk in physical order reads the file in large blocks; among equal
  // keys the first record is the one a seek in a UNIC index finds.
  const int order = table.Order();
  table.SetOrder(0);
  // Room for every record at once: the text of a large organisation's cards
  // is a hundred megabytes, copied over at every doubling otherwise.
  const auto physical = static_cast<std::size_t>(table.PhysicalRecordCount());
  cache.text.reserve(physical * rowWidth);
  cache.rowWidth = rowWidth;
  std::string key;
  StillWorkingTicker ticker;
  for (table.First(); !table.Eof(); table.Skip()) {
    ticker.Tick();  // a million cards take a while
    ReadRecordKey(table, unicField, cache.keyWidth, key);
    if (IsBlank(key)) continue;  // no UNIC: nobody's record
    bool added = false;
    cache.keys.Insert(key, added);
    if (!added) continue;
    for (int i = 0; i < kCardFieldCount; ++i) cache.text += table.FieldBytesAt(fields[i]);
  }
  table.SetOrder(order);
  cache.generation = ++readings;
  cache.valid = true;
  return true;
}

// The record a seek of the key would find (SET EXACT OFF: a shorter key
// finds the least key that begins with it); nothing when none.
bool FindCardRecord(CardCache& cache, const std::string& key, CardRecord& record) {
  const std::size_t found = SeekKey(cache.keys, static_cast<std::size_t>(cache.keyWidth), cache.sorted, key);
  if (found == KeyTable::kNone) return false;
  record.start = found * cache.rowWidth;
  return true;
}

// The text of a card field as the table gives it.
Cp1251String CardText(const CardCache& cache, const CardRecord& record, CardField field) {
  Cp1251String text;
  Table::TextOfFieldBytes(std::string_view(cache.text).substr(record.start + cache.offsets[field], cache.widths[field]),
                          cache.types[field], cache.translate, text);
  return text;
}

// Whether a card field reads as `text` (as CardText would give it), without
// making its text: the bank's code is compared with three fields per
// employee.
bool CardTextIs(const CardCache& cache, const CardRecord& record, CardField field, const Cp1251String& text) {
  if (cache.types[field] == 'N' || cache.types[field] == 'F') return CardText(cache, record, field) == text;
  std::string_view raw = std::string_view(cache.text).substr(record.start + cache.offsets[field], cache.widths[field]);
  raw = TrimmedRight(raw, Blanks::AndNuls);
  if (raw.size() != text.size()) return false;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const auto stored = static_cast<unsigned char>(raw[i]);
    if ((cache.translate ? OemToAnsiByte(stored) : stored) != static_cast<unsigned char>(text[i])) return false;
  }
  return true;
}

// --- ANK ------------------------------------------------------------------
//
// The questionnaire table is left open on the employee's record, so that the
// report can read more of its fields. The record is found by number through
// a list of keys built by one walk of the table in physical order, also when
// an index on UNIC controls it: a walk in physical order reads the file in
// large blocks, while a seek per employee reads index pages and records all
// over the file.

struct RecordNumberCache {
  bool valid = false;
  std::uint64_t openSerial = 0;  // the table's opening the path was taken from
  std::string tablePath;
  TableFileStamp tableStamp;
  int keyWidth = 0;
  // The first visible record of every key at the key's full width; the
  // record numbers by the keys' numbers.
  KeyTable keys;
  std::vector<long> records;
  std::vector<std::uint32_t> sorted;  // key numbers in key order
};

void RebuildAnkCache(Table& table, RecordNumberCache& cache, const std::string& tablePath) {
  cache = RecordNumberCache{};
  cache.tablePath = tablePath;
  cache.tableStamp = StampOf(tablePath);
  cache.keyWidth = table.FieldWidth("UNIC");
  cache.keys.Reset(static_cast<std::size_t>(cache.keyWidth));
  const int unicField = RequiredField(table, "UNIC");
  const int order = table.Order();
  table.SetOrder(0);
  try {
    std::string key;
    StillWorkingTicker ticker;
    for (table.First(); !table.Eof(); table.Skip()) {
      ticker.Tick();  // a million questionnaires take a while
      ReadRecordKey(table, unicField, cache.keyWidth, key);
      if (IsBlank(key)) continue;  // a record without a UNIC belongs to nobody
      bool added = false;
      cache.keys.Insert(key, added);
      if (added) cache.records.push_back(table.RecNo());  // the first one stays
    }
  } catch (...) {
    cache = RecordNumberCache{};
    table.SetOrder(order);
    throw;
  }
  table.SetOrder(order);
  cache.valid = true;
}

// The record a seek of the key would find; 0 when none.
long FindRecordNumber(RecordNumberCache& cache, const std::string& key) {
  const std::size_t found = SeekKey(cache.keys, static_cast<std::size_t>(cache.keyWidth), cache.sorted, key);
  return found == KeyTable::kNone ? 0 : cache.records[found];
}

}  // namespace

// What the look-ups of one run keep of its files: nothing is shared with
// another run in the same process.
struct LookupState {
  CardCache card;
  RecordNumberCache ank;
  PassState pass;
  EmployeeKeyBuffer key;
  std::uint64_t cardReadings = 0;  // numbers the readings of EXT_SPIS
};

namespace {

LookupState& StateOf(AppContext& context) {
  if (!context.lookups) context.lookups = std::make_shared<LookupState>();
  return *context.lookups;
}

// The employee's EXT_SPIS record, or nothing. Leaves EXT_SPIS closed.
const CardRecord* CurrentCardRecord(AppContext& context) {
  Table& table = context.catalogue->ApTExtSpis;
  LookupState& state = StateOf(context);
  PassState& pass = state.pass;
  const std::string& key = EmployeeKey(state.key, pass, context.catalogue->ApTSpis);
  CardCache& cache = state.card;
  // The file's letter case on disk is looked up again only when the table
  // names another file or the one found has gone.
  bool sameFile = cache.valid && cache.directory == table.Directory() && cache.fileName == table.FileName();
  bool ready = sameFile && pass.depth > 0 && pass.cardChecked;
  if (!ready) {
    std::string tablePath = sameFile ? cache.tablePath : TablePathOnDisk(table);
    ready = CardCacheIsCurrent(cache, tablePath);
    if (!ready && sameFile) tablePath = TablePathOnDisk(table);
    if (!ready) {
      try {
        ready = RebuildCardCache(table, cache, tablePath, state.cardReadings);
      } catch (...) {
        cache = CardCache{};
        table.Close();
        throw;
      }
    }
    pass.cardChecked = ready;
  }
  if (table.IsOpen()) table.Close();  // mostly closed already: the cache answers
  if (!ready || IsBlank(key)) return nullptr;
  if (!(cache.hasLast && cache.lastKey == key)) {
    cache.lastFound = FindCardRecord(cache, key, cache.lastRecord);
    cache.lastKey = key;
    cache.hasLast = true;
  }
  return cache.lastFound ? &cache.lastRecord : nullptr;
}

// Puts the open table on the employee's record; at the end of the table
// (every field blank) when there is none.
bool GoToEmployeeRecord(AppContext& context, Table& table) {
  LookupState& state = StateOf(context);
  PassState& pass = state.pass;
  const std::string& key = EmployeeKey(state.key, pass, context.catalogue->ApTSpis);
  RecordNumberCache& cache = state.ank;
  bool trusted = pass.depth > 0 && pass.ankChecked;
  // Within a pass the table still open since the last look-up is the same file.
  if (!(trusted && cache.valid && cache.openSerial == table.OpenSerial())) {
    std::string tablePath = table.FilePath();
    if (!cache.valid || cache.tablePath != tablePath || (!trusted && !(cache.tableStamp == StampOf(tablePath))))
      RebuildAnkCache(table, cache, tablePath);
    cache.openSerial = table.OpenSerial();
  }
  pass.ankChecked = true;
  const long record = IsBlank(key) ? 0 : FindRecordNumber(cache, key);
  table.GoTo(record);
  return record != 0;
}

}  // namespace

Cp1251String FindCardAccountFor(AppContext& context, int filBik, const Cp1251String& bikMan) {
  if (filBik == 0) return SalaryAccount(context);
  const CardRecord* record = CurrentCardRecord(context);
  if (!record) return {};
  const CardCache& cache = StateOf(context).card;
  if (CardTextIs(cache, *record, kBik1, bikMan)) return CardText(cache, *record, kAccount);
  if (CardTextIs(cache, *record, kBik2, bikMan)) return CardText(cache, *record, kCard2);
  if (CardTextIs(cache, *record, kBik3, bikMan)) return CardText(cache, *record, kCard3);
  return {};
}

std::uint64_t CardLookupsGeneration(AppContext& context) {
  const CardCache& cache = StateOf(context).card;
  return cache.valid ? cache.generation : 0;
}

bool CardLookupsCurrent(AppContext& context) {
  const CardCache& cache = StateOf(context).card;
  return CardCacheIsCurrent(cache, cache.tablePath);
}

Cp1251String SalaryAccount(AppContext& context) {
  const CardRecord* record = CurrentCardRecord(context);
  return record ? CardText(StateOf(context).card, *record, kAccount) : Cp1251String{};
}

Cp1251String CardNumber(AppContext& context) {
  const CardRecord* record = CurrentCardRecord(context);
  return record ? CardText(StateOf(context).card, *record, kCard) : Cp1251String{};
}

bool GoToQuestionnaire(AppContext& context, Table& table) {
  if (!table.IsOpen()) table.Open();
  return table.IsOpen() && GoToEmployeeRecord(context, table);
}

Cp1251String AnkFieldText(AppContext& context, Table& table, const std::string& fieldName) {
  if (!GoToQuestionnaire(context, table)) return {};
  return table.FieldText(fieldName);
}

DayNumber AnkFieldDate(AppContext& context, Table& table, const std::string& fieldName) {
  if (!table.IsOpen()) table.Open();
  DayNumber result = 0;
  try {
    if (table.IsOpen() && GoToEmployeeRecord(context, table)) result = table.FieldDate(fieldName);
  } catch (...) {
    table.Close();
    throw;
  }
  // The date look-up closes the table; within a pass over the employees the
  // close waits for the end of the pass, so that the table (its file, its
  // index) is not opened again for every employee.
  PassState& pass = StateOf(context).pass;
  if (pass.depth > 0)
    pass.ankLeftOpen = &table;
  else
    table.Close();
  return result;
}

void ReadLookupFilesAgain(AppContext& context) {
  LookupState& state = StateOf(context);
  state.card = CardCache{};
  state.ank = RecordNumberCache{};
  state.pass.cardChecked = false;
  state.pass.ankChecked = false;
  ++state.pass.serial;
}

LookupPass::LookupPass(AppContext& context) : state_(StateOf(context)) {
  PassState& pass = state_.pass;
  if (pass.depth++ == 0) {
    pass.cardChecked = pass.ankChecked = false;
    ++pass.serial;
  }
}

LookupPass::~LookupPass() {
  PassState& pass = state_.pass;
  if (--pass.depth == 0 && pass.ankLeftOpen) {
    Table* table = pass.ankLeftOpen;
    pass.ankLeftOpen = nullptr;
    try {
      table->Close();
    } catch (...) {
      // closing only lets go of the files; nothing to report from here
    }
  }
}

}  // namespace sirta
