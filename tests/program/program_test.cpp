// The real program, copied into an empty installation directory and run
// unattended.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/temp_dir.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace fs = std::filesystem;

namespace sirta {
namespace {

// status is the exit code, or -1 when the process did not exit normally or nothing was run on
// Windows.
struct Outcome {
  int status = -1;
  std::string errorOutput;
  std::string output;  // standard output
};

class RealProgram : public ::testing::Test {
 protected:
  // Each test gets fresh temporary directories, and installation_ starts with only the copied
  // executable, so InstallationFiles reveals anything the program writes there.
  RealProgram() {
    fs::copy_file(SIRTA_BANK_EXE, installation_ / "sirta-bank");
  }

  // Runs the copy through std::system from logs_, with the environment text placed before the
  // command and both streams captured into files. Arguments are pasted unquoted, so an empty
  // argument is passed as ''.
  Outcome Run(const std::string& arguments, const std::string& environment = "SIRTA_UNATTENDED=1") {
#ifdef _WIN32
    (void)arguments;
    return {};
#else
    const std::string errorFile = logs_ / "stderr.txt";
    const std::string outputFile = logs_ / "stdout.txt";
    // The program name is appended to installation_.Path() directly, so the command needs that
    // path to end in a separator.
    const std::string command = "cd '" + logs_.Path() + "' && " + environment + " '" + installation_.Path() +
                                "sirta-bank' " + arguments + " 2>'" + errorFile + "' >'" + outputFile + "'";
    int raw = std::system(command.c_str());
    Outcome outcome;
    // A run killed by a signal gives -1, which keeps a crash apart from exit codes 0 and 1.
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    outcome.errorOutput = test::ReadBytes(errorFile);
    outcome.output = test::ReadBytes(outputFile);
    return outcome;
#endif
  }

  // Lists names at every depth, so the comparison with the single executable also fails on any new
  // directory.
  std::vector<std::string> InstallationFiles() {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(installation_.Path()))
      names.push_back(entry.path().filename().string());
    return names;
  }

  test::TempDir installation_;
  test::TempDir logs_;
};

// The version set once for the build, as CMakeLists.txt gives it.
std::string ProjectVersion() {
  // An empty result when no three-part version matches makes VersionIsPrinted fail at its
  // assertion.
  const std::string text = test::ReadBytes(std::string(SIRTA_SOURCE_DIR) + "/CMakeLists.txt");
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(R"(project\(sirta_bank VERSION ([0-9]+\.[0-9]+\.[0-9]+))")))
    return "";
  return match[1];
}

TEST_F(RealProgram, NoArgumentsShowsTheTitle) {
#ifdef _WIN32
  GTEST_SKIP() << "runs through a POSIX shell";
#endif
  Outcome outcome = Run("");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.errorOutput.find("Сирта XML"), std::string::npos) << outcome.errorOutput;
  EXPECT_NE(outcome.errorOutput.find("Банк"), std::string::npos) << outcome.errorOutput;
  EXPECT_NE(outcome.errorOutput.find("версия " + ProjectVersion()), std::string::npos) << outcome.errorOutput;
  // An empty first argument gives the same title as none.
  EXPECT_EQ(Run("''").errorOutput, outcome.errorOutput);  // an empty first argument
  EXPECT_EQ(InstallationFiles(), std::vector<std::string>{"sirta-bank"});  // nothing written
}

TEST_F(RealProgram, VersionIsPrintedWithoutAWindowOrAnyFile) {
#ifdef _WIN32
  GTEST_SKIP() << "runs through a POSIX shell";
#endif
  const std::string version = ProjectVersion();
  ASSERT_FALSE(version.empty());
  // Not even a display is needed, nor the unattended mode.
  Outcome outcome = Run("--version", "env -u DISPLAY -u WAYLAND_DISPLAY -u SIRTA_UNATTENDED");
  EXPECT_EQ(outcome.status, 0) << outcome.errorOutput;
  // The version goes alone to standard output with a newline, and standard error stays empty.
  EXPECT_EQ(outcome.output, "sirta-bank " + version + "\n");
  EXPECT_EQ(outcome.errorOutput, "");
  EXPECT_EQ(InstallationFiles(), std::vector<std::string>{"sirta-bank"});
}

TEST_F(RealProgram, OtherWordEndsAtOnceAndSilently) {
#ifdef _WIN32
  GTEST_SKIP() << "runs through a POSIX shell";
#endif
  // The command word differs from REESTR_BANK only in case and counts as another word: exit 0, no
  // output, no file.
  Outcome outcome = Run("reestr_bank 5");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.errorOutput, "");
  EXPECT_EQ(InstallationFiles(), std::vector<std::string>{"sirta-bank"});
}

TEST_F(RealProgram, BadRecordNumberEndsWithStatus1) {
#ifdef _WIN32
  GTEST_SKIP() << "runs through a POSIX shell";
#endif
  // 12x is not a whole number, so the run exits with status 1 and names it.
  Outcome outcome = Run("REESTR_BANK 12x");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.errorOutput.find("12x"), std::string::npos) << outcome.errorOutput;
}

TEST_F(RealProgram, MissingTablesEndWithStatus1AndAMessage) {
#ifdef _WIN32
  GTEST_SKIP() << "runs through a POSIX shell";
#endif
  // An installation without its tables: the run cannot open them.
  fs::create_directories(installation_ / "work");
  // A valid record number gets past argument checking, so the failure comes from the missing
  // tables.
  Outcome outcome = Run("REESTR_BANK 1");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.errorOutput.find("Ошибка"), std::string::npos) << outcome.errorOutput;
}

TEST_F(RealProgram, WithoutADisplayItNeverCrashes) {
#ifdef _WIN32
  GTEST_SKIP() << "runs through a POSIX shell";
#endif
  // QT_QPA_PLATFORM is unset too, so no environment setting picks a window platform and the build
  // alone decides the outcome.
  Outcome outcome = Run("", "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u SIRTA_UNATTENDED");
  // A build with windows says how to run without them; one without runs
  // unattended anyway.
  if (outcome.status == 1) {
    EXPECT_NE(outcome.errorOutput.find("SIRTA_UNATTENDED=1"), std::string::npos) << outcome.errorOutput;
  } else {
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.errorOutput.find("Сирта XML"), std::string::npos) << outcome.errorOutput;
  }
}

}  // namespace
}  // namespace sirta
