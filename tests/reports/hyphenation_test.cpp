// Russian words broken between syllables with a hyphen where a narrow column
// cannot hold them whole.
#include <gtest/gtest.h>

#include "common/codepage.h"
#include "reports/hyphenation.h"
#include "reports/report_engine.h"

namespace sirta {
namespace {

// The word with a "-" at every place it may be broken.
std::string Marked(const char* utf8) {
  const Cp1251String word = Win1251(utf8);
  Cp1251String marked;
  size_t from = 0;
  for (size_t point : HyphenationPoints(word)) {
    marked += word.substr(from, point - from) + "-";
    from = point;
  }
  return AnsiToUtf8(marked + word.substr(from));
}

TEST(Hyphenation, BreaksFallBetweenSyllables) {
  const struct {
    const char* word;
    const char* marked;
  } cases[] = {
      {"организации", "ор-га-ни-за-ции"},  // never carry a single letter ("ци-и")
      {"ОРГАНИЗАЦИИ", "ОР-ГА-НИ-ЗА-ЦИИ"},
      {"Занимаемая", "За-ни-ма-е-мая"},    // between two vowels, but not "ма-я"
      {"должность", "дол-жность"},
      {"Рабочий", "Ра-бо-чий"},
      {"телефон", "те-ле-фон"},
      {"сотрудник", "сот-руд-ник"},
      {"подразделен.", "под-раз-де-лен."},
      {"Табельный", "Та-бель-ный"},        // ь stays with the letter before it
      {"подъезд", "подъ-езд"},             // ъ too
      {"район", "рай-он"},                 // й too
      {"паспорта", "пас-пор-та"},
      {"ёлка", "ёл-ка"},
      {"этаж", "этаж"},                    // never leave a single letter
      {"Юрий", "Юрий"},
      {"сон", "сон"},                      // one syllable
      {"84951234567", "84951234567"},      // digits: not here
      {"Moscow", "Moscow"},
  };
  for (const auto& c : cases) EXPECT_EQ(Marked(c.word), c.marked) << c.word;
}

// Words wider than the narrow columns of the account-opening list (8 pt),
// as the wrapping prints them.
TEST(Hyphenation, NarrowColumnsPrintHyphens) {
  const struct {
    const char* text;
    double width;  // the column less the least padding
    std::vector<const char*> lines;
  } cases[] = {
      {"Код организации", 27, {"Код", "орга-", "низа-", "ции"}},
      {"Занимаемая должность", 35, {"Зани-", "мае-", "мая", "дол-", "жность"}},
      {"Рабочий телефон", 31, {"Рабо-", "чий", "теле-", "фон"}},
      {"сотрудник", 35, {"сот-", "рудник"}},
      // digits break without a hyphen, and leave no single digit alone
      {"84951234567", 31, {"84951", "2345", "67"}},
      // no room for a hyphen: between letters, but not before ь
      {"должность", 20, {"дол", "жно", "сть"}},
      {"Иванов-Петров", 40, {"Иванов-", "Петров"}},
  };
  FixedFontMetrics metrics;
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    for (const auto& line : WrapText(Win1251(c.text), c.width, 8, false, metrics)) {
      EXPECT_LE(metrics.TextWidth(line, 8, false), c.width + 1e-9) << c.text;
      lines.push_back(AnsiToUtf8(line));
    }
    EXPECT_EQ(lines, std::vector<std::string>(c.lines.begin(), c.lines.end())) << c.text;
  }
}

}  // namespace
}  // namespace sirta
