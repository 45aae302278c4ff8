// Faults around a real run: the bank's folder gone or not writable, damaged
// tables, the payroll program writing the settings file at the same time,
// and the program stopped while it writes the exchange file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/codepage.h"
#include "e2e/support/e2e.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace sirta::e2e {
namespace {

sample::Installation Sample(int employees) {
  sample::SampleOptions options;
  options.employees = employees;
  options.seed = 11;
  return sample::MakeSampleInstallation(options);
}

size_t LineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "runs the program as a POSIX child process";
#endif
  }
};

// The bank's folder cannot take the file: a clear message naming it, no file
// under the final name, nothing handed to the payroll library, status 0.
TEST_F(Faults, ExchangeFolderThatCannotTakeTheFile) {
  struct Case {
    const char* name;
    std::string folder;  // relative to ProgramDir unless absolute
  };
  // Root may write anywhere it has permissions for; /proc takes no file even
  // from root.
  const std::vector<Case> cases = {
      {"missing", "no-such-folder"},
      {"a file in its place", "VELTA.INI"},
      {"read-only", "/proc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sample::Installation data = Sample(6);
    std::string folder = c.folder;
    if (folder[0] != '/') folder = "%PROGRAMDIR%" + folder;
    data.firmIni.Set("Bank", "sPathBank", folder);
    InstalledProgram program(data);
    RunResult run = program.Run({"REESTR_BANK", "1"});
    const std::string path = program.ExchangePath(0);
    EXPECT_EQ(run.status, 0) << run.errorText;
    EXPECT_NE(run.errorText.find("НЕ создан файл " + path), std::string::npos) << run.errorText;
    EXPECT_FALSE(fs::is_regular_file(path)) << path;
    EXPECT_FALSE(Exists(program.BankLogPath()));
  }
}

TEST_F(Faults, ExchangeFolderRemovedBetweenRuns) {
  InstalledProgram program(Sample(6));
  RunResult first = program.Run({"REESTR_BANK", "1"});
  ASSERT_EQ(first.status, 0) << first.errorText;
  const std::string path = program.ExchangePath(0);
  ASSERT_TRUE(Exists(path));
  fs::remove_all(fs::path(path).parent_path());

  RunResult second = program.Run({"REESTR_BANK", "1"});
  EXPECT_EQ(second.status, 0) << second.errorText;
  EXPECT_NE(second.errorText.find("НЕ создан файл " + path), std::string::npos) << second.errorText;
  EXPECT_FALSE(Exists(path));
  EXPECT_EQ(LineCount(ReadBytes(program.BankLogPath())), 1u);  // only the first run's
}

// A damaged table or index: an error naming the file, status 1, no exchange
// file and no hand-over.
struct DamageCase {
  const char* name;
  std::string file;  // relative to the year directory
  enum { Truncate, Garbage, Remove } damage;
  const char* mode = "REESTR_BANK";
};

void ExpectDamageStopsTheRun(const std::vector<DamageCase>& cases) {
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    InstalledProgram program(Sample(30));
    const std::string path = program.Paths().yearDir + c.file;
    std::string bytes = ReadBytes(path);
    ASSERT_FALSE(bytes.empty()) << path;
    if (c.damage == DamageCase::Truncate) {
      WriteBytes(path, bytes.substr(0, bytes.size() / 2 + 7));
    } else if (c.damage == DamageCase::Garbage) {
      for (size_t i = 0; i < std::min<size_t>(bytes.size(), 64); ++i) bytes[i] = static_cast<char>(0xA5 ^ i);
      WriteBytes(path, bytes);
    } else {
      fs::remove(path);
    }
    RunResult run = program.Run({c.mode, "1"});
    EXPECT_EQ(run.status, 1) << run.errorText;
    EXPECT_NE(run.errorText.find(c.file), std::string::npos) << run.errorText;
    EXPECT_FALSE(Exists(program.ExchangePath(0)));
    EXPECT_FALSE(Exists(program.ExchangePath(1)));
    EXPECT_FALSE(Exists(program.BankLogPath()));
    EXPECT_EQ(run.signal, 0);
  }
}

TEST_F(Faults, DamagedTableOrIndexNamesTheFile) {
  ExpectDamageStopsTheRun({
      {"employee table header garbage", "SPIS.DBF", DamageCase::Garbage},
      {"employee index garbage", "spis_fio.ntx", DamageCase::Garbage},
      {"ledger garbage", "LEDGER.DBF", DamageCase::Garbage},
      {"ledger missing", "LEDGER.DBF", DamageCase::Remove},
      // the account-opening list prints each employee's amount too
      {"ledger missing, account opening", "LEDGER.DBF", DamageCase::Remove, "OPEN_BANK"},
  });
}

// Disabled until the table reader refuses a file that holds fewer records
// than its header counts: today the missing employees are silently left out
// and the shortened file is handed to the bank as a success.
TEST_F(Faults, TruncatedTableNamesTheFile) {
  ExpectDamageStopsTheRun({
      {"employee table cut in half", "SPIS.DBF", DamageCase::Truncate},
      {"card table cut in half", "EXT_SPIS.DBF", DamageCase::Truncate},
  });
}

// The payroll program writes the organisation's settings file the whole
// time: every run still ends well, the file is never left broken and no key
// is lost.
void ExpectSettingsSurviveAConcurrentWriter(bool writerRenames) {
  sample::Installation data = Sample(10);
  data.firmIni.Set("Payroll", "iPayrollTick", "0");
  InstalledProgram program(data);
  const std::string iniPath = program.FirmIniPath();
  const IniMap before = ReadIni(iniPath);

  std::atomic<bool> stop{false};
  std::atomic<int> rewrites{0};
  std::thread payroll([&] {
    const std::string key = "iPayrollTick=";
    while (!stop) {
      std::string text = ReadBytes(iniPath);
      size_t at = text.find(key);
      if (at == std::string::npos) continue;  // caught between two writes
      text.replace(at, text.find("\r\n", at) - at, key + std::to_string(rewrites.load()));
      if (writerRenames) {
        WriteBytes(iniPath + ".payroll", text);
        fs::rename(iniPath + ".payroll", iniPath);
      } else {
        WriteBytes(iniPath, text);  // truncated, then written: a reader may catch it half-way
      }
      ++rewrites;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::vector<RunResult> runs;
  for (int i = 0; i < 4; ++i) runs.push_back(program.Run({i % 2 ? "OPEN_BANK" : "REESTR_BANK", "1"}));
  stop = true;
  payroll.join();

  for (const RunResult& run : runs) EXPECT_EQ(run.status, 0) << run.errorText;
  EXPECT_GT(rewrites.load(), 10);
  std::vector<std::string> malformed;
  IniMap after = ReadIni(iniPath, &malformed);
  EXPECT_TRUE(malformed.empty()) << ::testing::PrintToString(malformed);
  for (const auto& [section, keys] : before)
    for (const auto& [key, value] : keys) EXPECT_TRUE(after[section].count(key)) << "lost: " << section << " " << key;
  EXPECT_TRUE(after["MAIN"].count("SFILSPIS"));
}

TEST_F(Faults, SettingsReplacedByThePayrollProgramMeanwhile) { ExpectSettingsSurviveAConcurrentWriter(true); }

// The payroll program rewrites the file in place: a read may catch it
// half-way, which must never be written back as the whole file.
TEST_F(Faults, SettingsRewrittenInPlaceByThePayrollProgramMeanwhile) {
  ExpectSettingsSurviveAConcurrentWriter(false);
}

// Stopped while writing: the bank's folder holds the
// old complete file or the new complete file, never a part of one.
TEST_F(Faults, StoppedWhileWritingTheExchangeFile) {
  InstalledProgram program(Sample(3000));
  RunResult first = program.Run({"REESTR_BANK", "1"});
  ASSERT_EQ(first.status, 0) << first.errorText;
  const std::string path = program.ExchangePath(0);
  const std::string old = ReadBytes(path);
  ASSERT_FALSE(old.empty());
  const std::string entries = program.ProgramDir() + "man.txt";
  const std::string document = program.ProgramDir() + "tmp.txt";
  const std::string folder = fs::path(path).parent_path().string();

  // Stop points: while entries are written, once the document is being put
  // together, once a temporary copy appears in the bank's folder.
  std::vector<std::function<bool()>> points = {
      [&] { return fs::exists(entries) && fs::file_size(entries) > 20000; },
      [&] { return fs::exists(document); },
      [&] {
        for (const auto& item : fs::directory_iterator(folder))
          if (item.path() != fs::path(path)) return true;
        return false;
      },
  };
  for (size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE("stop point " + std::to_string(i));
    RunResult run = program.Run({"REESTR_BANK", "1"}, "1", {}, [&] {
      try {
        return points[i]();
      } catch (...) {
        return false;
      }
    });
    // Ended by the signal, or finished before it came.
    EXPECT_TRUE(run.signal == SIGTERM || run.status == 0) << run.status << " " << run.signal;
    // The stop took the temporary copy with it; the folder holds the
    // exchange file alone (the previous one, when the stop came first).
    for (const auto& item : fs::directory_iterator(folder)) EXPECT_EQ(item.path(), fs::path(path));
    if (Exists(path)) {
      ExchangeDocument doc = ReadExchange(path);
      EXPECT_TRUE(doc.problems.empty()) << ::testing::PrintToString(doc.problems);
      EXPECT_EQ(doc.trailer["КоличествоЗаписей"], std::to_string(doc.entries.size()));
      if (auto lint = XmlLint(path)) {
      EXPECT_TRUE(lint->first) << lint->second;
    }
    }
  }
}

}  // namespace
}  // namespace sirta::e2e
