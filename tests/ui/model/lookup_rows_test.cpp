// A look-up list shown row by row (the person list as long as the staff):
// the extent a window shows, the rows it reads one at a time, the rows read
// only when the list is used, the walk by a typed letter, and the texts of
// the printing progress.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/codepage.h"
#include "dialog/form_yslbnk.h"
#include "ui/model/control_texts.h"
#include "ui/model/progress_texts.h"

namespace sirta {
namespace {

LookupEntry Person(const char* name, long record) {
  LookupEntry entry;
  entry.key = Win1251(name);
  entry.shown = Win1251(name);
  entry.listText = entry.shown;
  entry.recordNumber = record;
  return entry;
}

std::vector<LookupEntry> Staff() {
  return {Person("Петров", 1), Person("Иванов", 2), Person("Павлов", 3), Person("Сидоров", 4), Person("петрова", 5)};
}

TEST(LookupRows, TheExtentMatchesTheViewWithoutCopyingTheRows) {
  TLookupCombo list;
  for (LookupEntry& entry : Staff()) list.entries.push_back(entry);
  list.selected = 2;
  const LookupExtent extent = LookupExtentOf(list);
  const LookupView view = LookupViewOf(list);
  EXPECT_EQ(extent.count, view.rows.size());
  EXPECT_EQ(extent.selected, view.selected);
  EXPECT_FALSE(extent.chosenOnly);
  for (size_t i = 0; i < extent.count; ++i) EXPECT_EQ(LookupRowAt(list, extent, i), view.rows[i]) << i;
  EXPECT_EQ(LookupRowAt(list, extent, extent.count), LookupRow{});  // past the end: nothing
  // Unchanged entries keep the rows; any change asks for them again.
  EXPECT_TRUE(LookupExtentOf(list).SameRows(extent));
  list.entries.push_back(Person("Яковлев", 6));
  EXPECT_FALSE(LookupExtentOf(list).SameRows(extent));
  const LookupExtent longer = LookupExtentOf(list);
  list.entries.clear();
  for (LookupEntry& entry : Staff()) list.entries.push_back(entry);
  list.entries.push_back(Person("Яковлев", 6));
  EXPECT_FALSE(LookupExtentOf(list).SameRows(longer));  // as many rows, but others
}

TEST(LookupRows, ADeferredListIsReadOnlyOnceEnabledAndKeepsItsPlaceByRecord) {
  TLookupCombo list;
  int reads = 0;
  list.entries.LoadLater([&] {
    ++reads;
    // Read again, the chosen employee stands elsewhere: found by record.
    list.selected = 3;
    return Staff();
  });
  list.enabled = false;
  list.selected = 0;
  list.chosenShown = Win1251("Сидоров");
  const LookupExtent closed = LookupExtentOf(list);
  EXPECT_EQ(reads, 0);
  EXPECT_TRUE(closed.chosenOnly);
  EXPECT_EQ(closed.count, 1u);
  EXPECT_EQ(closed.selected, 0);
  EXPECT_EQ(AnsiToUtf8(LookupRowAt(list, closed, 0).name), "Сидоров");
  EXPECT_EQ(reads, 0);

  list.enabled = true;
  const LookupExtent open = LookupExtentOf(list);
  EXPECT_EQ(reads, 1);
  EXPECT_FALSE(open.chosenOnly);
  EXPECT_FALSE(open.SameRows(closed));
  EXPECT_EQ(open.count, 5u);
  EXPECT_EQ(open.selected, 3);
  EXPECT_EQ(AnsiToUtf8(LookupRowAt(list, open, 3).name), "Сидоров");
  LookupExtentOf(list);
  EXPECT_EQ(reads, 1);  // read once
}

TEST(LookupRows, ATypedLetterWalksThroughTheNamesBeginningWithIt) {
  TLookupCombo list;
  for (LookupEntry& entry : Staff()) list.entries.push_back(entry);
  const LookupExtent extent = LookupExtentOf(list);
  struct Case {
    const char* letter;
    int after;
    int found;
  };
  const Case cases[] = {
      {"П", -1, 0},  // from nothing chosen: the first
      {"П", 0, 2},   {"П", 2, 4},  // "петрова": whatever the case
      {"п", 4, 0},   // round to the top again
      {"С", 0, 3},   {"Я", 0, -1},  // nobody
  };
  for (const Case& c : cases)
    EXPECT_EQ(NextLookupRowByLetter(list, extent, Win1251(c.letter)[0], c.after), c.found)
        << c.letter << " after " << c.after;
  TLookupCombo empty;
  EXPECT_EQ(NextLookupRowByLetter(empty, LookupExtentOf(empty), 'A', -1), -1);
}

TEST(ProgressTexts, PrintingTellsThePagesPrinted) {
  EXPECT_EQ(AnsiToUtf8(PrintProgressCaption()), "Печать");
  EXPECT_EQ(AnsiToUtf8(PrintProgressLabel(1200, 2695)),
            "Печать отчета\nНапечатано страниц: 1\xC2\xA0" "200 из 2\xC2\xA0" "695");
  EXPECT_EQ(AnsiToUtf8(PrintProgressLabel(0, 0)), "Печать отчета\nНапечатано страниц: 0");
  EXPECT_EQ(AnsiToUtf8(ProgressCaption()), "Подготовка");
}

}  // namespace
}  // namespace sirta
