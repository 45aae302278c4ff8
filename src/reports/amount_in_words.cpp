/*
 * Spells whole numbers and rouble amounts out in Russian words. Words builds every word once;
 * NumberInWords walks the digits left to right, choosing each digit's word by its place in a group
 * of three and adding a scale word after each non-zero group; AmountInWords feeds it the rouble
 * part and appends the kopecks in figures.
 */
#include "reports/amount_in_words.h"

#include <array>
#include <cstdint>

#include "common/text_utils.h"

namespace sirta {

namespace {

// Every word carries its trailing blank; an empty entry adds nothing.
struct Words {
  // Indexed by digit; tens[1] is empty since 10..19 come from teens, and unitsMasculine holds only
  // 0..2, while units gives the feminine одна, две.
  std::array<Cp1251String, 10> hundreds, tens, teens, unitsMasculine, units;
  // By the number of digits after the group: 3, 6, ... 24 -> rows 0..7.
  std::array<std::array<Cp1251String, 3>, 8> scales;
  Cp1251String zero, roubles, kopecks;

  Words() {
    const char* h[] = {"", "сто ", "двести ", "триста ", "четыреста ", "пятьсот ", "шестьсот ", "семьсот ",
                       "восемьсот ", "девятьсот "};
    const char* t[] = {"", "", "двадцать ", "тридцать ", "сорок ", "пятьдесят ", "шестьдесят ", "семьдесят ",
                       "восемьдесят ", "девяносто "};
    const char* n[] = {"десять ", "одиннадцать ", "двенадцать ", "тринадцать ", "четырнадцать ",
                       "пятнадцать ", "шестнадцать ", "семнадцать ", "восемнадцать ", "девятнадцать "};
    const char* m[] = {"", "один ", "два "};
    const char* u[] = {"", "одна ", "две ", "три ", "четыре ", "пять ", "шесть ", "семь ", "восемь ", "девять "};
    for (int d = 0; d < 10; ++d) {
      hundreds[d] = Win1251(h[d]);
      tens[d] = Win1251(t[d]);
      teens[d] = Win1251(n[d]);
      units[d] = Win1251(u[d]);
      if (d < 3) unitsMasculine[d] = Win1251(m[d]);
    }
    // The many form of the quintillions is kept as the payroll system
    // writes it.
    const char* s[8][3] = {{"тысяча ", "тысячи ", "тысяч "},
                           {"миллион ", "миллиона ", "миллионов "},
                           {"миллиард ", "миллиарда ", "миллиардов "},
                           {"триллион ", "триллиона ", "триллионов "},
                           {"квадриллион ", "квадриллиона ", "квадриллионов "},
                           {"квинтиллион ", "квинтиллиона ", "квинтиллинов "},
                           {"секстиллион ", "секстиллиона ", "секстиллионов "},
                           {"септиллион ", "септиллиона ", "септиллионов "}};
    for (int row = 0; row < 8; ++row)
      for (int form = 0; form < 3; ++form) scales[row][form] = Win1251(s[row][form]);
    zero = Win1251("ноль ");
    roubles = Win1251("руб. ");
    kopecks = Win1251(" коп.");
  }
};

// Built on first use, once even with several threads, then shared.
const Words& TheWords() {
  static const Words words;
  return words;
}

// A non-digit reads as 0.
int DigitAt(const Cp1251String& text, std::size_t index) {
  char c = text[index];
  return c >= '0' && c <= '9' ? c - '0' : 0;
}

}  // namespace

Cp1251String PluralForm(const Cp1251String& numberText, const Cp1251String& one, const Cp1251String& few,
                        const Cp1251String& many) {
  // "112" keeps "12": a = 12 and r = 2, but 12..14 give many; "22" gives few and "21" one; an
  // empty or non-digit tail counts as 0, so many.
  Cp1251String tail = numberText.size() > 2 ? numberText.substr(numberText.size() - 2) : numberText;
  int a = 0;
  bool number = !tail.empty();
  for (char c : tail) {
    if (c < '0' || c > '9') number = false;
    else a = a * 10 + (c - '0');
  }
  if (!number) a = 0;
  const int r = a % 10;
  if (r == 1 && a != 11) return one;
  if (r >= 2 && r <= 4 && (a < 12 || a > 14)) return few;
  return many;
}

Cp1251String NumberInWords(const Cp1251String& digits) {
  const Words& words = TheWords();
  Cp1251String s = digits;
  const std::size_t n = s.size();
  Cp1251String result;
  result.reserve(96);
  int count = 0;  // non-zero digits seen in the current group of three
  for (std::size_t p = 1; p <= n; ++p) {
    const int d = DigitAt(s, p - 1);
    const std::size_t after = n - p;  // digits that follow this one
    // The digit's place counted from the right, starting at 1: in "123" the 1 is at place 3
    // (hundreds) and the 3 at place 1 (units).
    switch ((n - p + 1) % 3) {
      case 0:  // hundreds
        result += words.hundreds[d];
        if (d > 0) ++count;
        break;
      case 2:  // tens
        // A 1 in the tens takes the next digit's teen word and zeroes that digit, so the units
        // step adds nothing and the scale takes many: "11000" gives "одиннадцать тысяч".
        if (d == 1) {
          result += words.teens[p < n ? DigitAt(s, p) : 0];
          // A group of 11 to 19 counts as ending in 0 for its scale word.
          if (p < n) s[p] = '0';
        } else {
          result += words.tens[d];
        }
        if (d > 0) ++count;
        break;
      default: {  // units: the last digit of a group
        if (d > 0) ++count;
        // after == 3 is the thousands group, whose 1 and 2 are feminine.
        if (d <= 2 && after != 3) result += words.unitsMasculine[d];
        else result += words.units[d];
        // count > 0 keeps an all-zero group silent: "1000000" names no thousands. after 3 picks
        // row 0 and 24 row 7; groups further left get no scale word.
        if (count > 0 && after % 3 == 0 && after >= 3 && after <= 24) {
          // The plural form by the group's last digit, as PluralForm picks it.
          const auto& scale = words.scales[after / 3 - 1];
          result += scale[d == 1 ? 0 : (d >= 2 && d <= 4 ? 1 : 2)];
        }
        count = 0;
      }
    }
  }
  std::size_t end = result.size();
  while (end > 0 && static_cast<unsigned char>(result[end - 1]) <= ' ') --end;
  result.resize(end);
  std::size_t begin = 0;
  while (begin < result.size() && static_cast<unsigned char>(result[begin]) <= ' ') ++begin;
  result.erase(0, begin);
  // No digits or all zeros leave nothing; the zero word, set after the trimming, keeps its
  // trailing blank.
  if (result.empty()) result = words.zero;
  result[0] = UpperCase(Cp1251String(1, result[0]))[0];
  return result;
}

Cp1251String AmountInWords(Money amount) {
  const Words& words = TheWords();
  const std::int64_t ticks = amount.Ticks();
  // Negating as unsigned handles the most negative int64_t, whose signed negation would overflow.
  const std::uint64_t magnitude = ticks < 0 ? 0 - static_cast<std::uint64_t>(ticks) : static_cast<std::uint64_t>(ticks);
  // The whole rouble part is written, also beyond the 32-bit range.
  const std::uint64_t roubles = magnitude / Money::kScale;
  // Kopecks are cut, not rounded, then written as two digits: 5 gives "05".
  const auto kopecks = static_cast<unsigned>((magnitude % Money::kScale) / 100);
  Cp1251String text = NumberInWords(std::to_string(roubles));
  // Only "Ноль " keeps its blank, so 0 gives "Ноль руб. 00 коп."; every other text gets one added.
  if (text.back() != ' ') text += ' ';
  text += words.roubles;
  text += static_cast<char>('0' + kopecks / 10);
  text += static_cast<char>('0' + kopecks % 10);
  text += words.kopecks;
  return text;
}

}  // namespace sirta
