// The one writer of whole files: temporary names, what a replacement keeps,
// links, leftovers of a killed run, a stop in the middle, Cyrillic names.
#include "common/file_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <memory>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "common/codepage.h"
#include "common/file_system.h"
#include "common/paths.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <sched.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace sirta {
namespace {

class FileWriterTest : public ::testing::Test {
 protected:
  // A program path (Windows-1251) of a name in the folder.
  std::string Path(const std::string& name) const { return PathFromDisk(dir_) + NativeSeparator() + name; }
  fs::path Disk(const std::string& name) const { return dir_ / name; }
  static void Put(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  static std::string Get(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(dir_)) names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  test::TempDir temp_{"file-writer"};
  fs::path dir_ = fs::path(temp_.Path()).parent_path();
};

TEST_F(FileWriterTest, ReplacesTheFileAndLeavesNoTemporaryName) {
  Put(Disk("a.XML"), "old");
  ASSERT_TRUE(WriteFileByRename(Path("a.XML"), "new content"));
  EXPECT_EQ(Get(Disk("a.XML")), "new content");
  ASSERT_TRUE(WriteFileByRename(Path("b.ini"), ""));  // a new, empty file
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.XML", "b.ini"}));
#ifndef _WIN32
  // A new file is as readable to others as any new file (the umask decides).
  const mode_t mask = ::umask(022);
  ::umask(mask);
  ASSERT_TRUE(WriteFileByRename(Path("new.XML"), "x"));
  EXPECT_EQ(static_cast<mode_t>(fs::status(Disk("new.XML")).permissions()), 0666 & ~mask);
#endif
}

TEST_F(FileWriterTest, TemporaryNameIsNoDocumentAndIsUnpredictable) {
  std::vector<std::string> seen;
  for (int i = 0; i < 2; ++i) {
    FileWriteOptions options;
    options.checkBeforeRename = [&](const std::string& temporary) {
      seen.push_back(temporary.substr(temporary.find_last_of(NativeSeparator()) + 1));
      return true;
    };
    ASSERT_TRUE(WriteFileByRename(Path("0000012z.XML"), "x", options));
  }
  ASSERT_EQ(seen.size(), 2u);
  for (const std::string& name : seen) {
    SCOPED_TRACE(name);
    EXPECT_EQ(name.rfind("~0000012z.XML.", 0), 0u);
    EXPECT_EQ(name.substr(name.size() - 5), ".part");
    EXPECT_TRUE(IsTemporaryFileName(name));
  }
  EXPECT_NE(seen[0], seen[1]);
  for (const char* other : {"0000012z.XML", "~a.XML", "~a.XML.12.part", "~a.XML.x.0123456789abcdef.part",
                            "a.XML.12.0123456789abcdef.part"})
    EXPECT_FALSE(IsTemporaryFileName(other)) << other;
}

TEST_F(FileWriterTest, AFailureKeepsTheOldFileAndRemovesTheTemporary) {
  Put(Disk("f.ntx"), "old");
  struct Case {
    const char* name;
    std::function<bool()> write;
  };
  const std::vector<Case> cases = {
      {"refused by the check", [&] {
         FileWriteOptions options;
         options.checkBeforeRename = [](const std::string&) { return false; };
         return WriteFileByRename(Path("f.ntx"), "new", options);
       }},
      {"failed stream", [&] {
         return WriteFileByRename(Path("f.ntx"), [](std::ostream& out) {
           out << "half";
           out.setstate(std::ios::badbit);
         });
       }},
      {"exception while writing", [&] {
         try {
           WriteFileByRename(Path("f.ntx"), [](std::ostream& out) {
             out << "half";
             throw std::runtime_error("stop");
           });
         } catch (const std::runtime_error&) {
           return false;
         }
         return true;
       }},
      {"a directory in the way", [&] {
         fs::create_directory(Disk("d"));
         return WriteFileByRename(Path("d"), "new");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.write());
    EXPECT_EQ(Get(Disk("f.ntx")), "old");
    for (const std::string& name : Names()) EXPECT_NE(name[0], '~') << name;
  }
}

TEST_F(FileWriterTest, SeeksBackToFillInAHeader) {
  ASSERT_TRUE(WriteFileByRename(Path("i.ntx"), [](std::ostream& out) {
    out << "HHHH" << std::string(100000, 'b');
    out.seekp(0);
    out << "head";
  }));
  EXPECT_EQ(Get(Disk("i.ntx")), "head" + std::string(100000, 'b'));
}

TEST_F(FileWriterTest, CyrillicNamesAreTheSystemsOwn) {
  // Windows-1251 in the program, the system's own names on the disk.
  const std::string folder = Path(Win1251("Обмен"));
  fs::create_directory(Disk("Обмен"));
  ASSERT_TRUE(WriteFileByRename(folder + NativeSeparator() + Win1251("Реестр.XML"), "x"));
  EXPECT_EQ(Get(Disk("Обмен") / "Реестр.XML"), "x");
  // Found whatever the letter case, Cyrillic letters too.
  auto found = FindPathIgnoringCase(Path(Win1251("ОБМЕН")) + NativeSeparator() + Win1251("реестр.xml"));
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, folder + NativeSeparator() + Win1251("Реестр.XML"));
  EXPECT_EQ(PathFromDisk(DiskPath(*found)), *found);
  EXPECT_TRUE(DirectoryExists(Path(Win1251("обмен"))));
}

#ifndef _WIN32

TEST_F(FileWriterTest, KeepsModeOwnerAndGroup) {
  Put(Disk("VELTA.INI"), "[Main]\r\n");
  fs::permissions(Disk("VELTA.INI"), fs::perms(0640));
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(Disk("VELTA.INI").c_str(), 1234, 4321), 0);
  }
  ASSERT_TRUE(WriteFileByRename(Path("VELTA.INI"), "[Main]\r\nA=1\r\n"));
  struct stat status;
  ASSERT_EQ(::stat(Disk("VELTA.INI").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(status.st_uid, 1234u);
    EXPECT_EQ(status.st_gid, 4321u);
  }
}

TEST_F(FileWriterTest, LinksAreFollowedOnlyWhenAsked) {
  fs::create_directory(Disk("elsewhere"));
  Put(Disk("elsewhere") / "target", "target");
  fs::permissions(Disk("elsewhere") / "target", fs::perms(0400));
  fs::create_symlink(Disk("elsewhere") / "target", Disk("VELTA.INI"));
  fs::create_symlink(Disk("elsewhere") / "target", Disk("0000012z.XML"));

  // Settings: the link stays, its target gets the text (and keeps its mode).
  FileWriteOptions settings;
  settings.followLink = true;
  fs::permissions(Disk("elsewhere") / "target", fs::perms(0600));
  ASSERT_TRUE(WriteFileByRename(Path("VELTA.INI"), "settings", settings));
  EXPECT_TRUE(fs::is_symlink(Disk("VELTA.INI")));
  EXPECT_EQ(Get(Disk("elsewhere") / "target"), "settings");
  EXPECT_EQ(fs::status(Disk("elsewhere") / "target").permissions(), fs::perms(0600));

  // Anything else: the link itself is replaced; the target is not touched.
  fs::permissions(Disk("elsewhere") / "target", fs::perms(0400));
  ASSERT_TRUE(WriteFileByRename(Path("0000012z.XML"), "document"));
  EXPECT_FALSE(fs::is_symlink(Disk("0000012z.XML")));
  EXPECT_EQ(Get(Disk("0000012z.XML")), "document");
  EXPECT_EQ(Get(Disk("elsewhere") / "target"), "settings");
  EXPECT_EQ(fs::status(Disk("elsewhere") / "target").permissions(), fs::perms(0400));
}

TEST_F(FileWriterTest, ExclusiveCreationRefusesAnythingUnderTheName) {
  Put(Disk("target"), "target");
  fs::create_symlink(Disk("target"), Disk("link"));
  Put(Disk("file"), "file");
  for (const char* name : {"link", "file"}) {
    OutputFile file;
    EXPECT_FALSE(file.CreateNew(Path(name))) << name;
  }
  EXPECT_EQ(Get(Disk("target")), "target");
  EXPECT_EQ(Get(Disk("file")), "file");
  // Removing a link removes the link alone.
  fs::permissions(Disk("target"), fs::perms(0400));
  EXPECT_TRUE(RemoveFileName(Path("link")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(Disk("link"))));
  EXPECT_EQ(fs::status(Disk("target")).permissions(), fs::perms(0400));
}

TEST_F(FileWriterTest, HardLinkedSettingsAreRewrittenInPlace) {
  Put(Disk("VELTA.INI"), "old");
  fs::create_hard_link(Disk("VELTA.INI"), Disk("copy.ini"));
  FileWriteOptions settings;
  settings.followLink = true;
  settings.inPlaceWhenOwnerCannotBeKept = true;
  ASSERT_TRUE(WriteFileByRename(Path("VELTA.INI"), "new", settings));
  EXPECT_EQ(Get(Disk("copy.ini")), "new");
  EXPECT_EQ(fs::hard_link_count(Disk("VELTA.INI")), 2u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"VELTA.INI", "copy.ini"}));  // no backup left
}

// Another user who may write the file (through its group) but cannot give a
// new file its owner: the settings are rewritten in place and keep the owner.
TEST_F(FileWriterTest, SettingsOfAnotherOwnerAreRewrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to play two users";
  fs::permissions(dir_, fs::perms::all);
  Put(Disk("VELTA.INI"), "old");
  ASSERT_EQ(::chown(Disk("VELTA.INI").c_str(), 0, 4321), 0);
  fs::permissions(Disk("VELTA.INI"), fs::perms(0664));
  const std::string path = Path("VELTA.INI");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const gid_t groups[] = {4321};
    if (::setgroups(1, groups) != 0 || ::setgid(4321) != 0 || ::setuid(1234) != 0) ::_exit(2);
    FileWriteOptions settings;
    settings.followLink = true;
    settings.inPlaceWhenOwnerCannotBeKept = true;
    ::_exit(WriteFileByRename(path, "new", settings) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  struct stat after;
  ASSERT_EQ(::stat(Disk("VELTA.INI").c_str(), &after), 0);
  EXPECT_EQ(Get(Disk("VELTA.INI")), "new");
  EXPECT_EQ(after.st_uid, 0u);
  EXPECT_EQ(after.st_gid, 4321u);
  EXPECT_EQ(after.st_mode & 07777, 0664u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"VELTA.INI"}));
}

TEST_F(FileWriterTest, LeftoversOfAKilledRunGoAtTheNextWrite) {
  const std::string here = TemporaryNameHost();
  ASSERT_FALSE(here.empty());
  const std::string dead = "~VELTA.INI." + here + "-2147483000.0123456789abcdef.part";
  const std::string living = "~man.txt." + here + "-" + std::to_string(::getpid()) + ".00000000000000ff.part";
  for (const std::string& name : {dead, living, std::string("~other.part"), std::string("0000012z.XML.tmp")})
    Put(Disk(name), "left");
  ASSERT_TRUE(WriteFileByRename(Path("0000012z.XML"), "x"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"0000012z.XML", "0000012z.XML.tmp", living, "~other.part"}));
}

// The names tell the machine; the names of an older writer do not.
TEST_F(FileWriterTest, TemporaryNamesCarryTheMachine) {
  const std::string here = TemporaryNameHost();
  EXPECT_LE(here.size(), 32u);
  for (char c : here) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-') << here;
  std::string seen;
  FileWriteOptions options;
  options.checkBeforeRename = [&](const std::string& temporary) {
    seen = temporary.substr(temporary.find_last_of(NativeSeparator()) + 1);
    return true;
  };
  ASSERT_TRUE(WriteFileByRename(Path("0000012z.XML"), "x", options));
  EXPECT_EQ(seen.rfind("~0000012z.XML." + here + "-" + std::to_string(CurrentProcessId()) + ".", 0), 0u) << seen;
  for (const char* name : {"~0000012z.XML.-77.0123456789abcdef.part", "~0000012z.XML.b_h-77.0123456789abcdef.part",
                           "~0000012z.XML.buh-x7.0123456789abcdef.part"})
    EXPECT_FALSE(IsTemporaryFileName(name)) << name;
  for (const char* name : {"~0000012z.XML.buh-2-77.0123456789abcdef.part", "~0000012z.XML.77.0123456789abcdef.part"})
    EXPECT_TRUE(IsTemporaryFileName(name)) << name;
}


// Holds files as a writer does (OutputFile), from a process of its own,
// until the object goes.
class HeldByAnotherProcess {
 public:
  explicit HeldByAnotherProcess(const std::vector<std::string>& paths) {
    int ready[2], done[2];
    if (::pipe(ready) != 0 || ::pipe(done) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(done[1]);
      std::vector<std::unique_ptr<OutputFile>> files;
      for (const std::string& path : paths) {
        files.push_back(std::make_unique<OutputFile>());
        if (!files.back()->CreateNew(path)) ::_exit(2);
      }
      char byte = 1;
      if (::write(ready[1], &byte, 1) != 1) ::_exit(3);
      while (::read(done[0], &byte, 1) < 0 && errno == EINTR) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    done_ = done[1];
    char byte = 0;
    held_ = child_ > 0 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  ~HeldByAnotherProcess() {
    if (done_ >= 0) ::close(done_);
    int status = 0;
    if (child_ > 0) ::waitpid(child_, &status, 0);
  }
  bool Held() const { return held_; }

 private:
  pid_t child_ = -1;
  int done_ = -1;
  bool held_ = false;
};

// The rule for leftovers in a folder that other machines (or containers,
// whose process ids mean nothing here) share: a file somebody holds is never
// removed; one that nobody holds goes when its writer is proven gone (made
// here by a process that has ended) or when it has not changed for long.
TEST_F(FileWriterTest, OnlyLeftoversProvenAbandonedAreRemoved) {
  const std::string here = TemporaryNameHost();
  const std::string dead = "2147483000";
  struct Case {
    std::string name;
    bool held;
    bool old;  // unchanged for an hour
    bool removed;
  };
  const std::vector<Case> cases = {
      {"~a.XML." + here + "-" + dead + ".0000000000000001.part", false, false, true},
      {"~b.XML." + here + "-" + dead + ".0000000000000002.part", true, false, false},
      {"~c.XML." + here + "-" + dead + ".0000000000000003.part", true, true, false},
      {"~d.XML.elsewhere-" + dead + ".0000000000000004.part", false, false, false},
      {"~e.XML.elsewhere-" + dead + ".0000000000000005.part", false, true, true},
      {"~f.XML.elsewhere-" + dead + ".0000000000000006.part", true, true, false},
      {"~g.XML." + dead + ".0000000000000007.part", false, false, false},  // no machine in the name
      {"~h.XML." + dead + ".0000000000000008.part", false, true, true},
      {"~i.XML." + here + "-" + std::to_string(::getpid()) + ".0000000000000009.part", false, false, false},
      {"~j.XML." + here + "-" + std::to_string(::getpid()) + ".000000000000000a.part", false, true, true},
  };
  std::vector<std::string> heldPaths;
  for (const Case& c : cases)
    if (c.held) heldPaths.push_back(Disk(c.name).string());
  HeldByAnotherProcess holder(heldPaths);
  ASSERT_TRUE(holder.Held());
  const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const Case& c : cases) {
    if (!c.held) Put(Disk(c.name), "left");
    if (c.old) fs::last_write_time(Disk(c.name), hourAgo);
  }
  // A link under such a name is none of the writer's; its target stays.
  Put(Disk("target"), "kept");
  fs::create_symlink(Disk("target"), Disk("~k.XML." + here + "-" + dead + ".000000000000000b.part"));

  RemoveLeftoverTemporaryFiles(PathFromDisk(dir_));
  for (const Case& c : cases) EXPECT_EQ(fs::exists(Disk(c.name)), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_symlink(Disk("~k.XML." + here + "-" + dead + ".000000000000000b.part")));
  EXPECT_EQ(Get(Disk("target")), "kept");
}

// Two writers of one folder in two process-id namespaces (two containers
// on one machine): the clean-up in the other namespace does not see this
// process, yet the file this process is writing survives it and is put in
// place, while an unheld leftover of the same look goes.
TEST_F(FileWriterTest, AWriteInAnotherProcessNamespaceSurvivesItsCleanUp) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a process-id namespace";
  const std::string unheld =
      "~old.XML." + TemporaryNameHost() + "-" + std::to_string(::getpid()) + ".00000000000000aa.part";
  Put(Disk(unheld), "left");
  const std::string folder = PathFromDisk(dir_);
  int cleanUp = -1;  // exit status of the clean-up: 0 when this write's file was still there
  const bool written = WriteFileByRename(Path("0000012z.XML"), [&](std::ostream& out) {
    out << "new content";
    out.flush();
    pid_t child = ::fork();
    if (child == 0) {
      if (::unshare(CLONE_NEWPID) != 0) ::_exit(errno == EPERM || errno == EINVAL ? 77 : 2);
      pid_t inside = ::fork();  // the first process of the new namespace
      if (inside == 0) {
        if (::kill(::getppid(), 0) == 0 && ::getpid() != 1) ::_exit(3);
        RemoveLeftoverTemporaryFiles(folder);
        bool ours = false;
        for (const auto& item : fs::directory_iterator(fs::path(DiskPath(folder))))
          ours = ours || item.path().filename().string().rfind("~0000012z.XML.", 0) == 0;
        ::_exit(ours ? 0 : 1);
      }
      int status = 0;
      if (inside < 0 || ::waitpid(inside, &status, 0) != inside || !WIFEXITED(status)) ::_exit(4);
      ::_exit(WEXITSTATUS(status));
    }
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) cleanUp = WEXITSTATUS(status);
  });
  if (cleanUp == 77) GTEST_SKIP() << "process-id namespaces are not permitted here (unshare)";
  EXPECT_EQ(cleanUp, 0) << "the clean-up in the other namespace removed the file being written";
  ASSERT_TRUE(written);
  EXPECT_EQ(Get(Disk("0000012z.XML")), "new content");
  EXPECT_EQ(Names(), (std::vector<std::string>{"0000012z.XML"}));  // the unheld leftover went
}


// SIGTERM while a file is being written: the temporary file goes, the old
// file stays, the process ends by the signal.
TEST_F(FileWriterTest, AStopRemovesTheTemporaryFile) {
  Put(Disk("0000012z.XML"), "old");
  const std::string path = Path("0000012z.XML");
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      WriteFileByRename(path, [&](std::ostream& out) {
        out << std::string(100000, 'x');
        out.flush();
        ::raise(signal);
      });
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(Names(), (std::vector<std::string>{"0000012z.XML"}));
    EXPECT_EQ(Get(Disk("0000012z.XML")), "old");
  }
}

#endif

}  // namespace
}  // namespace sirta
