#include "reports/hyphenation.h"

namespace sirta {

namespace {

// Windows-1251: А..Я 0xC0..0xDF, а..я 0xE0..0xFF, Ё 0xA8, ё 0xB8.
bool IsCyrillicLetter(unsigned char c) { return c >= 0xC0 || c == 0xA8 || c == 0xB8; }

// The letter in lower case, as an index 0..31 of а..я; ё counts as е.
int LowerIndex(unsigned char c) {
  if (c == 0xA8 || c == 0xB8) return 5;
  return (c - 0xC0) % 32;
}

bool IsVowel(unsigned char c) {
  switch (LowerIndex(c)) {
    case 0: case 5: case 8: case 14: case 19: case 27: case 29: case 30: case 31:  // а е и о у ы э ю я
      return true;
    default:
      return false;
  }
}

// й, ъ, ь stay with the letter before them.
bool IsSign(unsigned char c) {
  const int index = LowerIndex(c);
  return index == 9 || index == 26 || index == 28;
}

// Breaks of one run of Cyrillic letters [begin, end).
void RunPoints(std::string_view word, size_t begin, size_t end, std::vector<size_t>& points) {
  auto at = [&](size_t i) { return static_cast<unsigned char>(word[i]); };
  size_t previousVowel = end;
  for (size_t i = begin; i < end; ++i) {
    if (!IsVowel(at(i))) continue;
    if (previousVowel != end) {
      // the consonants between two vowels: previousVowel + 1 .. i - 1
      const size_t first = previousVowel + 1, count = i - first;
      size_t point = 0;
      size_t lastSign = end;
      for (size_t k = first; k < i; ++k)
        if (IsSign(at(k))) lastSign = k;
      if (lastSign != end)
        point = lastSign + 1;
      else if (count <= 1)
        point = first;
      else
        point = first + 1;
      // the vowel i always lies after the point, previousVowel before it
      if (point - begin >= 2 && end - point >= 2 && !IsSign(at(point))) points.push_back(point);
    }
    previousVowel = i;
  }
}

}  // namespace

bool KeepsWithLetterBefore(unsigned char c) { return IsCyrillicLetter(c) && IsSign(c); }

std::vector<size_t> HyphenationPoints(std::string_view word) {
  std::vector<size_t> points;
  size_t i = 0;
  while (i < word.size()) {
    if (!IsCyrillicLetter(static_cast<unsigned char>(word[i]))) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < word.size() && IsCyrillicLetter(static_cast<unsigned char>(word[end]))) ++end;
    RunPoints(word, i, end, points);
    i = end;
  }
  return points;
}

}  // namespace sirta
