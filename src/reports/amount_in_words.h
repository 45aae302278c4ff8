#pragma once
// Money amounts in Russian words for payment documents:
// "Сто двадцать три руб. 45 коп.". Texts are Windows-1251.
#include <string>

#include "common/codepage.h"
#include "common/money.h"

namespace sirta {

// The form of a counted noun for the number written in `numberText` (only
// its last two characters count): one (1, 21, ...), few (2-4, 22-24, ...)
// or many (the rest, 11-14 included).
Cp1251String PluralForm(const Cp1251String& numberText, const Cp1251String& one, const Cp1251String& few,
                        const Cp1251String& many);
// A whole number given by its decimal digits, in words, first letter upper
// case; the thousands are feminine ("Одна тысяча"), every other group
// masculine.
Cp1251String NumberInWords(const Cp1251String& digits);
// Roubles in words, kopecks in figures (cut, not rounded); the sign is
// dropped.
Cp1251String AmountInWords(Money amount);

}  // namespace sirta
