// The Win32 windows of the program, opened for real (under wine on Linux)
// and driven as a person would from a second thread: message boxes, the
// conditions dialog over a generated installation, the kinds checklist and
// the report preview. The settings the dialog saves are the bytes the Qt
// window saves for the same steps; screenshots go to the build folder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <fstream>
#include <sstream>

#include "common/codepage.h"
#include "common/errors.h"
#include "common/progress.h"
#include "dialog/ask_conditions.h"
#include "dialog/support/conditions_fixture.h"
#include "dialog/support/saving_cases.h"
#include "reports/dmod_rep.h"
#include "reports/pdf_writer.h"
#include "reports/template_report.h"
#include "settings/look.h"
#include "support/temp_dir.h"
#include "ui/model/mark_list.h"
#include "ui/win32/conditions_window.h"
#include "ui/win32/help_window.h"
#include "ui/win32/mark_items_window.h"
#include "ui/win32/message_box_win32.h"
#include "ui/win32/preview_window.h"
#include "ui/win32/progress_window.h"
#include "ui/win32/report_gdi.h"
#include "ui/win32/skin_colours.h"
#include "ui/win32/win32_user_interface.h"
#include "window_driver.h"

namespace sirta::testing {
namespace {

using win32::Text;

std::wstring W(const char* utf8) { return Text(utf8); }

// Runs the dialog of the mode through the real window; `drive` acts on it.
bool RunDialog(ConditionsInstallation& setup, int mode, std::function<void(HWND)> drive) {
  setup.ui.onDialog = [&](TFormYslBnk& form) {
    return WhileDriving(
        [&] {
          HWND window = WaitForWindow(win32::kConditionsWindowClass);
          ASSERT_NE(window, nullptr) << "the conditions window did not open";
          drive(window);
          if (IsWindow(window) && IsWindowVisible(window)) PostMessageW(window, WM_CLOSE, 0, 0);
        },
        [&] { return win32::RunConditionsWindow(form, nullptr, nullptr); });
  };
  return AskConditions(setup.context, mode);
}

void GrabPages(HWND window, const std::string& name) {
  HWND tabs = GetDlgItem(window, win32::kPageControl);
  ClickTab(tabs, 0);
  Grab(window, name + "_page1");
  ClickTab(tabs, 1);
  Grab(window, name + "_page2");
  ClickTab(tabs, 0);
}

TEST(Win32MessageBox, QuestionShowsRussianButtonsAndAnswersThePressedOne) {
  win32::Win32UserInterface ui;
  std::wstring caption, yes, no, cancel;
  const MessageButton answer = WhileDriving(
      [&] {
        HWND box = WaitForWindow(L"#32770");
        ASSERT_NE(box, nullptr);
        caption = TextOf(box);
        yes = TextOf(box, IDYES);
        no = TextOf(box, IDNO);
        cancel = TextOf(box, IDCANCEL);
        EXPECT_EQ(GetDlgItem(box, IDOK), nullptr);
        Grab(box, "question");
        Click(box, IDNO);
      },
      [&] {
        return ui.AskMessage(Win1251("Подготовить файл с данными?"), MessageKind::Confirmation,
                             kButtonYes | kButtonNo | kButtonCancel, 0);
      });
  EXPECT_EQ(answer, kButtonNo);
  EXPECT_EQ(caption, W("Подтверждение"));
  EXPECT_EQ(yes, W("Да"));
  EXPECT_EQ(no, W("Нет"));
  EXPECT_EQ(cancel, W("Отмена"));
}

TEST(Win32MessageBox, EscapeAnswersCancelAndTheTitleBoxHasItsCaption) {
  win32::Win32UserInterface ui;
  const MessageButton answer = WhileDriving(
      [&] {
        HWND box = WaitForWindow(L"#32770");
        ASSERT_NE(box, nullptr);
        Key(box, VK_ESCAPE);
      },
      [&] { return ui.AskMessage(Win1251("Продолжить?"), MessageKind::Confirmation, kButtonOk | kButtonCancel, 0); });
  EXPECT_EQ(answer, kButtonCancel);

  std::wstring caption, text, ok;
  bool textWhole = false;
  WhileDriving(
      [&] {
        HWND box = WaitForWindow(L"#32770");
        ASSERT_NE(box, nullptr);
        caption = TextOf(box);
        text = TextOf(box, 0xFFFF);  // the system box's text control
        textWhole = ShowsWhole(GetDlgItem(box, 0xFFFF));
        ok = TextOf(box, IDOK);
        Grab(box, "title_box");
        Key(box, VK_RETURN);
      },
      [&] {
        ui.ShowMessage(Win1251("Сирта XML"), Win1251("Банк"), MessageKind::Plain);
        return 0;
      });
  EXPECT_EQ(caption, W("Банк"));
  EXPECT_EQ(text, W("Сирта XML"));
  EXPECT_TRUE(textWhole);
  EXPECT_EQ(ok, W("ОК"));
}

// The saving itself is played by the shared cases below.
TEST(Win32ConditionsWindow, SalaryCreditShowsStoredValuesWhole) {
  ConditionsInstallation setup(8);
  setup.Open("");
  IniSections stored = FilledSettings(setup);
  std::ofstream(setup.FirmIniPath(), std::ios::binary | std::ios::trunc) << IniText(stored);

  using namespace win32;
  RunDialog(setup, 0, [&](HWND dialog) {
    EXPECT_EQ(TextOf(dialog), W("Сирта XML"));
    EXPECT_EQ(WindowDpi(dialog), 96 * ScreenScale() / 100);  // the screen the run stands for
    RECT client{};
    GetClientRect(dialog, &client);
    EXPECT_GE(client.right, 625);
    EXPECT_GE(client.bottom, 540);
    EXPECT_TRUE(IsChecked(dialog, kRadioGroupFilSpis + 1 + 3));
    EXPECT_TRUE(IsChecked(dialog, kRadioGroupVidNY + 1 + 0));
    EXPECT_FALSE(Enabled(dialog, kDBLooComShop));
    EXPECT_EQ(TextOf(dialog, kComboBoxMes), W("Март"));
    EXPECT_EQ(TextOf(dialog, kComboBoxHalf), W("За месяц"));
    EXPECT_EQ(TextOf(dialog, kEditNomReestr), L"12");
    EXPECT_TRUE(Shown(dialog, kGroupBoxMes));
    EXPECT_FALSE(Shown(dialog, kGroupBoxPPor));
    EXPECT_EQ(TextOf(dialog, kBitBtnOK), L"OK");
    EXPECT_EQ(TextOf(dialog, kBitBtnHelp), W("Помощь"));
    EXPECT_EQ(TextOf(dialog, kBitBtn3), W("Прекратить"));
    EXPECT_EQ(FocusOf(dialog), GetDlgItem(dialog, kBitBtnOK));
    SYSTEMTIME date{};
    SendMessageW(GetDlgItem(dialog, kDateEditSost), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date));
    EXPECT_EQ(date.wYear * 10000 + date.wMonth * 100 + date.wDay, 20100331);
    // The second page shows the stored requisites and the kind of amounts.
    ClickTab(GetDlgItem(dialog, kPageControl), 1);
    EXPECT_TRUE(Shown(dialog, kEditKodFirm));
    EXPECT_FALSE(Shown(dialog, kComboBoxMes));
    EXPECT_EQ(TextOf(dialog, kEditKodFirm), L"K123");
    EXPECT_NE(TextOf(dialog, kRxDBLookupComboIspList).find(W("Алименты")), std::wstring::npos);
    EXPECT_EQ(TextOf(dialog, kComboBoxKodIspList).rfind(L"2 - ", 0), 0u);
    ClickTab(GetDlgItem(dialog, kPageControl), 0);
    EXPECT_TRUE(Shown(dialog, kComboBoxMes));
    // Closed lists show the name alone; the person, the bank and the
    // folder are shown whole, at 100 % and at 150 %.
    EXPECT_EQ(TextOf(dialog, kRxDBLoComVidNY), W("Исполнительный лист"));
    EXPECT_EQ(TextOf(dialog, kRxDBLookupComboBik).find(L"044525593"), std::wstring::npos);
    for (int dpi : {96, 144}) {
      MoveToDpi(dialog, dpi);
      for (int id : {kDBLookComboSpis, kRxDBLookupComboBik, kDirectoryEditBank})
        EXPECT_TRUE(ShowsWhole(GetDlgItem(dialog, id))) << id << " at " << dpi << " dpi: " << Narrow(TextOf(dialog, id));
      if (dpi == 144) GrabPages(dialog, "conditions_salary_credit_150");
    }
    MoveToDpi(dialog, 96);
    GrabPages(dialog, "conditions_salary_credit");
    // A drop-down row shows the code in a column beside the name.
    HWND banks = GetDlgItem(dialog, kRxDBLookupComboBik);
    SendMessageW(banks, CB_SHOWDROPDOWN, TRUE, 0);
    Pause();
    COMBOBOXINFO bankList{};
    bankList.cbSize = sizeof(bankList);
    GetComboBoxInfo(banks, &bankList);
    RECT closed{}, open{};
    GetWindowRect(banks, &closed);
    GetWindowRect(bankList.hwndList, &open);
    EXPECT_GT(open.right - open.left, closed.right - closed.left);  // room for the code beside the name
    Grab(dialog, "conditions_bank_list_open");
    SendMessageW(GetDlgItem(dialog, kRxDBLookupComboBik), CB_SHOWDROPDOWN, FALSE, 0);
    // The person list, as long as the staff, is read only once it is used.
    HWND persons = GetDlgItem(dialog, kDBLookComboSpis);
    EXPECT_FALSE(Enabled(dialog, kDBLookComboSpis));
    EXPECT_EQ(SendMessageW(persons, CB_GETCOUNT, 0, 0), 1);
    const std::wstring person = TextOf(dialog, kDBLookComboSpis);
    EXPECT_FALSE(person.empty());
    Click(dialog, kRadioGroupFilSpis + 1 + 2);
    Pause();
    EXPECT_TRUE(Enabled(dialog, kDBLookComboSpis));
    EXPECT_GT(SendMessageW(persons, CB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(TextOf(dialog, kDBLookComboSpis), person);
  });
}

// The window's control of a model component ("RadioGroupBik1": item 1 of
// that radio group).
int ControlId(const std::string& name) {
  using namespace win32;
  const std::pair<const char*, int> radios[] = {
      {"RadioGroupFilSpis", kRadioGroupFilSpis}, {"RadioGroupBik", kRadioGroupBik}, {"RadioGroupVidNY", kRadioGroupVidNY}};
  for (const auto& [group, id] : radios)
    if (name.size() == std::string(group).size() + 1 && name.rfind(group, 0) == 0) return id + 1 + (name.back() - '0');
  const std::pair<const char*, int> controls[] = {
      {"DBLooComShop", kDBLooComShop}, {"DBLookComboSpis", kDBLookComboSpis},
      {"RxDBLookupComboBik", kRxDBLookupComboBik}, {"ComboBoxHalf", kComboBoxHalf},
      {"RxDBLoComVidNY", kRxDBLoComVidNY}, {"ComboBoxMes", kComboBoxMes}, {"EditNomReestr", kEditNomReestr},
      {"DateEditSost", kDateEditSost}, {"EditNomPP", kEditNomPP}, {"DateEditDatePP", kDateEditDatePP},
      {"EditFileBank", kEditFileBank}, {"DirectoryEditBank", kDirectoryEditBank}, {"EditOtdBank", kEditOtdBank},
      {"EditFilBank", kEditFilBank}, {"EditNameFilBank", kEditNameFilBank}, {"EditVidVkl", kEditVidVkl},
      {"DateEditDog", kDateEditDog}, {"EditNomShet", kEditNomShet}, {"EditBIK", kEditBIK},
      {"EditKodFirm", kEditKodFirm}, {"EditKodFil", kEditKodFil}, {"ComboBoxKodIspList", kComboBoxKodIspList},
      {"RxDBLookupComboIspList", kRxDBLookupComboIspList}};
  for (const auto& [control, id] : controls)
    if (name == control) return id;
  ADD_FAILURE() << "no control " << name;
  return -1;
}

// Plays a shared saving case on the window, as the Qt window's test does.
void Play(HWND dialog, const WindowStep& step) {
  HWND control = step.kind == WindowStep::Kind::kPage ? nullptr : GetDlgItem(dialog, ControlId(step.control));
  switch (step.kind) {
    case WindowStep::Kind::kPage: ClickTab(GetDlgItem(dialog, win32::kPageControl), step.page); break;
    case WindowStep::Kind::kClick: Click(control); break;
    case WindowStep::Kind::kChoose:
      EXPECT_TRUE(Pick(control, W(step.text.c_str()))) << step.control << ": " << step.text;
      EXPECT_NE(TextOf(control).find(W(step.text.c_str())), std::wstring::npos) << step.control;
      break;
    case WindowStep::Kind::kType: Type(control, W(step.text.c_str())); break;
    case WindowStep::Kind::kDate:
      TypeDate(control, static_cast<WORD>(step.year), static_cast<WORD>(step.month), static_cast<WORD>(step.day));
      break;
  }
}

TEST(Win32ConditionsWindow, SavingCasesGiveTheSettingsBothWindowsSave) {
  for (const SavingCase& saving : SavingCases()) {
    SCOPED_TRACE(saving.name);
    ConditionsInstallation setup(8);
    setup.Open("");
    std::ofstream(setup.FirmIniPath(), std::ios::binary | std::ios::trunc) << IniText(FilledSettings(setup));
    const bool ok = RunDialog(setup, saving.mode, [&](HWND dialog) {
      for (const WindowStep& step : saving.steps) Play(dialog, step);
      Grab(dialog, std::string("saving_") + saving.name);
      Key(dialog, VK_RETURN);  // OK is the default button
      EXPECT_TRUE(WaitUntilHidden(dialog));
    });
    ASSERT_TRUE(ok);
    EXPECT_TRUE(setup.ui.messages.empty()) << AnsiToUtf8(setup.ui.Texts().empty() ? "" : setup.ui.Texts()[0]);
    IniSections expected = FilledSettings(setup);
    saving.changes(expected, setup);
    EXPECT_EQ(AnsiToUtf8(setup.FirmIniText()), AnsiToUtf8(IniText(expected)));
  }
}

TEST(Win32ConditionsWindow, OpeningAccountsHidesTheAmountsAndEscapeStoresNothing) {
  ConditionsInstallation setup(8);
  setup.Open("");
  const std::string before = IniText(FilledSettings(setup));
  std::ofstream(setup.FirmIniPath(), std::ios::binary | std::ios::trunc) << before;

  using namespace win32;
  const bool ok = RunDialog(setup, 1, [&](HWND dialog) {
    for (int hidden : std::vector<int>{kGroupBoxMes, kRadioGroupBik, kRadioGroupVidNY, kGroupBoxPPor, kGroupBoxFileName,
                       kComboBoxMes, kRadioGroupVidNY + 1})
      EXPECT_FALSE(Shown(dialog, hidden)) << hidden;
    for (int shown : std::vector<int>{kRadioGroupFilSpis, kGroupBoxReestr, kGroupBoxPath, kEditNomReestr})
      EXPECT_TRUE(Shown(dialog, shown)) << shown;
    ClickTab(GetDlgItem(dialog, kPageControl), 1);
    for (int hidden : std::vector<int>{kGroupBoxKodIspList, kGroupBoxKodFil, kLabelOpenInstrWww})
      EXPECT_FALSE(Shown(dialog, hidden)) << hidden;
    for (int shown : std::vector<int>{kGroupBoxSbB, kGroupBoxKodFirm, kEditBIK}) EXPECT_TRUE(Shown(dialog, shown)) << shown;
    ClickTab(GetDlgItem(dialog, kPageControl), 0);
    GrabPages(dialog, "conditions_opening_accounts");
    Type(GetDlgItem(dialog, kEditNomReestr), L"99");
    Key(dialog, VK_ESCAPE);
    EXPECT_TRUE(WaitUntilHidden(dialog));
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(setup.FirmIniText(), before);
}

TEST(Win32ConditionsWindow, AFailedCheckKeepsTheWindowOpenAndTheClearButtonEmptiesTheList) {
  ConditionsInstallation setup(8);
  setup.Open("");
  using namespace win32;
  const bool ok = RunDialog(setup, 0, [&](HWND dialog) {
    Click(dialog, kRadioGroupBik + 1 + 1);
    EXPECT_TRUE(Enabled(dialog, kRxDBLookupComboBik));
    Click(dialog, kBitBtnOK);
    EXPECT_TRUE(IsWindowVisible(dialog));
    ClickTab(GetDlgItem(dialog, kPageControl), 1);
    Click(dialog, kSpeedButton1);
    EXPECT_EQ(TextOf(dialog, kRxDBLookupComboIspList), L"");
    ClickTab(GetDlgItem(dialog, kPageControl), 0);
    EXPECT_TRUE(Pick(GetDlgItem(dialog, kRxDBLookupComboBik), W("СБЕРБАНК")));
    Click(dialog, kBitBtnOK);
    EXPECT_TRUE(WaitUntilHidden(dialog));
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(setup.ui.Texts(), std::vector<Cp1251String>{Win1251("Банк не выбран")});
  EXPECT_NE(setup.FirmIniText().find("sBikMan=" + StoredBankCode(BankCode(setup.installation, 1)) + "\r\n"),
            std::string::npos)
      << setup.FirmIniText();
}

TEST(Win32ConditionsWindow, HelpKeyAndButtonAskForTheDialogsTopic) {
  ConditionsInstallation setup(8);
  setup.Open("");
  RunDialog(setup, 0, [&](HWND dialog) {
    Key(dialog, VK_F1);
    Click(dialog, win32::kBitBtnHelp);
    Click(dialog, win32::kBitBtn3);
    EXPECT_TRUE(WaitUntilHidden(dialog));
  });
  EXPECT_EQ(setup.ui.helpTopics, (std::vector<int>{kConditionsHelpContext, kConditionsHelpContext}));
}

// A staff of 100,000: the person list takes its rows without their texts
// (each is drawn from the model when in sight), shows and answers the names
// as a list of strings would, walks by a typed letter, and Escape closes the
// opened list, not the dialog.
TEST(Win32ConditionsWindow, ThePersonListOfAHundredThousandOpensAndEscapeClosesOnlyTheList) {
  constexpr int kStaff = 100000;
  ConditionsInstallation setup(200);
  GrowStaff(setup.installation, kStaff);
  setup.Open("", kStaff / 2);
  RunDialog(setup, 0, [&](HWND dialog) {
    using namespace win32;
    HWND persons = GetDlgItem(dialog, kDBLookComboSpis);
    const std::wstring person = TextOf(dialog, kDBLookComboSpis);
    EXPECT_FALSE(person.empty());
    const auto started = std::chrono::steady_clock::now();
    Click(dialog, kRadioGroupFilSpis + 1 + 2);
    Pause();
    ASSERT_TRUE(Enabled(dialog, kDBLookComboSpis));
    const auto count = static_cast<int>(SendMessageW(persons, CB_GETCOUNT, 0, 0));
    EXPECT_GE(count, kStaff - kStaff / 10);
    std::cout << "the list of " << count << " filled in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count()
              << " ms" << std::endl;
    EXPECT_EQ(TextOf(dialog, kDBLookComboSpis), person);
    // An item's text, as a list of strings gives it.
    const auto chosen = static_cast<WPARAM>(SendMessageW(persons, CB_GETCURSEL, 0, 0));
    std::wstring item(static_cast<size_t>(SendMessageW(persons, CB_GETLBTEXTLEN, chosen, 0)) + 1, L'\0');
    item.resize(static_cast<size_t>(SendMessageW(persons, CB_GETLBTEXT, chosen, reinterpret_cast<LPARAM>(item.data()))));
    EXPECT_EQ(item, person);
    EXPECT_EQ(SendMessageW(persons, CB_GETLBTEXTLEN, static_cast<WPARAM>(count), 0), CB_ERR);
    // Opened, then Escape: the list closes and the dialog stays.
    SetFocus(persons);
    RECT box{};
    GetClientRect(persons, &box);
    const LPARAM arrow = MAKELPARAM(box.right - 6, box.bottom / 2);
    PostMessageW(persons, WM_LBUTTONDOWN, MK_LBUTTON, arrow);
    PostMessageW(persons, WM_LBUTTONUP, 0, arrow);
    Pause(300ms);
    EXPECT_TRUE(SendMessageW(persons, CB_GETDROPPEDSTATE, 0, 0));
    Grab(dialog, "conditions_large_staff_list_open");
    Key(dialog, VK_ESCAPE);
    EXPECT_FALSE(SendMessageW(persons, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(TextOf(dialog, kDBLookComboSpis), person);
    // A letter typed moves to the next name that begins with it.
    const wchar_t letter = person.empty() ? L'A' : person[0];
    PostMessageW(persons, WM_CHAR, letter, 1);
    Pause(150ms);
    const std::wstring next = TextOf(dialog, kDBLookComboSpis);
    EXPECT_NE(next, person);
    EXPECT_EQ(next.substr(0, 1), person.substr(0, 1));
    Grab(dialog, "conditions_large_staff");
    Click(dialog, kBitBtn3);
    EXPECT_TRUE(WaitUntilHidden(dialog));
  });
}

// "Помощь" opens the program's own help, beside the program, at the
// dialog's section; Escape closes it.
TEST(Win32Help, OpensTheShippedHelpAtTheDialogsSection) {
  win32::Win32UserInterface screen;
  WhileDriving(
      [&] {
        HWND window = WaitForWindow(win32::kHelpWindowClass);
        ASSERT_NE(window, nullptr) << "the help window did not open";
        Pause();
        HWND topics = GetDlgItem(window, win32::kHelpTopics);
        EXPECT_GT(SendMessageW(topics, LB_GETCOUNT, 0, 0), 5);
        const auto chosen = static_cast<WPARAM>(SendMessageW(topics, LB_GETCURSEL, 0, 0));
        std::wstring title(static_cast<size_t>(SendMessageW(topics, LB_GETTEXTLEN, chosen, 0)) + 1, L'\0');
        title.resize(static_cast<size_t>(SendMessageW(topics, LB_GETTEXT, chosen, reinterpret_cast<LPARAM>(title.data()))));
        EXPECT_EQ(title, W("Окно условий подготовки"));
        EXPECT_NE(TextOf(window, win32::kHelpText).find(W("Подготовить файл с данными?")), std::wstring::npos);
        RECT frame{};
        GetWindowRect(window, &frame);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
        EXPECT_GE(frame.left, monitor.rcWork.left);
        EXPECT_LE(frame.right, monitor.rcWork.right);
        EXPECT_GE(frame.top, monitor.rcWork.top);
        EXPECT_LE(frame.bottom, monitor.rcWork.bottom);
        Grab(window, "help_window");
        Key(window, VK_ESCAPE);
        EXPECT_TRUE(WaitUntilHidden(window));
      },
      [&] {
        screen.ShowHelp(kConditionsHelpContext);
        return 0;
      });
}

// Work over the employees, counted as the core counts it: the window comes
// after about a second, shows the task and the count in Russian with the
// bar, and its "Отмена" stops the work; the window goes with the work.
TEST(Win32Progress, ShownAfterASecondAndCancelStopsTheWork) {
  using namespace win32;
  using Clock = std::chrono::steady_clock;
  constexpr long long kTotal = 200000;
  Win32UserInterface ui;
  std::wstring caption, label, cancel;
  LRESULT position = 0, maximum = 0;
  bool shownEarly = false, cancelled = false, goneAfter = false;
  long long reached = 0;
  WhileDriving(
      [&] {
        HWND window = WaitForWindow(kProgressWindowClass);
        ASSERT_NE(window, nullptr) << "no progress window";
        caption = TextOf(window);
        label = TextOf(window, kProgressLabel);
        cancel = TextOf(window, kProgressCancel);
        maximum = SendMessageW(GetDlgItem(window, kProgressBar), PBM_GETRANGE, FALSE, 0);
        position = SendMessageW(GetDlgItem(window, kProgressBar), PBM_GETPOS, 0, 0);
        Grab(window, "progress");
        Click(window, kProgressCancel);
      },
      [&] {
        const auto start = Clock::now();
        try {
          ProgressCounter counter(&ui, Win1251("Подготовка отчета"), kTotal);
          for (long long record = 0; record < kTotal; ++record) {
            counter.Step();
            reached = counter.Done();
            if (record % 64 != 0) continue;
            Sleep(1);  // a record read from the disk now and then
            if (Clock::now() - start < std::chrono::milliseconds(800))
              shownEarly = shownEarly || FindWindowW(kProgressWindowClass, nullptr) != nullptr;
          }
        } catch (const CancelledError&) {
          cancelled = true;
        }
        goneAfter = FindWindowW(kProgressWindowClass, nullptr) == nullptr;
        return 0;
      });
  EXPECT_FALSE(shownEarly);
  EXPECT_TRUE(cancelled) << "the work ran to its end at " << reached;
  EXPECT_LT(reached, kTotal);
  EXPECT_TRUE(goneAfter);
  EXPECT_EQ(caption, W("Подготовка"));
  EXPECT_EQ(cancel, W("Отмена"));
  EXPECT_EQ(label.rfind(W("Подготовка отчета\nОбработано сотрудников: "), 0), 0u) << Narrow(label);
  EXPECT_NE(label.find(W(" из 200\u00A0000")), std::wstring::npos) << Narrow(label);
  EXPECT_EQ(maximum, kTotal);
  EXPECT_GT(position, 0);
}

TEST(Win32MarkItems, MarksFollowTheClicksAndCancelAnswersNothing) {
  const std::vector<Cp1251String> items = {Win1251("Алименты"), Win1251("Профсоюзные взносы"), Win1251("Заём")};
  auto marked = WhileDriving(
      [&] {
        HWND window = WaitForWindow(win32::kMarkItemsWindowClass);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(TextOf(window), W("Виды удержаний"));
        HWND list = GetDlgItem(window, win32::kMarkItemsList);
        EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
        // A click on the first box clears it, a space on the second marks it.
        ListView_SetCheckState(list, 0, FALSE);
        ListView_SetItemState(list, 1, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
        SetFocus(list);
        Key(window, VK_SPACE);
        Grab(window, "mark_items");
        Click(window, IDOK);
      },
      [&] { return win32::RunMarkItemsWindow(MarkList(Win1251("Виды удержаний"), items, {true, false, true}), nullptr); });
  ASSERT_TRUE(marked.has_value());
  EXPECT_EQ(marked->at(0), false);
  EXPECT_EQ(marked->at(2), true);

  auto cancelled = WhileDriving(
      [&] {
        HWND window = WaitForWindow(win32::kMarkItemsWindowClass);
        ASSERT_NE(window, nullptr);
        Key(window, VK_ESCAPE);
      },
      [&] { return win32::RunMarkItemsWindow(MarkList(Win1251("Виды"), items, {}), nullptr); });
  EXPECT_FALSE(cancelled.has_value());
}

// Three pages of boxes: framed, bold, turned, right-aligned.
PreparedReport SampleReport() {
  PreparedReport report;
  report.title = Win1251("Реестр");
  for (int number = 1; number <= 3; ++number) {
    PreparedPage page;
    PreparedText title;
    title.left = 60, title.top = 60, title.width = 500, title.height = 30;
    title.fontSize = 14, title.lineHeight = 20, title.bold = true;
    title.horizontal = HorizontalAlignment::Centre, title.vertical = VerticalAlignment::Centre;
    page.Add(title, Win1251("Реестр перечисления № ") + std::to_string(number));
    for (int row = 0; row < 5; ++row) {
      PreparedText cell;
      cell.left = 60, cell.top = 120 + 24.0f * row, cell.width = 300, cell.height = 24;
      cell.fontSize = 10, cell.lineHeight = 14, cell.padding = 3, cell.frames = kFrameBox;
      cell.vertical = VerticalAlignment::Centre;
      page.Add(cell, Win1251("Иванов Иван Иванович ") + std::to_string(row + 1));
      PreparedText amount = cell;
      amount.left = 360, amount.width = 140, amount.horizontal = HorizontalAlignment::Right;
      page.Add(amount, std::to_string(1000 * (row + 1)) + ",00");
    }
    PreparedText turned;
    turned.left = 20, turned.top = 120, turned.width = 24, turned.height = 200;
    turned.fontSize = 9, turned.lineHeight = 12, turned.rotation = 90, turned.frames = kFrameBox;
    turned.vertical = VerticalAlignment::Centre, turned.horizontal = HorizontalAlignment::Centre;
    page.Add(turned, Win1251("Линия отреза"));
    report.pages.push_back(page);
  }
  return report;
}

TEST(Win32Preview, PagesZoomAndButtonsFollowThePreviewState) {
  const PreparedReport report = SampleReport();
  using namespace win32;
  std::wstring labels[4];
  bool previousEnabled[2] = {}, nextEnabled[2] = {};
  std::wstring zoom;
  WhileDriving(
      [&] {
        HWND window = WaitForWindow(kPreviewWindowClass);
        ASSERT_NE(window, nullptr);
        labels[0] = TextOf(window, kPreviewPageLabel);
        previousEnabled[0] = Enabled(window, kPreviewPrevious);
        Grab(window, "preview_page1");
        Click(window, kPreviewNext);
        labels[1] = TextOf(window, kPreviewPageLabel);
        Key(window, VK_NEXT);
        labels[2] = TextOf(window, kPreviewPageLabel);
        nextEnabled[1] = Enabled(window, kPreviewNext);
        previousEnabled[1] = Enabled(window, kPreviewPrevious);
        Click(window, kPreviewZoomIn);
        zoom = TextOf(window, kPreviewZoomLabel);
        Click(window, kPreviewFitWidth);
        Grab(window, "preview_page3_fit_width");
        Click(window, kPreviewPrevious);
        labels[3] = TextOf(window, kPreviewPageLabel);
        Click(window, kPreviewClose);
        EXPECT_TRUE(WaitUntilHidden(window));
      },
      [&] {
        RunPreviewWindow(report, nullptr);
        return 0;
      });
  EXPECT_EQ(labels[0], W("Страница 1 из 3"));
  EXPECT_FALSE(previousEnabled[0]);
  EXPECT_EQ(labels[1], W("Страница 2 из 3"));
  EXPECT_EQ(labels[2], W("Страница 3 из 3"));
  EXPECT_FALSE(nextEnabled[1]);
  EXPECT_TRUE(previousEnabled[1]);
  EXPECT_EQ(zoom, L"125 %");
  EXPECT_EQ(labels[3], W("Страница 2 из 3"));
}

// A register of a couple of thousand employees prepared through the report
// module's own preview with the Win32 screen; every other record waits a
// millisecond, as records read from the disk do.
class GrowingRegister {
 public:
  GrowingRegister() : setup_(2000) {
    setup_.Open("");
    setup_.context.ui = &ui_;
    source_.table = &setup_.catalogue->ApTSpis;
    total_ = setup_.catalogue->ApTSpis.RecordCount();
  }

  // Shows it while `drive` acts from another thread; the error it ended
  // with ("cancelled" for a stop), if any.
  std::string Show(std::function<void()> drive) {
    TDModRep module(setup_.context, source_, [] { return false; });
    read_ = 0;
    return WhileDriving(std::move(drive), [&] {
      std::string error;
      try {
        ProgressCounter progress(&ui_, Win1251("Подготовка отчета"), total_);
        source_.onRecord = [&] {
          progress.Step();
          if (++read_ % 2 == 0) Sleep(1);
        };
        auto& form = static_cast<TemplateReport&>(module.frRepPlBank());
        form.ShowReport("unused.pdf");
        finalPages_ = form.Prepared().pages.size();
      } catch (const CancelledError&) {
        error = "cancelled";
      } catch (const SirtaError& raised) {
        error = raised.what();
      }
      return error;
    });
  }

  long Read() const { return read_; }
  long Total() const { return total_; }
  size_t FinalPages() const { return finalPages_; }

 private:
  ConditionsInstallation setup_;
  win32::Win32UserInterface ui_;
  MasterDataSource source_;
  std::atomic<long> read_{0};
  long total_ = 0;
  size_t finalPages_ = 0;
};

// "Страница 3 из 41" -> 41.
int PagesInLabel(const std::wstring& label) {
  const size_t of = label.rfind(L' ');
  return of == std::wstring::npos ? 0 : _wtoi(label.c_str() + of + 1);
}

// Waits up to 60 s for what the window shows to come true.
bool WaitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 1200; ++i) {
    if (condition()) return true;
    Pause(50ms);
  }
  return false;
}

TEST(Win32Preview, OpensAtTheFirstPageAndIsReadWhileTheRestIsPrepared) {
  using namespace win32;
  GrowingRegister report;
  long readAtSight = 0;
  std::wstring firstLabel, pagedLabel, progressText, wholeLabel;
  bool printAtSight = true, saveAtSight = true, stopAtSight = false, barAtSight = false;
  bool printWhole = false, saveWhole = false, progressWhole = true, grewWhilePaged = false;
  const std::string error = report.Show([&] {
    HWND window = WaitForWindow(kPreviewWindowClass);
    ASSERT_NE(window, nullptr) << "the preview did not open";
    readAtSight = report.Read();
    firstLabel = TextOf(window, kPreviewPageLabel);
    printAtSight = Enabled(window, kPreviewPrint);
    saveAtSight = Enabled(window, kPreviewSavePdf);
    stopAtSight = Shown(window, kPreviewStop) && Enabled(window, kPreviewStop);
    barAtSight = Shown(window, kPreviewProgressBar);
    ASSERT_TRUE(WaitFor([&] { return PagesInLabel(TextOf(window, kPreviewPageLabel)) >= 3; }));
    Click(window, kPreviewNext);
    Click(window, kPreviewNext);
    Click(window, kPreviewZoomOut);
    pagedLabel = TextOf(window, kPreviewPageLabel);
    progressText = TextOf(window, kPreviewProgressLabel);
    Grab(window, "preview_growing");
    const int pagesWhenPaged = PagesInLabel(pagedLabel);
    grewWhilePaged = WaitFor([&] {
      const std::wstring label = TextOf(window, kPreviewPageLabel);
      return label.rfind(W("Страница 3 из "), 0) == 0 && PagesInLabel(label) > pagesWhenPaged;
    });
    ASSERT_TRUE(WaitFor([&] { return Enabled(window, kPreviewPrint); })) << "the report never became whole";
    Pause(200ms);
    wholeLabel = TextOf(window, kPreviewPageLabel);
    printWhole = Enabled(window, kPreviewPrint);
    saveWhole = Enabled(window, kPreviewSavePdf);
    progressWhole = Shown(window, kPreviewStop) || Shown(window, kPreviewProgressBar);
    Grab(window, "preview_grown");
    Click(window, kPreviewClose);
    EXPECT_TRUE(WaitUntilHidden(window));
  });
  EXPECT_EQ(error, "");
  EXPECT_EQ(report.Read(), report.Total());
  ASSERT_GT(report.FinalPages(), 20u);
  EXPECT_LT(readAtSight, report.Total() / 3);
  EXPECT_EQ(firstLabel.rfind(W("Страница 1 из "), 0), 0u) << Narrow(firstLabel);
  EXPECT_LT(PagesInLabel(firstLabel), static_cast<int>(report.FinalPages()) / 3);
  EXPECT_FALSE(printAtSight);
  EXPECT_FALSE(saveAtSight);
  EXPECT_TRUE(stopAtSight);
  EXPECT_TRUE(barAtSight);
  EXPECT_EQ(pagedLabel.rfind(W("Страница 3 из "), 0), 0u) << Narrow(pagedLabel);
  EXPECT_TRUE(grewWhilePaged);
  EXPECT_EQ(progressText.rfind(W("Подготовка отчета\nОбработано сотрудников: "), 0), 0u) << Narrow(progressText);
  EXPECT_NE(progressText.find(W(" из ")), std::wstring::npos) << Narrow(progressText);
  EXPECT_EQ(wholeLabel, W("Страница 3 из ") + std::to_wstring(report.FinalPages()));
  EXPECT_TRUE(printWhole);
  EXPECT_TRUE(saveWhole);
  EXPECT_FALSE(progressWhole);
  EXPECT_EQ(FindWindowW(kPreviewWindowClass, nullptr), nullptr);
}

// "Отмена" under the pages, the close box, Escape and "Выход" all stop the
// preparation while it goes on; the window stays until the work has stopped
// and goes with it, no report kept.
TEST(Win32Preview, StoppedFromThePreviewWhilePrepared) {
  using namespace win32;
  struct Case {
    const char* name;
    std::function<void(HWND)> act;
  };
  const Case cases[] = {
      {"cancel", [](HWND window) { Click(window, kPreviewStop); }},
      {"close box", [](HWND window) { SendMessageW(window, WM_CLOSE, 0, 0); }},
      {"escape", [](HWND window) { Key(window, VK_ESCAPE); }},
      {"exit button", [](HWND window) { Click(window, kPreviewClose); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GrowingRegister report;
    bool stopGreyed = false;
    const std::string error = report.Show([&] {
      HWND window = WaitForWindow(kPreviewWindowClass);
      ASSERT_NE(window, nullptr) << "the preview did not open";
      ASSERT_TRUE(WaitFor([&] { return PagesInLabel(TextOf(window, kPreviewPageLabel)) >= 2; }));
      c.act(window);
      stopGreyed = !IsWindow(window) || !Enabled(window, kPreviewStop);
      if (std::string(c.name) == "cancel" && IsWindow(window)) Grab(window, "preview_growing_cancelled");
      EXPECT_TRUE(WaitUntilHidden(window));
    });
    EXPECT_EQ(error, "cancelled");
    EXPECT_TRUE(stopGreyed);
    EXPECT_LT(report.Read(), report.Total() / 2);
    EXPECT_EQ(report.FinalPages(), 0u);
    EXPECT_EQ(FindWindowW(kPreviewWindowClass, nullptr), nullptr);
  }
}

// The page drawn into a bitmap at 2 pixels per template unit, with the
// place of every line, and the PDF of the same report: the Linux side of
// the test compares the lines' places with the PDF's text positions.
TEST(Win32Preview, PageBitmapAndLinePlacesAreWrittenBesideThePdf) {
  const PreparedReport report = SampleReport();
  const PreparedPage& page = report.pages[0];
  constexpr double kPixelsPerUnit = 2.0;
  const int width = static_cast<int>(TenthsOfMillimetreToUnits(page.paperWidth) * kPixelsPerUnit);
  const int height = static_cast<int>(TenthsOfMillimetreToUnits(page.paperHeight) * kPixelsPerUnit);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  RECT all{0, 0, width, height};
  FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  std::vector<win32::DrawnLine> lines;
  win32::DrawReportPage(memory, page, kPixelsPerUnit, 0, 0, &lines);
  // Ink where every line was drawn, none far outside the boxes.
  size_t inkedLines = 0;
  for (const auto& line : lines) {
    bool ink = false;
    const int x0 = line.turned ? line.x : line.x, y0 = line.turned ? line.y - line.along : line.y;
    const int x1 = line.turned ? line.x + line.across : line.x + line.along;
    const int y1 = line.turned ? line.y : line.y + line.across;
    for (int y = std::max(0, y0); y < std::min(height, y1) && !ink; ++y)
      for (int x = std::max(0, x0); x < std::min(width, x1) && !ink; ++x)
        ink = GetPixel(memory, x, y) == RGB(0, 0, 0) || GetRValue(GetPixel(memory, x, y)) < 128;
    inkedLines += ink;
  }
  EXPECT_EQ(inkedLines, lines.size());
  EXPECT_EQ(lines.size(), 12u);
  SelectObject(memory, previous);
  WriteBitmapFile(OutputDirectory() / "preview_bitmap_page1.png", memory, bitmap, width, height);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);

  std::ofstream places(OutputDirectory() / "preview_bitmap_page1.txt", std::ios::binary);
  places << "pixels_per_unit " << kPixelsPerUnit << "\n";
  for (const auto& line : lines)
    places << (line.turned ? 1 : 0) << ' ' << line.x << ' ' << line.y << ' ' << line.along << ' ' << line.across
           << ' ' << AnsiToUtf8(line.text) << "\n";
  PreparedReport first;
  first.pages.push_back(page);
  WritePdf(first, (OutputDirectory() / "preview_bitmap_page1.pdf").string());
}

// The colour of a point of a window's client area as the screen shows it.
COLORREF ClientPixel(HWND window, int x, int y) {
  POINT point{x, y};
  ClientToScreen(window, &point);
  HDC screen = GetDC(nullptr);
  const COLORREF colour = GetPixel(screen, point.x, point.y);
  ReleaseDC(nullptr, screen);
  return colour;
}

// Under a skin the checklist, the preview, the progress window and the
// message boxes take its window colour, the checklist's list its base colour.
TEST(Win32Skin, ChecklistPreviewProgressAndMessagesTakeTheSkinsColours) {
  using namespace win32;
  test::TempDir skins("skins");
  WriteStandardSkins(skins.Path());
  const std::optional<Skin> skin = ReadSkinFile(skins.Path() + "Gamma2.asz");
  ASSERT_TRUE(skin.has_value());
  const COLORREF background = ToColorRef(skin->window);
  ASSERT_NE(background, GetSysColor(COLOR_BTNFACE));

  COLORREF checklist = 0, list = 0, preview = 0;
  WhileDriving(
      [&] {
        HWND window = WaitForWindow(kMarkItemsWindowClass);
        ASSERT_NE(window, nullptr);
        Grab(window, "mark_items_skin");
        checklist = ClientPixel(window, 2, 2);
        list = ListView_GetBkColor(GetDlgItem(window, kMarkItemsList));
        Key(window, VK_ESCAPE);
      },
      [&] { return RunMarkItemsWindow(MarkList(Win1251("Виды"), {Win1251("Алименты")}, {true}), nullptr, &*skin); });
  const PreparedReport report = SampleReport();
  WhileDriving(
      [&] {
        HWND window = WaitForWindow(kPreviewWindowClass);
        ASSERT_NE(window, nullptr);
        Grab(window, "preview_skin");
        preview = ClientPixel(window, 2, 2);
        Click(window, kPreviewClose);
        EXPECT_TRUE(WaitUntilHidden(window));
      },
      [&] {
        RunPreviewWindow(report, nullptr, &*skin);
        return 0;
      });
  // The progress window stands on this thread, between two steps of work.
  ProgressWindow progress(&*skin);
  const Cp1251String task = Win1251("Подготовка отчета");
  progress.Update(task, 0, 1000);
  Sleep(1100);
  progress.Update(task, 64, 1000);
  HWND shown = FindWindowW(kProgressWindowClass, nullptr);
  ASSERT_NE(shown, nullptr);
  Grab(shown, "progress_skin");
  const COLORREF working = ClientPixel(shown, 2, 2);
  progress.Close();
  // A message box of the program under the same skin.
  Win32UserInterface ui;
  ui.ApplySkin(&*skin);
  COLORREF message = 0;
  bool messageWhole = false;
  WhileDriving(
      [&] {
        HWND box = WaitForWindow(L"#32770");
        ASSERT_NE(box, nullptr);
        Grab(box, "message_skin");
        message = ClientPixel(box, 2, 2);
        messageWhole = ShowsWhole(GetDlgItem(box, 0xFFFF));
        Key(box, VK_RETURN);
      },
      [&] {
        ui.ShowMessage(Win1251("Файл с данными подготовлен."), {}, MessageKind::Information);
        return 0;
      });

  EXPECT_EQ(checklist, background);
  EXPECT_EQ(list, ToColorRef(skin->base));
  EXPECT_EQ(preview, background);
  EXPECT_EQ(working, background);
  EXPECT_EQ(message, background);
  EXPECT_TRUE(messageWhole);  // the last letter was cut before
}

}  // namespace
}  // namespace sirta::testing
