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
#include <algorithm>
#include <vector>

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
#include "support/manual_clock.h"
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
#include "ui/model/conditions_captions.h"
#include "ui/win32/wrong_accounts_window.h"
#include "window_driver.h"

namespace sirta::testing {
namespace {

using win32::Text;

// Converts a UTF-8 literal of this source into wide text through the layer's own Text, so expected
// Russian strings compare directly with what GetWindowTextW and the list messages return.
std::wstring W(const char* utf8) { return Text(utf8); }

// Runs the dialog of the mode through the real window; `drive` acts on it.
bool RunDialog(ConditionsInstallation& setup, int mode, std::function<void(HWND)> drive) {
  // AskConditions reaches the dialog through the UI stub's onDialog; the callback runs the real
  // window modally on this thread while the driver acts from a second one, and whatever
  // RunConditionsWindow returns goes back to AskConditions as the dialog's answer.
  setup.ui.onDialog = [&](TFormYslBnk& form) {
    return WhileDriving(
        [&] {
          // The driver thread waits up to the default 30 s for a visible window of this process
          // with the conditions window's class.
          HWND window = WaitForWindow(win32::kConditionsWindowClass);
          // ASSERT_NE returns only from this lambda: drive is then skipped, but the failure is
          // still recorded for the test.
          ASSERT_NE(window, nullptr) << "the conditions window did not open";
          drive(window);
          // When drive left the window open, for example after an expectation failed before its
          // closing step, WM_CLOSE ends the modal loop; RunConditionsWindow then returns and the
          // join in WhileDriving does not wait forever.
          if (IsWindow(window) && IsWindowVisible(window)) PostMessageW(window, WM_CLOSE, 0, 0);
        },
        [&] { return win32::RunConditionsWindow(form, nullptr, nullptr); });
  };
  // The tests read this result as whether the settings were taken: true after OK in the saving
  // cases, false after Escape in the opening-accounts case.
  return AskConditions(setup.context, mode);
}

// Shots of both pages under one name, with _page1 and _page2 added; it ends back on the first page
// so a caller's later steps find the first page shown.
void GrabPages(HWND window, const std::string& name) {
  HWND tabs = win32::FindControl(window, win32::kPageControl);
  ClickTab(tabs, 0);
  Grab(window, name + "_page1");
  ClickTab(tabs, 1);
  Grab(window, name + "_page2");
  ClickTab(tabs, 0);
}

// Every window class of the layer takes the program's own icon, and the
// program file reads back its Russian version through the system's calls.
TEST(Win32Program, WindowsCarryTheProgramsIconAndTheFileItsVersion) {
  // The probe class goes through the layer's own registration helper, so the class info read back
  // shows the icon that helper gives every class.
  win32::RegisterWindowClass(L"SirtaIconProbe", &DefWindowProcW, nullptr);
  WNDCLASSEXW info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), L"SirtaIconProbe", &info));
  EXPECT_NE(info.hIcon, nullptr);
  // Besides being present, the icon must differ from the stock application icon, which rules out
  // the default the system would otherwise supply.
  EXPECT_NE(info.hIcon, LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION)));
  // Each of the four usual icon sizes is loaded from resource 1 of this executable at exactly that
  // size.
  for (int size : {16, 32, 48, 256}) {
    HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0);
    EXPECT_NE(icon, nullptr) << size;
    ICONINFO parts{};
    // GetIconInfo creates copies of the colour and mask bitmaps that the caller owns, which is why
    // both are deleted right after the width is read.
    if (icon && GetIconInfo(static_cast<HICON>(icon), &parts)) {
      BITMAP bitmap{};
      GetObjectW(parts.hbmColor, sizeof(bitmap), &bitmap);
      // The colour bitmap's width is compared with the requested size, so a failure names the size
      // through the streamed value above.
      EXPECT_EQ(bitmap.bmWidth, size);
      DeleteObject(parts.hbmColor);
      DeleteObject(parts.hbmMask);
    }
    if (icon) DestroyIcon(static_cast<HICON>(icon));
  }

  wchar_t path[MAX_PATH] = {};
  // GetModuleFileNameW returns the number of characters written, 0 on failure, so a positive count
  // proves the path was found.
  ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
  DWORD ignored = 0;
  // The returned size is the buffer GetFileVersionInfoW needs; 0 means the file has no version
  // resource and the ASSERT stops the test.
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, block.data()));
  // Reads one string of the version resource by name; a missing key or a null pointer gives an
  // empty string, so the EXPECTs below fail instead of dereferencing nothing.
  auto value = [&](const wchar_t* name) {
    void* text = nullptr;
    UINT length = 0;
    // The lookup goes to the string table under the language and code page block named here, the
    // block the test name calls the Russian version.
    const std::wstring key = std::wstring(L"\\StringFileInfo\\041904B0\\") + name;
    if (!VerQueryValueW(block.data(), key.c_str(), &text, &length) || !text) return std::wstring();
    // VerQueryValueW points into block, so the text is copied into a wstring while block is still
    // alive.
    return std::wstring(static_cast<const wchar_t*>(text));
  };
  EXPECT_TRUE(value(L"ProductName") == W("Сирта XML"));
  EXPECT_TRUE(value(L"CompanyName") == W("Сирта"));
  EXPECT_TRUE(value(L"OriginalFilename") == L"sirta_win32_windows_test.exe");
  // An empty FileVersion would also make the next comparison pass trivially; checking it first
  // keeps that comparison meaningful.
  EXPECT_FALSE(value(L"FileVersion").empty());
  EXPECT_TRUE(value(L"FileVersion") == value(L"ProductVersion"));
}

TEST(Win32MessageBox, QuestionShowsRussianButtonsAndAnswersThePressedOne) {
  // A fresh user interface object for each test, so no state of an earlier box carries over.
  win32::Win32UserInterface ui;
  std::wstring caption, yes, no, cancel;
  // WhileDriving returns what the second lambda returns, here the answer of the modal box once the
  // driver has pressed a button.
  const MessageButton answer = WhileDriving(
      [&] {
        // "#32770" is the system's dialog class, the class of every standard message box.
        HWND box = WaitForWindow(L"#32770");
        ASSERT_NE(box, nullptr);
        caption = TextOf(box);
        yes = TextOf(box, IDYES);
        no = TextOf(box, IDNO);
        cancel = TextOf(box, IDCANCEL);
        // With Yes, No and Cancel requested, the box must not carry an OK button as well.
        EXPECT_EQ(win32::FindControl(box, IDOK), nullptr);
        Grab(box, "question");
        // Pressing No ends the box; AskMessage then returns on this thread and the driver's thread
        // is joined.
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

TEST(Win32MessageBox, LettersAnswerYesAndNo) {
  win32::Win32UserInterface ui;
  // Each case pairs a character typed into the box with the answer that character must give.
  struct Case {
    wchar_t typed;
    MessageButton answer;
  } cases[] = {{L'\x0434', kButtonYes}, {L'N', kButtonNo}, {L'\x041D', kButtonNo}, {L'y', kButtonYes}};
  // Every case opens its own box, so each typed character meets a freshly shown box with the
  // default focus.
  for (const Case& c : cases) {
    const MessageButton answer = WhileDriving(
        [&] {
          HWND box = WaitForWindow(L"#32770");
          ASSERT_NE(box, nullptr);
          // WM_CHAR is posted, not sent, to the focused button, so it passes through the box's own
          // message loop as a typed letter would.
          PostMessageW(FocusOf(box), WM_CHAR, c.typed, 1);
        },
        [&] {
          return ui.AskMessage(Win1251("Подготовить файл с данными?"), MessageKind::Confirmation,
                               kButtonYes | kButtonNo | kButtonCancel, 0);
        });
    // On failure the character's code is printed, since a wide character does not stream readably
    // into gtest's message.
    EXPECT_EQ(answer, c.answer) << static_cast<unsigned>(c.typed);
  }
}

TEST(Win32MessageBox, EscapeAnswersCancelAndTheTitleBoxHasItsCaption) {
  win32::Win32UserInterface ui;
  const MessageButton answer = WhileDriving(
      [&] {
        HWND box = WaitForWindow(L"#32770");
        ASSERT_NE(box, nullptr);
        // Key posts key down and up to the focused control and waits 150 ms for the box to handle
        // them.
        Key(box, VK_ESCAPE);
      },
      [&] { return ui.AskMessage(Win1251("Продолжить?"), MessageKind::Confirmation, kButtonOk | kButtonCancel, 0); });
  // With OK and Cancel offered, Escape must answer Cancel.
  EXPECT_EQ(answer, kButtonCancel);

  std::wstring caption, text, ok;
  bool textWhole = false;
  // The second box checks captions and text; ShowMessage returns nothing, so the run lambda
  // returns 0 to give WhileDriving a value.
  WhileDriving(
      [&] {
        HWND box = WaitForWindow(L"#32770");
        ASSERT_NE(box, nullptr);
        caption = TextOf(box);
        text = TextOf(box, 0xFFFF);  // the system box's text control
        // ShowsWhole measures the whole text in the control's font as one line and compares it
        // with the control's client width, so a text cut at its end fails here.
        textWhole = ShowsWhole(win32::FindControl(box, 0xFFFF));
        ok = TextOf(box, IDOK);
        Grab(box, "title_box");
        // Enter presses the box's default button, which ends ShowMessage.
        Key(box, VK_RETURN);
      },
      [&] {
        // The first argument becomes the text and the second the caption, as the expectations
        // below show.
        ui.ShowMessage(Win1251("Сирта XML"), Win1251("Банк"), MessageKind::Plain);
        return 0;
      });
  EXPECT_EQ(caption, W("Банк"));
  EXPECT_EQ(text, W("Сирта XML"));
  EXPECT_TRUE(textWhole);
  EXPECT_EQ(ok, W("ОК"));
}

// The saving itself is played by the shared cases below.
// Adds a static text's words to the list at `found`.
BOOL CALLBACK CollectLabel(HWND child, LPARAM found) {
  // Sixteen characters hold "Static" with room to spare; a longer class name is cut and cannot
  // match.
  wchar_t className[16] = {};
  GetClassNameW(child, className, 16);
  // The list arrives as the LPARAM that EnumChildWindows was given; only static texts are
  // collected, other controls are passed over.
  if (lstrcmpiW(className, L"Static") == 0) reinterpret_cast<std::vector<std::wstring>*>(found)->push_back(TextOf(child));
  // TRUE keeps the enumeration going, so every static of the window is collected, not only the
  // first.
  return TRUE;
}

TEST(Win32ConditionsWindow, SalaryCreditShowsStoredValuesWhole) {
  ConditionsInstallation setup(8);
  setup.Open("");
  // The filled settings are written over the firm's INI before the dialog opens, so it shows these
  // stored values.
  IniSections stored = FilledSettings(setup);
  // trunc drops any earlier content and binary keeps the CRLF line ends exactly as IniText
  // produces them.
  std::ofstream(setup.FirmIniPath(), std::ios::binary | std::ios::trunc) << IniText(stored);

  using namespace win32;
  RunDialog(setup, 0, [&](HWND dialog) {
    EXPECT_EQ(TextOf(dialog), W("Сирта XML"));
    // The expected DPI follows SIRTA_SCALE: 150 gives 96 * 150 / 100 = 144, an unset variable
    // gives 96.
    EXPECT_EQ(WindowDpi(dialog), 96 * ScreenScale() / 100);  // the screen the run stands for
    RECT client{};
    GetClientRect(dialog, &client);
    // The client area must be at least 625 by 540 pixels at the DPI the window opened with.
    EXPECT_GE(client.right, 625);
    EXPECT_GE(client.bottom, 540);
    // A radio option's control id is its group's id plus 1 plus the option's index, so this is the
    // fourth option of the group, index 3.
    EXPECT_TRUE(IsChecked(dialog, kRadioGroupFilSpis + 1 + 3));
    EXPECT_TRUE(IsChecked(dialog, kRadioGroupVidNY + 1 + 0));
    EXPECT_FALSE(Enabled(dialog, kDBLooComShop));
    EXPECT_EQ(TextOf(dialog, kComboBoxMes), W("Март"));
    EXPECT_EQ(TextOf(dialog, kComboBoxHalf), W("За месяц"));
    EXPECT_EQ(TextOf(dialog, kEditNomReestr), L"12");
    EXPECT_TRUE(Shown(dialog, kGroupBoxMes));
    EXPECT_FALSE(Shown(dialog, kGroupBoxPPor));
    EXPECT_EQ(TextOf(dialog, kBitBtnOK), L"OK");
    EXPECT_EQ(TextOf(dialog, kBitBtnHelp), W("&Помощь"));
    EXPECT_EQ(TextOf(dialog, kBitBtn3), W("Прекра&тить"));
    // The OK button must hold the focus when the dialog opens.
    EXPECT_EQ(FocusOf(dialog), win32::FindControl(dialog, kBitBtnOK));
    // The labels read as in every window layer.
    std::vector<std::wstring> labels;
    // EnumChildWindows visits every descendant, so labels inside group boxes and pages are
    // collected as well.
    EnumChildWindows(dialog, &CollectLabel, reinterpret_cast<LPARAM>(&labels));
    // Each caption of the shared list must be found among the collected static texts; a missing
    // one is named in the failure.
    for (const char* caption : conditions_captions::kLabels)
      EXPECT_NE(std::find(labels.begin(), labels.end(), W(caption)), labels.end()) << caption;
    SYSTEMTIME date{};
    // DTM_GETSYSTEMTIME fills the SYSTEMTIME with the picker's date.
    SendMessageW(win32::FindControl(dialog, kDateEditSost), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date));
    // Year, month and day are packed into one decimal number, year * 10000 + month * 100 + day, so
    // one comparison checks all three.
    EXPECT_EQ(date.wYear * 10000 + date.wMonth * 100 + date.wDay, 20100331);
    // The second page shows the stored requisites and the kind of amounts.
    ClickTab(win32::FindControl(dialog, kPageControl), 1);
    // After the tab switch the second page's controls are visible and the first page's are hidden.
    EXPECT_TRUE(Shown(dialog, kEditKodFirm));
    EXPECT_FALSE(Shown(dialog, kComboBoxMes));
    EXPECT_EQ(TextOf(dialog, kEditKodFirm), L"K123");
    EXPECT_NE(TextOf(dialog, kRxDBLookupComboIspList).find(W("Алименты")), std::wstring::npos);
    // rfind with position 0 can only match at the start, so this checks that the text begins with
    // "2 - ".
    EXPECT_EQ(TextOf(dialog, kComboBoxKodIspList).rfind(L"2 - ", 0), 0u);
    ClickTab(win32::FindControl(dialog, kPageControl), 0);
    EXPECT_TRUE(Shown(dialog, kComboBoxMes));
    // Closed lists show the name alone; the person, the bank and the
    // folder are shown whole, at 100 % and at 150 %.
    EXPECT_EQ(TextOf(dialog, kRxDBLoComVidNY), W("Исполнительный лист"));
    // The closed bank list must not show this code; the code is meant for the column of the opened
    // list only.
    EXPECT_EQ(TextOf(dialog, kRxDBLookupComboBik).find(L"044525593"), std::wstring::npos);
    // 96 and 144 dpi stand for 100 % and 150 %, and the three controls are checked at both.
    for (int dpi : {96, 144}) {
      // MoveToDpi sends WM_DPICHANGED with the current frame as the suggested rectangle, so the
      // window lays itself out again at the new DPI in place.
      MoveToDpi(dialog, dpi);
      for (int id : {kDBLookComboSpis, kRxDBLookupComboBik, kDirectoryEditBank})
        EXPECT_TRUE(ShowsWhole(win32::FindControl(dialog, id))) << id << " at " << dpi << " dpi: " << Narrow(TextOf(dialog, id));
      // Screenshots are taken only at 144 dpi; the 100 % shots follow once the window is back at
      // 96.
      if (dpi == 144) GrabPages(dialog, "conditions_salary_credit_150");
    }
    // The window returns to 96 dpi before the remaining steps, so the later shots and checks see
    // the 100 % layout.
    MoveToDpi(dialog, 96);
    GrabPages(dialog, "conditions_salary_credit");
    // A drop-down row shows the code in a column beside the name.
    HWND banks = win32::FindControl(dialog, kRxDBLookupComboBik);
    // CB_SHOWDROPDOWN opens the list straight away, without the mouse, only to measure and capture
    // it.
    SendMessageW(banks, CB_SHOWDROPDOWN, TRUE, 0);
    Pause();
    COMBOBOXINFO bankList{};
    bankList.cbSize = sizeof(bankList);
    // GetComboBoxInfo gives the drop-down list's own window, whose frame is compared with the
    // closed box's frame.
    GetComboBoxInfo(banks, &bankList);
    RECT closed{}, open{};
    GetWindowRect(banks, &closed);
    GetWindowRect(bankList.hwndList, &open);
    EXPECT_GT(open.right - open.left, closed.right - closed.left);  // room for the code beside the name
    Grab(dialog, "conditions_bank_list_open");
    // The list is closed again so the person list checks below start from a closed bank list.
    SendMessageW(win32::FindControl(dialog, kRxDBLookupComboBik), CB_SHOWDROPDOWN, FALSE, 0);
    // The person list, as long as the staff, is read only once it is used.
    HWND persons = win32::FindControl(dialog, kDBLookComboSpis);
    // Before it is used, the person list is disabled and holds a single row, the stored person.
    EXPECT_FALSE(Enabled(dialog, kDBLookComboSpis));
    EXPECT_EQ(SendMessageW(persons, CB_GETCOUNT, 0, 0), 1);
    const std::wstring person = TextOf(dialog, kDBLookComboSpis);
    EXPECT_FALSE(person.empty());
    // Choosing option index 2 of the persons group enables the list, and its rows are filled then.
    Click(dialog, kRadioGroupFilSpis + 1 + 2);
    Pause();
    EXPECT_TRUE(Enabled(dialog, kDBLookComboSpis));
    EXPECT_GT(SendMessageW(persons, CB_GETCOUNT, 0, 0), 1);
    // Filling the list keeps the person shown before, so the choice is not lost.
    EXPECT_EQ(TextOf(dialog, kDBLookComboSpis), person);
  });
}

// The window's control of a model component ("RadioGroupBik1": item 1 of
// that radio group).
int ControlId(const std::string& name) {
  using namespace win32;
  // Radio groups are named in the steps by the group's name followed by one digit, the option's
  // index.
  const std::pair<const char*, int> radios[] = {
      {"RadioGroupFilSpis", kRadioGroupFilSpis}, {"RadioGroupBik", kRadioGroupBik}, {"RadioGroupVidNY", kRadioGroupVidNY}};
  // The length check together with the prefix check accepts exactly one character after the
  // group's name, for example "RadioGroupBik1" gives kRadioGroupBik + 1 + 1.
  for (const auto& [group, id] : radios)
    if (name.size() == std::string(group).size() + 1 && name.rfind(group, 0) == 0) return id + 1 + (name.back() - '0');
  // The other components are found by their exact names in this table.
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
  // ADD_FAILURE records a failure without leaving the test, and -1 is handed on as the id.
  ADD_FAILURE() << "no control " << name;
  return -1;
}

// Plays a shared saving case on the window, as the Qt window's test does.
void Play(HWND dialog, const WindowStep& step) {
  // A page step has no control; for all other kinds the control is looked up once before the
  // switch.
  HWND control = step.kind == WindowStep::Kind::kPage ? nullptr : win32::FindControl(dialog, ControlId(step.control));
  switch (step.kind) {
    // step.page is the tab's index, 0 for the first page.
    case WindowStep::Kind::kPage: ClickTab(win32::FindControl(dialog, win32::kPageControl), step.page); break;
    case WindowStep::Kind::kClick: Click(control); break;
    case WindowStep::Kind::kChoose:
      // Pick answers false when no item holds the text or the list did not take it; the next check
      // also requires the chosen text to be shown in the box.
      EXPECT_TRUE(Pick(control, W(step.text.c_str()))) << step.control << ": " << step.text;
      EXPECT_NE(TextOf(control).find(W(step.text.c_str())), std::wstring::npos) << step.control;
      break;
    // Type selects the edit's content, deletes it with Backspace and types the new text character
    // by character.
    case WindowStep::Kind::kType: Type(control, W(step.text.c_str())); break;
    case WindowStep::Kind::kDate:
      // Year, month and day come from the step and are narrowed to the WORD fields the picker's
      // typing takes.
      TypeDate(control, static_cast<WORD>(step.year), static_cast<WORD>(step.month), static_cast<WORD>(step.day));
      break;
  }
}

TEST(Win32ConditionsWindow, SavingCasesGiveTheSettingsBothWindowsSave) {
  // Each case gets a fresh installation and freshly written settings, so what one case saved never
  // becomes the starting point of the next.
  for (const SavingCase& saving : SavingCases()) {
    // SCOPED_TRACE adds the case's name to every failure reported while this iteration runs.
    SCOPED_TRACE(saving.name);
    ConditionsInstallation setup(8);
    setup.Open("");
    std::ofstream(setup.FirmIniPath(), std::ios::binary | std::ios::trunc) << IniText(FilledSettings(setup));
    const bool ok = RunDialog(setup, saving.mode, [&](HWND dialog) {
      for (const WindowStep& step : saving.steps) Play(dialog, step);
      Grab(dialog, std::string("saving_") + saving.name);
      Key(dialog, VK_RETURN);  // OK is the default button
      // The dialog must disappear within WaitUntilHidden's default 10 s once OK has been pressed.
      EXPECT_TRUE(WaitUntilHidden(dialog));
    });
    // A case that did not save ends the test here, since the file comparison below would only
    // repeat the failure.
    ASSERT_TRUE(ok);
    // No message may have been shown while saving; on failure the first message text is printed in
    // UTF-8.
    EXPECT_TRUE(setup.ui.messages.empty()) << AnsiToUtf8(setup.ui.Texts().empty() ? "" : setup.ui.Texts()[0]);
    // The expected file is the filled settings with the case's own changes applied, the same
    // changes the Qt window's test expects for these steps.
    IniSections expected = FilledSettings(setup);
    saving.changes(expected, setup);
    // Both sides are converted to UTF-8 only so that a difference prints readably; the comparison
    // covers the whole file.
    EXPECT_EQ(AnsiToUtf8(setup.FirmIniText()), AnsiToUtf8(IniText(expected)));
  }
}

TEST(Win32ConditionsWindow, OpeningAccountsHidesTheAmountsAndEscapeStoresNothing) {
  ConditionsInstallation setup(8);
  setup.Open("");
  // The written text is kept to check, after Escape, that the file was left byte for byte as it
  // was.
  const std::string before = IniText(FilledSettings(setup));
  std::ofstream(setup.FirmIniPath(), std::ios::binary | std::ios::trunc) << before;

  using namespace win32;
  // Mode 1 is the opening-accounts variant of the dialog.
  const bool ok = RunDialog(setup, 1, [&](HWND dialog) {
    // kRadioGroupVidNY + 1 is the first option of that group, which must be hidden together with
    // its group.
    for (int hidden : std::vector<int>{kGroupBoxMes, kRadioGroupBik, kRadioGroupVidNY, kGroupBoxPPor, kGroupBoxFileName,
                       kComboBoxMes, kRadioGroupVidNY + 1})
      EXPECT_FALSE(Shown(dialog, hidden)) << hidden;
    for (int shown : std::vector<int>{kRadioGroupFilSpis, kGroupBoxReestr, kGroupBoxPath, kEditNomReestr})
      EXPECT_TRUE(Shown(dialog, shown)) << shown;
    ClickTab(win32::FindControl(dialog, kPageControl), 1);
    for (int hidden : std::vector<int>{kGroupBoxKodIspList, kGroupBoxKodFil, kLabelOpenInstrWww})
      EXPECT_FALSE(Shown(dialog, hidden)) << hidden;
    for (int shown : std::vector<int>{kGroupBoxSbB, kGroupBoxKodFirm, kEditBIK}) EXPECT_TRUE(Shown(dialog, shown)) << shown;
    ClickTab(win32::FindControl(dialog, kPageControl), 0);
    GrabPages(dialog, "conditions_opening_accounts");
    // A new number is typed before Escape, so an unchanged file proves the typed change was
    // dropped, not just never made.
    Type(win32::FindControl(dialog, kEditNomReestr), L"99");
    Key(dialog, VK_ESCAPE);
    EXPECT_TRUE(WaitUntilHidden(dialog));
  });
  // After Escape AskConditions answers false.
  EXPECT_FALSE(ok);
  EXPECT_EQ(setup.FirmIniText(), before);
}

// The free area of the screen the window stands on.
RECT WorkArea(HWND window) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  // MONITOR_DEFAULTTOPRIMARY measures a window that lies on no monitor against the primary one;
  // rcWork excludes the taskbar.
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
  return monitor.rcWork;
}

// Edges count as inside: a rectangle equal to the outer one passes.
bool Inside(const RECT& outer, const RECT& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

// Gives width x height + left + top; for example {10, 20, 110, 70} gives "100x50+10+20".
std::string Described(const RECT& r) {
  return std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + "+" + std::to_string(r.left) +
         "+" + std::to_string(r.top);
}

// The whole window within the screen's free area, and each of the controls
// shown and whole within the window's client area.
void ExpectInSight(HWND window, const std::vector<int>& controls, const std::string& where) {
  RECT frame{}, client{};
  GetWindowRect(window, &frame);
  // The window's frame must lie within the work area of its monitor; the failure shows both
  // rectangles.
  EXPECT_TRUE(Inside(WorkArea(window), frame)) << where << ": window " << Described(frame) << " on "
                                               << Described(WorkArea(window));
  GetClientRect(window, &client);
  // With two points MapWindowPoints turns the client rectangle into screen coordinates, the
  // coordinates GetWindowRect gives the controls.
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
  for (int id : controls) {
    HWND control = win32::FindControl(window, id);
    // ASSERT_NE returns only from this helper, skipping the remaining controls once one is
    // missing.
    ASSERT_NE(control, nullptr) << where << ": " << id;
    EXPECT_TRUE(IsWindowVisible(control)) << where << ": " << id;
    RECT box{};
    GetWindowRect(control, &box);
    // The whole control must lie within the client area, so a control cut off by the window's edge
    // fails even while visible.
    EXPECT_TRUE(Inside(client, box)) << where << ": " << id << " at " << Described(box) << " in "
                                     << Described(client);
  }
}

// Empty when a control of the scrolled pages lies whole in their visible
// part; else where it lies.
std::string NotSeenInPages(HWND dialog, int id) {
  // The scrolled area holding the pages' controls; its client rectangle is the part currently in
  // view.
  HWND pages = win32::FindControl(dialog, win32::kPages);
  RECT room{}, box{};
  GetClientRect(pages, &room);
  GetWindowRect(win32::FindControl(dialog, id), &box);
  // The control's screen rectangle is mapped into the pages' client coordinates so both rectangles
  // share one origin.
  MapWindowPoints(nullptr, pages, reinterpret_cast<POINT*>(&box), 2);
  COMBOBOXINFO list{};
  list.cbSize = sizeof(list);
  // For a combo box only the top row counts: the bottom is set to the item area's bottom below the
  // box's top, so a taller window rectangle is not held against it.
  if (GetComboBoxInfo(win32::FindControl(dialog, id), &list)) box.bottom = box.top + list.rcItem.bottom;
  // An empty result means in view; callers compare with "" so a failure prints where the control
  // lies.
  if (Inside(room, box)) return {};
  return std::to_string(id) + " at " + Described(box) + " in " + Described(room);
}

// Tab, as a person presses it, until the control has the focus.
bool TabTo(HWND dialog, HWND control) {
  // At most 60 presses, each waiting 150 ms in Key, so a control never reached costs about nine
  // seconds before false is returned.
  for (int i = 0; i < 60 && FocusOf(dialog) != control; ++i) Key(dialog, VK_TAB);
  return FocusOf(dialog) == control;
}

TEST(Win32ConditionsWindow, FitsTheScreenWithItsButtonsInSightAndThePagesScrollBothWays) {
  ConditionsInstallation setup(8);
  setup.Open("");
  IniSections stored = FilledSettings(setup);
  // A long folder: the right column is wider than a small screen at 150 %.
  SetKey(stored, "BankAlfa", "sPathBank", "C:\\Bank\\Exchange\\For the salary project of the organisation\\2010");
  std::ofstream(setup.FirmIniPath(), std::ios::binary | std::ios::trunc) << IniText(stored);

  using namespace win32;
  // The three buttons must stay in sight at every DPI tried.
  const std::vector<int> buttons = {kBitBtnOK, kBitBtnHelp, kBitBtn3};
  RunDialog(setup, 0, [&](HWND dialog) {
    // The bank item of the card account choice says what it stands for.
    EXPECT_EQ(TextOf(dialog, kRadioGroupBik + 1 + 1), W("по БИКу банка"));
    // The run's own DPI comes first, then 144 and 120; at a scale of 100 that is 96, 144, 120.
    for (int dpi : {96 * ScreenScale() / 100, 144, 120}) {
      MoveToDpi(dialog, dpi);
      const std::string where = std::to_string(dpi) + " dpi";
      ExpectInSight(dialog, buttons, where);
      HWND pages = FindControl(dialog, kPages);
      ASSERT_NE(pages, nullptr);
      // Scrolled down, the last control of the left column is seen; scrolled
      // right too, the folder's button at the right edge; back at the start,
      // the first controls.
      SendMessageW(pages, WM_VSCROLL, SB_BOTTOM, 0);
      Pause();
      EXPECT_EQ(NotSeenInPages(dialog, kBitBtnViewGroupYd), "") << where;
      // Scrolled to the far right as well, the folder's browse button at the right edge must be in
      // view.
      SendMessageW(pages, WM_HSCROLL, SB_BOTTOM, 0);
      Pause();
      EXPECT_EQ(NotSeenInPages(dialog, kDirectoryEditBankButton), "") << where;
      if (dpi == 144) Grab(dialog, "conditions_fit_150_scrolled");
      // Both scroll positions go back to the start before the first controls are checked.
      SendMessageW(pages, WM_VSCROLL, SB_TOP, 0);
      SendMessageW(pages, WM_HSCROLL, SB_TOP, 0);
      Pause();
      // The persons group and its first option must be in view at the start.
      for (int id : std::vector<int>{kRadioGroupFilSpis, kRadioGroupFilSpis + 1})
        EXPECT_EQ(NotSeenInPages(dialog, id), "") << where;
      // Tab to a control out of sight brings it into view.
      EXPECT_TRUE(TabTo(dialog, FindControl(dialog, kDirectoryEditBank))) << where;
      EXPECT_EQ(NotSeenInPages(dialog, kDirectoryEditBank), "") << where;
      ClickTab(FindControl(dialog, kPageControl), 1);
      // The closed list of the kind of amounts shows its item whole.
      EXPECT_TRUE(ShowsWhole(FindControl(dialog, kComboBoxKodIspList))) << where;
      if (dpi == 144) Grab(dialog, "conditions_fit_150_page2");
      ClickTab(FindControl(dialog, kPageControl), 0);
      // The focus goes back to OK so each DPI's round starts from the same focus.
      SetFocus(FindControl(dialog, kBitBtnOK));
      Pause();
      if (dpi == 144) Grab(dialog, "conditions_fit_150");
    }
  });
}

TEST(Win32ConditionsWindow, OpeningAccountsIsAsSmallAsWhatItShows) {
  ConditionsInstallation setup(8);
  setup.Open("");
  std::ofstream(setup.FirmIniPath(), std::ios::binary | std::ios::trunc) << IniText(FilledSettings(setup));
  using namespace win32;
  int heights[2] = {};
  // Each mode opens the dialog once on the same installation, recording its client height.
  for (int mode : {0, 1})
    RunDialog(setup, mode, [&](HWND dialog) {
      // The heights are compared at 96 dpi, so both modes are measured at the same scale.
      MoveToDpi(dialog, 96);
      RECT client{};
      GetClientRect(dialog, &client);
      // A client rectangle starts at 0, so its bottom is the client height.
      heights[mode] = client.bottom;
      ExpectInSight(dialog, {kBitBtnOK, kBitBtnHelp, kBitBtn3}, "mode " + std::to_string(mode));
      // Nothing of what the variant shows is out of sight: no scrolling (on
      // a screen of 96 dpi; one of 144 dpi made to stand for it keeps its
      // larger frame and scroll bars).
      if (ScreenScale() == 100) {
        EXPECT_EQ(NotSeenInPages(dialog, kGroupBoxPath), "") << mode;
        ClickTab(FindControl(dialog, kPageControl), 1);
        EXPECT_EQ(NotSeenInPages(dialog, kEditBIK), "") << mode;
        EXPECT_EQ(NotSeenInPages(dialog, kEditKodFirm), "") << mode;
        ClickTab(FindControl(dialog, kPageControl), 0);
      }
      // Only the opening-accounts variant is captured, as the compact one.
      if (mode == 1) GrabPages(dialog, "conditions_opening_accounts_compact");
    });
  // The full dialog is 540 pixels high; the opening-accounts one must lie between 300 and 540 * 3
  // / 4 = 405.
  EXPECT_EQ(heights[0], 540);
  EXPECT_LT(heights[1], 540 * 3 / 4);
  EXPECT_GT(heights[1], 300);
}

TEST(Win32ConditionsWindow, AFailedCheckKeepsTheWindowOpenAndTheClearButtonEmptiesTheList) {
  ConditionsInstallation setup(8);
  setup.Open("");
  using namespace win32;
  const bool ok = RunDialog(setup, 0, [&](HWND dialog) {
    // Option index 1 of the bank choice enables the bank list, while no bank is picked yet.
    Click(dialog, kRadioGroupBik + 1 + 1);
    EXPECT_TRUE(Enabled(dialog, kRxDBLookupComboBik));
    // With no bank picked the check fails: the window stays open and the UI stub records the
    // message checked at the end.
    Click(dialog, kBitBtnOK);
    EXPECT_TRUE(IsWindowVisible(dialog));
    ClickTab(win32::FindControl(dialog, kPageControl), 1);
    // This button on the second page empties the list of kinds, leaving its text empty.
    Click(dialog, kSpeedButton1);
    EXPECT_EQ(TextOf(dialog, kRxDBLookupComboIspList), L"");
    ClickTab(win32::FindControl(dialog, kPageControl), 0);
    // Pick chooses the first bank whose text contains the given word, through the mouse and keys.
    EXPECT_TRUE(Pick(win32::FindControl(dialog, kRxDBLookupComboBik), W("СБЕРБАНК")));
    // Now the check passes and the dialog closes.
    Click(dialog, kBitBtnOK);
    EXPECT_TRUE(WaitUntilHidden(dialog));
  });
  EXPECT_TRUE(ok);
  // Exactly one message was shown, the failed check's; the second OK adds none.
  EXPECT_EQ(setup.ui.Texts(), std::vector<Cp1251String>{Win1251("Банк не выбран")});
  // The whole INI line is sought, key, stored code of bank 1 and CRLF, so a longer or partial
  // value does not match.
  EXPECT_NE(setup.FirmIniText().find("sBikMan=" + StoredBankCode(BankCode(setup.installation, 1)) + "\r\n"),
            std::string::npos)
      << setup.FirmIniText();
}

// The keyboard as on Russian Windows: a failed check's control gets the
// focus; Alt+letters reach groups and pages; the arrows choose within an
// option group, whose chosen option is its Tab stop; the kinds button works
// only with "Несколько".
TEST(Win32ConditionsWindow, KeyboardReachesEveryChoiceAndAFailedCheckFocusesItsControl) {
  ConditionsInstallation setup(8);
  // The settings choose option 1 of the persons group and leave the shop empty, which makes OK's
  // check fail.
  setup.Open("[Main]\r\niFilSpis=1\r\nsShop=\r\n");
  using namespace win32;
  // WM_SYSCHAR with bit 29 of lParam set is a character typed with Alt held, posted to the focused
  // control as the keyboard would deliver it.
  auto altLetter = [](HWND dialog, wchar_t letter) {
    PostMessageW(FocusOf(dialog), WM_SYSCHAR, letter, 1 << 29);
    Pause(150ms);
  };
  // Reads WS_TABSTOP from the control's style.
  auto tabStop = [](HWND dialog, int id) { return (GetWindowLongPtrW(win32::FindControl(dialog, id), GWL_STYLE) & WS_TABSTOP) != 0; };
  RunDialog(setup, 0, [&](HWND dialog) {
    // Only the chosen option, index 1 as stored, is a Tab stop of its group.
    EXPECT_TRUE(tabStop(dialog, kRadioGroupFilSpis + 1 + 1));
    EXPECT_FALSE(tabStop(dialog, kRadioGroupFilSpis + 1 + 0));
    // OK with the shop empty fails the check, so the window stays and the focus goes to the shop
    // list.
    Click(dialog, kBitBtnOK);
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(FocusOf(dialog), win32::FindControl(dialog, kDBLooComShop));

    altLetter(dialog, L'\x0437');  // з: "Путь &записи файла"
    EXPECT_EQ(FocusOf(dialog), win32::FindControl(dialog, kDirectoryEditBank));
    altLetter(dialog, L'\x043B');  // л: "Выбор &лиц", at its chosen option
    EXPECT_EQ(FocusOf(dialog), win32::FindControl(dialog, kRadioGroupFilSpis + 1 + 1));
    // Down moves the choice, the focus and the Tab stop together to the next option, index 2.
    Key(dialog, VK_DOWN);
    EXPECT_TRUE(IsChecked(dialog, kRadioGroupFilSpis + 1 + 2));
    EXPECT_EQ(FocusOf(dialog), win32::FindControl(dialog, kRadioGroupFilSpis + 1 + 2));
    EXPECT_TRUE(tabStop(dialog, kRadioGroupFilSpis + 1 + 2));
    EXPECT_FALSE(tabStop(dialog, kRadioGroupFilSpis + 1 + 1));
    // Two Ups from index 2 reach the first option, index 0.
    Key(dialog, VK_UP);
    Key(dialog, VK_UP);
    EXPECT_TRUE(IsChecked(dialog, kRadioGroupFilSpis + 1 + 0));

    // The kinds button is enabled only while option index 2 of its group is chosen.
    EXPECT_FALSE(Enabled(dialog, kBitBtnViewGroupYd));
    Click(dialog, kRadioGroupVidNY + 1 + 2);
    EXPECT_TRUE(Enabled(dialog, kBitBtnViewGroupYd));
    Click(dialog, kRadioGroupVidNY + 1 + 0);
    EXPECT_FALSE(Enabled(dialog, kBitBtnViewGroupYd));

    altLetter(dialog, L'\x0434');  // д: the page "&Дополнительные реквизиты"
    EXPECT_TRUE(Shown(dialog, kEditOtdBank));
    altLetter(dialog, L'\x0431');  // б: "Реквизиты &банка"
    EXPECT_EQ(FocusOf(dialog), win32::FindControl(dialog, kEditOtdBank));
    Grab(dialog, "keyboard_page2");
    altLetter(dialog, L'\x0443');  // у: the page "&Условия подготовки"
    EXPECT_TRUE(Shown(dialog, kEditNomReestr));
  });
  // Only the failed check's message was shown during the whole run.
  EXPECT_EQ(setup.ui.Texts(), std::vector<Cp1251String>{Win1251("Отдел не выбран")});
}

TEST(Win32ConditionsWindow, HelpKeyAndButtonAskForTheDialogsTopic) {
  ConditionsInstallation setup(8);
  setup.Open("");
  RunDialog(setup, 0, [&](HWND dialog) {
    // F1 and the Help button must each ask once for the dialog's topic, giving the two entries
    // checked below.
    Key(dialog, VK_F1);
    Click(dialog, win32::kBitBtnHelp);
    // This button closes the dialog without saving.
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
  // The staff is grown to 100,000 before the dialog opens, so the person list has that many rows
  // to take.
  GrowStaff(setup.installation, kStaff);
  setup.Open("", kStaff / 2);
  RunDialog(setup, 0, [&](HWND dialog) {
    using namespace win32;
    HWND persons = win32::FindControl(dialog, kDBLookComboSpis);
    const std::wstring person = TextOf(dialog, kDBLookComboSpis);
    EXPECT_FALSE(person.empty());
    // The fill and the drop-down are timed and printed only; no limit is asserted on the times.
    const auto started = std::chrono::steady_clock::now();
    Click(dialog, kRadioGroupFilSpis + 1 + 2);
    Pause();
    ASSERT_TRUE(Enabled(dialog, kDBLookComboSpis));
    const auto count = static_cast<int>(SendMessageW(persons, CB_GETCOUNT, 0, 0));
    // At least 90,000 rows must be in the list, nine tenths of the staff.
    EXPECT_GE(count, kStaff - kStaff / 10);
    std::cout << "the list of " << count << " filled in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count()
              << " ms" << std::endl;
    EXPECT_EQ(TextOf(dialog, kDBLookComboSpis), person);
    const auto opening = std::chrono::steady_clock::now();
    SendMessageW(persons, CB_SHOWDROPDOWN, TRUE, 0);
    std::cout << "the drop-down opened in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - opening).count()
              << " ms" << std::endl;
    EXPECT_TRUE(SendMessageW(persons, CB_GETDROPPEDSTATE, 0, 0));
    SendMessageW(persons, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_EQ(TextOf(dialog, kDBLookComboSpis), person);
    // An item's text, as a list of strings gives it.
    const auto chosen = static_cast<WPARAM>(SendMessageW(persons, CB_GETCURSEL, 0, 0));
    std::wstring item(static_cast<size_t>(SendMessageW(persons, CB_GETLBTEXTLEN, chosen, 0)) + 1, L'\0');
    item.resize(static_cast<size_t>(SendMessageW(persons, CB_GETLBTEXT, chosen, reinterpret_cast<LPARAM>(item.data()))));
    EXPECT_EQ(item, person);
    // An index one past the last row must answer CB_ERR, as a list of strings does.
    EXPECT_EQ(SendMessageW(persons, CB_GETLBTEXTLEN, static_cast<WPARAM>(count), 0), CB_ERR);
    // Opened, then Escape: the list closes and the dialog stays.
    SetFocus(persons);
    RECT box{};
    GetClientRect(persons, &box);
    // A point 6 pixels in from the right edge at half the height lies on the drop-down arrow.
    const LPARAM arrow = MAKELPARAM(box.right - 6, box.bottom / 2);
    PostMessageW(persons, WM_LBUTTONDOWN, MK_LBUTTON, arrow);
    PostMessageW(persons, WM_LBUTTONUP, 0, arrow);
    // The messages are posted, so the 300 ms give the window's thread time to open the list.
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
    // substr(0, 1) compares just the first letters of the two names.
    EXPECT_EQ(next.substr(0, 1), person.substr(0, 1));
    // Opened by the keyboard, the keys walk the drop-down and Enter picks
    // the marked row; a click on a row picks that row.
    auto rowText = [&](int row) {
      std::wstring text(static_cast<size_t>(SendMessageW(persons, CB_GETLBTEXTLEN, row, 0)) + 1, L'\0');
      text.resize(static_cast<size_t>(SendMessageW(persons, CB_GETLBTEXT, row, reinterpret_cast<LPARAM>(text.data()))));
      return text;
    };
    const int at = static_cast<int>(SendMessageW(persons, CB_GETCURSEL, 0, 0));
    ASSERT_GT(at, 0);
    // F4 opens the drop-down from the keyboard.
    Key(dialog, VK_F4);
    EXPECT_TRUE(SendMessageW(persons, CB_GETDROPPEDSTATE, 0, 0));
    Key(dialog, VK_UP);
    Key(dialog, VK_UP);
    EXPECT_EQ(TextOf(dialog, kDBLookComboSpis), next);  // marked, not yet picked
    Key(dialog, VK_RETURN);
    EXPECT_FALSE(SendMessageW(persons, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_TRUE(IsWindowVisible(dialog));
    // Two Ups from the row reached by the letter mark the row two above, and Enter picks it.
    EXPECT_EQ(SendMessageW(persons, CB_GETCURSEL, 0, 0), at - 2);
    EXPECT_EQ(TextOf(dialog, kDBLookComboSpis), rowText(at - 2));
    PostMessageW(persons, WM_LBUTTONDOWN, MK_LBUTTON, arrow);
    PostMessageW(persons, WM_LBUTTONUP, 0, arrow);
    // The opened drop-down is a top-level list view of this process, so WaitForWindow finds it by
    // its class.
    HWND dropDown = WaitForWindow(WC_LISTVIEWW);
    ASSERT_NE(dropDown, nullptr);
    RECT first{};
    // On input LVM_GETITEMRECT reads from left which part of the item to measure; LVIR_BOUNDS asks
    // for the whole row.
    first.left = LVIR_BOUNDS;
    // The first row in view, the one the click below lands on.
    const int top = static_cast<int>(SendMessageW(dropDown, LVM_GETTOPINDEX, 0, 0));
    ASSERT_TRUE(SendMessageW(dropDown, LVM_GETITEMRECT, static_cast<WPARAM>(top), reinterpret_cast<LPARAM>(&first)));
    // 20 pixels into the row and halfway down it, well inside the row.
    const LPARAM point = MAKELPARAM(first.left + 20, (first.top + first.bottom) / 2);
    PostMessageW(dropDown, WM_LBUTTONDOWN, MK_LBUTTON, point);
    PostMessageW(dropDown, WM_LBUTTONUP, 0, point);
    Pause(300ms);
    EXPECT_FALSE(SendMessageW(persons, CB_GETDROPPEDSTATE, 0, 0));
    // The click picks the row under it and closes the drop-down.
    EXPECT_EQ(SendMessageW(persons, CB_GETCURSEL, 0, 0), top);
    EXPECT_EQ(TextOf(dialog, kDBLookComboSpis), rowText(top));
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
        // The topics list is a direct child of the help window, so GetDlgItem finds it.
        HWND topics = GetDlgItem(window, win32::kHelpTopics);
        // More than five topics must be listed.
        EXPECT_GT(SendMessageW(topics, LB_GETCOUNT, 0, 0), 5);
        const auto chosen = static_cast<WPARAM>(SendMessageW(topics, LB_GETCURSEL, 0, 0));
        // The length plus one leaves room for the terminator; the string is cut back to the length
        // LB_GETTEXT returns.
        std::wstring title(static_cast<size_t>(SendMessageW(topics, LB_GETTEXTLEN, chosen, 0)) + 1, L'\0');
        title.resize(static_cast<size_t>(SendMessageW(topics, LB_GETTEXT, chosen, reinterpret_cast<LPARAM>(title.data()))));
        EXPECT_EQ(title, W("Окно условий подготовки"));
        // The text of the chosen topic must contain the question of the dialog's section.
        EXPECT_NE(TextOf(window, win32::kHelpText).find(W("Подготовить файл с данными?")), std::wstring::npos);
        RECT frame{};
        GetWindowRect(window, &frame);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        // MONITOR_DEFAULTTONEAREST measures against the monitor closest to the window.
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
        // ShowHelp runs while the driver checks and closes the window; 0 gives WhileDriving a
        // value.
        screen.ShowHelp(kConditionsHelpContext);
        return 0;
      });
}

// Work over the employees, counted as the core counts it: the window comes
// after about a second, shows the task and the count in Russian with the
// bar, and its "Отмена" stops the work; the window goes with the work.
TEST(Win32Progress, ShownAfterASecondAndCancelStopsTheWork) {
  using namespace win32;
  constexpr long long kTotal = 200000;
  // The manual clock moves only by Advance, so "after a second" is counted in its steps, not in
  // real time.
  test::ManualProgressClock clock;
  Win32UserInterface ui;
  // The UI's progress window reads this clock to decide when to appear.
  ui.SetProgressClock(clock);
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
        // PBM_GETRANGE with FALSE returns the range's upper limit.
        maximum = SendMessageW(win32::FindControl(window, kProgressBar), PBM_GETRANGE, FALSE, 0);
        position = SendMessageW(win32::FindControl(window, kProgressBar), PBM_GETPOS, 0, 0);
        Grab(window, "progress");
        // Pressing Cancel must stop the work on the other thread.
        Click(window, kProgressCancel);
      },
      [&] {
        const auto start = clock.Now();
        // A real-time deadline of 30 s bounds the waiting loop in case Cancel never arrives.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        try {
          ProgressCounter counter(&ui, Win1251("Подготовка отчета"), kTotal);
          for (long long record = 0; record < kTotal; ++record) {
            counter.Step();
            reached = counter.Done();
            // Only every 64th record advances the clock: after record 64 * k the clock stands at
            // (k + 1) * 10 ms.
            if (record % 64 != 0) continue;
            clock.Advance(std::chrono::milliseconds(10));  // 64 records read in a hundredth of a second
            const bool shown = FindWindowW(kProgressWindowClass, nullptr) != nullptr;
            // The window must not show before 800 ms; at (k + 1) * 10 < 800 that covers records up
            // to 64 * 78 = 4992.
            if (clock.Now() - start < std::chrono::milliseconds(800)) shownEarly = shownEarly || shown;
            // Once the window stands, the work waits for the person's input
            // (answering it) rather than running to its end first.
            while (shown && std::chrono::steady_clock::now() < deadline) {
              // With no handles MsgWaitForMultipleObjects waits up to 100 ms for any message to
              // this thread.
              MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
              ProgressCounter::StillWorking();
            }
          }
        } catch (const CancelledError&) {
          // The cancel reaches this thread as CancelledError thrown out of the counter's calls.
          cancelled = true;
        }
        // The counter's scope has ended here, and the window must be gone with it.
        goneAfter = FindWindowW(kProgressWindowClass, nullptr) == nullptr;
        return 0;
      });
  EXPECT_FALSE(shownEarly);
  EXPECT_TRUE(cancelled) << "the work ran to its end at " << reached;
  EXPECT_LT(reached, kTotal);
  EXPECT_TRUE(goneAfter);
  EXPECT_EQ(caption, W("Подготовка"));
  EXPECT_EQ(cancel, W("Отмена"));
  // The label must begin with the task and the count's lead-in on a second line.
  EXPECT_EQ(label.rfind(W("Подготовка отчета\nОбработано сотрудников: "), 0), 0u) << Narrow(label);
  // The total of 200,000 is written with a no-break space between the thousands.
  EXPECT_NE(label.find(W(" из 200\u00A0000")), std::wstring::npos) << Narrow(label);
  // The bar's range is the total number of records.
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
        HWND list = win32::FindControl(window, win32::kMarkItemsList);
        EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
        // A click on the first box clears it, a space on the second marks it.
        ListView_SetCheckState(list, 0, FALSE);
        // Row 1 is selected and focused so that the Space below toggles its box.
        ListView_SetItemState(list, 1, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
        SetFocus(list);
        Key(window, VK_SPACE);
        Grab(window, "mark_items");
        // OK returns the marks as they stand after the two changes.
        Click(window, IDOK);
      },
      [&] { return win32::RunMarkItemsWindow(MarkList(Win1251("Виды удержаний"), items, {true, false, true}), nullptr); });
  ASSERT_TRUE(marked.has_value());
  // The first box was cleared by the driver and the third kept its mark.
  EXPECT_EQ(marked->at(0), false);
  EXPECT_EQ(marked->at(2), true);

  auto cancelled = WhileDriving(
      [&] {
        HWND window = WaitForWindow(win32::kMarkItemsWindowClass);
        ASSERT_NE(window, nullptr);
        Key(window, VK_ESCAPE);
      },
      [&] { return win32::RunMarkItemsWindow(MarkList(Win1251("Виды"), items, {}), nullptr); });
  // Escape answers no value at all, so nothing is taken from the list.
  EXPECT_FALSE(cancelled.has_value());
}

WrongAccounts ManyWrongAccounts(int count) {
  WrongAccounts accounts;
  // The heading carries the row count, as the window's caption does.
  accounts.heading = Win1251("Банк не зачислит зарплату на эти счета и вернет ее (") + std::to_string(count) +
                     Win1251(" сотрудников):");
  accounts.advice = Win1251("Исправьте счета в программе расчета зарплаты; чтобы не готовить файл с ними, ответьте \"Нет\".");
  accounts.rows.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    accounts.rows.push_back({Win1251("Сотрудникова Александра ") + std::to_string(i), std::to_string((i * 7919) % count + 1),
                             "4081781009876543" + std::to_string(1000 + i % 9000),
                             Win1251("контрольный разряд не сходится с БИК 044525225")});
  return accounts;
}

// Whole inside the work area of its monitor.
void ExpectInsideWorkArea(HWND window) {
  RECT frame{};
  GetWindowRect(window, &frame);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  // A window lying on no monitor is measured against the primary monitor's work area.
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info);
  EXPECT_GE(frame.left, info.rcWork.left);
  EXPECT_GE(frame.top, info.rcWork.top);
  EXPECT_LE(frame.right, info.rcWork.right);
  EXPECT_LE(frame.bottom, info.rcWork.bottom);
}

std::wstring CellText(HWND list, int row, int column) {
  // Cell texts are read into 256 characters; a longer text would come back cut.
  wchar_t text[256] = {};
  ListView_GetItemText(list, row, column, text, 256);
  return text;
}

std::wstring ColumnTitleText(HWND list, int column) {
  wchar_t text[128] = {};
  LVCOLUMNW item{};
  item.mask = LVCF_TEXT;
  item.pszText = text;
  // The title is read into 128 characters through LVCF_TEXT alone.
  item.cchTextMax = 128;
  ListView_GetColumn(list, column, &item);
  return text;
}

TEST(Win32WrongAccounts, AHundredThousandRowsOpenSortAndAnswer) {
  const WrongAccounts accounts = ManyWrongAccounts(100000);
  // The window is run twice: once answered with OK after the checks, once with Escape.
  for (bool prepare : {true, false}) {
    const bool answer = WhileDriving(
        [&] {
          HWND window = WaitForWindow(win32::kWrongAccountsWindowClass);
          ASSERT_NE(window, nullptr);
          // The caption carries the number of employees.
          EXPECT_EQ(TextOf(window), W("Неверные лицевые счета (сотрудников: 100000)"));
          ExpectInsideWorkArea(window);
          HWND list = GetDlgItem(window, win32::kWrongAccountsList);
          // The list must report all 100,000 rows.
          EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 100000);
          EXPECT_EQ(ColumnTitleText(list, 3), W("Что неверно"));
          EXPECT_EQ(TextOf(window, win32::kWrongAccountsQuestion), W("Подготовить файл с данными?"));
          EXPECT_TRUE(ShowsWhole(GetDlgItem(window, win32::kWrongAccountsQuestion)));
          EXPECT_EQ(CellText(list, 0, 0), W("Сотрудникова Александра 0"));
          EXPECT_EQ(CellText(list, 99999, 0), W("Сотрудникова Александра 99999"));
          RECT client{};
          GetClientRect(window, &client);
          // Each of the four buttons must be visible, show its text whole and lie inside the
          // client area.
          for (int id : {win32::kWrongAccountsSave, win32::kWrongAccountsPrint, IDOK, IDCANCEL}) {
            HWND button = GetDlgItem(window, id);
            EXPECT_TRUE(IsWindowVisible(button)) << id;
            EXPECT_TRUE(ShowsWhole(button)) << id;
            RECT place{};
            GetWindowRect(button, &place);
            // The button's screen rectangle is mapped into the window's client coordinates for the
            // comparison with the client rectangle.
            MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
            EXPECT_LE(place.right, client.right) << id;
            EXPECT_LE(place.bottom, client.bottom) << id;
          }
          // The second run stops here: Escape must answer false.
          if (!prepare) {
            Key(window, VK_ESCAPE);
            return;
          }
          Grab(window, "wrong_accounts");
          // A click on the personnel number's title sorts by it; another turns it round.
          HWND titles = ListView_GetHeader(list);
          RECT title{};
          // The header item of column 1, the personnel number, whose middle is clicked.
          Header_GetItemRect(titles, 1, &title);
          const LPARAM at = MAKELPARAM((title.left + title.right) / 2, (title.top + title.bottom) / 2);
          for (int click = 0; click < 2; ++click) {
            SendMessageW(titles, WM_LBUTTONDOWN, MK_LBUTTON, at);
            SendMessageW(titles, WM_LBUTTONUP, 0, at);
            Pause(150ms);
            // The first click sorts upward, so the top row holds 1; the second turns the order
            // round, so it holds 100000.
            EXPECT_EQ(CellText(list, 0, 1), click == 0 ? L"1" : L"100000") << click;
          }
          Grab(window, "wrong_accounts_sorted");
          // OK answers true, to prepare the file.
          Click(window, IDOK);
        },
        [&] { return win32::RunWrongAccountsWindow(accounts, nullptr); });
    EXPECT_EQ(answer, prepare);
  }
}

// The changed data in the window of the wrong accounts: its own caption,
// rows, last column and question; "Подготовить реестр заново" answers yes,
// "Остановить без файла" and Escape no.
TEST(Win32WrongAccounts, ChangedDataAskWhetherToPrepareTheRegisterAgain) {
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
  // A notice is set on the data, though no check below reads it.
  changes.notice = Win1251("notice");
  struct Case {
    // The case's button id, as the existing note says; the constructor lists OK, Cancel and Escape
    // in that order.
    int answer;  // the button pressed, or 0 for Escape
    bool again;
  };
  // Three cases: OK answers true, Cancel and Escape false.
  for (const Case& c : {Case{IDOK, true}, Case{IDCANCEL, false}, Case{0, false}}) {
    const bool again = WhileDriving(
        [&] {
          HWND window = WaitForWindow(win32::kWrongAccountsWindowClass);
          ASSERT_NE(window, nullptr);
          EXPECT_EQ(TextOf(window), W("Данные изменились после подготовки реестра (сотрудников: 4)"));
          ExpectInsideWorkArea(window);
          // The explanation joins the heading and the advice with a line break.
          EXPECT_EQ(TextOf(window, win32::kWrongAccountsExplanation),
                    W("После подготовки реестра изменились данные 4 сотрудников:\n"
                      "Реестр больше не совпадает с файлом начислений."));
          EXPECT_EQ(TextOf(window, win32::kWrongAccountsQuestion), W("Подготовить реестр заново?"));
          EXPECT_EQ(TextOf(window, IDOK), W("&Подготовить реестр заново"));
          EXPECT_EQ(TextOf(window, IDCANCEL), W("&Остановить без файла"));
          HWND list = GetDlgItem(window, win32::kWrongAccountsList);
          EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 4);
          EXPECT_EQ(ColumnTitleText(list, 3), W("Что изменилось"));
          EXPECT_EQ(CellText(list, 0, 3), W("сумма в реестре 1 000,00, сейчас 1 200,00"));
          // The third row has no account, and its cell must stay empty.
          EXPECT_EQ(CellText(list, 2, 2), L"");
          EXPECT_EQ(CellText(list, 3, 0), W("Кузнецова Анна"));
          RECT client{};
          GetClientRect(window, &client);
          for (int id : {win32::kWrongAccountsQuestion, win32::kWrongAccountsSave, IDOK, IDCANCEL}) {
            HWND control = GetDlgItem(window, id);
            EXPECT_TRUE(IsWindowVisible(control)) << id;
            EXPECT_TRUE(ShowsWhole(control)) << id;
            RECT place{};
            GetWindowRect(control, &place);
            MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
            EXPECT_LE(place.right, client.right) << id;
            EXPECT_LE(place.bottom, client.bottom) << id;
          }
          // The question stands between the table and the answers.
          RECT table{}, question{}, prepare{};
          GetWindowRect(list, &table);
          GetWindowRect(GetDlgItem(window, win32::kWrongAccountsQuestion), &question);
          GetWindowRect(GetDlgItem(window, IDOK), &prepare);
          // The question lies wholly below the table and above the answer buttons, in screen
          // coordinates.
          EXPECT_GE(question.top, table.bottom);
          EXPECT_LE(question.bottom, prepare.top);
          if (c.again) Grab(window, "changed_data");
          // A non-zero answer clicks that button; 0 falls to Escape.
          if (c.answer) Click(window, c.answer);
          else Key(window, VK_ESCAPE);
        },
        [&] { return win32::RunPrepareAgainWindow(changes, nullptr); });
    EXPECT_EQ(again, c.again) << c.answer;
  }
}

TEST(Win32WrongAccounts, TheCreatedFileIsToldWithAWayToItsFolder) {
  const std::string path = "C:\\bank\\0000012z.xml";
  WhileDriving(
      [&] {
        HWND box = WaitForWindow(win32::kFileCreatedWindowClass);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(TextOf(box), W("Информация"));
        EXPECT_EQ(TextOf(box, win32::kFileCreatedText), W("Файл с данными создан: C:\\bank\\0000012z.xml"));
        // The box offers a button that opens the file's folder besides OK.
        EXPECT_EQ(TextOf(box, win32::kFileCreatedOpenFolder), W("Открыть папку"));
        EXPECT_EQ(TextOf(box, IDOK), W("ОК"));
        for (int id : {win32::kFileCreatedOpenFolder, IDOK}) EXPECT_TRUE(ShowsWhole(GetDlgItem(box, id))) << id;
        ExpectInsideWorkArea(box);
        Grab(box, "file_created");
        Key(box, VK_ESCAPE);
        EXPECT_TRUE(WaitUntilHidden(box));
      },
      [&] {
        // RunFileCreatedBox returns nothing here, so the run lambda returns true to give
        // WhileDriving a value.
        win32::RunFileCreatedBox(Win1251("Файл с данными создан: ") + path, path, nullptr);
        return true;
      });
}

// Three pages of boxes: framed, bold, turned, right-aligned.
PreparedReport SampleReport() {
  // Each page holds one title, five rows of two cells and one turned text: twelve texts.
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
      // Each row lies 24 units below the one above: rows begin at 120, 144, 168, 192 and 216.
      cell.left = 60, cell.top = 120 + 24.0f * row, cell.width = 300, cell.height = 24;
      cell.fontSize = 10, cell.lineHeight = 14, cell.padding = 3, cell.frames = kFrameBox;
      cell.vertical = VerticalAlignment::Centre;
      page.Add(cell, Win1251("Иванов Иван Иванович ") + std::to_string(row + 1));
      // The amount cell copies the framed name cell and only moves it right and aligns it right.
      PreparedText amount = cell;
      amount.left = 360, amount.width = 140, amount.horizontal = HorizontalAlignment::Right;
      page.Add(amount, std::to_string(1000 * (row + 1)) + ",00");
    }
    PreparedText turned;
    turned.left = 20, turned.top = 120, turned.width = 24, turned.height = 200;
    // A rotation of 90 turns the text to run upward inside a narrow, tall box.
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
        // The preview runs modally on this thread; the driver's checks run on the second one.
        HWND window = WaitForWindow(kPreviewWindowClass);
        ASSERT_NE(window, nullptr);
        // At the first page the Previous button must be disabled.
        labels[0] = TextOf(window, kPreviewPageLabel);
        previousEnabled[0] = Enabled(window, kPreviewPrevious);
        Grab(window, "preview_page1");
        Click(window, kPreviewNext);
        labels[1] = TextOf(window, kPreviewPageLabel);
        // Page Down, VK_NEXT, moves on from page 2 to page 3.
        Key(window, VK_NEXT);
        labels[2] = TextOf(window, kPreviewPageLabel);
        nextEnabled[1] = Enabled(window, kPreviewNext);
        previousEnabled[1] = Enabled(window, kPreviewPrevious);
        // One zoom step in gives 125 %.
        Click(window, kPreviewZoomIn);
        zoom = TextOf(window, kPreviewZoomLabel);
        Click(window, kPreviewFitWidth);
        Grab(window, "preview_page3_fit_width");
        // Previous goes back from the last page to page 2.
        Click(window, kPreviewPrevious);
        labels[3] = TextOf(window, kPreviewPageLabel);
        Click(window, kPreviewClose);
        EXPECT_TRUE(WaitUntilHidden(window));
      },
      [&] {
        RunPreviewWindow(report, nullptr);
        return 0;
      });
  // The labels recorded in turn: page 1, after Next page 2, after Page Down page 3, after Previous
  // page 2 again.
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
  // 2000 is passed to the installation; its master table gives the record count used as the total.
  GrowingRegister() : setup_(2000) {
    setup_.Open("");
    // The context's UI becomes this Win32 interface, so the report module's preview is the real
    // Win32 window.
    setup_.context.ui = &ui_;
    source_.table = &setup_.catalogue->ApTSpis;
    // The number of records the source will deliver, the total the progress counts toward.
    total_ = setup_.catalogue->ApTSpis.RecordCount();
  }

  // Shows it while `drive` acts from another thread; the error it ended
  // with ("cancelled" for a stop), if any.
  std::string Show(std::function<void()> drive) {
    // The lambda answering false is passed to the module as it is.
    TDModRep module(setup_.context, source_, [] { return false; });
    // read_ goes back to 0 before each run so Read reports only this run's records.
    read_ = 0;
    return WhileDriving(std::move(drive), [&] {
      std::string error;
      try {
        ProgressCounter progress(&ui_, Win1251("Подготовка отчета"), total_);
        // Each record delivered steps the progress; every second record sleeps a millisecond, so
        // 2000 records spend about a second or more sleeping.
        source_.onRecord = [&] {
          progress.Step();
          if (++read_ % 2 == 0) Sleep(1);
        };
        // frRepPlBank is cast to the template report so its prepared pages can be read after
        // ShowReport.
        auto& form = static_cast<TemplateReport&>(module.frRepPlBank());
        form.ShowReport("unused.pdf");
        // The page count is stored only when preparation ran to its end; after a stop it stays at
        // its initial 0.
        finalPages_ = form.Prepared().pages.size();
      } catch (const CancelledError&) {
        error = "cancelled";
      } catch (const SirtaError& raised) {
        error = raised.what();
      }
      // An empty string means the report was prepared without error.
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
  // Atomic because the driver's thread reads it while this thread counts.
  std::atomic<long> read_{0};
  long total_ = 0;
  size_t finalPages_ = 0;
};

// "Страница 3 из 41" -> 41.
int PagesInLabel(const std::wstring& label) {
  // The page count follows the label's last space; a label with no space gives 0.
  const size_t of = label.rfind(L' ');
  return of == std::wstring::npos ? 0 : _wtoi(label.c_str() + of + 1);
}

// Waits up to 60 s for what the window shows to come true.
bool WaitFor(const std::function<bool()>& condition) {
  // 1200 tries, 50 ms apart, make the 60 s.
  for (int i = 0; i < 1200; ++i) {
    if (condition()) return true;
    Pause(50ms);
  }
  return false;
}

TEST(Win32Preview, FitsTheScreenAndItsButtonsWrapWhenTheWindowIsNarrowed) {
  const PreparedReport report = SampleReport();
  using namespace win32;
  const std::vector<int> buttons = {kPreviewZoomIn,  kPreviewZoomOut, kPreviewFitWidth, kPreviewPrevious,
                                    kPreviewNext,    kPreviewPrint,   kPreviewSavePdf,  kPreviewClose};
  WhileDriving(
      [&] {
        HWND window = WaitForWindow(kPreviewWindowClass);
        ASSERT_NE(window, nullptr);
        ExpectInSight(window, buttons, "opened");
        const int dpi = WindowDpi(window);
        RECT frame{};
        GetWindowRect(window, &frame);
        // The window is narrowed first to two thirds of its opened width, then to 330 pixels
        // scaled to its DPI.
        for (int width : {static_cast<int>(frame.right - frame.left) * 2 / 3, Scaled(330, dpi)}) {
          // Only the width changes: position and height are kept, and the window is neither raised
          // nor activated.
          SetWindowPos(window, nullptr, frame.left, frame.top, width, frame.bottom - frame.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
          Pause();
          ExpectInSight(window, buttons, "narrowed to " + std::to_string(width));
          // The page stands under the buttons, not over them.
          RECT page{}, exit{};
          GetWindowRect(FindControl(window, kPreviewPage), &page);
          GetWindowRect(FindControl(window, kPreviewClose), &exit);
          // The page must begin below the bottom of the Close button.
          EXPECT_GE(page.top, exit.bottom) << width;
          if (width == Scaled(330, dpi)) Grab(window, "preview_narrowed");
        }
        Click(window, kPreviewClose);
        EXPECT_TRUE(WaitUntilHidden(window));
      },
      [&] {
        RunPreviewWindow(report, nullptr);
        return 0;
      });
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
    // The number of records read at the moment the window first shows, checked later to be under a
    // third of the total.
    readAtSight = report.Read();
    firstLabel = TextOf(window, kPreviewPageLabel);
    printAtSight = Enabled(window, kPreviewPrint);
    saveAtSight = Enabled(window, kPreviewSavePdf);
    stopAtSight = Shown(window, kPreviewStop) && Enabled(window, kPreviewStop);
    barAtSight = Shown(window, kPreviewProgressBar);
    // At least three pages must exist before Next is pressed twice, so that page 3 can be reached.
    ASSERT_TRUE(WaitFor([&] { return PagesInLabel(TextOf(window, kPreviewPageLabel)) >= 3; }));
    Click(window, kPreviewNext);
    Click(window, kPreviewNext);
    Click(window, kPreviewZoomOut);
    pagedLabel = TextOf(window, kPreviewPageLabel);
    progressText = TextOf(window, kPreviewProgressLabel);
    Grab(window, "preview_growing");
    const int pagesWhenPaged = PagesInLabel(pagedLabel);
    // While the reader stays on page 3, the page count must still grow.
    grewWhilePaged = WaitFor([&] {
      const std::wstring label = TextOf(window, kPreviewPageLabel);
      return label.rfind(W("Страница 3 из "), 0) == 0 && PagesInLabel(label) > pagesWhenPaged;
    });
    // The Print button becomes enabled once the report is whole; waiting for it marks the end of
    // preparation.
    ASSERT_TRUE(WaitFor([&] { return Enabled(window, kPreviewPrint); })) << "the report never became whole";
    Pause(200ms);
    wholeLabel = TextOf(window, kPreviewPageLabel);
    printWhole = Enabled(window, kPreviewPrint);
    saveWhole = Enabled(window, kPreviewSavePdf);
    // Once whole, neither the stop button nor the bar may still show.
    progressWhole = Shown(window, kPreviewStop) || Shown(window, kPreviewProgressBar);
    Grab(window, "preview_grown");
    Click(window, kPreviewClose);
    EXPECT_TRUE(WaitUntilHidden(window));
  });
  EXPECT_EQ(error, "");
  EXPECT_EQ(report.Read(), report.Total());
  ASSERT_GT(report.FinalPages(), 20u);
  // The window must show before a third of the records have been read.
  EXPECT_LT(readAtSight, report.Total() / 3);
  EXPECT_EQ(firstLabel.rfind(W("Страница 1 из "), 0), 0u) << Narrow(firstLabel);
  // At first sight the label must count fewer than a third of the final pages.
  EXPECT_LT(PagesInLabel(firstLabel), static_cast<int>(report.FinalPages()) / 3);
  EXPECT_FALSE(printAtSight);
  EXPECT_FALSE(saveAtSight);
  EXPECT_TRUE(stopAtSight);
  EXPECT_TRUE(barAtSight);
  EXPECT_EQ(pagedLabel.rfind(W("Страница 3 из "), 0), 0u) << Narrow(pagedLabel);
  EXPECT_TRUE(grewWhilePaged);
  EXPECT_EQ(progressText.rfind(W("Подготовка отчета\nОбработано сотрудников: "), 0), 0u) << Narrow(progressText);
  EXPECT_NE(progressText.find(W(" из ")), std::wstring::npos) << Narrow(progressText);
  // The final label still shows page 3, now with the final page count.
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
  // Each case names one way to stop the preview and the action that does it.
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
      // Stopping waits until at least two pages exist, so preparation is under way.
      ASSERT_TRUE(WaitFor([&] { return PagesInLabel(TextOf(window, kPreviewPageLabel)) >= 2; }));
      c.act(window);
      // Right after the action the stop button must be greyed, unless the window is already gone.
      stopGreyed = !IsWindow(window) || !Enabled(window, kPreviewStop);
      if (std::string(c.name) == "cancel" && IsWindow(window)) Grab(window, "preview_growing_cancelled");
      EXPECT_TRUE(WaitUntilHidden(window));
    });
    // Each way of stopping ends the preparation with CancelledError.
    EXPECT_EQ(error, "cancelled");
    EXPECT_TRUE(stopGreyed);
    // Fewer than half the records may have been read by then.
    EXPECT_LT(report.Read(), report.Total() / 2);
    // No report is kept: the page count is never set after a stop.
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
  // The paper's size in tenths of a millimetre is turned into template units and doubled to
  // pixels.
  const int width = static_cast<int>(TenthsOfMillimetreToUnits(page.paperWidth) * kPixelsPerUnit);
  const int height = static_cast<int>(TenthsOfMillimetreToUnits(page.paperHeight) * kPixelsPerUnit);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  RECT all{0, 0, width, height};
  // The bitmap is filled white first, so any dark pixel found later is ink from the drawing.
  FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  std::vector<win32::DrawnLine> lines;
  // DrawReportPage draws the page at 2 pixels per unit from the origin and records every line it
  // drew.
  win32::DrawReportPage(memory, page, kPixelsPerUnit, 0, 0, &lines);
  // Ink where every line was drawn, none far outside the boxes.
  size_t inkedLines = 0;
  for (const auto& line : lines) {
    bool ink = false;
    // A turned line runs upward from its origin: its box spans x to x + across and y - along to y;
    // a plain line spans x to x + along and y to y + across.
    const int x0 = line.turned ? line.x : line.x, y0 = line.turned ? line.y - line.along : line.y;
    const int x1 = line.turned ? line.x + line.across : line.x + line.along;
    const int y1 = line.turned ? line.y : line.y + line.across;
    // The box is clipped to the bitmap, and the search stops at the first dark pixel.
    for (int y = std::max(0, y0); y < std::min(height, y1) && !ink; ++y)
      for (int x = std::max(0, x0); x < std::min(width, x1) && !ink; ++x)
        ink = GetPixel(memory, x, y) == RGB(0, 0, 0) || GetRValue(GetPixel(memory, x, y)) < 128;
    inkedLines += ink;
  }
  EXPECT_EQ(inkedLines, lines.size());
  // Twelve lines: the title, five rows of two cells and the turned text of the sample page.
  EXPECT_EQ(lines.size(), 12u);
  // The bitmap is taken out of the memory device before GetDIBits reads it, as GetDIBits requires.
  SelectObject(memory, previous);
  WriteBitmapFile(OutputDirectory() / "preview_bitmap_page1.png", memory, bitmap, width, height);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);

  std::ofstream places(OutputDirectory() / "preview_bitmap_page1.txt", std::ios::binary);
  // The places file begins with the scale, then one line per drawn line: turned flag, x, y, along,
  // across and the text in UTF-8.
  places << "pixels_per_unit " << kPixelsPerUnit << "\n";
  for (const auto& line : lines)
    places << (line.turned ? 1 : 0) << ' ' << line.x << ' ' << line.y << ' ' << line.along << ' ' << line.across
           << ' ' << AnsiToUtf8(line.text) << "\n";
  PreparedReport first;
  first.pages.push_back(page);
  // The PDF is written from a report holding only this page, so its text positions match the
  // bitmap's lines.
  WritePdf(first, (OutputDirectory() / "preview_bitmap_page1.pdf").string());
}

// The colour of a point of a window's client area as the screen shows it.
COLORREF ClientPixel(HWND window, int x, int y) {
  // The colour is read from the screen, so the window must stand on top and be painted at that
  // point.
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
  // The skin is read back from the standard skins just written into the temporary folder.
  const std::optional<Skin> skin = ReadSkinFile(skins.Path() + "Gamma2.asz");
  ASSERT_TRUE(skin.has_value());
  const COLORREF background = ToColorRef(skin->window);
  // The skin's window colour must differ from the system's button face, or a match below would
  // prove nothing.
  ASSERT_NE(background, GetSysColor(COLOR_BTNFACE));

  COLORREF checklist = 0, list = 0, preview = 0;
  WhileDriving(
      [&] {
        HWND window = WaitForWindow(kMarkItemsWindowClass);
        ASSERT_NE(window, nullptr);
        Grab(window, "mark_items_skin");
        // The point two pixels inside the client area's top-left corner gives the window's
        // background colour.
        checklist = ClientPixel(window, 2, 2);
        // The list's background is read from the list view itself, not from the screen.
        list = ListView_GetBkColor(win32::FindControl(window, kMarkItemsList));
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
  test::ManualProgressClock clock;
  // The progress window is driven here on this thread with its own manual clock, with no work
  // around it.
  ProgressWindow progress(&*skin, clock);
  const Cp1251String task = Win1251("Подготовка отчета");
  progress.Update(task, 0, 1000);
  // The clock moves 1100 ms on, past the second after which the window shows, and the next update
  // makes it appear.
  clock.Advance(std::chrono::milliseconds(1100));
  progress.Update(task, 64, 1000);
  HWND shown = FindWindowW(kProgressWindowClass, nullptr);
  ASSERT_NE(shown, nullptr);
  Grab(shown, "progress_skin");
  const COLORREF working = ClientPixel(shown, 2, 2);
  // The progress window is closed before the message box is opened.
  progress.Close();
  // A message box of the program under the same skin.
  Win32UserInterface ui;
  // The skin is applied to the user interface before the message box is shown.
  ui.ApplySkin(&*skin);
  COLORREF message = 0;
  bool messageWhole = false;
  WhileDriving(
      [&] {
        HWND box = WaitForWindow(L"#32770");
        ASSERT_NE(box, nullptr);
        Grab(box, "message_skin");
        message = ClientPixel(box, 2, 2);
        messageWhole = ShowsWhole(win32::FindControl(box, 0xFFFF));
        Key(box, VK_RETURN);
      },
      [&] {
        // An empty caption is passed; only the box's colour and text are checked.
        ui.ShowMessage(Win1251("Файл с данными подготовлен."), {}, MessageKind::Information);
        return 0;
      });

  // Every window took the skin's window colour, and the checklist's list took its base colour.
  EXPECT_EQ(checklist, background);
  EXPECT_EQ(list, ToColorRef(skin->base));
  EXPECT_EQ(preview, background);
  EXPECT_EQ(working, background);
  EXPECT_EQ(message, background);
  EXPECT_TRUE(messageWhole);  // the last letter was cut before
}

}  // namespace
}  // namespace sirta::testing
