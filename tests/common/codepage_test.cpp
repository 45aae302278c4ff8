/*
 * Checks conversion between code page 866, Windows-1251 and UTF-8: every byte value round-trips,
 * Cyrillic maps letter for letter, and what 1251 cannot hold becomes "?".
 */
#include "common/codepage.h"

#include <gtest/gtest.h>

namespace sirta {
namespace {

TEST(CodePage, EveryByteSurvivesBothRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    unsigned char byte = static_cast<unsigned char>(b);
    // Both orders must hold, so the two byte tables must be inverse permutations of all 256
    // values.
    EXPECT_EQ(AnsiToOemByte(OemToAnsiByte(byte)), byte) << b;
    EXPECT_EQ(OemToAnsiByte(AnsiToOemByte(byte)), byte) << b;
    std::string ansi(1, static_cast<char>(byte));
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(ansi)), ansi) << b;
  }
}

TEST(CodePage, CyrillicIsTranslatedLetterForLetter) {
  // "Иванов Ёж" in 866
  const std::string oem = "\x88\xA2\xA0\xAD\xAE\xA2 \xF0\xA6";
  EXPECT_EQ(AnsiToUtf8(OemToAnsi(oem)), "Иванов Ёж");
  EXPECT_EQ(AnsiToOem(Win1251("Иванов Ёж")), oem);
  EXPECT_EQ(Win1251("№"), "\xB9");
}

TEST(CodePage, CharactersOutside1251BecomeQuestionMarks) {
  EXPECT_EQ(Utf8ToAnsi("a\xE2\x82\xACz"), "a\x88z");  // the euro sign exists in 1251
  EXPECT_EQ(Utf8ToAnsi("a\xE4\xB8\xADz"), "a?z");     // a CJK character does not
  // An unfinished UTF-8 sequence still yields one "?" rather than being dropped.
  EXPECT_EQ(Utf8ToAnsi("a\xC3"), "a?");               // truncated sequence
  EXPECT_EQ(Utf8ToAnsi("\xFF"), "?");
}

}  // namespace
}  // namespace sirta
