#include "prepare/lookups.h"

// The employee's records in EXT_SPIS and ANK are found by the employee's
// UNIC. A seek is only trusted in an index keyed on UNIC: an index on any
// other expression would find nothing, or another employee's record. Without
// such an index (and for ANK always) the records are found through a map
// built by one scan of the table, in physical order, keeping the first
// record of every key, which is what a correct index gives.
//
// EXT_SPIS is opened and closed around every look-up; opening it again from
// disk for every employee would make a large register slow. Its few fields
// are therefore kept in memory, read in one pass when the file (or its index)
// changes on disk, and every look-up still leaves the table closed.

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/paths.h"
#include "tables/catalogue.h"
#include "tables/payroll_library.h"
#include "tables/record_helpers.h"
#include "tables/table.h"

namespace fs = std::filesystem;

namespace sirta {
namespace {

struct FileStamp {
  bool exists = false;
  std::uintmax_t size = 0;
  fs::file_time_type modified{};
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp StampOf(const std::string& path) {
  FileStamp stamp;
  if (path.empty()) return stamp;
  // One status call per file: a directory entry keeps size and time.
  std::error_code error;
  fs::directory_entry entry(fs::path(path), error);
  if (error) return FileStamp{};
  stamp.size = entry.file_size(error);
  if (error) return FileStamp{};
  stamp.modified = entry.last_write_time(error);
  if (error) return FileStamp{};
  stamp.exists = true;
  return stamp;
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
    normal += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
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
// the field's width.
std::string RecordKey(const Table& table, int width) {
  std::string key = table.FieldText("UNIC");
  if (static_cast<int>(key.size()) < width) key.append(width - key.size(), ' ');
  if (static_cast<int>(key.size()) > width) key.resize(width);
  return key;
}

// Within a pass of the report engine the files are checked once each.
struct PassState {
  int depth = 0;
  bool cardChecked = false;
  bool ankChecked = false;
};

PassState& ThePass() {
  static PassState pass;
  return pass;
}

// --- EXT_SPIS -------------------------------------------------------------

struct CardRecord {
  Cp1251String bik1, account, card, bik2, card2, bik3, card3;
};

struct CardCache {
  bool valid = false;
  std::string directory, fileName;  // as the table component names the file
  std::string tablePath;            // as found on disk
  FileStamp tableStamp;
  std::string indexPath;
  FileStamp indexStamp;
  int keyWidth = 0;
  // The first visible record of every key at the key's full width.
  std::unordered_map<std::string, CardRecord> records;
  // The same sorted by key, made when a shorter key is first sought.
  std::vector<std::pair<std::string, const CardRecord*>> sorted;
  // The account and the card of one employee are asked for one after the
  // other: the last answer is kept.
  std::string lastKey;
  const CardRecord* lastRecord = nullptr;
  bool hasLast = false;
};

CardCache& TheCardCache() {
  static CardCache cache;
  return cache;
}

bool CardCacheIsCurrent(const CardCache& cache, const std::string& tablePath) {
  return cache.valid && cache.tablePath == tablePath && cache.tableStamp == StampOf(tablePath) &&
         cache.indexStamp == StampOf(cache.indexPath);
}

// Opens the table as every look-up does (its open handlers run), reads the
// card fields of every employee and closes it again. False when the table
// could not be opened.
bool RebuildCardCache(Table& table, CardCache& cache, const std::string& tablePath) {
  cache = CardCache{};
  FileStamp before = StampOf(tablePath);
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
  // One walk in physical order reads the file in large blocks; among equal
  // keys the first record is the one a seek in a UNIC index finds.
  const int order = table.Order();
  table.SetOrder(0);
  for (table.First(); !table.Eof(); table.Skip()) {
    std::string key = RecordKey(table, cache.keyWidth);
    if (IsBlank(key) || cache.records.count(key)) continue;  // no UNIC: nobody's record
    CardRecord record;
    record.bik1 = table.FieldText("BIK_1");
    record.account = table.FieldText("BNK_SCHET");
    record.card = table.FieldText("BNK_CARD");
    record.bik2 = table.FieldText("BIK_2");
    record.card2 = table.FieldText("CARD_2");
    record.bik3 = table.FieldText("BIK_3");
    record.card3 = table.FieldText("CARD_3");
    cache.records.emplace(std::move(key), std::move(record));
  }
  table.SetOrder(order);
  cache.valid = true;
  return true;
}

// The record a seek of the key would find (SET EXACT OFF: a shorter key
// finds the least key that begins with it); nothing when none.
const CardRecord* FindCardRecord(CardCache& cache, std::string key) {
  if (static_cast<int>(key.size()) >= cache.keyWidth) {
    key.resize(static_cast<size_t>(cache.keyWidth));
    auto found = cache.records.find(key);
    return found == cache.records.end() ? nullptr : &found->second;
  }
  if (cache.sorted.empty() && !cache.records.empty()) {
    for (const auto& [held, record] : cache.records) cache.sorted.emplace_back(held, &record);
    std::sort(cache.sorted.begin(), cache.sorted.end());
  }
  auto it = std::lower_bound(cache.sorted.begin(), cache.sorted.end(), key,
                             [](const auto& entry, const std::string& sought) { return entry.first < sought; });
  if (it == cache.sorted.end() || it->first.compare(0, key.size(), key) != 0) return nullptr;
  return it->second;
}

// The employee's EXT_SPIS record, or nothing. Leaves EXT_SPIS closed.
const CardRecord* CurrentCardRecord(AppContext& context) {
  Table& table = context.catalogue->ApTExtSpis;
  std::string key = UnicKey(context.catalogue->ApTSpis);
  CardCache& cache = TheCardCache();
  PassState& pass = ThePass();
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
        ready = RebuildCardCache(table, cache, tablePath);
      } catch (...) {
        cache = CardCache{};
        table.Close();
        throw;
      }
    }
    pass.cardChecked = ready;
  }
  table.Close();
  if (!ready || IsBlank(key)) return nullptr;
  if (cache.hasLast && cache.lastKey == key) return cache.lastRecord;
  cache.lastRecord = FindCardRecord(cache, key);
  cache.lastKey = std::move(key);
  cache.hasLast = true;
  return cache.lastRecord;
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
  std::string tablePath;
  FileStamp tableStamp;
  int keyWidth = 0;
  // The first visible record of every key at the key's full width.
  std::unordered_map<std::string, long> records;
  // The same sorted by key, made when a shorter key is first sought.
  std::vector<std::pair<std::string, long>> sorted;
};

RecordNumberCache& TheAnkCache() {
  static RecordNumberCache cache;
  return cache;
}

void RebuildAnkCache(Table& table, RecordNumberCache& cache, const std::string& tablePath) {
  cache = RecordNumberCache{};
  cache.tablePath = tablePath;
  cache.tableStamp = StampOf(tablePath);
  cache.keyWidth = table.FieldWidth("UNIC");
  const int order = table.Order();
  table.SetOrder(0);
  try {
    for (table.First(); !table.Eof(); table.Skip()) {
      std::string key = RecordKey(table, cache.keyWidth);
      if (IsBlank(key)) continue;  // a record without a UNIC belongs to nobody
      cache.records.emplace(std::move(key), table.RecNo());  // the first one stays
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
long FindRecordNumber(RecordNumberCache& cache, std::string key) {
  if (static_cast<int>(key.size()) >= cache.keyWidth) {
    key.resize(static_cast<size_t>(cache.keyWidth));
    auto found = cache.records.find(key);
    return found == cache.records.end() ? 0 : found->second;
  }
  // A shorter key finds the least key that begins with it.
  if (cache.sorted.empty() && !cache.records.empty()) {
    cache.sorted.assign(cache.records.begin(), cache.records.end());
    std::sort(cache.sorted.begin(), cache.sorted.end());
  }
  auto it = std::lower_bound(cache.sorted.begin(), cache.sorted.end(), key,
                             [](const auto& entry, const std::string& sought) { return entry.first < sought; });
  if (it == cache.sorted.end() || it->first.compare(0, key.size(), key) != 0) return 0;
  return it->second;
}

// Puts the open table on the employee's record; at the end of the table
// (every field blank) when there is none.
bool GoToEmployeeRecord(AppContext& context, Table& table) {
  std::string key = UnicKey(context.catalogue->ApTSpis);
  RecordNumberCache& cache = TheAnkCache();
  PassState& pass = ThePass();
  std::string tablePath = table.FilePath();
  bool trusted = pass.depth > 0 && pass.ankChecked;
  if (!cache.valid || cache.tablePath != tablePath || (!trusted && !(cache.tableStamp == StampOf(tablePath))))
    RebuildAnkCache(table, cache, tablePath);
  pass.ankChecked = true;
  const long record = IsBlank(key) ? 0 : FindRecordNumber(cache, std::move(key));
  table.GoTo(record);
  return record != 0;
}

}  // namespace

Cp1251String FindCardAccountFor(AppContext& context, int filBik, const Cp1251String& bikMan) {
  if (filBik == 0) return SalaryAccount(context);
  const CardRecord* record = CurrentCardRecord(context);
  if (!record) return {};
  if (bikMan == record->bik1) return record->account;
  if (bikMan == record->bik2) return record->card2;
  if (bikMan == record->bik3) return record->card3;
  return {};
}

Cp1251String FindCardAccount(AppContext& context) {
  int filBik = context.FirmIni.ReadInteger("Bank", "iFilBik", 0);
  if (filBik == 0) return SalaryAccount(context);
  return FindCardAccountFor(context, filBik, context.FirmIni.ReadString("Bank", "sBikMan", ""));
}

Cp1251String SalaryAccount(AppContext& context) {
  const CardRecord* record = CurrentCardRecord(context);
  return record ? record->account : Cp1251String{};
}

Cp1251String CardNumber(AppContext& context) {
  const CardRecord* record = CurrentCardRecord(context);
  return record ? record->card : Cp1251String{};
}

Cp1251String AnkFieldText(AppContext& context, Table& table, const std::string& fieldName) {
  if (!table.IsOpen()) table.Open();
  if (!table.IsOpen()) return {};
  if (!GoToEmployeeRecord(context, table)) return {};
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
  table.Close();
  return result;
}

Cp1251String FormatAddress(AppContext& context) {
  const Table& spis = context.catalogue->ApTSpis;
  Cp1251String region = spis.FieldText("KOD_REGION");
  if (!spis.FieldLogical("REZIDENT") && region.empty()) return {};

  Cp1251String result = context.library->zRegionName(region);
  Cp1251String district = spis.FieldText("DISTRICT");
  Cp1251String town = spis.FieldText("TOWN");
  Cp1251String settlement = spis.FieldText("PUNKT");
  if (result == district && (region == "77" || region == "78")) {
    // A federal city: the region name already says it.
    town.clear();
    if (settlement == district) settlement.clear();
    district.clear();
  } else {
    if (district == town) district.clear();
    if (town == settlement) settlement.clear();
  }

  auto append = [&result](const Cp1251String& part, const Cp1251String& label) {
    if (part.empty()) return;
    if (result.empty()) {
      result = part;
    } else {
      result += ", ";
      result += label;
      result += part;
    }
  };
  static const Cp1251String none;
  append(district, none);
  append(town, none);
  append(settlement, none);
  append(spis.FieldText("STREET"), none);
  static const Cp1251String house = Win1251("д. ");
  static const Cp1251String building = Win1251("корп. ");
  static const Cp1251String flat = Win1251("кв. ");
  append(spis.FieldText("HOUSE"), house);
  append(spis.FieldText("KOR"), building);
  append(spis.FieldText("FLAT"), flat);
  return result;
}

void ForgetLookupCaches() {
  TheCardCache() = CardCache{};
  TheAnkCache() = RecordNumberCache{};
  ThePass().cardChecked = false;
  ThePass().ankChecked = false;
}

LookupPass::LookupPass() {
  PassState& pass = ThePass();
  if (pass.depth++ == 0) pass.cardChecked = pass.ankChecked = false;
}

LookupPass::~LookupPass() { --ThePass().depth; }

}  // namespace sirta
