#pragma once
// Line breaking of the report engine: a text cut into the lines of a field.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "reports/font_metrics.h"
#include "reports/hyphenation.h"

namespace sirta::report_parts {

// WrapText's lines handed to emit(std::string_view) one by one, without a
// string of their own.
template <class Emit>
void WrapLines(std::string_view text, double width, double sizePoints, bool bold, const FontMetrics& metrics,
               bool* brokeWord, Emit&& emit) {
  if (brokeWord) *brokeWord = false;
  // Character widths looked up once, only for the characters the text
  // holds (a cell has a few of the 256) and the hyphen; every character is
  // measured once more at most, so a text of any length wraps in time
  // linear in its length.
  std::array<bool, 256> present{};
  if (text.size() >= present.size())
    present.fill(true);
  else
    for (unsigned char c : text) present[c] = true;
  present['-'] = true;
  std::array<double, 256> widths;  // set where present
  for (size_t c = 0; c < widths.size(); ++c)
    if (present[c]) widths[c] = metrics.CharWidth(static_cast<unsigned char>(c), sizePoints, bold);
  auto measure = [&](size_t from, size_t to) {
    double sum = 0;
    for (size_t k = from; k < to; ++k) sum += widths[static_cast<unsigned char>(text[k])];
    return sum;
  };
  const double room = width + 1e-9;
  if (measure(0, text.size()) <= room) return emit(text);  // the common case: one line

  bool emitted = false;
  Cp1251String line, piece;
  double lineWidth = 0;
  size_t i = 0;
  while (i < text.size()) {
    // the next word with the blanks in front of it
    size_t wordStart = text.find_first_not_of(' ', i);
    if (wordStart == std::string::npos) {
      line.append(text, i, std::string::npos);  // trailing blanks stay with the line
      break;
    }
    size_t wordEnd = text.find(' ', wordStart);
    if (wordEnd == std::string::npos) wordEnd = text.size();
    const double blanksWidth = measure(i, wordStart), wordWidth = measure(wordStart, wordEnd);
    if (lineWidth + blanksWidth + wordWidth <= room) {
      line.append(text, i, wordEnd - i);
      lineWidth += blanksWidth + wordWidth;
      i = wordEnd;
      continue;
    }
    i = wordEnd;
    if (!line.empty()) {
      emit(std::string_view(line));
      emitted = true;
      line.clear();
    }
    if (wordWidth <= room) {
      line.assign(text, wordStart, wordEnd - wordStart);
      lineWidth = wordWidth;
      continue;
    }
    // A word wider than the line: broken between syllables with a hyphen,
    // after a hyphen of its own, else (digits, a syllable wider than the
    // line) between characters.
    if (brokeWord) *brokeWord = true;
    const std::string_view word(text.data() + wordStart, wordEnd - wordStart);
    std::vector<size_t> points = HyphenationPoints(word);
    size_t nextPoint = 0;
    size_t start = 0;
    double rest = wordWidth;
    while (rest > room) {
      size_t take = 0, breakAt = 0;
      bool withHyphen = false;
      double taken = 0, takenAtBreak = 0;
      while (start + take < word.size()) {
        const double next = widths[static_cast<unsigned char>(word[start + take])];
        if (take > 0 && taken + next > room) break;
        taken += next;
        ++take;
        const size_t end = start + take;
        while (nextPoint < points.size() && points[nextPoint] < end) ++nextPoint;
        if (nextPoint < points.size() && points[nextPoint] == end && taken + widths[static_cast<unsigned char>('-')] <= room) {
          breakAt = end, withHyphen = true, takenAtBreak = taken;
        } else if (word[end - 1] == '-' && end < word.size()) {
          breakAt = end, withHyphen = false, takenAtBreak = taken;
        }
      }
      if (breakAt == 0) {
        // between characters, but a single character is not left behind
        // alone and й, ь, ъ are not carried over
        breakAt = start + take, takenAtBreak = taken;
        while (breakAt - start > 1 && breakAt < word.size() &&
               (word.size() - breakAt == 1 || KeepsWithLetterBefore(static_cast<unsigned char>(word[breakAt])))) {
          --breakAt;
          takenAtBreak -= widths[static_cast<unsigned char>(word[breakAt])];
        }
      }
      piece.assign(word.substr(start, breakAt - start));
      if (withHyphen) piece += '-';
      emit(std::string_view(piece));
      emitted = true;
      rest -= takenAtBreak;
      start = breakAt;
      nextPoint = static_cast<size_t>(std::upper_bound(points.begin(), points.end(), start) - points.begin());
    }
    line.assign(word.substr(start));
    lineWidth = rest;
  }
  if (!line.empty() || !emitted) emit(std::string_view(line));
}

}  // namespace sirta::report_parts
