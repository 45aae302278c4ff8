#pragma once
// The window of the accounts the bank would refuse on Win32 (see
// ui/model/wrong_accounts_list.h): an owner-data list view that asks for
// the rows it shows, so that a hundred thousand rows open at once; a click
// on a column's title sorts by it. The same window lists the employees whose
// data changed after the register was prepared. And the box that tells where the exchange
// file went, with a button that opens its folder.
#include "common/user_interface.h"
#include "ui/win32/win32_common.h"

namespace sirta {
struct Skin;
}  // namespace sirta

namespace sirta::win32 {

inline constexpr const wchar_t* kWrongAccountsWindowClass = L"SirtaWrongAccounts";
inline constexpr const wchar_t* kFileCreatedWindowClass = L"SirtaFileCreated";
// Control identifiers; "Подготовить файл" is IDOK, "Не готовить" IDCANCEL.
inline constexpr int kWrongAccountsList = 301;
inline constexpr int kWrongAccountsSave = 302;
inline constexpr int kWrongAccountsPrint = 303;
inline constexpr int kWrongAccountsExplanation = 304;
inline constexpr int kWrongAccountsSaved = 305;
inline constexpr int kWrongAccountsQuestion = 306;
inline constexpr int kFileCreatedOpenFolder = 311;
inline constexpr int kFileCreatedText = 312;

// Shows the window modally; true: "Подготовить файл".
bool RunWrongAccountsWindow(const WrongAccounts& accounts, HWND owner, const Skin* skin = nullptr);
// The window over the employees whose data changed after the register was
// prepared, modally; true: "Подготовить реестр заново" (IDOK).
bool RunPrepareAgainWindow(const WrongAccounts& changes, HWND owner, const Skin* skin = nullptr);

// Tells that the file is written (text), with "Открыть папку", which opens
// the folder of path on the desktop, and "ОК".
void RunFileCreatedBox(const Cp1251String& text, const std::string& path, HWND owner, const Skin* skin = nullptr);

}  // namespace sirta::win32
