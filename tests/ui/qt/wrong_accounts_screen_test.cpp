// The window of the wrong accounts, the box that tells where the file went
// and the look of disabled buttons, on the real window system (Xvfb) at
// 100 % and 150 %: a hundred thousand rows, sorted by a click on a title,
// saved for a spreadsheet, and the answer to the question; the same window
// over the data changed after the register was prepared. Leaves screenshots
// in SIRTA_SCREENSHOT_DIR.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "common/file_utils.h"
#include "settings/look.h"
#include "support/qt_application.h"
#include "support/temp_dir.h"
#include "ui/qt/qt_user_interface.h"
#include "ui/qt/support/screen.h"
#include "ui/qt/wrong_accounts_window.h"

namespace sirta {
namespace {

namespace fs = std::filesystem;
using test::Screenshot;

// Turns UTF-8 literals into QString for comparisons with widget texts.
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Runs `action` on the modal window as soon as it is shown.
void WhenModalShown(std::function<void(QWidget*)> action) {
  // The call that shows the modal window blocks in its own event loop, so a heap timer polls every
  // 10 ms from inside that loop. `action` is copied into the lambda and lives as long as the
  // timer. On the first visible modal widget the timer stops and deletes itself, so `action` runs
  // once.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    // activeModalWidget can be set before the window is visible, so both conditions are checked.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
      timer->stop();
      timer->deleteLater();
      action(modal);
    }
  });
  timer->start();
}

// Makes `count` rows. The personnel number is (i * 7919) % count + 1. Since 7919 shares no factor
// with 100000, for 100000 rows every number from 1 to 100000 occurs exactly once (i = 0 gives 1, i
// = 1 gives 7920), which fixes the sorted ends checked later.
WrongAccounts ManyAccounts(int count) {
  WrongAccounts accounts;
  accounts.heading = Win1251("Банк не зачислит зарплату на эти счета и вернет ее (") + std::to_string(count) +
                     Win1251(" сотрудников):");
  accounts.advice = Win1251(
      "Исправьте счета в программе расчета зарплаты; чтобы не готовить файл с ними, ответьте \"Нет\".");
  accounts.rows.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    accounts.rows.push_back({Win1251("Сотрудникова-Длиннофамильная Александра ") + std::to_string(i),
                             std::to_string((i * 7919) % count + 1), "4081781009876543" + std::to_string(1000 + i % 9000),
                             Win1251("контрольный разряд не сходится с БИК 044525225")});
  return accounts;
}

// Whole inside the screen's work area, whatever the screen's size and scale.
void ExpectFits(QWidget* window) {
  const QRect frame = window->frameGeometry();
  // availableGeometry is the screen's work area, excluding panels.
  const QRect area = window->screen()->availableGeometry();
  EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
                                    << " in " << area.width() << "x" << area.height();
}

class WrongAccountsScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    // QtApplication comes first so the platform name is known. Other platforms skip, since sizes
    // and fits are checked only under xcb.
    test::QtApplication();
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs the real window system";
  }
};

TEST_F(WrongAccountsScreen, AHundredThousandRowsOpenSortSaveAndAnswer) {
  test::TempDir temp("wrong_accounts");
  bool answered = false;
  // The first pass checks, sorts, saves and answers with "prepare", expecting true. The second
  // answers with Escape, expecting false.
  for (bool prepare : {true, false}) {
    bool checked = false;
    // Registered before AskWithWrongAccounts, which blocks until the window is answered.
    WhenModalShown([&](QWidget* modal) {
      // Set first, so a failing ASSERT below still shows that the window was seen.
      checked = true;
      ASSERT_EQ(modal->objectName(), QStringLiteral("WrongAccountsWindow"));
      EXPECT_EQ(modal->windowTitle(), Q("Неверные лицевые счета (сотрудников: 100000)"));
      ExpectFits(modal);
      auto* table = modal->findChild<QTableView*>("accounts");
      ASSERT_NE(table, nullptr);
      EXPECT_EQ(table->model()->rowCount(), 100000);
      EXPECT_EQ(table->model()->headerData(3, Qt::Horizontal).toString(), Q("Что неверно"));
      auto* question = modal->findChild<QLabel*>("question");
      ASSERT_NE(question, nullptr);
      EXPECT_EQ(question->text(), Q("Подготовить файл с данными?"));
      EXPECT_TRUE(question->isVisible());
      for (const char* name : {"save", "print", "prepare", "skip"}) {
        auto* button = modal->findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_TRUE(button->isVisible()) << name;
        // No button cut: its text fits.
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text().remove('&'))) << name;
        // The button's rectangle, mapped into the window's coordinates, must lie wholly inside the
        // window.
        EXPECT_TRUE(modal->rect().contains(QRect(button->mapTo(modal, QPoint(0, 0)), button->size()))) << name;
      }
      if (prepare) {
        Screenshot("wrong_accounts", modal);
        // A click on the personnel number's title sorts by it, another turns it round.
        QHeaderView* titles = table->horizontalHeader();
        // 5 pixels into section 1, the personnel number, at half the header's height.
        const QPoint title(titles->sectionViewportPosition(1) + 5, titles->height() / 2);
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, title);
        // Ascending order puts 1 in row 0 and 100000 in the last row, 99999.
        EXPECT_EQ(table->model()->index(0, 1).data().toString(), QStringLiteral("1"));
        EXPECT_EQ(table->model()->index(99999, 1).data().toString(), QStringLiteral("100000"));
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, title);
        // The second click reverses the order, so 100000 comes first.
        EXPECT_EQ(table->model()->index(0, 1).data().toString(), QStringLiteral("100000"));
        EXPECT_EQ(titles->sortIndicatorSection(), 1);
        EXPECT_EQ(titles->sortIndicatorOrder(), Qt::DescendingOrder);
        Screenshot("wrong_accounts_sorted", modal);
        // Saved in the order shown.
        auto* window = dynamic_cast<WrongAccountsWindow*>(modal);
        ASSERT_NE(window, nullptr);
        // The file name is joined straight onto temp.Path(), which must end with a separator.
        const std::string csv = temp.Path() + "list.csv";
        EXPECT_TRUE(window->SaveTo(csv));
        const std::string bytes = ReadWholeFile(csv);
        // A header plus 100000 rows, each ending with a newline: 100001 in all.
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 100001);
        const std::string firstRow = bytes.substr(bytes.find("\r\n") + 2, bytes.find("\r\n", bytes.find("\r\n") + 2));
        // The file keeps the shown descending order, so its first data row carries 100000, written
        // as ="100000" between semicolons.
        EXPECT_NE(firstRow.find(";=\"100000\";"), std::string::npos) << firstRow;
        EXPECT_TRUE(modal->findChild<QLabel*>("saved")->isVisible());
        // A folder that is not there: told, nothing written.
        WhenModalShown([](QWidget* box) {
          EXPECT_NE(qobject_cast<QMessageBox*>(box), nullptr);
          if (auto* message = qobject_cast<QMessageBox*>(box)) {
            EXPECT_TRUE(message->text().startsWith(Q("Список не сохранен в файл "))) << message->text().toStdString();
            EXPECT_EQ(message->icon(), QMessageBox::Critical);
          }
          QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
        });
        EXPECT_FALSE(window->SaveTo(temp.Path() + "no such folder/list.csv"));
        // "prepare" answers yes and ends AskWithWrongAccounts.
        QTest::mouseClick(modal->findChild<QPushButton*>("prepare"), Qt::LeftButton);
      } else {
        // Escape answers as "Не готовить".
        QTest::keyClick(modal, Qt::Key_Escape);
      }
    });
    // A fresh QtUserInterface each pass. The answer must match the button or key used above.
    answered = QtUserInterface().AskWithWrongAccounts(ManyAccounts(100000));
    EXPECT_TRUE(checked);
    EXPECT_EQ(answered, prepare);
  }
}

WrongAccounts ChangedData() {
  WrongAccounts changes;
  changes.heading = Win1251("После подготовки реестра изменились данные 4 сотрудников:");
  changes.advice = Win1251("Реестр больше не совпадает с файлом начислений.");
  changes.question = Win1251("Подготовить реестр заново?");
  changes.rows = {
      {Win1251("Иванов Иван"), "12", "40817810000000000012", Win1251("сумма в реестре 1 000,00, сейчас 1 200,00")},
      {Win1251("Петров Петр"), "7", "40817810000000000007", Win1251("нет в реестре")},
      {Win1251("Сидоров Олег"), "3", "", Win1251("нет в текущих данных")},
      {Win1251("Кузнецова Анна"), "44", "40817810000000000044",
       Win1251("счет в реестре 40817810000000000040, сейчас 40817810000000000044")},
  };
  changes.notice = Win1251("notice");
  return changes;
}

// The changed data in the window of the wrong accounts: its own caption,
// rows, last column and question; "Подготовить реестр заново" answers yes,
// "Остановить без файла" and Escape no.
TEST_F(WrongAccountsScreen, ChangedDataAskWhetherToPrepareTheRegisterAgain) {
  struct Case {
    const char* how;  // "prepare", "skip" or "escape"
    bool again;
  };
  // Each way of answering gets its own run of the window: a click on "prepare" or "skip", or
  // Escape.
  for (const Case& c : {Case{"prepare", true}, Case{"skip", false}, Case{"escape", false}}) {
    bool checked = false;
    WhenModalShown([&](QWidget* modal) {
      checked = true;
      ASSERT_EQ(modal->objectName(), QStringLiteral("WrongAccountsWindow"));
      EXPECT_EQ(modal->windowTitle(), Q("Данные изменились после подготовки реестра (сотрудников: 4)"));
      ExpectFits(modal);
      EXPECT_EQ(modal->findChild<QLabel*>("explanation")->text(),
                Q("После подготовки реестра изменились данные 4 сотрудников:\n"
                  "Реестр больше не совпадает с файлом начислений."));
      auto* question = modal->findChild<QLabel*>("question");
      ASSERT_NE(question, nullptr);
      EXPECT_EQ(question->text(), Q("Подготовить реестр заново?"));
      EXPECT_TRUE(question->isVisible());
      auto* table = modal->findChild<QTableView*>("accounts");
      ASSERT_NE(table, nullptr);
      QAbstractItemModel* rows = table->model();
      ASSERT_EQ(rows->rowCount(), 4);
      EXPECT_EQ(rows->headerData(3, Qt::Horizontal).toString(), Q("Что изменилось"));
      EXPECT_EQ(rows->index(0, 3).data().toString(), Q("сумма в реестре 1 000,00, сейчас 1 200,00"));
      EXPECT_EQ(rows->index(2, 2).data().toString(), QString());  // no account now
      EXPECT_EQ(rows->index(3, 0).data().toString(), Q("Кузнецова Анна"));
      struct Button {
        const char* name;
        const char* text;
      };
      for (const Button& b : {Button{"prepare", "&Подготовить реестр заново"},
                              Button{"skip", "&Остановить без файла"}, Button{"save", "&Сохранить список…"}}) {
        auto* button = modal->findChild<QPushButton*>(b.name);
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->text(), Q(b.text));
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text().remove('&'))) << b.name;
        EXPECT_TRUE(modal->rect().contains(QRect(button->mapTo(modal, QPoint(0, 0)), button->size()))) << b.name;
      }
      // The question stands between the table and the answers.
      const QRect questionPlace(question->mapTo(modal, QPoint(0, 0)), question->size());
      // The question's top must be at or below the table's bottom, and its bottom at or above the
      // top of the "prepare" button.
      EXPECT_GE(questionPlace.top(), table->mapTo(modal, QPoint(0, table->height())).y());
      EXPECT_LE(questionPlace.bottom(), modal->findChild<QPushButton*>("prepare")->mapTo(modal, QPoint(0, 0)).y());
      if (c.again) Screenshot("changed_data", modal);
      if (std::string(c.how) == "escape") QTest::keyClick(modal, Qt::Key_Escape);
      else QTest::mouseClick(modal->findChild<QPushButton*>(c.how), Qt::LeftButton);
    });
    // AskToPrepareAgain blocks until the window is answered. The watcher above answers it.
    const bool again = QtUserInterface().AskToPrepareAgain(ChangedData());
    EXPECT_TRUE(checked) << c.how;
    EXPECT_EQ(again, c.again) << c.how;
  }
}

TEST_F(WrongAccountsScreen, TheCreatedFileIsToldAsInformationWithAWayToItsFolder) {
  bool seen = false;
  WhenModalShown([&](QWidget* modal) {
    seen = true;
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    // The full path of the file must appear in the box's text.
    EXPECT_EQ(box->text(), Q("Файл с данными создан: /home/buh/bank/0000012z.xml"));
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    EXPECT_EQ(box->windowTitle(), Q("Информация"));
    auto* open = box->findChild<QPushButton*>("openFolder");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), Q("Открыть папку"));
    ExpectFits(box);
    Screenshot("file_created", box);
    // ОК closes it without opening anything.
    for (QAbstractButton* button : box->buttons())
      if (button->text() == Q("ОК")) QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
  });
  QtUserInterface().ShowFileCreated(Win1251("Файл с данными создан: /home/buh/bank/0000012z.xml"),
                                    "/home/buh/bank/0000012z.xml");
  EXPECT_TRUE(seen);
}

// "Файл не создан" is a failure: an error's icon and caption, its text kept.
TEST_F(WrongAccountsScreen, AFailureIsShownAsAnError) {
  bool seen = false;
  WhenModalShown([&](QWidget* modal) {
    seen = true;
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->windowTitle(), Q("Ошибка"));
    Screenshot("file_not_created", box);
    QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
  });
  // An error message with an empty second argument. The box must still show an error's icon and
  // caption.
  QtUserInterface().ShowMessage(Win1251("НЕ создан файл /нет/0000012z.xml"), "", MessageKind::Error);
  EXPECT_TRUE(seen);
}

// Under every standard skin a disabled button's text is drawn apart from an
// enabled one's: the two buttons' pictures differ.
TEST_F(WrongAccountsScreen, DisabledButtonsLookDisabledUnderEverySkin) {
  test::TempDir temp("skins");
  // Writes the standard skin files into the temporary folder. Gamma1 to Gamma4 are read back
  // below.
  WriteStandardSkins(temp.Path());
  QtUserInterface ui;
  for (int number = 1; number <= 4; ++number) {
    const auto skin = ReadSkinFile(temp.Path() + "Gamma" + std::to_string(number) + ".asz");
    ASSERT_TRUE(skin.has_value());
    ui.ApplySkin(&*skin);
    const QPalette palette = QApplication::palette();
    const QColor enabled = palette.color(QPalette::Active, QPalette::ButtonText);
    const QColor disabled = palette.color(QPalette::Disabled, QPalette::ButtonText);
    // Sum of the red, green and blue differences: black against (128, 128, 128) gives 384. At
    // least 120 is required.
    const int apart = std::abs(enabled.red() - disabled.red()) + std::abs(enabled.green() - disabled.green()) +
                      std::abs(enabled.blue() - disabled.blue());
    EXPECT_GE(apart, 120) << number;
    QWidget window;
    auto* on = new QPushButton(Q("Печать…"), &window);
    auto* off = new QPushButton(Q("Печать…"), &window);
    // The disabled button sits under the enabled one with a 4-pixel gap, and the window is sized
    // to hold both.
    off->move(0, on->sizeHint().height() + 4);
    off->setEnabled(false);
    window.resize(200, 2 * on->sizeHint().height() + 8);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Both buttons have the same text, so differing pictures come from the disabled drawing alone.
    EXPECT_NE(on->grab().toImage(), off->grab().toImage()) << number;
    if (number == 2 || number == 3) Screenshot("disabled_button_skin" + std::to_string(number), &window);
  }
  ui.ApplySkin(nullptr);
}

}  // namespace
}  // namespace sirta
