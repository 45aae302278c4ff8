#include "tables/reference_library.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "common/errors.h"
#include "common/file_utils.h"
#include "common/paths.h"
#include "common/platform.h"
#include "common/progress.h"
#include "common/text_utils.h"
#include "settings/settings_keys.h"
#include "tables/catalogue.h"
#include "tables/ledger_store.h"
#include "tables/regions.h"
#include "tables/table.h"

namespace sirta {

namespace {

struct HalfMonthList {
  Cp1251String unic;  // the employee the list was made for
  std::int32_t record = 0;
  int firstHalfIndex = 0;
  int lastHalfIndex = 0;
};

// The kind codes of a list such as "АЛИМ", "АЛИМ    ИСПЛ" or "АЛИМ,ИСПЛ";
// the whole text counts as one code too, for a code with a blank inside.
std::vector<Cp1251String> KindCodes(const Cp1251String& text) {
  std::vector<Cp1251String> codes;
  const Cp1251String whole = UpperCase(Trim(text));
  if (!whole.empty()) codes.push_back(whole);
  Cp1251String code;
  for (char c : text + " ") {
    if (static_cast<unsigned char>(c) <= ' ' || c == ',' || c == ';') {
      if (!code.empty()) codes.push_back(UpperCase(code));
      code.clear();
    } else {
      code += c;
    }
  }
  return codes;
}

bool Contains(const std::vector<Cp1251String>& codes, const Cp1251String& kind) {
  for (const auto& code : codes)
    if (code == kind) return true;
  return false;
}

std::string TwoDigits(int value) { return PadLeft(std::to_string(value), 2, '0'); }

// The live records of the employee table by UNIC, from one walk of the
// table. The ledger is keyed by UNIC alone: two live employees with one
// UNIC would each be paid the amounts of both, so the library must know
// whether a UNIC it answers for belongs to one record only.
class UnicOwners {
 public:
  bool Read() const { return read_; }
  void Clear() { *this = UnicOwners(); }

  void Scan(const std::string& directory) {
    Clear();
    directory_ = directory;
    Table table("VeSpisUnic");
    table.SetDirectory(directory);
    table.SetFileName("SPIS.DBF");
    table.Open();
    table.SetTranslation(true);
    path_ = table.FilePath();
    stamp_ = StampOfFile(path_);
    const int unicField = table.FieldIndex("UNIC");
    if (unicField >= 0) {
      shortKeys_.reserve(static_cast<std::size_t>(table.PhysicalRecordCount()));
      Cp1251String unic;
      StillWorkingTicker ticker;  // a million employees take a while
      for (table.First(); !table.Eof(); table.Skip()) {  // deleted records are skipped
        ticker.Tick();
        table.FieldTextAt(unicField, unic);
        unic = Trim(unic);
        if (unic.empty()) continue;  // a record without a UNIC has no amounts
        const auto record = static_cast<std::int32_t>(table.RecNo());
        if (auto key = ShortKey(unic)) shortKeys_.push_back({*key, record});
        else longKeys_[unic].push_back(record);
      }
      // Equal keys side by side, the first record of each first.
      std::sort(shortKeys_.begin(), shortKeys_.end(), [](const Entry& a, const Entry& b) {
        return a.key != b.key ? a.key < b.key : a.record < b.record;
      });
      // Each record's key where no other record has it, by record number:
      // the question asked for every employee is then one look, not a
      // search of a million keys.
      std::int32_t last = 0;
      for (const Entry& entry : shortKeys_) last = std::max(last, entry.record);
      soleKeys_.assign(static_cast<std::size_t>(last) + 1, 0);
      sole_.assign(static_cast<std::size_t>(last) + 1, false);
      for (std::size_t i = 0; i < shortKeys_.size(); ++i) {
        const bool shared = (i > 0 && shortKeys_[i - 1].key == shortKeys_[i].key) ||
                            (i + 1 < shortKeys_.size() && shortKeys_[i + 1].key == shortKeys_[i].key);
        if (shared) continue;
        const auto record = static_cast<std::size_t>(shortKeys_[i].record);
        soleKeys_[record] = shortKeys_[i].key;
        sole_[record] = true;
      }
    }
    read_ = true;
  }

  // Whether the employee table changed on disk since it was walked.
  bool Stale() const {
    const auto now = StampOfFile(path_);
    if (!now || !stamp_) return now.has_value() != stamp_.has_value();
    return !now->SameFileState(*stamp_);
  }

  // The first two live records carrying this UNIC (0 where there is none).
  std::pair<std::int32_t, std::int32_t> Records(const Cp1251String& unic) const {
    if (auto key = ShortKey(unic)) {
      auto first = std::lower_bound(shortKeys_.begin(), shortKeys_.end(), *key,
                                    [](const Entry& entry, std::uint64_t k) { return entry.key < k; });
      if (first == shortKeys_.end() || first->key != *key) return {0, 0};
      auto second = std::next(first);
      return {first->record, second != shortKeys_.end() && second->key == *key ? second->record : 0};
    }
    auto found = longKeys_.find(unic);
    if (found == longKeys_.end()) return {0, 0};
    return {found->second[0], found->second.size() > 1 ? found->second[1] : 0};
  }

  // Whether the walk found this UNIC on this record and on no other, as
  // Records(unic) == {record, 0} says, without the search.
  bool SoleOwner(const Cp1251String& unic, std::int32_t record) const {
    const auto key = ShortKey(unic);
    if (!key || record <= 0 || static_cast<std::size_t>(record) >= sole_.size()) return false;
    return sole_[static_cast<std::size_t>(record)] && soleKeys_[static_cast<std::size_t>(record)] == *key;
  }

  // The last UNIC found to belong to the asking record alone: asked again
  // for every amount of the same employee, answered without a search.
  bool LastSole(const Cp1251String& unic, std::int32_t record) const {
    return lastSoleRecord_ == record && record != 0 && lastSoleUnic_ == unic;
  }
  void RememberSole(const Cp1251String& unic, std::int32_t record) {
    lastSoleUnic_ = unic;
    lastSoleRecord_ = record;
  }

  const std::string& Path() const { return path_; }

  // "Иванов (таб. № 12, запись 3)", as far as the record can be read.
  std::string Describe(std::int32_t record) const {
    Table table("VeSpisUnic");
    std::string surname, tabNumber;
    try {
      table.SetDirectory(directory_);
      table.SetFileName("SPIS.DBF");
      table.Open();
      table.SetTranslation(true);
      for (auto [name, out] : {std::pair{"SURNAME", &surname}, std::pair{"TAB_N", &tabNumber}}) {
        const int field = table.FieldIndex(name);
        if (field >= 0 && table.FieldTextOfRecord(record, field, *out)) *out = Trim(*out);
      }
    } catch (const SirtaError&) {
      // the record number alone still tells which record it is
    }
    std::string text = surname.empty() ? Win1251("сотрудник") : surname;
    text += " (";
    if (!tabNumber.empty()) text += Win1251("таб. № ") + tabNumber + ", ";
    return text + Win1251("запись ") + std::to_string(record) + ")";
  }

 private:
  // A UNIC of up to 8 characters packed into a number (as SPIS.UNIC is).
  static std::optional<std::uint64_t> ShortKey(const Cp1251String& unic) {
    if (unic.size() > 8) return std::nullopt;
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 8; ++i)
      key = (key << 8) | (i < unic.size() ? static_cast<unsigned char>(unic[i]) : 0u);
    return key;
  }
  struct Entry {
    std::uint64_t key;
    std::int32_t record;
  };
  bool read_ = false;
  std::string directory_;
  std::string path_;
  std::optional<FileStamp> stamp_;
  std::vector<Entry> shortKeys_;
  std::map<Cp1251String, std::vector<std::int32_t>> longKeys_;
  std::vector<std::uint64_t> soleKeys_;  // by record number, where sole_
  std::vector<bool> sole_;
  Cp1251String lastSoleUnic_;
  std::int32_t lastSoleRecord_ = 0;
};

}  // namespace

struct ReferencePayrollLibrary::State {
  bool created = false;
  std::unique_ptr<Table> spis;  // SPIS.DBF, for SpisGoTo
  Cp1251String currentUnic;     // empty: no employee
  std::int32_t currentRecord = 0;
  UnicOwners owners;
  // Whether the run's employee table, as opened at sameFileSerial, is the
  // file SpisGoTo reads.
  std::uint64_t sameFileSerial = 0;
  bool sameFile = false;
  // The kind lists asked for, parsed once: the same few lists are asked for
  // every employee.
  std::map<Cp1251String, std::vector<Cp1251String>> kindLists;
  const std::vector<Cp1251String>& KindsOf(const Cp1251String& text) {
    auto found = kindLists.find(text);
    if (found != kindLists.end()) return found->second;
    if (kindLists.size() >= 16) kindLists.clear();
    return kindLists.emplace(text, KindCodes(text)).first->second;
  }
  LedgerStore ledger;
  std::map<std::int32_t, std::int32_t> listByHandle;
  std::map<std::int32_t, HalfMonthList> lists;
  std::int32_t nextHandle = 1;
  std::int32_t nextList = 1001;  // far from the handles, so that one is never taken for the other
};

ReferencePayrollLibrary::ReferencePayrollLibrary(AppContext& context)
    : context_(context), state_(std::make_unique<State>()) {}

ReferencePayrollLibrary::~ReferencePayrollLibrary() = default;

namespace {

std::string YearDirectory(const AppContext& context) {
  if (context.catalogue) return context.catalogue->ApTSpis.Directory();
  return context.values.ProgramDir + context.values.YearDir;
}

std::string WorkDirectory(const AppContext& context) {
  if (context.catalogue) return context.catalogue->ApTSprYder.Directory();
  return context.values.ProgramDir + context.values.FirmDir + "work\\";
}

// The period SumInHand and SumInHandVid answer for: the month and half that
// the half-month list of the run is made with, as the settings hold them
// (during a preparation, as its confirmed conditions hold them), so the
// answer is the same before and after the list is made.
struct Period {
  int firstHalfIndex;
  int lastHalfIndex;
};

Period CurrentPeriod(const AppContext& context) {
  PayPeriod period;
  if (context.runPeriod) {
    period = *context.runPeriod;
  } else {
    period.lastMonth = keys::ReadSetting(context.FirmIni, keys::LastMonth);
    period.firstHalf = keys::ReadSetting(context.FirmIni, keys::FirstHalf);
  }
  const int month = period.lastMonth < 1 || period.lastMonth > 12 ? 12 : period.lastMonth;
  return Period{2 * month - 1, period.firstHalf ? 2 * month - 1 : 2 * month};
}

}  // namespace

void ReferencePayrollLibrary::VeltaDataModCreat() {
  // Called again before the deduction kind dialog: the current employee
  // stays, the ledger is read afresh at its next use.
  state_->created = true;
  state_->ledger.Clear();
  state_->owners.Clear();
}

// Refuses to answer for a UNIC that two live records of the employee table
// carry: the ledger cannot tell whose amounts are whose, and answering would
// pay both the full amount. The table is walked once; it is walked again
// only when it changed on disk since and the asked record is not the sole
// owner the walk found (an employee added, deleted or changed meanwhile).
static void RequireSoleOwner(AppContext& context, UnicOwners& owners, const Cp1251String& unic,
                             std::int32_t record) {
  if (unic.empty()) return;  // no employee: every amount is 0
  if (owners.Read() && (owners.LastSole(unic, record) || owners.SoleOwner(unic, record))) return;
  if (!owners.Read()) owners.Scan(YearDirectory(context));
  auto records = owners.Records(unic);
  if ((records.first != record || records.second != 0) && owners.Stale()) {
    owners.Scan(YearDirectory(context));
    records = owners.Records(unic);
  }
  if (records.second == 0) {
    if (records.first == record) owners.RememberSole(unic, record);
    return;
  }
  throw TableError(Win1251("В таблице ") + owners.Path() + Win1251(" у двух сотрудников один код UNIC ") +
                   QuotedForMessage(unic) + ": " + owners.Describe(records.first) + Win1251(" и ") +
                   owners.Describe(records.second) +
                   Win1251(". Суммы по этому коду нельзя разделить между ними; исправьте UNIC одного из них."));
}

void ReferencePayrollLibrary::VeltaDataModDestroy() {
  if (state_->spis) state_->spis->Close();
  state_ = std::make_unique<State>();
}

void ReferencePayrollLibrary::SpisGoTo(std::int32_t recordNumber) {
  // A table of its own, so that the run's employee table keeps its filter
  // and position.
  if (!state_->spis) {
    auto table = std::make_unique<Table>("VeSpis");
    table->SetDirectory(YearDirectory(context_));
    table->SetFileName("SPIS.DBF");
    table->Open();
    table->SetTranslation(true);  // Open starts untranslated
    state_->spis = std::move(table);
  }
  Table& spis = *state_->spis;
  const int unicField = spis.FieldIndex("UNIC");
  if (unicField < 0) {
    state_->currentRecord = recordNumber;
    spis.GoTo(recordNumber);  // raises the error naming the missing field below
    state_->currentUnic = spis.RecNo() == 0 ? Cp1251String() : Trim(spis.FieldText("UNIC"));
    return;
  }
  state_->currentRecord = recordNumber;
  Cp1251String& unic = state_->currentUnic;
  // The program asks for the employee its own walk stands on: the run's
  // employee table, when it is the same file, already holds the record.
  if (Table* run = context_.catalogue ? &context_.catalogue->ApTSpis : nullptr;
      run && run->IsOpen() && run->RecNo() == recordNumber && recordNumber > 0) {
    if (state_->sameFileSerial != run->OpenSerial()) {
      state_->sameFile = run->FilePath() == spis.FilePath();
      state_->sameFileSerial = run->OpenSerial();
    }
    const int runField = state_->sameFile ? run->FieldIndex("UNIC") : -1;
    if (runField >= 0) {
      Table::TextOfFieldBytes(run->FieldBytesAt(runField), run->FieldTypeAt(runField), true, unic);
      unic = Trim(unic);
      return;
    }
  }
  // Otherwise only the UNIC of the record is read from the file, not the
  // whole record.
  spis.FieldTextOfRecord(recordNumber, unicField, unic);
  unic = Trim(unic);
}

// The ledger's amounts of the half-months asked for, read at the first use
// after the data module was made.
static const LedgerStore& LedgerFor(AppContext& context, LedgerStore& ledger, int firstHalfIndex,
                                    int lastHalfIndex) {
  try {
    ledger.Require(YearDirectory(context), firstHalfIndex, lastHalfIndex);
  } catch (const CancelledError&) {
    ledger.Clear();  // stopped half-way: nothing of it is kept
    throw;
  } catch (const SirtaError& error) {
    ledger.Clear();
    throw TableError(Win1251("Не удалось прочитать начисления и удержания сотрудников: ") + error.what());
  }
  return ledger;
}

Money ReferencePayrollLibrary::SumInHand(const Cp1251String& kindCodes) {
  RequireSoleOwner(context_, state_->owners, state_->currentUnic, state_->currentRecord);
  const Period period = CurrentPeriod(context_);
  const auto& ledger = LedgerFor(context_, state_->ledger, period.firstHalfIndex, period.lastHalfIndex);
  // The empty list asks for the net amount; a list of kinds (even one that
  // names none) for the amounts withheld under those kinds.
  if (kindCodes.empty()) return ledger.Sum(state_->currentUnic, period.firstHalfIndex, period.lastHalfIndex, nullptr);
  const auto& kinds = state_->KindsOf(kindCodes);
  return ledger.Sum(state_->currentUnic, period.firstHalfIndex, period.lastHalfIndex, &kinds);
}

Money ReferencePayrollLibrary::SumInHandVid(const Cp1251String& kindCode, std::int32_t) {
  RequireSoleOwner(context_, state_->owners, state_->currentUnic, state_->currentRecord);
  const Period period = CurrentPeriod(context_);
  const auto& ledger = LedgerFor(context_, state_->ledger, period.firstHalfIndex, period.lastHalfIndex);
  const auto& kinds = state_->KindsOf(kindCode);
  return ledger.Sum(state_->currentUnic, period.firstHalfIndex, period.lastHalfIndex, &kinds);
}

std::int32_t ReferencePayrollLibrary::MakeListSumNY_OnHalf(std::int32_t firstMonth, std::int32_t lastMonth,
                                                           bool firstHalf, std::int32_t) {
  HalfMonthList list;
  list.unic = state_->currentUnic;
  list.record = state_->currentRecord;
  list.firstHalfIndex = 2 * firstMonth - 1;
  list.lastHalfIndex = firstHalf ? 2 * lastMonth - 1 : 2 * lastMonth;
  const std::int32_t handle = state_->nextHandle++;
  const std::int32_t id = state_->nextList++;
  state_->lists[id] = list;
  state_->listByHandle[handle] = id;
  // A list is asked for right after it is made; one per employee would
  // otherwise pile up over a large organisation. The oldest ones go.
  constexpr size_t kListsKept = 64;
  while (state_->lists.size() > kListsKept) state_->lists.erase(state_->lists.begin());
  while (state_->listByHandle.size() > kListsKept) state_->listByHandle.erase(state_->listByHandle.begin());
  return handle;
}

std::int32_t ReferencePayrollLibrary::GetListSumNY(std::int32_t handle) {
  auto found = state_->listByHandle.find(handle);
  if (found == state_->listByHandle.end())
    throw SirtaError(Win1251("Библиотека расчета зарплаты: неизвестный номер списка сумм ") +
                     std::to_string(handle));
  return found->second;
}

Money ReferencePayrollLibrary::SumYderHalfForKod(const Cp1251String& kindCodes, std::int32_t firstHalfIndex,
                                                 std::int32_t lastHalfIndex, std::int32_t list) {
  auto found = state_->lists.find(list);
  if (found == state_->lists.end())
    throw SirtaError(Win1251("Библиотека расчета зарплаты: неизвестный список сумм ") + std::to_string(list));
  RequireSoleOwner(context_, state_->owners, found->second.unic, found->second.record);
  const auto& ledger = LedgerFor(context_, state_->ledger, firstHalfIndex, lastHalfIndex);
  const auto& kinds = state_->KindsOf(kindCodes);
  return ledger.Sum(found->second.unic, firstHalfIndex, lastHalfIndex, &kinds);
}

void ReferencePayrollLibrary::SelectKodYder() {
  if (!context_.ui) return;
  const std::string directory = WorkDirectory(context_);
  std::vector<Cp1251String> codes;
  std::vector<Cp1251String> items;
  {
    Table kinds("VeSprYder");
    kinds.SetDirectory(directory);
    kinds.SetFileName("SPR_YDER.DBF");
    kinds.Open();
    kinds.SetTranslation(true);
    for (kinds.First(); !kinds.Eof(); kinds.Skip()) {
      const Cp1251String code = Trim(kinds.FieldText("KOD_YDER"));
      if (code.empty()) continue;
      codes.push_back(code);
      items.push_back(PadRight(code, 8, ' ') + "  " + Trim(kinds.FieldText("NAME")));
    }
  }
  const std::string marksFile = WithTrailingSeparator(NativePath(directory)) + "YDER_SEL.TXT";
  std::vector<Cp1251String> previous;
  if (FileExists(marksFile)) {
    // one code a line
    Cp1251String line;
    for (char c : ReadWholeFile(marksFile) + "\n") {
      if (c == '\n') {
        if (!Trim(line).empty()) previous.push_back(UpperCase(Trim(line)));
        line.clear();
      } else {
        line += c;
      }
    }
  }
  std::vector<bool> marked;
  for (const auto& code : codes) marked.push_back(Contains(previous, UpperCase(code)));
  auto chosen = context_.ui->MarkItems(Win1251("Виды удержаний"), items, marked);
  if (!chosen) return;
  Cp1251String content;
  for (std::size_t i = 0; i < codes.size() && i < chosen->size(); ++i)
    if ((*chosen)[i]) content += codes[i] + "\r\n";
  WriteFileAtomically(marksFile, content);
}

Cp1251String ReferencePayrollLibrary::zRegionName(const Cp1251String& regionCode) {
  return RegionNameByCode(regionCode).substr(0, 255);
}

std::vector<std::string> ReferencePayrollLibrary::InputFiles() const {
  std::vector<std::string> files;
  if (std::string ledger = state_->ledger.HeldPath(); !ledger.empty()) files.push_back(std::move(ledger));
  return files;
}

void ReferencePayrollLibrary::CallAskFile(const std::string& fileName) {
  const Cp1251String shown = PathText1251(fileName);
  if (!FileExists(fileName))
    throw IoError(Win1251("Библиотеке расчета зарплаты передан несуществующий файл ") + shown);
  const DateTimeNumber now = NowDateTime();
  const DayNumber day = static_cast<DayNumber>(std::floor(now));
  const int seconds = static_cast<int>(std::lround((now - day) * 86400.0)) % 86400;
  const std::string stamp = DottedDateText(day) + " " + TwoDigits(seconds / 3600) + ":" +
                            TwoDigits(seconds / 60 % 60) + ":" + TwoDigits(seconds % 60);
  const std::string log = context_.values.ProgramDir + "bank_files.log";
  try {
    WriteTextToFile(stamp + "\t" + shown.substr(0, 255) + "\r\n", log);
  } catch (const IoError& error) {
    if (!context_.ui) throw;
    // The file is in the bank's folder, whole, and handed over: the log only
    // keeps a record of it. A log that cannot take the line (a link in its
    // place, a read-only or full disk) is told of, and the run stays a
    // success rather than sending whoever started it to make the file again.
    context_.ui->ShowMessage(Win1251("Файл для банка создан: ") + shown +
                                 Win1251("\nНо запись о нем не добавлена в журнал ") + PathText1251(log) + ".\n" +
                                 error.what(),
                             "", MessageKind::Warning);
    return;
  }
  // Where the file went, with a way to its folder.
  if (context_.ui) context_.ui->ShowFileCreated(Win1251("Файл с данными создан: ") + shown, fileName);
}

}  // namespace sirta
