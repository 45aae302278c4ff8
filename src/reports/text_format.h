#pragma once
// The line syntax shared by the template and prepared-report files: a line is
// a keyword followed by blank-separated words; a word is bare, key=value, or
// a quoted text with \" and \\ as the only escapes. Lines end in CR LF when
// written; LF alone is accepted when read.
#include <charconv>
#include <map>
#include <string>
#include <vector>

#include "common/codepage.h"

namespace sirta::textformat {

// A quoted text: "..." with \" and \\ escaped.
Cp1251String Quote(const Cp1251String& text);
// The shortest text that reads back as the same double.
std::string Number(double value);

struct Line {
  int number = 0;                    // 1-based line in the file
  std::string keyword;
  std::vector<std::string> words;    // bare words and unquoted texts, in order
  std::map<std::string, std::string> values;  // key=value words
  std::vector<Cp1251String> texts;   // quoted texts, in order
};

// Splits a file into lines (blank lines and lines starting with "#" skipped).
// Raises SirtaError naming the line for an unterminated quote.
std::vector<Line> ParseLines(const Cp1251String& text, const Cp1251String& what);

// Reading values of a line; each raises SirtaError naming what and the line.
class LineReader {
 public:
  LineReader(const Line& line, const Cp1251String& what) : line_(line), what_(what) {}
  int Integer(const std::string& key, int minimum, int maximum) const;
  int IntegerOr(const std::string& key, int fallback, int minimum, int maximum) const;
  double Real(const std::string& key, double minimum, double maximum) const;
  std::string Word(const std::string& key, const std::string& fallback) const;
  bool Has(const std::string& flag) const;  // a bare word
  Cp1251String Text(size_t index) const;    // a quoted text
  [[noreturn]] void Fail(const std::string& reason) const;

 private:
  const Line& line_;
  const Cp1251String& what_;
};

}  // namespace sirta::textformat
