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
#include <functional>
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
#include "common/text_utils.h"

namespace fs = std::filesystem;

namespace sirta {
namespace {

struct Line {
  std::string text;    // without the line ending
  std::string ending;  // "\r\n", "\n", "\r" or "" (last line of a file without one)
};

// Blanks around names and values are blanks and tabs.
bool IsBlank(char c) { return IsTrimmable(c, Blanks::AndTabs); }

std::string TrimBlanks(std::string_view text) { return std::string(Trimmed(text, Blanks::AndTabs)); }

bool SameName(const std::string& a, const std::string& b) { return SameIgnoringCase(a, b); }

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
// machine it may stay so for a while. A cut-off text that happens to end with
// a line end reads like a whole file whose keys are missing, and a missing
// key reads as its default: only a stable look counts. A look is consistent
// when the file's size, time of change and identity are the same before and
// after the read and as many bytes were read as the file holds; it is stable
// when the look straight after it is consistent too and agrees with it byte
// for byte (a time stamp may not tell two writes within one tick apart).
//
// A stable text that does not end with a line end (an empty one included)
// may still be cut off by a writer that stalls. It is taken when the file was
// last changed long enough ago (more than a coarse file-system clock tick and
// a settling time), or once the same state (bytes, size, time of change,
// identity) has been seen for the settling time. Equal bytes alone are not
// the same state: a writer that keeps truncating the file shows the same
// empty text again and again.
//
// No stable look within the time allowed is an error naming the file: a run
// never goes on with defaults in place of values the file holds.
bool LooksComplete(const std::string& text) {
  return !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

struct Snapshot {
  std::string text;
  FileStamp stamp;

  bool SameState(const Snapshot& other) const { return stamp.SameFileState(other.stamp) && text == other.text; }
};

enum class LookResult { kMissing, kChanging, kTaken };

LookResult Look(const std::string& diskPath, Snapshot& snapshot) {
  auto before = StampOfFile(diskPath);
  if (!before) return LookResult::kMissing;
  auto text = ReadFile(diskPath);
  if (!text) return LookResult::kMissing;
  auto after = StampOfFile(diskPath);
  if (!after || !before->SameFileState(*after) || static_cast<long long>(text->size()) != after->size)
    return LookResult::kChanging;
  snapshot.text = std::move(*text);
  snapshot.stamp = *after;
  return LookResult::kTaken;
}

std::function<void(IniWriteStage, const std::string&)>& WriteObserver() {
  static std::function<void(IniWriteStage, const std::string&)> observer;
  return observer;
}

void Observe(IniWriteStage stage, const std::string& diskPath) {
  if (WriteObserver()) WriteObserver()(stage, diskPath);
}

std::function<void(const std::string&)>& LookObserver() {
  static std::function<void(const std::string&)> observer;
  return observer;
}

std::chrono::milliseconds& SettleLimitForTests() {
  static std::chrono::milliseconds limit{0};
  return limit;
}

// After every look at a file while a stable text is sought.
void Looked(const std::string& diskPath, bool beforeWrite) {
  if (LookObserver()) LookObserver()(diskPath);
  if (beforeWrite) Observe(IniWriteStage::kAfterRead, diskPath);
}

[[noreturn]] void RaiseUnstableError(const std::string& diskPath) {
  throw IoError(Win1251("Файл настроек ") + PathText1251(diskPath) +
                Win1251(" не удалось прочитать целиком: другая программа все время его переписывает. "
                        "Повторите, когда она закончит запись."));
}

// What this program knows of each file: the size and identity of the last
// text it took or wrote whole, and the last state of the file known to be settled (what this
// program wrote, or a text that settled). A look at the very same settled
// state (bytes, size, time of change, identity) is taken at once, without
// waiting again. A look of the same file (same identity) that does not end
// with a line end and is shorter than the last whole text is taken for a
// rewrite caught half-way, however long it stays so: only once the file has
// not changed for longer than a coarse clock tick and the settling time.
class KnownStates {
 public:
  static KnownStates& Instance() {
    static KnownStates states;
    return states;
  }
  bool Settled(const std::string& diskPath, const Snapshot& look) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = states_.find(diskPath);
    return found != states_.end() && found->second.settled && found->second.settled->SameState(look);
  }
  bool CutShort(const std::string& diskPath, const Snapshot& look) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = states_.find(diskPath);
    if (found == states_.end()) return false;
    const FileStamp& whole = found->second.wholeStamp;
    return whole.identity == look.stamp.identity && whole.size > look.stamp.size;
  }
  void Settle(const std::string& diskPath, const Snapshot& look) {
    std::lock_guard<std::mutex> lock(mutex_);
    states_[diskPath].settled = look;
  }
  void Whole(const std::string& diskPath, const Snapshot& look) {
    std::lock_guard<std::mutex> lock(mutex_);
    states_[diskPath].wholeStamp = look.stamp;
  }

 private:
  struct Known {
    std::optional<Snapshot> settled;
    FileStamp wholeStamp;  // size -1: none yet
  };
  std::mutex mutex_;
  std::map<std::string, Known> states_;
};

// The file's stable text; nothing when there is no file (missing at the
// first look, or at two looks in a row after it was seen: a writer that
// removes the file and creates it again is waited for). Raises IoError
// naming the file when no stable text comes within the time allowed.
std::optional<Snapshot> ReadSettled(const std::string& diskPath, bool beforeWrite) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kSettling = std::chrono::milliseconds(500);
  constexpr long long kOldNanoseconds = 2'500'000'000LL;  // a two-second clock tick and the settling time
  const std::chrono::milliseconds giveUp =
      SettleLimitForTests().count() > 0 ? SettleLimitForTests() : std::chrono::milliseconds(4000);
  constexpr auto kLongestPause = std::chrono::microseconds(20'000);
  const auto start = Clock::now();
  std::optional<Snapshot> previous;  // the previous stable look
  Clock::time_point previousSince;   // when its state was first seen
  bool seen = false;
  bool missingBefore = false;
  auto pause = std::chrono::microseconds(500);
  // A pause that varies a little, so that a writer working at a steady pace
  // is not met at the same moment of its work every time.
  std::minstd_rand jitter(static_cast<unsigned>(Clock::now().time_since_epoch().count()));
  while (true) {
    const auto lookedAt = Clock::now();
    Snapshot look;
    const LookResult result = Look(diskPath, look);
    Looked(diskPath, beforeWrite);
    if (result == LookResult::kMissing) {
      if (!seen || missingBefore) return std::nullopt;
      missingBefore = true;
    } else {
      seen = true;
      missingBefore = false;
    }
    bool stable = false;
    if (result == LookResult::kTaken) {
      Snapshot again;
      stable = Look(diskPath, again) == LookResult::kTaken && again.SameState(look);
      Looked(diskPath, beforeWrite);
    }
    if (stable) {
      KnownStates& known = KnownStates::Instance();
      if (known.Settled(diskPath, look)) return look;
      const bool old = look.stamp.ageNanoseconds >= kOldNanoseconds;
      const bool sameAsPrevious = previous && previous->SameState(look);
      if (!sameAsPrevious) previousSince = lookedAt;
      if (LooksComplete(look.text)) {
        known.Whole(diskPath, look);
        return look;
      }
      if (old ||
          (!known.CutShort(diskPath, look) && sameAsPrevious && Clock::now() - previousSince >= kSettling)) {
        known.Settle(diskPath, look);
        return look;
      }
      previous = std::move(look);
    } else {
      previous.reset();
    }
    if (Clock::now() - start >= giveUp) RaiseUnstableError(diskPath);
    std::this_thread::sleep_for(pause + std::chrono::microseconds(jitter() % 500));
    pause = std::min(pause * 2, kLongestPause);
  }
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
  UpperCaseInPlace(folded);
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
    auto settled = ReadSettled(entry.diskPath, false);
    if (!settled) return nullptr;
    const std::string& content = settled->text;
    auto parsed = Parse(content);
    auto after = StampOfFile(entry.diskPath);
    if (before && after && before->SameFileState(*after) && after->ageNanoseconds >= kSettledNanoseconds &&
        static_cast<long long>(content.size()) == after->size) {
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
// the old file as it was and no temporary file behind. False, with nothing
// changed, when `stillAsRead` says no just before the replacement.
bool ReplaceFile(const std::string& diskPath, const std::string& content, const std::function<bool()>& stillAsRead) {
  FileWriteOptions options;
  options.followLink = true;
  options.refuseReadOnly = true;
  options.inPlaceWhenOwnerCannotBeKept = true;
  bool changedMeanwhile = false;
  options.checkBeforeRename = [&](const Cp1251String&) {
    Observe(IniWriteStage::kBeforeReplace, diskPath);
    changedMeanwhile = !stillAsRead();
    return !changedMeanwhile;
  };
  if (WriteFileByRename(diskPath, content, options)) return true;
  if (changedMeanwhile) return false;
  RaiseWriteError(diskPath);
}

// A value must stay on its line: line breaks would add keys or sections.
std::string OneLine(const std::string& value) {
  std::string out = value;
  for (auto& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

// The text with the key set: every other byte stays as it was.
std::string WithValue(const std::string& content, const Cp1251String& section, const Cp1251String& key,
                      const std::string& newValue) {
  auto lines = SplitLines(content);
  // New lines take the ending the file already uses; a new file gets CR LF.
  std::string ending = "\r\n";
  for (const auto& line : lines)
    if (!line.ending.empty()) {
      ending = line.ending;
      break;
    }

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
  return output;
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

Cp1251String IniFile::ReadString(const Cp1251String& section, const Cp1251String& key,
                                 const Cp1251String& defaultValue) const {
  return Find(section, key).value_or(defaultValue);
}

std::optional<Cp1251String> IniFile::Find(const Cp1251String& section, const Cp1251String& key) const {
  if (path_.empty()) return std::nullopt;
  auto parsed = IniCache::Instance().Read(path_);
  if (!parsed) return std::nullopt;
  const std::string* value = parsed->Find(section, key);
  if (!value) return std::nullopt;
  return *value;
}

std::optional<std::string> IniFile::WholeText() const {
  if (path_.empty()) return std::nullopt;
  auto settled = ReadSettled(SettingsPath(path_), false);
  if (!settled) return std::nullopt;
  return std::move(settled->text);
}

int IniFile::ReadInteger(const Cp1251String& section, const Cp1251String& key, int defaultValue) const {
  auto value = ParseInteger(ReadString(section, key, ""));
  return value ? *value : defaultValue;
}

bool IniFile::ReadBool(const Cp1251String& section, const Cp1251String& key, bool defaultValue) const {
  auto value = ParseInteger(ReadString(section, key, ""));
  return value ? *value != 0 : defaultValue;
}

// A read, the change and the replacement: when the file changed between the
// read and the replacement (another program wrote it meanwhile), the new text
// would throw that change away, so it is read and changed again. A file that
// keeps changing for longer than the time allowed gets the change made on the
// last settled text, as any writer of such a file without a lock would.
void IniFile::WriteString(const Cp1251String& section, const Cp1251String& key, const Cp1251String& value) {
  WriteStrings({Value{section, key, value}});
}

void IniFile::WriteStrings(const std::vector<Value>& values) {
  if (path_.empty()) RaiseWriteError(path_);
  if (values.empty()) return;
  using Clock = std::chrono::steady_clock;
  constexpr auto kRetryFor = std::chrono::seconds(3);
  const auto start = Clock::now();
  std::string diskPath = SettingsPath(path_);
  while (true) {
    std::optional<Snapshot> base;
    std::error_code error;
    if (fs::exists(DiskPath(diskPath), error)) {
      base = ReadSettled(diskPath, true);
      if (!base) RaiseWriteError(diskPath);
    }
    std::string output = base ? base->text : std::string();
    for (const Value& value : values) output = WithValue(output, value.section, value.key, OneLine(value.text));
    const auto stillAsRead = [&] {
      if (Clock::now() - start >= kRetryFor) return true;
      auto now = StampOfFile(diskPath);
      return base ? now && now->SameFileState(base->stamp) : !now && !fs::exists(DiskPath(diskPath), error);
    };
    if (ReplaceFile(diskPath, output, stillAsRead)) {
      auto written = StampOfFile(diskPath);
      if (written && written->size == static_cast<long long>(output.size())) {
        KnownStates::Instance().Settle(diskPath, Snapshot{output, *written});
        KnownStates::Instance().Whole(diskPath, Snapshot{output, *written});
      }
      IniCache::Instance().Written(diskPath, output);
      return;
    }
  }
}

void SetIniWriteObserverForTests(std::function<void(IniWriteStage, const std::string&)> observer) {
  WriteObserver() = std::move(observer);
}

void SetIniLookObserverForTests(std::function<void(const std::string&)> observer) {
  LookObserver() = std::move(observer);
}

void SetIniSettleLimitForTests(std::chrono::milliseconds limit) { SettleLimitForTests() = limit; }

void IniFile::WriteInteger(const Cp1251String& section, const Cp1251String& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(const Cp1251String& section, const Cp1251String& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

}  // namespace sirta
