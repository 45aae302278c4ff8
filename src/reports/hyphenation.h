#pragma once
// Where a Russian word may be broken at the end of a line with a hyphen.
#include <string_view>
#include <vector>

namespace sirta {

// Positions p inside the Windows-1251 text at which it may be broken, the
// hyphen printed after word[p - 1] and word[p] carried to the next line.
// Breaks fall between syllables of a run of Cyrillic letters: between two
// vowels, before a single consonant, after the first of several consonants,
// after й, ь or ъ (never before them); every part keeps a vowel and at least
// two letters. Nothing else (digits, Latin letters, signs) is broken here.
std::vector<size_t> HyphenationPoints(std::string_view word);

// й, ь, ъ (either case): letters that never begin a carried part.
bool KeepsWithLetterBefore(unsigned char c);

}  // namespace sirta
