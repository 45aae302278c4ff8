/*
 * Gtest cases for the conditions dialog: opening from a settings file, the rules that enable and
 * colour its controls, and what OK writes. A ConditionsInstallation fixture builds the tables and
 * settings file and records messages, questions, URLs and library calls. Most tests either hand
 * AskConditions an onDialog callback that acts on the form and returns whether OK closed it, or
 * build a TFormYslBnk directly and call FormActivate to load it. Tests that write the settings
 * file before opening always use binary mode so the \r\n line ends reach the file unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/text_utils.h"
#include "dialog/ask_conditions.h"
#include "dialog/form_yslbnk.h"
#include "dialog/support/conditions_fixture.h"
#include "settings/ini_file.h"
#include "settings/look.h"
#include "support/installation_fixture.h"
#include "tables/table.h"

namespace sirta::testing {
namespace {

// The fixture's state date: the dialog shows it in DateEditDatePP, and every confirmed OK stores
// it as [Bank] iDatePP.
const DayNumber kState = ConditionsInstallation::kStateDate;

// The bank codes of the generated bank table.
std::string BankCodeOfRow(size_t row) {
  // A function-local static, so the sample installation (no employees, only the generated tables)
  // is built once on first use and shared by later calls.
  static const sample::Installation banks = sample::MakeSampleInstallation({.employees = 0});
  // Gives the code at that row of the generated bank table, so cases can pick a bank without
  // naming a literal code.
  return BankCode(banks, row);
}

// Linear search for the first entry whose key matches exactly; duplicate keys give the lowest
// index.
int EntryWithKey(const TLookupCombo& list, const std::string& key) {
  for (size_t i = 0; i < list.entries.size(); ++i)
    if (list.entries[i].key == key) return static_cast<int>(i);
  // The -1 for a missing key is passed straight to the Choose methods, which treat it as clearing
  // the list.
  return -1;
}

// ---- opening -----------------------------------------------------------------

TEST(ConditionsOpening, EmptySettingsSalaryCredit) {
  // Empty settings in mode 0: the callback checks every default the form shows, then returns
  // false, which counts as Cancel.
  ConditionsInstallation setup;
  setup.Open("");
  bool seen = false;
  setup.ui.onDialog = [&](TFormYslBnk& form) {
    seen = true;
    EXPECT_EQ(form.Caption, Win1251("Сирта XML"));
    // With nothing stored, the list-selection radio group starts on its last item, 3.
    EXPECT_EQ(form.RadioGroupFilSpis.itemIndex, 3);
    EXPECT_EQ(form.RadioGroupVidNY.itemIndex, 0);
    EXPECT_EQ(form.ComboBoxHalf.itemIndex, 1);
    EXPECT_TRUE(form.ComboBoxHalf.enabled);
    EXPECT_EQ(form.RadioGroupBik.itemIndex, 0);
    EXPECT_FALSE(form.RxDBLookupComboBik.enabled);
    EXPECT_EQ(form.ComboBoxMes.itemIndex, 0);
    EXPECT_EQ(form.ComboBoxMes.items.size(), 12u);
    EXPECT_EQ(form.EditNomReestr.text, "1");
    // The compiling date defaults to today, while the payment order date defaults to the fixture's
    // state date.
    EXPECT_EQ(form.DateEditSost.date, TodayNumber());
    EXPECT_EQ(form.DateEditDatePP.date, kState);
    EXPECT_EQ(form.DirectoryEditBank.text, setup.context.values.ProgramDir);
    EXPECT_EQ(form.ComboBoxKodIspList.itemIndex, 0);
    EXPECT_EQ(form.RxDBLookupComboIspList.ShownText(), Win1251("Алименты"));
    EXPECT_EQ(form.EditKodFirm.text, "1234");
    EXPECT_EQ(form.EditBIK.text, "000000000");
    EXPECT_EQ(form.EditNomShet.text, std::string(20, '0'));
    EXPECT_EQ(form.EditNameFilBank.text, Win1251("Наименование филиала Сбербанка"));
    EXPECT_EQ(form.FontName, "MS Sans Serif");
    EXPECT_FALSE(form.DBLooComShop.enabled);
    EXPECT_EQ(form.DBLooComShop.colour, EditColor(setup.context, false));
    EXPECT_EQ(form.RxDBLookupComboIspList.colour, EditColor(setup.context, true));
    EXPECT_EQ(form.ActivePage, 0);
    // Variant of the salary credit.
    EXPECT_TRUE(form.GroupBoxMes.visible && form.RadioGroupBik.visible && form.RadioGroupVidNY.visible &&
                form.RxDBLoComVidNY.visible && form.BitBtnViewGroupYd.visible && form.GroupBoxKodIspList.visible &&
                form.ComboBoxHalf.visible);
    EXPECT_TRUE(form.GroupBoxReestr.visible && form.GroupBoxSbB.visible && form.GroupBoxKodFirm.visible &&
                form.GroupBoxPath.visible);
    EXPECT_FALSE(form.GroupBoxPPor.visible || form.GroupBoxFileName.visible || form.GroupBoxKodFil.visible);
    // Returning false makes AskConditions treat the dialog as cancelled.
    return false;
  };
  // A cancelled dialog makes AskConditions return false.
  EXPECT_FALSE(AskConditions(setup.context, 0));
  EXPECT_TRUE(seen);
  EXPECT_EQ(setup.FirmIniText(), "");  // Cancel stores nothing
  EXPECT_TRUE(setup.ui.messages.empty());
  // The dialog leaves the bank table closed after it ends.
  EXPECT_FALSE(setup.catalogue->ApTBik.IsOpen());
}

// Mode 1 opens over a fully filled settings file with a few keys changed, and the file must be
// byte-identical after Cancel.
TEST(ConditionsOpening, FilledSettingsOpeningAccounts) {
  ConditionsInstallation setup;
  setup.Open("");
  IniSections ini = FilledSettings(setup);
  SetKey(ini, "Main", "iRaschMes2010", "11");
  SetKey(ini, "Main", "iFilSpis", "1");
  SetKey(ini, "Bank", "iIspList", "7");
  SetKey(ini, "BankAlfa", "sFilBank", "012345");
  // The exact text is kept so the final check can compare the file byte for byte.
  const std::string text = IniText(ini);
  std::ofstream(setup.FirmIniPath(), std::ios::binary | std::ios::trunc) << text;
  setup.ui.onDialog = [&](TFormYslBnk& form) {
    // Mode 1 hides the month, half, card-bank and kind groups.
    EXPECT_FALSE(form.GroupBoxMes.visible || form.ComboBoxHalf.visible || form.RadioGroupBik.visible ||
                 form.RxDBLookupComboBik.visible || form.RadioGroupVidNY.visible || form.RxDBLoComVidNY.visible ||
                 form.BitBtnViewGroupYd.visible || form.GroupBoxKodIspList.visible);
    EXPECT_TRUE(form.GroupBoxReestr.visible && form.GroupBoxSbB.visible && form.GroupBoxKodFirm.visible &&
                form.GroupBoxPath.visible && form.RadioGroupFilSpis.visible);
    EXPECT_EQ(form.RadioGroupFilSpis.itemIndex, 1);
    EXPECT_TRUE(form.DBLooComShop.enabled);
    EXPECT_EQ(form.DBLooComShop.colour, EditColor(setup.context, true));
    EXPECT_EQ(form.DBLooComShop.ShownText(), Win1251("Бухгалтерия"));
    // iRaschMes2010 holds 11, so the month index is 11 - 1 = 10; the key is built from the report
    // year.
    EXPECT_EQ(form.ComboBoxMes.itemIndex, 10);  // "iRaschMes" + year, not "iLastMes"
    EXPECT_EQ(form.ComboBoxHalf.itemIndex, 1);
    // iIspList=7 lies beyond the code list, so the list falls back to its first item, index 0.
    EXPECT_EQ(form.ComboBoxKodIspList.itemIndex, 0);  // 7 is beyond the list
    EXPECT_EQ(form.EditNomReestr.text, "12");
    EXPECT_EQ(form.EditNomPP.text, "7");
    EXPECT_EQ(form.DateEditSost.date, 40268);
    EXPECT_EQ(form.DateEditDog.date, 39500);
    // The stored branch "012345" is shown cut to four characters, "0123", and the branch code
    // field shows the same four.
    EXPECT_EQ(form.EditFilBank.text, "0123");
    EXPECT_EQ(form.EditKodFil.text, "0123");
    EXPECT_EQ(form.EditKodFirm.text, "K123");
    EXPECT_EQ(form.RxDBLookupComboBik.ShownText(), Win1251("АО \"АЛЬФА-БАНК\""));
    EXPECT_EQ(form.RxDBLoComVidNY.ShownText(), Win1251("Исполнительный лист"));
    return false;
  };
  // Cancelling in mode 1 returns false just as in mode 0.
  EXPECT_FALSE(AskConditions(setup.context, 1));
  EXPECT_EQ(setup.FirmIniText(), text);
}

TEST(ConditionsOpening, ReportYearDecidesTheMonthKey) {
  ConditionsInstallation setup;
  // Only 2010 and 2011 have month keys; 2012 has none.
  setup.Open("[Main]\r\niRaschMes2010=4\r\niRaschMes2011=9\r\n");
  // Each year is set on the context before the form is built. A stored month m becomes index m -
  // 1: 4 gives 3 and 9 gives 8. A year with no key gives 0.
  for (auto [year, month] : {std::pair{"2010", 3}, std::pair{"2011", 8}, std::pair{"2012", 0}}) {
    setup.context.values.ReportYear = year;
    TFormYslBnk form(setup.context);
    form.FormActivate();
    EXPECT_EQ(form.ComboBoxMes.itemIndex, month) << year;
  }
}

// One row of a table test: the key is written alone into its section, and shown reads back the
// value the form derived from it.
struct StoredIntegerCase {
  const char* key;
  const char* section;
  const char* value;
  // Reads the control state to compare; the date cases turn "shows today" into 1 or 0.
  std::function<int(const TFormYslBnk&)> shown;
  int expected;
};

TEST(ConditionsOpening, StoredIntegersOutsideTheirLists) {
  // Out-of-range values are clamped or fall back. iIspList 3 gives index 2 and 0 gives -1 (no
  // code). 7 falls back to 0. iFilSpis 9, -2 or a non-number all give the default 3. iFilVidNY 5
  // clamps to 2 and -1 to 0. iFilBik 4 clamps to 1. A month of 13 or 0 gives January. An
  // unparsable or too large compiling date gives today.
  const std::vector<StoredIntegerCase> cases = {
      {"iIspList", "Bank", "7", [](auto& f) { return f.ComboBoxKodIspList.itemIndex; }, 0},
      {"iIspList", "Bank", "0", [](auto& f) { return f.ComboBoxKodIspList.itemIndex; }, -1},
      {"iIspList", "Bank", "3", [](auto& f) { return f.ComboBoxKodIspList.itemIndex; }, 2},
      {"iFilSpis", "Main", "9", [](auto& f) { return f.RadioGroupFilSpis.itemIndex; }, 3},
      {"iFilSpis", "Main", "-2", [](auto& f) { return f.RadioGroupFilSpis.itemIndex; }, 3},
      {"iFilSpis", "Main", "x", [](auto& f) { return f.RadioGroupFilSpis.itemIndex; }, 3},
      {"iFilVidNY", "Vedom", "5", [](auto& f) { return f.RadioGroupVidNY.itemIndex; }, 2},
      {"iFilVidNY", "Vedom", "-1", [](auto& f) { return f.RadioGroupVidNY.itemIndex; }, 0},
      {"iFilBik", "Bank", "4", [](auto& f) { return f.RadioGroupBik.itemIndex; }, 1},
      {"iFilBik", "Bank", "-1", [](auto& f) { return f.RadioGroupBik.itemIndex; }, 0},
      {"iRaschMes2010", "Main", "13", [](auto& f) { return f.ComboBoxMes.itemIndex; }, 0},
      {"iRaschMes2010", "Main", "0", [](auto& f) { return f.ComboBoxMes.itemIndex; }, 0},
      {"iDateSost", "Main", "abc", [](auto& f) { return int(f.DateEditSost.date == TodayNumber()); }, 1},
      {"iDateSost", "Main", "99999999", [](auto& f) { return int(f.DateEditSost.date == TodayNumber()); }, 1},
  };
  ConditionsInstallation setup;
  setup.Open("");
  for (const auto& c : cases) {
    // The temporary stream truncates the file and closes at the end of the statement, so each
    // case's form reads only that one key.
    std::ofstream(setup.FirmIniPath(), std::ios::binary | std::ios::trunc)
        << "[" << c.section << "]\r\n" << c.key << "=" << c.value << "\r\n";
    // A fresh form per case, so no case sees state left by the one before.
    TFormYslBnk form(setup.context);
    form.FormActivate();
    EXPECT_EQ(c.shown(form), c.expected) << c.key << "=" << c.value;
  }
}

// Stored values the lists no longer hold leave their lists unselected and are each reported once
// at opening.
TEST(ConditionsOpening, StoredValuesTheListsNoLongerHoldAreReported) {
  ConditionsInstallation setup;
  setup.Open("");
  IniSections ini = FilledSettings(setup);
  SetKey(ini, "Main", "iFilSpis", "1");
  // Department 7 is not in the fixture's department table.
  SetKey(ini, "Main", "sShop", "7");  // a deleted department
  SetKey(ini, "Bank", "iFilBik", "1");
  SetKey(ini, "Bank", "sBikMan", "999999999");
  std::ofstream(setup.FirmIniPath(), std::ios::binary | std::ios::trunc) << IniText(ini);
  setup.ui.onDialog = [](TFormYslBnk& form) {
    // Selected -1 means no list entry is chosen, although the key is stored.
    EXPECT_EQ(form.DBLooComShop.selected, -1);
    EXPECT_EQ(form.RxDBLookupComboBik.selected, -1);
    return false;
  };
  EXPECT_FALSE(AskConditions(setup.context, 0));
  // Two messages come in order: first the department, then the bank code.
  ASSERT_EQ(setup.ui.messages.size(), 2u);
  EXPECT_NE(setup.ui.messages[0].text.find(Win1251("Отдел с кодом \"7\"")), std::string::npos);
  EXPECT_NE(setup.ui.messages[1].text.find("999999999"), std::string::npos);

  // Opening accounts hides the card-account choice: nothing to say about it.
  setup.ui.messages.clear();
  // The same file in mode 1 yields one message, since that mode hides the card-bank choice.
  EXPECT_FALSE(AskConditions(setup.context, 1));
  EXPECT_EQ(setup.ui.messages.size(), 1u);
}

// ---- rules -------------------------------------------------------------------

TEST(ConditionsRules, RadioGroupsEnableAndColourTheirLists) {
  // One form is driven through all cases in turn, so each case starts from the state the previous
  // click left.
  ConditionsInstallation setup;
  setup.Open("");
  TFormYslBnk form(setup.context);
  form.FormActivate();
  // Enabled controls must show the enabled edit colour and disabled ones the other; the loop
  // checks both together.
  const Rgb on = EditColor(setup.context, true), off = EditColor(setup.context, false);
  struct Case {
    std::function<void(TFormYslBnk&)> click;
    std::function<const TControl&(TFormYslBnk&)> control;
    std::function<Rgb(TFormYslBnk&)> colour;
    bool enabled;
  };
  auto shop = [](TFormYslBnk& f) -> const TControl& { return f.DBLooComShop; };
  auto shopColour = [](TFormYslBnk& f) { return f.DBLooComShop.colour; };
  auto spis = [](TFormYslBnk& f) -> const TControl& { return f.DBLookComboSpis; };
  auto spisColour = [](TFormYslBnk& f) { return f.DBLookComboSpis.colour; };
  auto kind = [](TFormYslBnk& f) -> const TControl& { return f.RxDBLoComVidNY; };
  auto kindColour = [](TFormYslBnk& f) { return f.RxDBLoComVidNY.colour; };
  auto half = [](TFormYslBnk& f) -> const TControl& { return f.ComboBoxHalf; };
  auto halfColour = [](TFormYslBnk& f) { return f.ComboBoxHalf.colour; };
  auto bank = [](TFormYslBnk& f) -> const TControl& { return f.RxDBLookupComboBik; };
  auto bankColour = [](TFormYslBnk& f) { return f.RxDBLookupComboBik.colour; };
  // Filter 1 enables only the department list and 2 only the person list. Kind mode 1 enables the
  // kind list and disables the half choice; modes 0 and 2 do the opposite or disable both. Bank
  // mode 1 enables the bank list.
  const std::vector<Case> cases = {
      {[](auto& f) { f.ClickRadioGroupFilSpis(1); }, shop, shopColour, true},
      {[](auto& f) { f.ClickRadioGroupFilSpis(1); }, spis, spisColour, false},
      {[](auto& f) { f.ClickRadioGroupFilSpis(2); }, shop, shopColour, false},
      {[](auto& f) { f.ClickRadioGroupFilSpis(2); }, spis, spisColour, true},
      {[](auto& f) { f.ClickRadioGroupFilSpis(0); }, spis, spisColour, false},
      {[](auto& f) { f.ClickRadioGroupVidNY(1); }, kind, kindColour, true},
      {[](auto& f) { f.ClickRadioGroupVidNY(1); }, half, halfColour, false},
      {[](auto& f) { f.ClickRadioGroupVidNY(0); }, half, halfColour, true},
      {[](auto& f) { f.ClickRadioGroupVidNY(0); }, kind, kindColour, false},
      {[](auto& f) { f.ClickRadioGroupVidNY(2); }, half, halfColour, false},
      {[](auto& f) { f.ClickRadioGroupBik(1); }, bank, bankColour, true},
      {[](auto& f) { f.ClickRadioGroupBik(0); }, bank, bankColour, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    cases[i].click(form);
    EXPECT_EQ(cases[i].control(form).enabled, cases[i].enabled) << "case " << i;
    // The colour must follow the enabled flag for every case, not just the flag itself.
    EXPECT_EQ(cases[i].colour(form), cases[i].enabled ? on : off) << "case " << i;
  }
}

TEST(ConditionsRules, KindsButtonIsEnabledOnlyWithSeveralKinds) {
  // Each stored value gets its own installation, so every case opens from its own file.
  for (int stored : {0, 1, 2}) {
    ConditionsInstallation setup;
    setup.Open("[Vedom]\r\niFilVidNY=" + std::to_string(stored) + "\r\n");
    TFormYslBnk form(setup.context);
    form.FormActivate();
    // Right after activation the group button is enabled only when the stored kind mode is 2
    // (several kinds).
    EXPECT_EQ(form.BitBtnViewGroupYd.enabled, stored == 2) << stored;
    // Clicking 2 twice in the sequence checks that the button follows every click, not only the
    // first.
    for (int item : {2, 0, 2, 1}) {
      form.ClickRadioGroupVidNY(item);
      EXPECT_EQ(form.BitBtnViewGroupYd.enabled, item == 2) << stored << " then " << item;
    }
  }
}

// Leaving the department list greys it while keeping its key. Re-clicking the same radio item
// changes nothing; only switching to another item and back re-enables it.
TEST(ConditionsRules, LeavingADepartmentListGreysItUntilTheItemIsChosenAgain) {
  ConditionsInstallation setup;
  setup.Open("");
  TFormYslBnk form(setup.context);
  form.ClickRadioGroupFilSpis(1);
  // Department "3" is looked up by key so the test does not depend on list order.
  form.ChooseShop(EntryWithKey(form.DBLooComShop, "3"));
  form.DBLooComShopExit();
  EXPECT_FALSE(form.DBLooComShop.enabled);
  EXPECT_EQ(form.DBLooComShop.colour, EditColor(setup.context, false));
  EXPECT_EQ(form.DBLooComShop.keyValue, "3");
  // A click on the already selected item does nothing, so the list stays greyed.
  form.ClickRadioGroupFilSpis(1);  // already selected: nothing changes
  EXPECT_FALSE(form.DBLooComShop.enabled);
  form.ClickRadioGroupFilSpis(3);
  form.ClickRadioGroupFilSpis(1);
  EXPECT_TRUE(form.DBLooComShop.enabled);
  form.ClickRadioGroupFilSpis(2);
  // The person list greys on exit in the same way.
  form.DBLookComboSpisExit();
  EXPECT_FALSE(form.DBLookComboSpis.enabled);
}

TEST(ConditionsRules, EmployeesWithTheSameSurnameAreToldApart) {
  ConditionsInstallation setup;
  // Rows 0 and 2 are made live and given the same surname, so the person list holds two entries
  // with one key.
  auto& spis = setup.installation.spis;
  ASSERT_GE(spis.rows.size(), 3u);
  spis.rows[0].deleted = false;
  spis.rows[2].deleted = false;
  spis.Set(2, "SURNAME", spis.Get(0, "SURNAME"));
  // Record 1, the row-0 employee, is passed as the command line's record.
  setup.Open("", 1);
  TFormYslBnk form(setup.context);
  const Cp1251String surname = TrimRight(spis.Get(0, "SURNAME"));
  std::vector<int> same;
  for (size_t i = 0; i < form.DBLookComboSpis.entries.size(); ++i)
    if (form.DBLookComboSpis.entries[i].key == surname) same.push_back(static_cast<int>(i));
  ASSERT_EQ(same.size(), 2u);
  const auto& first = form.DBLookComboSpis.entries[same[0]];
  const auto& second = form.DBLookComboSpis.entries[same[1]];
  // Entries with the same key must differ in their list text and record number, so the user can
  // tell them apart.
  EXPECT_NE(first.listText, second.listText);
  EXPECT_NE(first.recordNumber, second.recordNumber);
  // The person preset is the caller's record, not the first of its surname.
  EXPECT_EQ(form.DBLookComboSpis.entries[form.DBLookComboSpis.selected].recordNumber, 1);
  form.ClickRadioGroupFilSpis(2);
  // Picks whichever duplicate is not record 1, so choosing it is a real change.
  int other = first.recordNumber == 1 ? same[1] : same[0];
  form.ChoosePerson(other);
  // Choosing a person moves the employee table's current record to that entry's record.
  EXPECT_EQ(setup.catalogue->ApTSpis.RecNo(), form.DBLookComboSpis.entries[other].recordNumber);
}

// The closed lists show the name; a drop-down row shows the code beside it.
TEST(ConditionsRules, ListsShowNamesAndRowsShowCodeAndName) {
  // Every lookup list shows the name when closed and "code, two spaces, name" in its rows. The
  // person list has no code column.
  ConditionsInstallation setup;
  setup.Open("");
  // The bank table is opened ahead of the form; the first test shows the dialog otherwise leaves
  // it closed.
  setup.catalogue->ApTBik.Open();
  TFormYslBnk form(setup.context);
  struct Case {
    const TLookupCombo& list;
    const char* code;
    const char* name;
  } cases[] = {
      {form.DBLooComShop, "3", "Производственный цех № 1"},
      {form.RxDBLookupComboBik, "044525225", "ПАО СБЕРБАНК"},
      {form.RxDBLoComVidNY, "АЛИМ", "Алименты"},
      {form.RxDBLookupComboIspList, "АЛИМ", "Алименты"},
  };
  for (const auto& c : cases) {
    auto found = std::find_if(c.list.entries.begin(), c.list.entries.end(),
                              [&](const LookupEntry& entry) { return entry.key == Win1251(c.code); });
    ASSERT_NE(found, c.list.entries.end()) << c.code;
    EXPECT_EQ(found->shown, Win1251(c.name));
    EXPECT_EQ(found->code, Win1251(c.code));
    // For example, department "3" gets list text "3" + two spaces + its name.
    EXPECT_EQ(found->listText, Win1251(c.code) + "  " + Win1251(c.name));
  }
  form.ChooseIspList(0);
  // After ChooseIspList(0) the closed list shows entry 0's name.
  EXPECT_EQ(form.RxDBLookupComboIspList.ShownText(), form.RxDBLookupComboIspList.entries[0].shown);
  // A person is one text: no code column.
  ASSERT_FALSE(form.DBLookComboSpis.entries.empty());
  // Person entries carry an empty code, so their rows are the single text.
  EXPECT_TRUE(form.DBLookComboSpis.entries[0].code.empty());
}

// Only the user and the activation choose the page: the rules and the
// lists of the second page leave the user where he is.
TEST(ConditionsRules, ThePageStaysWhereTheUserTurnedIt) {
  // Only SelectPage and FormActivate move the page. Clicks, list choices and exits on page 1 keep
  // it there.
  ConditionsInstallation setup;
  setup.Open("");
  TFormYslBnk form(setup.context);
  form.FormActivate();
  EXPECT_EQ(form.ActivePage, 0);
  form.SelectPage(1);
  form.SpeedButton1Click();
  form.SelectComboBoxKodIspList(2);
  form.ChooseIspList(1);
  form.ClickRadioGroupVidNY(1);
  form.ClickRadioGroupFilSpis(1);
  form.DBLooComShopExit();
  EXPECT_EQ(form.ActivePage, 1);
  // Page numbers outside 0..1 are ignored, and the page stays at 1.
  for (int page : {-1, 2}) {
    form.SelectPage(page);
    EXPECT_EQ(form.ActivePage, 1) << page;
  }
  form.SelectPage(0);
  EXPECT_EQ(form.ActivePage, 0);
  form.SelectPage(1);
  // Activation always returns to page 0, whichever page the user left open.
  form.FormActivate();
  EXPECT_EQ(form.ActivePage, 0);
}

// The person list is read only when looked at; the preset person, its key
// and the employee table's record are the same as with the list read at once.
TEST(ConditionsRules, PresetPersonBeforeAndAfterTheListIsRead) {
  // Record 4 (row 3) is preset while the person list is still deferred. Its key, shown text and
  // table record must not change once the list is read.
  ConditionsInstallation setup;
  auto& spis = setup.installation.spis;
  ASSERT_GE(spis.rows.size(), 5u);
  // The first five rows are made live so that record 4 is in the list.
  for (size_t i = 0; i < 5; ++i) spis.rows[i].deleted = false;
  setup.Open("", 4);
  TFormYslBnk form(setup.context);
  const int selected = form.DBLookComboSpis.selected;
  ASSERT_GE(selected, 0);
  // The key is the surname of row 3 with trailing spaces trimmed.
  EXPECT_EQ(form.DBLookComboSpis.keyValue, TrimRight(spis.Get(3, "SURNAME")));
  EXPECT_EQ(setup.catalogue->ApTSpis.RecNo(), 4);
  // The person's text is known without reading the list.
  const Cp1251String shownBefore = form.DBLookComboSpis.ShownText();
  // The shown text is available while the entries have not been read.
  EXPECT_FALSE(shownBefore.empty());
  EXPECT_TRUE(form.DBLookComboSpis.entries.Deferred());
  // Calling size() makes the deferred entries get read. The selected index must be inside the list
  // that results.
  ASSERT_GT(form.DBLookComboSpis.entries.size(), static_cast<size_t>(selected));
  EXPECT_EQ(form.DBLookComboSpis.ShownText(), shownBefore);
  EXPECT_EQ(form.DBLookComboSpis.entries[static_cast<size_t>(selected)].recordNumber, 4);
  // The shown text starts with the key, the surname.
  EXPECT_EQ(form.DBLookComboSpis.ShownText().substr(0, form.DBLookComboSpis.keyValue.size()),
            form.DBLookComboSpis.keyValue);
  // Reading the list leaves the employee table on record 4.
  EXPECT_EQ(setup.catalogue->ApTSpis.RecNo(), 4);
}

// Another workstation changes the employee table between the dialog's
// opening and the reading of the person list (records deleted or recalled
// before the current one move it in the list). The list shows the person
// of the employee table's current record, the one OK stores and the run
// pays; when that person was deleted, nobody is shown and OK asks for one.
TEST(ConditionsRules, PersonListFollowsTheCurrentRecordWhenTheTableChanged) {
  // Record 4 (row 3) is preset each time. Between building the form and reading the list, rows
  // change on disk. An earlier deletion or recall moves record 4's list position but not its
  // selection. Deleting record 4 itself leaves nobody selected, and OK asks for a person.
  const char* const surnames[] = {"Абрамов", "Белов", "Волков", "Гурвич", "Гусев"};
  struct Case {
    const char* what;
    int initiallyDeleted;  // row, -1: none
    int deletedMeanwhile;
    int recalledMeanwhile;
    bool currentStays;
  } cases[] = {
      {"earlier one deleted", -1, 1, -1, true},
      {"earlier one recalled", 2, -1, 2, true},
      {"current one deleted", -1, 3, -1, false},
  };
  for (const auto& c : cases) {
    ConditionsInstallation setup;
    auto& spis = setup.installation.spis;
    ASSERT_GE(spis.rows.size(), 5u);
    // All five rows get fixed surnames, and only the case's initially deleted row is marked
    // deleted.
    for (size_t i = 0; i < 5; ++i) {
      spis.rows[i].deleted = static_cast<int>(i) == c.initiallyDeleted;
      spis.Set(i, "SURNAME", Win1251(surnames[i]));
    }
    IniSections ini = FilledSettings(setup);
    // Filter 2 (one person), so OK stores the chosen record.
    SetKey(ini, "Main", "iFilSpis", "2");
    setup.Open(IniText(ini), 4);
    TFormYslBnk form(setup.context);
    // The key is already known at construction while the list is still unread; each case depends
    // on this.
    ASSERT_EQ(form.DBLookComboSpis.keyValue, Win1251("Гурвич")) << c.what;
    ASSERT_TRUE(form.DBLookComboSpis.entries.Deferred());

    if (c.deletedMeanwhile >= 0) spis.rows[static_cast<size_t>(c.deletedMeanwhile)].deleted = true;
    if (c.recalledMeanwhile >= 0) spis.rows[static_cast<size_t>(c.recalledMeanwhile)].deleted = false;
    // The change is written to the table file in place after the form exists but before its list
    // is read.
    test::WriteTableInPlace(spis, setup.catalogue->ApTSpis.FilePath());

    const TLookupCombo& persons = form.DBLookComboSpis;
    // The empty() call reads the list now, against the changed file.
    ASSERT_FALSE(persons.entries.empty()) << c.what;  // the list is read now
    if (c.currentStays) {
      ASSERT_GE(persons.selected, 0) << c.what;
      EXPECT_EQ(persons.entries[static_cast<size_t>(persons.selected)].recordNumber, 4) << c.what;
      EXPECT_EQ(persons.keyValue, Win1251("Гурвич")) << c.what;
      EXPECT_EQ(persons.ShownText().substr(0, persons.keyValue.size()), Win1251("Гурвич")) << c.what;
      EXPECT_TRUE(form.PressOk()) << c.what;
      // OK stores the current record as the filter RECNO() = 4.
      EXPECT_NE(setup.FirmIniText().find("sFilSpis=RECNO() = 4\r\n"), std::string::npos) << c.what;
    } else {
      EXPECT_EQ(persons.selected, -1) << c.what;
      EXPECT_TRUE(persons.ShownText().empty()) << c.what;
      setup.ui.messages.clear();
      // With nobody selected OK refuses, shows the person-not-chosen message, and leaves the
      // person list enabled for a choice.
      EXPECT_FALSE(form.PressOk()) << c.what;
      ASSERT_FALSE(setup.ui.messages.empty()) << c.what;
      EXPECT_EQ(setup.ui.messages.back().text, Win1251("Сотрудник не выбран")) << c.what;
      EXPECT_TRUE(persons.enabled) << c.what;
      // The person chosen then is the one stored.
      const int gusev = EntryWithKey(persons, Win1251("Гусев"));
      ASSERT_GE(gusev, 0);
      // Choosing the row-4 employee, record 5, makes OK pass and store RECNO() = 5.
      form.ChoosePerson(gusev);
      EXPECT_TRUE(form.PressOk()) << c.what;
      EXPECT_NE(setup.FirmIniText().find("sFilSpis=RECNO() = 5\r\n"), std::string::npos) << c.what;
    }
  }
}

// The group button calls the library's chooser while the kind table is closed, then reopens it.
// The kind list and the informing-kind text are the same afterwards.
TEST(ConditionsRules, KindGroupButtonLetsTheLibraryChooseOverAClosedTable) {
  ConditionsInstallation setup;
  setup.Open("");
  bool closedDuringChoice = false;
  // The hook records whether the kind table was closed at the moment the library chose.
  setup.library.onSelectKodYder = [&] { closedDuringChoice = !setup.catalogue->ApTSprYder.IsOpen(); };
  TFormYslBnk form(setup.context);
  const size_t kinds = form.RxDBLoComVidNY.entries.size();
  form.BitBtnViewGroupYdClick();
  // The library's data-module creation comes first, then the chooser, and nothing else.
  EXPECT_EQ(setup.library.calls, (std::vector<std::string>{"VeltaDataModCreat", "SelectKodYder"}));
  EXPECT_TRUE(closedDuringChoice);
  EXPECT_TRUE(setup.catalogue->ApTSprYder.IsOpen());
  EXPECT_EQ(form.RxDBLoComVidNY.entries.size(), kinds);
  EXPECT_EQ(form.RxDBLookupComboIspList.ShownText(), Win1251("Алименты"));
}

TEST(ConditionsRules, InstructionLinkAsksFirst) {
  // The link first asks a question. Only a Yes answer opens a URL.
  for (MessageButton answer : {kButtonYes, kButtonNo}) {
    ConditionsInstallation setup;
    setup.Open("");
    setup.ui.answer = answer;
    TFormYslBnk form(setup.context);
    form.LabelOpenInstrWwwClick();
    ASSERT_EQ(setup.ui.questions, std::vector<Cp1251String>{Win1251("Открыть инструкцию в интернете?")});
    if (answer == kButtonYes) {
      ASSERT_EQ(setup.ui.urls.size(), 1u);
      EXPECT_EQ(setup.ui.urls[0].rfind("https://", 0), 0u);
      EXPECT_NE(setup.ui.urls[0].find("/instructions/info.php?id=10"), std::string::npos);
    } else {
      EXPECT_TRUE(setup.ui.urls.empty());
    }
  }
}

// The help button asks for help topic 8 and nothing else.
TEST(ConditionsRules, HelpAsksForTopicEight) {
  ConditionsInstallation setup;
  setup.Open("");
  TFormYslBnk form(setup.context);
  form.BitBtnHelpClick();
  EXPECT_EQ(setup.ui.helpTopics, std::vector<int>{8});
}

// ---- saving ------------------------------------------------------------------

struct SavingCase {
  // Each saving case names its own setup: how the stored settings differ, the mode, what the user
  // does, and what OK should add. A nullptr for stored, user or expected means no change.
  const char* name;
  std::function<void(IniSections&)> stored;     // changes to the filled settings before opening
  int mode;
  std::function<void(TFormYslBnk&)> user;        // what the user does
  std::function<void(IniSections&)> expected;    // changes the OK makes, besides the common ones
  // An empty list means OK must pass. Any message means OK refuses, and the file must keep its old
  // bytes.
  std::vector<const char*> messages;             // shown by OK; the dialog stays open with nothing written
};

// What every confirmed dialog of the filled settings writes.
void CommonWrites(IniSections& ini) {
  // Every confirmed dialog over the filled settings writes these three keys, whatever the user
  // did.
  SetKey(ini, "Bank", "iDatePP", std::to_string(kState));
  SetKey(ini, "Main", "iLastMes", "3");
  SetKey(ini, "Vedom", "bPlatOrd", "1");
}

// Converts the key with Win1251 before the search, so cases can write keys as readable literals.
int Entry(const TLookupCombo& list, const char* utf8Key) { return EntryWithKey(list, Win1251(utf8Key)); }

TEST(ConditionsSaving, RulesWrittenToTheSettingsFile) {
  // A case with no user action and no expected changes checks that OK over the filled settings
  // writes only the common keys.
  const std::vector<SavingCase> cases = {
      {"all persons, nothing changed", nullptr, 0, nullptr, nullptr, {}},
      {"marked persons", nullptr, 0, [](auto& f) { f.ClickRadioGroupFilSpis(0); },
       [](auto& ini) {
         // Marked persons store filter mode 0 and the condition INSERT = 1.
         SetKey(ini, "Main", "iFilSpis", "0");
         // The condition compares INSERT with 1.
         SetKey(ini, "Main", "sFilSpis", "INSERT = 1");
       },
       {}},
      {"department 12", nullptr, 0,
       [](auto& f) {
         // The fixture's department 12 is chosen, then the list is left, which greys it but keeps
         // the key.
         f.ClickRadioGroupFilSpis(1);
         f.ChooseShop(Entry(f.DBLooComShop, "12"));
         f.DBLooComShopExit();
       },
       [](auto& ini) {
         SetKey(ini, "Main", "iFilSpis", "1");
         // Department codes are padded to eight characters: "12" gets six spaces.
         SetKey(ini, "Main", "sShop", "12      ");
         // The filter compares SHOP with the padded code in double quotes.
         SetKey(ini, "Main", "sFilSpis", "SHOP = \"12      \"");
         SetKey(ini, "Main", "bShop", "1");
       },
       {}},
      {"department cleared", nullptr, 0,
       [](auto& f) {
         f.ClickRadioGroupFilSpis(1);
         // Choosing -1 clears the list, so OK refuses with the department-not-chosen message.
         f.ChooseShop(-1);
       },
       nullptr, {"Отдел не выбран"}},
      // No department chosen selects nobody and would replace the bank's
      // file by an empty one: OK asks for a department.
      {"department stored empty, nothing chosen", [](auto& ini) { SetKey(ini, "Main", "sShop", ""); }, 0,
       [](auto& f) { f.ClickRadioGroupFilSpis(1); }, nullptr, {"Отдел не выбран"}},
      // A stored code that holds a quote is compared as a value: between the
      // other quote, never as the end of the literal and more conditions.
      {"department code holding a double quote", [](auto& ini) { SetKey(ini, "Main", "sShop", "X\".OR.\""); },
       0, [](auto& f) { f.ClickRadioGroupFilSpis(1); },
       [](auto& ini) {
         // The code "X\".OR.\"" holds a double quote, so its padded form goes in single quotes.
         SetKey(ini, "Main", "iFilSpis", "1");
         SetKey(ini, "Main", "sShop", "X\".OR.\" ");
         // Seven characters plus one pad space, all inside single quotes, so the quote inside is
         // part of the value.
         SetKey(ini, "Main", "sFilSpis", "SHOP = 'X\".OR.\" '");
         SetKey(ini, "Main", "bShop", "1");
       },
       {}},
      {"department code holding a single quote", [](auto& ini) { SetKey(ini, "Main", "sShop", "X'.OR.'"); },
       0, [](auto& f) { f.ClickRadioGroupFilSpis(1); },
       [](auto& ini) {
         // A code holding a single quote is put in double quotes instead.
         SetKey(ini, "Main", "iFilSpis", "1");
         SetKey(ini, "Main", "sShop", "X'.OR.' ");
         SetKey(ini, "Main", "sFilSpis", "SHOP = \"X'.OR.' \"");
         SetKey(ini, "Main", "bShop", "1");
       },
       {}},
      {"department deleted since", [](auto& ini) { SetKey(ini, "Main", "sShop", "7"); }, 0,
       [](auto& f) { f.ClickRadioGroupFilSpis(1); },
       [](auto& ini) {
         // A department deleted from the table is still stored and filtered as it was read, padded
         // to eight characters.
         SetKey(ini, "Main", "iFilSpis", "1");
         SetKey(ini, "Main", "sShop", "7       ");
         SetKey(ini, "Main", "sFilSpis", "SHOP = \"7       \"");
         SetKey(ini, "Main", "bShop", "1");
       },
       {}},

      {"one person on record 5", nullptr, 0,
       [](auto& f) {
         // Finds the entry for record 5 by record number, not position, and chooses it.
         f.ClickRadioGroupFilSpis(2);
         for (size_t i = 0; i < f.DBLookComboSpis.entries.size(); ++i)
           if (f.DBLookComboSpis.entries[i].recordNumber == 5) f.ChoosePerson(static_cast<int>(i));
       },
       [](auto& ini) {
         SetKey(ini, "Main", "iFilSpis", "2");
         // One person is stored as a record-number filter.
         SetKey(ini, "Main", "sFilSpis", "RECNO() = 5");
       },
       {}},
      {"card account at a chosen bank", nullptr, 0,
       [](auto& f) {
         // Card account mode 1 with the bank at row 1 of the generated table.
         f.ClickRadioGroupBik(1);
         // The code of row 1 is looked up in the list, so the case does not depend on the list's
         // order.
         f.ChooseBank(EntryWithKey(f.RxDBLookupComboBik, BankCodeOfRow(1)));
       },
       [](auto& ini) {
         // StoredBankCode gives the form in which the file keeps a bank code.
         SetKey(ini, "Bank", "sBikMan", StoredBankCode(BankCodeOfRow(1)));
         SetKey(ini, "Bank", "iFilBik", "1");
       },
       {}},
      {"card account with no bank", [](auto& ini) { SetKey(ini, "Bank", "sBikMan", ""); }, 0,
       [](auto& f) { f.ClickRadioGroupBik(1); }, nullptr, {"Банк не выбран"}},
      {"one kind", nullptr, 0,
       [](auto& f) {
         // Kind mode 1 with the "ПРОФ" kind chosen.
         f.ClickRadioGroupVidNY(1);
         f.ChooseVidNY(Entry(f.RxDBLoComVidNY, "ПРОФ"));
       },
       [](auto& ini) {
         // The kind code is padded to eight characters, and its name is stored beside it.
         SetKey(ini, "Vedom", "iFilVidNY", "1");
         SetKey(ini, "Vedom", "sVidNY", Win1251("ПРОФ    "));
         SetKey(ini, "Vedom", "sNameNY", Win1251("Профсоюзные взносы"));
       },
       {}},
      {"one kind with the list empty", nullptr, 0,
       [](auto& f) {
         // Kind mode 1 with the list cleared, so OK refuses with the kind-not-chosen message.
         f.ClickRadioGroupVidNY(1);
         f.ChooseVidNY(-1);
       },
       nullptr, {"Вид не выбран"}},
      {"several kinds", nullptr, 0, [](auto& f) { f.ClickRadioGroupVidNY(2); },
       [](auto& ini) { SetKey(ini, "Vedom", "iFilVidNY", "2"); }, {}},
      {"first half of the month", nullptr, 0, [](auto& f) { f.SelectComboBoxHalf(0); },
       [](auto& ini) { SetKey(ini, "Vedom", "b1Half", "1"); }, {}},
      {"first half with several kinds is not a half", nullptr, 0,
       [](auto& f) {
         // The half is chosen first, then kind mode 2 disables it, so b1Half is not written.
         f.SelectComboBoxHalf(0);
         f.ClickRadioGroupVidNY(2);
       },
       [](auto& ini) { SetKey(ini, "Vedom", "iFilVidNY", "2"); }, {}},
      {"informing kind cleared", nullptr, 0, [](auto& f) { f.SpeedButton1Click(); },
       [](auto& ini) { SetKey(ini, "Bank", "sVidIspList", "        "); }, {}},
      {"informing kind and code chosen", nullptr, 0,
       [](auto& f) {
         // The informing kind is chosen by key; code index 2 is stored as iIspList 3.
         f.ChooseIspList(Entry(f.RxDBLookupComboIspList, "ИСПЛ"));
         f.SelectComboBoxKodIspList(2);
       },
       [](auto& ini) {
         // The eight-character padded kind code and the index plus one.
         SetKey(ini, "Bank", "sVidIspList", Win1251("ИСПЛ    "));
         SetKey(ini, "Bank", "iIspList", "3");
       },
       {}},
      {"no income code stored stays none", [](auto& ini) { SetKey(ini, "Bank", "iIspList", "0"); }, 0, nullptr,
       [](auto& ini) { SetKey(ini, "Bank", "iIspList", "0"); }, {}},
      {"month chosen", nullptr, 0, [](auto& f) { f.SelectComboBoxMes(7); },
       [](auto& ini) { SetKey(ini, "Main", "iLastMes", "8"); }, {}},
      {"month stored 13 gives January", [](auto& ini) { SetKey(ini, "Main", "iRaschMes2010", "13"); }, 1, nullptr,
       [](auto& ini) { SetKey(ini, "Main", "iLastMes", "1"); }, {}},
      {"texts and dates typed", nullptr, 0,
       [](auto& f) {
         // Each typed field shows how OK trims or derives its stored value.
         f.SetText(f.EditNomReestr, "77");
         // Branch "98765" is stored as its first four characters, "9876".
         f.SetText(f.EditFilBank, "98765");
         // Line breaks are dropped from the firm code, so "A\r\nB" is stored as "AB".
         f.SetText(f.EditKodFirm, "A\r\nB");
         f.SetText(f.DirectoryEditBank, "EXCHANGE\\");
         f.SetText(f.EditVidVkl, "");
         f.SetDate(f.DateEditSost, 40300);
         // A zero date is stored as today.
         f.SetDate(f.DateEditDog, 0);
       },
       [](auto& ini) {
         SetKey(ini, "Bank", "sNomReestr", "77");
         // Kept to four characters.
         SetKey(ini, "BankAlfa", "sFilBank", "9876");
         SetKey(ini, "BankAlfa", "sKodFirm", "AB");
         SetKey(ini, "Bank", "sPathBank", "EXCHANGE\\");
         SetKey(ini, "Bank", "sVidVkl", "");
         SetKey(ini, "Main", "iDateSost", "40300");
         // The zero contract date falls back to today.
         SetKey(ini, "BankAlfa", "iDateDog", std::to_string(TodayNumber()));
       },
       {}},
      // Opening accounts hides the amounts and the card-account choice; what
      // they hold is stored as it was opened, a vanished kind included.
      {"opening accounts keeps hidden choices",
       [](auto& ini) {
         // Hidden kind and card choices in mode 1 are stored unchanged, even a kind code the list
         // lacks.
         SetKey(ini, "Vedom", "iFilVidNY", "1");
         SetKey(ini, "Vedom", "sVidNY", "GONE");
         // With card mode 1 hidden, the bank code stored is that of the generated table's row 0.
         SetKey(ini, "Bank", "iFilBik", "1");
       },
       1, nullptr, [](auto& ini) { SetKey(ini, "Bank", "sBikMan", StoredBankCode(BankCodeOfRow(0))); }, {}},
  };

  // Each case gets a fresh eight-employee installation with department 12 added, then its own
  // settings file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConditionsInstallation setup(8);
    setup.installation.shop.AddRow().values = {{"KOD", "12"}, {"NAME", Win1251("Двенадцатый отдел")}};
    setup.Open("");
    IniSections stored = FilledSettings(setup);
    if (c.stored) c.stored(stored);
    const std::string before = IniText(stored);
    // The file is rewritten after Open so the dialog reads this case's settings.
    std::ofstream(setup.FirmIniPath(), std::ios::binary | std::ios::trunc) << before;

    bool closedWithOk = false;
    setup.ui.onDialog = [&](TFormYslBnk& form) {
      if (c.user) c.user(form);
      // The callback's result is OK's result, so a refused OK counts as Cancel.
      closedWithOk = form.PressOk();
      return closedWithOk;
    };
    AskConditions(setup.context, c.mode);

    std::vector<Cp1251String> expectedMessages;
    for (const char* m : c.messages) expectedMessages.push_back(Win1251(m));
    // The messages must match exactly, in order and in number.
    EXPECT_EQ(setup.ui.Texts(), expectedMessages);
    if (!c.messages.empty()) {
      EXPECT_FALSE(closedWithOk);
      EXPECT_EQ(setup.FirmIniText(), before);
      // A refused OK must leave the file as it was, and the remaining checks do not apply.
      continue;
    }
    EXPECT_TRUE(closedWithOk);
    IniSections expected = stored;
    CommonWrites(expected);
    if (c.expected) c.expected(expected);
    // The expectation is the stored settings, then the common writes, then the case's own changes,
    // compared as whole text.
    EXPECT_EQ(setup.FirmIniText(), IniText(expected));
  }
}

// With empty settings, a plain OK writes every key with its default. The expected text fixes both
// sections and keys in the order OK writes them, byte for byte.
TEST(ConditionsSaving, EmptySettingsAreWrittenInHandlerOrder) {
  ConditionsInstallation setup;
  setup.Open("");
  // No onDialog callback is set here, and AskConditions still reports OK.
  ASSERT_TRUE(AskConditions(setup.context, 0));
  const std::string today = std::to_string(TodayNumber());
  const std::string expected = IniText({
      {"Bank",
       {{"sNomPP", "1"},
        {"iDatePP", std::to_string(kState)},
        {"sNomReestr", "1"},
        {"sFileNameBank", "CardBank.txt"},
        {"sPathBank", setup.context.values.ProgramDir},
        {"iIspList", "1"},
        {"sVidIspList", Win1251("АЛИМ    ")},
        {"sVidVkl", ""},
        {"iFilBik", "0"}}},
      {"BankAlfa",
       {{"sKodFirm", "1234"},
        {"sBIK", "000000000"},
        {"sOtdBank", "0000"},
        {"sFilBank", "0000"},
        {"sNameFil", Win1251("Наименование филиала Сбербанка")},
        {"iDateDog", today},
        {"sNomShet", std::string(20, '0')}}},
      {"Main",
       {{"iFilSpis", "3"}, {"iLastMes", "1"}, {"iDateSost", today}, {"sFilSpis", "1=1"}, {"bShop", "0"}}},
      {"Vedom", {{"iFilVidNY", "0"}, {"bPlatOrd", "1"}, {"b1Half", "0"}}},
  });
  EXPECT_EQ(setup.FirmIniText(), expected);
  // OK also sets the context's state date to today.
  EXPECT_EQ(setup.context.values.StateDate, TodayNumber());
}

// A refused OK keeps the dialog open: the user corrects the choice and a second OK succeeds with a
// single message shown.
TEST(ConditionsSaving, ACheckThatFailsLetsTheUserChooseAndConfirm) {
  ConditionsInstallation setup;
  setup.Open("[Main]\r\niFilSpis=1\r\nsShop=3\r\n");
  const std::string before = setup.FirmIniText();
  setup.ui.onDialog = [&](TFormYslBnk& form) {
    form.ChooseShop(-1);
    form.DBLooComShopExit();
    EXPECT_FALSE(form.PressOk());
    EXPECT_EQ(setup.FirmIniText(), before);
    // The failed check re-enables the department list although leaving it had greyed it.
    EXPECT_TRUE(form.DBLooComShop.enabled);  // greyed by leaving it; open again to choose
    form.ChooseShop(EntryWithKey(form.DBLooComShop, "2"));
    return form.PressOk();
  };
  ASSERT_TRUE(AskConditions(setup.context, 0));
  EXPECT_EQ(setup.ui.Texts(), std::vector<Cp1251String>{Win1251("Отдел не выбран")});
  // Department "2" is stored padded to eight characters.
  EXPECT_NE(setup.FirmIniText().find("sFilSpis=SHOP = \"2       \"\r\n"), std::string::npos);
}

// A choice that leaves the run without its people or its folder is said at
// OK, names the control to correct, and stores nothing.
TEST(ConditionsSaving, IncompleteChoicesAreSaidAtOkAndNameTheControlToCorrect) {
  // Each case checks the message start and which control OK asks to correct: null when OK passes,
  // and the file unchanged when it fails.
  struct Case {
    const char* what;
    std::function<void(IniSections&)> stored;
    // The record passed to Open, 1-based.
    long record;  // the command line's employee record
    bool deleteCurrent;  // that record is deleted in the employee table
    std::function<void(TFormYslBnk&)> user;
    const char* message;  // beginning of the message; nullptr: OK passes
    std::function<const TControl*(TFormYslBnk&)> control;
  };
  auto shop = [](TFormYslBnk& f) -> const TControl* { return &f.DBLooComShop; };
  auto person = [](TFormYslBnk& f) -> const TControl* { return &f.DBLookComboSpis; };
  auto folder = [](TFormYslBnk& f) -> const TControl* { return &f.DirectoryEditBank; };
  auto bank = [](TFormYslBnk& f) -> const TControl* { return &f.RxDBLookupComboBik; };
  auto kind = [](TFormYslBnk& f) -> const TControl* { return &f.RxDBLoComVidNY; };
  auto none = [](TFormYslBnk&) -> const TControl* { return nullptr; };
  const std::vector<Case> cases = {
      {"department never chosen", [](auto& ini) { SetKey(ini, "Main", "iFilSpis", "1"); SetKey(ini, "Main", "sShop", "        "); },
       1, false, nullptr, "Отдел не выбран", shop},
      {"department list cleared", [](auto& ini) { SetKey(ini, "Main", "iFilSpis", "1"); }, 1, false,
       [](auto& f) { f.ChooseShop(-1); }, "Отдел не выбран", shop},
      {"department chosen", [](auto& ini) { SetKey(ini, "Main", "iFilSpis", "1"); }, 1, false,
       [](auto& f) { f.ChooseShop(0); }, nullptr, none},
      {"the command line's employee deleted", [](auto& ini) { SetKey(ini, "Main", "iFilSpis", "2"); }, 3, true,
       nullptr, "Сотрудник не выбран", person},
      {"the command line's employee beyond the table", [](auto& ini) { SetKey(ini, "Main", "iFilSpis", "2"); },
       999, false, nullptr, "Сотрудник не выбран", person},
      {"the command line's employee", [](auto& ini) { SetKey(ini, "Main", "iFilSpis", "2"); }, 3, false, nullptr,
       nullptr, none},
      {"folder that does not exist", [](auto& ini) { SetKey(ini, "Bank", "sPathBank", "/no/such/folder\\"); }, 1,
       false, nullptr, "Папка \"/no/such/folder\\\" (путь записи файла) не найдена", folder},
      {"folder typed away", nullptr, 1, false, [](auto& f) { f.SetText(f.DirectoryEditBank, "exchange-gone"); },
       "Папка \"exchange-gone\"", folder},
      {"folder emptied", nullptr, 1, false, [](auto& f) { f.SetText(f.DirectoryEditBank, "  "); },
       "Не указан путь записи файла", folder},
      {"folder named in another letter case, from the program folder", nullptr, 1, false,
       [](auto& f) { f.SetText(f.DirectoryEditBank, "Exchange/"); }, nullptr, none},
      {"bank not chosen", nullptr, 1, false, [](auto& f) { f.ClickRadioGroupBik(1); f.ChooseBank(-1); },
       "Банк не выбран", bank},
      {"kind not chosen", nullptr, 1, false, [](auto& f) { f.ClickRadioGroupVidNY(1); f.ChooseVidNY(-1); },
       "Вид не выбран", kind},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConditionsInstallation setup(8);
    // Record r is row r - 1. For the other cases the record is made live, with 999 clamped to 8 so
    // a row within the eight-employee installation is changed.
    if (c.deleteCurrent) setup.installation.spis.rows[static_cast<size_t>(c.record - 1)].deleted = true;
    else setup.installation.spis.rows[static_cast<size_t>(std::min<long>(c.record, 8) - 1)].deleted = false;
    setup.Open("", c.record);
    IniSections stored = FilledSettings(setup);
    if (c.stored) c.stored(stored);
    const std::string before = IniText(stored);
    std::ofstream(setup.FirmIniPath(), std::ios::binary | std::ios::trunc) << before;
    bool accepted = false;
    const TControl* toCorrect = nullptr;
    const TControl* expected = nullptr;
    setup.ui.onDialog = [&](TFormYslBnk& form) {
      if (c.user) c.user(form);
      accepted = form.PressOk();
      // Read straight after OK, while the form still exists; null when OK passed.
      toCorrect = form.ControlToCorrect();
      expected = c.control(form);
      return accepted;
    };
    AskConditions(setup.context, 0);
    EXPECT_EQ(toCorrect, expected);
    if (!c.message) {
      EXPECT_TRUE(accepted);
      continue;
    }
    EXPECT_FALSE(accepted);
    EXPECT_EQ(setup.FirmIniText(), before);
    ASSERT_FALSE(setup.ui.messages.empty());
    // rfind at position 0 tests that the message starts with the expected text. AnsiToUtf8 makes
    // the failure output readable.
    EXPECT_EQ(setup.ui.messages.back().text.rfind(Win1251(c.message), 0), 0u) << AnsiToUtf8(setup.ui.messages.back().text);
  }
}

// A code that holds both quotes fits in no literal of the filter: OK names
// the setting and the file, and nothing is written.
TEST(ConditionsSaving, ADepartmentCodeHoldingBothQuotesIsRefused) {
  // A code with both quote kinds cannot be quoted. OK shows an error that names the [Main] sShop
  // setting and the file, and leaves the file unchanged.
  ConditionsInstallation setup;
  // The stored code is X followed by a double and a single quote.
  setup.Open("[Main]\r\niFilSpis=1\r\nsShop=X\"'\r\n");
  const std::string before = setup.FirmIniText();
  bool closedWithOk = true;
  setup.ui.onDialog = [&](TFormYslBnk& form) {
    closedWithOk = form.PressOk();
    return closedWithOk;
  };
  EXPECT_FALSE(AskConditions(setup.context, 0));
  EXPECT_FALSE(closedWithOk);
  ASSERT_FALSE(setup.ui.messages.empty());
  const auto& message = setup.ui.messages.back();
  // This is an error message, not a plain notice.
  EXPECT_EQ(message.kind, MessageKind::Error);
  EXPECT_NE(message.text.find("[Main] sShop"), std::string::npos) << message.text;
  EXPECT_NE(message.text.find("VELTA.INI"), std::string::npos) << message.text;
  EXPECT_EQ(setup.FirmIniText(), before);
}

// Stands in for the payroll program between two looks at a settings file.
struct LookObserverScope {
  // Installs the look observer for the object's lifetime; the destructor installs an empty one, so
  // the hook ends with the test even when a check fails.
  explicit LookObserverScope(std::function<void(const std::string&)> observer) {
    SetIniLookObserverForTests(std::move(observer));
  }
  ~LookObserverScope() { SetIniLookObserverForTests({}); }
};

// The dialog opens while the payroll program rewrites the file in place:
// the first look sees it cut off after the first section. The dialog shows
// the stored values, and OK stores none of its defaults.
TEST(ConditionsSaving, SettingsCaughtHalfRewrittenAtTheOpeningAreReadWhole) {
  // The first look at the file finds it cut before [Vedom]. The observer then writes it whole, so
  // a second look differs, and the dialog reads until looks agree.
  ConditionsInstallation setup(8);
  setup.Open("");
  const IniSections stored = FilledSettings(setup);
  const std::string whole = IniText(stored);
  const std::string path = setup.FirmIniPath().string();
  // Only the sections before [Vedom] are on disk before the dialog opens.
  test::WriteBytes(path, whole.substr(0, whole.find("[Vedom]")));
  int looks = 0;
  LookObserverScope observer([&](const std::string& diskPath) {
    // equivalent compares paths by file identity. looks++ == 0 rewrites the file on the first look
    // only.
    if (std::filesystem::equivalent(diskPath, path) && looks++ == 0) test::WriteBytes(path, whole);
  });
  setup.ui.onDialog = [&](TFormYslBnk& form) {
    // Values from the whole file, not the defaults the dialog would show for a cut-off one.
    EXPECT_EQ(form.EditBIK.text, "044525593");
    EXPECT_EQ(form.EditNomReestr.text, "12");
    return form.PressOk();
  };
  ASSERT_TRUE(AskConditions(setup.context, 0));
  // At least two looks mean the dialog read again after the file changed.
  EXPECT_GE(looks, 2);
  IniSections expected = stored;
  CommonWrites(expected);
  EXPECT_EQ(setup.FirmIniText(), IniText(expected));
}

// The file held no requisites when the dialog read it and the payroll
// program wrote them while the dialog was open: OK stores what the person
// set on top of them and never the defaults the dialog showed.
TEST(ConditionsSaving, ValuesWrittenWhileTheDialogIsOpenAreKept) {
  // The dialog opened over a file holding only iFilSpis, so it shows defaults. The full settings
  // are written while it is open. The expected file is those settings with only the typed register
  // number changed.
  ConditionsInstallation setup(8);
  setup.Open("[Main]\r\niFilSpis=3\r\n");
  IniSections stored = FilledSettings(setup);
  setup.ui.onDialog = [&](TFormYslBnk& form) {
    EXPECT_EQ(form.EditBIK.text, "000000000");
    // Written behind the dialog's back, after it read the file.
    test::WriteBytes(setup.FirmIniPath().string(), IniText(stored));
    form.SetText(form.EditNomReestr, "55");
    return form.PressOk();
  };
  ASSERT_TRUE(AskConditions(setup.context, 0));
  IniSections expected = stored;
  // Only the typed register number differs from the concurrently written settings.
  SetKey(expected, "Bank", "sNomReestr", "55");
  EXPECT_EQ(setup.FirmIniText(), IniText(expected));
}

// OK stores every key of the dialog with one read and one replacement of
// the settings file, not one of each per key (the payroll program's
// settings were opened dozens of times by every run), and the result is
// the same as the keys stored one by one.
TEST(ConditionsSaving, OkReadsAndReplacesTheSettingsFileOnce) {
  // Counts, for this file only, the reads that precede a write and the replacements across one OK.
  // Many keys must cost two looks and one replacement.
  ConditionsInstallation setup(8);
  setup.Open("");
  const IniSections stored = FilledSettings(setup);
  const std::string path = setup.FirmIniPath().string();
  test::WriteBytes(path, IniText(stored));
  int readsToWrite = 0;
  int replacements = 0;
  SetIniWriteObserverForTests([&](IniWriteStage stage, const std::string& diskPath) {
    // Events for other files, such as other settings, are ignored.
    if (!std::filesystem::equivalent(diskPath, path)) return;
    if (stage == IniWriteStage::kAfterRead) ++readsToWrite;
    if (stage == IniWriteStage::kBeforeReplace) ++replacements;
  });
  setup.ui.onDialog = [&](TFormYslBnk& form) {
    form.SetText(form.EditNomReestr, "55");
    return form.PressOk();
  };
  const bool confirmed = AskConditions(setup.context, 0);
  // Cleared before the assert, so the global observer never outlives the locals it captures.
  SetIniWriteObserverForTests({});
  ASSERT_TRUE(confirmed);
  EXPECT_EQ(replacements, 1);
  // One stable read is a look and a second look that agrees with it.
  EXPECT_EQ(readsToWrite, 2);
  IniSections expected = stored;
  CommonWrites(expected);
  SetKey(expected, "Bank", "sNomReestr", "55");
  EXPECT_EQ(setup.FirmIniText(), IniText(expected));
}

// With the department table closed the list cannot be read. Two messages follow: why the list is
// empty, then the department check at OK, which refuses and writes nothing.
TEST(ConditionsSaving, AnUnreadableDepartmentListStoresNoDepartment) {
  ConditionsInstallation setup;
  setup.Open("[Main]\r\niFilSpis=1\r\nsShop=3\r\n");
  setup.catalogue->ApTShop.Close();
  const std::string before = setup.FirmIniText();
  setup.ui.onDialog = [](TFormYslBnk& form) { return form.PressOk(); };
  // OK is refused, so the callback returns false and AskConditions reports no OK.
  EXPECT_FALSE(AskConditions(setup.context, 0));
  ASSERT_EQ(setup.ui.messages.size(), 2u);  // why the list is empty, then the check
  EXPECT_EQ(setup.ui.messages[1].text, Win1251("Отдел не выбран"));
  EXPECT_EQ(setup.FirmIniText(), before);
}

TEST(ConditionsSaving, AnUnwritableSettingsFileIsReportedAndTheDialogStaysOpen) {
  ConditionsInstallation setup;
  setup.Open("");
  // The settings path points into a folder that does not exist.
  setup.context.FirmIni = IniFile((setup.directory / "missing" / "VELTA.INI").string());
  TFormYslBnk form(setup.context);
  form.FormActivate();
  // Saving fails, OK returns false, one error is shown, and no folder is created along the way.
  EXPECT_FALSE(form.PressOk());
  ASSERT_EQ(setup.ui.messages.size(), 1u);
  EXPECT_EQ(setup.ui.messages[0].kind, MessageKind::Error);
  EXPECT_FALSE(std::filesystem::exists(setup.directory / "missing"));
}

// A directory standing where the settings file should be makes the save
// fail; putting things back leaves that directory and what it holds.
TEST(ConditionsSaving, AFailedSaveLeavesADirectoryInThePlaceOfTheFile) {
  // Runs with the directory empty and holding a file. In both runs a directory stands at the
  // settings path, the save fails, and the directory and its file remain.
  for (bool empty : {true, false}) {
    ConditionsInstallation setup;
    setup.Open("");
    const auto inPlace = setup.directory / "DIRINI";
    std::filesystem::create_directory(inPlace);
    if (!empty) std::ofstream(inPlace / "keep.txt") << "kept";
    // The settings path is the directory itself.
    setup.context.FirmIni = IniFile(inPlace.string());
    TFormYslBnk form(setup.context);
    form.FormActivate();
    EXPECT_FALSE(form.PressOk()) << empty;
    EXPECT_TRUE(std::filesystem::is_directory(inPlace)) << empty;
    EXPECT_EQ(std::filesystem::exists(inPlace / "keep.txt"), !empty);
  }
}

// With no bank table file name the bank list is unreadable. Card mode 1 then fails at OK, and
// switching back to mode 0 lets OK pass.
TEST(ConditionsSaving, MissingBankTableOnlyEmptiesTheBankList) {
  ConditionsInstallation setup;
  // An empty file name makes the bank table unreadable.
  setup.installation.bik.fileName.clear();
  setup.Open("");
  setup.ui.onDialog = [](TFormYslBnk& form) {
    EXPECT_FALSE(form.RxDBLookupComboBik.readable);
    form.ClickRadioGroupBik(1);
    EXPECT_FALSE(form.PressOk());
    form.ClickRadioGroupBik(0);
    return form.PressOk();
  };
  EXPECT_TRUE(AskConditions(setup.context, 0));
  // Two messages: one before the bank check, then the bank-not-chosen message from the refused OK.
  ASSERT_EQ(setup.ui.messages.size(), 2u);
  EXPECT_EQ(setup.ui.messages[1].text, Win1251("Банк не выбран"));
}

}  // namespace
}  // namespace sirta::testing

