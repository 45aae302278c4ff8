// The conditions dialog over a large staff and its help, on the real window
// system (Xvfb, xcb) at 100 % and 150 %: the person list of 100,000
// employees opens without filling a widget item by item, Escape closes only
// the list, and "Помощь" opens the program's own Russian help beside the
// program. Screenshots go to SIRTA_SCREENSHOT_DIR.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>

#include "common/codepage.h"
#include "dialog/ask_conditions.h"
#include "dialog/support/conditions_fixture.h"
#include "support/qt_application.h"
#include "ui/model/help_book.h"
#include "ui/qt/conditions_dialog.h"
#include "ui/qt/qt_language.h"
#include "ui/qt/qt_user_interface.h"
#include "ui/qt/support/screen.h"

namespace sirta::testing {
namespace {

namespace fs = std::filesystem;
using test::Scale;
using test::Screenshot;
using test::Settle;
using test::WaitActive;
using test::ExpectFitsTheScreen;

bool HaveScreen() {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

// Qt's own texts in Russian, as the program shows them.
QApplication& App() {
  return test::QtApplication([] { UseRussianForQt(); });
}

void Click(QRadioButton* radio) {
  QStyleOptionButton option;
  option.initFrom(radio);
  option.text = radio->text();
  QTest::mouseClick(radio, Qt::LeftButton, Qt::NoModifier,
                    radio->style()->subElementRect(QStyle::SE_RadioButtonClickRect, &option, radio).center());
  Settle();
}

bool RunDialog(ConditionsInstallation& setup, int mode, std::function<void(QDialog*)> drive) {
  App();
  setup.ui.onDialog = [&](TFormYslBnk& form) {
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      WaitActive(dialog);
      drive(dialog);
      if (dialog->isVisible()) dialog->reject();
    });
    return RunQtConditionsDialog(form);
  };
  return AskConditions(setup.context, mode);
}

// The window standing over `under` once it shows (a modal box or window).
QWidget* WaitForWindowOver(QWidget* under) {
  QWidget* found = nullptr;
  QTest::qWaitFor(
      [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != under && modal->isVisible()) found = modal;
        return found != nullptr;
      },
      5000);
  return found;
}

constexpr int kStaff = 100000;

TEST(LargeStaff, ThePersonListOfAHundredThousandOpensAtOnceAndEscapeClosesOnlyTheList) {
  if (!HaveScreen()) GTEST_SKIP() << "no display";
  QElapsedTimer made;
  made.start();
  ConditionsInstallation setup(200);
  GrowStaff(setup.installation, kStaff);
  setup.Open(IniText({{"Main", {{"iFilSpis", "3"}}}}), kStaff / 2);
  std::cout << "installation of " << kStaff << " made in " << made.elapsed() << " ms" << std::endl;
  const long current = setup.catalogue->ApTSpis.RecNo();
  RunDialog(setup, 0, [&](QDialog* dialog) {
    auto* persons = dialog->findChild<QComboBox*>("DBLookComboSpis");
    auto* one = dialog->findChild<QRadioButton*>("RadioGroupFilSpis2");
    auto* all = dialog->findChild<QRadioButton*>("RadioGroupFilSpis3");
    ASSERT_TRUE(persons && one && all);
    EXPECT_FALSE(persons->isEnabled());
    const QString chosen = persons->currentText();
    EXPECT_FALSE(chosen.isEmpty());

    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      QElapsedTimer clock;
      clock.start();
      Click(one);
      const qint64 enabledAfter = clock.elapsed();
      ASSERT_TRUE(persons->isEnabled());
      // Rows are read from the model when drawn: no item per employee.
      EXPECT_EQ(qobject_cast<QStandardItemModel*>(persons->model()), nullptr);
      EXPECT_GE(persons->count(), kStaff - kStaff / 10);
      EXPECT_EQ(persons->currentText(), chosen);
      persons->setFocus();
      persons->showPopup();
      ASSERT_TRUE(QTest::qWaitFor([&] { return persons->view()->isVisible(); }, 5000));
      std::cout << "round " << round << ": the list of " << persons->count() << " enabled in " << enabledAfter
                << " ms, open in " << clock.elapsed() << " ms" << std::endl;
      if (round == 0) Screenshot("large_staff_person_list", nullptr);
      // Escape closes the list, not the dialog.
      QTest::keyClick(persons->view(), Qt::Key_Escape);
      Settle();
      EXPECT_FALSE(persons->view()->isVisible());
      EXPECT_TRUE(dialog->isVisible());
      EXPECT_EQ(persons->currentText(), chosen);
      // Leaving the choice and coming back shows the whole list again.
      Click(all);
    }
    // A person far down the list is chosen and becomes the run's employee.
    Click(one);
    const int last = persons->count() - 1;
    persons->setCurrentIndex(last);
    emit persons->activated(last);
    Settle();
    EXPECT_EQ(persons->currentIndex(), last);
    EXPECT_NE(setup.catalogue->ApTSpis.RecNo(), current);
    Screenshot("large_staff_dialog", dialog);
  });
}

TEST(Help, HelpOpensTheProgramsOwnRussianHelpAtTheDialogsSection) {
  if (!HaveScreen()) GTEST_SKIP() << "no display";
  ConditionsInstallation setup;
  setup.Open(IniText({{"Main", {{"iFilSpis", "3"}}}}));
  App();
  QtUserInterface screen;  // the help beside this program, as the build puts it
  RunDialog(setup, 0, [&](QDialog* dialog) {
    setup.context.ui = &screen;
    auto* help = dialog->findChild<QPushButton*>("BitBtnHelp");
    ASSERT_NE(help, nullptr);
    bool checked = false;
    QTimer::singleShot(0, [&] {
      QWidget* window = WaitForWindowOver(dialog);
      ASSERT_NE(window, nullptr);
      EXPECT_EQ(window->objectName(), "HelpWindow");
      WaitActive(window);
      auto* topics = window->findChild<QListWidget*>("HelpTopics");
      auto* text = window->findChild<QPlainTextEdit*>("HelpText");
      ASSERT_TRUE(topics && text);
      EXPECT_GT(topics->count(), 5);
      EXPECT_EQ(topics->currentItem()->text(), QString::fromUtf8("Окно условий подготовки"));
      EXPECT_TRUE(text->toPlainText().contains(QString::fromUtf8("Подготовить файл с данными?")));
      ExpectFitsTheScreen(window, "help");
      Screenshot("help_window", window);
      // Another section at a click, then Escape closes the help alone.
      topics->setCurrentRow(topics->count() - 1);
      EXPECT_FALSE(text->toPlainText().isEmpty());
      QTest::keyClick(text, Qt::Key_Escape);
      checked = true;
    });
    QTest::mouseClick(help, Qt::LeftButton);
    Settle();
    EXPECT_TRUE(checked);
    EXPECT_TRUE(dialog->isVisible());
  });
}

TEST(Help, AMissingHelpFileIsSaidInRussianNamingTheFile) {
  if (!HaveScreen()) GTEST_SKIP() << "no display";
  App();
  QtUserInterface screen;
  const fs::path empty = fs::path(SIRTA_TEST_OUTPUT_DIR) / "no_help_here";
  fs::create_directories(empty);
  screen.SetHelpFolder(empty.string());
  QString said;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(WaitForWindowOver(nullptr));
    ASSERT_NE(box, nullptr);
    said = box->text();
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    box->accept();
  });
  screen.ShowHelp(kConditionsHelpContext);
  EXPECT_TRUE(said.contains(QString::fromUtf8("Не найден файл справки"))) << said.toStdString();
  EXPECT_TRUE(said.contains(QString::fromUtf8(kHelpFileName))) << said.toStdString();
}

// "Инструкция" where no browser is set up: a Russian box with the address,
// not a line on standard error.
TEST(Help, AnInstructionWithNoBrowserIsSaidInRussian) {
  if (!HaveScreen()) GTEST_SKIP() << "no display";
  App();
  // No program on the path can take the address.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (fs::path(SIRTA_TEST_OUTPUT_DIR) / "no_programs").string().c_str(), 1);
  unsetenv("BROWSER");
  QtUserInterface screen;
  QString said;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(WaitForWindowOver(nullptr));
    ASSERT_NE(box, nullptr);
    said = box->text();
    Screenshot("no_browser", box);
    box->accept();
  });
  const std::string url = std::string(kInstructionHost) + kInstructionPath;
  screen.OpenWebAddress(url);
  setenv("PATH", path.c_str(), 1);
  EXPECT_TRUE(said.contains(QString::fromUtf8("Не удалось открыть браузер"))) << said.toStdString();
  EXPECT_TRUE(said.contains(QString::fromStdString(url))) << said.toStdString();
}

}  // namespace
}  // namespace sirta::testing
