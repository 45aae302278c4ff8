// Where a prepared report keeps its pages: in memory up to a budget, packed
// into a scratch file past it. Pages read back are the pages put in,
// whatever the order of reading; the files written from them are the same
// bytes; the scratch file is never seen and goes with the report, also
// when the preparation fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>

#include "common/codepage.h"
#include "common/errors.h"
#include "reports/pdf_writer.h"
#include "reports/prepared_report_file.h"
#include "reports/report_engine.h"
#include "reports/stored_templates.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace sirta {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

PreparedText Box(float left, float top, float width, float height) {
  PreparedText box;
  box.left = left, box.top = top, box.width = width, box.height = height;
  return box;
}

// A page of rows of cells as a register has them, with texts of varied
// length (some of several lines, some empty) and every kind of look.
PreparedPage SamplePage(int number, int rows) {
  PreparedPage page;
  page.paperWidth = number % 3 == 0 ? 2970 : 2100;
  page.paperHeight = number % 3 == 0 ? 2100 : 2970;
  page.Add(Box(40, 20, 800, 30), Win1251("Список сотрудников, страница ") + std::to_string(number + 1));
  for (int row = 0; row < rows; ++row) {
    const float top = 60.5f + static_cast<float>(row) * 24.25f;
    for (int column = 0; column < 6; ++column) {
      PreparedText cell = Box(40.0f + static_cast<float>(column) * 120.0f, top, 120, row % 4 == 1 ? 48.5f : 24);
      cell.frames = static_cast<std::uint8_t>(column == 5 ? kFrameLeft | kFrameBottom : kFrameBox);
      cell.horizontal = static_cast<HorizontalAlignment>(column % 3);
      cell.vertical = static_cast<VerticalAlignment>((column + row) % 3);
      cell.bold = row == 0;
      cell.rotation = column == 4 ? 90 : 0;
      cell.fontSize = column == 0 && row > 7 ? 6.75f : 8;
      cell.lineHeight = 11.5f;
      cell.padding = column == 1 ? 0.5f : 2;
      Cp1251String text;
      switch ((number + row + column) % 5) {
        case 0: break;  // a frame without text
        case 1: text = std::to_string(number * 1000 + row); break;
        case 2: text = Win1251("Иванова-Петрова\nАнна\nСергеевна"); break;
        case 3: text = Cp1251String(static_cast<size_t>(20 + (row * 37 + number) % 300), 'x'); break;
        default: text = Win1251("г. Москва, ул. Большая Полянка, д. ") + std::to_string(row) + "\n" + Win1251("кв. 15"); break;
      }
      page.Add(cell, text);
    }
  }
  return page;
}

TEST(PreparedPages, APagePackedUnpacksToTheSameBoxesAndTexts) {
  std::vector<PreparedPage> cases = {PreparedPage(), SamplePage(0, 1), SamplePage(4, 40)};
  // boxes as a page made by hand may have them: two boxes on one text, a
  // box whose text lies before the one before it, values a field of
  // flags does not see as equal (-0 and 0), extreme numbers
  PreparedPage odd;
  odd.paperWidth = 1;
  odd.paperHeight = 100000;
  odd.lines = Win1251("общий текст\nвторая строка");
  PreparedText shared = Box(-0.0f, 0.0f, std::numeric_limits<float>::max(), 1e-30f);
  shared.textStart = 0, shared.textSize = static_cast<std::uint32_t>(odd.lines.size());
  odd.texts.push_back(shared);
  shared.left = 0.0f;
  odd.texts.push_back(shared);
  shared.textStart = 6, shared.textSize = 5;
  shared.fontSize = 500;
  odd.texts.push_back(shared);
  shared.textStart = 0, shared.textSize = 0;
  odd.texts.push_back(shared);
  cases.push_back(odd);

  for (const PreparedPage& page : cases) {
    std::string packed;
    PackPage(page, packed);
    PreparedPage back = SamplePage(7, 3);  // buffers of another page are overwritten
    UnpackPage(packed, back);
    EXPECT_EQ(back, page);
    for (size_t k = 0; k < page.texts.size(); ++k) {
      EXPECT_EQ(std::signbit(back.texts[k].left), std::signbit(page.texts[k].left)) << k;
      EXPECT_EQ(back.Lines(back.texts[k]), page.Lines(page.texts[k])) << k;
    }
    // a packed page cut short or with bytes after it is refused
    if (!packed.empty()) {
      EXPECT_THROW(UnpackPage(std::string_view(packed).substr(0, packed.size() - 1), back), IoError);
      EXPECT_THROW(UnpackPage(packed + "x", back), IoError);
    }
  }
  // packed, a register's boxes take a fraction of their 40 bytes
  std::string packed;
  const PreparedPage page = SamplePage(1, 40);
  PackPage(page, packed);
  EXPECT_LT(packed.size() - page.lines.size(), page.texts.size() * sizeof(PreparedText) / 3);
}

TEST(PreparedPages, PagesPastTheBudgetReadBackWholeInAnyOrder) {
  TempDir dir("pages");
  std::vector<PreparedPage> pages;
  for (int number = 0; number < 240; ++number) pages.push_back(SamplePage(number, 8 + number % 30));
  PageStorage storage;
  storage.memoryBudget = 50000;  // a few pages
  storage.directory = dir.Path();
  PreparedPages kept(storage);
  for (const auto& page : pages) kept.push_back(page);
  ASSERT_EQ(kept.size(), pages.size());
  EXPECT_GT(kept.PackedCount(), 200u);
  EXPECT_LT(kept.PackedCount(), pages.size());
  EXPECT_LE(kept.HeldBytes(), storage.memoryBudget);
  // a piece of the file is written, the rest still waits in memory
  EXPECT_GT(kept.PackedBytes(), 3u << 19);

  // in order, then in a random order, a page held by the reader staying as
  // it was while many others are read
  for (size_t i = 0; i < pages.size(); ++i) ASSERT_EQ(*kept.Page(i), pages[i]) << i;
  std::vector<size_t> order(pages.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::mt19937 random(18);
  std::shuffle(order.begin(), order.end(), random);
  const auto held = kept.Page(pages.size() - 1);
  for (size_t i : order) {
    ASSERT_EQ(*kept.Page(i), pages[i]) << i;
    ASSERT_EQ(*kept.Page(order[0]), pages[order[0]]);  // read again from the kept few
  }
  EXPECT_EQ(*held, pages.back());

  // copies and moves keep every page
  PreparedPages copy = kept;
  EXPECT_EQ(copy, kept);
  PreparedPages moved = std::move(copy);
  EXPECT_EQ(moved.size(), pages.size());
  EXPECT_EQ(moved[123], pages[123]);
  EXPECT_TRUE(copy.empty());
  EXPECT_THROW((void)kept.at(pages.size()), std::out_of_range);
}

// A preview reads pages while the report is still prepared: the page just
// added (still waiting in memory to be written), those written before and
// those held in memory read back as they were put in, and a page a reader
// holds stays as it was while later pages are added and written.
TEST(PreparedPages, PagesReadWhileMoreAreAddedAreThePagesPutIn) {
  TempDir dir("pages");
  std::vector<PreparedPage> pages;
  for (int number = 0; number < 240; ++number) pages.push_back(SamplePage(number, 8 + number % 30));
  PageStorage storage;
  storage.memoryBudget = 50000;
  storage.directory = dir.Path();
  PreparedPages growing(storage);
  std::mt19937 random(7);
  std::shared_ptr<const PreparedPage> heldFromPending;
  size_t heldIndex = 0;
  bool sawPending = false, sawWritten = false;
  for (size_t i = 0; i < pages.size(); ++i) {
    const std::uint64_t writtenBefore = growing.PackedBytes();
    growing.push_back(pages[i]);
    ASSERT_EQ(growing.size(), i + 1);
    ASSERT_EQ(*growing.Page(i), pages[i]) << i;
    const size_t earlier = std::uniform_int_distribution<size_t>(0, i)(random);
    ASSERT_EQ(*growing.Page(earlier), pages[earlier]) << earlier << " after " << i;
    if (growing.PackedCount() > 0) {
      sawPending = sawPending || growing.PackedBytes() > writtenBefore;
      sawWritten = sawWritten || growing.PackedBytes() >= (1u << 20);
      if (!heldFromPending && growing.PackedCount() > 3) {
        heldFromPending = growing.Page(i);
        heldIndex = i;
      }
    }
  }
  EXPECT_TRUE(sawPending);
  EXPECT_TRUE(sawWritten);  // some of them were written to the file meanwhile
  ASSERT_NE(heldFromPending, nullptr);
  EXPECT_EQ(*heldFromPending, pages[heldIndex]);
  for (size_t i = 0; i < pages.size(); ++i) ASSERT_EQ(*growing.Page(i), pages[i]) << i;
}

// Entries of the folder, and (Linux) files this process still holds open
// in it: a scratch file that was removed shows there as "… (deleted)".
size_t EntriesIn(const std::string& folder) {
  size_t count = static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
#ifdef __linux__
  const std::string prefix = fs::canonical(folder).string();
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = fs::read_symlink(entry.path(), error).string();
    if (!error && target.rfind(prefix, 0) == 0) ++count;
  }
#endif
  return count;
}

// The account-opening list of `rows` employees, its pages kept as storage
// says; onRecord, when given, runs at every record.
PreparedReport PrepareList(int rows, const PageStorage& storage, std::function<void(int)> onRecord = {}) {
  int current = 0;
  ReportVariables variables;
  variables.Set("KodOrg", Cp1251String("12345"));
  ReportData data;
  data.first = [&] { current = 0; };
  data.next = [&] { ++current; };
  data.eof = [&] { return current >= rows; };
  data.onRecord = [&] {
    if (onRecord) onRecord(current);
    variables.Set("AdrPasp", Win1251("г. Москва, ул. Большая Полянка, д. ") + std::to_string(current % 97) +
                                 Win1251(", кв. ") + std::to_string(current));
  };
  data.field = [&](const std::string& table, const std::string& field, ValueKind kind) -> ReportValue {
    if (table == "ApTFirma") return Win1251("ООО «Ромашка»");
    if (kind == ValueKind::Date) return static_cast<std::int32_t>(30000 + current);
    if (kind == ValueKind::Logical) return current % 2 == 0;
    if (field == "SURNAME") return Win1251("Кузнецова-Оболенская") + std::to_string(current);
    return Win1251("Сергеевна");
  };
  data.variables = &variables;
  data.pageStorage = storage;
  return PrepareReport(AccountOpeningTemplate(), data);
}

TEST(PreparedPages, AReportPastItsBudgetWritesTheSameFilesAndLeavesNoScratchFile) {
  TempDir scratch("scratch"), out("out");
  PageStorage packed;
  packed.memoryBudget = 0;
  packed.directory = scratch.Path();
  {
    const PreparedReport inMemory = PrepareList(400, PageStorage());
    const PreparedReport spilled = PrepareList(400, packed);
    ASSERT_GT(spilled.pages.size(), 10u);
    EXPECT_EQ(inMemory.pages.PackedCount(), 0u);
    EXPECT_EQ(spilled.pages.PackedCount(), spilled.pages.size());
#ifdef __linux__
    EXPECT_EQ(EntriesIn(scratch.Path()), 1u);  // the scratch file, open and without a name
#endif
    EXPECT_EQ(spilled, inMemory);
    EXPECT_EQ(PreparedReportToText(spilled), PreparedReportToText(inMemory));
    const ReportFontFiles noFonts;  // the PDF names its fonts: no font file is read
    WritePdf(inMemory, out / "memory.pdf", noFonts);
    WritePdf(spilled, out / "packed.pdf", noFonts);
    EXPECT_EQ(test::ReadBytes(out / "packed.pdf"), test::ReadBytes(out / "memory.pdf"));
    // nothing of the scratch file in the folder while it is used
    EXPECT_TRUE(fs::is_empty(scratch.Path()));
  }
  EXPECT_EQ(EntriesIn(scratch.Path()), 0u);

  // a preparation stopped half-way leaves nothing either
  EXPECT_THROW(PrepareList(400, packed,
                           [](int row) {
                             if (row == 300) throw CancelledError(Win1251("Прервано"));
                           }),
               CancelledError);
  EXPECT_EQ(EntriesIn(scratch.Path()), 0u);
}

#ifndef _WIN32
// A scratch file the system refuses to let grow (as on a full disk): the
// preparation stops with a message that says what and where, in Russian,
// and leaves no file behind.
TEST(PreparedPagesDeathTest, AScratchFileThatCannotGrowStopsThePreparationWithAMessage) {
  TempDir scratch("scratch");
  PageStorage packed;
  packed.memoryBudget = 0;
  packed.directory = scratch.Path();
  EXPECT_EXIT(
      {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 256 * 1024;  // less than the list's packed pages
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
          PrepareList(3000, packed);
        } catch (const IoError& error) {
          const bool gone = EntriesIn(scratch.Path()) == 0;
          std::fprintf(stderr, "%s%s\n", AnsiToUtf8(error.what()).c_str(), gone ? " [gone]" : "");
          _exit(0);
        }
        _exit(1);
      },
      ::testing::ExitedWithCode(0),
      "Не удалось записать временный файл отчета в папке .*scratch.*: Файл превысил допустимый размер\\. \\[gone\\]");
}
#endif

}  // namespace
}  // namespace sirta
