/*
 * Tests RunAndWait, which starts a program from a RunRequest in its working directory, waits for
 * it to end, stores the given scale factor under Kadr/iScaleFactor and reports a failed start as a
 * single warning. Outside Windows, /bin/sh shows that arguments arrive without shell parsing and
 * that the progress display ends before the program runs. A program path missing from the fresh
 * directory shows the warning text and shows that the scale factor is written even on failure.
 */
#include "settings/helper_program.h"

#include <gtest/gtest.h>

#include <string>

#include "common/codepage.h"
#include "common/file_utils.h"
#include "common/paths.h"
#include "settings/ini_file.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"

namespace sirta {
namespace {

using test::RecordingUi;

class HelperProgramTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_ / name; }
  std::string Get(const std::string& name) const { return ReadWholeFile(Path(name)); }

  test::TempDir dir_;
};

#ifndef _WIN32
TEST_F(HelperProgramTest, RunAndWaitPassesArgumentsAsTheyAreAndWaits) {
  RecordingUi ui;
  IniFile ini(Path("VELTA.INI"));
  RunRequest request;
  request.program = "/bin/sh";
  // the argument reaches the program untouched: no shell reads it on the way
  const std::string argument = "a b;$(echo x) \"q\" 'z'";
  // "sh" becomes $0 and argument becomes $1, and printf '%s' adds no newline, so out.txt must
  // match the argument byte for byte.
  request.arguments = {"-c", "printf '%s' \"$1\" > out.txt", "sh", argument};
  request.workingDirectory = dir_.Path();
  EXPECT_TRUE(RunAndWait(request, ui, ini, 125));
  EXPECT_EQ(Get("out.txt"), argument);  // written in the working directory, finished on return
  EXPECT_EQ(ini.ReadInteger("Kadr", "iScaleFactor", 0), 125);
  EXPECT_TRUE(ui.messages.empty());
}

// The progress of the preparation is over before the helper's window
// appears: it must not stay behind the viewer, unpainted, until the viewer
// ends.
TEST_F(HelperProgramTest, RunAndWaitEndsTheProgressBeforeTheProgramStarts) {
  struct WatchingUi : RecordingUi {
    std::string marker;
    bool programHadRunAtEnd = false;
    void EndProgress() override {
      RecordingUi::EndProgress();
      // Only the first EndProgress is checked: if the marker already exists then, the progress
      // ended after the program had run.
      if (progressEnds == 1) programHadRunAtEnd = FileExists(marker);
    }
  } ui;
  ui.marker = Path("ran.txt");
  IniFile ini(Path("VELTA.INI"));
  RunRequest request;
  request.program = "/bin/sh";
  request.arguments = {"-c", "echo x > ran.txt"};
  request.workingDirectory = dir_.Path();
  EXPECT_TRUE(RunAndWait(request, ui, ini, 100));
  EXPECT_EQ(ui.progressEnds, 1);
  EXPECT_FALSE(ui.programHadRunAtEnd);
  EXPECT_TRUE(FileExists(Path("ran.txt")));
}
#endif

TEST_F(HelperProgramTest, RunAndWaitWarnsWhenTheProgramCannotStart) {
  RecordingUi ui;
  IniFile ini(Path("VELTA.INI"));
  RunRequest request;
  // The fresh temporary directory holds no such file, so the start must fail.
  request.program = Path("ShowFR.exe");
  request.workingDirectory = dir_.Path();
  EXPECT_FALSE(RunAndWait(request, ui, ini, 100));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].kind, MessageKind::Warning);
  const std::string text = AnsiToUtf8(ui.messages[0].text);
  EXPECT_EQ(text.rfind("Ошибка:", 0), 0u) << text;
  const std::string tail = " вызова подпрограммы. Возможно она заблокирована вашим антивирусом.";
  ASSERT_GT(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  // The text between the prefix and the tail must be a decimal error code; for example "Ошибка:2"
  // followed by the tail leaves "2".
  const std::string code = text.substr(std::string("Ошибка:").size(),
                                       text.size() - tail.size() - std::string("Ошибка:").size());
  EXPECT_FALSE(code.empty());
  EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos) << code;
  EXPECT_EQ(ini.ReadInteger("Kadr", "iScaleFactor", 0), 100);
}

}  // namespace
}  // namespace sirta
