// The program's own help: the book read from its text file, the section a
// help context opens at, the message when the file is missing, and the help
// shipped with the program covering what the conditions dialog shows.
#include "ui/model/help_book.h"

#include <gtest/gtest.h>

#include <string>

#include "common/codepage.h"
#include "common/file_utils.h"
#include "dialog/form_yslbnk.h"
#include "support/temp_dir.h"

namespace sirta {
namespace {

std::string Utf8(const Cp1251String& text) { return AnsiToUtf8(text); }

TEST(HelpBook, SectionsTitlesAndContextsAreReadFromTheText) {
  const HelpBook book = ParseHelpBook(
      "\xEF\xBB\xBF# Книга\r\n"
      "\r\n"
      "## Первый\r\n"
      "строка 1\r\n"
      "  строка 2\r\n"
      "\r\n"
      "\r\n"
      "## [8] Окно условий\n"
      "текст\n"
      "## [x] Не номер\n"
      "## [] Пусто\n");
  EXPECT_EQ(Utf8(book.title), "Книга");
  ASSERT_EQ(book.sections.size(), 4u);
  EXPECT_EQ(Utf8(book.sections[0].title), "Первый");
  EXPECT_EQ(Utf8(book.sections[0].text), "строка 1\n  строка 2\n");  // blank lines before a heading dropped
  EXPECT_EQ(book.sections[0].context, -1);
  EXPECT_EQ(Utf8(book.sections[1].title), "Окно условий");
  EXPECT_EQ(book.sections[1].context, 8);
  EXPECT_EQ(Utf8(book.sections[2].title), "[x] Не номер");
  EXPECT_EQ(book.sections[2].context, -1);
  EXPECT_EQ(book.sections[3].context, -1);
  EXPECT_EQ(book.SectionFor(8), 1u);
  EXPECT_EQ(book.SectionFor(0), 0u);  // a context no section carries opens the first
}

TEST(HelpBook, AMissingOrEmptyFileIsNamedInARussianMessage) {
  test::TempDir dir;
  LoadedHelp missing = LoadHelpBook(dir.Path());
  EXPECT_TRUE(missing.book.sections.empty());
  EXPECT_NE(Utf8(missing.error).find("Не найден файл справки"), std::string::npos) << Utf8(missing.error);
  EXPECT_NE(missing.error.find(kHelpFileName), std::string::npos);

  WriteFileAtomically(dir / kHelpFileName, "no sections at all\n");
  LoadedHelp empty = LoadHelpBook(dir.Path());
  EXPECT_NE(Utf8(empty.error).find("пуст или поврежден"), std::string::npos) << Utf8(empty.error);
}

TEST(HelpBook, TheFileIsFoundWhateverItsLetterCase) {
  test::TempDir dir;
  WriteFileAtomically(dir / "SIRTA-BANK-HELP.TXT", "## [8] Окно\nтекст\n");
  LoadedHelp help = LoadHelpBook(dir.Path());
  EXPECT_TRUE(help.error.empty()) << Utf8(help.error);
  ASSERT_EQ(help.book.sections.size(), 1u);
}

// The help shipped with the program: the conditions dialog's own section
// opens at its help context, and every group, option and message the
// dialog and the run show is explained.
TEST(HelpBook, TheShippedHelpCoversTheConditionsDialog) {
  for (const std::string& folder : {std::string(SIRTA_SOURCE_DIR) + "/help", std::string(SIRTA_BINARY_DIR)}) {
    SCOPED_TRACE(folder);
    const LoadedHelp help = LoadHelpBook(folder);
    ASSERT_TRUE(help.error.empty()) << Utf8(help.error);
    const HelpBook& book = help.book;
    const HelpSection& first = book.sections[book.SectionFor(kConditionsHelpContext)];
    EXPECT_EQ(first.context, kConditionsHelpContext);
    std::string all;
    for (const HelpSection& section : book.sections) all += Utf8(section.title) + "\n" + Utf8(section.text);
    for (const char* needed :
         {"Выбор лиц", "Только отмеченных", "Отдел №", "Только одного", "Всех", "Выбор карточного счета сотрудника",
          "Зарплатный", "По БИКу банка", "Суммы", "Расчёт", "Несколько", "Месяц", "Реестр", "Платежное поручение",
          "Имя файла", "Путь записи файла", "Дополнительные реквизиты", "Код организации (договор)",
          "Информирование", "Инструкция", "Подготовить файл с данными?", "Неверные счета", "Отдел не выбран",
          "Банк не выбран", "Вид не выбран", "Сотрудник не выбран", "НЕ создан файл", "bank_files.log", "Прекратить",
          "Отмена"})
      EXPECT_NE(all.find(needed), std::string::npos) << needed;
  }
}

TEST(HelpBook, NoBrowserNamesTheAddress) {
  const std::string url = "https://example.test/instructions?id=10";
  const std::string text = Utf8(NoBrowserMessage(url));
  EXPECT_NE(text.find("Не удалось открыть браузер"), std::string::npos) << text;
  EXPECT_NE(text.find(url), std::string::npos) << text;
}

}  // namespace
}  // namespace sirta
