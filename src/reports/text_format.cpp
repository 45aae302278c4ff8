/*
 * Reads and writes the line syntax of the template and prepared-report files. Quote and Number
 * produce texts that ParseLines and LineReader read back unchanged. ParseLines turns a whole file
 * into Line records, and a LineReader then takes typed values out of one record, raising
 * SirtaError with the file's name and line number through FailAt.
 */
#include "reports/text_format.h"

#include <algorithm>
#include <cmath>

#include "common/errors.h"

namespace sirta::textformat {

// Escaping only the quote and the backslash is enough, because ParseLines takes any character
// after a backslash as it is: a"b\c is written as "a\"b\\c".
Cp1251String Quote(const Cp1251String& text) {
  Cp1251String out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// The shortest round-trip form means 0.1 is written as 0.1, and Real reads it back as the same
// double.
std::string Number(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

namespace {

[[noreturn]] void FailAt(const Cp1251String& what, int line, const std::string& reason) {
  throw SirtaError(what + Win1251(": ошибка в строке ") + std::to_string(line) + " (" + reason + ")");
}

}  // namespace

// Line numbers count every line, blank and comment lines included, so an error names the line a
// person sees; a final line break adds no empty line.
std::vector<Line> ParseLines(const Cp1251String& text, const Cp1251String& what) {
  std::vector<Line> lines;
  size_t position = 0;
  int number = 0;
  while (position < text.size()) {
    size_t end = text.find('\n', position);
    if (end == std::string::npos) end = text.size();
    std::string raw = text.substr(position, end - position);
    position = end + 1;
    ++number;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    size_t i = 0;
    auto skipBlanks = [&] {
      while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t')) ++i;
    };
    skipBlanks();
    // "#" starts a comment only as the first non-blank character; later on a line it is part of a
    // word.
    if (i == raw.size() || raw[i] == '#') continue;
    Line line;
    line.number = number;
    bool first = true;
    while (i < raw.size()) {
      if (raw[i] == '"') {
        Cp1251String quoted;
        ++i;
        bool closed = false;
        while (i < raw.size()) {
          char c = raw[i++];
          if (c == '\\' && i < raw.size()) {
            quoted += raw[i++];
          } else if (c == '"') {
            closed = true;
            break;
          } else {
            quoted += c;
          }
        }
        // The unclosed-quote check runs first, so a line that opens with an unclosed quote reports
        // the quote.
        if (!closed) FailAt(what, number, Win1251("незакрытая кавычка"));
        if (first) FailAt(what, number, Win1251("строка должна начинаться с ключевого слова"));
        line.texts.push_back(std::move(quoted));
      } else {
        size_t start = i;
        while (i < raw.size() && raw[i] != ' ' && raw[i] != '\t') ++i;
        std::string word = raw.substr(start, i - start);
        if (first) {
          line.keyword = word;
        } else if (auto eq = word.find('='); eq != std::string::npos) {
          line.values[word.substr(0, eq)] = word.substr(eq + 1);
        } else {
          line.words.push_back(word);
        }
      }
      first = false;
      skipBlanks();
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

void LineReader::Fail(const std::string& reason) const { FailAt(what_, line_.number, reason); }

// from_chars takes no leading "+" or blanks, and the whole value must be used, so "12x" and "+5"
// fail; both limits are inclusive.
int LineReader::Integer(const std::string& key, int minimum, int maximum) const {
  auto it = line_.values.find(key);
  if (it == line_.values.end()) Fail(Win1251("нет значения ") + key);
  int value = 0;
  const std::string& text = it->second;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value < minimum || value > maximum)
    Fail(Win1251("неверное значение ") + key);
  return value;
}

// Only an absent key gives the fallback, without the range check; a value that is present but
// malformed still fails.
int LineReader::IntegerOr(const std::string& key, int fallback, int minimum, int maximum) const {
  return line_.values.count(key) ? Integer(key, minimum, maximum) : fallback;
}

double LineReader::Real(const std::string& key, double minimum, double maximum) const {
  auto it = line_.values.find(key);
  if (it == line_.values.end()) Fail(Win1251("нет значения ") + key);
  double value = 0;
  const std::string& text = it->second;
  // from_chars also reads "inf" and "nan", which isfinite then turns away.
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value) ||
      value < minimum || value > maximum)
    Fail(Win1251("неверное значение ") + key);
  return value;
}

std::string LineReader::Word(const std::string& key, const std::string& fallback) const {
  auto it = line_.values.find(key);
  // A key written as "key=" gives the empty text, not the fallback.
  return it == line_.values.end() ? fallback : it->second;
}

bool LineReader::Has(const std::string& flag) const {
  // Only bare words count; a key=value word with that name does not.
  return std::find(line_.words.begin(), line_.words.end(), flag) != line_.words.end();
}

Cp1251String LineReader::Text(size_t index) const {
  if (index >= line_.texts.size()) Fail(Win1251("нет текста в кавычках"));
  return line_.texts[index];
}

}  // namespace sirta::textformat
