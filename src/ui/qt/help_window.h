#pragma once
// The program's own help window: the sections of the help book in a list,
// the chosen one's text beside it.
#include <string>

class QWidget;

namespace sirta {

struct HelpBook;

// Shows the book modally, opened at the section of `helpContext`.
void RunQtHelpWindow(const HelpBook& book, int helpContext, QWidget* parent);

// The folder of the running program (Windows-1251), where its help lies.
std::string QtProgramFolder();

}  // namespace sirta
