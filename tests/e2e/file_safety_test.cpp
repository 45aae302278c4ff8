// The files of a real run in awkward places: Cyrillic folder names, links
// planted under the names the program writes, leftovers of a killed run.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "common/codepage.h"
#include "common/file_system.h"
#include "e2e/support/e2e.h"

namespace fs = std::filesystem;

namespace sirta::e2e {
namespace {

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename().string());
  return names;
}

class FileSafety : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "runs the program as a POSIX child process";
#endif
  }
};

// Settings hold Windows-1251; the disk has the system's names. Every folder
// the program meets may be Cyrillic: the program folder, the organisation's
// folder, the bank's folder, and the register number in the file's name.
TEST_F(FileSafety, CyrillicFolderNames) {
  struct Case {
    const char* name;
    int mode;
    bool storedFolder;  // sPathBank in the settings; otherwise the program folder is the default
    const char* registerNumber;
  };
  const std::vector<Case> cases = {
      {"salary into a Cyrillic bank folder", 0, true, "12"},
      {"opening, register number with Cyrillic", 1, true, "Ъ№"},
      {"bank folder defaults to the program folder", 0, false, "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sample::Installation data = Sample(8);
    data.firmDir = Win1251("Фирма 1\\");
    data.orgIni.Set("Firma", "sDirFirm", data.firmDir);
    data.firmIni.Set("Bank", "sNomReestr", Win1251(c.registerNumber));
    if (c.storedFolder)
      data.firmIni.Set("Bank", "sPathBank", "%PROGRAMDIR%" + Win1251("Обмен\\"));
    else
      data.firmIni.Remove("Bank", "sPathBank");
    InstalledProgram program(data, "Зарплата");
    if (c.storedFolder) fs::create_directory(program.ProgramDir() + "Обмен");
    const std::string word = c.mode == 0 ? "REESTR_BANK" : "OPEN_BANK";
    RunResult run = program.Run({word, "1"});
    ASSERT_EQ(run.status, 0) << run.errorText;
    EXPECT_EQ(run.errorText.find("НЕ создан"), std::string::npos) << run.errorText;

    const std::string path = program.ExchangePath(c.mode);
    const std::string folder = c.storedFolder ? program.ProgramDir() + "Обмен/" : program.ProgramDir();
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(folder).parent_path());
    ASSERT_TRUE(fs::is_regular_file(path)) << path << "\n" << run.errorText;
    EXPECT_FALSE(ReadExchange(path).entries.empty());

    // The settings keep the folder in Windows-1251 (the program folder too,
    // when it was the default), and the payroll library is handed that text.
    IniMap firm = ReadIni(program.FirmIniPath());
    const std::string stored = PathFromDisk(fs::path(folder));
    EXPECT_EQ(firm["BANK"]["SPATHBANK"],
              c.storedFolder ? PathFromDisk(program.ProgramDir()) + Win1251("Обмен\\") : stored);
    const std::string log = ReadBytes(program.BankLogPath());
    EXPECT_NE(log.find(PathFromDisk(fs::path(path))), std::string::npos) << AnsiToUtf8(log);
  }
}

// Links under the names the program writes, pointing at a protected file
// elsewhere: the program removes or replaces the links themselves and never
// changes the file they point at.
TEST_F(FileSafety, LinksInTheFoldersNeverReachTheirTargets) {
  TempDir elsewhere("elsewhere");
  const std::string target = elsewhere.Path() + "precious";
  WriteBytes(target, "precious");
  fs::permissions(target, fs::perms::owner_read);
  InstalledProgram program(Sample(6));
  const std::string exchange = program.ExchangePath(0);
  const std::vector<std::string> links = {exchange, program.ProgramDir() + "man.txt",
                                          program.ProgramDir() + "tmp.txt", program.ProgramDir() + "pdv.txt"};
  for (const std::string& link : links) fs::create_symlink(target, link);

  RunResult run = program.Run({"REESTR_BANK", "1"});
  ASSERT_EQ(run.status, 0) << run.errorText;
  EXPECT_EQ(ReadBytes(target), "precious");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read);
  for (const std::string& link : links) {
    SCOPED_TRACE(link);
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_regular_file(link));
  }
  EXPECT_FALSE(ReadExchange(exchange).entries.empty());
}

// The hand-over log is appended, never replaced: a link in its place is
// refused, its target (a read-only file elsewhere, which root could write)
// stays as it was, and the run, whose file is in the bank's folder and
// handed over, says so in a warning and ends with status 0.
TEST_F(FileSafety, TheHandOverLogIsNeverAppendedThroughALink) {
  TempDir elsewhere("elsewhere");
  const std::string target = elsewhere.Path() + "precious";
  WriteBytes(target, "precious\r\n");
  fs::permissions(target, fs::perms::owner_read);
  InstalledProgram program(Sample(6));
  fs::create_symlink(target, program.BankLogPath());

  RunResult run = program.Run({"REESTR_BANK", "1"});
  EXPECT_EQ(run.status, 0) << run.errorText;
  EXPECT_EQ(ReadBytes(target), "precious\r\n");
  EXPECT_TRUE(fs::is_symlink(program.BankLogPath()));
  EXPECT_FALSE(ReadExchange(program.ExchangePath(0)).entries.empty());
  EXPECT_NE(run.errorText.find("Предупреждение: Файл для банка создан: " + program.ExchangePath(0)), std::string::npos)
      << run.errorText;
  EXPECT_NE(run.errorText.find("bank_files.log"), std::string::npos) << run.errorText;
}

// A run killed while its copy stood in the bank's folder: the previous
// exchange file is still there whole, and the next run takes the leftover
// away.
TEST_F(FileSafety, LeftoversOfAKilledRunAreRemovedByTheNext) {
  InstalledProgram program(Sample(3000));
  RunResult first = program.Run({"REESTR_BANK", "1"});
  ASSERT_EQ(first.status, 0) << first.errorText;
  const std::string path = program.ExchangePath(0);
  const std::string folder = fs::path(path).parent_path().string();
  std::string old = ReadBytes(path);
  auto temporaryAppeared = [&] {
    try {
      for (const std::string& name : NamesIn(folder))
        if (name[0] == '~') return true;
    } catch (...) {
    }
    return false;
  };
  // The kill lands a moment after the copy is seen; on a busy machine the run
  // may have put its copy in place by then (the file is then the new whole
  // one). Such a run proves nothing here, so it is tried again.
  bool caught = false;
  for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
    RunResult killed = program.Run({"REESTR_BANK", "1"}, "1", {}, temporaryAppeared, SIGKILL);
    if (killed.signal != SIGKILL) continue;
    const std::string now = ReadBytes(path);
    if (now == old) {
      caught = true;
      break;
    }
    ASSERT_NE(ReadExchange(path).entries.size(), 0u) << "the exchange file is not whole after the kill";
    old = now;
  }
  if (!caught) GTEST_SKIP() << "every run ended before its copy could be caught";
  bool leftover = false;
  for (const std::string& name : NamesIn(folder)) {
    EXPECT_EQ(name.find(".XML.tmp"), std::string::npos) << name;
    if (name[0] == '~') {
      leftover = true;
      EXPECT_EQ(name.substr(name.size() - 5), ".part") << name;
    }
  }
  EXPECT_TRUE(leftover);

  RunResult next = program.Run({"REESTR_BANK", "1"});
  ASSERT_EQ(next.status, 0) << next.errorText;
  EXPECT_EQ(NamesIn(folder), std::vector<std::string>{fs::path(path).filename().string()});
  for (const std::string& name : NamesIn(program.ProgramDir())) EXPECT_NE(name[0], '~') << name;
}

}  // namespace
}  // namespace sirta::e2e
