#pragma once
// The control digit of a Russian bank account number. The ninth of the 20
// digits is a key computed with the bank's BIK: the weights 7, 1, 3 repeated
// over 23 digits, the bank's conditional number (the BIK's last three digits;
// for a settlement centre, whose BIK ends in "000", "0" and the BIK's fifth
// and sixth digits) followed by the account; the last digits of the products
// add up to a multiple of 10. A mistyped digit or two swapped neighbours
// break it, so the account is checked before a salary is sent to it.
#include <string_view>

namespace sirta {

enum class AccountCheck {
  Valid,
  Empty,           // no account at all
  NotTwentyDigits, // another length, or a character that is not a digit
  BadBik,          // the BIK is not nine digits: the key cannot be checked
  WrongKey,        // the control digit does not agree with the BIK
};

AccountCheck CheckAccount(std::string_view account, std::string_view bik);

// The control digit the account must carry at the BIK (its ninth digit
// ignored); -1 when the account is not 20 digits or the BIK not 9.
int AccountKeyDigit(std::string_view account, std::string_view bik);

}  // namespace sirta
