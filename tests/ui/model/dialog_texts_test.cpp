// Toolkit-free models of the small windows: message box rules, the
// checklist's marks and the texts of the conditions dialog's controls.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/codepage.h"
#include "dialog/form_yslbnk.h"
#include "dialog/support/conditions_fixture.h"
#include "ui/model/control_texts.h"
#include "ui/model/mark_list.h"
#include "ui/model/message_rules.h"
#include "ui/model/progress_texts.h"

namespace sirta {
namespace {

// The expected rows show how masks are matched. Yes alone still shows No, Ignore or Retry alone
// bring their group's other buttons, and no recognised mask falls back to OK. With OK, Cancel and
// Yes all asked, the OK-Cancel rule wins and Yes is dropped, so rule order decides.
TEST(MessageRules, ButtonsFollowTheFirstRuleThatApplies) {
  struct Case {
    unsigned asked;
    std::vector<MessageButton> shown;
    MessageButton escape;
  };
  const Case cases[] = {
      {kButtonYes | kButtonNo, {kButtonYes, kButtonNo}, kButtonNo},
      {kButtonYes | kButtonNo | kButtonCancel, {kButtonYes, kButtonNo, kButtonCancel}, kButtonCancel},
      {kButtonOk, {kButtonOk}, kButtonOk},
      {kButtonOk | kButtonCancel | kButtonYes, {kButtonOk, kButtonCancel}, kButtonCancel},
      {kButtonIgnore, {kButtonAbort, kButtonRetry, kButtonIgnore}, kButtonAbort},
      {kButtonRetry, {kButtonCancel, kButtonRetry}, kButtonCancel},
      {kButtonNone, {kButtonOk}, kButtonOk},
      {kButtonCancel, {kButtonOk}, kButtonOk},  // Cancel alone names no rule
      {kButtonYes | kButtonHelp, {kButtonYes, kButtonNo, kButtonHelp}, kButtonNo},
  };
  for (const Case& c : cases) {
    // Streaming the mask names the failing case in the test output.
    EXPECT_EQ(MessageButtonOrder(c.asked), c.shown) << c.asked;
    EXPECT_EQ(EscapeAnswer(c.asked), c.escape) << c.asked;
  }
}

TEST(MessageRules, RussianCaptionsAndButtonTexts) {
  // Win1251 converts the source literals, so both sides are compared as Windows-1251 bytes.
  EXPECT_EQ(StandardMessageCaption(MessageKind::Confirmation), Win1251("Подтверждение"));
  EXPECT_EQ(StandardMessageCaption(MessageKind::Error), Win1251("Ошибка"));
  EXPECT_EQ(StandardMessageCaption(MessageKind::Plain), Win1251("Сирта XML"));
  EXPECT_EQ(MessageButtonText(kButtonYes), Win1251("Да"));
  EXPECT_EQ(MessageButtonText(kButtonNo), Win1251("Нет"));
  EXPECT_EQ(MessageButtonText(kButtonOk), Win1251("ОК"));
  EXPECT_EQ(MessageButtonText(kButtonCancel), Win1251("Отмена"));
  EXPECT_EQ(MessageButtonText(kButtonHelp), Win1251("Справка"));
}

TEST(MarkList, MarksFollowClicksAndOddInputIsHarmless) {
  // Marks are matched to items by position, and the extra fourth mark is dropped.
  MarkList list(Win1251("Виды удержаний"), {Win1251("Алименты"), Win1251("Профсоюз"), Win1251("Заём")},
                {true, false, true, true});  // one mark too many
  EXPECT_EQ(list.Marks(), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(list.Summary(), Win1251("Отмечено 2 из 3"));
  // Trace: {true, false, true} becomes {true, true, true} after toggling 1, then {false, true,
  // true} after toggling 0. Toggle(7) and SetMarked(99) fall outside the list and change nothing.
  list.Toggle(1);
  list.Toggle(0);
  list.Toggle(7);  // beside the items
  list.SetMarked(99, true);
  EXPECT_EQ(list.Marks(), (std::vector<bool>{false, true, true}));
  list.MarkAll(false);
  EXPECT_EQ(list.MarkedCount(), 0u);
  // With fewer marks than items, the missing marks are filled with false, and IsMarked outside the
  // list answers false.
  MarkList shortMarks(Win1251("Виды"), {Win1251("А"), Win1251("Б")}, {true});
  EXPECT_EQ(shortMarks.Marks(), (std::vector<bool>{true, false}));
  EXPECT_FALSE(shortMarks.IsMarked(5));
}

TEST(ControlTexts, RadioCaptionsDropTheRoomKeptForTheirLists) {
  // Runs of dashes and the blanks around them are removed from either end. An item of only blanks
  // and dashes leaves an empty caption, and a caption without dashes stays as it is.
  const std::pair<const char*, const char*> cases[] = {
      {"Отдел №        ----", "Отдел №"},
      {"    ---- Только одного ---", "Только одного"},
      {"     ------------------------", ""},
      {"Только     ----------------- ", "Только"},
      {"Всех", "Всех"},
  };
  for (const auto& [item, caption] : cases) EXPECT_EQ(RadioItemCaption(Win1251(item)), Win1251(caption)) << caption;
}

// The bank item of the card account choice is only dashes: the button
// gets words; the other groups keep their items' own captions.
TEST(ControlTexts, EveryRadioButtonHasACaptionTheBankItemNamed) {
  sirta::testing::ConditionsInstallation setup;
  setup.Open("");
  // The form is built over the fixture's context, which Open has just prepared.
  TFormYslBnk form(setup.context);
  // The bank group's second item is only dashes, so its button gets the words given here rather
  // than an empty caption.
  EXPECT_EQ(RadioButtonCaptions(form, form.RadioGroupBik),
            (std::vector<Cp1251String>{Win1251("Зарплатный"), Win1251("по БИКу банка")}));
  EXPECT_EQ(RadioButtonCaptions(form, form.RadioGroupFilSpis),
            (std::vector<Cp1251String>{Win1251("Только отмеченных"), Win1251("Отдел №"), Win1251("Только одного"),
                                       Win1251("Всех")}));
  EXPECT_EQ(RadioButtonCaptions(form, form.RadioGroupVidNY),
            (std::vector<Cp1251String>{Win1251("Расчёт"), Win1251("Только"), Win1251("Несколько")}));
  // The model's own items, which the settings do not hold, stay as they are.
  EXPECT_EQ(form.RadioGroupBik.items.at(1), "     ------------------------");
}

TEST(ControlTexts, AChosenFolderIsKeptWithoutATrailingSeparator) {
  // Trailing separators of either kind are removed, including repeated ones. A bare root keeps its
  // separator, and an empty choice stays empty.
  const std::pair<const char*, const char*> cases[] = {
      {"/home/buh/bank/", "/home/buh/bank"},
      {"/home/buh/bank", "/home/buh/bank"},
      {"/home/buh/bank//", "/home/buh/bank"},
      {"C:\\Bank\\", "C:\\Bank"},
      {"C:\\", "C:\\"},  // a drive's root names the root only with it
      {"/", "/"},
      {"", ""},
  };
  for (const auto& [chosen, kept] : cases) EXPECT_EQ(ChosenFolderText(chosen), kept) << chosen;
}

TEST(ControlTexts, AChecklistItemSplitsIntoItsCodeAndName) {
  // The first run of blanks splits the code from the name. Inner double blanks in the name survive
  // and trailing ones are trimmed. A single word becomes the code with an empty name.
  const std::pair<const char*, CodeAndName> cases[] = {
      {"12        Алименты", {"12", Win1251("Алименты")}},
      {"7  Профсоюзные  взносы ", {"7", Win1251("Профсоюзные  взносы")}},
      {"Заём", {Win1251("Заём"), ""}},
      {"", {"", ""}},
  };
  for (const auto& [item, columns] : cases) EXPECT_EQ(SplitCodeAndName(Win1251(item)), columns) << item;
}

TEST(ControlTexts, LookupTextsComeFromTheEntriesInOrder) {
  TLookupCombo list;
  // Entries given through LoadLater come from the callback; each row takes the first two values of
  // its entry.
  list.entries.LoadLater([] {
    return std::vector<LookupEntry>{{"1", Win1251("Склад"), "1", Win1251("1  Склад"), 3},
                                    {"4", Win1251("Цех"), "4", Win1251("4  Цех"), 1}};
  });
  EXPECT_EQ(LookupRows(list),
            (std::vector<LookupRow>{{"1", Win1251("Склад")}, {"4", Win1251("Цех")}}));
  // With nothing selected the box shows an empty text.
  EXPECT_EQ(LookupShownText(list), "");
  list.selected = 1;
  EXPECT_EQ(LookupShownText(list), Win1251("Цех"));  // the name alone, not the row
  // A day number is shown as day, month and four-digit year, separated by dots.
  EXPECT_EQ(DateBoxText(ToDayNumber(2010, 3, 31)), "31.03.2010");
}

// A list read when first looked at (the person list) is not read while it
// is disabled: it shows its chosen entry alone, all its rows once enabled.
TEST(ControlTexts, ADisabledListReadLaterShowsItsChosenEntryAlone) {
  // reads counts how often the callback runs, showing whether the list was read.
  int reads = 0;
  TLookupCombo list;
  list.entries.LoadLater([&reads] {
    ++reads;
    return std::vector<LookupEntry>{{"A", Win1251("Антонов"), "", Win1251("Антонов"), 7},
                                    {"B", Win1251("Борисов"), "", Win1251("Борисов"), 3}};
  });
  list.enabled = false;
  // While disabled with nothing chosen, the view has no rows and the callback is not called.
  EXPECT_TRUE(LookupViewOf(list).rows.empty());  // nothing chosen: nothing shown
  list.selected = 1;
  list.chosenShown = Win1251("Борисов");
  // While disabled with a choice, the view holds one row built from chosenShown, selected at index
  // 0, and still nothing is read.
  const LookupView closed = LookupViewOf(list);
  EXPECT_EQ(closed.rows, (std::vector<LookupRow>{{"", Win1251("Борисов")}}));
  EXPECT_EQ(closed.selected, 0);
  EXPECT_EQ(LookupShownText(list), Win1251("Борисов"));
  EXPECT_EQ(reads, 0);
  list.enabled = true;
  // Enabling reads the list once, and the selection returns to its real index of 1.
  const LookupView open = LookupViewOf(list);
  EXPECT_EQ(open.rows, (std::vector<LookupRow>{{"", Win1251("Антонов")}, {"", Win1251("Борисов")}}));
  EXPECT_EQ(open.selected, 1);
  EXPECT_EQ(reads, 1);
  // A list read at once is shown whole, enabled or not.
  TLookupCombo shops;
  // Entries pushed directly count as read at once, so a disabled list still shows them all. No
  // choice is reported as index -1.
  shops.entries.push_back({"1", Win1251("Склад"), "1", Win1251("1  Склад"), 3});
  shops.enabled = false;
  EXPECT_EQ(LookupViewOf(shops).rows.size(), 1u);
  EXPECT_EQ(LookupViewOf(shops).selected, -1);
}

TEST(ProgressTexts, CountsAreGroupedByThousandsWithoutBreaking) {
  // Groups are separated by byte 0xA0, the no-break space in Windows-1251. The literal is split
  // after \xA0 because a hex escape would otherwise swallow the following zeros.
  const std::pair<long long, const char*> counts[] = {
      {0, "0"}, {999, "999"}, {1000, "1\xA0" "000"}, {150000, "150\xA0" "000"}, {1234567, "1\xA0" "234\xA0" "567"}};
  for (const auto& [count, text] : counts) EXPECT_EQ(RussianCount(count), text) << count;
  // The label is the task, a newline, then the count done and the grouped total.
  EXPECT_EQ(ProgressLabel(Win1251("Подготовка отчета"), 64, 1000),
            Win1251("Подготовка отчета\nОбработано сотрудников: 64 из 1") + "\xA0" "000");
  // A zero total leaves out the "of total" part.
  EXPECT_EQ(ProgressLabel(Win1251("Запись"), 5, 0), Win1251("Запись\nОбработано сотрудников: 5"));
}

}  // namespace
}  // namespace sirta

namespace sirta {
namespace {

// Both Cyrillic and Latin initials count, in either case. A letter answers only when its button is
// shown, and Yes alone implies No through the button rule.
TEST(MessageRules, TypedLettersAnswerYesAndNoAsOnRussianWindows) {
  struct Case {
    unsigned buttons;
    char32_t character;
    MessageButton answer;
  } cases[] = {
      {kButtonYes | kButtonNo, U'Д', kButtonYes}, {kButtonYes | kButtonNo, U'д', kButtonYes},
      {kButtonYes | kButtonNo, U'Y', kButtonYes}, {kButtonYes | kButtonNo, U'y', kButtonYes},
      {kButtonYes | kButtonNo, U'Н', kButtonNo},  {kButtonYes | kButtonNo, U'н', kButtonNo},
      {kButtonYes | kButtonNo, U'N', kButtonNo},  {kButtonYes | kButtonNo, U'n', kButtonNo},
      {kButtonYes | kButtonNo, U'x', kButtonNone}, {kButtonYes | kButtonNo, U'Л', kButtonNone},
      // A box without the button takes no letter for it.
      {kButtonOk, U'Д', kButtonNone},              {kButtonOk | kButtonCancel, U'n', kButtonNone},
      // Yes alone shows No too (the buttons rule).
      {kButtonYes, U'н', kButtonNo},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AnswerForCharacter(c.buttons, c.character), c.answer)
        << c.buttons << " " << static_cast<unsigned>(c.character);
}

// Each caption must get exactly one mark before a letter, and no two captions in this set may
// share that letter, whatever its case.
TEST(ControlTexts, DialogCaptionsCarryDistinctAccelerators) {
  const char* const captions[] = {"Условия подготовки", "Дополнительные реквизиты", "Помощь", "Прекратить",
                                  "Выбор лиц", "Выбор карточного счета сотрудника", "Суммы", "Месяц", "Реестр",
                                  "Платежное поручение", "Имя файла", "Путь записи файла", "Реквизиты банка",
                                  "Код организации (договор)", "Код филиала банка", "Информирование"};
  std::set<std::string> letters;
  for (const char* caption : captions) {
    const Cp1251String marked = AcceleratedCaption(Win1251(caption));
    const char letter = AcceleratorLetter(marked);
    ASSERT_NE(letter, 0) << caption;
    // The caption reads as before once the mark is gone.
    Cp1251String plain = marked;
    // Taking out the single '&' must give back the original caption, so the mark only inserts a
    // character.
    plain.erase(plain.find('&'), 1);
    EXPECT_EQ(plain, Win1251(caption));
    // Windows-1251: the small Cyrillic letters lie 0x20 above the capitals.
    unsigned char capital = static_cast<unsigned char>(letter);
    // Letters are folded to capitals so "А" and "а" count as one accelerator, then turned into
    // UTF-8 so a duplicate reads clearly in the failure message.
    if (capital >= 0xE0) capital -= 0x20;
    const std::string upper = AnsiToUtf8(Cp1251String(1, static_cast<char>(capital)));
    EXPECT_TRUE(letters.insert(upper).second) << caption << ": " << upper;
  }
  // Anything else is shown as itself.
  EXPECT_EQ(AcceleratedCaption(Win1251("Расчёт & доплата")), Win1251("Расчёт && доплата"));
  EXPECT_EQ(AcceleratorLetter(Win1251("Расчёт && доплата")), 0);
}

}  // namespace
}  // namespace sirta
