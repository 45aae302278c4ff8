#pragma once
// The program's own help: a UTF-8 text file shipped beside the executable
// ("sirta-bank-help.txt"), shown by every window layer in a window of its
// own, so that help needs neither a browser nor the system's help viewer.
//
// The file is plain text: "# " begins the book's title, "## " a section;
// "## [8] Title" marks the section a help context (the dialog's
// HelpContext) opens at. Everything else is the text of the section above.
#include <string>
#include <vector>

#include "common/codepage.h"

namespace sirta {

inline constexpr const char* kHelpFileName = "sirta-bank-help.txt";

struct HelpSection {
  Cp1251String title;
  Cp1251String text;  // lines end with "\n"
  int context = -1;   // -1: no help context opens here
};

struct HelpBook {
  Cp1251String title;  // the window's caption
  std::vector<HelpSection> sections;
  // The section a help context opens at (the first one when no section
  // carries that context).
  size_t SectionFor(int helpContext) const;
};

// Reads the book from the text of the file (UTF-8).
HelpBook ParseHelpBook(const std::string& utf8Text);

// The help of the program in `programDir`: its book, or, when the file is
// missing or unreadable, the message to show instead (naming the file).
struct LoadedHelp {
  HelpBook book;
  Cp1251String error;  // empty when the book was read
};
LoadedHelp LoadHelpBook(const std::string& programDir);

// The caption of the help window and of its messages.
Cp1251String HelpCaption();
// What a window says when no browser took a web address: the address, so
// that the person can open it elsewhere.
Cp1251String NoBrowserMessage(const std::string& url);

}  // namespace sirta
