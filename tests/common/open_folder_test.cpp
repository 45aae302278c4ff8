// A folder shown on the desktop: the desktop's opener gets the folder as one
// argument, whatever the folder's name holds, and nothing runs it through a
// command interpreter.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/codepage.h"
#include "common/file_system.h"
#include "common/platform.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace sirta {
namespace {

#ifndef _WIN32

// PATH leads to a stand-in "xdg-open" for the test's length.
class StandInOpener {
 public:
  explicit StandInOpener(const std::string& folder) : record_(folder + "opened.txt") {
    const std::string script = folder + "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" << record_ << ".part\"\nmv \"" << record_
                          << ".part\" \"" << record_ << "\"\n";
    fs::permissions(script, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    saved_ = path ? path : "";
    setenv("PATH", (folder + ":" + saved_).c_str(), 1);
  }
  ~StandInOpener() { setenv("PATH", saved_.c_str(), 1); }

  // What the opener was given ("<count>|<first argument>"), once it has
  // run; empty when it did not within a minute.
  std::string Given() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!fs::exists(record_) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string record_;
  std::string saved_;
};

TEST(OpenFolder, TheFolderGoesAsOneArgumentNeverThroughAShell) {
  test::TempDir temp("open_folder");
  const std::string folder = temp.Path() + Win1251("Банк $(touch hacked); `x` 'a' \"b\"");
  fs::create_directories(DiskPath(folder));
  StandInOpener opener(temp.Path());
  EXPECT_FALSE(OpenFolderOnDesktop(folder).has_value());
  EXPECT_EQ(opener.Given(), "1|" + AnsiToUtf8(folder));
  EXPECT_FALSE(fs::exists("hacked"));
  EXPECT_FALSE(fs::exists(temp.Path() + "hacked"));
}

TEST(OpenFolder, NoOpenerIsToldByItsErrorCode) {
  const char* path = std::getenv("PATH");
  const std::string saved = path ? path : "";
  test::TempDir empty("no_opener");
  setenv("PATH", empty.Path().c_str(), 1);
  const auto error = OpenFolderOnDesktop(empty.Path());
  setenv("PATH", saved.c_str(), 1);
  EXPECT_TRUE(error.has_value());
}

#endif

}  // namespace
}  // namespace sirta
