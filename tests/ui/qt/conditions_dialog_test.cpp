// The real Qt window of the conditions dialog, driven offscreen over a
// generated installation.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <optional>

#include "common/codepage.h"
#include "dialog/ask_conditions.h"
#include "dialog/support/conditions_fixture.h"
#include "dialog/support/saving_cases.h"
#include "settings/look.h"
#include "support/qt_application.h"
#include "ui/model/conditions_captions.h"
#include "ui/qt/conditions_dialog.h"
#include "ui/qt/qt_user_interface.h"

namespace sirta::testing {
namespace {

// Qt widgets hold their own strings, and these literals are UTF-8, so they are converted
// explicitly.
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Searches every descendant by object name. A missing widget records a failure that names it, and
// the widget found, or null, is returned.
template <typename T>
T* Find(QWidget* dialog, const char* name) {
  T* widget = dialog->findChild<T*>(name);
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

// Runs the dialog of the mode; `drive` acts on the open window.
bool RunDialog(ConditionsInstallation& setup, int mode, std::function<void(QDialog*)> drive) {
  // A QApplication must exist before any widget is made.
  test::QtApplication();
  // AskConditions calls this hook when it would show the form, so the real Qt dialog is run over
  // the generated installation.
  setup.ui.onDialog = [&](TFormYslBnk& form) {
    // Queued with zero delay, the lambda runs only once the modal dialog's event loop is turning,
    // that is, when the window is open and is the active modal widget. The captured references
    // stay valid because everything runs inside the AskConditions call below.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      drive(dialog);
      // A test that left the window open ends it here.
      if (dialog->isVisible()) dialog->reject();
    });
    // Blocks in the modal loop until the window closes, and hands its result back to
    // AskConditions.
    return RunQtConditionsDialog(form);
  };
  // The tests use mode 0 for the salary credit and mode 1 for opening accounts. The result is true
  // when OK is accepted and false after Escape, as the tests below check.
  return AskConditions(setup.context, mode);
}

// Saves one PNG for each tab page, named "<name>_pageN.png" with N counted from 1, under the test
// output folder. It then goes back to the first page so later checks start there.
void Grab(QDialog* dialog, const std::string& name) {
  std::filesystem::path directory = std::filesystem::path(SIRTA_TEST_OUTPUT_DIR) / "conditions_dialog";
  std::filesystem::create_directories(directory);
  auto* pages = dialog->findChild<QTabWidget*>("PageControl");
  for (int page = 0; page < pages->count(); ++page) {
    pages->setCurrentIndex(page);
    QString file = QString::fromStdString((directory / (name + "_page" + std::to_string(page + 1) + ".png")).string());
    EXPECT_TRUE(dialog->grab().save(file)) << file.toStdString();
  }
  pages->setCurrentIndex(0);
}

// Every caption shown has at least the room it asks for.
void ExpectNoClippedCaption(QDialog* dialog) {
  auto* pages = dialog->findChild<QTabWidget*>("PageControl");
  for (int page = 0; page < pages->count(); ++page) {
    // Making a page current makes its widgets visible. Widgets on the other pages, or hidden by
    // the mode, are then skipped as invisible.
    pages->setCurrentIndex(page);
    for (QWidget* widget : dialog->findChildren<QWidget*>()) {
      if (!widget->isVisible()) continue;
      // Only the kinds of widget that show a caption are checked.
      if (!qobject_cast<QLabel*>(widget) && !qobject_cast<QRadioButton*>(widget) &&
          !qobject_cast<QPushButton*>(widget) && !qobject_cast<QGroupBox*>(widget))
        continue;
      // The widget's size must reach its minimumSizeHint, otherwise its text would be cut.
      EXPECT_GE(widget->width(), widget->minimumSizeHint().width()) << widget->objectName().toStdString();
      EXPECT_GE(widget->height(), widget->minimumSizeHint().height()) << widget->objectName().toStdString();
    }
  }
  pages->setCurrentIndex(0);
}

// Sends only the key press, straight to the widget and synchronously. No release follows, and no
// modifier is set.
void Press(QWidget* widget, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
}

// Picks the first item that contains the text. setCurrentIndex alone does not emit activated,
// which Qt emits only on user action, so it is emitted here so the dialog reacts as it would to a
// person.
void Choose(QComboBox* combo, const QString& containing) {
  int index = combo->findText(containing, Qt::MatchContains);
  ASSERT_GE(index, 0) << containing.toStdString();
  combo->setCurrentIndex(index);
  emit combo->activated(index);
}

// setText does not emit textEdited, so it is emitted by hand, as when a person types.
void Type(QLineEdit* edit, const QString& text) {
  edit->setText(text);
  emit edit->textEdited(text);
}

// The saving itself is played by the shared cases below.
TEST(ConditionsWindow, SalaryCreditShowsStoredValues) {
  // Writes the filled settings as the firm's ini before the dialog reads it. Binary mode with
  // truncation leaves the CRLF line ends as they are and drops any old contents.
  ConditionsInstallation setup(8);
  setup.Open("");
  IniSections stored = FilledSettings(setup);
  std::ofstream(setup.FirmIniPath(), std::ios::binary | std::ios::trunc) << IniText(stored);

  RunDialog(setup, 0, [&](QDialog* dialog) {
    EXPECT_EQ(dialog->windowTitle(), Q("Сирта XML"));
    EXPECT_GE(dialog->width(), 625);
    EXPECT_GE(dialog->height(), 540);
    // Option 3 is the stored choice of persons, so the department list stays disabled.
    EXPECT_TRUE(Find<QRadioButton>(dialog, "RadioGroupFilSpis3")->isChecked());
    EXPECT_TRUE(Find<QRadioButton>(dialog, "RadioGroupVidNY0")->isChecked());
    EXPECT_FALSE(Find<QComboBox>(dialog, "DBLooComShop")->isEnabled());
    EXPECT_EQ(Find<QComboBox>(dialog, "ComboBoxMes")->currentText(), Q("Март"));
    EXPECT_EQ(Find<QComboBox>(dialog, "ComboBoxHalf")->currentText(), Q("За месяц"));
    EXPECT_EQ(Find<QLineEdit>(dialog, "EditNomReestr")->text(), "12");
    EXPECT_EQ(Find<QDateEdit>(dialog, "DateEditSost")->text(), "31.03.2010");
    EXPECT_TRUE(Find<QComboBox>(dialog, "RxDBLookupComboIspList")->currentText().contains(Q("Алименты")));
    EXPECT_TRUE(Find<QComboBox>(dialog, "ComboBoxKodIspList")->currentText().startsWith("2 - "));
    EXPECT_EQ(Find<QComboBox>(dialog, "RxDBLoComVidNY")->currentText(), Q("Исполнительный лист"));  // the name alone
    EXPECT_TRUE(Find<QGroupBox>(dialog, "GroupBoxMes")->isVisible());
    EXPECT_FALSE(Find<QGroupBox>(dialog, "GroupBoxPPor")->isVisible());
    EXPECT_TRUE(Find<QPushButton>(dialog, "BitBtnOK")->isDefault());
    EXPECT_EQ(dialog->focusWidget(), Find<QPushButton>(dialog, "BitBtnOK"));
    EXPECT_EQ(Find<QLineEdit>(dialog, "DirectoryEditBank")->cursorPosition(), 0);  // shows the beginning
    // The labels read as in every window layer.
    QStringList labels;
    for (QLabel* label : dialog->findChildren<QLabel*>()) labels << label->text();
    // conditions_captions::kLabels is the shared list of captions, so both window layers are held
    // to the same texts.
    for (const char* caption : conditions_captions::kLabels)
      EXPECT_TRUE(labels.contains(Q(caption))) << caption;
    ExpectNoClippedCaption(dialog);
    Grab(dialog, "salary_credit");
    // The person list, as long as the staff, is read only once it is used.
    auto* persons = Find<QComboBox>(dialog, "DBLookComboSpis");
    EXPECT_FALSE(persons->isEnabled());
    EXPECT_EQ(persons->count(), 1);
    const QString person = persons->currentText();
    EXPECT_FALSE(person.isEmpty());
    // Choosing this option enables the person list. Only then are all persons read, and the one
    // already chosen stays chosen.
    Find<QRadioButton>(dialog, "RadioGroupFilSpis2")->click();
    EXPECT_TRUE(persons->isEnabled());
    EXPECT_GT(persons->count(), 1);
    EXPECT_EQ(persons->currentText(), person);
  });
}

// Plays a shared saving case on the window, as the Win32 window's test does.
void Play(QDialog* dialog, const WindowStep& step) {
  // The pointer comes from the step's string, which lives as long as the step.
  const char* name = step.control.c_str();
  // Each kind of step uses the same helpers as the hand-written tests, so the dialog gets the same
  // signals as from a person. kPage only switches the tab.
  switch (step.kind) {
    case WindowStep::Kind::kPage: Find<QTabWidget>(dialog, "PageControl")->setCurrentIndex(step.page); break;
    case WindowStep::Kind::kClick: Find<QAbstractButton>(dialog, name)->click(); break;
    case WindowStep::Kind::kChoose: Choose(Find<QComboBox>(dialog, name), Q(step.text.c_str())); break;
    case WindowStep::Kind::kType: Type(Find<QLineEdit>(dialog, name), Q(step.text.c_str())); break;
    case WindowStep::Kind::kDate: Find<QDateEdit>(dialog, name)->setDate(QDate(step.year, step.month, step.day)); break;
  }
}

// Each shared case gets a new installation with the filled settings, plays its steps, and confirms
// with Return. The ini written must equal the filled settings with the case's own changes. Both
// sides are compared in UTF-8 so that a mismatch prints readably.
TEST(ConditionsWindow, SavingCasesGiveTheSettingsBothWindowsSave) {
  for (const SavingCase& saving : SavingCases()) {
    SCOPED_TRACE(saving.name);
    ConditionsInstallation setup(8);
    setup.Open("");
    std::ofstream(setup.FirmIniPath(), std::ios::binary | std::ios::trunc) << IniText(FilledSettings(setup));
    const bool ok = RunDialog(setup, saving.mode, [&](QDialog* dialog) {
      for (const WindowStep& step : saving.steps) Play(dialog, step);
      Press(dialog, Qt::Key_Return);  // OK is the default button
    });
    ASSERT_TRUE(ok);
    // A message means a check refused the input. On failure the first message's text is printed.
    EXPECT_TRUE(setup.ui.messages.empty()) << AnsiToUtf8(setup.ui.Texts().empty() ? "" : setup.ui.Texts()[0]);
    IniSections expected = FilledSettings(setup);
    saving.changes(expected, setup);
    EXPECT_EQ(AnsiToUtf8(setup.FirmIniText()), AnsiToUtf8(IniText(expected)));
  }
}

// The folder browser gives a Cyrillic folder; the settings get it in
// Windows-1251, as the payroll program writes them, without a trailing "/".
TEST(ConditionsWindow, FolderChosenInTheBrowserIsStoredInWindows1251) {
  ConditionsInstallation setup(8);
  setup.Open("");
  std::ofstream(setup.FirmIniPath(), std::ios::binary | std::ios::trunc) << IniText(FilledSettings(setup));
  const std::filesystem::path chosen = setup.directory / "Обмен с банком";
  std::filesystem::create_directories(chosen);
  const bool ok = RunDialog(setup, 0, [&](QDialog* dialog) {
    // This must be queued before the click below. The click opens the modal folder browser and
    // blocks, and the browser's own event loop then runs this lambda to pick the folder and
    // accept.
    QTimer::singleShot(0, [&] {
      auto* browser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(browser, nullptr);
      browser->setDirectory(QString::fromStdString(chosen.string()));
      browser->selectFile(QString::fromStdString(chosen.string()));
      static_cast<QDialog*>(browser)->accept();  // QFileDialog::accept through the public base
    });
    Find<QToolButton>(dialog, "DirectoryEditBankButton")->click();
    // Kept as the browser names it, without a trailing "/".
    EXPECT_EQ(Find<QLineEdit>(dialog, "DirectoryEditBank")->text(), QString::fromStdString(chosen.string()));
    Find<QPushButton>(dialog, "BitBtnOK")->click();
  });
  ASSERT_TRUE(ok);
  // The stored line must hold the path in Windows-1251 and end in CRLF.
  EXPECT_NE(setup.FirmIniText().find("sPathBank=" + Utf8ToAnsi(chosen.string()) + "\r\n"), std::string::npos)
      << AnsiToUtf8(setup.FirmIniText());
}

TEST(ConditionsWindow, OpeningAccountsHidesTheAmountsAndEscapeStoresNothing) {
  ConditionsInstallation setup(8);
  setup.Open("");
  const std::string before = IniText(FilledSettings(setup));
  std::ofstream(setup.FirmIniPath(), std::ios::binary | std::ios::trunc) << before;

  // Mode 1: the amount and payment groups are hidden, and the groups for persons, register, path
  // and codes stay shown.
  const bool ok = RunDialog(setup, 1, [&](QDialog* dialog) {
    for (const char* hidden : {"GroupBoxMes", "RadioGroupBik", "RadioGroupVidNY", "GroupBoxKodIspList",
                               "GroupBoxPPor", "GroupBoxFileName", "GroupBoxKodFil"})
      EXPECT_TRUE(Find<QWidget>(dialog, hidden)->isHidden()) << hidden;
    for (const char* shown : {"RadioGroupFilSpis", "GroupBoxReestr", "GroupBoxPath", "GroupBoxSbB", "GroupBoxKodFirm"})
      EXPECT_FALSE(Find<QWidget>(dialog, shown)->isHidden()) << shown;
    ExpectNoClippedCaption(dialog);
    Grab(dialog, "opening_accounts");
    // An edit is made before Escape, so an unchanged ini shows that cancelling writes nothing at
    // all.
    Type(Find<QLineEdit>(dialog, "EditNomReestr"), "99");
    Press(dialog, Qt::Key_Escape);
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(setup.FirmIniText(), before);
}

TEST(ConditionsWindow, AFailedCheckKeepsTheWindowOpen) {
  ConditionsInstallation setup(8);
  setup.Open("");
  // No settings file is written here. Choosing option 1 of the bank group without a bank makes the
  // first OK fail and leaves the window open. After a bank is chosen, OK closes it.
  const bool ok = RunDialog(setup, 0, [&](QDialog* dialog) {
    Find<QRadioButton>(dialog, "RadioGroupBik1")->click();
    Find<QPushButton>(dialog, "BitBtnOK")->click();
    EXPECT_TRUE(dialog->isVisible());
    Choose(Find<QComboBox>(dialog, "RxDBLookupComboBik"), Q("СБЕРБАНК"));
    Find<QPushButton>(dialog, "BitBtnOK")->click();
    EXPECT_FALSE(dialog->isVisible());
  });
  EXPECT_TRUE(ok);
  // Exactly one message, from the first OK.
  EXPECT_EQ(setup.ui.Texts(), std::vector<Cp1251String>{Win1251("Банк не выбран")});
  // The bank code is stored in the form StoredBankCode gives it, on its own CRLF-ended line.
  EXPECT_NE(setup.FirmIniText().find("sBikMan=" + StoredBankCode(BankCode(setup.installation, 1)) + "\r\n"),
            std::string::npos)
      << setup.FirmIniText();
}

// The keyboard as on Russian Windows: Alt+letters on the pages, groups and
// buttons; Tab enters an option group at its chosen option and the arrows
// choose within it; the kinds button works only with "Несколько"; after a
// check's message the focus is on the control to correct.
TEST(ConditionsWindow, KeyboardReachesEveryChoiceAndAFailedCheckFocusesItsControl) {
  ConditionsInstallation setup(8);
  // Option 1 of the persons group with an empty department: the first OK below must fail with
  // "Отдел не выбран".
  setup.Open("[Main]\r\niFilSpis=1\r\nsShop=\r\n");
  RunDialog(setup, 0, [&](QDialog* dialog) {
    // The keys go where the focus is: the window must be the active one.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QApplication::setActiveWindow(dialog);
    QT_WARNING_POP
    auto* pages = Find<QTabWidget>(dialog, "PageControl");
    EXPECT_EQ(pages->tabText(0), Q("&Условия подготовки"));
    EXPECT_EQ(pages->tabText(1), Q("&Дополнительные реквизиты"));
    EXPECT_EQ(Find<QPushButton>(dialog, "BitBtnHelp")->text(), Q("&Помощь"));
    EXPECT_EQ(Find<QPushButton>(dialog, "BitBtn3")->text(), Q("Прекра&тить"));
    EXPECT_EQ(Find<QGroupBox>(dialog, "RadioGroupFilSpis")->title(), Q("Выбор &лиц"));
    EXPECT_EQ(Find<QGroupBox>(dialog, "GroupBoxPath")->title(), Q("Путь &записи файла"));

    // Only the chosen option is a Tab stop of its group.
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(Find<QRadioButton>(dialog, ("RadioGroupFilSpis" + std::to_string(i)).c_str())->focusPolicy(),
                i == 1 ? Qt::StrongFocus : Qt::ClickFocus)
          << i;

    // OK without a department: the message, then the department list has the focus.
    Find<QPushButton>(dialog, "BitBtnOK")->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), Find<QComboBox>(dialog, "DBLooComShop"));

    // The arrows choose within the group.
    auto* department = Find<QRadioButton>(dialog, "RadioGroupFilSpis1");
    department->setFocus();
    // Down moves the check, the focus and the Tab stop together onto option 2.
    Press(department, Qt::Key_Down);
    EXPECT_TRUE(Find<QRadioButton>(dialog, "RadioGroupFilSpis2")->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), Find<QRadioButton>(dialog, "RadioGroupFilSpis2"));
    EXPECT_EQ(Find<QRadioButton>(dialog, "RadioGroupFilSpis2")->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(department->focusPolicy(), Qt::ClickFocus);

    auto* kinds = Find<QToolButton>(dialog, "BitBtnViewGroupYd");
    // The kinds button is enabled only while option 2 of the kinds group is chosen.
    EXPECT_FALSE(kinds->isEnabled());
    Find<QRadioButton>(dialog, "RadioGroupVidNY2")->click();
    EXPECT_TRUE(kinds->isEnabled());
    Find<QRadioButton>(dialog, "RadioGroupVidNY0")->click();
    EXPECT_FALSE(kinds->isEnabled());

    // A folder that is not there is said at OK, and the folder gets the focus.
    Find<QRadioButton>(dialog, "RadioGroupFilSpis3")->click();
    // The folder is named relative to the working directory and does not exist there, so OK must
    // fail on it.
    Type(Find<QLineEdit>(dialog, "DirectoryEditBank"), Q("нет-такой-папки"));
    Find<QPushButton>(dialog, "BitBtnOK")->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), Find<QLineEdit>(dialog, "DirectoryEditBank"));
    Grab(dialog, "keyboard");
  });
  // Two messages: the department at the first OK, then the folder.
  ASSERT_EQ(setup.ui.messages.size(), 2u);
  EXPECT_EQ(setup.ui.messages[0].text, Win1251("Отдел не выбран"));
  // rfind at position 0 tests that the message starts with the folder's name.
  EXPECT_EQ(setup.ui.messages[1].text.rfind(Win1251("Папка \"нет-такой-папки\""), 0), 0u);
}

TEST(ConditionsWindow, LargerFontsGrowTheWindowInsteadOfClipping) {
  test::QtApplication();
  QFont original = QApplication::font();
  QFont large = original;
  // Made 1.5 times larger before the dialog is built, so the layout must grow to fit. The original
  // font is set back at the end so later tests start from it.
  large.setPointSizeF(original.pointSizeF() * 1.5);
  QApplication::setFont(large);
  ConditionsInstallation setup(8);
  setup.Open("");
  RunDialog(setup, 0, [&](QDialog* dialog) {
    ExpectNoClippedCaption(dialog);
    Grab(dialog, "salary_credit_large_font");
  });
  QApplication::setFont(original);
}

TEST(ConditionsWindow, ConfiguredFontNameIsUsedAndNothingIsClipped) {
  ConditionsInstallation setup(8);
  setup.Open("");
  setup.context.ProgramIni.WriteString("Main", "FontName", "DejaVu Sans Mono");
  RunDialog(setup, 0, [&](QDialog* dialog) {
    // families().value(0) gives the first family, or an empty string when there is none.
    EXPECT_EQ(dialog->font().families().value(0), "DejaVu Sans Mono");
    EXPECT_EQ(Find<QRadioButton>(dialog, "RadioGroupFilSpis0")->font().families().value(0), "DejaVu Sans Mono");
    ExpectNoClippedCaption(dialog);
    Grab(dialog, "salary_credit_font_name");
  });
}

// A skin's style sheet must not keep the controls on the old font.
TEST(ConditionsWindow, ConfiguredFontNameIsUsedWhileASkinIsOn) {
  test::QtApplication();
  // The process id makes the folder unique, so runs at the same time do not share skins.
  const std::filesystem::path skins =
      std::filesystem::temp_directory_path() / ("sirta_font_skins_" + std::to_string(QCoreApplication::applicationPid()));
  std::filesystem::create_directories(skins);
  WriteStandardSkins(skins.string());
  std::optional<Skin> skin = ReadSkinFile((skins / "Gamma2.asz").string());
  ASSERT_TRUE(skin.has_value());
  QtUserInterface screen;
  // The skin is applied before the dialog opens, so its style sheet is in force while the
  // configured font is set.
  screen.ApplySkin(&*skin);
  ConditionsInstallation setup(8);
  setup.Open("");
  setup.context.ProgramIni.WriteString("Main", "FontName", "DejaVu Sans Mono");
  RunDialog(setup, 0, [&](QDialog* dialog) {
    for (const char* name : {"RadioGroupFilSpis0", "DBLooComShop", "EditNomReestr", "BitBtnOK", "GroupBoxMes"})
      EXPECT_EQ(Find<QWidget>(dialog, name)->font().families().value(0), "DejaVu Sans Mono") << name;
    // Every label, not just the named controls, must carry the configured font.
    for (QLabel* label : dialog->findChildren<QLabel*>())
      EXPECT_EQ(label->font().family(), "DejaVu Sans Mono") << label->text().toStdString();
    ExpectNoClippedCaption(dialog);
    Grab(dialog, "salary_credit_font_name_skin");
  });
  // Removing the skin and its folder leaves later tests without a skin.
  screen.ApplySkin(nullptr);
  std::filesystem::remove_all(skins);
}

}  // namespace
}  // namespace sirta::testing
