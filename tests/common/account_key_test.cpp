// Control digits of account numbers against the bank's BIK: accounts known
// to be valid (the central bank's own examples and published correspondent
// accounts) and the same accounts mistyped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/account_key.h"

namespace sirta {
namespace {

struct AccountCase {
  const char* account;
  const char* bik;
  AccountCheck expected;
  const char* what;
};

const std::vector<AccountCase>& AccountCases() {
  static const std::vector<AccountCase> cases = {
      // A credit institution: the BIK's last three digits.
      {"40602810700000000025", "049805746", AccountCheck::Valid, "client account, regulation's example"},
      {"40702810900000000025", "044514512", AccountCheck::Valid, "settlement account"},
      // A settlement centre (BIK ending in 000): "0" and the 5th and 6th digits.
      {"30101810800000000746", "049805000", AccountCheck::Valid, "correspondent account, regulation's example"},
      {"30101810400000000225", "044525000", AccountCheck::Valid, "correspondent account of a bank"},
      {"30101810145250000974", "044525000", AccountCheck::Valid, "correspondent account of another bank"},
      // Mistyped.
      {"40602810700000000024", "049805746", AccountCheck::WrongKey, "last digit wrong"},
      {"40602810700000000052", "049805746", AccountCheck::WrongKey, "last two digits swapped"},
      {"46002810700000000025", "049805746", AccountCheck::WrongKey, "second and third digits swapped"},
      {"40602810600000000025", "049805746", AccountCheck::WrongKey, "control digit itself wrong"},
      {"40602810700000000025", "049805747", AccountCheck::WrongKey, "account of another bank"},
      {"30101810800000000746", "049805746", AccountCheck::WrongKey, "settlement centre's account at a bank's BIK"},
      {"40702810900000000025", "044514000", AccountCheck::WrongKey, "bank's account at a settlement centre's BIK"},
      // Not an account number.
      {"", "049805746", AccountCheck::Empty, "no account"},
      {"4060281070000000002", "049805746", AccountCheck::NotTwentyDigits, "19 digits"},
      {"406028107000000000255", "049805746", AccountCheck::NotTwentyDigits, "21 digits"},
      {"4060281070000000002O", "049805746", AccountCheck::NotTwentyDigits, "letter O for a zero"},
      {"40602810 00000000025", "049805746", AccountCheck::NotTwentyDigits, "blank inside"},
      {" 4060281070000000002", "049805746", AccountCheck::NotTwentyDigits, "leading blank"},
      // A BIK that cannot be used: the account's own form still counts.
      {"40602810700000000025", "04980574", AccountCheck::BadBik, "BIK of 8 digits"},
      {"40602810700000000025", "", AccountCheck::BadBik, "no BIK"},
      {"40602810700000000025", "04980574A", AccountCheck::BadBik, "BIK with a letter"},
      {"4060281070000000002", "", AccountCheck::NotTwentyDigits, "short account, no BIK"},
  };
  return cases;
}

TEST(AccountKey, TableOfValidAndMistypedAccounts) {
  for (const AccountCase& c : AccountCases())
    EXPECT_EQ(CheckAccount(c.account, c.bik), c.expected) << c.what << ": " << c.account << " at " << c.bik;
}

// Every single wrong digit anywhere in the account is caught: the weights
// 7, 1 and 3 share no factor with 10.
TEST(AccountKey, EverySingleMistypedDigitIsCaught) {
  const std::string valid = "40702810900000000025";
  for (size_t position = 0; position < valid.size(); ++position) {
    for (char digit = '0'; digit <= '9'; ++digit) {
      if (digit == valid[position]) continue;
      std::string mistyped = valid;
      mistyped[position] = digit;
      EXPECT_EQ(CheckAccount(mistyped, "044514512"), AccountCheck::WrongKey) << mistyped;
    }
  }
}

TEST(AccountKey, KeyDigitMakesTheAccountValid) {
  EXPECT_EQ(AccountKeyDigit("40602810000000000025", "049805746"), 7);
  EXPECT_EQ(AccountKeyDigit("30101810000000000746", "049805000"), 8);
  EXPECT_EQ(AccountKeyDigit("4060281000000000002", "049805746"), -1);
  EXPECT_EQ(AccountKeyDigit("40602810000000000025", "0498057"), -1);
  for (const char* bik : {"044525593", "044525225", "044030786", "044525000"}) {
    std::string account = "40817810512345678901";
    account[8] = static_cast<char>('0' + AccountKeyDigit(account, bik));
    EXPECT_EQ(CheckAccount(account, bik), AccountCheck::Valid) << bik << " " << account;
  }
}

}  // namespace
}  // namespace sirta
