// The Windows build of the program (cross-compiled, no Qt) run under wine on
// a copy of the same installation as the Linux build: the exchange files
// must be the same bytes but for the document's GUID and formation date.
// The Windows copy has Windows settings: a drive letter and backslashes in
// the exchange folder, and folder and file names in another letter case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/codepage.h"
#include "e2e/support/e2e.h"
#include "e2e/support/wine_route.h"

namespace fs = std::filesystem;

namespace sirta::e2e {
namespace {

using sample::Installation;

// The exe this machine can run (SIRTA_WINDOWS_EXE names another).
std::string WindowsExe(const WineRoute& wine) {
  if (const char* path = std::getenv("SIRTA_WINDOWS_EXE"); path && *path) return path;
  return wine.Exe("sirta-bank.exe");
}

std::string AsciiUpper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  return text;
}

std::string AsciiLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return text;
}

// A Unix path as wine shows it on its drive Z: (the root of the Unix tree).
std::string WindowsPath(const std::string& unixPath) {
  std::string path = "Z:" + unixPath;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// The values of an attribute of the root element replaced by a placeholder.
std::string Masked(std::string raw) {
  for (const char* attribute : {"ИдПервичногоДокумента", "ДатаФормирования"}) {
    const std::string name = Win1251(attribute) + "=\"";
    size_t at = raw.find(name);
    if (at == std::string::npos) continue;
    size_t end = raw.find('"', at + name.size());
    if (end != std::string::npos) raw.replace(at + name.size(), end - at - name.size(), "*");
  }
  return raw;
}

struct Case {
  const char* name;
  int mode;
  std::function<void(Installation&)> change;
  long record = 1;
  const char* programFolder = "win";        // part of ProgramDir's name (UTF-8)
  const char* exchangeFolder = "exchange";  // the Windows copy's bank folder in ProgramDir (UTF-8)
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"AllEmployees", 0, [](Installation&) {}},
      {"OneDepartment", 0,
       [](Installation& in) {
         in.firmIni.Set("Main", "iFilSpis", "1");
         in.firmIni.Set("Main", "sShop", "3");
       }},
      {"MarkedOnly", 0, [](Installation& in) { in.firmIni.Set("Main", "iFilSpis", "0"); }},
      {"OneByRecordNumber", 0, [](Installation& in) { in.firmIni.Set("Main", "iFilSpis", "2"); }, 7},
      {"AccountOpening", 1, [](Installation&) {}},
      // Russian folder names, common on accountants' machines: the W
      // functions get them whatever the system's ANSI code page.
      {"CyrillicFolders", 0,
       [](Installation& in) {
         in.firmDir = Win1251("Фирма 1\\");
         in.orgIni.Set("Firma", "sDirFirm", in.firmDir);
       },
       1, "Зарплата", "Обмен"},
  };
  return cases;
}

class WindowsRuns : public ::testing::TestWithParam<int> {};

TEST_P(WindowsRuns, SameExchangeFileAsOnLinux) {
#ifdef _WIN32
  GTEST_SKIP() << "compares with a run under wine";
#endif
  // Skipped only where no Windows program can run; where one can, the exe
  // for it must be there when scripts/test found the route.
  const WineRoute& wine = TheWineRoute();
  if (!wine.CanRun()) GTEST_SKIP() << wine.SkipText();
  const std::string exe = WindowsExe(wine);
  if (!Exists(exe)) {
    if (wine.givenByScript) FAIL() << exe << " is missing (" << wine.BuildCommand() << ")";
    GTEST_SKIP() << exe << " is missing (" << wine.BuildCommand() << ")";
  }

  const Case& c = Cases()[static_cast<size_t>(GetParam())];
  sample::SampleOptions options;
  options.employees = 30;
  options.seed = 5;
  Installation data = sample::MakeSampleInstallation(options);
  data.writeSkins = false;
  c.change(data);
  const std::string word = c.mode == 0 ? "REESTR_BANK" : "OPEN_BANK";
  const std::string record = std::to_string(c.record);

  InstalledProgram onLinux(data, c.programFolder);
  RunResult linuxRun = onLinux.Run({word, record});
  ASSERT_EQ(linuxRun.status, 0) << linuxRun.errorText;

  // The Windows copy: exchange folder with a drive letter, backslashes and
  // upper case; organisation folder and table names in lower case.
  TempDir dir(c.programFolder);
  const std::string programDir = fs::path(dir.Path()).lexically_normal().generic_string();
  Installation windows = data;
  // Settings text is Windows-1251; the folder names here are UTF-8.
  const std::string exchangeFolder = AsciiUpper(WindowsPath(programDir + c.exchangeFolder));
  windows.firmIni.Set("Bank", "sPathBank", Utf8ToAnsi(exchangeFolder));
  windows.orgIni.Set("Firma", "sDirFirm", AsciiLower(data.firmDir));
  windows.spis.fileName = AsciiLower(windows.spis.fileName);
  windows.ledger.fileName = AsciiLower(windows.ledger.fileName);
  for (auto& index : windows.spisIndexes) index.fileName = AsciiUpper(index.fileName);
  sample::WriteInstallation(windows, dir.Path());
  fs::create_directories(dir.Path() + c.exchangeFolder);
  fs::copy_file(exe, dir.Path() + "sirta-bank.exe");
  RunResult windowsRun =
      RunChild(wine.loader, {dir.Path() + "sirta-bank.exe", word, record}, "/", wine.Environment({"SIRTA_UNATTENDED=1"}));
  ASSERT_EQ(windowsRun.status, 0) << windowsRun.errorText;
  EXPECT_EQ(windowsRun.errorText.find("Ошибка"), std::string::npos) << windowsRun.errorText;

  const std::string linuxFile = onLinux.ExchangePath(c.mode);
  const std::string fileName = fs::path(linuxFile).filename().string();
  const std::string windowsFile = dir.Path() + c.exchangeFolder + "/" + fileName;
  ASSERT_TRUE(Exists(linuxFile)) << linuxRun.errorText;
  ASSERT_TRUE(Exists(windowsFile)) << windowsRun.errorText;
  const ExchangeDocument doc = ReadExchange(windowsFile);
  EXPECT_TRUE(doc.problems.empty()) << ::testing::PrintToString(doc.problems);
  EXPECT_FALSE(doc.entries.empty());
  EXPECT_EQ(Masked(ReadBytes(windowsFile)), Masked(ReadBytes(linuxFile)));
  // The working files too; the document is the exchange file.
  for (const char* name : {"man.txt", "pdv.txt"})
    EXPECT_EQ(ReadBytes(dir.Path() + name), ReadBytes(onLinux.ProgramDir() + name)) << name;
  EXPECT_EQ(ReadBytes(dir.Path() + "tmp.txt"), ReadBytes(windowsFile));

  // Handed to the library once, under its Windows name.
  const std::string log = ReadBytes(dir.Path() + "bank_files.log");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find("\t" + Utf8ToAnsi(exchangeFolder + "\\" + fileName) + "\r\n"),
            std::string::npos)
      << log;

  // The settings afterwards agree but for the folder each copy was given.
  IniMap linuxIni = ReadIni(onLinux.FirmIniPath()),
         windowsIni = ReadIni(sample::PathsOf(windows, dir.Path()).firmDir + "VELTA.INI");
  ASSERT_TRUE(windowsIni["BANK"].count("SPATHBANK"));
  linuxIni["BANK"].erase("SPATHBANK");
  windowsIni["BANK"].erase("SPATHBANK");
  EXPECT_EQ(windowsIni, linuxIni);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowsRuns, ::testing::Range(0, static_cast<int>(Cases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(Cases()[static_cast<size_t>(info.param)].name);
                         });

}  // namespace
}  // namespace sirta::e2e
