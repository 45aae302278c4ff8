#pragma once
// Before a salary credit file goes out: the accounts it would carry checked
// against the BIK of the bank it goes to, so that the accountant can correct
// them in the payroll program instead of having salaries returned days later.
#include <string>
#include <vector>

#include "common/account_key.h"
#include "common/codepage.h"
#include "common/user_interface.h"
#include "exchange/exchange_settings.h"
#include "settings/app_context.h"

namespace sirta {

struct AccountFault {
  Cp1251String surname, name, tabNumber, account;
  AccountCheck problem = AccountCheck::Valid;
};

struct AccountReview {
  Cp1251String bik;        // the bank's BIK the accounts were checked against
  bool bikUsable = false;  // nine digits, not all zeros: the control digits were checked
  std::vector<AccountFault> faults;  // every one, in the order of the walk
  int faultCount = 0;                // all of them
  // The notice, a plain message box, lists this many and counts the rest.
  static constexpr int kShownFaults = 20;
};

// The review gathered one employee at a time, by a walk over the selection
// that goes on anyway (the register's): Add at every record of the walk, in
// its order. The settings are read once, when the collector is made.
class AccountReviewCollector {
 public:
  explicit AccountReviewCollector(AppContext& context);
  // The employee table's current record. Moves the payroll library to it.
  void Add();
  const AccountReview& Review() const { return review_; }
  long long Count() const { return count_; }  // records added
  const ExchangeSettings& Settings() const { return settings_; }

 private:
  AppContext& context_;
  ExchangeSettings settings_;
  AccountReview review_;
  long long count_ = 0;
};

// Walks the employee table's current selection as the salary credit file
// will (the same amounts) and collects every employee with an amount above
// zero whose account is missing, not 20 digits, or whose control digit
// disagrees with the BIK: [BankAlfa] "sBIK", or [Bank] "sBikMan" when the
// card account is chosen by bank code. Leaves the selection in place.
AccountReview ReviewSalaryAccounts(AppContext& context);

// The notice listing the faults (Windows-1251); empty when there are none.
Cp1251String AccountReviewNotice(const AccountReview& review);

// The faults as the screen's list of wrong accounts: every one, each with
// what is wrong in words, the remark on an unusable BIK and the notice.
WrongAccounts WrongAccountsOf(const AccountReview& review);

}  // namespace sirta
