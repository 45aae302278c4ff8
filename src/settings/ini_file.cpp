#include "settings/ini_file.h"

// The file is kept as a list of lines, each with its own line ending, so that
// a write puts back every byte it does not mean to change: comments, blank
// lines, odd spacing, a last line without an ending, LF-only files.
//
// Reading follows what Windows does with such files (the payroll program
// reads them through Windows): names are compared without regard to letter
// case (Latin and Cyrillic), blanks around names and values are dropped, a
// value enclosed in a pair of double or single quotes loses them, the first
// of two equal sections or keys is the one that counts.
//
// Integers are read strictly: after the blanks are dropped, an optional sign
// and decimal digits within the 32-bit range. Anything else ("abc", "12x",
// "0x10", "1 2", empty) is not an integer and gives the default.

#include <cerrno>
#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/errors.h"
#include "common/file_system.h"
#include "common/file_writer.h"
#include "common/paths.h"
#include "common/platform.h"

namespace fs = std::filesystem;

namespace sirta {
namespace {

struct Line {
  std::string text;    // without the line ending
  std::string ending;  // "\r\n", "\n", "\r" or "" (last line of a file without one)
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string TrimBlanks(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Upper case in Windows-1251: Latin, Cyrillic А..я and Ё.
unsigned char FoldCase(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
  if (c >= 0xE0) return static_cast<unsigned char>(c - 0x20);
  if (c == 0xB8) return 0xA8;
  return c;
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(static_cast<unsigned char>(a[i])) != FoldCase(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::vector<Line> SplitLines(const std::string& content) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back({content.substr(start), ""});
      break;
    }
    size_t endingLength = (content[end] == '\r' && end + 1 < content.size() && content[end + 1] == '\n') ? 2 : 1;
    lines.push_back({content.substr(start, end - start), content.substr(end, endingLength)});
    start = end + endingLength;
  }
  return lines;
}

// The section name of a "[name]" line; nothing for other lines.
std::optional<std::string> SectionName(const std::string& line) {
  std::string trimmed = TrimBlanks(line);
  if (trimmed.empty() || trimmed.front() != '[') return std::nullopt;
  size_t close = trimmed.find(']');
  std::string name = trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  return TrimBlanks(name);
}

// The key of a "key=value" line; nothing for lines without "=".
std::optional<std::string> KeyName(const std::string& line) {
  size_t equals = line.find('=');
  if (equals == std::string::npos) return std::nullopt;
  return TrimBlanks(line.substr(0, equals));
}

std::string ValueOf(const std::string& line) {
  std::string value = TrimBlanks(line.substr(line.find('=') + 1));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return value;
}

// Where a section's lines are: its header and one past its last line.
struct SectionRange {
  size_t header = 0;
  size_t end = 0;
};

std::optional<SectionRange> FindSection(const std::vector<Line>& lines, const std::string& section) {
  for (size_t i = 0; i < lines.size(); ++i) {
    auto name = SectionName(lines[i].text);
    if (!name || !SameName(*name, section)) continue;
    size_t end = i + 1;
    while (end < lines.size() && !SectionName(lines[end].text)) ++end;
    return SectionRange{i, end};
  }
  return std::nullopt;
}

std::optional<size_t> FindKey(const std::vector<Line>& lines, const SectionRange& range, const std::string& key) {
  for (size_t i = range.header + 1; i < range.end; ++i) {
    auto name = KeyName(lines[i].text);
    if (name && SameName(*name, key)) return i;
  }
  return std::nullopt;
}

// The path as the file system has it: any letter case, either separator.
// A file that does not exist yet goes into its (resolved) directory.
std::string SettingsPath(const std::string& path) {
  if (auto found = FindPathIgnoringCase(path)) return *found;
  const std::string native = NativePath(path);
  const std::size_t slash = native.find_last_of(NativeSeparator());
  if (slash == std::string::npos) return native;
  return WithTrailingSeparator(ResolvePath(native.substr(0, slash + 1))) + native.substr(slash + 1);
}

// Nothing when there is no readable file (a directory of that name included).
std::optional<std::string> ReadFile(const std::string& diskPath) {
  std::error_code error;
  if (!fs::is_regular_file(DiskPath(diskPath), error)) return std::nullopt;
  std::ifstream in(DiskPath(diskPath), std::ios::binary);
  if (!in) return std::nullopt;
  try {
    // In pieces rather than character by character: a settings file may
    // hold megabytes and is read before every write.
    std::string content;
    std::array<char, 1 << 16> piece;
    while (in.read(piece.data(), piece.size()) || in.gcount() > 0)
      content.append(piece.data(), static_cast<std::size_t>(in.gcount()));
    if (in.bad()) return std::nullopt;
    return content;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The payroll program rewrites a settings file in place (truncates it and
// writes it again), so a read can catch it empty or cut off, and on a busy
// machine it may stay so for a while. A text that does not end with a line
// end (an empty one included) is taken only once it has stayed the same for
// a tenth of a second. Before a write, a text is also taken when two reads in
// a row end with a line end and hold the same number of lines, so that a
// file another program keeps changing (a counter, say) still settles: a part
// of the file must never be written back as the whole of it.
bool LooksComplete(const std::optional<std::string>& content) {
  return content && !content->empty() && (content->back() == '\n' || content->back() == '\r');
}

size_t LineCount(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A file that legitimately ends without a line end (or is empty) is waited
// for once; while it stays the same it is taken at once afterwards.
struct SettledText {
  std::string path;
  std::optional<std::string> content;
};

SettledText& LastSettledIncomplete() {
  static SettledText settled;
  return settled;
}

std::optional<std::string> ReadSettled(const std::string& diskPath, bool beforeWrite) {
  auto remember = [&](const std::optional<std::string>& text) {
    if (!LooksComplete(text)) LastSettledIncomplete() = SettledText{diskPath, text};
    return text;
  };
  using Clock = std::chrono::steady_clock;
  constexpr auto kStable = std::chrono::milliseconds(100);
  constexpr auto kGiveUp = std::chrono::seconds(2);
  const auto start = Clock::now();
  auto content = ReadFile(diskPath);
  if (!beforeWrite && LooksComplete(content)) return content;
  if (!LooksComplete(content) && LastSettledIncomplete().path == diskPath &&
      LastSettledIncomplete().content == content)
    return content;
  auto unchangedSince = Clock::now();
  std::optional<std::string> lastComplete;
  if (LooksComplete(content)) lastComplete = content;
  while (Clock::now() - start < kGiveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    auto again = ReadFile(diskPath);
    if (LooksComplete(again)) {
      if (!beforeWrite) return again;
      if (LooksComplete(content) && LineCount(*again) == LineCount(*content)) return again;
      lastComplete = again;
    }
    if (again != content) {
      content = std::move(again);
      unchangedSince = Clock::now();
    } else if (Clock::now() - unchangedSince >= kStable) {
      return remember(content);
    }
  }
  return lastComplete ? lastComplete : content;
}

std::optional<int> ParseInteger(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    if (value > 2147483648LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) return std::nullopt;
  return static_cast<int>(value);
}

// A file's keys, looked up by name: the first of two equal sections or keys
// counts, as FindSection and FindKey have it.
std::string FoldedName(const std::string& name) {
  std::string folded = name;
  for (auto& c : folded) c = static_cast<char>(FoldCase(static_cast<unsigned char>(c)));
  return folded;
}

struct ParsedIni {
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> sections;

  const std::string* Find(const std::string& section, const std::string& key) const {
    auto found = sections.find(FoldedName(section));
    if (found == sections.end()) return nullptr;
    auto value = found->second.find(FoldedName(key));
    return value == found->second.end() ? nullptr : &value->second;
  }
};

std::shared_ptr<const ParsedIni> Parse(const std::string& content) {
  auto parsed = std::make_shared<ParsedIni>();
  std::unordered_map<std::string, std::string>* keys = nullptr;  // nullptr: before the first section or in a repeat
  for (const auto& line : SplitLines(content)) {
    if (auto section = SectionName(line.text)) {
      auto [where, added] = parsed->sections.try_emplace(FoldedName(*section));
      keys = added ? &where->second : nullptr;
      continue;
    }
    if (!keys) continue;
    if (auto key = KeyName(line.text)) keys->try_emplace(FoldedName(*key), ValueOf(line.text));
  }
  return parsed;
}

// Settings are read for every employee, so a file is read and parsed once
// and kept until its size, time of change or identity changes. A file
// changed within the last two seconds is not kept: a second change within
// the same tick of a coarse file-system clock (two seconds on FAT) would
// leave all three the same. A file this program has just written is kept
// at once: its text is known and the rename gave it a new identity.
class IniCache {
 public:
  static IniCache& Instance() {
    static IniCache cache;
    return cache;
  }

  // The parsed file; nullptr when there is none to read.
  std::shared_ptr<const ParsedIni> Read(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry& entry = entries_[path];
    std::optional<FileStamp> before;
    if (!entry.diskPath.empty()) before = StampOfFile(entry.diskPath);
    if (!before) {
      entry.diskPath = SettingsPath(path);
      before = StampOfFile(entry.diskPath);
    }
    if (before && entry.parsed && entry.stamp.SameFileState(*before)) return entry.parsed;
    entry.parsed.reset();
    auto content = ReadSettled(entry.diskPath, false);
    if (!content) return nullptr;
    auto parsed = Parse(*content);
    auto after = StampOfFile(entry.diskPath);
    if (before && after && before->SameFileState(*after) && after->ageNanoseconds >= kSettledNanoseconds &&
        static_cast<long long>(content->size()) == after->size) {
      entry.stamp = *after;
      entry.parsed = parsed;
    }
    return parsed;
  }

  // The text this program has just put in place of the file.
  void Written(const std::string& diskPath, const std::string& content) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto stamp = StampOfFile(diskPath);
    std::shared_ptr<const ParsedIni> parsed;
    if (stamp && stamp->size == static_cast<long long>(content.size())) parsed = Parse(content);
    for (auto& [path, entry] : entries_) {
      if (entry.diskPath != diskPath) continue;
      entry.parsed = parsed;
      if (parsed) entry.stamp = *stamp;
    }
  }

 private:
  static constexpr long long kSettledNanoseconds = 2'000'000'000LL;
  struct Entry {
    std::string diskPath;  // empty until first found
    FileStamp stamp;
    std::shared_ptr<const ParsedIni> parsed;  // nullptr: read the file again
  };
  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

[[noreturn]] void RaiseWriteError(const std::string& path) {
  throw IoError(Win1251("Не удалось записать файл настроек ") + PathText1251(path));
}

// Replaces the file in one step (or, when its owner or its other names would
// be lost, rewrites it in place through a backup copy). A link stays a link;
// a file that may not be written is refused. A failure at any point leaves
// the old file as it was and no temporary file behind.
void ReplaceFile(const std::string& diskPath, const std::string& content) {
  FileWriteOptions options;
  options.followLink = true;
  options.refuseReadOnly = true;
  options.inPlaceWhenOwnerCannotBeKept = true;
  if (!WriteFileByRename(diskPath, content, options)) RaiseWriteError(diskPath);
}

// A value must stay on its line: line breaks would add keys or sections.
std::string OneLine(const std::string& value) {
  std::string out = value;
  for (auto& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

Cp1251String IniFile::ReadString(const Cp1251String& section, const Cp1251String& key,
                                 const Cp1251String& defaultValue) const {
  if (path_.empty()) return defaultValue;
  auto parsed = IniCache::Instance().Read(path_);
  if (!parsed) return defaultValue;
  const std::string* value = parsed->Find(section, key);
  return value ? *value : defaultValue;
}

int IniFile::ReadInteger(const Cp1251String& section, const Cp1251String& key, int defaultValue) const {
  auto value = ParseInteger(ReadString(section, key, ""));
  return value ? *value : defaultValue;
}

bool IniFile::ReadBool(const Cp1251String& section, const Cp1251String& key, bool defaultValue) const {
  auto value = ParseInteger(ReadString(section, key, ""));
  return value ? *value != 0 : defaultValue;
}

void IniFile::WriteString(const Cp1251String& section, const Cp1251String& key, const Cp1251String& value) {
  if (path_.empty()) RaiseWriteError(path_);
  std::string diskPath = SettingsPath(path_);
  std::string content;
  std::error_code error;
  if (fs::exists(DiskPath(diskPath), error)) {
    auto read = ReadSettled(diskPath, true);
    if (!read) RaiseWriteError(diskPath);
    content = std::move(*read);
  }
  auto lines = SplitLines(content);
  // New lines take the ending the file already uses; a new file gets CR LF.
  std::string ending = "\r\n";
  for (const auto& line : lines)
    if (!line.ending.empty()) {
      ending = line.ending;
      break;
    }
  const std::string newValue = OneLine(value);

  auto range = FindSection(lines, section);
  if (range) {
    if (auto index = FindKey(lines, *range, key)) {
      std::string& text = lines[*index].text;
      size_t valueStart = text.find('=') + 1;
      while (valueStart < text.size() && IsBlank(text[valueStart])) ++valueStart;
      text = text.substr(0, valueStart) + newValue;
    } else {
      // After the section's last line that is not blank.
      size_t after = range->end;
      while (after > range->header + 1 && TrimBlanks(lines[after - 1].text).empty()) --after;
      if (lines[after - 1].ending.empty()) lines[after - 1].ending = ending;
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after), Line{key + "=" + newValue, ending});
    }
  } else {
    if (!lines.empty()) {
      if (lines.back().ending.empty()) lines.back().ending = ending;
      if (!TrimBlanks(lines.back().text).empty()) lines.push_back({"", ending});
    }
    lines.push_back({"[" + section + "]", ending});
    lines.push_back({key + "=" + newValue, ending});
  }

  std::string output;
  output.reserve(content.size() + key.size() + newValue.size() + section.size() + 8);
  for (const auto& line : lines) output += line.text + line.ending;
  ReplaceFile(diskPath, output);
  IniCache::Instance().Written(diskPath, output);
}

void IniFile::WriteInteger(const Cp1251String& section, const Cp1251String& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(const Cp1251String& section, const Cp1251String& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

}  // namespace sirta
