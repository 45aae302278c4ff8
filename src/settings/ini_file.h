#pragma once
// A Windows INI file in code page 1251, shared with the payroll program.
// A read takes the text kept from the last read while the file keeps its
// size, time of change and identity; every write changes the file at once
// (through a temporary file and a rename), keeping every other section, key,
// comment, blank line, order and the file's line endings.
// Section and key names match without regard to letter case.
// Another program may rewrite the file in place at any moment: every read
// (and the read before a write) takes only a stable text, two looks in a row
// that agree, and raises IoError naming the file when none comes within a
// few seconds; a write is made again on the new text when the file changed
// between its read and its replacement.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/codepage.h"

namespace sirta {

class IniFile {
 public:
  IniFile() = default;  // no file: every read gives its default, writes fail
  explicit IniFile(std::string path);

  const std::string& Path() const { return path_; }

  Cp1251String ReadString(const Cp1251String& section, const Cp1251String& key,
                          const Cp1251String& defaultValue) const;
  // The key's text; nothing when the file does not hold the key.
  std::optional<Cp1251String> Find(const Cp1251String& section, const Cp1251String& key) const;
  // The file's whole stable text; nothing when there is no file.
  std::optional<std::string> WholeText() const;
  // A missing key or a value that is not a valid integer yields the default.
  int ReadInteger(const Cp1251String& section, const Cp1251String& key, int defaultValue) const;
  // Any integer other than 0 is true; a missing or non-integer value yields
  // the default.
  bool ReadBool(const Cp1251String& section, const Cp1251String& key, bool defaultValue) const;

  // Raise IoError naming the file when it cannot be written.
  void WriteString(const Cp1251String& section, const Cp1251String& key, const Cp1251String& value);
  void WriteInteger(const Cp1251String& section, const Cp1251String& key, int value);
  void WriteBool(const Cp1251String& section, const Cp1251String& key, bool value);  // "1" / "0"
  // Several keys in one replacement of the file, set in the order given (a
  // later value of the same key wins), as the same writes one by one would
  // leave it, but with one read and one write of the file; nothing of them
  // written when it fails.
  struct Value {
    Cp1251String section;
    Cp1251String key;
    Cp1251String text;
  };
  void WriteStrings(const std::vector<Value>& values);

 private:
  std::string path_;
};

// Moments of a write at which tests let another program change the file:
// after each read of the file about to be written, and just before the new
// text takes its place.
enum class IniWriteStage { kAfterRead, kBeforeReplace };
// Called with the moment and the file's disk path; an empty function ends it.
void SetIniWriteObserverForTests(std::function<void(IniWriteStage, const std::string& diskPath)> observer);
// Called after every look at a file while a read or a write waits for a
// stable text, with the file's disk path; an empty function ends it.
void SetIniLookObserverForTests(std::function<void(const std::string& diskPath)> observer);
// How long a read waits for a stable text before it gives up; zero puts
// back the usual few seconds.
void SetIniSettleLimitForTests(std::chrono::milliseconds limit);

}  // namespace sirta
