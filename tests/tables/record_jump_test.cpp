// Reading records by number in any order, and walking the controlling index
// on from a record reached by number.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tables/support/table_fixture.h"
#include "tables/table.h"

namespace sirta {
namespace {

// Many equal keys, so that the record has to be found among its equals, and
// enough records for an index tree of more than one level.
std::vector<std::string> Surnames() {
  std::mt19937 random(11);
  std::vector<std::string> names;
  for (int i = 0; i < 900; ++i) names.push_back("N" + std::to_string(random() % 60));
  return names;
}

class RecordJumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sample::TableData data = test::PeopleTable(Surnames());
    sample::WriteDbf(data, dir.File(data.fileName));
    table.SetDirectory(dir.Path());
    table.SetFileName(data.fileName);
    table.Open();
  }
  test::TempDir dir;
  Table table{"ApTPeople"};
};

TEST_F(RecordJumpTest, RecordsReadInAnyOrderAreThoseOfTheWalk) {
  std::vector<std::string> physical;
  for (table.First(); !table.Eof(); table.Skip()) physical.push_back(table.FieldText("TAB_N"));
  ASSERT_EQ(physical.size(), 900u);
  std::vector<long> numbers(physical.size());
  for (size_t i = 0; i < numbers.size(); ++i) numbers[i] = static_cast<long>(i) + 1;
  std::shuffle(numbers.begin(), numbers.end(), std::mt19937(3));
  for (long number : numbers) {
    table.GoTo(number);
    ASSERT_EQ(table.RecNo(), number);
    ASSERT_EQ(table.FieldText("TAB_N"), physical[static_cast<size_t>(number - 1)]);
  }
  table.GoTo(901);
  EXPECT_TRUE(table.Eof());
}

TEST_F(RecordJumpTest, WalkInIndexOrderGoesOnFromARecordReachedByNumber) {
  table.CreateIndex("people.ntx", "SURNAME", false);
  table.SetOrder(1);
  std::vector<long> walk;
  for (table.First(); !table.Eof(); table.Skip()) walk.push_back(table.RecNo());
  ASSERT_EQ(walk.size(), 900u);
  for (size_t i = 0; i < walk.size(); ++i) {
    table.GoTo(walk[i]);
    table.Skip();
    EXPECT_EQ(table.RecNo(), i + 1 < walk.size() ? walk[i + 1] : 0) << i;
    // Re-reading the record does not move the index cursor.
    table.GoTo(walk[i]);
    table.Skip(0);
    table.Skip(-1);
    EXPECT_EQ(table.RecNo(), walk[i == 0 ? 0 : i - 1]) << i;
  }
  // A seek after a jump starts from the index, not from the jump.
  table.GoTo(walk.back());
  ASSERT_TRUE(table.Seek("N1 "));
  table.GoTo(walk.front());
  table.SetOrder(1);
  table.Skip();
  EXPECT_EQ(table.RecNo(), walk[1]);
}

}  // namespace
}  // namespace sirta
