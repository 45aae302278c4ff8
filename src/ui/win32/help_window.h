#pragma once
// The program's own help window: the sections of the help book in a list,
// the chosen one's text beside it, and "Закрыть".
#include <string>

#include "ui/win32/win32_common.h"

namespace sirta {
struct HelpBook;
struct Skin;
}  // namespace sirta

namespace sirta::win32 {

inline constexpr const wchar_t* kHelpWindowClass = L"SirtaHelp";
enum HelpControl : int { kHelpTopics = 300, kHelpText = 301, kHelpClose = IDCANCEL };

// Shows the book modally, opened at the section of `helpContext`.
void RunHelpWindow(const HelpBook& book, int helpContext, HWND owner, const Skin* skin);

// The folder of the running program (Windows-1251), where its help lies.
std::string ProgramFolder();

}  // namespace sirta::win32
