/*
 * Reads the help text file into a book of sections. ParseHelpBook splits lines into the book's
 * title, section headings with optional help contexts, and section text converted from UTF-8.
 * LoadHelpBook finds the file by name, ignoring case. It parses the file, and on a read failure or
 * a book without sections it returns an empty book with a message naming the file.
 */
#include "ui/model/help_book.h"

#include <cstdlib>
#include <exception>

#include "common/file_utils.h"
#include "common/paths.h"
#include "common/text_utils.h"

namespace sirta {

namespace {

// rfind from position 0 can only match at the start, so this is a prefix test.
bool StartsWith(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }

// "[8] Title" -> 8 and "Title"; anything else has no context.
void SplitContext(const std::string& heading, int& context, std::string& title) {
  // "[]", non-digits and more than six digits are rejected, leaving context -1 and the whole
  // heading as title. Six digits keeps atoi within int range.
  context = -1;
  title = heading;
  if (heading.empty() || heading[0] != '[') return;
  const size_t close = heading.find(']');
  if (close == std::string::npos || close == 1) return;
  const std::string digits = heading.substr(1, close - 1);
  if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 6) return;
  context = std::atoi(digits.c_str());
  title = heading.substr(close + 1);
  while (!title.empty() && title.front() == ' ') title.erase(0, 1);
}

}  // namespace

// The first section with that context wins, and an unknown context gives 0.
size_t HelpBook::SectionFor(int helpContext) const {
  for (size_t i = 0; i < sections.size(); ++i)
    if (sections[i].context == helpContext) return i;
  return 0;
}

HelpBook ParseHelpBook(const std::string& utf8Text) {
  HelpBook book;
  std::string text = utf8Text;
  if (StartsWith(text, "\xEF\xBB\xBF")) text.erase(0, 3);  // a byte-order mark an editor may add
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // The last line needs no newline: end falls back to the text's size.
    start = end + 1;
    // CRLF files give the same lines as LF files.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Only a "# " line before any section and before any other title becomes the title. Later "# "
    // lines are section text, and lines before the first section are dropped. Every other line,
    // blanks included, is appended with "\n"; the loop after this one trims the runs of blanks.
    if (StartsWith(line, "## ")) {
      HelpSection section;
      std::string title;
      SplitContext(line.substr(3), section.context, title);
      section.title = Utf8ToAnsi(title);
      book.sections.push_back(std::move(section));
    } else if (StartsWith(line, "# ") && book.sections.empty() && book.title.empty()) {
      book.title = Utf8ToAnsi(line.substr(2));
    } else if (!book.sections.empty()) {
      book.sections.back().text += Utf8ToAnsi(line) + "\n";
    }
  }
  // Blank lines before the next heading are not part of a section.
  for (HelpSection& section : book.sections)
    while (section.text.size() >= 2 && section.text[section.text.size() - 2] == '\n') section.text.pop_back();
  // A file with no "# " line still gives the window a caption.
  if (book.title.empty()) book.title = HelpCaption();
  return book;
}

LoadedHelp LoadHelpBook(const std::string& programDir) {
  LoadedHelp loaded;
  // When no case-insensitive match exists, the exact path is read, so the failure and its message
  // name the path that was expected.
  const std::string path = WithTrailingSeparator(programDir) + kHelpFileName;
  try {
    const auto found = FindPathIgnoringCase(path);
    loaded.book = ParseHelpBook(ReadWholeFile(found ? *found : path));
    if (loaded.book.sections.empty())
      loaded.error = Win1251("Файл справки ") + path + Win1251(" пуст или поврежден.");
  } catch (const std::exception&) {
    // Any exception, from finding or from reading, gives the "not found" message.
    loaded.error = Win1251("Не найден файл справки ") + path +
                   Win1251(". Справка поставляется вместе с программой: скопируйте его в папку программы.");
  }
  // Whenever there is a message, the book is cleared, so a book without sections never reaches a
  // window.
  if (!loaded.error.empty()) loaded.book = HelpBook{};
  return loaded;
}

Cp1251String HelpCaption() { return Win1251("Справка"); }

Cp1251String NoBrowserMessage(const std::string& url) {
  return Win1251("Не удалось открыть браузер: в системе не задана программа для просмотра страниц интернета.\n"
                 "Откройте адрес инструкции в браузере сами:\n") +
         url;
}

}  // namespace sirta
