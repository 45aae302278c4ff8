/*
 * Describes, as data, what a person does in the conditions window before pressing OK and the
 * settings file that must follow. Each case holds ordered steps built by the small helper
 * functions, a mode, and a function that edits the FilledSettings of the fixture key by key into
 * the expected file. The list is built once and shared by every test that plays it.
 */
#pragma once
// What a person does in the conditions window before pressing OK, and the
// settings file that must follow, byte for byte. The window tests of both
// toolkits play the same cases on their real windows, so that the two
// windows cannot save differently. Controls are named after the model's
// components; "RadioGroupFilSpis2" is item 2 of that radio group.
#include <functional>
#include <string>
#include <vector>

#include "common/codepage.h"
#include "common/day_number.h"
#include "dialog/support/conditions_fixture.h"

namespace sirta::testing {

// One action in the window; its kind decides which of the other fields matter, and the unused ones
// stay empty or zero.
struct WindowStep {
  enum class Kind { kPage, kClick, kChoose, kType, kDate };
  Kind kind;
  std::string control;  // empty for kPage
  std::string text;     // UTF-8: what is typed, or a part of the item chosen
  int page = 0;
  int year = 0, month = 0, day = 0;
};

// Aggregate order matters here: page is the fourth member, so it follows the empty control and
// text.
inline WindowStep TurnTo(int page) { return {WindowStep::Kind::kPage, "", "", page}; }
inline WindowStep ClickOn(std::string control) { return {WindowStep::Kind::kClick, std::move(control), ""}; }
inline WindowStep ChooseIn(std::string control, std::string item) {
  return {WindowStep::Kind::kChoose, std::move(control), std::move(item)};
}
inline WindowStep TypeInto(std::string control, std::string text) {
  return {WindowStep::Kind::kType, std::move(control), std::move(text)};
}
inline WindowStep DateIn(std::string control, int year, int month, int day) {
  return {WindowStep::Kind::kDate, std::move(control), "", 0, year, month, day};
}

// Mode picks how the window opens, the steps are played in order, and the changes edit
// FilledSettings into the exact expected file.
struct SavingCase {
  const char* name;
  int mode;  // 0: salary credit, 1: opening accounts
  std::vector<WindowStep> steps;
  // The keys OK changes in FilledSettings.
  std::function<void(IniSections&, const ConditionsInstallation&)> changes;
};

// Dates are stored as day numbers in decimal text, so expected values use the same conversion
// instead of literal numbers.
inline std::string DayText(int year, int month, int day) { return std::to_string(ToDayNumber(year, month, day)); }

// A function-local static, built on the first call and returned by reference.
inline const std::vector<SavingCase>& SavingCases() {
  static const std::vector<SavingCase> cases = {
      {"department_half_month_may",
       0,
       {ClickOn("RadioGroupFilSpis1"), ChooseIn("DBLooComShop", "Склад"), ClickOn("RadioGroupVidNY0"),
        ChooseIn("ComboBoxHalf", "За 1-ю половину месяца"), ChooseIn("ComboBoxMes", "Май"),
        TypeInto("EditNomReestr", "15"), DateIn("DateEditSost", 2010, 4, 30)},
       [](IniSections& ini, const ConditionsInstallation&) {
         // No step touches iDatePP, yet every case expects it to become the state date of the
         // fixture instead of the 40200 of FilledSettings.
         SetKey(ini, "Bank", "iDatePP", std::to_string(ConditionsInstallation::kStateDate));
         SetKey(ini, "Bank", "sNomReestr", "15");
         SetKey(ini, "Main", "iFilSpis", "1");
         SetKey(ini, "Main", "iLastMes", "5");
         SetKey(ini, "Main", "iDateSost", DayText(2010, 4, 30));
         // The department code is stored padded to eight characters, and the filter in sFilSpis
         // quotes that same padded code.
         SetKey(ini, "Main", "sShop", "4       ");
         SetKey(ini, "Main", "sFilSpis", "SHOP = \"4       \"");
         SetKey(ini, "Main", "bShop", "1");
         SetKey(ini, "Vedom", "b1Half", "1");
       }},
      {"one_person_other_bank_one_kind",
       0,
       {ClickOn("RadioGroupFilSpis2"), ChooseIn("DBLookComboSpis", "таб. № 3"), ClickOn("RadioGroupBik1"),
        ChooseIn("RxDBLookupComboBik", "СБЕРБАНК"), ClickOn("RadioGroupVidNY1"),
        ChooseIn("RxDBLoComVidNY", "Профсоюзные взносы")},
       [](IniSections& ini, const ConditionsInstallation& setup) {
         SetKey(ini, "Main", "iFilSpis", "2");
         // Choosing one person by table number gives a record-number filter instead of a
         // department one.
         SetKey(ini, "Main", "sFilSpis", "RECNO() = 3");
         SetKey(ini, "Vedom", "iFilVidNY", "1");
         SetKey(ini, "Vedom", "sVidNY", Win1251("ПРОФ    "));
         SetKey(ini, "Vedom", "sNameNY", Win1251("Профсоюзные взносы"));
         SetKey(ini, "Bank", "iDatePP", std::to_string(ConditionsInstallation::kStateDate));
         // The second bank row, cut to its field and padded to nine: a seven-character code gains
         // two spaces.
         SetKey(ini, "Bank", "sBikMan", StoredBankCode(BankCode(setup.installation, 1)));
         SetKey(ini, "Bank", "iFilBik", "1");
       }},
      {"requisites_of_the_second_page",
       0,
       {TurnTo(1), TypeInto("EditKodFirm", "K777"), TypeInto("EditOtdBank", "0002"),
        TypeInto("EditNomShet", "40702810000000000099"), DateIn("DateEditDog", 2011, 5, 17),
        ChooseIn("ComboBoxKodIspList", "1 - "), ChooseIn("RxDBLookupComboIspList", "Исполнительный лист"),
        TurnTo(0), ClickOn("RadioGroupFilSpis0")},
       [](IniSections& ini, const ConditionsInstallation&) {
         SetKey(ini, "Main", "iFilSpis", "0");
         // Item 0 of the radio group gives the filter INSERT = 1.
         SetKey(ini, "Main", "sFilSpis", "INSERT = 1");
         SetKey(ini, "Bank", "iDatePP", std::to_string(ConditionsInstallation::kStateDate));
         SetKey(ini, "Bank", "iIspList", "1");
         SetKey(ini, "Bank", "sVidIspList", Win1251("ИСПЛ    "));
         SetKey(ini, "BankAlfa", "sKodFirm", "K777");
         SetKey(ini, "BankAlfa", "sOtdBank", "0002");
         SetKey(ini, "BankAlfa", "iDateDog", DayText(2011, 5, 17));
         SetKey(ini, "BankAlfa", "sNomShet", "40702810000000000099");
       }},
      {"opening_accounts",
       1,
       {TypeInto("EditNomReestr", "21"), DateIn("DateEditSost", 2010, 4, 15), TurnTo(1),
        TypeInto("EditBIK", "044525225"), TypeInto("EditVidVkl", "02")},
       [](IniSections& ini, const ConditionsInstallation&) {
         // In mode 1 the list filter stays as FilledSettings has it.
         SetKey(ini, "Main", "iDateSost", DayText(2010, 4, 15));
         SetKey(ini, "Bank", "sNomReestr", "21");
         SetKey(ini, "Bank", "iDatePP", std::to_string(ConditionsInstallation::kStateDate));
         SetKey(ini, "Bank", "sVidVkl", "02");
         SetKey(ini, "BankAlfa", "sBIK", "044525225");
       }},
  };
  return cases;
}

}  // namespace sirta::testing
