/*
 * Tests the Qt screen's message boxes: which buttons appear for a requested set, the icon, caption
 * and Russian button texts for each kind, the button `AskMessage` returns, letter keys that
 * answer, the help detour, the marked-items list and a question drawn in each standard skin.
 * `AskMessage` and `MarkItems` block in a modal loop, so each test first arms `WhenModalShown` and
 * then makes the blocking call. The armed action then runs inside that loop, presses a button to
 * end it, and control returns to the test's checks.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QCheckBox>
#include <QDir>
#include <QTreeWidget>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <random>

#include "settings/look.h"
#include "support/qt_application.h"
#include "ui/qt/message_box.h"
#include "ui/qt/qt_user_interface.h"

namespace fs = std::filesystem;

namespace sirta {
namespace {

// Runs `action` on the modal widget as soon as it is shown.
void WhenModalShown(std::function<void(QWidget*)> action) {
  // The timer has no parent and polls every 10 ms until a modal widget is active. Until then it
  // keeps running, so it must be armed before the blocking call that shows the box.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      // The timer is stopped and queued for deletion before `action` runs, so it fires at most
      // once. An action that opens a further modal has to arm a new call itself.
      timer->stop();
      timer->deleteLater();
      action(modal);
    }
  });
  timer->start();
}

// Gives the first button whose text matches exactly, or nullptr. Callers that click the result
// directly expect the button to exist.
QPushButton* ButtonWithText(QWidget* widget, const QString& text) {
  for (auto* button : widget->findChildren<QPushButton*>())
    if (button->text() == text) return button;
  return nullptr;
}

// Only a `QMessageBox` has buttons listed here; any other widget gives an empty list. The sort
// keeps comparisons independent of the order the box lays its buttons out.
QStringList ButtonTexts(QWidget* widget) {
  QStringList texts;
  if (auto* box = qobject_cast<QMessageBox*>(widget))
    for (auto* button : box->buttons()) texts << button->text();
  texts.sort();
  return texts;
}

class MessageBoxTest : public ::testing::Test {
 protected:
  // A `QApplication` must exist before any widget is created.
  void SetUp() override { test::QtApplication(); }
};

// `ShownButtons` maps the requested mask to the set actually shown. For example, `kButtonNo` alone
// shows Yes and No, `kButtonCancel` alone or `kButtonNone` shows only OK, and Help is kept
// alongside the chosen set.
TEST_F(MessageBoxTest, ButtonsRule) {
  struct Case {
    unsigned asked;
    unsigned shown;
  } cases[] = {
      {kButtonYes | kButtonNo, kButtonYes | kButtonNo},
      {kButtonYes | kButtonNo | kButtonCancel, kButtonYes | kButtonNo | kButtonCancel},
      {kButtonNo, kButtonYes | kButtonNo},
      {kButtonOk, kButtonOk},
      {kButtonOk | kButtonCancel | kButtonYes, kButtonOk | kButtonCancel},
      {kButtonIgnore, kButtonAbort | kButtonRetry | kButtonIgnore},
      {kButtonAbort | kButtonYes, kButtonAbort | kButtonRetry | kButtonIgnore},
      {kButtonRetry, kButtonRetry | kButtonCancel},
      {kButtonCancel, kButtonOk},
      {kButtonNone, kButtonOk},
      {kButtonYes | kButtonNo | kButtonHelp, kButtonYes | kButtonNo | kButtonHelp},
      {kButtonHelp, kButtonOk | kButtonHelp},
  };
  for (const auto& c : cases) EXPECT_EQ(ShownButtons(c.asked), c.shown) << c.asked;
}

TEST_F(MessageBoxTest, BoxesCarryKindIconCaptionAndRussianButtons) {
  struct Case {
    MessageKind kind;
    QMessageBox::Icon icon;
    const char* caption;
  } cases[] = {
      {MessageKind::Warning, QMessageBox::Warning, "Предупреждение"},
      {MessageKind::Error, QMessageBox::Critical, "Ошибка"},
      {MessageKind::Information, QMessageBox::Information, "Информация"},
      {MessageKind::Confirmation, QMessageBox::Question, "Подтверждение"},
      {MessageKind::Plain, QMessageBox::NoIcon, "Сирта XML"},
  };
  for (const auto& c : cases) {
    // The box is never executed, only created, so the test owns and deletes it.
    std::unique_ptr<QMessageBox> box(
        CreateMessageBox(Win1251("Текст"), StandardCaption(c.kind), c.kind, kButtonYes | kButtonNo | kButtonCancel));
    EXPECT_EQ(box->icon(), c.icon);
    EXPECT_EQ(box->windowTitle(), QString::fromUtf8(c.caption));
    EXPECT_EQ(box->text(), QStringLiteral("Текст"));
    EXPECT_EQ(ButtonTexts(box.get()), (QStringList{QStringLiteral("Да"), QStringLiteral("Нет"),
                                                   QStringLiteral("Отмена")}));
  }
}

TEST_F(MessageBoxTest, AskMessageReturnsThePressedButton) {
  QtUserInterface ui;
  struct Case {
    unsigned buttons;
    const char* press;
    MessageButton result;
  } cases[] = {
      {kButtonYes | kButtonNo, "Да", kButtonYes},
      {kButtonYes | kButtonNo, "Нет", kButtonNo},
      {kButtonYes | kButtonNo | kButtonCancel, "Отмена", kButtonCancel},
      {kButtonRetry, "Повторить", kButtonRetry},
      {kButtonOk, "ОК", kButtonOk},
  };
  for (const auto& c : cases) {
    // The action runs inside `AskMessage`'s modal loop. An `ASSERT` failure there leaves only the
    // lambda, not the test.
    WhenModalShown([&](QWidget* modal) {
      QPushButton* button = ButtonWithText(modal, QString::fromUtf8(c.press));
      ASSERT_NE(button, nullptr) << c.press;
      button->click();
    });
    EXPECT_EQ(ui.AskMessage(Win1251("Подготовить файл с данными?"), MessageKind::Confirmation, c.buttons, 0),
              c.result)
        << c.press;
  }
}

// A letter typed in the question answers it, as on Russian Windows.
TEST_F(MessageBoxTest, LettersAnswerYesAndNo) {
  QtUserInterface ui;
  struct Case {
    unsigned buttons;
    const char* typed;
    Qt::KeyboardModifiers modifiers;
    MessageButton result;
  } cases[] = {
      {kButtonYes | kButtonNo, "д", Qt::NoModifier, kButtonYes},
      {kButtonYes | kButtonNo, "Y", Qt::ShiftModifier, kButtonYes},
      {kButtonYes | kButtonNo, "н", Qt::AltModifier, kButtonNo},
      {kButtonYes | kButtonNo | kButtonCancel, "n", Qt::NoModifier, kButtonNo},
  };
  for (const auto& c : cases) {
    WhenModalShown([&](QWidget* modal) {
      const QString text = QString::fromUtf8(c.typed);
      // The key code is the upper-case letter's code point and the event text is the letter as
      // typed. For example, "д" sends the code of "Д" with text "д", so lower-case, Shift and Alt
      // forms are each tried.
      QKeyEvent press(QEvent::KeyPress, text.toUpper().at(0).unicode(), c.modifiers, text);
      QApplication::sendEvent(modal, &press);
      // A letter that answers nothing leaves the box open: the test closes it.
      if (modal->isVisible()) ButtonWithText(modal, QStringLiteral("Отмена"))->click();
    });
    EXPECT_EQ(ui.AskMessage(Win1251("Подготовить файл с данными?"), MessageKind::Confirmation, c.buttons, 0),
              c.result)
        << c.typed;
  }
}

TEST_F(MessageBoxTest, HelpShowsTheTopicAndKeepsTheQuestion) {
  QtUserInterface ui;
  // Counts the modals handled: 1 is the question, 2 is the help window, and 3 is the question
  // shown again.
  int step = 0;
  std::function<void(QWidget*)> next = [&](QWidget* modal) {
    ++step;
    if (step == 1) {
      ButtonWithText(modal, QStringLiteral("Справка"))->click();
      // The timer deletes itself after each hit, so the next step is re-armed. `next` is captured
      // by reference, so this one function drives all three steps.
      WhenModalShown(next);
    } else if (step == 2) {  // the program's help, at the topic of the context
      EXPECT_EQ(modal->objectName(), QStringLiteral("HelpWindow"));
      auto* topics = modal->findChild<QListWidget*>(QStringLiteral("HelpTopics"));
      ASSERT_NE(topics, nullptr);
      ASSERT_NE(topics->currentItem(), nullptr);
      EXPECT_EQ(topics->currentItem()->text(), QStringLiteral("Окно условий подготовки"));
      ButtonWithText(modal, QStringLiteral("Закрыть"))->click();
      WhenModalShown(next);
    } else {  // the question again
      ButtonWithText(modal, QStringLiteral("Да"))->click();
    }
  };
  WhenModalShown(next);
  // Help context 8 is expected to open the help at the topic checked in step 2.
  EXPECT_EQ(ui.AskMessage(Win1251("Вопрос"), MessageKind::Confirmation, kButtonYes | kButtonNo | kButtonHelp, 8),
            kButtonYes);
  EXPECT_EQ(step, 3);
}

TEST_F(MessageBoxTest, MarkItemsReturnsTheMarksOrNothingOnCancel) {
  QtUserInterface ui;
  const std::vector<Cp1251String> items = {Win1251("АЛИМ  Алименты"), Win1251("ИСПЛ  Исполнительный лист"),
                                           Win1251("ПРОФ  Профсоюзные взносы")};
  // Column 0 holds the code and the check box, and column 1 the name. The initial marks {false,
  // true, false} check only the second item, which the test then swaps for the third.
  WhenModalShown([](QWidget* modal) {
    auto* list = modal->findChild<QTreeWidget*>(QStringLiteral("MarkItemsList"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->topLevelItemCount(), 3);
    // Code and name in columns of their own, so the names start one under another.
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("АЛИМ"));
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("Алименты"));
    EXPECT_EQ(list->topLevelItem(2)->text(1), QStringLiteral("Профсоюзные взносы"));
    EXPECT_EQ(list->topLevelItem(1)->checkState(0), Qt::Checked);
    list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    list->topLevelItem(2)->setCheckState(0, Qt::Checked);
    QPushButton* ok = ButtonWithText(modal, QStringLiteral("OK"));  // Latin, as on every OK button of the program
    ASSERT_NE(ok, nullptr);
    EXPECT_FALSE(ok->icon().isNull());
    ok->click();
  });
  auto marks = ui.MarkItems(Win1251("Виды удержаний"), items, {false, true, false});
  ASSERT_TRUE(marks.has_value());
  EXPECT_EQ(*marks, (std::vector<bool>{false, false, true}));

  WhenModalShown([](QWidget* modal) { ButtonWithText(modal, QStringLiteral("Отмена"))->click(); });
  // Cancel yields no value at all, not a vector of false marks.
  EXPECT_FALSE(ui.MarkItems(Win1251("Виды удержаний"), items, {}).has_value());
}

TEST_F(MessageBoxTest, QuestionInEverySkinIsGrabbed) {
  std::random_device random;
  // The random suffix gives each run a skins directory of its own, which is removed at the end.
  const fs::path skins = fs::temp_directory_path() / ("sirta_skins_" + std::to_string(random()));
  fs::create_directories(skins);
  WriteStandardSkins(skins.string());
  const fs::path output = fs::path(SIRTA_TEST_OUTPUT_DIR) / "message_box";
  fs::create_directories(output);

  QtUserInterface ui;
  const Rgb systemWindow = ui.SystemWindowColour();
  int grabbed = 0;
  // Reads Gamma1.asz, Gamma2.asz and so on until `ReadSkinFile` finds none. At least three skins
  // must be grabbed.
  for (int number = 1;; ++number) {
    auto skin = ReadSkinFile((skins / ("Gamma" + std::to_string(number) + ".asz")).string());
    if (!skin) break;
    ui.ApplySkin(&*skin);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(skin->window.red, skin->window.green,
                                                                      skin->window.blue));
    // the system colours stay those of the unskinned look
    EXPECT_EQ(ui.SystemWindowColour(), systemWindow);
    const QString file = QString::fromStdString((output / ("question_gamma" + std::to_string(number) + ".png")).string());
    // `file` is captured by reference. This holds because `AskMessage` below blocks until the grab
    // has run within the same iteration.
    WhenModalShown([&](QWidget* modal) {
      EXPECT_TRUE(modal->grab().save(file));
      ++grabbed;
      ButtonWithText(modal, QStringLiteral("Нет"))->click();
    });
    EXPECT_EQ(ui.AskMessage(Win1251("Подготовить файл с данными?"), MessageKind::Confirmation,
                            kButtonYes | kButtonNo | kButtonCancel, 0),
              kButtonNo);
    EXPECT_TRUE(fs::exists(file.toStdString()));
  }
  EXPECT_GE(grabbed, 3);
  // Passing nullptr returns to the unskinned look, whose Base colour is expected to equal the
  // system window colour read before any skin was applied.
  ui.ApplySkin(nullptr);
  EXPECT_EQ(QApplication::palette().color(QPalette::Base),
            QColor(systemWindow.red, systemWindow.green, systemWindow.blue));
  fs::remove_all(skins);
}

}  // namespace
}  // namespace sirta
