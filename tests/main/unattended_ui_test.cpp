/*
 * Checks UnattendedUserInterface, which stands in for a person: it answers questions from a yes/no
 * flag given at construction and writes every message to a log stream. Text arrives in Win1251 and
 * is expected in the log as UTF-8, each line prefixed by its kind or caption. Report previews go
 * to an optional injected writer, after the requested path is resolved against existing
 * directories. RunBegins removes an earlier report. Options can turn off PDF writing, add time
 * stamps, or show progress on a terminal driven by a replaceable clock.
 */
#include "main/unattended_ui.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "reports/prepared_report.h"
#include "support/manual_clock.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace sirta {
namespace {

TEST(Unattended, EnvironmentValueNoAnswersNo) {
  // Per the cases here, "no" and "NO" answer No, while "1", "yes" and even an empty value answer
  // Yes.
  EXPECT_TRUE(UnattendedUserInterface::AnswersYes("1"));
  EXPECT_TRUE(UnattendedUserInterface::AnswersYes(""));
  EXPECT_TRUE(UnattendedUserInterface::AnswersYes("yes"));
  EXPECT_FALSE(UnattendedUserInterface::AnswersYes("no"));
  EXPECT_FALSE(UnattendedUserInterface::AnswersYes("NO"));
}

TEST(Unattended, QuestionsAreAnsweredAndLogged) {
  struct Case {
    unsigned buttons;
    MessageButton whenYes, whenNo;
  };
  // The yes answer picks Yes, Ok or Retry from the offered buttons, and the no answer picks No,
  // Cancel or Abort. A lone Ok, or no buttons at all, gives Ok either way.
  const Case cases[] = {
      {kButtonYes | kButtonNo, kButtonYes, kButtonNo},
      {kButtonYes | kButtonNo | kButtonCancel, kButtonYes, kButtonNo},
      {kButtonOk | kButtonCancel, kButtonOk, kButtonCancel},
      {kButtonOk, kButtonOk, kButtonOk},
      {kButtonNone, kButtonOk, kButtonOk},
      {kButtonAbort | kButtonRetry | kButtonIgnore, kButtonRetry, kButtonAbort},
  };
  for (const auto& c : cases) {
    for (bool yes : {true, false}) {
      std::ostringstream log;
      UnattendedUserInterface ui(log, yes);
      EXPECT_EQ(ui.AskMessage(Win1251("Подготовить файл с данными?"), MessageKind::Confirmation, c.buttons, 0),
                yes ? c.whenYes : c.whenNo)
          << c.buttons << " " << yes;
      // The question was passed in Win1251 but is looked for as a UTF-8 literal, so this also
      // checks the conversion.
      EXPECT_NE(log.str().find("Подготовить файл с данными?"), std::string::npos) << log.str();
    }
  }
}

// A log has room for every wrong account: none is left out for a count.
TEST(Unattended, EveryWrongAccountIsLoggedBeforeTheQuestion) {
  // 25 rows is more than the twenty the notice speaks of; every row must reach the log, and the
  // notice must not.
  WrongAccounts accounts;
  accounts.note = Win1251("БИК банка не указан: контрольные разряды лицевых счетов не проверены.");
  accounts.heading = Win1251("Банк не зачислит зарплату на эти счета и вернет ее (25 сотрудников):");
  accounts.advice = Win1251("Исправьте счета.");
  // Odd rows get a 20-digit account and even rows an empty one. The expected lines show that an
  // empty account drops the account part of the line.
  for (int i = 0; i < 25; ++i)
    accounts.rows.push_back({Win1251("Сотрудник ") + std::to_string(i), std::to_string(100 + i),
                             i % 2 ? "4081781000000000000" + std::to_string(i % 10) : "",
                             Win1251("номер счета должен состоять из 20 цифр")});
  accounts.notice = Win1251("только первые двадцать");
  for (bool yes : {true, false}) {
    std::ostringstream log;
    UnattendedUserInterface ui(log, yes);
    EXPECT_EQ(ui.AskWithWrongAccounts(accounts), yes);
    const std::string text = log.str();
    // rfind with position 0 tests that the log starts with this text: the note as a warning, then
    // the heading, then the rows in order.
    EXPECT_EQ(text.rfind("Предупреждение: БИК банка не указан: контрольные разряды лицевых счетов не проверены.\n"
                         "Банк не зачислит зарплату на эти счета и вернет ее (25 сотрудников):\n"
                         "Сотрудник 0, таб. № 100: номер счета должен состоять из 20 цифр\n"
                         "Сотрудник 1, таб. № 101, счет 40817810000000000001: номер счета должен состоять из 20 цифр\n",
                         0),
              0u)
        << text;
    for (int i = 0; i < 25; ++i)
      EXPECT_NE(text.find("\nСотрудник " + std::to_string(i) + ", таб. № " + std::to_string(100 + i)), std::string::npos)
          << i;
    EXPECT_EQ(text.find("только первые"), std::string::npos);
    const std::size_t advice = text.find("\nИсправьте счета.\n");
    ASSERT_NE(advice, std::string::npos) << text;
    // The search starts at the advice, so the question and its logged answer must come after it.
    EXPECT_NE(text.find("Подтверждение: Подготовить файл с данными? [Да/Нет] -> " + std::string(yes ? "Да" : "Нет"),
                        advice),
              std::string::npos)
        << text;
  }
}

// Nobody is there to look at the register again: every changed employee
// goes to the log and the answer is No, whatever answers other questions.
TEST(Unattended, DataChangedAfterTheRegisterStopsWithTheWholeList) {
  // AskToPrepareAgain must return false for both constructor answers, and its heading is logged as
  // an error rather than a warning.
  WrongAccounts changes;
  changes.heading = Win1251("Данные изменились (30 сотрудников):");
  for (int i = 0; i < 30; ++i)
    changes.rows.push_back({Win1251("Сотрудник ") + std::to_string(i), std::to_string(100 + i),
                            i % 2 ? "40817810000000000001" : "", Win1251("нет в реестре")});
  changes.advice = Win1251("Подготовьте реестр заново.");
  changes.notice = Win1251("только первые двадцать");
  changes.question = Win1251("Подготовить реестр заново?");
  for (bool yes : {true, false}) {
    std::ostringstream log;
    UnattendedUserInterface ui(log, yes);
    EXPECT_FALSE(ui.AskToPrepareAgain(changes));
    const std::string text = log.str();
    EXPECT_EQ(text.rfind("Ошибка: Данные изменились (30 сотрудников):\n"
                         "Сотрудник 0, таб. № 100: нет в реестре\n"
                         "Сотрудник 1, таб. № 101, счет 40817810000000000001: нет в реестре\n",
                         0),
              0u)
        << text;
    for (int i = 0; i < 30; ++i)
      EXPECT_NE(text.find("\nСотрудник " + std::to_string(i) + ", таб. № " + std::to_string(100 + i)), std::string::npos)
          << i;
    EXPECT_EQ(text.find("только первые"), std::string::npos);
    EXPECT_NE(text.find("\nПодготовьте реестр заново.\nПодтверждение: Подготовить реестр заново? [Да/Нет] -> Нет\n"),
              std::string::npos)
        << text;
  }
}

TEST(Unattended, TheCreatedFileIsLoggedWithItsPath) {
  std::ostringstream log;
  UnattendedUserInterface ui(log, true);
  ui.ShowFileCreated(Win1251("Файл с данными создан: /bank/0000012z.xml"), "/bank/0000012z.xml");
  // Only the message is logged, as information; the separate path argument adds nothing more to
  // the line.
  EXPECT_EQ(log.str(), "Информация: Файл с данными создан: /bank/0000012z.xml\n");
}

TEST(Unattended, NoticesGoToTheLogAsUtf8) {
  std::ostringstream log;
  UnattendedUserInterface ui(log, true);
  ui.ShowMessage(Win1251("Сирта XML"), Win1251("Банк"), MessageKind::Plain);
  ui.ShowMessage(Win1251("Нет файла"), "", MessageKind::Error);
  ui.OpenWebAddress("http://example.org/help.htm");
  // A Plain message uses its caption as the prefix, while an Error uses a fixed word. A web
  // address is only logged.
  EXPECT_EQ(log.str(), "Банк: Сирта XML\nОшибка: Нет файла\nАдрес в сети: http://example.org/help.htm\n");
}

TEST(Unattended, MarkedItemsStayAsTheyAre) {
  std::ostringstream log;
  UnattendedUserInterface ui(log, false);
  // With no one to change the marks, the initial marks come back unchanged, even when the
  // constructor answer is No.
  auto result = ui.MarkItems(Win1251("Виды удержаний"), {Win1251("Алименты"), "B"}, {true, false});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, (std::vector<bool>{true, false}));
}

TEST(Unattended, PreviewIsWrittenByTheInjectedWriter) {
  test::TempDir dir;
  fs::create_directory(dir / "Bank");  // other letter case than asked for
  std::vector<std::string> written;
  std::ostringstream log;
  UnattendedUserInterface ui(log, true, [&](const PreparedReport& report, const std::string& path) {
    written.push_back(report.title + "|" + path);
  });
  PreparedReport report;
  report.title = "R";
  // The requested path uses a lower-case directory and a backslash. The writer and the log must
  // both get the existing "Bank" directory joined with the native separator.
  ui.ShowReportPreview(report, dir.Path() + "bank\\Reestr.pdf");
  const std::string expectedPath = (fs::path(dir / "Bank") / "Reestr.pdf").string();
  EXPECT_EQ(written, std::vector<std::string>{"R|" + expectedPath});
  EXPECT_NE(log.str().find(expectedPath), std::string::npos) << log.str();

  std::ostringstream quiet;
  UnattendedUserInterface withoutWriter(quiet, true);
  // Without a writer, no file appears at the resolved path and the log mentions PDF instead.
  withoutWriter.ShowReportPreview(report, dir.Path() + "bank\\Reestr.pdf");
  EXPECT_NE(quiet.str().find("PDF"), std::string::npos);
  EXPECT_FALSE(fs::exists(expectedPath));
}

// A run begins: the report an earlier run left goes (a link there is
// removed, never its target), so that a failure before the preview leaves
// no report to be taken for this run's.
TEST(Unattended, ARunRemovesTheReportOfAnEarlierOneAsItBegins) {
  test::TempDir dir;
  fs::create_directory(dir / "Bank");  // other letter case than asked for
  const std::string earlier = (fs::path(dir / "Bank") / "Reestr.pdf").string();
  test::WriteBytes(earlier, "%PDF earlier run");
  test::WriteBytes(dir / "other.pdf", "%PDF kept");
  std::ostringstream log;
  UnattendedUserInterface ui(log, true, [](const PreparedReport&, const std::string&) {});
  // RunBegins resolves the path the same way as the preview. It deletes the earlier report without
  // logging and leaves other.pdf alone.
  ui.RunBegins(dir.Path() + "bank\\Reestr.pdf");
  EXPECT_FALSE(fs::exists(earlier));
  EXPECT_TRUE(log.str().empty()) << log.str();
  ui.RunBegins(dir.Path() + "bank\\Reestr.pdf");  // nothing there: nothing to say
  EXPECT_TRUE(log.str().empty()) << log.str();
#ifndef _WIN32
  fs::create_symlink(dir / "other.pdf", earlier);
  ui.RunBegins(dir.Path() + "bank\\Reestr.pdf");
  // symlink_status looks at the link itself, so this proves the link is gone while its target
  // keeps its content.
  EXPECT_FALSE(fs::exists(fs::symlink_status(earlier)));
  EXPECT_EQ(test::ReadBytes(dir / "other.pdf"), "%PDF kept");
#endif
  // A name that cannot be cleared is told of on the log.
  fs::create_directories(fs::path(earlier) / "inside");
  // A directory at the report's name cannot be cleared, and that failure is logged with the file
  // name.
  ui.RunBegins(dir.Path() + "bank\\Reestr.pdf");
  EXPECT_NE(log.str().find("Reestr.pdf"), std::string::npos) << log.str();
}

TEST(Unattended, MeasuringRunsMaySkipThePdfAndStampTheirLines) {
  int calls = 0;
  std::ostringstream log;
  UnattendedUserInterface ui(log, true, [&](const PreparedReport&, const std::string&) { ++calls; });
  // With writePdf off the writer is never called, and with timings on every line starts with a
  // bracketed stamp.
  ui.SetOptions({/*writePdf=*/false, /*timings=*/true});
  PreparedReport report;
  report.title = "frRepPlBank";
  report.pages.push_back(PreparedPage());
  report.pages.push_back(PreparedPage());
  ui.ShowReportPreview(report, "Reestr.pdf");
  ui.ShowMessage(Win1251("Готово"), "", MessageKind::Information);
  EXPECT_EQ(calls, 0);
  std::istringstream lines(log.str());
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) all.push_back(line);
  // There are three lines: the prepared report with its page count, the note that PDF writing is
  // skipped with the variable's name, and the message itself.
  ASSERT_EQ(all.size(), 3u) << log.str();
  for (const auto& line : all) EXPECT_TRUE(line.rfind("[", 0) == 0 && line.find("] ") != std::string::npos) << line;
  EXPECT_NE(all[0].find("подготовлен, страниц: 2"), std::string::npos) << all[0];
  EXPECT_NE(all[1].find("PDF не записывается (SIRTA_NO_PDF)"), std::string::npos) << all[1];
  EXPECT_NE(all[2].find("Готово"), std::string::npos) << all[2];
}

// Progress of long work goes to the log on one line only when the log is a
// terminal, and only once the work has lasted about a second; the next line
// of the log starts on a line of its own.
TEST(Unattended, ProgressOnlyOnATerminal) {
  // The manual clock sets the elapsed time. At 900 ms nothing is written; at 1100 ms a terminal
  // gets a carriage-return progress line. The next message then starts on a new line, while a
  // non-terminal log gets only the message.
  for (bool terminal : {false, true}) {
    std::ostringstream log;
    test::ManualProgressClock clock;
    UnattendedUserInterface ui(log, true);
    UnattendedUserInterface::Options options;
    options.progress = terminal;
    ui.SetOptions(options);
    ui.SetProgressClock(clock);
    const Cp1251String task = Win1251("Подготовка отчета");
    EXPECT_TRUE(ui.ReportProgress(task, 0, 1000));
    EXPECT_TRUE(ui.ReportProgress(task, 64, 1000));
    clock.Advance(std::chrono::milliseconds(900));
    EXPECT_TRUE(ui.ReportProgress(task, 96, 1000));
    EXPECT_EQ(log.str(), "") << "within the first second";
    clock.Advance(std::chrono::milliseconds(200));
    EXPECT_TRUE(ui.ReportProgress(task, 128, 1000));
    ui.ShowMessage(Win1251("Готово"), "", MessageKind::Information);
    EXPECT_EQ(log.str(), terminal ? "\rПодготовка отчета: обработано сотрудников 128 из 1000   \nИнформация: Готово\n"
                                  : "Информация: Готово\n");
  }
}

}  // namespace
}  // namespace sirta
