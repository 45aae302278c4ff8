// Both printed forms drawn into PDF: the text of the PDF carries the values
// in the order of the form, fonts are embedded, and the first page of each
// form is kept as PNG among the test outputs. The preview dialog pages and
// zooms without a display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPrinter>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <iterator>
#include <sstream>

#include "common/codepage.h"
#include "common/day_number.h"
#include "common/errors.h"
#include "reports/report_engine.h"
#include "reports/stored_templates.h"
#include "support/qt_application.h"
#include "ui/qt/report_preview.h"
#include "ui/qt/report_preview_dialog.h"
#include "ui/qt/report_render.h"

namespace sirta {
namespace {

namespace fs = std::filesystem;

// The three people whose records every prepared report cycles through, record i taking kPeople[i %
// 3], so their names appear in the rendered text in this order.
struct Person {
  const char* surname;
  const char* name;
  const char* patron;
  // Amounts in kopecks: 2345067 must print as "23 450,67", and the three together, 2345067 +
  // 1800000 + 99950 = 4245017, as the register's total "42 450,17".
  Money inHand;
  bool man;
  DayNumber born;
};

const Person kPeople[] = {
    {"Алексеева", "Мария", "Игоревна", Money::FromKopecks(2345067), false, ToDayNumber(1985, 4, 12)},
    {"Борисов", "Павел", "Сергеевич", Money::FromKopecks(1800000), true, 0},
    {"Васильев", "Олег", "Петрович", Money::FromKopecks(99950), true, ToDayNumber(1990, 1, 31)},
};

// Builds a report from `form` over kPeople repeated `copies` times, so copies = 40 gives 120
// records. The callbacks capture `current` and `variables` by reference and data.variables points
// at a local, so they are usable only while PrepareReport runs inside this function. `storage`
// passes through so a test can set the memory budget.
PreparedReport Prepare(const ReportTemplate& form, int copies = 1, PageStorage storage = {}) {
  size_t current = 0;
  const size_t count = std::size(kPeople) * static_cast<size_t>(copies);
  ReportVariables variables;
  variables.Set("N_REESTR", Cp1251String("12"));
  variables.Set("N_PPOR", Cp1251String("7"));
  variables.Set("DateSost", std::int32_t{ToDayNumber(2010, 3, 15)});
  variables.Set("D_PPOR", std::int32_t{ToDayNumber(2010, 3, 16)});
  // RecCount is the same count the eof callback stops at, so with one copy the register's total
  // row shows "3".
  variables.Set("RecCount", static_cast<std::int32_t>(count));
  variables.Set("FioDir", Win1251("Громов А. Б."));
  variables.Set("FioBux", Win1251("Сидорова В. Г."));
  variables.Set("KODORG", Cp1251String("4321"));
  variables.Set("TELBUH", Cp1251String("495-1234567"));
  ReportData data;
  // `first` rewinds and `next` advances. `eof` holds once `current` reaches `count`, so one copy
  // yields records 0, 1 and 2.
  data.first = [&] { current = 0; };
  data.next = [&] { ++current; };
  data.eof = [&] { return current >= count; };
  // Runs once per record, before its fields are read. SCH_MAN gets the last decimal digit of the
  // record number appended, so record 0 gives "40817810000000000000", the account the register
  // test expects after Алексеева.
  data.onRecord = [&] {
    const Person& person = kPeople[current % std::size(kPeople)];
    variables.Set("InHand", person.inHand);
    variables.Set("SCH_MAN", "4081781000000000000" + std::to_string(current % 10));
    variables.Set("ADRPASP", Win1251("г. Тверь, ул. Советская, д. 5"));
    variables.Set("ADRFACT", Cp1251String());
  };
  // Any field of the ApTFirma table yields the firm's name. Other fields are chosen by name alone,
  // whatever the table, and an unknown field yields an empty string.
  data.field = [&](const std::string& table, const std::string& field, ValueKind) -> ReportValue {
    const Person& person = kPeople[current % std::size(kPeople)];
    if (table == "ApTFirma") return Win1251("ООО \"Ромашка\"");
    if (field == "SURNAME") return Win1251(person.surname);
    if (field == "NAME") return Win1251(person.name);
    if (field == "PATRON") return Win1251(person.patron);
    if (field == "MAN") return person.man;
    if (field == "REZIDENT") return true;
    if (field == "DAT_BORN") return std::int32_t{person.born};
    // The record number counts from one after "00", so record 0 gives "001".
    if (field == "TAB_N") return Cp1251String("00") + std::to_string(current + 1);
    if (field == "PASP") return Cp1251String("4501 123456");
    return Cp1251String();
  };
  data.variables = &variables;
  data.pageStorage = std::move(storage);
  return PrepareReport(form, data);
}

// Returns what the shell command wrote to standard output. Standard error is not captured unless
// the command redirects it. The result is empty if popen fails, and the exit status is dropped, so
// callers judge by the output.
std::string RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  size_t read = 0;
  while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, read);
  pclose(pipe);
  return output;
}

class ReportRender : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Qt application must exist before any widget, image painting or printer is used.
    test::QtApplication();
    // The random suffix keeps concurrent runs from sharing a scratch directory.
    dir_ = fs::temp_directory_path() / ("sirta_render_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // The PDF's text, and its first page kept as PNG among the outputs.
  std::string RenderAndKeep(const PreparedReport& report, const std::string& name) {
    // The PDF goes into the scratch directory, which TearDown removes. The pictures go to
    // SIRTA_TEST_OUTPUT_DIR, which stays.
    const std::string pdf = (dir_ / (name + ".pdf")).string();
    WriteReportPdf(report, pdf);
    const fs::path output = SIRTA_TEST_OUTPUT_DIR;
    fs::create_directories(output);
    // pdftoppm renders only page 1 (-f 1 -l 1) at 80 dpi. -singlefile drops the page-number
    // suffix, so the file is name.png, as checked next. Single quotes keep paths with spaces whole
    // for the shell.
    RunCommand("pdftoppm -png -r 80 -f 1 -l 1 -singlefile '" + pdf + "' '" + (output / name).string() + "'");
    EXPECT_TRUE(fs::exists(output / (name + ".png"))) << name;
    // the same page drawn by Qt, to put beside the PDF's
    if (!report.pages.empty()) {
      // Qt draws at the same 80 dpi, so its PNG matches the pdftoppm one in size.
      const double scale = 80 / kTemplateUnitsPerInch;
      const PreparedPage& page = report.pages.front();
      // Paper sizes are taken as 254 units per inch, so a width of 2540 gives 2540 / 254 * 80 =
      // 800 pixels.
      QImage image(static_cast<int>(page.paperWidth / 254.0 * 80), static_cast<int>(page.paperHeight / 254.0 * 80),
                   QImage::Format_RGB32);
      image.fill(Qt::white);
      // 80 / 0.0254 ≈ 3149 dots per metre, so the saved PNG records 80 dpi.
      image.setDotsPerMeterX(static_cast<int>(80 / 0.0254));
      image.setDotsPerMeterY(static_cast<int>(80 / 0.0254));
      QPainter painter(&image);
      RenderReportPage(painter, page, scale);
      painter.end();
      EXPECT_TRUE(image.save(QString::fromStdString((output / (name + "-qt.png")).string())));
    }
    // The pdffonts listing is kept in fonts_ for the embedding check. pdftotext with "-" writes to
    // standard output, and -layout keeps the page's columns, so reading order follows the form.
    fonts_ = RunCommand("pdffonts '" + pdf + "'");
    return RunCommand("pdftotext -layout '" + pdf + "' -");
  }
  // Each expected text appears after the one before it.
  static void ExpectInOrder(const std::string& text, const std::vector<const char*>& expected) {
    // Each search starts just past the previous match, so a text expected twice must occur twice,
    // in that order.
    size_t position = 0;
    for (const char* item : expected) {
      size_t found = text.find(item, position);
      // An ASSERT in a void helper returns only from the helper. The calling test continues but is
      // marked failed.
      ASSERT_NE(found, std::string::npos) << "missing or out of order: " << item << "\n" << text;
      position = found + std::strlen(item);
    }
  }
  fs::path dir_;
  std::string fonts_;
};

TEST_F(ReportRender, RegisterPdfCarriesTheValuesInOrder) {
  std::string text = RenderAndKeep(Prepare(RegisterTemplate()), "register_page1");
  // The list runs down the form. "3" after "Итого" is RecCount, and "42 450,17" is the sum of the
  // three amounts.
  ExpectInOrder(text, {"Реестр №", "12", "для перечисления денежных средств Работникам", "ООО \"Ромашка\"",
                       "АЛЬФА-БАНК", "за", "15 марта 2010", "№", "7", "от", "16 марта 2010", "Ф.И.О. работника",
                       "Алексеева Мария Игоревна", "40817810000000000000", "23 450,67", "Борисов Павел Сергеевич",
                       "18 000,00", "Васильев Олег Петрович", "999,50", "Итого", "3",
                       "общее количество количество перечислений", "42 450,17", "общая сумма перечислений",
                       "Файл начислений прилагается.", "Громов А. Б.", "Руководитель", "Главный бухгалтер",
                       "Сидорова В. Г."});
  // every font embedded, "Arial" drawn by a metric-compatible face
  EXPECT_NE(fonts_.find("Liberation"), std::string::npos) << fonts_;
  std::istringstream lines(fonts_);
  std::string line;
  int fonts = 0;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<std::string> columns{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    // Skips the header line (first word "name"), the dashed separator and any short line.
    if (columns.size() < 7 || columns[0] == "name" || line.rfind("---", 0) == 0) continue;
    ++fonts;
    // A type can be several words ("CID TrueType"), so columns are counted from the end. Object ID
    // is two tokens, then uni, sub and emb, which makes emb fifth from last.
    EXPECT_EQ(columns[columns.size() - 5], "yes") << line;  // the "emb" column
  }
  // Guards against the loop passing with no font rows at all.
  EXPECT_GT(fonts, 0);
}

TEST_F(ReportRender, AccountOpeningPdfCarriesTheValuesInOrder) {
  std::string text = RenderAndKeep(Prepare(AccountOpeningTemplate()), "account_opening_page1");
  ExpectInOrder(text, {"Список сотрудников", "ООО \"Ромашка\"", "на открытие карточных счетов", "200___ г.",
                       "Алексеева", "Ж", "12.04.1985", "4321", "4501 123456",
                       "Борисов", "М", "Васильев", "31.01.1990", "Подпись ответственного лица", "М.П."});
  EXPECT_NE(text.find("True"), std::string::npos);
}

TEST_F(ReportRender, ManyPagesBecomeAsManyPdfPages) {
  // 40 copies make 120 records, enough for more than three pages.
  PreparedReport report = Prepare(RegisterTemplate(), 40);
  ASSERT_GT(report.pages.size(), 3u);
  const std::string pdf = (dir_ / "long.pdf").string();
  WriteReportPdf(report, pdf);
  std::string info = RunCommand("pdfinfo '" + pdf + "'");
  size_t pages = info.find("Pages:");
  ASSERT_NE(pages, std::string::npos) << info;
  // Adding 6 skips "Pages:", and stoul skips the spaces before the number.
  EXPECT_EQ(std::stoul(info.substr(pages + 6)), report.pages.size()) << info;
  EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
}

TEST_F(ReportRender, UnwritablePdfPathIsAnError) {
  // Two missing directory levels: WriteReportPdf must report this as an IoError.
  EXPECT_THROW(WriteReportPdf(Prepare(RegisterTemplate()), (dir_ / "no" / "such" / "dir.pdf").string()), IoError);
}

TEST_F(ReportRender, PreviewPagesAndZoomsOffscreen) {
  // 20 copies make 60 records, so there is at least a second page to move to.
  PreparedReport report = Prepare(RegisterTemplate(), 20);
  ASSERT_GE(report.pages.size(), 2u);
  ReportPreviewDialog dialog(report);
  dialog.show();
  // value(0) gives nullptr when the dialog has no label, which the assert catches. The first label
  // is taken as the page counter.
  auto* label = dialog.findChildren<QLabel*>().value(0);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text().toStdString(), "Страница 1 из " + std::to_string(report.pages.size()));
  // Out-of-range pages are clamped: 100 goes to the last page and -3 to the first.
  dialog.ShowPage(100);
  EXPECT_EQ(dialog.PageIndex(), static_cast<int>(report.pages.size()) - 1);
  dialog.ShowPage(-3);
  EXPECT_EQ(dialog.PageIndex(), 0);
  dialog.SetZoom(100);
  EXPECT_LE(dialog.Zoom(), 4.0);
  dialog.SetZoom(1.0);
  // grab() draws the dialog without a display. Every second pixel in each direction is sampled,
  // and a gray below 80 counts as dark.
  QImage image = dialog.grab().toImage();
  int dark = 0;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2)
      if (qGray(image.pixel(x, y)) < 80) ++dark;
  EXPECT_GT(dark, 100);  // the page's text and frames are drawn
}

// Pages packed into the scratch file (a report past its memory budget)
// look in the preview as the pages kept in memory do, page after page and
// back again.
TEST_F(ReportRender, PreviewOfPackedPagesDrawsTheSamePages) {
  PageStorage packed;
  packed.memoryBudget = 0;
  const PreparedReport kept = Prepare(AccountOpeningTemplate(), 12);
  const PreparedReport spilled = Prepare(AccountOpeningTemplate(), 12, packed);
  ASSERT_GE(spilled.pages.size(), 3u);
  ASSERT_EQ(spilled.pages.PackedCount(), spilled.pages.size());
  ReportPreviewDialog first(kept), second(spilled);
  first.show();
  second.show();
  // The walk goes forward and back and shows pages 0 and 2 twice, so packed pages read again after
  // others must draw the same picture.
  for (int page : {0, 2, 1, 2, 0}) {
    first.ShowPage(page);
    second.ShowPage(page);
    // Both dialogs get the same zoom, so the grabbed images have equal sizes and can be compared
    // pixel for pixel.
    first.SetZoom(0.5);
    second.SetZoom(0.5);
    EXPECT_EQ(second.grab().toImage(), first.grab().toImage()) << page;
  }
}

// Printing tells of every page as it goes, and a stop asked for abandons
// the job: what stays is not the whole report.
TEST_F(ReportRender, PrintingTellsItsProgressAndStopsWhenAsked) {
  PreparedReport report = Prepare(RegisterTemplate(), 40);
  const int count = static_cast<int>(report.pages.size());
  ASSERT_GT(count, 3);
  // Prints to a PDF. The callback records each (printed, total) pair and lets printing go on only
  // while printed is below stopAt.
  auto print = [&](const std::string& name, int stopAt, std::vector<std::pair<int, int>>& told) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString((dir_ / name).string()));
    return PrintReport(report, printer, 0, 0, [&](int printed, int total) {
      told.emplace_back(printed, total);
      return printed < stopAt;
    });
  };
  std::vector<std::pair<int, int>> whole;
  // stopAt = count + 1 never stops, because printed never exceeds count. So the callback runs
  // count + 1 times, from (0, count) to (count, count).
  EXPECT_TRUE(print("whole.pdf", count + 1, whole));
  ASSERT_EQ(whole.size(), static_cast<size_t>(count) + 1);
  for (int i = 0; i <= count; ++i) EXPECT_EQ(whole[static_cast<size_t>(i)], std::make_pair(i, count));
  auto pagesOf = [&](const std::string& name) -> long {
    const std::string info = RunCommand("pdfinfo '" + (dir_ / name).string() + "' 2>&1");
    const size_t pages = info.find("Pages:");
    // Gives -1 when pdfinfo shows no page count, for example for a file it cannot read.
    return pages == std::string::npos ? -1 : std::stol(info.substr(pages + 6));
  };
  EXPECT_EQ(pagesOf("whole.pdf"), count);

  std::vector<std::pair<int, int>> stopped;
  // With stopAt 2, the calls with 0 and 1 go on and the call with 2 returns false, so PrintReport
  // reports the stop by returning false.
  EXPECT_FALSE(print("stopped.pdf", 2, stopped));
  EXPECT_EQ(stopped.size(), 3u);  // asked before pages 1, 2 and 3: the third is never printed
  EXPECT_NE(pagesOf("stopped.pdf"), count);
}

}  // namespace
}  // namespace sirta
