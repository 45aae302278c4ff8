#include "common/account_key.h"

#include <string>

namespace sirta {

namespace {

constexpr size_t kAccountLength = 20;
constexpr size_t kBikLength = 9;
constexpr size_t kKeyPosition = 8;

bool AllDigits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

bool IsAccountText(std::string_view account) { return account.size() == kAccountLength && AllDigits(account); }
bool IsBikText(std::string_view bik) { return bik.size() == kBikLength && AllDigits(bik); }

// Sum of the last digits of the weighted products over the conditional
// number and the account, the account's key counted as given.
int WeightedSum(std::string_view account, std::string_view bik) {
  std::string digits = bik.substr(6) == "000" ? "0" + std::string(bik.substr(4, 2)) : std::string(bik.substr(6));
  digits += account;
  static const int weights[3] = {7, 1, 3};
  int sum = 0;
  for (size_t i = 0; i < digits.size(); ++i) sum += (digits[i] - '0') * weights[i % 3] % 10;
  return sum;
}

}  // namespace

int AccountKeyDigit(std::string_view account, std::string_view bik) {
  if (!IsAccountText(account) || !IsBikText(bik)) return -1;
  std::string withoutKey(account);
  withoutKey[kKeyPosition] = '0';
  // The key's weight is 3 (its place is the 12th of 23) and 3 * 7 ends in 1.
  return WeightedSum(withoutKey, bik) % 10 * 3 % 10;
}

AccountCheck CheckAccount(std::string_view account, std::string_view bik) {
  if (account.empty()) return AccountCheck::Empty;
  if (!IsAccountText(account)) return AccountCheck::NotTwentyDigits;
  if (!IsBikText(bik)) return AccountCheck::BadBik;
  return WeightedSum(account, bik) % 10 == 0 ? AccountCheck::Valid : AccountCheck::WrongKey;
}

}  // namespace sirta
