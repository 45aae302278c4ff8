/*
 * Each test drives helpers over single-byte Windows-1251 text, mostly from tables of input and
 * expected output. The Cyrillic literals pass through Win1251 first, so the helpers see the same
 * bytes as the program's data. Several cases fix limits the callers rely on: 255-character
 * results, two-decimal money text and CRLF-ended XML lines.
 */
#include "common/text_utils.h"

#include <gtest/gtest.h>

#include <set>

#include "common/errors.h"

namespace sirta {
namespace {

// Both pads cut a text that is longer than the width down to its first characters, so "123456" at
// width 3 gives "123" either way. A width of zero or below gives an empty result.
TEST(TextUtilsTest, PaddingCutsAndFills) {
  struct Case {
    std::string text;
    int width;
    char fill;
    std::string right, left;
  } cases[] = {
      {"12", 5, '0', "12000", "00012"}, {"123456", 3, ' ', "123", "123"}, {"7", 3, '0', "700", "007"},
      {"12345", 3, '0', "123", "123"},  {"abc", 3, ' ', "abc", "abc"},    {"abc", 0, ' ', "", ""},
      {"abc", -2, ' ', "", ""},         {"", 2, '*', "**", "**"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PadRight(c.text, c.width, c.fill), c.right) << c.text << " " << c.width;
    EXPECT_EQ(PadLeft(c.text, c.width, c.fill), c.left) << c.text << " " << c.width;
  }
  // PadRight keeps at most 255 characters, PadLeft has no such limit.
  EXPECT_EQ(PadRight("x", 300, '.').size(), 255u);
  // The 255 cap also applies when the text itself is already longer than the requested width.
  EXPECT_EQ(PadRight(std::string(400, 'y'), 300, '.').size(), 255u);
  EXPECT_EQ(PadLeft("x", 300, '.').size(), 300u);
}

// A count of zero or below yields an empty string, not an error.
TEST(TextUtilsTest, RepeatingAndReplacing) {
  EXPECT_EQ(RepeatChar('-', 4), "----");
  EXPECT_EQ(RepeatChar('-', 0), "");
  EXPECT_EQ(RepeatChar('-', -3), "");
  EXPECT_EQ(Spaces(3), "   ");
  EXPECT_EQ(ReplaceCharWith("a-b-c", '-', '_'), "a_b_c");
  // The replacement works byte by byte, so the Cyrillic bytes around the dash are untouched.
  EXPECT_EQ(ReplaceCharWith(Win1251("Ёж-ик"), '-', ' '), Win1251("Ёж ик"));

  // Per the table, an empty search text or a replacement equal to the search returns the text
  // unchanged; otherwise every occurrence is replaced in a pass.
  struct Case {
    std::string text, find, replacement, result;
  } cases[] = {
      {Win1251("Москва, ул. Ленина, 5"), ",", " ", Win1251("Москва  ул. Ленина  5")},
      {"abc", "", "x", "abc"},
      {"abc", "b", "b", "abc"},
      {"aaaa", "aa", "a", "a"},     // every pass starts from the beginning again
      {"aab", "ab", "b", "b"},      // a replacement can make a new occurrence before it
      {"xyz", "xyzw", "", "xyz"},   // the text is shorter than the searched one
      {"a.b.c", ".", "", "abc"},
      {"ab", "a", "ab", "abb"},     // a replacement containing the searched text ends after one pass
      {"aXbXc", "X", "XX", "aXXbXXc"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplaceAll(c.text, c.find, c.replacement), c.result) << c.text << " / " << c.find;
}

// MoneyText rounds the four-decimal amount to kopecks, ties away from zero: 10.005 gives 10.01 and
// -10.005 gives -10.01. The value -0.004 rounds to zero and prints "0.00" with no minus sign.
TEST(TextUtilsTest, MoneyTextHasTwoDecimalsAndRoundsTiesAwayFromZero) {
  struct Case {
    const char* amount;
    const char* text;
  } cases[] = {
      {"1234.5", "1234.50"}, {"0", "0.00"},        {"-0.5", "-0.50"},         {"7", "7.00"},
      {"10.005", "10.01"},   {"10.0049", "10.00"}, {"-10.005", "-10.01"},     {"-10.0049", "-10.00"},
      {"0.9950", "1.00"},    {"-0.004", "0.00"},   {"1234567890.1234", "1234567890.12"},
  };
  for (const auto& c : cases) EXPECT_EQ(MoneyText(*Money::Parse(c.amount)), c.text) << c.amount;
  // The smallest 64-bit value is not an amount (it could not be negated).
  EXPECT_THROW(Money::FromTicks(INT64_MIN), MoneyOverflow);
  // The extreme amount ends in .5807, whose 07 is below half a kopeck, so it prints .58 in both
  // signs.
  EXPECT_EQ(MoneyText(Money::FromTicks(-INT64_MAX)), "-922337203685477.58");
  EXPECT_EQ(MoneyText(Money::FromTicks(INT64_MAX)), "922337203685477.58");
}

TEST(TextUtilsTest, TrimmingAndSlashes) {
  // Only one trailing separator is removed, whether backslash or slash, and an empty path stays
  // empty.
  EXPECT_EQ(StripTrailingSlash("C:\\BANK\\"), "C:\\BANK");
  EXPECT_EQ(StripTrailingSlash("C:\\BANK\\\\"), "C:\\BANK\\");
  EXPECT_EQ(StripTrailingSlash("/tmp/"), "/tmp");
  EXPECT_EQ(StripTrailingSlash("C:\\BANK"), "C:\\BANK");
  EXPECT_EQ(StripTrailingSlash(""), "");
  // Default trimming drops spaces, tab, CR, LF and control bytes such as 0x01 at both ends, but
  // keeps the inner space.
  EXPECT_EQ(Trim(" \t\r\n x y \x01"), "x y");
  EXPECT_EQ(Trim(Win1251(" Яя ")), Win1251("Яя"));  // bytes above 127 are letters, not controls
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(TrimRight("  a  "), "  a");
}

// Blanks chooses which bytes count as blank. AndControls takes controls including CR/LF, AndTabs
// takes spaces and tabs but keeps CR, Only takes spaces alone, so a leading tab survives.
TEST(TextUtilsTest, EachKindOfBlankIsTrimmedByItsOwnRule) {
  const struct {
    Blanks blanks;
    const char* text;
    const char* left;
    const char* right;
    const char* both;
  } cases[] = {
      {Blanks::AndControls, " \t\x01" "a b\r\n", "a b\r\n", " \t\x01" "a b", "a b"},
      {Blanks::AndTabs, " \ta b\t\r", "a b\t\r", " \ta b\t\r", "a b\t\r"},
      {Blanks::Only, " \ta b \t ", "\ta b \t ", " \ta b \t", "\ta b \t"},
      {Blanks::AndTabs, "\t\t", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TrimmedLeft(c.text, c.blanks), c.left);
    EXPECT_EQ(TrimmedRight(c.text, c.blanks), c.right);
    EXPECT_EQ(Trimmed(c.text, c.blanks), c.both);
  }
  // The padding of a field: blanks and NULs, never a tab.
  const std::string field("\0 7\t \0", 7);
  EXPECT_EQ(Trimmed(field, Blanks::AndNuls), "7\t");
  Cp1251String text = " \t x y \x01";
  // TrimInPlace uses the same default rule as Trim, so the trailing 0x01 goes too.
  TrimInPlace(text);
  EXPECT_EQ(text, "x y");
  text = "   ";
  TrimInPlace(text);
  EXPECT_EQ(text, "");
}

TEST(TextUtilsTest, AsciiCaseLeavesEveryOtherByte) {
  // AsciiUpper and SameAsciiName change only a-z, so я and Я differ. Names of different length
  // never match.
  EXPECT_EQ(AsciiUpper(Win1251("abz AZ 09_я")), Win1251("ABZ AZ 09_я"));
  EXPECT_TRUE(SameAsciiName("Line#", "LINE#"));
  EXPECT_FALSE(SameAsciiName(Win1251("я"), Win1251("Я")));
  EXPECT_FALSE(SameAsciiName("ab", "abc"));
  // SameIgnoringCase folds Cyrillic too, including ё and Ё.
  EXPECT_TRUE(SameIgnoringCase(Win1251("Ключ ё"), Win1251("КЛЮЧ Ё")));
  EXPECT_FALSE(SameIgnoringCase("key", "kez"));
  Cp1251String text = Win1251("сумма Kod");
  UpperCaseInPlace(text);
  EXPECT_EQ(text, Win1251("СУММА KOD"));
}

TEST(TextUtilsTest, LetterCaseCoversCyrillic) {
  EXPECT_EQ(UpperCase(Win1251("абвгдеёжзийклмнопрстуфхцчшщъыьэюя abc 1")),
            Win1251("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ ABC 1"));
  // upper-case letters and everything that is not a letter stay as they are
  EXPECT_EQ(UpperCase(Win1251("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ ABC 1")),
            Win1251("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ ABC 1"));
  // The Ukrainian and Belarusian letters in Windows-1251 are upper-cased as well.
  EXPECT_EQ(UpperCase(Win1251("ўїієґ")), Win1251("ЎЇІЄҐ"));
}

// Per the table, ъ and ь vanish, ы and й become y, ё becomes yo, and щ becomes shch.
TEST(TextUtilsTest, TransliterationFollowsTheTable) {
  struct Case {
    const char* text;
    const char* latin;
  } cases[] = {
      {"Щукин Юрий", "Shchukin Yuriy"},
      {"Объём", "Obyom"},
      {"Хабибуллин Эдуард Цой", "Khabibullin Eduard Tsoy"},
      {"Жанна Чижова Шарь", "Zhanna Chizhova Shar"},
      {"ЪЬЫ ЁЯ", "Y YoYa"},
      {"abc 123,-.!", "abc 123,-.!"},
  };
  for (const auto& c : cases) EXPECT_EQ(Transliterate(Win1251(c.text)), c.latin) << c.text;
  // every byte is handled; non-letters pass unchanged
  std::string all;
  // All 256 byte values go through; bytes 0 to 127 must come back unchanged.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string latin = Transliterate(all);
  // The result is capped at 255 characters.
  EXPECT_LE(latin.size(), 255u);
  EXPECT_EQ(latin.substr(0, 128), all.substr(0, 128));
  // a long text is cut to 255
  EXPECT_EQ(Transliterate(Win1251(std::string(100, 'x') + "щщщщщщщщщщщщщщщщщщщщщщщщщщщщщщщщщщщщщщщщ")).size(), 255u);
}

// Each text is 36 characters in 8-4-4-4-12 groups of upper-case hex. It has the version digit 4 at
// position 14 and a variant digit from 8, 9, A or B at position 19. All 200 draws must be
// distinct.
TEST(TextUtilsTest, GuidsAreNewVersionFourTexts) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string guid = NewGuidText();
    ASSERT_EQ(guid.size(), 36u);
    for (int p : {8, 13, 18, 23}) EXPECT_EQ(guid[p], '-') << guid;
    for (std::size_t p = 0; p < guid.size(); ++p) {
      if (guid[p] == '-') continue;
      EXPECT_NE(std::string("0123456789ABCDEF").find(guid[p]), std::string::npos) << guid;
    }
    EXPECT_EQ(guid[14], '4') << guid;
    EXPECT_NE(std::string("89AB").find(guid[19]), std::string::npos) << guid;
    seen.insert(guid);
  }
  EXPECT_EQ(seen.size(), 200u);
}

// XmlTag wraps its text in angle brackets, and XmlElement escapes &, < and >. XmlElement keeps tab
// but drops other control bytes, including CR, LF and 0x1A. Both end each line with CRLF.
TEST(TextUtilsTest, XmlLines) {
  std::string buffer;
  XmlTag(buffer, Win1251("Сотрудник Нпп=\"1\""));
  XmlElement(buffer, "Tag", "plain value");
  XmlElement(buffer, "Tag", Win1251("Иванов & сын <ООО>"));
  XmlElement(buffer, "Tag", std::string("a\tb\x01" "c\r\nd\x1A"));
  XmlElement(buffer, "Tag", "\"quoted\"");
  XmlTag(buffer, Win1251("/Сотрудник"));
  EXPECT_EQ(buffer, Win1251("<Сотрудник Нпп=\"1\">\r\n"
                            "<Tag>plain value</Tag>\r\n"
                            "<Tag>Иванов &amp; сын &lt;ООО&gt;</Tag>\r\n"
                            "<Tag>a\tbcd</Tag>\r\n"
                            "<Tag>\"quoted\"</Tag>\r\n"
                            "</Сотрудник>\r\n"));
  // bytes above 127 (Windows-1251 letters) are written as they are
  std::string cyrillic = Win1251("Ёлкин");
  buffer.clear();
  XmlElement(buffer, "F", cyrillic);
  EXPECT_EQ(buffer, "<F>" + cyrillic + "</F>\r\n");
  // An attribute value escapes double quotes as well and drops control bytes.
  EXPECT_EQ(XmlAttributeValue("a\"b&c<d>e\x02"), "a&quot;b&amp;c&lt;d&gt;e");
  // an element's value keeps its double quotes
  buffer.clear();
  XmlElement(buffer, "F", "a\"b&c");
  EXPECT_EQ(buffer, "<F>a\"b&amp;c</F>\r\n");
  buffer.clear();
  // Byte 0x98 has no Windows-1251 character, so both writers put "?" in its place.
  XmlElement(buffer, "F", "a\x98" "b");  // no character in Windows-1251
  EXPECT_EQ(buffer, "<F>a?b</F>\r\n");
  EXPECT_EQ(XmlAttributeValue("\x98"), "?");
}

}  // namespace
}  // namespace sirta
