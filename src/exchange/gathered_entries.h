#pragma once
// The exchange file's entries as one walk over the employees gives them: the
// register's walk gathers them as it prints each row, so that the file the
// bank gets is made of the same reading as the register the accountant
// signs. They are kept in a scratch file of the run, not in memory: a large
// organisation's entries would not fit.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/codepage.h"
#include "common/money.h"
#include "common/platform.h"
#include "common/scratch_file.h"
#include "common/user_interface.h"
#include "exchange/exchange_settings.h"
#include "settings/app_context.h"

namespace sirta {

class Table;

// One employee of the walk as the exchange file carries it.
struct GatheredEmployee {
  long record = 0;  // physical record of SPIS.DBF
  Money amount;     // the file's amount (salary runs), 0 when not above zero
  Cp1251String name, tabNumber;
  Cp1251String account;  // as the file carries it (salary runs)
  Cp1251String entry;    // the entry's text, numbered as the file numbers it; empty: none
};

// The files an employee's entry is made from, as they are now: the three
// settings files (always first), the run's tables with their indexes, and
// the payroll library's own files.
using InputStamps = std::vector<std::pair<std::string, std::optional<FileStamp>>>;
InputStamps StampsOfTableFiles(AppContext& context);
// Adds the file of an open table and the files of its open indexes.
void AddTableStamps(InputStamps& stamps, const Table& table);
InputStamps StampsOfLibraryFiles(AppContext& context);
// The same files as they are now.
InputStamps StampsNow(const InputStamps& stamps);
// Adds the files of `more` that `stamps` lacks.
void AddNewFiles(InputStamps& stamps, const InputStamps& more);
bool SameStamps(const InputStamps& a, const InputStamps& b);
// True when every file was last written long enough ago that a later write
// would show in its time.
bool SettledStamps(const InputStamps& stamps);

class GatheredEntries {
 public:
  // Reads the exchange settings and the stamps of the inputs; the walk
  // starts after it.
  GatheredEntries(AppContext& context, int mode);

  // The employee table's current record. Moves the payroll library to it
  // unless it already stands there.
  void Add(bool libraryOnRecord = false);
  long long Count() const { return count_; }  // employees added
  int Mode() const { return mode_; }
  const ExchangeSettings& Settings() const { return settings_; }

  // True when the entries are still what the tables would give: the walk
  // added `selected` employees (the selection counted beforehand), under the
  // same filter, and none of the inputs nor the settings changed since.
  bool StillCurrent(long long selected) const;
  // Whether the payroll library's own files changed since the walk.
  bool LibraryFilesChanged() const;

  // Every employee in the order of the walk.
  void ForEach(const std::function<void(const GatheredEmployee&)>& visit);

 private:
  void Flush();
  void ReadAt(unsigned long long offset, GatheredEmployee& employee, unsigned long long& next);
  const char* Fetch(unsigned long long offset, std::size_t size);
  friend WrongAccounts ChangedEntries(GatheredEntries& before, GatheredEntries& now);

  AppContext& context_;
  int mode_;
  ExchangeSettings settings_;
  std::optional<PayPeriod> period_;
  std::string filter_;
  InputStamps tableStamps_;
  InputStamps libraryStamps_;  // at the first employee, once the library has read its files
  std::uint64_t cardGeneration_ = 0;
  static constexpr std::size_t kSettingsFiles = 3;
  bool settled_ = true;  // no input was being written as the walk began
  long long count_ = 0;
  int entries_ = 0;
  ScratchFile file_;
  unsigned long long size_ = 0;  // bytes written to the scratch file
  std::string pending_;          // not yet written
  std::string read_;             // bytes read from readStart_
  unsigned long long readStart_ = 0;
};

// The employees whose entry differs between two walks (at least one row:
// the accountant is to be asked), with heading, advice, notice and question
// of the run's mode; no rows when the file would be the same.
WrongAccounts ChangedEntries(GatheredEntries& before, GatheredEntries& now);

}  // namespace sirta
