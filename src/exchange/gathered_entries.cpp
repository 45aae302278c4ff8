/*
 * Keeps each employee of one walk as a binary record: a 32-byte header with record number, amount
 * and four lengths, followed by the bytes of the name, tab number, account and entry. Records are
 * appended to an in-memory buffer, and Flush moves that buffer to a scratch file each time it
 * reaches a megabyte. Add builds the entry with the salary or the opening writer, chosen by the
 * mode, and at the first employee it records stamps of the tables and library files for
 * StillCurrent to compare later. ForEach and ReadAt read the records back through Fetch, and
 * ChangedEntries matches two walks by record number.
 */
#include "exchange/gathered_entries.h"

#include <algorithm>
#include <cstring>

#include "common/errors.h"
#include "common/text_utils.h"
#include "exchange/exchange_file.h"
#include "exchange/opening_document.h"
#include "exchange/salary_document.h"
#include "lookups/lookups.h"
#include "tables/catalogue.h"
#include "tables/payroll_library.h"
#include "tables/table.h"

namespace sirta {

namespace {

// Entries go to the scratch file a megabyte at a time and are read back
// the same way.
constexpr std::size_t kChunk = 1 << 20;

// A stored employee: record, amount, then the lengths of name, tab number,
// account and entry, then their bytes.
constexpr std::size_t kHeaderBytes = 8 + 8 + 4 * 4;

// Writes the lowest `bytes` bytes of the value, least significant first. For example, 0x0102 with
// bytes 2 appends 0x02 and then 0x01.
void PutNumber(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The inverse of PutNumber. Each byte goes through unsigned char so that bytes above 0x7F are not
// sign-extended into the higher bits.
std::uint64_t GetNumber(const char* in, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[i])) << (8 * i);
  return value;
}

// An empty path adds no stamp.
void AddStamps(InputStamps& stamps, const std::string& path) {
  if (!path.empty()) stamps.emplace_back(path, StampOfFile(path));
}

// Two absent periods count as the same, and a period compared with none differs. Otherwise only
// the last month and the half are compared.
bool SamePeriod(const std::optional<PayPeriod>& a, const std::optional<PayPeriod>& b) {
  return a.has_value() == b.has_value() && (!a || (a->lastMonth == b->lastMonth && a->firstHalf == b->firstHalf));
}

// A table without the field gives an empty text instead of failing, so the stored name or tab
// number is simply blank.
Cp1251String FieldOrEmpty(const Table& table, const char* name) {
  return table.HasField(name) ? Trim(table.FieldText(name)) : Cp1251String{};
}

}  // namespace

// The three settings files always come first, even when a path is empty (stamped as none), so that
// Add can skip them by position. The catalogue's tables follow.
InputStamps StampsOfTableFiles(AppContext& context) {
  InputStamps stamps;
  for (const IniFile* ini : {&context.ProgramIni, &context.OrgIni, &context.FirmIni})
    stamps.emplace_back(ini->Path(), ini->Path().empty() ? std::nullopt : StampOfFile(ini->Path()));
  if (context.catalogue) {
    TDModSpis& tables = *context.catalogue;
    for (const Table* table : {&tables.ApTSpis, &tables.ApTExtSpis, &tables.ApTFirma, &tables.ApTShop,
                               &tables.ApTSprYder, &tables.ApTAnk, &tables.ApTBik})
      AddTableStamps(stamps, *table);
  }
  return stamps;
}
// A closed table adds nothing. Indexes are numbered from 1 to IndexCount.
void AddTableStamps(InputStamps& stamps, const Table& table) {
  if (!table.IsOpen()) return;
  AddStamps(stamps, table.FilePath());
  for (int i = 1; i <= table.IndexCount(); ++i) AddStamps(stamps, table.IndexFilePath(i));
}

InputStamps StampsOfLibraryFiles(AppContext& context) {
  InputStamps stamps;
  if (context.library)
    for (const std::string& path : context.library->InputFiles()) AddStamps(stamps, path);
  return stamps;
}

bool SettledStamps(const InputStamps& stamps) {
  // A file written within a tick of its file system's clock (two seconds on
  // FAT) may be written again under the same time and size.
  static constexpr long long kSettledNanoseconds = 2'500'000'000LL;
  // A file with no stamp counts as settled. Any single file younger than 2.5 seconds makes the
  // whole set unsettled.
  return std::all_of(stamps.begin(), stamps.end(), [](const auto& stamp) {
    return !stamp.second || stamp.second->ageNanoseconds >= kSettledNanoseconds;
  });
}

// Keeps the paths and order of `stamps`, so the result lines up entry by entry with the original
// for SameStamps.
InputStamps StampsNow(const InputStamps& stamps) {
  InputStamps now;
  now.reserve(stamps.size());
  for (const auto& [path, stamp] : stamps) now.emplace_back(path, path.empty() ? std::nullopt : StampOfFile(path));
  return now;
}

// Matches by path only, so a file already known keeps its first stamp and a later stamp of it is
// dropped.
void AddNewFiles(InputStamps& stamps, const InputStamps& more) {
  for (const auto& file : more)
    if (std::none_of(stamps.begin(), stamps.end(), [&](const auto& known) { return known.first == file.first; }))
      stamps.push_back(file);
}

// The lists are equal only when they have the same length and order, each path matches, and each
// file is present in both or absent in both, with SameFileState agreeing.
bool SameStamps(const InputStamps& a, const InputStamps& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.first == y.first && x.second.has_value() == y.second.has_value() &&
           (!x.second || x.second->SameFileState(*y.second));
  });
}

// Everything StillCurrent compares is taken here, before the first Add. The employee filter is
// taken only when a catalogue exists.
GatheredEntries::GatheredEntries(AppContext& context, int mode)
    : context_(context),
      mode_(mode),
      settings_(ReadExchangeSettings(context)),
      period_(context.runPeriod),
      tableStamps_(StampsOfTableFiles(context)) {
  if (context.catalogue) filter_ = context.catalogue->ApTSpis.Filter();
}

void GatheredEntries::Add(bool libraryOnRecord) {
  // The first employee is the moment when the library and the look-ups have read their files. So
  // the library stamps, the newly opened tables, the settled flag and the card look-up generation
  // are all taken then and never again.
  if (count_ == 0) {
    // The library reads its files at its first answer, which the row's
    // values have already asked for.
    libraryStamps_ = StampsOfLibraryFiles(context_);
    // Tables the look-ups opened for the first employee.
    AddNewFiles(tableStamps_, StampsOfTableFiles(context_));
    // The settings files come first and are left out: the dialog has just
    // written them, and their values are compared themselves.
    settled_ = SettledStamps(InputStamps(tableStamps_.begin() + kSettingsFiles, tableStamps_.end())) &&
               SettledStamps(libraryStamps_);
    cardGeneration_ = CardLookupsGeneration(context_);
  }
  const Table& spis = context_.catalogue->ApTSpis;
  const Money amount =
      libraryOnRecord ? ExchangeAmountOfCurrent(context_, settings_) : ExchangeAmount(context_, settings_);
  Cp1251String entry, account;
  // Salary mode writes an entry only for an amount above zero, but it looks up the account for
  // every employee, so that ChangedEntries can compare accounts. Opening mode calls its writer for
  // each employee.
  if (mode_ == 0) {
    if (amount.IsPositive()) entry = WriteSalaryEntry(context_, settings_, entries_, amount);
    account = FindCardAccountFor(context_, settings_.cardBankChoice, settings_.chosenBik);
  } else {
    entry = WriteOpeningEntry(context_, settings_, entries_);
  }
  // entries_ counts the entries written and is passed to the writers, which number each entry
  // entries_ + 1. count_ counts every employee, with or without an entry: amounts 5, 0 and 7 give
  // entries numbered 1 and 2, with count_ 3.
  if (!entry.empty()) ++entries_;
  ++count_;
  Cp1251String name = Trim(FieldOrEmpty(spis, "SURNAME") + " " + FieldOrEmpty(spis, "NAME"));
  Cp1251String tabNumber = FieldOrEmpty(spis, "TAB_N");
  // Header first, the lengths in the order of texts, then the bytes: ReadAt relies on exactly this
  // layout.
  PutNumber(pending_, static_cast<std::uint64_t>(spis.RecNo()), 8);
  PutNumber(pending_, static_cast<std::uint64_t>(amount.Ticks()), 8);
  const Cp1251String* texts[] = {&name, &tabNumber, &account, &entry};
  for (const Cp1251String* text : texts) PutNumber(pending_, text->size(), 4);
  for (const Cp1251String* text : texts) pending_ += *text;
  // Flush runs only after a whole employee has been appended. So each record lies wholly in the
  // scratch file or wholly in pending_, never across both, which Fetch relies on.
  if (pending_.size() >= kChunk) Flush();
}

void GatheredEntries::Flush() {
  if (pending_.empty()) return;
  // A small organisation's entries never leave memory.
  if (!file_.IsOpen()) file_.Create("");
  // Appends at size_, the end of what has been written so far.
  file_.WriteAt(size_, pending_.data(), pending_.size());
  size_ += pending_.size();
  pending_.clear();
}

bool GatheredEntries::StillCurrent(long long selected) const {
  // The cheap tests come first. A count that differs from `selected` means the selection gained or
  // lost employees, and a walk that began while an input was still being written never counts as
  // current.
  if (!context_.catalogue || count_ != selected || !settled_) return false;
  // Only after at least one Add is there a generation to compare.
  if (count_ > 0 && (CardLookupsGeneration(context_) != cardGeneration_ || !CardLookupsCurrent(context_))) return false;
  // Re-reading the settings file is the costliest test, so it runs last.
  return context_.catalogue->ApTSpis.Filter() == filter_ && SamePeriod(context_.runPeriod, period_) &&
         SameStamps(StampsNow(tableStamps_), tableStamps_) && !LibraryFilesChanged() &&
         ReadExchangeSettings(context_) == settings_;
}

bool GatheredEntries::LibraryFilesChanged() const {
  // With no employee added, no library stamps were taken, so nothing counts as changed.
  return count_ > 0 && !SameStamps(StampsNow(libraryStamps_), libraryStamps_);
}

// The returned pointer stays valid only until the next Fetch refills read_ or pending_ grows.
const char* GatheredEntries::Fetch(unsigned long long offset, std::size_t size) {
  // The last entries are still in memory.
  if (offset >= size_) {
    if (offset + size > size_ + pending_.size()) throw IoError(Win1251("Временный файл записей для банка оборван"));
    return pending_.data() + (offset - size_);
  }
  // A range outside the current window refills it from offset, reading at least a megabyte but
  // never past the file's end. With size_ of 3 MB and an offset of 2.5 MB, 0.5 MB is read.
  if (offset < readStart_ || offset + size > readStart_ + read_.size()) {
    if (offset + size > size_) throw IoError(Win1251("Временный файл записей для банка оборван"));
    read_.resize(static_cast<std::size_t>(std::min<unsigned long long>(std::max(size, kChunk), size_ - offset)));
    file_.ReadAt(offset, read_.data(), read_.size());
    readStart_ = offset;
  }
  return read_.data() + (offset - readStart_);
}

void GatheredEntries::ReadAt(unsigned long long offset, GatheredEmployee& employee, unsigned long long& next) {
  // The lengths are copied out of the header before the second Fetch, which may replace the buffer
  // the header points into.
  const char* header = Fetch(offset, kHeaderBytes);
  employee.record = static_cast<long>(GetNumber(header, 8));
  employee.amount = Money::FromTicks(static_cast<std::int64_t>(GetNumber(header + 8, 8)));
  std::size_t lengths[4];
  std::size_t total = 0;
  // total, the sum of the four lengths, is the size of the body that follows the 32-byte header.
  for (int i = 0; i < 4; ++i) total += lengths[i] = static_cast<std::size_t>(GetNumber(header + 16 + 4 * i, 4));
  const char* body = Fetch(offset + kHeaderBytes, total);
  Cp1251String* texts[] = {&employee.name, &employee.tabNumber, &employee.account, &employee.entry};
  for (int i = 0; i < 4; ++i) {
    texts[i]->assign(body, lengths[i]);
    body += lengths[i];
  }
  next = offset + kHeaderBytes + total;
}

void GatheredEntries::ForEach(const std::function<void(const GatheredEmployee&)>& visit) {
  GatheredEmployee employee;
  // The loop ends at the end of the in-memory part. ReadAt advances offset itself through its last
  // argument.
  for (unsigned long long offset = 0; offset < size_ + pending_.size();) {
    ReadAt(offset, employee, offset);
    visit(employee);
  }
}

namespace {

// "1 000,00": the amount as the register prints it.
Cp1251String AmountText(Money amount) {
  // Example: -1000.00 becomes "-1 000,00", and 1234567.50 becomes "1 234 567,50".
  const std::string plain = MoneyText(amount);  // "-1000.00"
  const bool negative = !plain.empty() && plain[0] == '-';
  const std::string digits = plain.substr(negative ? 1 : 0);
  const std::size_t point = digits.find('.');
  const std::string whole = digits.substr(0, point);
  std::string grouped;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // A blank goes before each digit where the digits from it to the end number a multiple of
    // three.
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ' ';
    grouped += whole[i];
  }
  return (negative ? "-" : "") + grouped + (point == std::string::npos ? ",00" : "," + digits.substr(point + 1));
}

// The entry without its opening tag, which carries the entry's number: an
// employee added before another renumbers it without changing it.
std::string_view EntryBody(const Cp1251String& entry) {
  // Takes everything after the first '>', which ends the opening tag with its number attribute.
  // Text with no '>' is compared whole.
  const std::size_t end = entry.find('>');
  return end == std::string::npos ? std::string_view(entry) : std::string_view(entry).substr(end + 1);
}

// Where each record's employee lies in the scratch file, by record.
using Places = std::vector<std::pair<long, unsigned long long>>;

// "сотрудник", "сотрудника" or "сотрудников" after a count.
const char* EmployeesWord(long long count) {
  // Counts ending in 11 to 14 take the third form. Otherwise the last digit decides: 1 gives the
  // first form, 2 to 4 the second, anything else the third. So 21 gives the first, 112 the third
  // and 23 the second.
  const long long lastTwo = count % 100, last = count % 10;
  if (lastTwo >= 11 && lastTwo <= 14) return "сотрудников";
  if (last == 1) return "сотрудник";
  if (last >= 2 && last <= 4) return "сотрудника";
  return "сотрудников";
}

}  // namespace

WrongAccounts ChangedEntries(GatheredEntries& before, GatheredEntries& now) {
  // The mode of `before` decides whether the salary or the opening rules apply to both walks.
  const bool salary = before.Mode() == 0;
  // Lists (record, offset) for each stored employee, sorted so that find can search by record with
  // a binary search.
  auto placesOf = [](GatheredEntries& entries) {
    Places places;
    places.reserve(static_cast<std::size_t>(entries.Count()));
    GatheredEmployee employee;
    for (unsigned long long offset = 0, next = 0; offset < entries.size_ + entries.pending_.size(); offset = next) {
      entries.ReadAt(offset, employee, next);
      places.emplace_back(employee.record, offset);
    }
    std::sort(places.begin(), places.end());
    return places;
  };
  const Places nowPlaces = placesOf(now);
  const Places beforePlaces = placesOf(before);
  auto find = [](const Places& places, long record) -> const unsigned long long* {
    // Searching with offset 0 finds the first pair of that record, so a record stored twice yields
    // its lowest offset.
    auto found = std::lower_bound(places.begin(), places.end(), std::make_pair(record, 0ull));
    return found != places.end() && found->first == record ? &found->second : nullptr;
  };

  WrongAccounts changes;
  GatheredEmployee old, current;
  unsigned long long next = 0;
  // The register's employees in its order, then those it lacks.
  before.ForEach([&](const GatheredEmployee& employee) {
    old = employee;
    // Each employee of the earlier walk is looked up in the current walk by physical record.
    const unsigned long long* place = find(nowPlaces, old.record);
    if (!place) {
      // An employee gone from the current data is reported only when it had an entry in the
      // earlier file.
      if (!old.entry.empty())
        changes.rows.push_back({old.name, old.tabNumber, Cp1251String{}, Win1251("нет в текущих данных")});
      return;
    }
    // Reads from `now` use its own buffer, so they do not disturb the walk over `before`.
    now.ReadAt(*place, current, next);
    // Only the first check that holds is reported. In order: a changed amount (salary runs), the
    // skip when neither walk had an entry, a changed account (salary runs), then any other
    // difference in the entry's body.
    Cp1251String problem;
    if (salary && old.amount != current.amount)
      problem = Win1251("сумма в реестре ") + AmountText(old.amount) + Win1251(", сейчас ") + AmountText(current.amount);
    else if (old.entry.empty() && current.entry.empty())
      return;  // in the file neither then nor now
    else if (salary && old.account != current.account)
      problem = Win1251("счет в реестре ") + (old.account.empty() ? Win1251("не указан") : old.account) +
                Win1251(", сейчас ") + (current.account.empty() ? Win1251("не указан") : current.account);
    else if (EntryBody(old.entry) != EntryBody(current.entry))
      problem = salary ? Win1251("изменились другие данные сотрудника для банка")
                       : Win1251("изменились данные сотрудника для открытия счета");
    // No difference was found, so the employee is not listed.
    if (problem.empty()) return;
    // The row carries the current name and tab number, and carries the account only in salary
    // runs.
    changes.rows.push_back({current.name, current.tabNumber, salary ? current.account : Cp1251String{}, problem});
  });
  now.ForEach([&](const GatheredEmployee& employee) {
    // Current employees that have an entry but are absent from the earlier walk are appended after
    // the earlier walk's rows, in walk order.
    if (employee.entry.empty() || find(beforePlaces, employee.record)) return;
    changes.rows.push_back({employee.name, employee.tabNumber, salary ? employee.account : Cp1251String{},
                            Win1251("нет в реестре")});
  });
  // An empty result carries no heading or texts, which tells the caller the file would be the
  // same.
  if (changes.rows.empty()) return changes;

  const long long count = static_cast<long long>(changes.rows.size());
  changes.heading = (salary ? Win1251("Данные о зарплате изменились после подготовки реестра: реестр не совпадает "
                                      "с файлом для банка (")
                            : Win1251("Данные сотрудников изменились после подготовки списка: список не совпадает "
                                      "с файлом для банка (")) +
                    std::to_string(count) + " " + Win1251(EmployeesWord(count)) + "):";
  changes.advice = salary ? Win1251("Подготовьте реестр заново или прервите работу без файла.")
                          : Win1251("Подготовьте список заново или прервите работу без файла.");
  changes.question = salary ? Win1251("Подготовить реестр заново?") : Win1251("Подготовить список заново?");
  Cp1251String notice = changes.heading;
  constexpr std::size_t kShown = 20;
  // At most 20 rows go into the notice. With 23 changes, 20 are listed and a last line names the
  // other 3.
  const std::size_t shown = std::min(changes.rows.size(), kShown);
  for (std::size_t i = 0; i < shown; ++i) {
    const WrongAccount& row = changes.rows[i];
    notice += "\n" + row.name;
    if (!row.tabNumber.empty()) notice += Win1251(", таб. № ") + row.tabNumber;
    notice += ": " + row.problem;
  }
  if (changes.rows.size() > shown) {
    const long long rest = count - static_cast<long long>(shown);
    notice += Win1251("\nи еще ") + std::to_string(rest) + " " + Win1251(EmployeesWord(rest)) + ".";
  }
  // The advice ends the notice. Heading, advice and question are also kept as separate fields of
  // the result.
  changes.notice = notice + "\n" + changes.advice;
  return changes;
}

}  // namespace sirta
