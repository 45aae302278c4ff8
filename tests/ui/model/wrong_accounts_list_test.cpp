// The window model of the wrong accounts: every row, the sort by each column,
// the caption with the count, the list for a spreadsheet and the printed list;
// the same list of the employees whose data changed after the register.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "common/codepage.h"
#include "ui/model/message_rules.h"
#include "ui/model/wrong_accounts_list.h"

namespace sirta {
namespace {

// Turns a UTF-8 literal into the Windows-1251 text that the list's fields hold and return; the
// short name keeps the rows below on one line each.
Cp1251String W(const char* utf8) { return Win1251(utf8); }

// Five rows, each with something for one of the sorts: a name with Ё, one in small letters, one
// with quotes and a semicolon; personnel numbers "0200" with a leading zero and "A7" with a
// letter; an empty account and a seven-digit one; and three rows that share the problem
// "контрольный разряд", so ties can be seen.
WrongAccounts Sample() {
  WrongAccounts accounts;
  accounts.heading = W("Банк не зачислит зарплату на эти счета и вернет ее (5 сотрудников):");
  accounts.advice = W("Исправьте счета.");
  accounts.rows = {
      {W("Ёлкин Петр"), "12", "40817810000000000012", W("контрольный разряд")},
      {W("Иванов Иван"), "0200", "", W("Не указан № для БИК 044525225")},
      {W("Евдокимов Олег"), "3", "4081781", W("номер счета должен состоять из 20 цифр")},
      {W("Жуков \"Юрий\"; мл."), "A7", "40817810000000000001", W("контрольный разряд")},
      {W("абрамов Илья"), "100", "40817810000000000002", W("контрольный разряд")},
  };
  accounts.notice = W("notice");
  return accounts;
}

// Reads one column from top to bottom in the order the list currently shows. Each cell is turned
// back into UTF-8 so that it can be compared with plain literals.
std::vector<std::string> Column(const WrongAccountsList& list, int column) {
  std::vector<std::string> cells;
  for (std::size_t row = 0; row < list.RowCount(); ++row) cells.push_back(AnsiToUtf8(list.Cell(row, column)));
  return cells;
}

// A new list has no sort column (-1) and keeps the rows in the order they were given.
TEST(WrongAccountsList, ListsEveryRowInTheSelectionsOrderUnderACaptionWithTheCount) {
  const WrongAccountsList list(Sample());
  EXPECT_EQ(AnsiToUtf8(list.Caption()), "Неверные лицевые счета (сотрудников: 5)");
  EXPECT_EQ(list.SortColumn(), -1);
  EXPECT_EQ(Column(list, WrongAccountsList::kTabNumber), (std::vector<std::string>{"12", "0200", "3", "A7", "100"}));
  // The explanation is the heading and the advice, joined by a newline.
  EXPECT_EQ(AnsiToUtf8(list.Explanation()),
            "Банк не зачислит зарплату на эти счета и вернет ее (5 сотрудников):\nИсправьте счета.");
  EXPECT_EQ(AnsiToUtf8(list.ColumnTitle(WrongAccountsList::kProblem)), "Что неверно");
}

// Tab number example: "3", "12", "100" and "0200" sort by value (3, 12, 100, 200), and "A7" comes
// after all of them, which gives Евдокимов, Ёлкин, абрамов, Иванов, Жуков. Account example: empty,
// then "4081781", then the 20-digit accounts ending in 0001, 0002 and 0012.
TEST(WrongAccountsList, SortsEachColumnBothWaysKeepingTiesInOrder) {
  struct Case {
    int column;
    std::vector<std::string> ascending;  // names in the order the column sorts them
  };
  const Case cases[] = {
      // Ё beside Е, small letters among capitals.
      {WrongAccountsList::kName, {"абрамов Илья", "Евдокимов Олег", "Ёлкин Петр", "Жуков \"Юрий\"; мл.", "Иванов Иван"}},
      // Numbers by value, leading zeros aside; other texts after them.
      {WrongAccountsList::kTabNumber, {"Евдокимов Олег", "Ёлкин Петр", "абрамов Илья", "Иванов Иван", "Жуков \"Юрий\"; мл."}},
      // The missing account first.
      {WrongAccountsList::kAccount, {"Иванов Иван", "Евдокимов Олег", "Жуков \"Юрий\"; мл.", "абрамов Илья", "Ёлкин Петр"}},
  };
  // Each case builds a new list, so the direction left by the previous column does not carry over.
  // These three columns have no ties, so the descending order is the exact reverse.
  for (const Case& c : cases) {
    WrongAccountsList list(Sample());
    list.SortBy(c.column);
    EXPECT_EQ(list.SortColumn(), c.column);
    EXPECT_FALSE(list.Descending());
    EXPECT_EQ(Column(list, WrongAccountsList::kName), c.ascending) << c.column;
    list.SortBy(c.column);
    EXPECT_TRUE(list.Descending());
    std::vector<std::string> descending(c.ascending.rbegin(), c.ascending.rend());
    EXPECT_EQ(Column(list, WrongAccountsList::kName), descending) << c.column;
  }
  // Equal problems keep the selection's order in both directions.
  WrongAccountsList list(Sample());
  list.SortBy(WrongAccountsList::kProblem);
  EXPECT_EQ(Column(list, WrongAccountsList::kName)[0], "Ёлкин Петр");
  EXPECT_EQ(Column(list, WrongAccountsList::kName)[1], "Жуков \"Юрий\"; мл.");
  list.SortBy(WrongAccountsList::kProblem);
  EXPECT_EQ(Column(list, WrongAccountsList::kName)[2], "Ёлкин Петр");
  EXPECT_EQ(Column(list, WrongAccountsList::kName)[3], "Жуков \"Юрий\"; мл.");
}

// The rows are sorted by tab number so the file is shown to follow the display order. Cells made
// only of digits are written as ="…", which keeps "0200" and the 20-digit accounts whole. "A7" and
// the empty account are written as they are. The name with a quote and a semicolon is quoted, with
// its inner quotes doubled. Every line ends in CRLF.
TEST(WrongAccountsList, CsvIsWindows1251WithSemicolonsInTheOrderShown) {
  WrongAccountsList list(Sample());
  list.SortBy(WrongAccountsList::kTabNumber);
  const Cp1251String csv = list.Csv();
  // Windows-1251 bytes, not UTF-8.
  EXPECT_EQ(csv.substr(0, 4), "\xD4\xE0\xEC\xE8");  // "Фами"
  EXPECT_EQ(AnsiToUtf8(csv),
            "Фамилия и имя;Таб. №;Лицевой счет;Что неверно\r\n"
            "Евдокимов Олег;=\"3\";=\"4081781\";номер счета должен состоять из 20 цифр\r\n"
            "Ёлкин Петр;=\"12\";=\"40817810000000000012\";контрольный разряд\r\n"
            "абрамов Илья;=\"100\";=\"40817810000000000002\";контрольный разряд\r\n"
            "Иванов Иван;=\"0200\";;Не указан № для БИК 044525225\r\n"
            "\"Жуков \"\"Юрий\"\"; мл.\";A7;=\"40817810000000000001\";контрольный разряд\r\n");
  EXPECT_EQ(AnsiToUtf8(list.SuggestedFileName()), "Неверные счета.csv");
}

// 250 rows that differ only in their personnel number, 1 to 250. Sorting the same column twice
// makes the order descending, so the first number printed must be "250".
TEST(WrongAccountsList, PrintedListHoldsEveryRowOnA4Pages) {
  WrongAccounts accounts = Sample();
  const WrongAccount first = accounts.rows[0];
  accounts.rows.clear();
  for (int i = 0; i < 250; ++i) {
    WrongAccount row = first;
    row.tabNumber = std::to_string(i + 1);
    accounts.rows.push_back(row);
  }
  WrongAccountsList list(std::move(accounts));
  list.SortBy(WrongAccountsList::kTabNumber);
  list.SortBy(WrongAccountsList::kTabNumber);  // the last first
  const PreparedReport report = list.Report();
  // More than two pages, so the breaks between pages are exercised.
  ASSERT_GT(report.pages.size(), 2u);
  // The margin is 150 tenths of a millimetre. The number column starts 30% into the width between
  // the margins: 150 + (2100 − 300) × 0.30 = 690 tenths from the left edge of the paper.
  const double margin = TenthsOfMillimetreToUnits(150);
  const double numberLeft = margin + (TenthsOfMillimetreToUnits(2100) - 2 * margin) * 0.30;
  std::size_t rows = 0;
  std::string firstNumber;
  for (const PreparedPage& page : report.pages) {
    EXPECT_EQ(page.paperWidth, 2100);
    EXPECT_EQ(page.paperHeight, 2970);
    for (const PreparedText& box : page.texts) {
      // No box may run past the bottom of the A4 sheet.
      EXPECT_LE(box.top + box.height, TenthsOfMillimetreToUnits(2970));
      // A data cell is a non-bold framed box at the number column's edge. Bold boxes hold the
      // column titles, so they are not counted.
      if (std::abs(box.left - numberLeft) < 0.5 && !box.bold && box.frames == kFrameBox) {
        ++rows;
        if (firstNumber.empty()) firstNumber = std::string(page.Text(box));
      }
    }
  }
  EXPECT_EQ(rows, 250u);  // the personnel number column, one per row
  EXPECT_EQ(firstNumber, "250");
  EXPECT_EQ(AnsiToUtf8(report.documentTitle), "Неверные лицевые счета (сотрудников: 250)");
}

// Each use of the window says what its rows are, what its last column holds
// and what its answers do; the wrong accounts keep the texts they always had.
TEST(WrongAccountsList, EachUseNamesItsRowsColumnsAndAnswers) {
  // One window purpose per case, with every text the window, the saved file and the printed list
  // take from it.
  struct Case {
    WrongAccountsList::Purpose purpose;
    const char* question;  // as the caller sets it
    const char* caption;
    const char* lastColumn;
    const char* prepare;
    const char* skip;
    const char* fileName;
    const char* saveTitle;
    const char* reportTitle;
  };
  const Case cases[] = {
      {WrongAccountsList::Purpose::kWrongAccounts, nullptr, "Неверные лицевые счета (сотрудников: 5)", "Что неверно",
       "&Подготовить файл", "&Не готовить", "Неверные счета.csv", "Сохранить список неверных счетов",
       "Неверные лицевые счета"},
      {WrongAccountsList::Purpose::kChangedData, "Подготовить реестр заново?",
       "Данные изменились после подготовки реестра (сотрудников: 5)", "Что изменилось",
       "&Подготовить реестр заново", "&Остановить без файла", "Изменившиеся данные.csv",
       "Сохранить список изменившихся данных", "Данные, изменившиеся после подготовки реестра"},
  };
  for (const Case& c : cases) {
    WrongAccounts rows = Sample();
    if (c.question) rows.question = W(c.question);
    // The caption keeps the count of rows (5) whatever the purpose.
    const WrongAccountsList list(rows, c.purpose);
    EXPECT_EQ(list.ListPurpose(), c.purpose);
    EXPECT_EQ(AnsiToUtf8(list.Question()), c.question ? c.question : "Подготовить файл с данными?");
    EXPECT_EQ(AnsiToUtf8(list.Caption()), c.caption);
    EXPECT_EQ(AnsiToUtf8(list.ColumnTitle(WrongAccountsList::kName)), "Фамилия и имя");
    EXPECT_EQ(AnsiToUtf8(list.ColumnTitle(WrongAccountsList::kTabNumber)), "Таб. №");
    EXPECT_EQ(AnsiToUtf8(list.ColumnTitle(WrongAccountsList::kAccount)), "Лицевой счет");
    EXPECT_EQ(AnsiToUtf8(list.ColumnTitle(WrongAccountsList::kProblem)), c.lastColumn);
    EXPECT_EQ(AnsiToUtf8(list.PrepareText()), c.prepare);
    EXPECT_EQ(AnsiToUtf8(list.SkipText()), c.skip);
    EXPECT_EQ(AnsiToUtf8(list.SuggestedFileName()), c.fileName);
    EXPECT_EQ(AnsiToUtf8(list.SaveDialogTitle()), c.saveTitle);
    // The explanation is the list's own, whatever the use.
    EXPECT_EQ(AnsiToUtf8(list.Explanation()),
              "Банк не зачислит зарплату на эти счета и вернет ее (5 сотрудников):\nИсправьте счета.");
    // The saved and printed lists carry the same column titles.
    const std::string csv = AnsiToUtf8(list.Csv());
    // The first CSV line is the header, and its last title follows the purpose.
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")), std::string("Фамилия и имя;Таб. №;Лицевой счет;") + c.lastColumn);
    const PreparedReport report = list.Report();
    EXPECT_EQ(AnsiToUtf8(report.title), c.reportTitle);
    EXPECT_EQ(AnsiToUtf8(report.documentTitle), c.caption);
    // Looks on the first page for a bold box whose text is the last column's title.
    bool titled = false;
    for (const PreparedText& box : report.pages.at(0).texts)
      titled = titled || (box.bold && AnsiToUtf8(Cp1251String(report.pages[0].Text(box))) == c.lastColumn);
    EXPECT_TRUE(titled) << c.lastColumn;
  }
}

// For each i from 0 to 99999, i × 7919 and i × 104729 modulo 100000 are distinct, because both
// factors are odd and do not end in 5. So the personnel numbers are exactly "0" to "99999", and
// sorting them must put "0" first and "99999" last. Each account is 13 fixed digits plus 7 from
// 1000000 + i: 20 digits, all different.
TEST(WrongAccountsList, HundredThousandRowsAllSortAndGoToTheList) {
  WrongAccounts accounts;
  accounts.rows.resize(100000);
  for (std::size_t i = 0; i < accounts.rows.size(); ++i) {
    accounts.rows[i] = {W("Сотрудник ") + std::to_string(i * 7919 % 100000), std::to_string(i * 104729 % 100000),
                        "4081781000000" + std::to_string(1000000 + i), W("контрольный разряд")};
  }
  WrongAccountsList list(std::move(accounts));
  list.SortBy(WrongAccountsList::kTabNumber);
  EXPECT_EQ(list.Cell(0, WrongAccountsList::kTabNumber), "0");
  EXPECT_EQ(list.Cell(99999, WrongAccountsList::kTabNumber), "99999");
  list.SortBy(WrongAccountsList::kName);
  EXPECT_EQ(list.RowCount(), 100000u);
  const Cp1251String csv = list.Csv();
  // 100001 newlines: the header plus one line for each row, since each line ends in CRLF.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 100001);
}

}  // namespace
}  // namespace sirta

namespace sirta {
namespace {

// The box that tells where the file went opens the file's folder.
TEST(FileCreatedBox, OpensTheFoldersOfPathsOfEitherSystem) {
  // Both '/' and '\\' separate folders. A root keeps its separator ("C:\\", "/"), and a bare file
  // name gives ".".
  const std::pair<std::string, std::string> cases[] = {
      {"/home/buh/bank/0000012z.xml", "/home/buh/bank"},
      {"C:\\BANK\\0000012z.xml", "C:\\BANK"},
      {"C:\\0000012z.xml", "C:\\"},
      {"/0000012z.xml", "/"},
      {"0000012z.xml", "."},
  };
  for (const auto& [path, folder] : cases) EXPECT_EQ(FolderOfFile(path), folder) << path;
  EXPECT_EQ(AnsiToUtf8(OpenFolderButtonText()), "Открыть папку");
  // The failure text names the folder on its first line and gives the reason on the second.
  EXPECT_EQ(AnsiToUtf8(FolderNotOpenedText("/bank", Win1251("Нет такого файла"))),
            "Не удалось открыть папку /bank\nНет такого файла");
}

}  // namespace
}  // namespace sirta
