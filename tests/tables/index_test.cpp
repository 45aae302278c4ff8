// Index files: creation, walking in key order, seeking, and reading by an
// independent xBase reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "common/codepage.h"
#include "common/errors.h"
#include "tables/ntx_index.h"
#include "tables/support/table_fixture.h"
#include "tables/table.h"

namespace sirta {
namespace {

using test::PeopleTable;
using test::TempDir;

// Surnames in random order, enough for a tree of three levels.
std::vector<std::string> RandomSurnames(size_t count, unsigned seed) {
  static const char* const kStems[] = {"Иванов", "Петров", "Сидоров", "Ёлкин", "Абрамов", "Яковлев",
                                       "Smith",  "Brown",  "ёжиков",  "Жуков", "Щукин",   "Эйхман"};
  std::mt19937 random(seed);
  std::vector<std::string> names;
  for (size_t i = 0; i < count; ++i) {
    // Cyrillic stems, including ones starting with Ё and ё, and Latin stems give keys where
    // upper-casing and byte order matter. A number below 1000 is appended, so equal names can
    // occur and equal keys get exercised.
    std::string name = Win1251(kStems[random() % std::size(kStems)]);
    name += std::to_string(random() % 1000);
    names.push_back(name);
  }
  return names;
}

class IndexTest : public ::testing::Test {
 protected:
  // Writes the fixture table to the temporary directory, opens it and turns translation on. Every
  // test calls this before indexing.
  void Open(const sample::TableData& data) {
    sample::WriteDbf(data, dir.File(data.fileName));
    table.SetDirectory(dir.Path());
    table.SetFileName(data.fileName);
    table.Open();
    table.SetTranslation(true);
  }
  // Reads one field from each record in the current order, which is the index order when one is
  // set.
  std::vector<std::string> WalkField(const char* field) {
    std::vector<std::string> values;
    for (table.First(); !table.Eof(); table.Skip()) values.push_back(table.FieldText(field));
    return values;
  }
  TempDir dir;
  Table table{"ApTPeople"};
};

TEST_F(IndexTest, CreatedIndexWalksInKeyOrderAndSeeks) {
  auto names = RandomSurnames(700, 7);
  Open(PeopleTable(names));
  table.CreateIndex("people.ntx", "UPPER(SURNAME)", false);
  table.SetOrder(1);
  EXPECT_EQ(table.IndexKeyExpression(1), "UPPER(SURNAME)");

  // Expected order: the OEM bytes of the upper-cased names, equal keys by record.
  std::vector<std::pair<std::string, size_t>> expected;
  for (size_t i = 0; i < names.size(); ++i) {
    // The expected key is the name's OEM bytes padded with spaces to 25 and upper-cased. Sorting
    // the pairs orders equal keys by record number.
    std::string key = AnsiToOem(names[i]);
    key.resize(25, ' ');
    // Record numbers start at 1.
    expected.push_back({test::UpperOem(key), i + 1});
  }
  std::sort(expected.begin(), expected.end());
  std::vector<long> walked;
  for (table.First(); !table.Eof(); table.Skip()) walked.push_back(table.RecNo());
  ASSERT_EQ(walked.size(), names.size());
  for (size_t i = 0; i < walked.size(); ++i) EXPECT_EQ(walked[i], static_cast<long>(expected[i].second)) << i;

  // Backwards from the end gives the reverse order.
  table.First();
  // From the first record, size - 1 steps land on the last.
  table.Skip(static_cast<int>(names.size()) - 1);
  EXPECT_EQ(table.RecNo(), walked.back());
  table.Skip(-1);
  EXPECT_EQ(table.RecNo(), walked[walked.size() - 2]);

  // Seeks: 1251 text, upper case as the key, partial keys allowed.
  const std::string target = names[123];
  // Seeks take 1251 text upper-cased like the key, and a leading part of a key is enough.
  ASSERT_TRUE(table.Seek(UpperText1251(target)));
  EXPECT_EQ(UpperText1251(table.FieldText("SURNAME")), UpperText1251(target));
  ASSERT_TRUE(table.Seek(UpperText1251(target.substr(0, 3))));
  EXPECT_EQ(UpperText1251(table.FieldText("SURNAME")).substr(0, 3), UpperText1251(target.substr(0, 3)));
  // From a found record the walk goes on in key order.
  long found = table.RecNo();
  auto at = std::find(walked.begin(), walked.end(), found);
  ASSERT_NE(at, walked.end());
  table.Skip();
  // This check only applies when the found record is not the last one in key order.
  if (at + 1 != walked.end()) {
    EXPECT_EQ(table.RecNo(), *(at + 1));
  }

  // A failed seek leaves the table at the end, where fields read blank.
  EXPECT_FALSE(table.Seek(Win1251("НЕТТАКОГО")));
  EXPECT_TRUE(table.Eof());
  EXPECT_EQ(table.FieldText("SURNAME"), "");
  EXPECT_EQ(table.FieldMoney("SUMMA"), Money());
}

TEST_F(IndexTest, GoToThenSkipFollowsTheIndex) {
  Open(PeopleTable({"D", "B", "A", "C"}));
  table.CreateIndex("people.ntx", "SURNAME", false);
  table.SetOrder(1);
  // In physical order record 3 ("A") would come next; in index order it is "C".
  table.GoTo(2);  // "B"
  table.Skip();
  EXPECT_EQ(table.FieldText("SURNAME"), "C");
  table.Skip();
  EXPECT_EQ(table.FieldText("SURNAME"), "D");
  table.Skip();
  EXPECT_TRUE(table.Eof());
}

TEST_F(IndexTest, DeletedAndFilteredRecordsAreSkippedBySeekAndWalk) {
  auto data = PeopleTable({"SAME", "SAME", "SAME", "OTHER"});
  data.rows[0].deleted = true;
  Open(data);
  table.CreateIndex("people.ntx", "SURNAME", false);
  table.SetOrder(1);
  // Record 1 is deleted, so the seek lands on the second "SAME". Excluding record 2 moves it to
  // record 3. A filter that admits only the deleted record leaves nothing to find.
  ASSERT_TRUE(table.Seek("SAME"));
  EXPECT_EQ(table.RecNo(), 2);
  table.SetFilter("RECNO() <> 2");
  ASSERT_TRUE(table.Seek("SAME"));
  EXPECT_EQ(table.RecNo(), 3);
  table.SetFilter("RECNO() = 1");
  EXPECT_FALSE(table.Seek("SAME"));
  EXPECT_TRUE(table.Eof());
  table.SetFilter("");
  // Even with no filter, the deleted record is left out of the walk.
  EXPECT_EQ(WalkField("SURNAME"), (std::vector<std::string>{"OTHER", "SAME", "SAME"}));
}

TEST_F(IndexTest, UniqueIndexKeepsTheFirstRecordOfEachKey) {
  // Upper-cased keys are B, A, B, A, C. The first record of each key is A at 2, B at 1 and C at 5,
  // walked in key order as 2, 1, 5.
  Open(PeopleTable({"b", "A", "B", "a", "c"}));
  table.CreateIndex("people.ntx", "UPPER(SURNAME)", true);
  table.SetOrder(1);
  std::vector<long> records;
  for (table.First(); !table.Eof(); table.Skip()) records.push_back(table.RecNo());
  EXPECT_EQ(records, (std::vector<long>{2, 1, 5}));
}

TEST_F(IndexTest, EmptyTableGivesAnEmptyIndex) {
  Open(PeopleTable({}));
  table.CreateIndex("people.ntx", "TAB_N", false);
  table.SetOrder(1);
  table.First();
  EXPECT_TRUE(table.Eof());
  EXPECT_FALSE(table.Seek("1"));
}

TEST_F(IndexTest, OrderZeroOrMissingIndexIsPhysicalOrder) {
  Open(PeopleTable({"B", "A"}));
  // With no index open, SetOrder(1) leaves order 0, and Seek throws.
  table.SetOrder(1);
  EXPECT_EQ(table.Order(), 0);
  EXPECT_EQ(WalkField("SURNAME"), (std::vector<std::string>{"B", "A"}));
  EXPECT_THROW(table.Seek("A"), TableError);
  table.CreateIndex("people.ntx", "SURNAME", false);
  table.SetOrder(1);
  EXPECT_EQ(WalkField("SURNAME"), (std::vector<std::string>{"A", "B"}));
  table.SetOrder(0);
  EXPECT_EQ(WalkField("SURNAME"), (std::vector<std::string>{"B", "A"}));
}

TEST_F(IndexTest, DescendFlagReversesTheWalk) {
  Open(PeopleTable({"B", "A", "C", "A"}));
  table.CreateIndex("people.ntx", "SURNAME", false);
  table.CloseAllIndexes();
  std::string bytes = test::ReadBytes(dir.File("people.ntx"));
  // The index is closed first so it can be edited on disk. The test name calls byte 280 the
  // descend flag.
  bytes[280] = 1;
  test::WriteBytes(dir.File("people.ntx"), bytes);
  table.OpenIndex("PEOPLE.NTX");
  table.SetOrder(1);
  EXPECT_EQ(WalkField("SURNAME"), (std::vector<std::string>{"C", "B", "A", "A"}));
  ASSERT_TRUE(table.Seek("A"));
  // Seek still finds "A" when the walk is descending.
  EXPECT_EQ(table.FieldText("SURNAME"), "A");
}

TEST_F(IndexTest, NumericAndDateKeys) {
  auto data = PeopleTable({"A", "B", "C"});
  // Numeric order is -12.00, -5.50, 3.00, giving B, A, C. The empty date sorts before 1970 and
  // 1999, giving B, C, A.
  data.rows[0].values["SUMMA"] = "-5.50";
  data.rows[1].values["SUMMA"] = "-12.00";
  data.rows[2].values["SUMMA"] = "3.00";
  data.rows[0].values["BORN"] = "19990101";
  data.rows[1].values["BORN"] = "";
  data.rows[2].values["BORN"] = "19700101";
  Open(data);
  table.CreateIndex("summa.ntx", "SUMMA", false);
  table.CreateIndex("born.ntx", "BORN", false);
  table.SetOrder(1);
  EXPECT_EQ(WalkField("SURNAME"), (std::vector<std::string>{"B", "A", "C"}));
  table.SetOrder(2);
  EXPECT_EQ(WalkField("SURNAME"), (std::vector<std::string>{"B", "C", "A"}));
  // A date key is found from a leading part of its digits, here the year.
  ASSERT_TRUE(table.Seek("1970"));
  EXPECT_EQ(table.FieldText("SURNAME"), "C");
}

TEST_F(IndexTest, KeySizeThatDisagreesWithTheExpressionIsRefused) {
  Open(PeopleTable({"A"}));
  table.CreateIndex("people.ntx", "TAB_N", false);
  table.CloseAllIndexes();
  std::string bytes = test::ReadBytes(dir.File("people.ntx"));
  std::string expression = "SURNAME";
  // The expression stored at offset 22 is replaced while the key size stays TAB_N's, so the header
  // no longer matches its own expression.
  std::copy(expression.begin(), expression.end(), bytes.begin() + 22);
  bytes[22 + expression.size()] = 0;
  test::WriteBytes(dir.File("people.ntx"), bytes);
  try {
    table.OpenIndex("people.ntx");
    FAIL();
  } catch (const TableError& error) {
    EXPECT_NE(std::string(error.what()).find("people.ntx"), std::string::npos);
  }
  // The refused file is not kept as an open index.
  EXPECT_EQ(table.IndexCount(), 0);
}

TEST_F(IndexTest, CreationReplacesAnOldFileAndLeavesNoTemporaryFile) {
  Open(PeopleTable({"B", "A"}));
  // A broken file with the upper-case name already exists. Creation replaces it and keeps that
  // spelling, as IndexFilePath shows.
  test::WriteBytes(dir.File("PEOPLE.NTX"), "broken");
  table.CreateIndex("people.ntx", "SURNAME", false);
  table.SetOrder(1);
  EXPECT_EQ(WalkField("SURNAME"), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(table.IndexFilePath(1), dir.File("PEOPLE.NTX"));
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    (void)entry;
    ++files;
  }
  // Only the table and the index remain, so no temporary file is left behind.
  EXPECT_EQ(files, 2);
}

// The pages of an index file we wrote: every leaf at the same depth, every
// page but the root at least half full, keys in order, all records present.
struct TreeShape {
  // The depth stays -1 until the first leaf is met, and every later leaf must match it.
  int depth = -1;
  int pages = 0;
  std::vector<std::uint32_t> records;  // in key order
};

// Header and page values are little-endian; the 32-bit read joins two 16-bit halves.
unsigned Le16At(const std::string& bytes, size_t at) {
  return static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
}
unsigned Le32At(const std::string& bytes, size_t at) {
  return Le16At(bytes, at) | (Le16At(bytes, at + 2) << 16);
}

// Walks the tree in key order. Each page starts with an item count and a table of item offsets,
// and each item holds a child page, a record number and a key at +8. The header fields at 14, 18
// and 20 are read as key size, maximum items and half-page minimum.
void WalkPage(const std::string& bytes, unsigned offset, int level, bool root, TreeShape& shape, std::string& lastKey) {
  const unsigned keySize = Le16At(bytes, 14);
  const unsigned maxItem = Le16At(bytes, 18);
  const unsigned halfPage = Le16At(bytes, 20);
  ASSERT_EQ(offset % 1024, 0u);
  ASSERT_LE(offset + 1024, bytes.size());
  ++shape.pages;
  const unsigned count = Le16At(bytes, offset);
  ASSERT_LE(count, maxItem);
  if (!root) {
    EXPECT_GE(count, halfPage) << "page at " << offset;
  }
  // The first item's child decides whether the page is a leaf (child 0) or an inner page, and
  // every item must agree with it.
  const unsigned firstChild = Le32At(bytes, offset + Le16At(bytes, offset + 2));
  // An inner page has count + 1 children, so the loop runs count + 1 times. The last item
  // contributes only its child, not a key.
  for (unsigned i = 0; i <= count; ++i) {
    const size_t item = offset + Le16At(bytes, offset + 2 + 2 * i);
    const unsigned child = Le32At(bytes, item);
    ASSERT_EQ(child == 0, firstChild == 0) << "a page mixes leaf and inner items";
    if (child != 0) WalkPage(bytes, child, level + 1, false, shape, lastKey);
    if (i == count) break;
    const std::string key = bytes.substr(item + 8, keySize);
    // Each child is visited before the key that follows it, so keys must never decrease across the
    // whole tree.
    EXPECT_LE(lastKey, key);
    lastKey = key;
    shape.records.push_back(Le32At(bytes, item + 4));
  }
  if (firstChild == 0) {
    if (shape.depth < 0) shape.depth = level;
    EXPECT_EQ(shape.depth, level) << "leaves at different depths";
  }
}

TEST_F(IndexTest, CreatedIndexIsABalancedTreeOfWellFilledPages) {
  // TAB_N (C 8): 55 keys a page, so these counts give one, two and three levels.
  for (size_t count : {0u, 1u, 55u, 56u, 57u, 500u, 3200u}) {
    // The table opened in the previous round is closed before the next fixture is written over it.
    table.Close();
    std::vector<std::string> names(count, "X");
    Open(PeopleTable(names));
    table.CreateIndex("people.ntx", "TAB_N", false);
    const std::string bytes = test::ReadBytes(table.IndexFilePath(1));
    ASSERT_GE(bytes.size(), 2048u);
    EXPECT_EQ(Le16At(bytes, 0), 6u);
    EXPECT_EQ(Le16At(bytes, 12), 16u);  // item: child, record, key
    EXPECT_EQ(Le16At(bytes, 14), 8u);
    EXPECT_EQ(Le16At(bytes, 18), 55u);
    EXPECT_EQ(Le16At(bytes, 20), 27u);
    EXPECT_EQ(bytes.substr(22, 6), std::string("TAB_N\0", 6));
    TreeShape shape;
    std::string lastKey;
    WalkPage(bytes, Le32At(bytes, 4), 0, true, shape, lastKey);
    // The file is one header page plus one page per tree node, with no spare pages.
    EXPECT_EQ(bytes.size(), 1024u * (1 + shape.pages)) << count;
    std::vector<std::uint32_t> sorted = shape.records;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted.size(), count);
    // Sorting the record numbers and matching them to 1..count shows that each record appears
    // exactly once.
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(sorted[i], i + 1);
    EXPECT_EQ(shape.depth, count <= 55 ? 0 : (count <= 56 * 56 - 1 ? 1 : 2)) << count;
  }
}

TEST_F(IndexTest, NumericKeyKeepsItsDecimalsAndIsFollowedAfterReopening) {
  auto data = PeopleTable({"A", "B", "C"});
  data.rows[0].values["SUMMA"] = "7.25";
  data.rows[1].values["SUMMA"] = "7.05";
  data.rows[2].values["SUMMA"] = "-1.50";
  Open(data);
  table.CreateIndex("summa.ntx", "SUMMA", false);
  // The header value at 16 is read as the decimals count, 2 here. Key order then puts 7.05 before
  // 7.25.
  EXPECT_EQ(Le16At(test::ReadBytes(dir.File("summa.ntx")), 16), 2u);
  table.CloseAllIndexes();
  table.OpenIndex("SUMMA.NTX");
  table.SetOrder(1);
  EXPECT_EQ(WalkField("SURNAME"), (std::vector<std::string>{"C", "B", "A"}));
  // In index order C, B, A, the record after B (record 2) is A.
  table.GoTo(2);
  table.Skip();
  EXPECT_EQ(table.FieldText("SURNAME"), "A");
}

TEST_F(IndexTest, NewIndexGoesIntoTheDirectoryAsSpeltOnDisk) {
  std::filesystem::create_directories(dir.File("KLADR"));
  sample::WriteDbf(PeopleTable({"B", "A"}), dir.File("KLADR/BIK.DBF"));
  // The directory is given in lower case with a backslash, while on disk it is KLADR. The index
  // must be created in the directory that exists.
  std::string windowsDir = dir.Path() + "kladr\\";
  table.SetDirectory(windowsDir);
  table.SetFileName("bik.dbf");
  table.Open();
  table.CreateIndex("BIK.NTX", "SURNAME", false);
  table.SetOrder(1);
  EXPECT_EQ(WalkField("SURNAME"), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(std::filesystem::exists(dir.File("KLADR/BIK.NTX")));
}

// Our index files read by Debian's XBase::Index (libdbd-xbase-perl).
TEST_F(IndexTest, PerlXBaseReadsOurIndexInOrder) {
  // The test is skipped when the Perl module cannot be loaded.
  if (std::system("perl -MXBase::Index -e 1 >/dev/null 2>&1") != 0) GTEST_SKIP() << "XBase::Index is not installed";
  auto names = RandomSurnames(1500, 11);
  Open(PeopleTable(names));
  table.CreateIndex("people.ntx", "TAB_N", false);
  table.CreateIndex("names.ntx", "UPPER(SURNAME)", true);
  // Position 1 is the non-unique TAB_N index, and position 2 is the unique index on upper-cased
  // surnames.
  for (int position : {1, 2}) {
    const std::string output = dir.File("perl.txt");
    const std::string script = dir.File("read.pl");
    // The script prints the record number of each entry in the module's key order, one per line.
    std::ofstream(script) << "use XBase::Index; my $i = XBase::Index->new($ARGV[0], type => 'C') or die;"
                             "$i->prepare_select; while (my ($k, $v) = $i->fetch) { print \"$v\\n\"; }";
    std::string command = "perl " + script + " " + table.IndexFilePath(position) + " > " + output;
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(output);
    std::vector<long> perlOrder;
    for (long number; in >> number;) perlOrder.push_back(number);
    table.SetOrder(position);
    std::vector<long> ourOrder;
    for (table.First(); !table.Eof(); table.Skip()) ourOrder.push_back(table.RecNo());
    EXPECT_EQ(perlOrder, ourOrder) << position;
    // More than 100 entries, so even the unique index gives a meaningful comparison.
    EXPECT_GT(ourOrder.size(), 100u);
  }
}

}  // namespace
}  // namespace sirta

namespace sirta {
namespace {

// An index file that disagrees with its table (damaged, or left behind by
// changes the payroll program did not index) must never make a walk skip or
// repeat a record: the table is walked as a fresh index would give it, the
// file is not touched, and the owner is told once.
class DisagreeingIndexTest : public IndexTest {
 protected:
  struct Entry {
    std::string key;
    std::uint32_t record;
  };
  // Record 8 (row 7) is deleted, and rows 8 and 9 share a surname. The fresh walk order, the raw
  // index entries (which still include the deleted record) and the key size are kept for building
  // altered files.
  void SetUp() override {
    data = PeopleTable(RandomSurnames(300, 11));
    data.rows[7].deleted = true;
    data.rows[8].values["SURNAME"] = data.rows[9].values["SURNAME"];  // equal keys
    Open(data);
    table.CreateIndex("fresh.ntx", "UPPER(SURNAME)", false);
    table.SetOrder(1);
    fresh = WalkRecords();
    NtxIndex reader;
    reader.Open(dir.File("fresh.ntx"));
    for (bool valid = reader.First(); valid; valid = reader.Next())
      entries.push_back({std::string(reader.CurrentKey()), reader.CurrentRecord()});
    keySize = reader.KeySize();
    // Indexes are closed so each test opens only the file it writes.
    table.CloseAllIndexes();
  }
  std::vector<long> WalkRecords() {
    std::vector<long> records;
    for (table.First(); !table.Eof(); table.Skip()) records.push_back(table.RecNo());
    return records;
  }
  // Writes the entries as spis_fio.ntx with the fresh key size. The refs point into the list's
  // strings, which outlive the call.
  void WriteIndex(const std::vector<Entry>& list) {
    std::vector<NtxKeyRef> refs;
    for (const Entry& entry : list) refs.push_back({entry.key.data(), entry.record});
    WriteNtxFile(dir.File("spis_fio.ntx"), "UPPER(SURNAME)", keySize, 0, false, refs.data(), refs.size());
  }

  sample::TableData data;
  std::vector<long> fresh;
  std::vector<Entry> entries;
  int keySize = 0;
};

TEST_F(DisagreeingIndexTest, WalkFollowsTheTableAndTellsOnce) {
  // 300 records minus the deleted one.
  ASSERT_EQ(fresh.size(), 299u);
  struct Case {
    const char* what;
    std::function<void(std::vector<Entry>&)> change;  // of the entries of a fresh index
    std::function<void()> changeTable;               // of the table after indexing
  };
  // Each case changes either the index entries or the table after indexing, never both.
  const Case cases[] = {
      {"an entry pointing at another record", [](auto& list) { list[40].record = list[41].record; }, nullptr},
      {"an entry past the end of the table", [](auto& list) { list[3].record = 301; }, nullptr},
      {"an entry with record number 0", [](auto& list) { list[3].record = 0; }, nullptr},
      {"an entry missing", [](auto& list) { list.erase(list.begin() + 100); }, nullptr},
      {"an entry twice", [](auto& list) { list.insert(list.begin() + 100, list[100]); }, nullptr},
      {"two entries swapped", [](auto& list) { std::swap(list[10], list[200]); }, nullptr},
      {"a key that is not its record's",
       [](auto& list) {
         std::swap(list[10].record, list[11].record);
         // Swapping records between equal keys would change nothing, so a second pair is swapped
         // when the keys match.
         if (list[10].key == list[11].key) std::swap(list[20].record, list[21].record);
       },
       nullptr},
      {"a record appended without re-indexing", nullptr,
       [this] {
         data.AddRow().values = {{"SURNAME", "AAA"}, {"SUMMA", "1"}};
         sample::WriteDbf(data, dir.File(data.fileName));
       }},
      {"a surname changed without re-indexing", nullptr,
       [this] {
         data.rows[5].values["SURNAME"] = "ZZZ";
         sample::WriteDbf(data, dir.File(data.fileName));
       }},
  };
  const sample::TableData original = data;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The table is restored before each case, so only that case's change is present.
    data = original;
    sample::WriteDbf(data, dir.File(data.fileName));
    std::vector<Entry> list = entries;
    if (c.change) c.change(list);
    WriteIndex(list);
    if (c.changeTable) c.changeTable();
    // A snapshot of the file is taken to prove later that it was not written to.
    const std::string indexBytes = test::ReadBytes(dir.File("spis_fio.ntx"));

    // The order a fresh index gives the table as it is now.
    table.Open();
    table.SetTranslation(true);
    table.CreateIndex("fresh.ntx", "UPPER(SURNAME)", false);
    table.SetOrder(1);
    const std::vector<long> expected = WalkRecords();
    table.CloseAllIndexes();

    std::vector<std::string> told;
    table.onIndexDisagrees = [&](const std::string& path) { told.push_back(path); };
    table.OpenIndex("spis_fio.ntx");
    table.SetOrder(1);
    EXPECT_EQ(WalkRecords(), expected);
    // Walking twice, with seek and skip added, must still produce a single report.
    EXPECT_EQ(WalkRecords(), expected);
    // Seeking and stepping from a record found go by the same order.
    const long middle = expected[expected.size() / 2];
    table.GoTo(middle);
    const std::string surname = table.FieldText("SURNAME");
    ASSERT_TRUE(table.Seek(UpperText1251(surname)));
    EXPECT_EQ(UpperText1251(table.FieldText("SURNAME")), UpperText1251(surname));
    table.GoTo(middle);
    table.Skip();
    EXPECT_EQ(table.RecNo(), expected[expected.size() / 2 + 1]);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("spis_fio.ntx"), std::string::npos);
    EXPECT_EQ(test::ReadBytes(dir.File("spis_fio.ntx")), indexBytes);
    // The callback is cleared before the local list it captures goes out of scope.
    table.onIndexDisagrees = nullptr;
    table.Close();
  }
}

TEST_F(DisagreeingIndexTest, AnIndexThatAgreesIsFollowedWithoutAWord) {
  // An index matching the table, including the deleted record and the equal keys, must not be
  // reported.
  WriteIndex(entries);  // deleted record and equal keys included
  std::vector<std::string> told;
  table.onIndexDisagrees = [&](const std::string& path) { told.push_back(path); };
  table.OpenIndex("spis_fio.ntx");
  table.SetOrder(1);
  EXPECT_EQ(WalkRecords(), fresh);
  EXPECT_TRUE(told.empty());
}

// A damaged index file, wherever the damage lies, is stood in for as a
// stale one is: the table's own order, the owner told once, the file left
// as it is. Its key comes from its header or, when the header cannot be
// read, from the key its owner knows it by.
TEST_F(DisagreeingIndexTest, DamagedIndexIsStoodInForAndToldOnce) {
  WriteIndex(entries);
  const std::string good = test::ReadBytes(dir.File("spis_fio.ntx"));
  auto le32 = [](const std::string& b, size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(b[at + i]);
    return value;
  };
  auto put16 = [](std::string& b, size_t at, unsigned value) {
    b[at] = static_cast<char>(value & 0xFF);
    b[at + 1] = static_cast<char>(value >> 8);
  };
  // The root page offset is read from header offset 4.
  const std::uint32_t root = le32(good, 4);
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  const Case cases[] = {
      {"empty file", [](std::string& b) { b.clear(); }},
      {"garbage header", [](std::string& b) {
         for (size_t i = 0; i < 64; ++i) b[i] = static_cast<char>(0xA5 ^ i);
       }},
      {"root outside the file", [](std::string& b) { b[7] = 0x7F; }},
      {"root page count above the maximum", [&](std::string& b) { put16(b, root, 999); }},
      {"page cut off", [](std::string& b) { b.resize(b.size() - 1024); }},
      {"key size not its expression's", [&](std::string& b) {
         // The item size and key size are changed together, by keeping the item size equal to the
         // key size plus 8, so the header is consistent with itself but wrong for UPPER(SURNAME).
         put16(b, 12, static_cast<unsigned>(keySize + 9));
         put16(b, 14, static_cast<unsigned>(keySize + 1));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    c.damage(bytes);
    test::WriteBytes(dir.File("spis_fio.ntx"), bytes);
    std::vector<std::string> told;
    table.onIndexDisagrees = [&](const std::string& path) { told.push_back(path); };
    table.CloseAllIndexes();
    // The second argument gives the key expression to use when the header cannot be read.
    table.OpenIndex("spis_fio.ntx", "UPPER(SURNAME)");
    table.SetOrder(1);
    EXPECT_EQ(WalkRecords(), fresh);
    EXPECT_EQ(WalkRecords(), fresh);
    const long middle = fresh[fresh.size() / 2];
    table.GoTo(middle);
    const std::string surname = table.FieldText("SURNAME");
    ASSERT_TRUE(table.Seek(UpperText1251(surname)));
    EXPECT_EQ(UpperText1251(table.FieldText("SURNAME")), UpperText1251(surname));
    // The reported expression is the known one even when the header is garbage.
    EXPECT_EQ(table.IndexKeyExpression(1), "UPPER(SURNAME)");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("spis_fio.ntx"), std::string::npos);
    EXPECT_EQ(test::ReadBytes(dir.File("spis_fio.ntx")), bytes);
    // Without anyone to tell, the damage stops the table, naming the file.
    table.onIndexDisagrees = nullptr;
    table.CloseAllIndexes();
    try {
      table.OpenIndex("spis_fio.ntx", "UPPER(SURNAME)");
      table.SetOrder(1);
      WalkRecords();
      ADD_FAILURE() << "no error";
    } catch (const TableError& error) {
      EXPECT_NE(std::string(error.what()).find("spis_fio.ntx"), std::string::npos) << error.what();
    }
  }
}

// A header that cannot be read and no key known: nothing to compute the
// order by, and the error names the file.
TEST_F(DisagreeingIndexTest, UnreadableHeaderWithoutAKnownKeyIsAnError) {
  // An empty file gives no header, and no key is passed in.
  test::WriteBytes(dir.File("spis_fio.ntx"), "");
  std::vector<std::string> told;
  table.onIndexDisagrees = [&](const std::string& path) { told.push_back(path); };
  try {
    table.OpenIndex("spis_fio.ntx");
    ADD_FAILURE() << "opened";
  } catch (const TableError& error) {
    EXPECT_NE(std::string(error.what()).find("spis_fio.ntx"), std::string::npos) << error.what();
  }
  EXPECT_EQ(table.IndexCount(), 0);
}

// An index whose order nothing relies on is only read through: a stale one
// is followed without a word, a damaged one stood in for and told once.
TEST_F(DisagreeingIndexTest, WithoutComparingOnlyDamageIsToldOf) {
  std::vector<std::string> told;
  table.onIndexDisagrees = [&](const std::string& path) { told.push_back(path); };
  // With comparison off, a stale order is followed exactly as written and nothing is reported.
  table.compareIndexWithTable = false;
  std::vector<Entry> stale = entries;
  std::swap(stale[10], stale[200]);
  WriteIndex(stale);
  table.OpenIndex("spis_fio.ntx", "UPPER(SURNAME)");
  table.SetOrder(1);
  std::vector<long> staleOrder;
  for (const Entry& entry : stale)
    if (entry.record != 8) staleOrder.push_back(entry.record);  // record 8 is deleted
  EXPECT_EQ(WalkRecords(), staleOrder);
  EXPECT_TRUE(told.empty());

  // A file of repeated bytes is damage, not staleness, so it is still stood in for and reported
  // once.
  test::WriteBytes(dir.File("spis_fio.ntx"), std::string(2048, '\xA5'));
  table.CloseAllIndexes();
  table.OpenIndex("spis_fio.ntx", "UPPER(SURNAME)");
  table.SetOrder(1);
  EXPECT_EQ(WalkRecords(), fresh);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("spis_fio.ntx"), std::string::npos);
}

}  // namespace
}  // namespace sirta
