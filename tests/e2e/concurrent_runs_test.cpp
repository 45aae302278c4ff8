// Two runs in one installation at the same time would share the working
// files "man.txt", "tmp.txt" and "pdv.txt": the second one is refused with a
// message and touches nothing, whichever mode either of them runs. The
// first run is held inside its preparation by a report viewer ("ShowFR")
// that waits for the test, so that the two certainly overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/money.h"
#include "e2e/support/e2e.h"

namespace fs = std::filesystem;

namespace sirta::e2e {
namespace {

const char* const kRefused = "уже идет другая подготовка";

const char* ModeWord(int mode) { return mode == 0 ? "REESTR_BANK" : "OPEN_BANK"; }

// A viewer that says it has started and then waits to be released.
void InstallWaitingViewer(const InstalledProgram& program) {
  const std::string path = program.ProgramDir() + "ShowFR";
  WriteBytes(path,
             "#!/bin/sh\n"
             ": > viewer-started\n"
             "while [ ! -e viewer-release ]; do sleep 0.05; done\n");
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

bool WaitFor(const std::function<bool()>& condition, int seconds = 120) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Every file under the directory with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(directory))
    if (item.is_regular_file()) files[item.path().string()] = ReadBytes(item.path().string());
  return files;
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The exchange file of a run that had the installation to itself.
void ExpectWholeExchangeFile(const InstalledProgram& program, int mode) {
  const std::string path = program.ExchangePath(mode);
  ASSERT_TRUE(Exists(path)) << path;
  ExchangeDocument doc = ReadExchange(path);
  EXPECT_TRUE(doc.problems.empty()) << ::testing::PrintToString(doc.problems);
  EXPECT_EQ(CountOf(doc.raw, "<?xml"), 1u);
  EXPECT_EQ(doc.listElement, mode == 0 ? "ЗачислениеЗарплаты" : "ОткрытиеСчетов");
  size_t expected = 0;
  for (const ExpectedEmployee& e : ExpectedSelection(program.Data(), 1))
    if (mode == 1 || e.net.RoundedToKopecks().IsPositive()) ++expected;
  EXPECT_GT(expected, 0u);
  EXPECT_EQ(doc.entries.size(), expected);
  EXPECT_EQ(doc.trailer["КоличествоЗаписей"], std::to_string(expected));
  if (auto lint = XmlLint(path)) {
    EXPECT_TRUE(lint->first) << lint->second;
  }
}

class ConcurrentRuns : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "runs the program as a POSIX child process";
#endif
  }
};

TEST_F(ConcurrentRuns, ASecondRunIsRefusedAndTouchesNothing) {
  for (const auto& [firstMode, secondMode] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{0, 0}}) {
    SCOPED_TRACE(std::string(ModeWord(firstMode)) + " then " + ModeWord(secondMode));
    InstalledProgram program(Sample(25, 23));
    InstallWaitingViewer(program);
    const std::string started = program.ProgramDir() + "viewer-started";
    RunResult first;
    std::atomic<bool> firstDone{false};
    std::thread firstRun([&] {
      first = program.Run({ModeWord(firstMode), "1"});
      firstDone = true;
    });
    const bool inPreparation = WaitFor([&] { return Exists(started) || firstDone; }) && !firstDone;
    if (inPreparation) {
      const auto before = Snapshot(program.ProgramDir());
      RunResult second = program.Run({ModeWord(secondMode), "1"});
      EXPECT_EQ(second.status, 1) << second.errorText;
      EXPECT_NE(second.errorText.find(kRefused), std::string::npos) << second.errorText;
      EXPECT_TRUE(Snapshot(program.ProgramDir()) == before) << "the refused run changed files";
    }
    WriteBytes(program.ProgramDir() + "viewer-release", "");
    firstRun.join();
    ASSERT_TRUE(inPreparation) << first.errorText;
    EXPECT_EQ(first.status, 0) << first.errorText;
    ExpectWholeExchangeFile(program, firstMode);
    if (secondMode != firstMode) EXPECT_FALSE(Exists(program.ExchangePath(secondMode)));
    EXPECT_EQ(CountOf(ReadBytes(program.BankLogPath()), "\n"), 1u);
  }
}

// Started at the same moment: one of them runs, the other is refused.
TEST_F(ConcurrentRuns, TwoRunsStartedTogether) {
  InstalledProgram program(Sample(25, 23));
  InstallWaitingViewer(program);
  RunResult results[2];
  std::atomic<int> done{0};
  std::atomic<int> ready{0};
  std::vector<std::thread> runs;
  for (int mode = 0; mode < 2; ++mode)
    runs.emplace_back([&, mode] {
      ++ready;
      while (ready < 2) std::this_thread::yield();
      results[mode] = program.Run({ModeWord(mode), "1"});
      ++done;
    });
  // The winner waits in its viewer until the other one has ended.
  const bool oneEnded = WaitFor([&] { return done >= 1; });
  WriteBytes(program.ProgramDir() + "viewer-release", "");
  for (auto& run : runs) run.join();
  ASSERT_TRUE(oneEnded);

  const int winner = results[0].status == 0 ? 0 : 1;
  const RunResult& loser = results[1 - winner];
  EXPECT_EQ(results[winner].status, 0) << results[winner].errorText;
  EXPECT_EQ(loser.status, 1) << loser.errorText;
  EXPECT_NE(loser.errorText.find(kRefused), std::string::npos) << loser.errorText;
  ExpectWholeExchangeFile(program, winner);
  EXPECT_FALSE(Exists(program.ExchangePath(1 - winner)));
  EXPECT_EQ(CountOf(ReadBytes(program.BankLogPath()), "\n"), 1u);
}

// The lock belongs to the process: killed in the middle, it leaves nothing
// that stops the next run.
TEST_F(ConcurrentRuns, AKilledRunLeavesNoLockBehind) {
  InstalledProgram program(Sample(25, 23));
  InstallWaitingViewer(program);
  const std::string started = program.ProgramDir() + "viewer-started";
  RunResult killed = program.Run({"REESTR_BANK", "1"}, "1", {}, [&] { return Exists(started); }, SIGKILL);
  EXPECT_EQ(killed.signal, SIGKILL) << killed.errorText;
  WriteBytes(program.ProgramDir() + "viewer-release", "");  // the orphaned viewer ends too

  RunResult next = program.Run({"OPEN_BANK", "1"});
  EXPECT_EQ(next.status, 0) << next.errorText;
  EXPECT_EQ(next.errorText.find(kRefused), std::string::npos) << next.errorText;
  ExpectWholeExchangeFile(program, 1);
}

}  // namespace
}  // namespace sirta::e2e
