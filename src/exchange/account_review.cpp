/*
 * Checks each employee's salary card account against the bank's BIK and formats the accounts that
 * fail as a message or as window rows. The collector reads the exchange settings once and fixes
 * the BIK. Add is then called once per record while the employee table stands on that record, so
 * it reads that record's fields, and Review hands back the result. AccountReviewNotice and
 * WrongAccountsOf only format a finished review; they read no tables.
 */
#include "exchange/account_review.h"

#include <algorithm>
#include <span>

#include "common/text_utils.h"
#include "exchange/exchange_file.h"
#include "exchange/exchange_settings.h"
#include "lookups/lookups.h"
#include "tables/catalogue.h"
#include "tables/table.h"

namespace sirta {

namespace {

// A BIK counts as usable only if it is exactly nine decimal digits and not all zeros. For example,
// "04452522" (eight digits) fails, and so does "000000000".
bool IsUsableBik(const Cp1251String& bik) {
  if (bik.size() != 9 || bik == "000000000") return false;
  for (char c : bik)
    if (c < '0' || c > '9') return false;
  return true;
}

// Tables without the field give an empty text instead of an error, so a fault row can still be
// built.
Cp1251String FieldOrEmpty(const Table& table, const char* name) {
  return table.HasField(name) ? Trim(table.FieldText(name)) : Cp1251String{};
}

// "сотрудник", "сотрудника" or "сотрудников" after a count.
const char* EmployeesWord(int count) {
  // Russian plural forms: 1 and 21 take the singular, 2 to 4 and 22 take the second form, and 11
  // to 14, 5 and 0 take the genitive plural.
  const int lastTwo = count % 100, last = count % 10;
  if (lastTwo >= 11 && lastTwo <= 14) return "сотрудников";
  if (last == 1) return "сотрудник";
  if (last >= 2 && last <= 4) return "сотрудника";
  return "сотрудников";
}

Cp1251String ProblemText(const AccountFault& fault, const Cp1251String& bik) {
  switch (fault.problem) {
    case AccountCheck::Empty: return Win1251("Не указан № для БИК ") + bik;
    case AccountCheck::NotTwentyDigits: return Win1251("номер счета должен состоять из 20 цифр");
    case AccountCheck::WrongKey: return Win1251("контрольный разряд не сходится с БИК ") + bik;
    // These two never become fault rows, because Add returns before recording them, so they have
    // no text.
    case AccountCheck::BadBik:
    case AccountCheck::Valid: break;
  }
  return {};
}

}  // namespace

AccountReviewCollector::AccountReviewCollector(AppContext& context)
    : context_(context), settings_(ReadExchangeSettings(context)) {
  // Choice 0 uses the BIK from the settings; any other choice uses the separately chosen BIK.
  review_.bik = settings_.cardBankChoice == 0 ? settings_.bik : settings_.chosenBik;
  review_.bikUsable = IsUsableBik(review_.bik);
}

void AccountReviewCollector::Add() {
  ++count_;
  const Cp1251String account = FindCardAccountFor(context_, settings_.cardBankChoice, settings_.chosenBik);
  // An unusable BIK is passed as empty, so that BIK's failure does not mark every account as
  // faulty; UncheckedBikNote reports it instead.
  const AccountCheck check = CheckAccount(account, review_.bikUsable ? review_.bik : Cp1251String{});
  if (check == AccountCheck::Valid || check == AccountCheck::BadBik) return;
  // The amount only for the few accounts in question: an employee the
  // file leaves out does not matter to the bank.
  if (!ExchangeAmount(context_, settings_).IsPositive()) return;
  // faultCount and faults grow together here, so both always hold the same count.
  ++review_.faultCount;
  const Table& spis = context_.catalogue->ApTSpis;
  review_.faults.push_back({FieldOrEmpty(spis, "SURNAME"), FieldOrEmpty(spis, "NAME"), FieldOrEmpty(spis, "TAB_N"),
                            account, check});
}

AccountReview ReviewSalaryAccounts(AppContext& context) {
  AccountReviewCollector collector(context);
  Table& spis = context.catalogue->ApTSpis;
  // Add reads the current record, so the loop must move the table itself; the table is left at Eof
  // afterwards.
  for (spis.First(); !spis.Eof(); spis.Skip(1)) collector.Add();
  return collector.Review();
}

namespace {

// The remark over the list when the accounts could not be checked against
// the BIK; empty otherwise.
Cp1251String UncheckedBikNote(const AccountReview& review) {
  if (review.bikUsable) return {};
  // An empty BIK and an all-zero BIK both count as "not given"; any other unusable value is quoted
  // back to the user.
  return (review.bik.empty() || review.bik == "000000000"
              ? Win1251("БИК банка не указан")
              : Win1251("БИК банка \"") + review.bik + Win1251("\" не из 9 цифр")) +
         Win1251(": контрольные разряды лицевых счетов не проверены.");
}

Cp1251String FaultsHeading(const AccountReview& review) {
  return Win1251("Банк не зачислит зарплату на эти счета и вернет ее (") + std::to_string(review.faultCount) + " " +
         Win1251(EmployeesWord(review.faultCount)) + "):";
}

constexpr const char* kAdvice =
    "Исправьте счета в программе расчета зарплаты; чтобы не готовить файл с ними, ответьте \"Нет\".";

}  // namespace

Cp1251String AccountReviewNotice(const AccountReview& review) {
  // With faults but an unusable BIK, the note comes first. With no faults and an unusable BIK, the
  // text is the note alone.
  if (review.faultCount == 0 && review.bikUsable) return {};
  Cp1251String text;
  if (!review.bikUsable) {
    text += UncheckedBikNote(review);
    if (review.faultCount == 0) return text;
    text += "\n";
  }
  text += FaultsHeading(review);
  const std::size_t shown = std::min<std::size_t>(review.faults.size(), AccountReview::kShownFaults);
  for (const AccountFault& fault : std::span(review.faults).first(shown)) {
    text += "\n" + fault.surname + " " + fault.name;
    if (!fault.tabNumber.empty()) text += Win1251(", таб. № ") + fault.tabNumber;
    if (!fault.account.empty()) text += Win1251(", счет ") + fault.account;
    text += ": " + ProblemText(fault, review.bik);
  }
  // Only the first kShownFaults faults are listed; the rest are counted. For example, with 7
  // faults and 5 shown, rest = 2 and the text ends "и еще 2 сотрудника".
  const int rest = review.faultCount - static_cast<int>(shown);
  if (rest > 0) text += Win1251("\nи еще ") + std::to_string(rest) + " " + Win1251(EmployeesWord(rest)) + ".";
  text += "\n" + Win1251(kAdvice);
  return text;
}

WrongAccounts WrongAccountsOf(const AccountReview& review) {
  WrongAccounts accounts;
  accounts.note = UncheckedBikNote(review);
  accounts.heading = FaultsHeading(review);
  accounts.advice = Win1251(kAdvice);
  accounts.rows.reserve(review.faults.size());
  // Unlike the notice, the rows cover every fault, without the cap.
  for (const AccountFault& fault : review.faults)
    accounts.rows.push_back({Trim(fault.surname + " " + fault.name), fault.tabNumber, fault.account,
                             ProblemText(fault, review.bik)});
  accounts.notice = AccountReviewNotice(review);
  return accounts;
}

}  // namespace sirta
