#include "common/file_utils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/file_system.h"
#include "common/paths.h"
#include "common/platform.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace sirta {
namespace {

class FileUtilsTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Put(const std::string& name, const std::string& content) { WriteFileAtomically(Path(name), content); }
  std::string Get(const std::string& name) const { return ReadWholeFile(Path(name)); }
  std::size_t FileCount() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
  static void MakeReadOnly(const std::string& path) {
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  test::TempDir temp_{"file-utils"};
  fs::path dir_ = fs::path(temp_.Path()).parent_path();
};

TEST_F(FileUtilsTest, AppendFileCopiesTheWholeSourceEvenPastACtrlZ) {
  const std::string entries = std::string("<A>1</A>\r\n<B>x\x1Ay</B>\r\n<C>3</C>\r\n") + '\0' + "tail";
  Put("dest.txt", "head\r\n");
  Put("man.txt", entries);
  AppendFile(Path("dest.txt"), Path("man.txt"));
  EXPECT_EQ(Get("dest.txt"), "head\r\n" + entries);
  // letter case of the names does not matter
  AppendFile(Path("DEST.TXT"), Path("Man.Txt"));
  EXPECT_EQ(Get("dest.txt"), "head\r\n" + entries + entries);
}

// Every byte value, at sizes around the copy's blocks of a megabyte: the
// appended file is the destination followed by the whole source, whatever
// the system copies it with.
TEST_F(FileUtilsTest, AppendFileCopiesEverySizeWhole) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65537}, std::size_t{(1 << 20) - 1},
                                 std::size_t{1 << 20}, std::size_t{(3 << 20) + 7}}) {
    std::string source(size, '\0');
    for (std::size_t i = 0; i < size; ++i) source[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    Put("dest.txt", "head\r\n");
    Put("man.txt", source);
    AppendFile(Path("dest.txt"), Path("man.txt"));
    AppendFile(Path("dest.txt"), Path("man.txt"));
    EXPECT_TRUE(Get("dest.txt") == "head\r\n" + source + source) << size;
    EXPECT_EQ(Get("man.txt").size(), size);
  }
}

TEST_F(FileUtilsTest, AppendFileRaisesNamingTheFile) {
  Put("dest.txt", "head");
  Put("source.txt", "body");
  struct Case {
    std::string destination, source, named;
  } cases[] = {{Path("dest.txt"), Path("missing.txt"), "missing.txt"},
               {Path("nodest.txt"), Path("source.txt"), "nodest.txt"}};
  for (const auto& c : cases) {
    try {
      AppendFile(c.destination, c.source);
      ADD_FAILURE() << "no error for " << c.named;
    } catch (const IoError& error) {
      EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
    }
  }
  EXPECT_EQ(Get("dest.txt"), "head");
  EXPECT_FALSE(fs::exists(Path("nodest.txt")));
}

TEST_F(FileUtilsTest, WriteTextToFileCreatesAndAppendsUnchanged) {
  WriteTextToFile("", Path("empty.txt"));
  EXPECT_TRUE(fs::exists(Path("empty.txt")));
  EXPECT_EQ(fs::file_size(Path("empty.txt")), 0u);

  const std::string text = Win1251("Иванов\r\n") + std::string("\x1A\n", 2);
  WriteTextToFile(text, Path("log.txt"));
  WriteTextToFile("more", Path("log.txt"));
  EXPECT_EQ(Get("log.txt"), text + "more");

  MakeReadOnly(Path("log.txt"));
  WriteTextToFile("!", Path("LOG.TXT"));
  EXPECT_EQ(Get("log.txt"), text + "more!");

  try {
    WriteTextToFile("x", Path("no_such_dir/file.txt"));
    ADD_FAILURE() << "no error";
  } catch (const IoError& error) {
    EXPECT_NE(std::string(error.what()).find("file.txt"), std::string::npos);
  }
}

TEST_F(FileUtilsTest, WriteFileAtomicallyReplacesOrRaisesNamingTheFile) {
  const std::string content("data\x1A\0more", 10);
  Put("target.xml", "old old old old");
  MakeReadOnly(Path("target.xml"));
  WriteFileAtomically(Path("target.xml"), content);
  EXPECT_EQ(Get("target.xml"), content);
  WriteFileAtomically(Path("fresh.xml"), content);
  EXPECT_EQ(Get("fresh.xml"), content);

  struct Case {
    std::string path, named;
  } cases[] = {{Path("no_such_dir/x.xml"), "x.xml"},
               {dir_.string(), dir_.filename().string()}};  // a directory is not replaced
  for (const auto& c : cases) {
    try {
      WriteFileAtomically(c.path, content);
      ADD_FAILURE() << "no error for " << c.path;
    } catch (const IoError& error) {
      EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
    }
  }
  EXPECT_TRUE(fs::is_directory(dir_));
  // no temporary file is left behind
  EXPECT_EQ(FileCount(), 2u);
}

TEST_F(FileUtilsTest, SameFileContentComparesEveryByte) {
  // Longer than one read of the comparison, so that the pieces after the
  // first are compared too.
  const std::string large(200000, 'x');
  std::string largeChangedAtEnd = large;
  largeChangedAtEnd.back() = 'y';
  const struct {
    std::string first, second;
    bool same;
  } cases[] = {
      {"", "", true},
      {std::string("a\0b\x1A", 4), std::string("a\0b\x1A", 4), true},
      {"abc", "abd", false},
      {"abc", "abcd", false},
      {"abcd", "abc", false},
      {"", "a", false},
      {large, large, true},
      {large, largeChangedAtEnd, false},
      {large, large + "z", false},
  };
  for (const auto& c : cases) {
    Put("first.xml", c.first);
    Put("second.xml", c.second);
    EXPECT_EQ(SameFileContent(Path("first.xml"), Path("second.xml")), c.same)
        << c.first.size() << " / " << c.second.size();
  }
  EXPECT_FALSE(SameFileContent(Path("first.xml"), Path("missing.xml")));
  EXPECT_FALSE(SameFileContent(Path("missing.xml"), Path("missing.xml")));
}

TEST_F(FileUtilsTest, WholeFilesAndDeletion) {
  WriteFileAtomically(Path("a.ini"), "one");
  WriteFileAtomically(Path("a.ini"), "two");
  EXPECT_EQ(ReadWholeFile(Path("A.INI")), "two");
  EXPECT_EQ(FileCount(), 1u);
  EXPECT_THROW(ReadWholeFile(Path("none.ini")), IoError);
  EXPECT_THROW(WriteFileAtomically(Path("no_such_dir/a.ini"), "x"), IoError);
  EXPECT_TRUE(ResetFileAttributes(Path("a.ini")));
  EXPECT_FALSE(ResetFileAttributes(Path("none.ini")));
  MakeReadOnly(Path("a.ini"));
  EXPECT_TRUE(DeleteFileIfExists(Path("A.ini")));
  EXPECT_FALSE(fs::exists(Path("a.ini")));
  EXPECT_TRUE(DeleteFileIfExists(Path("a.ini")));
}

// A link goes itself, whether it points somewhere or nowhere, and what it
// points at stays; what cannot go says why.
TEST_F(FileUtilsTest, DeletionRemovesLinksNotTheirTargetsAndGivesTheReason) {
#ifndef _WIN32
  Put("target.txt", "kept");
  fs::create_symlink(Path("target.txt"), Path("live.txt"));
  fs::create_symlink(Path("nowhere.txt"), Path("dangling.txt"));
  for (const char* link : {"live.txt", "dangling.txt"}) {
    Cp1251String reason;
    EXPECT_TRUE(DeleteFileIfExists(Path(link), &reason)) << link << ": " << reason;
    EXPECT_FALSE(fs::exists(fs::symlink_status(Path(link)))) << link;
  }
  EXPECT_EQ(Get("target.txt"), "kept");
#endif
  fs::create_directories(Path("folder") + "/inside");
  Cp1251String reason;
  EXPECT_FALSE(DeleteFileIfExists(Path("folder"), &reason));
  EXPECT_FALSE(reason.empty());
  EXPECT_TRUE(fs::exists(Path("folder") + "/inside"));
}

// Appending never goes through a link under the name: a read-only file
// elsewhere (which root could write all the same) or a name the link points
// at that does not exist yet stays as it was, and the refusal names the link.
TEST_F(FileUtilsTest, AppendingThroughALinkIsRefusedAndItsTargetKept) {
#ifndef _WIN32
  Put("source.txt", "body");
  Put("precious.txt", "precious\r\n");
  MakeReadOnly(Path("precious.txt"));
  fs::create_symlink(Path("precious.txt"), Path("bank_files.log"));
  fs::create_symlink(Path("nowhere.txt"), Path("dangling.log"));
  fs::create_symlink(Path("precious.txt"), Path("tmp.txt"));
  struct Case {
    const char* name;
    std::function<void()> append;
    const char* link;
  };
  const std::vector<Case> cases = {
      {"text to a link", [&] { WriteTextToFile("line\r\n", Path("bank_files.log")); }, "bank_files.log"},
      {"text to a dangling link", [&] { WriteTextToFile("line\r\n", Path("dangling.log")); }, "dangling.log"},
      {"a file to a link", [&] { AppendFile(Path("tmp.txt"), Path("source.txt")); }, "tmp.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.append();
      ADD_FAILURE() << "appended through the link";
    } catch (const IoError& error) {
      EXPECT_NE(std::string(error.what()).find(c.link), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find(Win1251("символическая ссылка")), std::string::npos) << error.what();
    }
    EXPECT_TRUE(fs::is_symlink(Path(c.link)));
  }
  EXPECT_EQ(Get("precious.txt"), "precious\r\n");
  EXPECT_EQ(fs::status(Path("precious.txt")).permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_FALSE(fs::exists(fs::symlink_status(Path("nowhere.txt"))));
  // A plain file under the same kind of name is appended as ever.
  WriteTextToFile("line\r\n", Path("plain.log"));
  WriteTextToFile("line\r\n", Path("plain.log"));
  EXPECT_EQ(Get("plain.log"), "line\r\nline\r\n");
#endif
}

// What the Windows start-up code of the viewer reads back must be the
// argument itself: a folder ending in a backslash used to swallow the
// closing quote and run into the next argument.
TEST(WindowsCommandLine, ArgumentsAreQuotedSoTheyReadBackExactly) {
  struct Case {
    const char* argument;
    const char* quoted;
  } cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"with blank", R"("with blank")"},
      {R"(C:\BANK\ved.frp)", R"("C:\BANK\ved.frp")"},
      {R"(C:\BANK\)", R"("C:\BANK\\")"},
      {R"(C:\BANK\\)", R"("C:\BANK\\\\")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(a\"b)", R"("a\\\"b")"},
  };
  for (const auto& c : cases) EXPECT_EQ(WindowsCommandLineArgument(c.argument), c.quoted) << c.argument;
}

// Paths are Windows-1251 inside the program; a name on disk becomes that
// text at the file-system boundary, so messages need no conversion.
TEST(PathText, MessagesGetWindows1251WhateverTheNameCameFrom) {
  const std::string fromSettings = Win1251("C:\\Банк\\z.xml");
  EXPECT_EQ(PathText1251(fromSettings), fromSettings);
#ifndef _WIN32
  EXPECT_EQ(PathText1251(PathFromDisk("/tmp/Банк/z.xml")), Win1251("/tmp/Банк/z.xml"));  // a name on disk, UTF-8
#endif
  EXPECT_EQ(PathText1251("/tmp/plain.xml"), "/tmp/plain.xml");
}

#ifndef _WIN32
TEST_F(FileUtilsTest, AnErrorNamesACyrillicFileInWindows1251) {
  try {
    AppendFile(Path("dest.txt"), Path(Win1251("Реестр.txt")));
    ADD_FAILURE() << "no error";
  } catch (const IoError& error) {
    EXPECT_NE(std::string(error.what()).find(Win1251("Реестр.txt")), std::string::npos) << error.what();
  }
}
#endif

}  // namespace
}  // namespace sirta
