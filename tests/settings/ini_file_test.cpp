#include "settings/ini_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace sirta {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

std::vector<std::string> FileNames(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  return names;
}

struct TextCase {
  const char* name;
  std::string content;
  std::string section, key;
  std::string expected;
};

TEST(IniFileRead, TextValues) {
  const std::vector<TextCase> cases = {
      {"plain", "[Main]\r\nsShop=" + Win1251("Цех 1") + "\r\n", "Main", "sShop", Win1251("Цех 1")},
      {"names ignore case", "[MAIN]\r\nSSHOP=x\r\n", "main", "sShop", "x"},
      {"cyrillic names ignore case", Win1251("[Банк]\r\nКлюч=y\r\n"), Win1251("БАНК"), Win1251("ключ"), "y"},
      {"blanks around name and value", " [ Main ] \r\n  sShop =  v w  \r\n", "Main", "sShop", "v w"},
      {"double quotes dropped", "[Main]\r\nsShop=\" a \"\r\n", "Main", "sShop", " a "},
      {"single quotes dropped", "[Main]\r\nsShop='b'\r\n", "Main", "sShop", "b"},
      {"one quote kept", "[Main]\r\nsShop=\"c\r\n", "Main", "sShop", "\"c"},
      {"equals sign inside value", "[Main]\r\nsFilSpis=a=b\r\n", "Main", "sFilSpis", "a=b"},
      {"first of two keys", "[Main]\r\nk=1\r\nk=2\r\n", "Main", "k", "1"},
      {"first of two sections", "[Main]\r\nk=1\r\n[main]\r\nk=2\r\n", "Main", "k", "1"},
      {"key of the next section only", "[A]\r\nx=1\r\n[Main]\r\nk=2\r\n", "A", "k", "default"},
      {"key before any section", "k=1\r\n[Main]\r\n", "Main", "k", "default"},
      {"missing section", "[Other]\r\nk=1\r\n", "Main", "k", "default"},
      {"comment is no key", "[Main]\r\n;k=1\r\n", "Main", "k", "default"},
      {"empty value", "[Main]\r\nk=\r\n", "Main", "k", ""},
      {"LF only", "[Main]\nk=lf\n", "Main", "k", "lf"},
      {"last line without ending", "[Main]\r\nk=end", "Main", "k", "end"},
      {"empty file", "", "Main", "k", "default"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    WriteBytes(dir / "VELTA.INI", c.content);
    IniFile ini(dir / "VELTA.INI");
    EXPECT_EQ(ini.ReadString(c.section, c.key, "default"), c.expected) << c.name;
  }
}

TEST(IniFileRead, IntegersAndBooleans) {
  struct Case {
    std::string value;  // nullopt-like: "<missing>" leaves the key out
    int integer;        // read with default -99
    bool boolWhenDefaultFalse, boolWhenDefaultTrue;
  };
  const std::vector<Case> cases = {
      {"12", 12, true, true},
      {"0", 0, false, false},
      {"1", 1, true, true},
      {"2", 2, true, true},
      {"-5", -5, true, true},
      {"+7", 7, true, true},
      {" 42 ", 42, true, true},
      {"2147483647", INT_MAX, true, true},
      {"-2147483648", INT_MIN, true, true},
      {"abc", -99, false, true},
      {"12x", -99, false, true},
      {"1 2", -99, false, true},
      {"0x10", -99, false, true},
      {"1.5", -99, false, true},
      {"-", -99, false, true},
      {"", -99, false, true},
      {"2147483648", -99, false, true},
      {"-2147483649", -99, false, true},
      {"99999999999999999999", -99, false, true},
      {"<missing>", -99, false, true},
  };
  TempDir dir;
  for (const auto& c : cases) {
    WriteBytes(dir / "VELTA.INI", c.value == "<missing>" ? "[Main]\r\n" : "[Main]\r\nk=" + c.value + "\r\n");
    IniFile ini(dir / "VELTA.INI");
    EXPECT_EQ(ini.ReadInteger("Main", "k", -99), c.integer) << c.value;
    EXPECT_EQ(ini.ReadBool("Main", "k", false), c.boolWhenDefaultFalse) << c.value;
    EXPECT_EQ(ini.ReadBool("Main", "k", true), c.boolWhenDefaultTrue) << c.value;
  }
}

TEST(IniFileRead, MissingFileAndNoFileGiveDefaults) {
  TempDir dir;
  IniFile missing(dir / "NONE.INI");
  EXPECT_EQ(missing.ReadString("Main", "k", "d"), "d");
  EXPECT_EQ(missing.ReadInteger("Main", "k", 10), 10);
  EXPECT_TRUE(missing.ReadBool("Main", "k", true));
  IniFile none;
  EXPECT_EQ(none.ReadString("Main", "k", "d"), "d");
  EXPECT_THROW(none.WriteString("Main", "k", "v"), IoError);
}

TEST(IniFileRead, EveryReadSeesTheFileAsItIsNow) {
  TempDir dir;
  IniFile ini(dir / "VELTA.INI");
  WriteBytes(dir / "VELTA.INI", "[Main]\r\nOtchGod=12\r\n");
  EXPECT_EQ(ini.ReadInteger("Main", "OtchGod", 10), 12);
  WriteBytes(dir / "VELTA.INI", "[Main]\r\nOtchGod=13\r\n");  // the payroll program changed it
  EXPECT_EQ(ini.ReadInteger("Main", "OtchGod", 10), 13);
}

// A file is read once and kept while it keeps its size, time of change and
// identity; any of them changing makes the next read take the file again. A
// file changed within the last two seconds is read again at every read, as
// a second change within a coarse clock tick could leave all three alike.
TEST(IniFileRead, KeptUntilTheFileChanges) {
  TempDir dir;
  const std::string path = dir / "VELTA.INI";
  const auto now = fs::file_time_type::clock::now();
  const auto hoursAgo = [&](int hours) { fs::last_write_time(fs::path(path), now - std::chrono::hours(hours)); };
  IniFile ini(path);
  WriteBytes(path, "[Main]\r\nk=11\r\n");
  hoursAgo(2);
  EXPECT_EQ(ini.ReadInteger("Main", "k", 0), 11);

  struct Change {
    const char* what;
    std::string content;
    int hours;      // the new time of change, hours ago
    int expected;
  } changes[] = {
      {"same size, same time: kept", "[Main]\r\nk=22\r\n", 2, 11},
      {"same size, other time", "[Main]\r\nk=33\r\n", 3, 33},
      {"other size, same time", "[Main]\r\nk=444\r\n", 3, 444},
  };
  for (const auto& c : changes) {
    WriteBytes(path, c.content);
    hoursAgo(c.hours);
    EXPECT_EQ(ini.ReadInteger("Main", "k", 0), c.expected) << c.what;
  }

  // Another file renamed into its place (as a program that saves through a
  // temporary file does), with the same size and time.
  WriteBytes(dir / "NEW.INI", "[Main]\r\nk=555\r\n");
  fs::last_write_time(fs::path(dir / "NEW.INI"), fs::last_write_time(fs::path(path)));
  fs::rename(fs::path(dir / "NEW.INI"), fs::path(path));
  EXPECT_EQ(ini.ReadInteger("Main", "k", 0), 555) << "replaced by a rename";

  // Changed just now, then again within the same time stamp and size.
  WriteBytes(path, "[Main]\r\nk=666\r\n");
  const auto justNow = fs::last_write_time(fs::path(path));
  EXPECT_EQ(ini.ReadInteger("Main", "k", 0), 666);
  WriteBytes(path, "[Main]\r\nk=777\r\n");
  fs::last_write_time(fs::path(path), justNow);
  EXPECT_EQ(ini.ReadInteger("Main", "k", 0), 777) << "a fresh file is not kept";

  // What this program writes is seen at once through every object of the file.
  IniFile other(path);
  other.WriteInteger("Main", "k", 888);
  EXPECT_EQ(ini.ReadInteger("Main", "k", 0), 888);
  fs::remove(fs::path(path));
  EXPECT_EQ(ini.ReadInteger("Main", "k", 0), 0) << "removed";
}

// Stands in for the payroll program between two looks at a file, and sets
// how long a read waits for the file to hold still, until the end of the scope.
struct LookObserverScope {
  explicit LookObserverScope(std::function<void(const std::string&)> observer,
                             std::chrono::milliseconds limit = std::chrono::milliseconds(0)) {
    SetIniLookObserverForTests(std::move(observer));
    SetIniSettleLimitForTests(limit);
  }
  ~LookObserverScope() {
    SetIniLookObserverForTests({});
    SetIniSettleLimitForTests(std::chrono::milliseconds(0));
  }
};

// The payroll program is caught rewriting the file in place: the first look
// sees it emptied or cut off (at a line end, too, where it reads like a whole
// file without the later keys), and the file is whole at the next look. The
// read waits for two looks that agree and gives the stored values, never a
// default.
TEST(IniFileRead, OnlyAStableTextIsTaken) {
  const std::string whole = "[Main]\r\nk=1\r\n[BankAlfa]\r\nsBIK=044525593\r\nsFilBank=0123\r\n";
  const struct {
    const char* name;
    std::string first;
  } cases[] = {{"emptied", ""},
               {"cut at a line end", whole.substr(0, whole.find("sBIK"))},
               {"cut in the middle of a line", whole.substr(0, whole.find("sBIK") + 6)},
               {"cut at a line end inside the section", whole.substr(0, whole.find("sFilBank"))}};
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir / "VELTA.INI";
    WriteBytes(path, c.first);
    int looks = 0;
    LookObserverScope observer([&](const std::string&) {
      if (looks++ == 0) WriteBytes(path, whole);
    });
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString("BankAlfa", "sBIK", "000000000"), "044525593") << c.name;
    EXPECT_EQ(ini.ReadString("BankAlfa", "sFilBank", "0000"), "0123") << c.name;
    EXPECT_EQ(ini.ReadInteger("Main", "k", 0), 1) << c.name;
    EXPECT_GE(looks, 4) << c.name << ": two looks that disagree, then two that agree";
  }
}

// A file another program keeps rewriting never gives a stable text: the read
// and the write end in an error naming the file, with no default taken and
// nothing written.
TEST(IniFileRead, FileThatNeverHoldsStillIsAnError) {
  TempDir dir;
  const std::string path = dir / "VELTA.INI";
  WriteBytes(path, "[Main]\r\nk=1\r\n");
  int looks = 0;
  LookObserverScope observer(
      [&](const std::string&) {
        ++looks;
        WriteBytes(path, looks % 2 ? "[Main]\r\n" : "[Main]\r\nk=" + std::to_string(looks) + "\r\n");
      },
      std::chrono::milliseconds(150));
  IniFile ini(path);
  const auto expectError = [&](const std::function<void()>& action, const char* what) {
    try {
      action();
      ADD_FAILURE() << "no error: " << what;
    } catch (const IoError& error) {
      const std::string text = error.what();
      EXPECT_NE(text.find(Win1251("Файл настроек")), std::string::npos) << text;
      EXPECT_NE(text.find("VELTA.INI"), std::string::npos) << text;
    }
  };
  expectError([&] { ini.ReadInteger("Main", "k", 7); }, "read");
  expectError([&] { ini.WriteString("Main", "n", "2"); }, "write");
  EXPECT_EQ(ReadBytes(path).find("n=2"), std::string::npos);
  EXPECT_EQ(FileNames(dir.Path()), std::vector<std::string>{"VELTA.INI"});
}

TEST(IniFilePaths, FoundWhateverTheLetterCaseAndSeparator) {
  TempDir dir;
  fs::create_directory(dir / "Org1");
  WriteBytes(dir / "Org1/velta.ini", "[Main]\r\nk=found\r\n");
  IniFile ini(dir.Path() + "ORG1\\VELTA.INI");
  EXPECT_EQ(ini.ReadString("Main", "k", ""), "found");
  ini.WriteString("Main", "k", "written");
  EXPECT_EQ(ReadBytes(dir / "Org1/velta.ini"), "[Main]\r\nk=written\r\n");
  EXPECT_EQ(FileNames(dir / "Org1"), std::vector<std::string>{"velta.ini"});
}

struct WriteCase {
  const char* name;
  std::string before;
  std::string section, key, value;
  std::string after;
};

TEST(IniFileWrite, ChangesOnlyWhatIsWritten) {
  const std::string shared =
      "; settings of the organisation\r\n"
      "[Main]\r\n"
      "iFilSpis = 0\r\n"
      "sShop=" + Win1251("Цех") + "\r\n"
      "\r\n"
      "[Vedom]\r\n"
      "b1Half=1\r\n"
      "\r\n"
      "\r\n"
      "[Bank]\r\n"
      "sNomReestr=12";
  const std::vector<WriteCase> cases = {
      {"value replaced, spacing kept", shared, "main", "IFILSPIS", "3",
       "; settings of the organisation\r\n[Main]\r\niFilSpis = 3\r\nsShop=" + Win1251("Цех") +
           "\r\n\r\n[Vedom]\r\nb1Half=1\r\n\r\n\r\n[Bank]\r\nsNomReestr=12"},
      {"last line without ending", shared, "Bank", "sNomReestr", "013",
       "; settings of the organisation\r\n[Main]\r\niFilSpis = 0\r\nsShop=" + Win1251("Цех") +
           "\r\n\r\n[Vedom]\r\nb1Half=1\r\n\r\n\r\n[Bank]\r\nsNomReestr=013"},
      {"new key before the blank lines of its section", shared, "Vedom", "sVidNY", "01,02",
       "; settings of the organisation\r\n[Main]\r\niFilSpis = 0\r\nsShop=" + Win1251("Цех") +
           "\r\n\r\n[Vedom]\r\nb1Half=1\r\nsVidNY=01,02\r\n\r\n\r\n[Bank]\r\nsNomReestr=12"},
      {"new key in the last section", shared, "BANK", "sNomPP", "7",
       "; settings of the organisation\r\n[Main]\r\niFilSpis = 0\r\nsShop=" + Win1251("Цех") +
           "\r\n\r\n[Vedom]\r\nb1Half=1\r\n\r\n\r\n[Bank]\r\nsNomReestr=12\r\nsNomPP=7\r\n"},
      {"new section at the end", shared, "BankAlfa", "sKodFirm", "A1",
       "; settings of the organisation\r\n[Main]\r\niFilSpis = 0\r\nsShop=" + Win1251("Цех") +
           "\r\n\r\n[Vedom]\r\nb1Half=1\r\n\r\n\r\n[Bank]\r\nsNomReestr=12\r\n\r\n[BankAlfa]\r\nsKodFirm=A1\r\n"},
      {"LF-only file stays LF", "[Main]\nk=1\n\n[Other]\nx=2\n", "Main", "n", "5",
       "[Main]\nk=1\nn=5\n\n[Other]\nx=2\n"},
      {"LF-only file, new section", "[Main]\nk=1\n", "Skin", "iGamma", "2", "[Main]\nk=1\n\n[Skin]\niGamma=2\n"},
      {"new file", "<none>", "Main", "k", "v", "[Main]\r\nk=v\r\n"},
      {"empty file", "", "Main", "k", "v", "[Main]\r\nk=v\r\n"},
      {"empty section header only", "[Main]\r\n[Next]\r\n", "Main", "k", "v", "[Main]\r\nk=v\r\n[Next]\r\n"},
      {"line breaks in a value stay on one line", "[Main]\r\nk=1\r\n", "Main", "k", "a\r\n[Evil]\nx=1",
       "[Main]\r\nk=a  [Evil] x=1\r\n"},
      {"cyrillic text value", "[Main]\r\nk=1\r\n", "Main", "k", Win1251("Иванов"),
       "[Main]\r\nk=" + Win1251("Иванов") + "\r\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    if (c.before != "<none>") WriteBytes(dir / "VELTA.INI", c.before);
    IniFile ini(dir / "VELTA.INI");
    ini.WriteString(c.section, c.key, c.value);
    EXPECT_EQ(ReadBytes(dir / "VELTA.INI"), c.after) << c.name;
    EXPECT_EQ(FileNames(dir.Path()), std::vector<std::string>{"VELTA.INI"}) << c.name << ": a temporary file remains";
  }
}

TEST(IniFileWrite, WrittenValuesReadBack) {
  TempDir dir;
  IniFile ini(dir / "VELTA.INI");
  ini.WriteInteger("Main", "iDateSost", 40179);
  ini.WriteInteger("Main", "neg", -3);
  ini.WriteBool("Vedom", "b1Half", true);
  ini.WriteBool("Vedom", "bPlatOrd", false);
  ini.WriteString("Bank", "sPathBank", "C:\\BANK\\");
  EXPECT_EQ(ReadBytes(dir / "VELTA.INI"),
            "[Main]\r\niDateSost=40179\r\nneg=-3\r\n\r\n[Vedom]\r\nb1Half=1\r\nbPlatOrd=0\r\n\r\n"
            "[Bank]\r\nsPathBank=C:\\BANK\\\r\n");
  EXPECT_EQ(ini.ReadInteger("main", "IDATESOST", 0), 40179);
  EXPECT_TRUE(ini.ReadBool("Vedom", "b1Half", false));
  EXPECT_FALSE(ini.ReadBool("Vedom", "bPlatOrd", true));
  EXPECT_EQ(ini.ReadString("Bank", "sPathBank", ""), "C:\\BANK\\");
}

// Stands in for another program at the moments of a write, until the end of the scope.
struct WriteObserverScope {
  explicit WriteObserverScope(std::function<void(IniWriteStage, const std::string&)> observer) {
    SetIniWriteObserverForTests(std::move(observer));
  }
  ~WriteObserverScope() { SetIniWriteObserverForTests({}); }
};

// The payroll program truncates the file and writes it again. Caught half-
// way, it shows the same cut-off text over and over, each time as a new
// change; or it stalls there for longer than any settling time, after this
// program has seen the whole file. Such a text is never taken for the whole
// file: the write waits for the whole text and keeps every key of it.
TEST(IniFileWrite, TextCutOffByAnotherWriterIsNeverWrittenBack) {
  const std::string whole = "[Main]\r\nk=1\r\n[Firm]\r\nsName=A\r\nsBoss=B\r\n";
  const std::string midLine = whole.substr(0, whole.find("sName") + 3);
  const struct {
    const char* name;
    std::string cut;
    bool stalled;  // false: written anew at every look; true: seen whole before, then left cut
  } cases[] = {{"emptied again and again", "", false},
               {"cut in the middle of a line again and again", midLine, false},
               {"emptied and stalled", "", true},
               {"cut in the middle of a line and stalled", midLine, true}};
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir / "VELTA.INI";
    IniFile ini(path);
    if (c.stalled) {
      WriteBytes(path, whole);
      EXPECT_EQ(ini.ReadString("Firm", "sBoss", ""), "B");
    }
    WriteBytes(path, c.cut);
    std::optional<std::chrono::steady_clock::time_point> first;
    bool finished = false;
    WriteObserverScope observer([&](IniWriteStage stage, const std::string&) {
      if (stage != IniWriteStage::kAfterRead || finished) return;
      if (!first) first = std::chrono::steady_clock::now();
      // Well past the time a text that stays the same takes to settle.
      finished = std::chrono::steady_clock::now() - *first > std::chrono::milliseconds(1000);
      if (finished || !c.stalled) WriteBytes(path, finished ? whole : c.cut);
    });
    ini.WriteString("Main", "n", "2");
    EXPECT_EQ(ReadBytes(path), "[Main]\r\nk=1\r\nn=2\r\n[Firm]\r\nsName=A\r\nsBoss=B\r\n") << c.name;
  }
}

// The payroll program changes the file between the read and the
// replacement: the write is made again on its text, so its change stays.
TEST(IniFileWrite, ChangeMadeMeanwhileByAnotherProgramIsKept) {
  TempDir dir;
  const std::string path = dir / "VELTA.INI";
  WriteBytes(path, "[Main]\r\nk=1\r\n");
  int replacements = 0;
  WriteObserverScope observer([&](IniWriteStage stage, const std::string&) {
    if (stage == IniWriteStage::kBeforeReplace && replacements++ == 0)
      WriteBytes(path, "[Main]\r\nk=1\r\n[Payroll]\r\niTick=5\r\n");
  });
  IniFile(path).WriteString("Main", "n", "2");
  EXPECT_EQ(ReadBytes(path), "[Main]\r\nk=1\r\nn=2\r\n[Payroll]\r\niTick=5\r\n");
  EXPECT_EQ(replacements, 2);
  EXPECT_EQ(FileNames(dir.Path()), std::vector<std::string>{"VELTA.INI"});
}

TEST(IniFileWrite, FailureNamesTheFileAndLeavesNothingBehind) {
  TempDir dir;
  const std::string missingDirectory = dir / "absent/VELTA.INI";
  fs::create_directory(dir / "VELTA.INI");  // a directory where the file should be
  for (const std::string& path : {missingDirectory, dir / "VELTA.INI"}) {
    IniFile ini(path);
    try {
      ini.WriteString("Main", "k", "v");
      ADD_FAILURE() << "no error for " << path;
    } catch (const IoError& error) {
      const std::string text = error.what();
      EXPECT_NE(text.find(Win1251("Не удалось записать файл настроек")), std::string::npos) << text;
      EXPECT_NE(text.find("VELTA.INI"), std::string::npos) << text;
    }
  }
  EXPECT_EQ(FileNames(dir.Path()), std::vector<std::string>{"VELTA.INI"});
}

}  // namespace
}  // namespace sirta
