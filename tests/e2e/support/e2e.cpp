/*
 * Gives end-to-end tests a program folder, a way to run the executable as a POSIX child process,
 * and readers and expectations for what a run leaves behind. InstalledProgram writes a generated
 * installation into its own directory and copies the built executable there. Run starts that
 * executable through RunChild with unattended environment variables, and ExchangePath and PdfPath
 * work out from the stored settings where the outputs land. ReadIni, ReadExchange and PdfText turn
 * the outputs into comparable data. ExpectedSelection and ExpectedAccountFaults compute the
 * expected entries from the generated tables and ledger, independently of the program.
 */
#include "e2e/support/e2e.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "common/account_key.h"
#include "common/codepage.h"
#include "common/file_system.h"
#include "common/paths.h"
#include "common/text_utils.h"
#include "settings/ini_file.h"
#include "support/skipped_check.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace sirta::e2e {

// --- files and processes --------------------------------------------------

bool Exists(const std::string& path) {
  // The error_code overload turns failures such as denied permission into false instead of an
  // exception.
  std::error_code error;
  return fs::exists(fs::path(path), error);
}

// Looks for the name in each non-empty PATH directory. Only existence is tested, not whether the
// file can be executed.
bool HaveTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && Exists(dir + "/" + name)) return true;
  return false;
}

// Blocks until the child exits. If killWhen is given, it polls every millisecond and sends
// killSignal the first time killWhen returns true. The result also carries the wall time, the peak
// resident size and the full standard error.
RunResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& workingDirectory, const std::vector<std::string>& environment,
                   const std::function<bool()>& killWhen, int killSignal) {
  RunResult result;
#ifdef _WIN32
  (void)program, (void)arguments, (void)workingDirectory, (void)environment, (void)killWhen, (void)killSignal;
  throw std::runtime_error("child processes are run on POSIX systems only");
#else
  // Standard error goes to a file rather than a pipe, so nothing has to be drained while waiting.
  // The file is read once the child has exited.
  TempDir logs("log");
  const std::string errorPath = logs.Path() + "stderr.txt";
  const auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    int errorFile = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int nothing = open("/dev/null", O_RDWR);
    // Exit code 126 reports a setup failure in the child, and 127 reports a failed execv, so the
    // caller sees either one as the run's status.
    if (errorFile < 0 || nothing < 0 || chdir(workingDirectory.c_str()) != 0) _exit(126);
    dup2(nothing, 0);
    dup2(nothing, 1);
    dup2(errorFile, 2);
    // An entry "NAME=value" sets a variable and a bare "NAME" unsets it. Entries apply in order,
    // so a later one wins, and all other variables are inherited.
    for (const std::string& entry : environment) {
      size_t equals = entry.find('=');
      if (equals == std::string::npos) unsetenv(entry.c_str());
      else setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    std::vector<char*> argv;
    // argv[0] is the program path. The c_str pointers stay valid because the strings outlive
    // execv.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int raw = 0;
  struct rusage usage {};
  bool killed = false;
  for (;;) {
    // The wait is non-blocking only while a kill is still possible. After the kill, or with no
    // killWhen, wait4 blocks. wait4 also fills usage for peakKib.
    pid_t done = wait4(child, &raw, killWhen && !killed ? WNOHANG : 0, &usage);
    if (done == child) break;
    if (done < 0) throw std::runtime_error("wait failed");
    if (killWhen()) {
      kill(child, killSignal);
      killed = true;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // On Linux, ru_maxrss is reported in kibibytes.
  result.peakKib = usage.ru_maxrss;
  // Only one of status and signal is set. The other keeps its default from RunResult.
  if (WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) result.signal = WTERMSIG(raw);
  result.errorText = ReadBytes(errorPath);
#endif
  return result;
}

// --- the installed program ------------------------------------------------

sample::Installation Sample(int employees, std::uint32_t seed) {
  sample::SampleOptions options;
  options.employees = employees;
  options.seed = seed;
  return sample::MakeSampleInstallation(options);
}

// dir_ is initialised from the hint before anything is written into it. std::filesystem::copy_file
// throws if the copy fails.
InstalledProgram::InstalledProgram(const sample::Installation& installation, const std::string& folderHint)
    : dir_(folderHint), installation_(installation) {
  sample::WriteInstallation(installation_, dir_.Path());
  paths_ = sample::PathsOf(installation_, dir_.Path());
  fs::copy_file(SIRTA_BANK_EXE, dir_.Path() + "sirta-bank");
}

RunResult InstalledProgram::Run(const std::vector<std::string>& arguments, const std::string& answer,
                                const std::vector<std::string>& moreEnvironment,
                                const std::function<bool()>& killWhen, int killSignal) {
  // The answer reaches the program through SIRTA_UNATTENDED. The offscreen Qt platform needs no
  // display, and leak reports are turned off. Caller entries come later, so they override these.
  std::vector<std::string> environment = {"SIRTA_UNATTENDED=" + answer, "QT_QPA_PLATFORM=offscreen",
                                          "ASAN_OPTIONS=detect_leaks=0"};
  environment.insert(environment.end(), moreEnvironment.begin(), moreEnvironment.end());
  // Started from elsewhere, as the payroll program does: ProgramDir comes
  // from the executable's place, not the working directory.
  return RunChild(ProgramDir() + "sirta-bank", arguments, fs::temp_directory_path().string(), environment, killWhen,
                  killSignal);
}

std::string InstalledProgram::FirmIniPath() const { return paths_.firmDir + "VELTA.INI"; }

// Worked example: if sOtdBank is "0123" and sNomReestr is "5", the number becomes "005". Mode 0
// then gives folder + "0123005z.XML". The folder's trailing slash is stripped and one separator is
// added back, so either form of the folder yields a single separator.
std::string InstalledProgram::ExchangePath(int mode) const {
  // The settings hold Windows-1251 text; the test works with the system's names.
  IniFile ini(PathFromDisk(FirmIniPath()));
  std::string folder = ini.ReadString("Bank", "sPathBank", PathFromDisk(ProgramDir()));
  std::string office = ini.ReadString("BankAlfa", "sOtdBank", "0000").substr(0, 4);
  std::string number = PadLeft(ini.ReadString("Bank", "sNomReestr", "1").substr(0, 3), 3, '0');
  return DiskPath(WithTrailingSeparator(NativePath(StripTrailingSlash(folder))) + office + number +
                  (mode == 0 ? "z" : "o") + ".XML")
      .string();
}

std::string InstalledProgram::PdfPath(int mode) const {
  return ProgramDir() + "bank" + NativeSeparator() + (mode == 0 ? "Reestr.pdf" : "ForOpen.pdf");
}

// --- readers --------------------------------------------------------------

std::string Utf8(const std::string& cp1251) { return AnsiToUtf8(cp1251); }

// Text that is blank or empty gives an empty string.
std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

namespace {

// Folds ASCII letters and the listed high bytes to upper case and passes every other byte through.
// ReadIni and ExpectedSelection use it to compare section names, keys and codes regardless of
// case.
std::string Upper(std::string text) {
  for (char& c : text) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 32);
    else if (b >= 0xE0) b = static_cast<unsigned char>(b - 32);
    else if (b == 0xB8) b = 0xA8;
    c = static_cast<char>(b);
  }
  return text;
}

// Decodes the five named XML entities. Numeric references such as "&#1;" are kept exactly as
// written, and any other '&' is copied character by character.
std::string Unescaped(const std::string& text) {
  static const std::pair<const char*, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto& [entity, character] : kEntities) {
        std::string e = entity;
        if (text.compare(i, e.size(), e) == 0) {
          out += character;
          i += e.size();
          replaced = true;
          break;
        }
      }
      if (!replaced && text.compare(i, 2, "&#") == 0) {
        size_t end = text.find(';', i);
        if (end != std::string::npos) {
          out += "&#" + text.substr(i + 2, end - i - 2) + ";";  // kept as written
          i = end + 1;
          replaced = true;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

// Attributes name="value" of a start tag's text after its name.
std::map<std::string, std::string> Attributes(const std::string& text) {
  // The name runs from just after the last blank before '="' up to the '='. The value runs to the
  // next quote and is unescaped. Example: a="1" b="x&amp;y" gives a=1 and b=x&y. An unterminated
  // quote ends the scan.
  std::map<std::string, std::string> result;
  size_t i = 0;
  while (true) {
    size_t equals = text.find("=\"", i);
    if (equals == std::string::npos) break;
    size_t nameStart = text.rfind(' ', equals);
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    size_t end = text.find('"', equals + 2);
    if (end == std::string::npos) break;
    result[text.substr(nameStart, equals - nameStart)] = Unescaped(text.substr(equals + 2, end - equals - 2));
    i = end + 1;
  }
  return result;
}

}  // namespace

// Section names and keys are upper-cased, values are kept untrimmed, and the first occurrence of a
// duplicate key wins. Lines starting with ';' are skipped.
IniMap ReadIni(const std::string& path, std::vector<std::string>* malformed) {
  IniMap result;
  std::string section;
  std::stringstream lines(ReadBytes(path));
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string trimmed = Trimmed(line);
    if (trimmed.empty() || trimmed[0] == ';') continue;
    if (trimmed.front() == '[' && trimmed.back() == ']') {
      section = Upper(trimmed.substr(1, trimmed.size() - 2));
      // Creates the section even if it has no keys, so empty sections still show up in
      // comparisons.
      result[section];
      continue;
    }
    size_t equals = line.find('=');
    if (equals == std::string::npos || section.empty()) {
      if (malformed) malformed->push_back(line);
      continue;
    }
    std::string key = Upper(Trimmed(line.substr(0, equals)));
    if (!result[section].count(key)) result[section][key] = line.substr(equals + 1);
  }
  return result;
}

ExchangeDocument ReadExchange(const std::string& path) {
  ExchangeDocument doc;
  doc.raw = ReadBytes(path);
  const std::string& raw = doc.raw;
  if (raw.size() < 4 || raw.compare(raw.size() - 4, 4, "\r\n\r\n") != 0)
    doc.problems.push_back("the file does not end with CR LF CR LF");
  std::vector<std::string> lines;
  for (size_t start = 0; start < raw.size();) {
    size_t end = raw.find("\r\n", start);
    if (end == std::string::npos) {
      doc.problems.push_back("a last line without CR LF");
      lines.push_back(raw.substr(start));
      break;
    }
    lines.push_back(raw.substr(start, end - start));
    start = end + 2;
  }
  // The final CR LF CR LF leaves one empty line at the end, which is dropped here.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  enum { Head, List, Entry, Trailer } where = Head;
  for (size_t n = 0; n < lines.size(); ++n) {
    std::string line = Utf8(lines[n]);
    // The split is made only on CR LF, so a lone CR or LF stays inside a line and is reported.
    if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos)
      doc.problems.push_back("a bare line break in line " + std::to_string(n + 1));
    if (line.empty() || line[0] != '<' || line.back() != '>') {
      doc.problems.push_back("line " + std::to_string(n + 1) + " is not one item: " + line);
      continue;
    }
    if (n == 0) {
      if (line != "<?xml version=\"1.0\" encoding=\"windows-1251\" ?>")
        doc.problems.push_back("declaration: " + line);
      continue;
    }
    if (n == 1) {
      if (line.rfind("<СчетаПК ", 0) != 0) doc.problems.push_back("root: " + line);
      doc.root = Attributes(line.substr(1, line.size() - 2));
      continue;
    }
    if (n == 2) {
      doc.listElement = line.substr(1, line.size() - 2);
      where = List;
      continue;
    }
    // <tag>value</tag>, <tag attr>, </tag>, <tag attrs/>
    size_t close = line.find('>');
    std::string head = line.substr(1, close - 1);
    XmlItem item;
    // Text after the first '>' means the line is a value element, which must end with its own
    // closing tag. Otherwise the line is a bare tag. A closing tag such as </Сотрудник> gets the
    // tag "/Сотрудник".
    if (close + 1 < line.size()) {
      std::string tag = head.substr(0, head.find(' '));
      std::string tail = "</" + tag + ">";
      if (line.size() < tail.size() || line.compare(line.size() - tail.size(), tail.size(), tail) != 0) {
        doc.problems.push_back("line " + std::to_string(n + 1) + " is not one element: " + line);
        continue;
      }
      item.tag = tag;
      item.value = Unescaped(line.substr(close + 1, line.size() - tail.size() - close - 1));
    } else {
      size_t blank = head.find(' ');
      item.tag = head.substr(0, blank);
      if (blank != std::string::npos) item.value = head.substr(blank + 1);
    }
    // A state machine. List accepts only a Сотрудник start or the list's closing tag. Entry
    // collects items until /Сотрудник. Trailer maps each tag to its value, the last one winning,
    // so the closing root tag is also stored there.
    if (where == List) {
      if (item.tag == "Сотрудник") {
        doc.entries.emplace_back();
        // An entry without an Нпп attribute records an empty number.
        doc.entryNumbers.push_back(Attributes(item.value)["Нпп"]);
        where = Entry;
      } else if (item.tag == "/" + doc.listElement) {
        where = Trailer;
      } else {
        doc.problems.push_back("unexpected in the list: " + line);
      }
    } else if (where == Entry) {
      if (item.tag == "/Сотрудник") where = List;
      else doc.entries.back().push_back(item);
    } else if (where == Trailer) {
      doc.trailer[item.tag] = item.value;
    }
  }
  if (where != Trailer) doc.problems.push_back("the list is not closed");
  // The last line must be the closing root tag.
  if (lines.empty() || Utf8(lines.back()) != "</СчетаПК>") doc.problems.push_back("the root is not closed last");
  return doc;
}

// Returns the value of the first item with the tag.
std::optional<std::string> EntryValue(const std::vector<XmlItem>& entry, const std::string& tag) {
  for (const XmlItem& item : entry)
    if (item.tag == tag) return item.value;
  return std::nullopt;
}

std::optional<std::pair<bool, std::string>> XmlLint(const std::string& path) {
  if (!HaveTool("xmllint")) {
    test::SkipCheck("xmllint is not installed (package libxml2-utils): " + path + " is not checked as XML");
    return std::nullopt;
  }
  // Running through /usr/bin/env lets PATH find the tool.
  RunResult result = RunChild("/usr/bin/env", {"xmllint", "--noout", path}, "/", {});
  return std::make_pair(result.status == 0, result.errorText);
}

std::optional<std::string> PdfText(const std::string& path) {
  if (!HaveTool("pdftotext")) return std::nullopt;
  TempDir out("pdf");
  RunResult result = RunChild("/usr/bin/env", {"pdftotext", "-layout", "-enc", "UTF-8", path, out.Path() + "t.txt"},
                              "/", {});
  // A failure returns the message as the text instead of nullopt, so the later name searches fail
  // and show why.
  if (result.status != 0) return std::string("pdftotext failed: " + result.errorText);
  return ReadBytes(out.Path() + "t.txt");
}

// --- expected content -----------------------------------------------------

std::vector<ExpectedEmployee> ExpectedSelection(const sample::Installation& in, long currentRecord) {
  const sample::IniData& firm = in.firmIni;
  // The whole trimmed text must parse. For example, "12" gives 12, while "12a" or an empty value
  // gives the fallback.
  auto integer = [&](const std::string& section, const std::string& key, int fallback) {
    std::string text = Trimmed(firm.Get(section, key));
    try {
      size_t used = 0;
      int value = std::stoi(text, &used);
      return used == text.size() ? value : fallback;
    } catch (...) {
      return fallback;
    }
  };
  const int filter = integer("Main", "iFilSpis", 3);
  const std::string shop = Trimmed(firm.Get("Main", "sShop"));
  // A month outside 1 to 12 counts as 12.
  int lastMonth = integer("Main", "iLastMes", 12);
  if (lastMonth < 1 || lastMonth > 12) lastMonth = 12;
  const bool firstHalf = integer("Vedom", "b1Half", 0) != 0;
  const int bikChoice = integer("Bank", "iFilBik", 0);
  const std::string bikMan = firm.Get("Bank", "sBikMan");
  // Checks whether the key is stored under any capitalisation. An absent key falls back to the
  // default list, while a stored empty value yields no kinds.
  bool kindsStored = false;
  for (const auto& [section, keys] : firm.sections)
    for (const auto& entry : keys)
      if (Upper(section) == "BANK" && Upper(entry.first) == "SVIDISPLIST") kindsStored = true;
  const std::string kindsText = kindsStored ? firm.Get("Bank", "sVidIspList") : Win1251("АЛИМ");
  std::set<std::string> kinds;
  {
    std::string code;
    // Codes are split on blanks, commas and semicolons, and the appended blank flushes the last
    // code. The whole trimmed text is also added, so "A, B" gives A, B and "A, B".
    for (char c : kindsText + " ") {
      if (c == ' ' || c == ',' || c == ';') {
        if (!code.empty()) kinds.insert(Upper(code));
        code.clear();
      } else {
        code += c;
      }
    }
    if (!Trimmed(kindsText).empty()) kinds.insert(Upper(Trimmed(kindsText)));
  }

  std::vector<ExpectedEmployee> result;
  for (size_t i = 0; i < in.spis.rows.size(); ++i) {
    if (in.spis.rows[i].deleted) continue;
    const long record = static_cast<long>(i + 1);
    bool selected = true;
    switch (filter) {
      // A mark counts as set when it is written either as "1" or as "1.0000".
      case 0: selected = Trimmed(in.spis.Get(i, "INSERT")) == "1" || Trimmed(in.spis.Get(i, "INSERT")) == "1.0000"; break;
      case 1: selected = Trimmed(in.spis.Get(i, "SHOP")) == shop; break;
      case 2: selected = record == currentRecord; break;
      default: break;
    }
    if (!selected) continue;
    ExpectedEmployee e;
    e.record = record;
    e.surname = Utf8(Trimmed(in.spis.Get(i, "SURNAME")));
    e.name = Utf8(Trimmed(in.spis.Get(i, "NAME")));
    e.patron = Utf8(Trimmed(in.spis.Get(i, "PATRON")));
    const std::string unic = Trimmed(in.spis.Get(i, "UNIC"));
    // Uses the first live extra row with the same non-empty UNIC. With iFilBik 0, the account is
    // BNK_SCHET. Otherwise it is the account paired with the first BIK column that equals sBikMan.
    // With no match, the account stays empty.
    for (size_t k = 0; k < in.extSpis.rows.size(); ++k) {
      if (in.extSpis.rows[k].deleted || Trimmed(in.extSpis.Get(k, "UNIC")) != unic || unic.empty()) continue;
      if (bikChoice == 0) {
        e.account = Utf8(Trimmed(in.extSpis.Get(k, "BNK_SCHET")));
      } else {
        for (auto [bik, account] : {std::pair{"BIK_1", "BNK_SCHET"}, {"BIK_2", "CARD_2"}, {"BIK_3", "CARD_3"}})
          if (Trimmed(in.extSpis.Get(k, bik)) == bikMan) {
            e.account = Utf8(Trimmed(in.extSpis.Get(k, account)));
            break;
          }
      }
      break;
    }
    // Only the last month counts, and with b1Half set only its first half. TYPE N adds to net.
    // Every other type subtracts, and it also adds to withheld when its KOD is one of the kinds.
    // An unparseable SUMMA counts as zero.
    for (size_t k = 0; k < in.ledger.rows.size(); ++k) {
      if (in.ledger.rows[k].deleted || Trimmed(in.ledger.Get(k, "UNIC")) != unic) continue;
      if (std::stoi(in.ledger.Get(k, "MONTH")) != lastMonth) continue;
      if (firstHalf && std::stoi(in.ledger.Get(k, "HALF")) != 1) continue;
      Money amount = Money::Parse(in.ledger.Get(k, "SUMMA")).value_or(Money());
      const std::string type = Trimmed(in.ledger.Get(k, "TYPE"));
      if (type == "N") {
        e.net += amount;
      } else {
        e.net -= amount;
        if (kinds.count(Upper(Trimmed(in.ledger.Get(k, "KOD"))))) e.withheld += amount;
      }
    }
    result.push_back(e);
  }
  return result;
}

// Uses the same condition as the salary-credit entries, a rounded net above zero, together with an
// account that CheckAccount does not accept for the firm's BIK.
std::vector<ExpectedEmployee> ExpectedAccountFaults(const sample::Installation& installation, long currentRecord) {
  const std::string bik = Trimmed(installation.firmIni.Get("BankAlfa", "sBIK"));
  std::vector<ExpectedEmployee> faults;
  for (const ExpectedEmployee& e : ExpectedSelection(installation, currentRecord))
    if (e.net.RoundedToKopecks().IsPositive() && CheckAccount(e.account, bik) != AccountCheck::Valid) faults.push_back(e);
  return faults;
}

}  // namespace sirta::e2e
