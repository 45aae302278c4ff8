#pragma once
// Small text operations on Windows-1251 texts (one byte per character).
#include <cstddef>
#include <string>
#include <string_view>

#include "common/codepage.h"
#include "common/money.h"

namespace sirta {

Cp1251String PadRight(const Cp1251String& text, int width, char fill);  // result at most 255
Cp1251String PadLeft(const Cp1251String& text, int width, char fill);
Cp1251String RepeatChar(char character, int count);
Cp1251String Spaces(int count);
Cp1251String ReplaceCharWith(const Cp1251String& text, char find, char replacement);
Cp1251String ReplaceAll(const Cp1251String& text, const Cp1251String& find, const Cp1251String& replacement);
// Two decimals, ".", no grouping; an exact tie of the dropped decimals is
// rounded away from zero.
std::string MoneyText(Money amount);
Cp1251String StripTrailingSlash(const Cp1251String& text);
// Text that a user or a file gave, in quotes for a message: control
// characters shown as blanks and anything beyond `limit` characters cut off
// with "…", so that a huge value cannot flood the message.
Cp1251String QuotedForMessage(const Cp1251String& text, size_t limit = 80);
// What a trim takes away at the ends of a text: blanks and control
// characters (Delphi's Trim); the blanks and NULs that pad an xBase field;
// blanks and tabs (a settings line, a typed number); blanks alone.
enum class Blanks { AndControls, AndNuls, AndTabs, Only };

constexpr bool IsTrimmable(char c, Blanks blanks) {
  switch (blanks) {
    case Blanks::AndControls: return static_cast<unsigned char>(c) <= ' ';
    case Blanks::AndNuls: return c == ' ' || c == '\0';
    case Blanks::AndTabs: return c == ' ' || c == '\t';
    case Blanks::Only: return c == ' ';
  }
  return false;
}
// Views of the text without those characters at the start, the end or both.
constexpr std::string_view TrimmedLeft(std::string_view text, Blanks blanks) {
  std::size_t begin = 0;
  while (begin < text.size() && IsTrimmable(text[begin], blanks)) ++begin;
  return text.substr(begin);
}
constexpr std::string_view TrimmedRight(std::string_view text, Blanks blanks) {
  std::size_t end = text.size();
  while (end > 0 && IsTrimmable(text[end - 1], blanks)) --end;
  return text.substr(0, end);
}
constexpr std::string_view Trimmed(std::string_view text, Blanks blanks) {
  return TrimmedLeft(TrimmedRight(text, blanks), blanks);
}
// Blanks and control characters removed at both ends (Delphi's Trim).
Cp1251String Trim(const Cp1251String& text);
Cp1251String TrimRight(const Cp1251String& text);
// The same, the text trimmed where it is, without a copy.
void TrimInPlace(Cp1251String& text);

// Latin letters to upper case, every other byte as it is: names of fields,
// functions, bands and settings, which are ASCII whatever the code page.
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
std::string AsciiUpper(std::string_view text);
// Whether two names are the same, Latin letters compared in either case.
bool SameAsciiName(std::string_view a, std::string_view b);
// Cyrillic letters to Latin; result cut to 255.
Cp1251String Transliterate(const Cp1251String& text);
// Upper case of Windows-1251 letters, Cyrillic included.
Cp1251String UpperCase(const Cp1251String& text);
// The same, the text changed where it is (untouched when it has no letter to change).
void UpperCaseInPlace(Cp1251String& text);
// Whether two texts are the same but for the case of their letters.
bool SameIgnoringCase(std::string_view a, std::string_view b);
// A new random GUID, 8-4-4-4-12 upper-case hexadecimal, no braces.
std::string NewGuidText();

// XML lines of the exchange file: one item per line, CR LF.
// Element values have "&", "<", ">" escaped; control bytes other than TAB
// are dropped. A value that needs none of it is written byte for byte.
void XmlElement(Cp1251String& buffer, const Cp1251String& tag, const Cp1251String& value);
// "<" tag ">" CR LF; the tag (with its attributes) is written as given.
void XmlTag(Cp1251String& buffer, const Cp1251String& tag);
// An attribute value with "&", "<", ">", '"' escaped and control bytes
// other than TAB dropped.
Cp1251String XmlAttributeValue(const Cp1251String& value);

}  // namespace sirta
