// The program's windows as a person meets them: on the real window system
// (Xvfb, the xcb platform, a 1024 x 768 screen), at 100 % and at 150 %
// (QT_FONT_DPI), clicked and typed on with QTest. Checks what the windows
// show, that nothing is cut or off the screen, and what the settings file
// holds afterwards; leaves screenshots in SIRTA_SCREENSHOT_DIR.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QScrollBar>
#include <QTabWidget>
#include <QTreeView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>

#include "common/text_utils.h"
#include "dialog/ask_conditions.h"
#include "dialog/support/conditions_fixture.h"
#include "main/entry.h"
#include "support/qt_application.h"
#include "ui/qt/conditions_dialog.h"
#include "ui/qt/message_box.h"
#include "ui/qt/qt_language.h"
#include "ui/qt/qt_user_interface.h"
#include "ui/qt/report_preview_dialog.h"
#include "ui/qt/support/screen.h"

namespace sirta::testing {
namespace {

namespace fs = std::filesystem;
using test::Scale;
using test::Screenshot;
using test::Settle;
using test::WaitActive;
using test::ExpectFitsTheScreen;

// True only when DISPLAY is set and not empty; SetUp skips every RealScreen test otherwise, since
// these tests need a real X server such as one started by xvfb-run.
bool HaveScreen() {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

// Qt's own texts in Russian, as the program shows them.
QApplication& App() {
  // Hands the shared application helper a step that switches Qt's own texts to Russian, so dialogs
  // Qt builds itself (file, print, message boxes) show their Russian captions.
  return test::QtApplication([] { UseRussianForQt(); });
}

// The Russian literals in this file are UTF-8, so widget texts are compared through QString;
// Win1251 is used instead where the program's own code-page strings are built.
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

template <typename T>
T* Find(QWidget* parent, const char* name) {
  // findChild searches the whole subtree by object name; a miss is recorded as a failed
  // expectation naming the object, and nullptr is still returned.
  T* widget = parent->findChild<T*>(name);
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

void Click(QWidget* widget, QPoint at = QPoint()) {
  // A null point means the widget's centre. QPoint() is (0, 0), so an explicit click at the
  // top-left corner also goes to the centre. Settle afterwards lets the click's events run before
  // the test looks again.
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at.isNull() ? widget->rect().center() : at);
  Settle();
}

// A radio button takes clicks on its circle and caption only.
void Click(QRadioButton* radio) {
  // The style's click rectangle depends on the caption, so the text is put into the option before
  // asking for SE_RadioButtonClickRect; the click lands in that rectangle's centre.
  QStyleOptionButton option;
  option.initFrom(radio);
  option.text = radio->text();
  Click(static_cast<QWidget*>(radio), radio->style()->subElementRect(QStyle::SE_RadioButtonClickRect, &option, radio).center());
}

void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // Keys go to whatever has the focus, as a person's keystrokes would; with no focus widget the
  // ASSERT records a failure and returns without typing.
  QWidget* target = QApplication::focusWidget();
  ASSERT_NE(target, nullptr);
  QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
  Settle();
}

// Each named button is shown whole inside its window and on the screen's
// free area, not under a scrolled part's edge.
void ExpectButtonsInSight(QWidget* window, const std::vector<const char*>& names, const std::string& what) {
  // availableGeometry leaves out panels and docks, so a button under a panel counts as off the
  // screen; both rectangles are compared in global coordinates.
  const QRect area = window->screen()->availableGeometry();
  const QRect inside(window->mapToGlobal(QPoint(0, 0)), window->size());
  for (const char* name : names) {
    auto* button = window->findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr) << what << ": " << name;
    EXPECT_TRUE(button->isVisible()) << what << ": " << name;
    const QRect shown(button->mapToGlobal(QPoint(0, 0)), button->size());
    EXPECT_TRUE(inside.contains(shown)) << what << ": " << name << " beyond its window";
    EXPECT_TRUE(area.contains(shown)) << what << ": " << name << " off the screen";
  }
}

// A page larger than its part of the window scrolls that way.
void ExpectPagesScrollWhereCut(QDialog* dialog, const std::string& what) {
  // A scroll area that is hidden or has no content widget is skipped. For the others, the
  // content's minimum size is compared with the viewport: if the content needs 600 px of height
  // but gets 450, the vertical bar must be visible with a maximum above zero.
  for (QScrollArea* scroll : dialog->findChildren<QScrollArea*>()) {
    if (!scroll->isVisible() || !scroll->widget()) continue;
    const QSize needed = scroll->widget()->minimumSizeHint();
    const QSize room = scroll->viewport()->size();
    if (needed.width() > room.width())
      EXPECT_TRUE(scroll->horizontalScrollBar()->isVisible() && scroll->horizontalScrollBar()->maximum() > 0)
          << what << ": " << scroll->objectName().toStdString() << " is cut on the right with no scroll bar";
    if (needed.height() > room.height())
      EXPECT_TRUE(scroll->verticalScrollBar()->isVisible() && scroll->verticalScrollBar()->maximum() > 0)
          << what << ": " << scroll->objectName().toStdString() << " is cut at the bottom with no scroll bar";
  }
}

std::string Name(QWidget* widget) {
  std::string name = widget->objectName().toStdString();
  // An unnamed widget is shown by its parent's name plus "/?", so a parent named "Pages" gives
  // "Pages/?"; an unnamed widget without a parent gives an empty name.
  if (name.empty() && widget->parentWidget()) name = widget->parentWidget()->objectName().toStdString() + "/?";
  return name;
}

// No label, edit or list of the window shows its text cut: each text is as
// wide and as high as the room its widget draws it in.
void ExpectNoTextCut(QWidget* window, const std::string& where) {
  for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
    // Only visible edits that hold text are measured; an empty edit cannot show a cut text.
    if (!edit->isVisible() || edit->text().isEmpty()) continue;
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    // The room is the style's contents rectangle with the edit's text margins taken off; the
    // text's advance gets two pixels on each side before the comparison.
    QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    room = room.marginsRemoved(edit->textMargins());
    const int needed = edit->fontMetrics().horizontalAdvance(edit->text()) + 2 * 2;
    EXPECT_LE(needed, room.width()) << where << ": edit " << Name(edit) << " \"" << edit->text().toStdString() << "\"";
  }
  for (QComboBox* combo : window->findChildren<QComboBox*>()) {
    // Only the edit field of a combo box counts as room, so the arrow part is excluded. All
    // sub-controls are requested so the style lays out the whole box before handing back that
    // field.
    if (!combo->isVisible() || combo->currentText().isEmpty()) continue;
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.currentText = combo->currentText();
    option.subControls = QStyle::SC_All;
    const QRect room = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    const int needed = combo->fontMetrics().horizontalAdvance(combo->currentText()) + 2;
    EXPECT_LE(needed, room.width()) << where << ": list " << Name(combo) << " \""
                                     << combo->currentText().toStdString() << "\"";
  }
  for (QLabel* label : window->findChildren<QLabel*>()) {
    // Rich text is skipped because the font metrics would measure the markup rather than what is
    // drawn; plain text is measured with its line breaks, so a two-line label needs two lines of
    // height.
    if (!label->isVisible() || label->text().isEmpty() || label->textFormat() == Qt::RichText) continue;
    const QSize needed = label->fontMetrics().size(0, label->text());
    const QRect room = label->contentsRect();
    EXPECT_LE(needed.width(), room.width()) << where << ": label \"" << label->text().toStdString() << "\"";
    EXPECT_LE(needed.height(), room.height()) << where << ": label \"" << label->text().toStdString() << "\"";
  }
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
    // A button narrower than its minimum size hint draws its caption clipped; the hint already
    // includes the style's padding.
    if (!button->isVisible() || button->text().isEmpty()) continue;
    EXPECT_GE(button->width(), button->minimumSizeHint().width()) << where << ": button " << Name(button);
  }
  for (QGroupBox* group : window->findChildren<QGroupBox*>()) {
    if (!group->isVisible()) continue;
    // A group box's minimum size hint includes its title, so a narrower box cuts the title.
    EXPECT_GE(group->width(), group->minimumSizeHint().width()) << where << ": group " << Name(group);
  }
}

// Runs the conditions dialog of the mode on the screen; `drive` acts on it.
bool RunDialog(ConditionsInstallation& setup, int mode, std::function<void(QDialog*)> drive) {
  // RunDialog replaces the UI hook that normally runs the conditions dialog. The hook queues the
  // driving code before entering RunQtConditionsDialog, so the code runs while that dialog is the
  // active modal widget. The result is what AskConditions returns for the mode.
  App();
  setup.ui.onDialog = [&](TFormYslBnk& form) {
    // The lambda captures form and drive by reference; both outlive it, because the timer fires
    // before the hook returns.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      WaitActive(dialog);
      drive(dialog);
      // A test that failed half-way leaves the window open: it ends here.
      if (dialog->isVisible()) dialog->reject();
    });
    return RunQtConditionsDialog(form);
  };
  return AskConditions(setup.context, mode);
}

// The drop-down of a list is open and the list itself still usable.
void ExpectOpen(QComboBox* list, const std::string& how) {
  // The popup opens through the event loop, so it is waited for up to five seconds; the list must
  // stay enabled while open, since several lists here grey themselves on losing focus.
  EXPECT_TRUE(QTest::qWaitFor([&] { return list->view()->isVisible(); }, 5000)) << Name(list) << " " << how;
  EXPECT_TRUE(list->isEnabled()) << Name(list) << " greyed when opened " << how;
}

// Opens the list with the mouse and clicks the row holding `text`.
void PickWithMouse(QComboBox* list, const QString& text, const std::string& screenshot = {}) {
  // If the popup never opened, the failure is already recorded and the rest would act on a hidden
  // view, so the function returns.
  Click(list);
  ExpectOpen(list, "by mouse");
  if (!list->view()->isVisible()) return;
  if (!screenshot.empty()) Screenshot(screenshot);
  // MatchContains takes the first row whose text contains the given text, so "3 - " picks the row
  // that starts with that code.
  const int row = list->findText(text, Qt::MatchContains);
  ASSERT_GE(row, 0) << text.toStdString();
  QAbstractItemView* view = list->view();
  // The row is scrolled into view first; otherwise visualRect would point outside the popup's
  // viewport.
  view->scrollTo(view->model()->index(row, 0));
  // A release within a double-click time of the opening does not choose.
  QTest::qWait(QApplication::doubleClickInterval() + 100);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                    view->visualRect(view->model()->index(row, 0)).center());
  Settle();
  EXPECT_FALSE(view->isVisible()) << Name(list);
  // The popup must close on the click, and the list must then show the chosen row.
  EXPECT_EQ(list->currentIndex(), row) << Name(list);
}

// Opens the focused list with Alt+Down and moves to the row holding `text`
// with the arrow keys, then Enter.
void PickWithKeys(QComboBox* list, const QString& text) {
  // The list must already have the focus, reached by TabTo or setFocus, because Alt+Down goes to
  // the focus widget.
  ASSERT_EQ(QApplication::focusWidget(), list) << Name(list);
  Key(Qt::Key_Down, Qt::AltModifier);
  ExpectOpen(list, "by Alt+Down");
  if (!list->view()->isVisible()) return;
  const int row = list->findText(text, Qt::MatchContains);
  ASSERT_GE(row, 0) << text.toStdString();
  QAbstractItemView* view = list->view();
  // The view is walked one row per key press towards the target row; the guard of 200 presses ends
  // the loop if the current row never reaches it. Return then commits the row and closes the
  // popup.
  for (int guard = 0; view->currentIndex().row() != row && guard < 200; ++guard)
    QTest::keyClick(view, view->currentIndex().row() < row ? Qt::Key_Down : Qt::Key_Up);
  QTest::keyClick(view, Qt::Key_Return);
  Settle();
  EXPECT_FALSE(view->isVisible()) << Name(list);
  EXPECT_EQ(list->currentIndex(), row) << Name(list);
}

// Tab until the focus reaches `target`, as a person would.
void TabTo(QWidget* target) {
  // Builds a diagnostic for a failure: the target's enabled state, its focus policy as a number,
  // the starting focus, and then every widget the focus passes through.
  std::string passed = std::string(" [enabled ") + (target->isEnabled() ? "1" : "0") + " policy " +
                       std::to_string(target->focusPolicy()) + " focus " +
                       (QApplication::focusWidget() ? Name(QApplication::focusWidget()) : std::string("-")) + "]";
  // At most 12 presses; a control further away than that counts as not reachable by Tab.
  for (int i = 0; i < 12 && QApplication::focusWidget() != target; ++i) {
    Key(Qt::Key_Tab);
    passed += " " + (QApplication::focusWidget() ? Name(QApplication::focusWidget()) : std::string("-"));
  }
  EXPECT_EQ(QApplication::focusWidget(), target) << Name(target) << " is not reached by Tab:" << passed;
}

void ShowPage(QDialog* dialog, int page) {
  auto* pages = Find<QTabWidget>(dialog, "PageControl");
  // Switches pages by clicking the tab header, as a person does, so any handling tied to tab
  // clicks also runs.
  Click(pages->tabBar(), pages->tabBar()->tabRect(page).center());
  EXPECT_EQ(pages->currentIndex(), page);
}

// Both pages: fits the screen, nothing cut, a screenshot of each.
void LookAtBothPages(QDialog* dialog, const std::string& name) {
  // OK, Help and BitBtn3 must be in sight. Each page is checked and saved as a screenshot named
  // "<name>_page1" and "<name>_page2", and the dialog is left on the first page for the driving
  // code.
  ExpectFitsTheScreen(dialog, name);
  ExpectButtonsInSight(dialog, {"BitBtnOK", "BitBtnHelp", "BitBtn3"}, name);
  for (int page = 0; page < 2; ++page) {
    ShowPage(dialog, page);
    ExpectPagesScrollWhereCut(dialog, name + " page " + std::to_string(page + 1));
    ExpectNoTextCut(dialog, name + " page " + std::to_string(page + 1));
    Screenshot(name + "_page" + std::to_string(page + 1), dialog);
  }
  ShowPage(dialog, 0);
}

// Tab from OK round the window: every control once, back to OK.
std::vector<QWidget*> TabRound(QDialog* dialog) {
  // One round starts with the focus on OK and records each widget that Tab reaches until OK comes
  // back; a repeated entry therefore means a control was visited twice.
  Find<QPushButton>(dialog, "BitBtnOK")->setFocus();
  Settle();
  std::vector<QWidget*> stops;
  // The cap of 80 presses ends a round that never comes back to OK; the vector then holds 80
  // stops.
  for (int i = 0; i < 80; ++i) {
    Key(Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    if (focus == Find<QPushButton>(dialog, "BitBtnOK")) break;
    stops.push_back(focus);
  }
  return stops;
}

bool Holds(const std::string& ini, const std::string& keyAndValue) {
  // The key and value must form a whole line ending in CRLF, so "iFilSpis=2" does not match
  // "iFilSpis=20"; a line at the very start of the text, with no CRLF before it, is not matched.
  return ini.find("\r\n" + keyAndValue + "\r\n") != std::string::npos ||
         ini.find("]\r\n" + keyAndValue + "\r\n") != std::string::npos;
}

class RealScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    // The display is checked before App so no application is built without one. The xcb check then
    // makes sure the real window system is in use rather than an offscreen platform.
    if (!HaveScreen()) GTEST_SKIP() << "no display (run under xvfb-run)";
    App();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  }
};

TEST_F(RealScreen, SalaryCreditByMouseAndKeyboard) {
  ConditionsInstallation setup(8);
  // Clears the deleted flag on the first five rows of the spis table.
  for (size_t i = 0; i < 5; ++i) setup.installation.spis.rows[i].deleted = false;
  setup.Open("");
  IniSections stored = FilledSettings(setup);
  // The account and branch are set in the stored settings before the dialog opens; the account is
  // later expected to appear in EditNomShet.
  SetKey(stored, "BankAlfa", "sNomShet", "40702810938000012345");
  SetKey(stored, "BankAlfa", "sNameFil", Win1251("Среднерусский банк ПАО Сбербанк, доп. офис № 9038/01234"));
  // Written in binary mode over the firm's ini file, so the CRLF line ends and Windows-1251 bytes
  // from IniText reach the file unchanged.
  std::ofstream(setup.FirmIniPath(), std::ios::binary | std::ios::trunc) << IniText(stored);
  // Row 3's surname, trimmed and converted to UTF-8, is the text the person list is searched for
  // and the surname expected at the end.
  const std::string person = AnsiToUtf8(TrimRight(setup.installation.spis.Get(3, "SURNAME")));

  const bool ok = RunDialog(setup, 0, [&](QDialog* dialog) {
    LookAtBothPages(dialog, "salary_credit");
    auto* shop = Find<QComboBox>(dialog, "DBLooComShop");
    auto* spis = Find<QComboBox>(dialog, "DBLookComboSpis");

    // The department list: opened with the mouse, an item clicked; the
    // closed list shows the name; leaving it with Tab greys it.
    Click(Find<QRadioButton>(dialog, "RadioGroupFilSpis1"));
    // Choosing the department item of the filter group enables the department list; it must be
    // enabled before it can be opened with the mouse.
    ASSERT_TRUE(shop->isEnabled());
    PickWithMouse(shop, Q("Производственный цех № 1"), "salary_credit_department_list_open");
    EXPECT_EQ(shop->currentText(), Q("Производственный цех № 1"));
    EXPECT_TRUE(shop->isEnabled());
    Key(Qt::Key_Tab);
    // Leaving the list by Tab greys it but keeps the chosen name.
    EXPECT_FALSE(shop->isEnabled());
    EXPECT_EQ(shop->currentText(), Q("Производственный цех № 1"));

    // Again by keyboard: the radio item, Tab into the list, Alt+Down.
    Click(Find<QRadioButton>(dialog, "RadioGroupFilSpis3"));
    Click(Find<QRadioButton>(dialog, "RadioGroupFilSpis1"));
    TabTo(shop);
    PickWithKeys(shop, Q("Склад"));
    EXPECT_TRUE(shop->isEnabled());
    EXPECT_EQ(shop->currentText(), Q("Склад"));

    // The person list the same two ways; the person is what OK stores.
    Click(Find<QRadioButton>(dialog, "RadioGroupFilSpis2"));
    EXPECT_FALSE(shop->isEnabled());
    ASSERT_TRUE(spis->isEnabled());
    PickWithMouse(spis, QString::fromStdString(person), "salary_credit_person_list_open");
    EXPECT_TRUE(spis->currentText().startsWith(QString::fromStdString(person)));
    Click(Find<QRadioButton>(dialog, "RadioGroupFilSpis0"));
    Click(Find<QRadioButton>(dialog, "RadioGroupFilSpis2"));
    TabTo(spis);
    PickWithKeys(spis, QString::fromStdString(person));
    EXPECT_TRUE(spis->isEnabled());

    // The bank, the amounts and the month.
    Click(Find<QRadioButton>(dialog, "RadioGroupBik1"));
    auto* bank = Find<QComboBox>(dialog, "RxDBLookupComboBik");
    PickWithMouse(bank, Q("ПАО СБЕРБАНК"), "salary_credit_bank_list_open");
    EXPECT_EQ(bank->currentText(), Q("ПАО СБЕРБАНК"));
    Click(Find<QRadioButton>(dialog, "RadioGroupVidNY1"));
    auto* kind = Find<QComboBox>(dialog, "RxDBLoComVidNY");
    kind->setFocus();
    Settle();
    // "Профсоюзные" is only part of the row text; the full row "Профсоюзные взносы" is what the
    // closed list then shows.
    PickWithKeys(kind, Q("Профсоюзные"));
    EXPECT_EQ(kind->currentText(), Q("Профсоюзные взносы"));
    auto* month = Find<QComboBox>(dialog, "ComboBoxMes");
    PickWithMouse(month, Q("Май"));
    month->setFocus();
    Settle();
    // June, chosen last, is what OK stores as iLastMes=6.
    PickWithKeys(month, Q("Июнь"));
    ExpectNoTextCut(dialog, "salary_credit after choosing");
    Screenshot("salary_credit_chosen_page1", dialog);

    // The second page stays in front while its lists are used.
    ShowPage(dialog, 1);
    auto* pages = Find<QTabWidget>(dialog, "PageControl");
    auto* codes = Find<QComboBox>(dialog, "ComboBoxKodIspList");
    PickWithMouse(codes, Q("3 - "), "salary_credit_codes_list_open");
    // The page index is checked after each list is used, because the page must stay on the second
    // tab.
    EXPECT_EQ(pages->currentIndex(), 1);
    Click(Find<QToolButton>(dialog, "SpeedButton1"));
    EXPECT_EQ(pages->currentIndex(), 1);
    auto* withheld = Find<QComboBox>(dialog, "RxDBLookupComboIspList");
    // After SpeedButton1 is clicked, the withheld list is expected to show no text.
    EXPECT_EQ(withheld->currentText(), QString());
    withheld->setFocus();
    Settle();
    PickWithKeys(withheld, Q("Исполнительный лист"));
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_EQ(withheld->currentText(), Q("Исполнительный лист"));
    auto* account = Find<QLineEdit>(dialog, "EditNomShet");
    EXPECT_EQ(account->text(), "40702810938000012345");
    Click(account);
    // Ctrl+A selects the stored account, so the typed number replaces it rather than being
    // appended to it.
    QTest::keyClick(account, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(account, "40817810099910004312");
    Settle();
    ExpectNoTextCut(dialog, "salary_credit page 2 after typing");
    Screenshot("salary_credit_chosen_page2", dialog);

    // Tab goes round the page once: a date edit is one stop.
    ShowPage(dialog, 0);
    const std::vector<QWidget*> stops = TabRound(dialog);
    // A set of the stops has fewer members than the vector when a control was visited twice.
    std::set<QWidget*> distinct(stops.begin(), stops.end());
    EXPECT_EQ(distinct.size(), stops.size()) << "a control took the focus twice in one round";
    for (const char* name : {"DateEditSost", "EditNomReestr", "DirectoryEditBank", "RxDBLookupComboBik", "ComboBoxMes"}) {
      QWidget* control = Find<QWidget>(dialog, name);
      // A stop counts for a control when it is the control or one of its children, so a date edit
      // whose inner edit takes the focus still counts as one stop.
      EXPECT_EQ(std::count_if(stops.begin(), stops.end(),
                              [&](QWidget* stop) { return stop == control || control->isAncestorOf(stop); }),
                1)
          << name;
    }
    // The person list was left by Tab: greyed, its person kept.
    EXPECT_FALSE(spis->isEnabled());

    // OK must close the dialog; the stored settings are checked after RunDialog returns.
    Click(Find<QPushButton>(dialog, "BitBtnOK"));
    EXPECT_FALSE(dialog->isVisible());
  });
  ASSERT_TRUE(ok);
  // No message may have been shown; on failure the first message's text is printed in UTF-8.
  EXPECT_TRUE(setup.ui.messages.empty()) << AnsiToUtf8(setup.ui.messages.empty() ? "" : setup.ui.messages[0].text);
  const std::string ini = setup.FirmIniText();
  // The current record of ApTSpis after OK is the chosen person, and sFilSpis is expected to
  // filter on that record number.
  const long personRecord = setup.catalogue->ApTSpis.RecNo();
  EXPECT_EQ(TrimRight(setup.catalogue->ApTSpis.FieldText("SURNAME")), Utf8ToAnsi(person));
  // The padded values such as "ПРОФ    " are expected with their trailing spaces, because Holds
  // matches whole lines.
  for (const std::string& line :
       {std::string("iFilSpis=2"), "sFilSpis=RECNO() = " + std::to_string(personRecord), std::string("bShop=0"),
        std::string("iLastMes=6"), std::string("iFilVidNY=1"), Win1251("sVidNY=ПРОФ    "),
        Win1251("sNameNY=Профсоюзные взносы"), std::string("iFilBik=1"), std::string("sBikMan=044525225"),
        std::string("iIspList=3"), Win1251("sVidIspList=ИСПЛ    "), std::string("sNomShet=40817810099910004312")})
    EXPECT_TRUE(Holds(ini, line)) << AnsiToUtf8(line) << "\n" << AnsiToUtf8(ini);
}

TEST_F(RealScreen, OpeningAccountsByMouseAndKeyboard) {
  ConditionsInstallation setup(8);
  setup.Open("");
  std::string chosenFolder;
  // Mode 1 runs the account-opening variant of the conditions dialog.
  const bool ok = RunDialog(setup, 1, [&](QDialog* dialog) {
    LookAtBothPages(dialog, "opening_accounts");
    // The variant shows a few groups: the window is no larger than they
    // need (the designed 625 x 540 is for the salary credit's).
    if (Scale() == "100") EXPECT_LT(dialog->height(), 540 * 3 / 4);
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
    auto* shop = Find<QComboBox>(dialog, "DBLooComShop");
    Click(Find<QRadioButton>(dialog, "RadioGroupFilSpis1"));
    TabTo(shop);
    PickWithKeys(shop, Q("Бухгалтерия"));
    // The same list is used by keyboard and then by mouse; the last pick, "Транспортный участок",
    // is what OK stores.
    PickWithMouse(shop, Q("Транспортный участок"), "opening_accounts_department_list_open");
    EXPECT_EQ(shop->currentText(), Q("Транспортный участок"));

    // The folder browser speaks Russian, its columns show their texts
    // whole, and the folder chosen is kept without a trailing "/".
    const fs::path chosen = setup.directory / "exchange";
    // A real folder with a subfolder is created so the browser has at least one row to show and a
    // folder to go into.
    fs::create_directories(chosen / "january");
    auto* directory = Find<QLineEdit>(dialog, "DirectoryEditBank");
    Click(directory);
    QTest::keyClick(directory, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(directory, QString::fromStdString(chosen.string()));
    Settle();
    // The timer is queued before the browse button is clicked; it fires 300 ms later, while the
    // folder browser runs as the active modal window.
    QTimer::singleShot(300, [&] {
      auto* folders = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(folders, nullptr);
      WaitActive(folders);
      ExpectFitsTheScreen(folders, "folder browser");
      QStringList texts;
      for (QAbstractButton* button : folders->findChildren<QPushButton*>()) texts << button->text();
      EXPECT_TRUE(texts.contains(Q("Отмена"))) << texts.join(", ").toStdString();
      auto* view = folders->findChild<QTreeView*>("treeView");
      ASSERT_NE(view, nullptr);
      // The folder's rows are read by a thread of the model: waited for.
      QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) > 0; }, 5000);
      ASSERT_GT(view->model()->rowCount(view->rootIndex()), 0);
      Settle();
      for (int column = 0; column < view->model()->columnCount(view->rootIndex()); ++column) {
        const QString text = view->model()->index(0, column, view->rootIndex()).data().toString();
        // A column text containing the English "Folder" means the browser's own texts were not
        // translated.
        EXPECT_FALSE(text.contains(Q("Folder"))) << text.toStdString();
        EXPECT_LE(view->fontMetrics().horizontalAdvance(text), view->columnWidth(column)) << text.toStdString();
      }
      Screenshot("opening_accounts_folder_browser", folders);
      // The browser is moved into the subfolder and accepted; the edit must then hold that path,
      // with no trailing "/".
      folders->setDirectory(QString::fromStdString((chosen / "january").string()));
      Settle();
      static_cast<QDialog*>(folders)->accept();  // QFileDialog::accept through the public base
    });
    Click(Find<QToolButton>(dialog, "DirectoryEditBankButton"));
    chosenFolder = (chosen / "january").string();
    EXPECT_EQ(directory->text().toStdString(), chosenFolder);
    WaitActive(dialog);  // no window manager gives the window back its activation
    ShowPage(dialog, 1);
    auto* code = Find<QLineEdit>(dialog, "EditKodFirm");
    Click(code);
    QTest::keyClick(code, Qt::Key_A, Qt::ControlModifier);
    // The firm code typed here is expected as sKodFirm=A-77 in the settings.
    QTest::keyClicks(code, "A-77");
    Settle();
    // Enter on an edit presses OK, the default button.
    Key(Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
  });
  ASSERT_TRUE(ok);
  const std::string ini = setup.FirmIniText();
  // "6       " is padded to eight characters in both sShop and the SHOP filter, which is why each
  // is compared as a whole line.
  for (const char* line : {"iFilSpis=1", "sShop=6       ", "sFilSpis=SHOP = \"6       \"", "bShop=1", "sKodFirm=A-77"})
    EXPECT_TRUE(Holds(ini, line)) << line << "\n" << AnsiToUtf8(ini);
  EXPECT_TRUE(Holds(ini, "sPathBank=" + chosenFolder)) << AnsiToUtf8(ini);
}

// A report of two landscape pages.
PreparedReport LandscapeReport() {
  // Each page is wider than it is high (2970 by 2100), so it is landscape; each page carries one
  // text line ending in its sheet number, 1 or 2.
  PreparedReport report;
  report.title = "frRepPlBank";
  report.documentTitle = Win1251("Реестр № 12");
  for (int number = 1; number <= 2; ++number) {
    PreparedPage page;
    page.paperWidth = 2970;
    page.paperHeight = 2100;
    PreparedText text;
    text.left = 72;
    text.top = 140;
    text.width = 900;
    text.height = 20;
    text.lineHeight = 14.6;
    page.Add(text, Win1251("Реестр № 12, лист ") + std::to_string(number));
    report.pages.push_back(page);
  }
  return report;
}

TEST_F(RealScreen, PreviewFitsTheScreenAndOpensAtTheWidthOfALandscapePage) {
  const PreparedReport report = LandscapeReport();
  // The preview is shown modelessly here so the test can act on it directly, without a timer.
  ReportPreviewDialog preview(report);
  preview.show();
  WaitActive(&preview);
  ExpectFitsTheScreen(&preview, "preview");
  const std::vector<const char*> buttons = {"zoomIn",   "zoomOut", "fitWidth", "previousPage",
                                            "nextPage", "print",   "savePdf",  "close"};
  ExpectButtonsInSight(&preview, buttons, "preview");
  // Narrowed, the window wraps its buttons onto more rows: none is cut.
  const QSize opened = preview.size();
  // 420 px is narrower than one row of the eight buttons; the window may end up at most one pixel
  // wider, and every button must still be in sight.
  preview.resize(420, opened.height());
  Settle();
  EXPECT_LE(preview.width(), 420 + 1);
  ExpectButtonsInSight(&preview, buttons, "narrowed preview");
  Screenshot("preview_narrowed", &preview);
  preview.resize(opened);
  Settle();
  auto* scroll = preview.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  // A content widget no wider than the viewport means the page opened at its full width, with no
  // part beyond the right edge.
  EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width()) << "the page's right part is out of view";
  auto* previous = Find<QPushButton>(&preview, "previousPage");
  auto* next = Find<QPushButton>(&preview, "nextPage");
  // On the first of two pages only "next" can be pressed; after it the buttons swap.
  EXPECT_FALSE(previous->isEnabled());
  EXPECT_TRUE(next->isEnabled());
  ExpectNoTextCut(&preview, "preview");
  Screenshot("preview_page1", &preview);
  Click(next);
  EXPECT_EQ(preview.PageIndex(), 1);
  EXPECT_TRUE(previous->isEnabled());
  EXPECT_FALSE(next->isEnabled());
  Screenshot("preview_page2", &preview);

  // The save-as-PDF window speaks Russian and proposes the report's name
  // and the day.
  QTimer::singleShot(300, [&] {
    auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(files, nullptr);
    WaitActive(files);
    auto* name = files->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    const QString today = QDate::currentDate().toString("dd.MM.yyyy");
    EXPECT_EQ(name->text(), Q("Реестр № 12 ") + today + ".pdf") << name->text().toStdString();
    ExpectFitsTheScreen(files, "save as PDF");
    QStringList texts;
    for (QAbstractButton* button : files->findChildren<QPushButton*>()) texts << button->text();
    EXPECT_TRUE(texts.contains(Q("Отмена"))) << texts.join(", ").toStdString();
    Screenshot("preview_save_pdf", files);
    // Cancelling the dialog makes SavePdf return false without writing anything.
    files->reject();
  });
  EXPECT_FALSE(preview.SavePdf());

  // So does the print dialog.
  bool printSeen = false;
  // The print dialog must be a new modal window, not the preview itself; printSeen shows that the
  // timer really found it.
  QTimer::singleShot(300, [&] {
    auto* print = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(print, nullptr);
    ASSERT_NE(print, &preview);
    WaitActive(print);
    printSeen = true;
    ExpectFitsTheScreen(print, "print dialog");
    QStringList texts;
    for (QAbstractButton* button : print->findChildren<QPushButton*>()) texts << button->text();
    EXPECT_TRUE(texts.contains(Q("Отмена"))) << texts.join(", ").toStdString();
    Screenshot("preview_print", print);
    print->reject();
  });
  preview.Print();
  EXPECT_TRUE(printSeen);
  preview.accept();
}

TEST_F(RealScreen, QuestionBoxesShowTheirCaptionsWhole) {
  QtUserInterface ui;
  struct Case {
    std::function<void()> show;
    QString caption;
    const char* answer;
    const char* screenshot;
  };
  // Each case shows a box, names its expected caption, the button that answers it, and the
  // screenshot name; the question case expects "Нет" to answer kButtonNo.
  const std::vector<Case> cases = {
      {[&] { ui.ShowMessage(Win1251("Сирта XML"), Win1251("Банк"), MessageKind::Plain); }, Q("Банк"), "ОК",
       "title_box"},
      {[&] { ui.ShowMessage(Win1251("Банк не выбран"), "", MessageKind::Information); }, Q("Информация"), "ОК",
       "message_bank_not_chosen"},
      {[&] {
         EXPECT_EQ(ui.AskMessage(Win1251("Открыть инструкцию в интернете?"), MessageKind::Confirmation,
                                 kButtonYes | kButtonNo, 0),
                   kButtonNo);
       },
       Q("Подтверждение"), "Нет", "question_instruction"},
  };
  for (const auto& c : cases) {
    bool seen = false;
    // Queued before show, so it runs inside the box's modal loop; if the box never appears, seen
    // stays false and the case fails.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      WaitActive(box);
      seen = true;
      EXPECT_EQ(box->windowTitle(), c.caption);
      ExpectFitsTheScreen(box, c.screenshot);
      // Caption, window icon and the title bar's three buttons.
      QFont title = box->font();
      title.setBold(true);
      // For the bold caption "Банк", the box must be at least its text width plus 48 px.
      EXPECT_GE(box->width(), QFontMetrics(title).horizontalAdvance(c.caption) + 3 * 16) << c.screenshot;
      EXPECT_GE(box->width(), MessageBoxMinimumWidth(*box, c.caption)) << c.screenshot;
      auto* label = box->findChild<QLabel*>("qt_msgbox_label");
      ASSERT_NE(label, nullptr);
      // Only boxes without an icon are expected to centre their text: at a width of 400 px, the
      // label's centre must lie within 40 px of x = 200.
      if (box->icon() == QMessageBox::NoIcon) {
        EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
        // The title stands in the middle of the box.
        const QPoint centre = label->mapTo(box, label->rect().center());
        EXPECT_NEAR(centre.x(), box->width() / 2, box->width() / 10);
      }
      ExpectNoTextCut(box, c.screenshot);
      Screenshot(c.screenshot, box);
      QPushButton* answer = nullptr;
      // The answer button is found by its Russian text, which also checks the button's
      // translation.
      for (QAbstractButton* button : box->buttons())
        if (button->text() == Q(c.answer)) answer = qobject_cast<QPushButton*>(button);
      ASSERT_NE(answer, nullptr) << c.answer;
      Click(answer);
    });
    c.show();
    EXPECT_TRUE(seen) << c.screenshot;
  }
}

TEST_F(RealScreen, QtsOwnTextsAreRussianWhateverTheSystemLanguage) {
  EXPECT_EQ(QLocale().language(), QLocale::Russian);
  QLineEdit edit;
  edit.setText("40817810099910004312");
  edit.show();
  WaitActive(&edit);
  std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  QStringList texts;
  // The & mnemonic and the shortcut after the tab are stripped, so "&Копировать\tCtrl+C" becomes
  // "Копировать".
  for (QAction* action : menu->actions()) texts << action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
  EXPECT_TRUE(texts.contains(Q("Копировать"))) << texts.join(", ").toStdString();
  QDateEdit date;
  date.setCalendarPopup(true);
  EXPECT_EQ(date.calendarWidget()->locale().language(), QLocale::Russian);
  // standaloneMonthName counts months from 1, so 5 is May, given in its standalone lower-case
  // form.
  EXPECT_EQ(QLocale().standaloneMonthName(5), Q("май"));

  // Without the translation file: one line on standard error, and on.
  std::ostringstream said;
  // Standard error is redirected into a string while the translation is loaded from a folder that
  // does not exist, then restored before any check.
  std::streambuf* was = std::cerr.rdbuf(said.rdbuf());
  const bool loaded = UseRussianForQt(QString::fromStdString((fs::temp_directory_path() / "no-such-folder").string()));
  std::cerr.rdbuf(was);
  const std::string line = said.str();
  EXPECT_FALSE(loaded);
  // A missing translation must produce exactly one line naming qtbase_ru.qm, and the locale must
  // still be Russian afterwards.
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
  EXPECT_NE(line.find("qtbase_ru.qm"), std::string::npos) << line;
  EXPECT_EQ(QLocale().language(), QLocale::Russian);
}

}  // namespace
}  // namespace sirta::testing
