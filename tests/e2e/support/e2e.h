#pragma once
// Helpers of the whole-program tests: a generated installation with the real
// program copied in, a run of that program as a child process, and readers
// of what a run leaves behind (exchange file, settings, PDF text), with the
// amounts the bank should get worked out independently from the tables.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/money.h"
#include "sample/installation.h"
#include "support/temp_dir.h"

namespace sirta::e2e {

using test::TempDir;
using test::WriteBytes;

// What a run leaves may be missing (a child stopped before it opened its
// log, say): it reads as empty.
inline std::string ReadBytes(const std::string& path) { return test::ReadBytes(path, test::IfMissing::Empty); }

bool Exists(const std::string& path);
// Whether a program can be found on PATH.
bool HaveTool(const std::string& name);

struct RunResult {
  int status = -1;        // exit status; -1 when ended by a signal
  int signal = 0;         // the ending signal, 0 when it exited
  std::string errorText;  // what it wrote to standard error (UTF-8)
  long peakKib = 0;       // peak resident memory of the child
  double seconds = 0;     // wall-clock time
};

// Runs program with the arguments, the working directory and extra
// environment entries ("NAME=value"; "NAME" alone removes it). When killWhen
// is given it is asked about every millisecond while the child runs; once it
// says true the child gets killSignal.
RunResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& workingDirectory, const std::vector<std::string>& environment,
                   const std::function<bool()>& killWhen = {}, int killSignal = 15);

// A generated sample installation of that many employees.
sample::Installation Sample(int employees, std::uint32_t seed = 11);

// A generated installation on disk with the real program in its root.
class InstalledProgram {
 public:
  // Writes the installation and copies the program (SIRTA_BANK_EXE) in.
  // folderHint is part of the program folder's name (UTF-8: Cyrillic may stand there).
  explicit InstalledProgram(const sample::Installation& installation, const std::string& folderHint = "e2e");
  // Runs it unattended (answers Yes unless answer is "no").
  RunResult Run(const std::vector<std::string>& arguments, const std::string& answer = "1",
                const std::vector<std::string>& moreEnvironment = {},
                const std::function<bool()>& killWhen = {}, int killSignal = 15);

  const sample::Installation& Data() const { return installation_; }
  const sample::InstallationPaths& Paths() const { return paths_; }
  const std::string& ProgramDir() const { return paths_.programDir; }
  std::string FirmIniPath() const;
  // The exchange file's full path from the settings as they are now.
  std::string ExchangePath(int mode) const;
  std::string BankLogPath() const { return ProgramDir() + "bank_files.log"; }
  std::string PdfPath(int mode) const;

 private:
  TempDir dir_;
  sample::Installation installation_;
  sample::InstallationPaths paths_;
};

// --- what a run leaves ----------------------------------------------------

// An INI file as text lines parsed: section -> key -> value (names upper-cased).
using IniMap = std::map<std::string, std::map<std::string, std::string>>;
// Parses the file; lines that are neither a section, a key=value nor blank
// are returned in `malformed`.
IniMap ReadIni(const std::string& path, std::vector<std::string>* malformed = nullptr);

struct XmlItem {
  std::string tag;    // UTF-8, "/Сотрудник" for an end tag
  std::string value;  // element value or the attribute text of a start tag, unescaped
};

struct ExchangeDocument {
  std::string raw;                          // the file's bytes
  std::map<std::string, std::string> root;  // attributes of СчетаПК (UTF-8)
  std::string listElement;                  // ЗачислениеЗарплаты / ОткрытиеСчетов
  std::vector<std::vector<XmlItem>> entries;  // the items inside each Сотрудник
  std::vector<std::string> entryNumbers;    // Нпп of each entry
  std::map<std::string, std::string> trailer;  // elements after the list (ВидЗачисления, ...)
  std::vector<std::string> problems;        // whatever breaks the line conventions
};
// Parses the exchange file of our line layout (one item per CR LF line).
ExchangeDocument ReadExchange(const std::string& path);
// The first value of an element inside an entry; nothing when absent.
std::optional<std::string> EntryValue(const std::vector<XmlItem>& entry, const std::string& tag);
// xmllint --noout; nothing when xmllint is not installed (the test is then
// reported skipped, saying why), else its verdict with its messages.
std::optional<std::pair<bool, std::string>> XmlLint(const std::string& path);
// pdftotext -layout into UTF-8 text; nothing when the tool is missing.
std::optional<std::string> PdfText(const std::string& path);

// --- the expected content -------------------------------------------------

struct ExpectedEmployee {
  long record = 0;          // physical record number (1-based)
  std::string surname, name, patron;  // UTF-8, trailing blanks removed
  std::string account;      // BNK_SCHET of the employee's live EXT_SPIS record
  Money net;                // ledger accrued - withheld in the period
  Money withheld;           // ledger withheld under the writ kinds
};

// The employees of an installation's SPIS that pass the selection the
// conditions in FirmIni give ("iFilSpis", "sShop"; `currentRecord` for one
// employee), with their amounts for the period in FirmIni.
std::vector<ExpectedEmployee> ExpectedSelection(const sample::Installation& installation, long currentRecord);

// Those of the selection whose salary the bank would return: an amount
// above zero (rounded to kopecks) and an account that is missing, not 20
// digits, or whose control digit disagrees with [BankAlfa] "sBIK" (the
// salary bank's account chosen, as in the sample installations).
std::vector<ExpectedEmployee> ExpectedAccountFaults(const sample::Installation& installation, long currentRecord);

std::string Utf8(const std::string& cp1251);
std::string Trimmed(const std::string& text);

}  // namespace sirta::e2e
