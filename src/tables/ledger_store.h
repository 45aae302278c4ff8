#pragma once
// The amounts of LEDGER.DBF that the reference payroll library answers from,
// held compactly: only the half-months asked for so far, accrued amounts of
// one half-month summed into one row, kind codes numbered once. A large
// organisation's ledger then costs a few bytes per employee and amount, not
// a copy of the table.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/codepage.h"
#include "common/key_table.h"
#include "common/large_pages.h"
#include "common/money.h"

namespace sirta {

class LedgerStore {
 public:
  // Makes sure the half-month indexes firstHalf..lastHalf (2 * month - 1 for
  // a first half, 2 * month for a second) are held, reading the ledger file
  // in `directory` again when they are not. Every record is checked on
  // reading; a bad one raises TableError naming the file.
  void Require(const std::string& directory, int firstHalf, int lastHalf);
  void Clear();
  // The ledger file held; empty when none is.
  std::string HeldPath() const { return loaded_ ? path_ : std::string(); }

  // Called with the record number after each record is read while the
  // ledger is loaded: a seam for tests, where another program changes the
  // file at a fixed point of the reading.
  std::function<void(long recordNumber)> whileLoading;

  // Over the half-months firstHalf..lastHalf of the employee with this UNIC:
  // accrued minus withheld when withheldKinds is null, otherwise the amounts
  // withheld under those kind codes (upper case, trimmed).
  Money Sum(const Cp1251String& unic, int firstHalf, int lastHalf,
            const std::vector<Cp1251String>* withheldKinds) const;

 private:
  struct Row {
    std::uint8_t halfIndex = 0;
    bool withheld = false;
    std::uint16_t kind = 0;  // into kinds_; 0 for the summed accrued amounts
    Money amount;
  };
  struct Span {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
  };
  void Load(const std::string& directory, int firstHalf, int lastHalf);
  Span Find(const Cp1251String& unic) const;
  // Adds the rows of the span in the half-months asked for (only withheld
  // ones under `kinds` when given); raises MoneyOverflow.
  void SumRows(Span span, int firstHalf, int lastHalf, const std::vector<std::uint16_t>* kinds, Money& total) const;
  std::uint16_t KindNumber(const Cp1251String& kind);

  bool loaded_ = false;
  std::string path_;  // of the ledger file, for messages
  int firstHalf_ = 0;
  int lastHalf_ = -1;
  // The rows of each UNIC of up to 8 characters (NULs after a shorter one),
  // by the key's number in a hash table: a look-up mostly reads one place of
  // memory instead of halving a million keys.
  KeyTable shortKeys_;
  LargeVector<Span> shortSpans_;
  std::map<Cp1251String, Span> longKeys_;  // UNIC longer than 8 characters
  LargeVector<Row> rows_;
  std::vector<Cp1251String> kinds_{Cp1251String()};
  std::unordered_map<Cp1251String, std::uint16_t> kindNumbers_;
  // The numbers of the kind codes last asked for: the same list is asked
  // for every employee.
  mutable std::vector<Cp1251String> lastKindCodes_;
  mutable std::vector<std::uint16_t> lastKindNumbers_;
};

}  // namespace sirta
