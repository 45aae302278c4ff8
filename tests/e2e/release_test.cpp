// The Windows release as a payroll office gets it (scripts/package-windows):
// the installer run silently under wine into a generated installation, the
// installed program's whole unattended run against the Linux run, the
// programs' version resource and build flags, the zip's contents, and the
// uninstaller, which must leave every file it did not install as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "common/codepage.h"
#include "common/version.h"
#include "e2e/support/e2e.h"
#include "e2e/support/wine_route.h"

namespace fs = std::filesystem;

namespace sirta::e2e {
namespace {

using Files = std::map<std::string, std::string>;  // path inside the folder (UTF-8) -> bytes

std::string ReleaseDir() { return std::string(SIRTA_BINARY_DIR) + "/../release/"; }

std::string SetupName(const std::string& arch) {
  return std::string("sirta-bank-") + ProgramVersion() + (arch == "x86_64" ? "-win64" : "") + "-setup.exe";
}

std::string ZipName(const std::string& arch) {
  return std::string("sirta-bank-") + ProgramVersion() + (arch == "x86_64" ? "-win64" : "-win32") + ".zip";
}

// The folder the zip is made of (the same files the installer holds).
std::string StageDir(const std::string& arch) {
  const std::string zip = ZipName(arch);
  return ReleaseDir() + zip.substr(0, zip.size() - 4) + "/";
}

std::string PackageCommand(const std::string& arch) {
  return arch == "i686" ? "scripts/package-windows" : "scripts/package-windows --arch " + arch;
}

// A Unix path as wine shows it on its drive Z:.
std::string WindowsPath(const std::string& unixPath) {
  std::string path = "Z:" + unixPath;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

Files Snapshot(const std::string& folder) {
  Files files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), folder).generic_string()] = ReadBytes(entry.path().string());
  return files;
}

std::vector<std::string> Names(const Files& files) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  return names;
}

// What a command prints on standard output.
std::string Output(const std::string& command) {
  TempDir dir("out");
  const std::string file = dir.Path() + "out.txt";
  RunResult run = RunChild("/bin/sh", {"-c", command + " >'" + file + "'"}, "/", {});
  EXPECT_EQ(run.status, 0) << command << "\n" << run.errorText;
  return ReadBytes(file);
}

// The string values of a version resource, from the resource compiler's
// text of it (non-ASCII characters written as L"\x0421...").
std::map<std::string, std::string> VersionStrings(const std::string& rcText) {
  std::map<std::string, std::string> values;
  static const std::regex line(R"re(VALUE "([A-Za-z]+)", L?"((?:[^"\\]|\\.)*)")re");
  for (auto it = std::sregex_iterator(rcText.begin(), rcText.end(), line); it != std::sregex_iterator(); ++it) {
    const std::string raw = (*it)[2];
    std::string text;
    for (size_t i = 0; i < raw.size(); ++i) {
      const bool hex = raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == 'x';
      const bool octal = raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] >= '0' && raw[i + 1] <= '7';
      if (hex || octal) {
        // \x0421 (UTF-16 unit) or \251 (octal, a Latin-1 character)
        const size_t start = hex ? i + 2 : i + 1;
        size_t end = start;
        while (end < raw.size() && end < start + (hex ? 4 : 3) &&
               (hex ? std::isxdigit(static_cast<unsigned char>(raw[end])) : raw[end] >= '0' && raw[end] <= '7'))
          ++end;
        const unsigned code = static_cast<unsigned>(std::stoul(raw.substr(start, end - start), nullptr, hex ? 16 : 8));
        if (code < 0x80) {
          text += static_cast<char>(code);
        } else if (code < 0x800) {
          text += static_cast<char>(0xC0 | (code >> 6));
          text += static_cast<char>(0x80 | (code & 0x3F));
        } else {
          text += static_cast<char>(0xE0 | (code >> 12));
          text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
          text += static_cast<char>(0x80 | (code & 0x3F));
        }
        i = end - 1;
      } else {
        text += raw[i];
      }
    }
    values[(*it)[1]] = text;
  }
  return values;
}

// The values of the root element's attributes that differ from run to run.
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

class Release : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "installs under wine";
#endif
    if (!wine_.CanRun()) GTEST_SKIP() << wine_.SkipText();
    setup_ = ReleaseDir() + SetupName(wine_.arch);
    if (!Exists(setup_)) {
      // scripts/test makes the packages: there a missing one is a fault.
      if (wine_.givenByScript) FAIL() << setup_ << " is missing (" << PackageCommand(wine_.arch) << ")";
      GTEST_SKIP() << setup_ << " is missing (" << PackageCommand(wine_.arch) << ")";
    }
    // A fresh prefix for the installer's registry entries: a copy of the
    // booted one, which is quicker than booting.
    RunResult copy = RunChild("/bin/cp", {"-a", wine_.prefix, prefix_.Path() + "wine"}, "/", {});
    ASSERT_EQ(copy.status, 0) << copy.errorText;
  }

  void TearDown() override {
    if (Exists(prefix_.Path() + "wine")) RunChild("/usr/bin/env", {"wineserver", "-k"}, "/", Environment());
  }

  std::vector<std::string> Environment(const std::vector<std::string>& more = {}) const {
    std::vector<std::string> environment = wine_.Environment(more);
    environment.push_back("WINEPREFIX=" + prefix_.Path() + "wine");
    return environment;
  }

  RunResult Wine(const std::vector<std::string>& arguments, const std::vector<std::string>& more = {}) {
    return RunChild(wine_.loader, arguments, "/", Environment(more));
  }

  // Waits until every program of the prefix has ended (the uninstaller
  // goes on in a copy of itself) and the registry is written.
  void WaitForWine() { RunChild("/usr/bin/env", {"wineserver", "-w"}, "/", Environment()); }

  std::string SystemRegistry() const { return ReadBytes(prefix_.Path() + "wine/system.reg"); }

  const WineRoute& wine_ = TheWineRoute();
  std::string setup_;
  TempDir prefix_{"prefix"};
};

TEST_F(Release, InstallRunAndUninstallLeaveThePayrollFilesAsTheyWere) {
  // An installation with an older viewer of the same name beside its settings.
  sample::SampleOptions options;
  options.employees = 25;
  options.seed = 9;
  sample::Installation data = sample::MakeSampleInstallation(options);
  data.writeSkins = false;
  InstalledProgram onLinux(data, "linux");
  RunResult linuxRun = onLinux.Run({"REESTR_BANK", "1"});
  ASSERT_EQ(linuxRun.status, 0) << linuxRun.errorText;

  TempDir dir("Зарплата");
  const std::string folder = fs::path(dir.Path()).lexically_normal().generic_string();
  const std::string windowsFolder = WindowsPath(folder.substr(0, folder.size() - 1));
  sample::Installation windows = data;
  windows.firmIni.Set("Bank", "sPathBank", Utf8ToAnsi(WindowsPath(folder + "exchange")));
  sample::WriteInstallation(windows, folder);
  fs::create_directories(folder + "exchange");
  const std::string oldViewer = "an older ShowFR.exe of this folder";
  WriteBytes(folder + "ShowFR.exe", oldViewer);
  const Files before = Snapshot(folder);
  ASSERT_TRUE(before.count("VELTA.INI")) << ::testing::PrintToString(Names(before));

  RunResult install = Wine({setup_, "/S", "/D=" + windowsFolder});
  ASSERT_EQ(install.status, 0) << install.errorText;
  WaitForWine();

  // Installed: the two programs as built, the guide, the licences and the
  // uninstaller in the module's own folder, the older viewer kept there;
  // nothing else of the folder touched.
  const std::string stage = StageDir(wine_.arch);
  Files installed = Snapshot(folder);
  ASSERT_TRUE(Exists(stage + "sirta-bank.exe"));
  EXPECT_EQ(installed["sirta-bank.exe"], ReadBytes(stage + "sirta-bank.exe"));
  EXPECT_EQ(installed["ShowFR.exe"], ReadBytes(stage + "ShowFR.exe"));
  EXPECT_EQ(installed["sirta-bank/previous/ShowFR.exe"], oldViewer);
  // The help of the windows beside the program, as in the tree.
  EXPECT_EQ(installed["sirta-bank-help.txt"], ReadBytes(std::string(SIRTA_SOURCE_DIR) + "/help/sirta-bank-help.txt"));
  // The guide of the tree, as UTF-8 that Notepad knows as such, with CR LF.
  std::string guide = "\xEF\xBB\xBF";
  for (char c : ReadBytes(std::string(SIRTA_SOURCE_DIR) + "/docs/ru/установка.md")) guide += c == '\n' ? "\r\n" : std::string(1, c);
  EXPECT_GT(guide.size(), 1000u);
  EXPECT_EQ(installed["sirta-bank/Руководство.txt"], guide);
  EXPECT_NE(installed["sirta-bank/licenses/zlib.txt"].find("Jean-loup Gailly"), std::string::npos);
  EXPECT_FALSE(installed["sirta-bank/licenses/mingw-w64.txt"].empty());
  EXPECT_FALSE(installed["sirta-bank/uninstall.exe"].empty());
  for (const auto& [name, bytes] : before)
    if (name != "ShowFR.exe") {
      EXPECT_EQ(installed[name], bytes) << name;
    }
  EXPECT_NE(SystemRegistry().find("SirtaBank"), std::string::npos);

  // The installed program does a whole unattended run from there.
  RunResult run = Wine({folder + "sirta-bank.exe", "REESTR_BANK", "1"}, {"SIRTA_UNATTENDED=1"});
  ASSERT_EQ(run.status, 0) << run.errorText;
  const std::string linuxFile = onLinux.ExchangePath(0);
  const std::string windowsFile = folder + "exchange/" + fs::path(linuxFile).filename().string();
  ASSERT_TRUE(Exists(linuxFile)) << linuxRun.errorText;
  ASSERT_TRUE(Exists(windowsFile)) << run.errorText;
  EXPECT_EQ(Masked(ReadBytes(windowsFile)), Masked(ReadBytes(linuxFile)));
  WaitForWine();

  // Uninstalled: exactly what was installed goes, the older viewer comes
  // back, and everything else, the run's files too, stays byte for byte.
  Files expected = Snapshot(folder);
  for (auto it = expected.begin(); it != expected.end();)
    it = it->first == "sirta-bank.exe" || it->first == "sirta-bank-help.txt" || it->first.rfind("sirta-bank/", 0) == 0 ? expected.erase(it) : std::next(it);
  expected["ShowFR.exe"] = oldViewer;
  RunResult uninstall = Wine({folder + "sirta-bank/uninstall.exe", "/S"});
  ASSERT_EQ(uninstall.status, 0) << uninstall.errorText;
  WaitForWine();
  const Files after = Snapshot(folder);
  EXPECT_EQ(Names(after), Names(expected));
  for (const auto& [name, bytes] : expected) EXPECT_EQ(after.count(name) ? after.at(name) : "<gone>", bytes) << name;
  EXPECT_FALSE(fs::exists(folder + "sirta-bank"));
  EXPECT_EQ(SystemRegistry().find("SirtaBank"), std::string::npos);
}

TEST_F(Release, SilentInstallRefusesAFolderWithoutVeltaIniUnlessForced) {
  TempDir dir("other");
  WriteBytes(dir.Path() + "notes.txt", "not a payroll folder");
  const std::string folder = fs::path(dir.Path()).lexically_normal().generic_string();
  const std::string windowsFolder = WindowsPath(folder.substr(0, folder.size() - 1));

  RunResult refused = Wine({setup_, "/S", "/D=" + windowsFolder});
  WaitForWine();
  EXPECT_EQ(refused.status, 2) << refused.errorText;
  EXPECT_EQ(Names(Snapshot(folder)), std::vector<std::string>{"notes.txt"});

  RunResult forced = Wine({setup_, "/S", "/FORCE", "/D=" + windowsFolder});
  WaitForWine();
  EXPECT_EQ(forced.status, 0) << forced.errorText;
  EXPECT_TRUE(Exists(folder + "sirta-bank.exe"));
  EXPECT_EQ(ReadBytes(folder + "notes.txt"), "not a payroll folder");
}

// What Windows shows in the programs' properties, and how they are built.
TEST_F(Release, ProgramsCarryTheirVersionIconAndReleaseFlags) {
  const std::string tools = std::string(wine_.arch) + "-w64-mingw32-";
  if (!HaveTool(tools + "windres") || !HaveTool(tools + "objdump")) FAIL() << "MinGW binutils missing";
  const std::string stage = StageDir(wine_.arch);
  for (const char* program : {"sirta-bank", "ShowFR"}) {
    SCOPED_TRACE(program);
    const std::string exe = stage + program + ".exe";
    ASSERT_TRUE(Exists(exe));
    const std::string rc = Output(tools + "windres -i '" + exe + "' -O rc");
    std::map<std::string, std::string> values = VersionStrings(rc);
    EXPECT_EQ(values["FileVersion"], ProgramVersion());
    EXPECT_EQ(values["ProductVersion"], ProgramVersion());
    EXPECT_EQ(values["ProductName"], "Сирта XML");
    EXPECT_EQ(values["CompanyName"], "Сирта");
    EXPECT_EQ(values["OriginalFilename"], std::string(program) + ".exe");
    EXPECT_NE(values["FileDescription"].find("Сирта XML"), std::string::npos);
    EXPECT_EQ(values["LegalCopyright"].rfind("© Сирта", 0), 0u) << values["LegalCopyright"];
    EXPECT_NE(rc.find("0x419, 1200"), std::string::npos) << "not marked Russian";
    EXPECT_NE(rc.find("ICON"), std::string::npos) << "no icon";
    EXPECT_NE(rc.find("MANIFEST"), std::string::npos) << "no manifest";

    const std::string headers = Output(tools + "objdump -h '" + exe + "'");
    EXPECT_EQ(headers.find(".debug"), std::string::npos) << "not stripped";
    const std::string pe = Output(tools + "objdump -p '" + exe + "'");
    if (wine_.arch == "i686") {
      EXPECT_NE(pe.find("large address aware"), std::string::npos) << "limited to 2 GB";
    }
  }

  // The zip holds the same files the installer puts in.
  if (!HaveTool("unzip")) FAIL() << "unzip missing";
  const std::string list = Output("unzip -Z1 '" + ReleaseDir() + ZipName(wine_.arch) + "'");
  const std::string top = ZipName(wine_.arch).substr(0, ZipName(wine_.arch).size() - 4) + "/";
  for (const std::string name : {"sirta-bank.exe", "ShowFR.exe", "sirta-bank-help.txt", "Руководство.txt", "licenses/zlib.txt",
                                 "licenses/mingw-w64.txt", "licenses/gcc-runtime.txt"})
    EXPECT_NE(list.find(top + name + "\n"), std::string::npos) << name << " not in\n" << list;
}

}  // namespace
}  // namespace sirta::e2e
