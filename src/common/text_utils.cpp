/*
 * Text helpers for Windows-1251 strings: padding, trimming, replacing, case folding, Latin
 * transliteration, money and GUID text, and XML output. Case folding and transliteration use
 * 256-entry tables built once on first use, so each byte maps in a single lookup. PadRight and
 * Transliterate cut their results to 255 bytes. The XML helpers escape a value only when a quick
 * scan finds something to escape, and they end each element line with CRLF.
 */
#include "common/text_utils.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <random>

namespace sirta {

namespace {

// Cap on the results of PadRight and Transliterate.
constexpr std::size_t kShortTextLimit = 255;

// The upper case of all 256 Windows-1251 bytes, built from the code page's
// Unicode mapping so that every Cyrillic letter (Ё, Ў, Ї, ...) is covered.
struct CaseTables {
  std::array<unsigned char, 256> upper{};
  CaseTables() {
    for (int b = 0; b < 256; ++b) {
      upper[b] = static_cast<unsigned char>(b);
    }
    // Each byte goes to Unicode and is raised by range: Latin a–z and Cyrillic а–я go down by
    // 0x20, ѐ–џ by 0x50, and ґ becomes Ґ. It then comes back to Windows-1251; for example ё,
    // U+0451, becomes U+0401, Ё. A byte whose capital is not in the code page keeps its own value.
    for (int b = 0; b < 256; ++b) {
      char32_t code = AnsiToUnicode(static_cast<unsigned char>(b));
      char32_t upperCode = code;
      if (code >= U'a' && code <= U'z') upperCode = code - 0x20;
      else if (code >= 0x430 && code <= 0x44F) upperCode = code - 0x20;
      else if (code >= 0x450 && code <= 0x45F) upperCode = code - 0x50;
      else if (code == 0x491) upperCode = 0x490;  // ґ
      if (upperCode == code) continue;
      int upperByte = UnicodeToAnsi(upperCode);
      if (upperByte < 0) continue;
      upper[b] = static_cast<unsigned char>(upperByte);
    }
  }
};

const CaseTables& Cases() {
  static const CaseTables tables;
  return tables;
}

// Latin spelling of every byte; bytes that are not Russian letters map to
// themselves.
struct TransliterationTable {
  std::array<std::string, 256> latin;
  TransliterationTable() {
    for (int b = 0; b < 256; ++b) latin[b] = std::string(1, static_cast<char>(b));
    static const char* const kLower[] = {"a", "b", "v", "g",  "d",  "e",  "yo",   "zh", "z", "i", "y",
                                         "k", "l", "m", "n",  "o",  "p",  "r",    "s",  "t", "u", "f",
                                         "kh", "ts", "ch", "sh", "shch", "", "y", "", "e", "yu", "ya"};
    static const char* const kUpper[] = {"A", "B", "V", "G",  "D",  "E",  "Yo",   "Zh", "Z", "I", "Y",
                                         "K", "L", "M", "N",  "O",  "P",  "R",    "S",  "T", "U", "F",
                                         "Kh", "Ts", "Ch", "Sh", "Shch", "", "Y", "", "E", "Yu", "Ya"};
    const Cp1251String lowerAlphabet = Win1251("абвгдеёжзийклмнопрстуфхцчшщьыъэюя");
    const Cp1251String upperAlphabet = Win1251("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЬЫЪЭЮЯ");
    // The i-th letter of either alphabet takes the i-th spelling, so the two alphabets and the two
    // lists must keep the same order and length; ь and ъ are spelled as nothing.
    for (std::size_t i = 0; i < lowerAlphabet.size(); ++i) {
      latin[static_cast<unsigned char>(lowerAlphabet[i])] = kLower[i];
      latin[static_cast<unsigned char>(upperAlphabet[i])] = kUpper[i];
    }
  }
};

bool NeedsEscaping(const Cp1251String& value, bool attribute) {
  for (char c : value) {
    unsigned char u = static_cast<unsigned char>(c);
    // Makes the same tests as Escaped, so a value that passes here would also come out of Escaped
    // unchanged, and that copy can be skipped.
    if (c == '&' || c == '<' || c == '>' || (attribute && c == '"') || (u < 0x20 && c != '\t') || u == 0x98)
      return true;
  }
  return false;
}

Cp1251String Escaped(const Cp1251String& value, bool attribute) {
  if (!NeedsEscaping(value, attribute)) return value;
  Cp1251String out;
  out.reserve(value.size() + 16);
  for (char c : value) {
    unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (attribute) out += "&quot;";
        else out += c;
        break;
      default:
        // XML 1.0 allows no control characters but TAB, CR and LF; CR and LF
        // inside a value would break the one-item-per-line layout, so they
        // go as well.
        if (u < 0x20 && c != '\t') break;
        // 0x98 is no character in Windows-1251: a parser would reject the
        // whole file for it.
        out += u == 0x98 ? '?' : c;
    }
  }
  return out;
}

}  // namespace

Cp1251String PadRight(const Cp1251String& text, int width, char fill) {
  // The result is exactly width bytes, with the text cut or filled on the right, and never more
  // than 255; width 300 on "ab" gives the 2 letters and 253 fill bytes.
  if (width <= 0) return Cp1251String();
  std::size_t size = static_cast<std::size_t>(width);
  Cp1251String out = text.size() >= size ? text.substr(0, size) : text + Cp1251String(size - text.size(), fill);
  if (out.size() > kShortTextLimit) out.resize(kShortTextLimit);
  return out;
}

Cp1251String PadLeft(const Cp1251String& text, int width, char fill) {
  if (width <= 0) return Cp1251String();
  std::size_t size = static_cast<std::size_t>(width);
  // Unlike PadRight, no 255-byte cap is applied here.
  if (text.size() >= size) return text.substr(0, size);
  return Cp1251String(size - text.size(), fill) + text;
}

Cp1251String RepeatChar(char character, int count) {
  if (count <= 0) return Cp1251String();
  return Cp1251String(static_cast<std::size_t>(count), character);
}

Cp1251String Spaces(int count) { return RepeatChar(' ', count); }

Cp1251String ReplaceCharWith(const Cp1251String& text, char find, char replacement) {
  Cp1251String out = text;
  for (char& c : out)
    if (c == find) c = replacement;
  return out;
}

Cp1251String ReplaceAll(const Cp1251String& text, const Cp1251String& find, const Cp1251String& replacement) {
  // An empty search text, or a replacement equal to it, returns the text untouched.
  if (find.empty() || find == replacement) return text;
  Cp1251String out = text;
  // A replacement that contains the searched text would be found again for
  // ever; then one left-to-right pass is all that can be done.
  const bool repeatable = replacement.find(find) == Cp1251String::npos;
  std::size_t from = 0;
  // Repeatable example: "aaab" with "ab" → "b" matches at 2, then 1, then 0, each search stepping
  // back find.size()-1 bytes, giving "aab", "ab", "b".
  while (out.size() >= find.size()) {
    std::size_t position = out.find(find, from);
    if (position == Cp1251String::npos) break;
    out.replace(position, find.size(), replacement);
    // Every search starts over from the beginning; text before the point
    // where a new occurrence could overlap the replacement has been searched
    // already and has not changed.
    if (repeatable)
      from = position >= find.size() - 1 ? position - (find.size() - 1) : 0;
    else
      from = position + replacement.size();
  }
  return out;
}

std::string MoneyText(Money amount) {
  const std::int64_t ticks = amount.Ticks();
  const bool negative = ticks < 0;
  // Negating as unsigned keeps the smallest int64 value from overflowing.
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(ticks) : static_cast<std::uint64_t>(ticks);
  // Two decimals are kept; an exact tie of the two dropped ones goes away
  // from zero.
  std::uint64_t kopecks = magnitude / 100 + (magnitude % 100 >= 50 ? 1 : 0);
  // Ticks are hundredths of a kopeck here: 12345 gives 123 kopecks and "1.23"; -150 gives 2
  // kopecks and "-0.02".
  std::string fraction = std::to_string(kopecks % 100);
  if (fraction.size() < 2) fraction.insert(0, 1, '0');
  std::string out = std::to_string(kopecks / 100) + "." + fraction;
  // An amount that rounds to zero prints as "0.00" without a sign; -49 ticks is one such case.
  if (negative && kopecks != 0) out.insert(0, 1, '-');
  return out;
}

Cp1251String StripTrailingSlash(const Cp1251String& text) {
  // Only the last byte is dropped, so a path that ends in two separators keeps one of them.
  if (!text.empty() && (text.back() == '\\' || text.back() == '/')) return text.substr(0, text.size() - 1);
  return text;
}

Cp1251String QuotedForMessage(const Cp1251String& text, size_t limit) {
  Cp1251String out = "\"";
  out.append(text, 0, std::min(text.size(), limit));
  // Starts at 1 to keep the opening quote; control bytes such as line breaks become spaces. Limit
  // 3 on "abcdef" gives "abc…" in quotes.
  for (size_t i = 1; i < out.size(); ++i)
    if (static_cast<unsigned char>(out[i]) < 32) out[i] = ' ';
  if (text.size() > limit) out += '\x85';  // "…" in Windows-1251
  return out + "\"";
}

Cp1251String Trim(const Cp1251String& text) { return Cp1251String(Trimmed(text, Blanks::AndControls)); }

Cp1251String TrimRight(const Cp1251String& text) { return Cp1251String(TrimmedRight(text, Blanks::AndControls)); }

void TrimInPlace(Cp1251String& text) {
  const std::string_view kept = Trimmed(text, Blanks::AndControls);
  const std::size_t begin = static_cast<std::size_t>(kept.data() - text.data());
  // The tail is erased first so that begin, measured in the untouched string, still marks where
  // the kept text starts.
  text.erase(begin + kept.size());
  text.erase(0, begin);
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

bool SameAsciiName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

Cp1251String Transliterate(const Cp1251String& text) {
  static const TransliterationTable table;
  Cp1251String out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    out += table.latin[static_cast<unsigned char>(c)];
    // One letter can spell as up to four Latin letters, so the loop stops once 255 is reached and
    // the line below cuts the result back to that cap.
    if (out.size() >= kShortTextLimit) break;
  }
  if (out.size() > kShortTextLimit) out.resize(kShortTextLimit);
  return out;
}

Cp1251String UpperCase(const Cp1251String& text) {
  Cp1251String out = text;
  UpperCaseInPlace(out);
  return out;
}

void UpperCaseInPlace(Cp1251String& text) {
  // One table lookup per byte; the table is built on the first call from any function that uses
  // it.
  const auto& upper = Cases().upper;
  for (char& c : text) c = static_cast<char>(upper[static_cast<unsigned char>(c)]);
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto& upper = Cases().upper;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper[static_cast<unsigned char>(a[i])] != upper[static_cast<unsigned char>(b[i])]) return false;
  return true;
}

std::string NewGuidText() {
  static std::mutex mutex;
  // The engine is seeded once, on the first call, from eight random_device draws; the mutex keeps
  // threads from using the shared engine at the same time.
  static std::mt19937_64 engine = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }();
  std::array<unsigned char, 16> bytes{};
  {
    std::lock_guard<std::mutex> lock(mutex);
    std::uint64_t high = engine();
    std::uint64_t low = engine();
    // Bytes are taken lowest first from each of the two 64-bit draws.
    for (int i = 0; i < 8; ++i) {
      bytes[i] = static_cast<unsigned char>(high >> (8 * i));
      bytes[8 + i] = static_cast<unsigned char>(low >> (8 * i));
    }
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4: random
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(36);
  // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping: 36 characters in upper-case
  // hex.
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0x0F];
  }
  return out;
}

// Attribute values also turn double quotes into &quot;.
Cp1251String XmlAttributeValue(const Cp1251String& value) { return Escaped(value, true); }

void XmlElement(Cp1251String& buffer, const Cp1251String& tag, const Cp1251String& value) {
  buffer += '<';
  buffer += tag;
  buffer += '>';
  // In element text a double quote stays as it is; a new copy is made only when something needs
  // escaping.
  if (NeedsEscaping(value, false)) buffer += Escaped(value, false);
  else buffer += value;
  buffer += "</";
  buffer += tag;
  buffer += ">\r\n";
}

void XmlTag(Cp1251String& buffer, const Cp1251String& tag) {
  buffer += '<';
  // The tag text is written as given, with nothing escaped.
  buffer += tag;
  buffer += ">\r\n";
}

}  // namespace sirta
