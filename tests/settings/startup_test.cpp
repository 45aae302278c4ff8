/*
 * Tests RunStartup and ComputeYearDir against a throwaway install directory. RunStartup fills
 * context_.values and the program, organisation and firm INI files from VELTA.INI and MYORG.INI.
 * ComputeYearDir runs after it, reads the organisation directory again, and may create the year
 * folder and change the process working directory. The fixture puts the working directory back
 * when each test ends. The report year is 1998 plus OtchGod, which defaults to 10.
 */
#include "settings/startup.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>

#include "common/errors.h"
#include "common/platform.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace sirta {
namespace {

using test::TempDir;
using test::WriteBytes;

class Startup : public ::testing::Test {
 protected:
  // The working directory is saved here and restored in the destructor, because ComputeYearDir
  // changes it.
  Startup() : previousDirectory_(WorkingDirectory()) {}
  ~Startup() override { SetWorkingDirectory(previousDirectory_); }

  // Start-up as if the program were installed in dir_.
  void Start() { RunStartup(context_, dir_ / "sirta-bank"); }
  void WriteProgramIni(const std::string& content) { WriteBytes(dir_ / "VELTA.INI", content); }
  // MYORG.INI names the organisation directory relative to dir_, with Windows separators.
  void WriteOrgIni(const std::string& firmDir) { WriteBytes(dir_ / "MYORG.INI", "[Firma]\r\nsDirFirm=" + firmDir + "\r\n"); }
  bool IsDirectory(const std::string& relative) { return fs::is_directory(dir_ / relative); }

  TempDir dir_;
  AppContext context_;

 private:
  std::string previousDirectory_;
};

TEST_F(Startup, DefaultsWithoutSettingsFiles) {
  Start();
  const StartupValues& v = context_.values;
  EXPECT_EQ(v.ProgramDir, dir_.Path());
  EXPECT_EQ(v.FirmDir, "");
  // With no OtchGod the offset defaults to 10, so the year is 1998 + 10 = 2008.
  EXPECT_EQ(v.ReportYear, "2008");
  EXPECT_EQ(v.BankTag, "Alfa");
  EXPECT_EQ(context_.BankSection(), "BankAlfa");
  EXPECT_EQ(v.ScaleFactor, 100);
  EXPECT_GT(v.StateDate, 40000.0);  // some day after 2009
  EXPECT_EQ(context_.ProgramIni.Path(), dir_ / "VELTA.INI");
  EXPECT_EQ(context_.OrgIni.Path(), dir_ / "MYORG.INI");
  // With an empty organisation directory both names are one file.
  EXPECT_EQ(context_.FirmIni.Path(), context_.ProgramIni.Path());
}

TEST_F(Startup, ReportYearFromOtchGod) {
  struct Case {
    std::string value;
    std::string year;
  };
  // The year is 1998 plus OtchGod, cut to four characters: 12 gives 2010, -2000 gives -2, and text
  // that is not a number counts as the default 10.
  const Case cases[] = {
      {"12", "2010"}, {"0", "1998"}, {"abc", "2008"}, {"", "2008"}, {"-2000", "-2"},
      {"10000", "1199"},  // 11998, first four characters
      {std::to_string(INT_MAX), "2147"},
  };
  for (const auto& c : cases) {
    WriteProgramIni("[Main]\r\nOtchGod=" + c.value + "\r\n");
    Start();
    EXPECT_EQ(context_.values.ReportYear, c.year) << c.value;
  }
}

TEST_F(Startup, OrganisationDirectoryAndItsSettings) {
  WriteOrgIni("ORG1\\");
  fs::create_directory(dir_ / "ORG1");
  WriteBytes(dir_ / "ORG1/VELTA.INI", "[Bank]\r\nsNomReestr=7\r\n");
  Start();
  EXPECT_EQ(context_.values.FirmDir, "ORG1\\");  // as the settings hold it
  EXPECT_EQ(context_.FirmIni.ReadString("Bank", "sNomReestr", ""), "7");

  WriteOrgIni(std::string(300, 'a') + "\\");
  Start();
  // The 301-character value is cut to 255 characters, which also drops the trailing backslash.
  EXPECT_EQ(context_.values.FirmDir, std::string(255, 'a'));
}

TEST_F(Startup, OverlongProgramDirectoryIsRefused) {
  // A 260-character path component makes the program directory too long.
  const std::string deep = dir_.Path() + std::string(260, 'd') + "/sirta-bank";
  EXPECT_THROW(RunStartup(context_, deep), IoError);
}

TEST_F(Startup, YearDirectory1998IsWorkUnderTheProgramDirectory) {
  WriteProgramIni("[Main]\r\nOtchGod=0\r\n");
  WriteOrgIni("ORG1\\");
  Start();
  const std::string before = WorkingDirectory();
  // Year 1998 maps to the work folder itself: no folder is made and the working directory stays
  // where it was.
  ComputeYearDir(context_);
  EXPECT_EQ(context_.values.YearDir, "work\\");
  EXPECT_EQ(WorkingDirectory(), before);
  EXPECT_FALSE(IsDirectory("work"));
}

TEST_F(Startup, YearFolderIsCreatedOnceAndFoundNextTime) {
  WriteProgramIni("[Main]\r\nOtchGod=12\r\n");
  WriteOrgIni("ORG1\\");
  fs::create_directories(dir_ / "ORG1/work");
  Start();
  ComputeYearDir(context_);
  EXPECT_EQ(context_.values.YearDir, "ORG1\\work\\YEAR2010\\");
  EXPECT_TRUE(IsDirectory("ORG1/work/YEAR2010"));
  EXPECT_EQ(fs::path(WorkingDirectory()), fs::path(dir_.Path()).parent_path());
  ComputeYearDir(context_);  // the next run finds it
  EXPECT_EQ(context_.values.YearDir, "ORG1\\work\\YEAR2010\\");
}

TEST_F(Startup, YearFolderWithoutOrganisationDirectory) {
  fs::create_directories(dir_ / "work");
  Start();
  ComputeYearDir(context_);
  EXPECT_EQ(context_.values.YearDir, "work\\YEAR2008\\");
  EXPECT_TRUE(IsDirectory("work/YEAR2008"));
}

TEST_F(Startup, ExistingFolderInOtherLetterCaseOrAFileBlockNothing) {
  WriteOrgIni("ORG1\\");
  // A folder that differs only in letter case counts as existing. The result keeps the letter case
  // from the settings, and WORK still holds only one entry, so nothing was added.
  fs::create_directories(dir_ / "org1/WORK/year2008");
  Start();
  ComputeYearDir(context_);
  EXPECT_EQ(context_.values.YearDir, "ORG1\\work\\YEAR2008\\");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "org1/WORK"), fs::directory_iterator()), 1);

  WriteOrgIni("ORG2\\");
  fs::create_directories(dir_ / "ORG2/work");
  // A plain file where the year folder belongs is left alone and raises no error.
  WriteBytes(dir_ / "ORG2/work/YEAR2008", "not a directory");
  ComputeYearDir(context_);  // FirmDir is read again
  EXPECT_EQ(context_.values.YearDir, "ORG2\\work\\YEAR2008\\");
  EXPECT_TRUE(fs::is_regular_file(dir_ / "ORG2/work/YEAR2008"));
}

TEST_F(Startup, YearFolderThatCannotBeMadeNamesThePath) {
  WriteOrgIni("ORG1\\");  // ORG1\work does not exist
  Start();
  // ORG1\work is missing, so making YEAR2008 fails, and the IoError must carry the failure text
  // and the folder name.
  try {
    ComputeYearDir(context_);
    FAIL() << "no error";
  } catch (const IoError& error) {
    const std::string text = error.what();
    EXPECT_NE(text.find(Win1251("Не удалось создать каталог")), std::string::npos) << text;
    EXPECT_NE(text.find("YEAR2008"), std::string::npos) << text;
  }
  EXPECT_FALSE(IsDirectory("ORG1"));  // only one level is ever made
}

}  // namespace
}  // namespace sirta
