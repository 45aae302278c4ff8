// The core's PDF writer: the text read back by pdftotext carries the values
// in the order of the form with the right Cyrillic, the fonts are embedded,
// the first page renders, and failures leave nothing under the file's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "common/codepage.h"
#include "common/errors.h"
#include "common/version.h"
#include "reports/pdf_writer.h"
#include "reports/report_engine.h"
#include "reports/stored_templates.h"
#include "support/temp_dir.h"

namespace sirta {
namespace {

namespace fs = std::filesystem;

using test::TempDir;

bool HasTool(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

// Output of a command as text.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
  }
  return out;
}

struct Row {
  const char* surname;
  const char* name;
  const char* patron;
  Money amount;
};
const Row kRows[] = {
    {"Алексеева", "Мария", "Игоревна", Money::FromKopecks(2345067)},
    {"Борисов", "Павел", "Сергеевич", Money::FromKopecks(1800000)},
    {"Ёлкин", "Эдуард", "Юрьевич", Money::FromKopecks(99950)},
};

PreparedReport Prepare(const ReportTemplate& form, size_t copies = 1) {
  size_t current = 0;
  const size_t count = std::size(kRows) * copies;
  ReportVariables variables;
  variables.Set("Firma", Win1251("ООО «Ромашка»"));
  variables.Set("RecCount", static_cast<std::int32_t>(count));
  variables.Set("N_REESTR", Cp1251String("12"));
  ReportData data;
  data.first = [&] { current = 0; };
  data.next = [&] { ++current; };
  data.eof = [&] { return current >= count; };
  data.onRecord = [&] {
    variables.Set("InHand", kRows[current % std::size(kRows)].amount);
    variables.Set("SCH_MAN", Cp1251String("40817810000000000001"));
  };
  data.field = [&](const std::string& table, const std::string& field, ValueKind kind) -> ReportValue {
    if (table == "ApTFirma") return Win1251("ООО «Ромашка»");
    const Row& row = kRows[current % std::size(kRows)];
    if (kind == ValueKind::Date) return std::int32_t{0};
    if (kind == ValueKind::Logical) return true;
    if (field == "SURNAME") return Win1251(row.surname);
    if (field == "NAME") return Win1251(row.name);
    if (field == "PATRON") return Win1251(row.patron);
    return Cp1251String();
  };
  data.variables = &variables;
  return PrepareReport(form, data);
}

class PdfWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fonts_ = FindReportFonts();
    if (!fonts_) GTEST_SKIP() << "no Liberation Sans / Arial font files";
  }
  std::optional<ReportFontFiles> fonts_;
  TempDir dir_;
};

TEST_F(PdfWriterTest, BothFormsCarryTheirValuesInOrderWithEmbeddedFonts) {
  if (!HasTool("pdftotext") || !HasTool("pdffonts")) GTEST_SKIP() << "poppler-utils missing";
  struct Case {
    ReportTemplate form;
    std::vector<const char*> inOrder;
  };
  const Case cases[] = {
      {RegisterTemplate(),
       {"Реестр №", "ООО «Ромашка»", "Алексеева Мария Игоревна", "40817810000000000001", "23 450,67", "Борисов Павел Сергеевич",
        "18 000,00", "Ёлкин Эдуард Юрьевич", "999,50", "Итого", "42 450,17"}},
      {AccountOpeningTemplate(),
       {"Список сотрудников", "ООО «Ромашка»", "Фамилия Имя Отчество", "Алексеева Мария Игоревна", "Борисов Павел Сергеевич",
        "Ёлкин Эдуард Юрьевич", "Подпись ответственного лица"}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.form.name);
    const std::string pdf = dir_.File(test.form.name + ".pdf");
    EXPECT_TRUE(WritePdf(Prepare(test.form), pdf, fonts_).fontsEmbedded);
    const std::string text = Output("pdftotext -raw -enc UTF-8 '" + pdf + "' -");
    size_t at = 0;
    for (const char* expected : test.inOrder) {
      size_t found = text.find(expected, at);
      ASSERT_NE(found, std::string::npos) << expected << " missing after offset " << at << " in:\n" << text;
      at = found + 1;
    }
    // both faces embedded as TrueType
    const std::string fonts = Output("pdffonts '" + pdf + "'");
    EXPECT_NE(fonts.find("LiberationSans-Regular"), std::string::npos) << fonts;
    size_t embeddedLines = 0;
    for (size_t line = fonts.find("CID TrueType"); line != std::string::npos; line = fonts.find("CID TrueType", line + 1))
      if (fonts.substr(line, fonts.find('\n', line) - line).find(" yes ") != std::string::npos) ++embeddedLines;
    EXPECT_EQ(embeddedLines, 2u) << fonts;
  }
}

TEST_F(PdfWriterTest, ManyPagesTurnedTextAndTheFirstPageRenders) {
  if (!HasTool("pdfinfo") || !HasTool("pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
  PreparedReport report = Prepare(AccountOpeningTemplate(), 20);
  ASSERT_GT(report.pages.size(), 1u);
  const std::string pdf = dir_.File("ForOpen.pdf");
  WritePdf(report, pdf, fonts_);
  const std::string info = Output("pdfinfo '" + pdf + "' 2>&1");
  auto value = [&](const std::string& key) {
    size_t at = info.find(key + ":");
    if (at == std::string::npos) return std::string();
    at = info.find_first_not_of(' ', at + key.size() + 1);
    return info.substr(at, info.find('\n', at) - at);
  };
  EXPECT_EQ(value("Pages"), std::to_string(report.pages.size())) << info;
  EXPECT_EQ(value("PDF version"), "1.4") << info;
  EXPECT_EQ(info.find("Syntax Error"), std::string::npos) << info;
  // landscape A4
  EXPECT_NE(info.find("841.89 x 595.28"), std::string::npos) << info;
  // the turned "Резидент" column reads as text too
  EXPECT_NE(Output("pdftotext -enc UTF-8 '" + pdf + "' -").find("Резидент"), std::string::npos);
  const std::string png = dir_.File("page");
  ASSERT_EQ(std::system(("pdftoppm -r 40 -png -f 1 -l 1 -singlefile '" + pdf + "' '" + png + "' 2>/dev/null").c_str()), 0);
  EXPECT_GT(fs::file_size(png + ".png"), 1000u);
  if (const char* keep = std::getenv("SIRTA_TEST_OUTPUT_DIR"))
    fs::copy_file(png + ".png", fs::path(keep) / "pdf_writer_ForOpen_page1.png", fs::copy_options::overwrite_existing);
}

// Small files: only the glyphs drawn are embedded, streams are compressed,
// the file passes qpdf's check, and the reader's title bar shows the form's
// Russian title with its number.
TEST_F(PdfWriterTest, SubsetFontsCompressedStreamsAndTheDocumentsTitle) {
  if (!HasTool("pdffonts") || !HasTool("pdfinfo") || !HasTool("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf missing";
  struct Case {
    ReportTemplate form;
    const char* title;
    size_t copies;
  };
  const Case cases[] = {
      {RegisterTemplate(), "Реестр № 12 для перечисления денежных средств Работникам", 1},
      {RegisterTemplate(), "Реестр № 12 для перечисления денежных средств Работникам", 40},
      {AccountOpeningTemplate(), "Список сотрудников на открытие карточных счетов", 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form.name + " x" + std::to_string(c.copies));
    PreparedReport report = Prepare(c.form, c.copies);
    const std::string pdf = dir_.File(c.form.name + std::to_string(c.copies) + ".pdf");
    WritePdf(report, pdf, fonts_);
    const std::string check = Output("qpdf --check '" + pdf + "' 2>&1; echo \"exit $?\"");
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    EXPECT_NE(check.find("exit 0"), std::string::npos) << check;
    // both faces embedded as subsets ("emb sub uni": yes yes yes)
    const std::string fonts = Output("pdffonts '" + pdf + "'");
    size_t subsets = 0;
    for (size_t line = fonts.find("+LiberationSans"); line != std::string::npos; line = fonts.find("+LiberationSans", line + 1))
      if (fonts.substr(line, fonts.find('\n', line) - line).find("yes yes yes") != std::string::npos) ++subsets;
    EXPECT_EQ(subsets, 2u) << fonts;
    // every stream compressed: no page text in the clear
    std::ifstream in(pdf, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find(" Tj"), std::string::npos);
    EXPECT_EQ(bytes.find("glyf"), std::string::npos);
    EXPECT_LT(bytes.size(), 60000u * report.pages.size());
    const std::string info = Output("pdfinfo -enc UTF-8 '" + pdf + "'");
    auto value = [&](const std::string& key) {
      size_t at = info.find(key + ":");
      if (at == std::string::npos) return std::string();
      at = info.find_first_not_of(' ', at + key.size() + 1);
      return info.substr(at, info.find('\n', at) - at);
    };
    EXPECT_EQ(value("Title"), c.title) << info;
    EXPECT_EQ(value("Author"), "ООО «Ромашка»") << info;
    EXPECT_EQ(value("Creator"), std::string("Сирта XML ") + ProgramVersion()) << info;
  }
}

// A register of many pages (its contents compressed beside the drawing, in
// several batches): every row on the page the engine put it on, in order,
// with and without embedded fonts.
TEST_F(PdfWriterTest, EveryRowOfALongRegisterOnItsOwnPage) {
  if (!HasTool("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  const PreparedReport report = Prepare(RegisterTemplate(), 300);
  ASSERT_GT(report.pages.size(), 20u);
  std::vector<size_t> pageOfRow{0};  // by row number
  for (size_t p = 0; p < report.pages.size(); ++p) {
    const PreparedPage& page = report.pages[p];
    for (const auto& box : page.texts)
      if (box.left == 72 && box.width == 40 && box.HasText() && std::isdigit(static_cast<unsigned char>(page.Text(box)[0])))
        pageOfRow.push_back(p);
  }
  ASSERT_EQ(pageOfRow.size(), 901u);
  for (const bool embedded : {true, false}) {
    SCOPED_TRACE(embedded ? "embedded" : "named");
    const std::string pdf = dir_.File(embedded ? "long.pdf" : "long-named.pdf");
    WritePdf(report, pdf, embedded ? fonts_ : ReportFontFiles{});
    const std::string text = Output("pdftotext -raw -enc UTF-8 '" + pdf + "' -");
    size_t at = 0, pagesBefore = 0;  // pdftotext ends each page with a form feed
    for (size_t row = 1; row < pageOfRow.size(); ++row) {
      const size_t next = text.find("\n" + std::to_string(row) + " ", at);
      ASSERT_NE(next, std::string::npos) << row;
      pagesBefore += static_cast<size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(at),
                                                    text.begin() + static_cast<std::ptrdiff_t>(next), '\f'));
      EXPECT_EQ(pagesBefore, pageOfRow[row]) << row;
      at = next;
    }
  }
}

TEST(PdfWriter, WithoutFontFilesTheTextStaysReadable) {
  TempDir dir;
  fs::create_directories(fs::path(dir.Path()) / "fonts");
  EXPECT_FALSE(FindReportFonts((fs::path(dir.Path()) / "fonts").string()));
  if (!HasTool("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  const std::string pdf = dir.File("Reestr.pdf");
  EXPECT_FALSE(WritePdf(Prepare(RegisterTemplate()), pdf, ReportFontFiles{}).fontsEmbedded);
  const std::string text = Output("pdftotext -raw -enc UTF-8 '" + pdf + "' -");
  EXPECT_NE(text.find("Ёлкин Эдуард Юрьевич"), std::string::npos) << text;
  EXPECT_NE(text.find("42 450,17"), std::string::npos) << text;
}

// A frame edge: across the page at a height (or down it at an x), from one
// end to the other, in points.
struct Edge {
  bool down;
  double at, from, to;
};

// What a set of edges covers: edges less than a rounding step (0.02 pt)
// apart are on one line, and pieces of a line that touch are one piece.
std::vector<Edge> Covered(std::vector<Edge> edges) {
  constexpr double kStep = 0.02;
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) {
    return a.down != b.down ? a.down < b.down : a.at < b.at;
  });
  for (size_t i = 1; i < edges.size(); ++i)  // one height (x) for each line
    if (edges[i].down == edges[i - 1].down && edges[i].at - edges[i - 1].at <= kStep) edges[i].at = edges[i - 1].at;
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) {
    return a.down != b.down ? a.down < b.down : a.at != b.at ? a.at < b.at : a.from < b.from;
  });
  std::vector<Edge> covered;
  for (const Edge& edge : edges) {
    if (!covered.empty() && covered.back().down == edge.down && covered.back().at == edge.at &&
        edge.from <= covered.back().to + kStep)
      covered.back().to = std::max(covered.back().to, edge.to);
    else
      covered.push_back(edge);
  }
  return covered;
}

// A table's frames: edges that neighbouring cells share are drawn as one
// line, and the lines cover exactly what the cells' own frames cover: no
// edge missing, no gap between cells bridged.
TEST(PdfWriter, FramesOfNeighbouringCellsAreJoinedLinesCoveringEveryCellEdge) {
  if (!HasTool("qpdf")) GTEST_SKIP() << "qpdf missing";
  struct Box {
    float left, top, width, height;
    unsigned frames;
  };
  const Box boxes[] = {
      // two rows of three cells side by side
      {100, 100, 50, 20, kFrameBox}, {150, 100, 50, 20, kFrameBox}, {200, 100, 60, 20, kFrameBox},
      {100, 120, 50, 20, kFrameBox}, {150, 120, 50, 20, kFrameBox}, {200, 120, 60, 20, kFrameBox},
      // two cells with a gap between them
      {100, 200, 50, 20, kFrameBox}, {160, 200, 50, 20, kFrameBox},
      // cells with some sides only, one of them beside a whole frame
      {100, 300, 50, 20, kFrameLeft | kFrameBottom}, {150, 300, 50, 20, kFrameBox}, {200, 300, 50, 20, kFrameTop},
      {100, 330, 50, 20, kFrameRight}, {150, 330, 50, 20, kFrameNone},
      // a cell inside another's frame, and one across two rows of them
      {300, 100, 80, 40, kFrameBox}, {310, 110, 20, 20, kFrameBox}, {400, 100, 30, 20, kFrameBox},
      {400, 120, 30, 20, kFrameBox}, {430, 100, 30, 40, kFrameBox},
  };
  PreparedPage page;
  const double height = page.paperHeight / 254.0 * 72.0, points = 72.0 / kTemplateUnitsPerInch;
  std::vector<Edge> expected;
  size_t cellSides = 0;
  for (const Box& box : boxes) {
    PreparedText text;
    text.left = box.left, text.top = box.top, text.width = box.width, text.height = box.height;
    text.frames = static_cast<std::uint8_t>(box.frames);
    page.Add(text, "");
    const double left = box.left * points, right = (box.left + box.width) * points;
    const double top = height - box.top * points, bottom = height - (box.top + box.height) * points;
    if (box.frames & kFrameLeft) expected.push_back({true, left, bottom, top});
    if (box.frames & kFrameTop) expected.push_back({false, top, left, right});
    if (box.frames & kFrameRight) expected.push_back({true, right, bottom, top});
    if (box.frames & kFrameBottom) expected.push_back({false, bottom, left, right});
    cellSides += static_cast<size_t>(std::popcount(box.frames));
  }
  PreparedReport report;
  report.pages.push_back(std::move(page));
  TempDir dir;
  const std::string pdf = dir.File("frames.pdf"), plain = dir.File("frames-plain.pdf");
  WritePdf(report, pdf, ReportFontFiles{});
  ASSERT_EQ(std::system(("qpdf --qdf --object-streams=disable '" + pdf + "' '" + plain + "'").c_str()), 0);
  std::ifstream in(plain, std::ios::binary);
  std::vector<Edge> drawn;
  size_t pieces = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    double a, b, c, d;
    std::string first, second;
    if ((words >> a >> b >> first >> c >> d >> second) && first == "m" && second == "l") {
      ASSERT_TRUE(a == c || b == d) << line;
      drawn.push_back(a == c ? Edge{true, a, std::min(b, d), std::max(b, d)} : Edge{false, b, std::min(a, c), std::max(a, c)});
      ++pieces;
    }
  }
  const std::vector<Edge> want = Covered(expected), got = Covered(drawn);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(std::string(want[i].down ? "down at " : "across at ") + std::to_string(want[i].at));
    EXPECT_EQ(got[i].down, want[i].down);
    EXPECT_NEAR(got[i].at, want[i].at, 0.02);
    EXPECT_NEAR(got[i].from, want[i].from, 0.02);
    EXPECT_NEAR(got[i].to, want[i].to, 0.02);
  }
  // shared edges drawn once: fewer lines than the cells have sides (the
  // rounded ends of neighbours meet only mostly)
  EXPECT_LT(pieces, cellSides * 3 / 4);
}

TEST(PdfWriter, FailuresNameTheFileAndLeaveNothingBehind) {
  TempDir dir;
  const PreparedReport report = Prepare(RegisterTemplate());
  // a damaged font file
  { std::ofstream(dir.File("bad.ttf"), std::ios::binary) << "not a font at all"; }
  const std::string target = dir.File("Reestr.pdf");
  try {
    WritePdf(report, target, ReportFontFiles{dir.File("bad.ttf"), dir.File("bad.ttf")});
    FAIL() << "a damaged font was accepted";
  } catch (const SirtaError& error) {
    EXPECT_NE(std::string(error.what()).find("bad.ttf"), std::string::npos) << error.what();
  }
  EXPECT_FALSE(fs::exists(target));
  // a folder that does not exist
  const std::string nowhere = dir.File("missing") + "/Reestr.pdf";
  try {
    WritePdf(report, nowhere, std::nullopt);
    FAIL() << "no error for a missing folder";
  } catch (const IoError& error) {
    EXPECT_NE(std::string(error.what()).find("Reestr.pdf"), std::string::npos) << error.what();
  }
  for (const auto& entry : fs::directory_iterator(dir.Path()))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

}  // namespace
}  // namespace sirta
