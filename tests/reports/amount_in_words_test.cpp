/*
 * Checks the amount-in-words helpers: AmountInWords spells a Money value's roubles and prints its
 * kopecks as two figures, NumberInWords spells a digit string, and PluralForm picks one of three
 * word forms. Every produced string passes through AnsiToUtf8 before it is compared with the UTF-8
 * literals here. The parameterized suite first parses each amount with Money::Parse, so a case
 * whose text fails to parse stops at its assertion instead of comparing.
 */
#include "reports/amount_in_words.h"

#include <gtest/gtest.h>

namespace sirta {
namespace {

// One table row: the amount as text for Money::Parse and the exact UTF-8 wording expected for it.
struct AmountCase {
  const char* amount;
  const char* words;
};

class AmountInWordsTest : public ::testing::TestWithParam<AmountCase> {};

// Kopecks always print as two digits, so "21.05" ends in "05 коп." and "0.5" in "50 коп.".
TEST_P(AmountInWordsTest, WritesRoublesInWordsAndKopecksInFigures) {
  const AmountCase& c = GetParam();
  auto amount = Money::Parse(c.amount);
  // ASSERT, not EXPECT, so an empty optional is never dereferenced below; the amount text is
  // streamed to name the failing case.
  ASSERT_TRUE(amount.has_value()) << c.amount;
  EXPECT_EQ(AnsiToUtf8(AmountInWords(*amount)), c.words) << c.amount;
}

// Groups follow where Russian forms change: a last digit of 1 takes the singular, 2 to 4 the "few"
// ending, 5 and up the "many" ending, while 11 to 14 take "many" whatever their last digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, AmountInWordsTest,
    ::testing::Values(
        // zero and kopecks (cut, not rounded; the sign dropped)
        AmountCase{"0", "Ноль руб. 00 коп."}, AmountCase{"0.5", "Ноль руб. 50 коп."},
        AmountCase{"0.999", "Ноль руб. 99 коп."}, AmountCase{"0.0099", "Ноль руб. 00 коп."},
        AmountCase{"-15.2", "Пятнадцать руб. 20 коп."}, AmountCase{"21.05", "Двадцать один руб. 05 коп."},
        AmountCase{"123.45", "Сто двадцать три руб. 45 коп."},
        // units: 1, 2-4, 5-20, 11-14
        AmountCase{"1", "Один руб. 00 коп."}, AmountCase{"2", "Два руб. 00 коп."},
        AmountCase{"4", "Четыре руб. 00 коп."}, AmountCase{"5", "Пять руб. 00 коп."},
        AmountCase{"10", "Десять руб. 00 коп."}, AmountCase{"11", "Одиннадцать руб. 00 коп."},
        AmountCase{"14", "Четырнадцать руб. 00 коп."}, AmountCase{"19", "Девятнадцать руб. 00 коп."},
        AmountCase{"20", "Двадцать руб. 00 коп."}, AmountCase{"100", "Сто руб. 00 коп."},
        AmountCase{"999", "Девятьсот девяносто девять руб. 00 коп."},
        // thousands: feminine, one / few / many, teens take many
        AmountCase{"1000", "Одна тысяча руб. 00 коп."}, AmountCase{"2000", "Две тысячи руб. 00 коп."},
        AmountCase{"3000", "Три тысячи руб. 00 коп."}, AmountCase{"5000", "Пять тысяч руб. 00 коп."},
        AmountCase{"11000", "Одиннадцать тысяч руб. 00 коп."},
        AmountCase{"12000", "Двенадцать тысяч руб. 00 коп."},
        AmountCase{"14000", "Четырнадцать тысяч руб. 00 коп."},
        AmountCase{"20000", "Двадцать тысяч руб. 00 коп."},
        AmountCase{"21000", "Двадцать одна тысяча руб. 00 коп."},
        AmountCase{"22000", "Двадцать две тысячи руб. 00 коп."},
        AmountCase{"111000", "Сто одиннадцать тысяч руб. 00 коп."},
        AmountCase{"12345", "Двенадцать тысяч триста сорок пять руб. 00 коп."},
        // millions and milliards: masculine
        AmountCase{"1000000", "Один миллион руб. 00 коп."},
        AmountCase{"1001000", "Один миллион одна тысяча руб. 00 коп."},
        AmountCase{"2000000", "Два миллиона руб. 00 коп."},
        AmountCase{"5000000", "Пять миллионов руб. 00 коп."},
        AmountCase{"13000000", "Тринадцать миллионов руб. 00 коп."},
        AmountCase{"22000001", "Двадцать два миллиона один руб. 00 коп."},
        AmountCase{"1000000000", "Один миллиард руб. 00 коп."},
        AmountCase{"2000000000", "Два миллиарда руб. 00 коп."},
        AmountCase{"2147483647.99",
                   "Два миллиарда сто сорок семь миллионов четыреста восемьдесят три тысячи шестьсот сорок "
                   "семь руб. 99 коп."},
        // beyond the 32-bit rouble part the whole number is still written
        AmountCase{"5000000000", "Пять миллиардов руб. 00 коп."},
        AmountCase{"11000000000000", "Одиннадцать триллионов руб. 00 коп."}));

// Numbers are given as strings, so lengths far past 64-bit integers can be spelled.
TEST(NumberInWordsTest, LongNumbersUseEveryScaleAndNonDigitsCountAsZero) {
  EXPECT_EQ(AnsiToUtf8(NumberInWords("5000000000000000000")), "Пять квинтиллинов");
  EXPECT_EQ(AnsiToUtf8(NumberInWords("1000000000000000000000")), "Один секстиллион");
  EXPECT_EQ(AnsiToUtf8(NumberInWords("3000000000000000000000000")), "Три септиллиона");
  EXPECT_EQ(AnsiToUtf8(NumberInWords("4000000000000000")), "Четыре квадриллиона");
  // groups beyond 27 digits have no scale word
  EXPECT_EQ(AnsiToUtf8(NumberInWords("1" + std::string(27, '0'))), "Один");
  // A non-digit counts as zero: "1x" reads as 10.
  EXPECT_EQ(AnsiToUtf8(NumberInWords("1x")), "Десять");
  // An empty string and all zeros both read as zero, and the result keeps a trailing space.
  EXPECT_EQ(AnsiToUtf8(NumberInWords("")), "Ноль ");
  EXPECT_EQ(AnsiToUtf8(NumberInWords("000")), "Ноль ");
}

// Only the last two characters decide: "111" ends in "11" and takes "many", "101" ends in "01" and
// takes "one"; letters and the empty string fall to "many".
TEST(PluralFormTest, ChoosesByTheLastTwoCharacters) {
  struct Case {
    const char* number;
    const char* form;
  } cases[] = {{"1", "one"},  {"21", "one"},  {"101", "one"}, {"11", "many"},  {"111", "many"},
               {"2", "few"},  {"22", "few"},  {"34", "few"},  {"12", "many"},  {"13", "many"},
               {"14", "many"}, {"5", "many"}, {"20", "many"}, {"0", "many"},   {"ab", "many"},
               {"", "many"}};
  // The number is streamed on failure so the report names the case.
  for (const auto& c : cases) EXPECT_EQ(PluralForm(c.number, "one", "few", "many"), c.form) << c.number;
}

}  // namespace
}  // namespace sirta
