// Positioned reads of a file opened for reading only, and copies from a view
// of it in memory while another program changes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/mapped_file.h"
#include "common/platform.h"
#include "support/temp_dir.h"

namespace sirta {
namespace {

TEST(ReadOnlyFile, ReadsAtOffsetsUpToTheEnd) {
  const test::TempDir dir("read-only");
  const std::string path = dir / "file.bin";
  test::WriteBytes(path, "0123456789");
  ReadOnlyFile file;
  ASSERT_TRUE(file.Open(path));
  EXPECT_EQ(file.Size(), 10);
  char buffer[8] = {};
  EXPECT_EQ(file.ReadAt(3, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "3456");
  EXPECT_EQ(file.ReadAt(7, buffer, 8), 3);  // fewer at the end
  EXPECT_EQ(std::string(buffer, 3), "789");
  EXPECT_EQ(file.ReadAt(10, buffer, 8), 0);
  EXPECT_EQ(file.ReadAt(1000, buffer, 8), 0);
  // Another program appends meanwhile: the new bytes are read.
  {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << "AB";
  }
  EXPECT_EQ(file.Size(), 12);
  EXPECT_EQ(file.ReadAt(10, buffer, 8), 2);
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.ReadAt(0, buffer, 1), -1);
  std::filesystem::remove(path);

  EXPECT_FALSE(file.Open(path));
  EXPECT_FALSE(file.Open(dir.Path()));  // a directory
}

TEST(MappedFile, CopiesRefusedWhereTheFileWasCutShortUnderTheView) {
  const test::TempDir dir("mapped");
  const std::filesystem::path path = dir / "file.bin";
  std::string bytes(3 * 65536 + 100, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('A' + i % 23);
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ReadOnlyFile file;
  ASSERT_TRUE(file.Open(path.string()));
  MappedFile view;
  if (!view.Map(file, bytes.size())) {
    GTEST_SKIP() << "no views of files on this system";
  }
  EXPECT_EQ(view.Size(), bytes.size());

  struct Case {
    unsigned long long offset;
    size_t size;
    bool copied;
    const char* what;
  };
  auto check = [&](const Case& c) {
    std::string out(c.size, '?');
    EXPECT_EQ(view.CopyAt(c.offset, out.data(), c.size), c.copied) << c.what;
    if (c.copied) EXPECT_EQ(out, bytes.substr(c.offset, c.size)) << c.what;
  };
  const Case whole[] = {
      {0, 10, true, "start"},
      {65530, 20, true, "across a page"},
      {bytes.size() - 7, 7, true, "up to the end"},
      {bytes.size() - 7, 8, false, "one byte past the view"},
      {bytes.size() + 1, 1, false, "past the view"},
      {~0ull - 2, 8, false, "offset that would wrap"},
  };
  for (const Case& c : whole) check(c);

  // Another program cuts the file short: pages past its new end fault, and
  // the copies from them are refused; what is left reads as before. Where
  // the system keeps a file with a view from being cut short (Windows), it
  // is cut once the views of idle files are released.
  std::error_code refused;
  std::filesystem::resize_file(path, 1000, refused);
  if (refused) {
    MappedFile::ReleaseIdleViews(0);
    std::filesystem::resize_file(path, 1000);
  }
  const Case cut[] = {
      {10, 100, true, "still in the file"},
      {65536, 10, false, "a page the file no longer holds"},
      {2 * 65536 + 5, 50, false, "further on"},
      {65000, 1000, false, "from what is left into what is gone"},
  };
  for (const Case& c : cut) check(c);
  // Refused copies leave the view usable.
  check({0, 1000, true, "after refusals"});

  view.Unmap();
  EXPECT_FALSE(view.IsMapped());
  EXPECT_FALSE(view.CopyAt(0, bytes.data(), 1));
  file.Close();
}

// The payroll program packs or rewrites its tables while this one waits for
// the user: a file not copied from holds no view that would keep it from
// being cut short (Windows refuses that while a view exists), and the next
// copy sees the file as it is then.
TEST(MappedFile, IdleViewsReleasedAndMadeAgainForTheFileAsItIsNow) {
  const test::TempDir dir("mapped-idle");
  const std::filesystem::path path = dir / "file.bin";
  std::string bytes(5 * 65536, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 19);
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ReadOnlyFile file;
  ASSERT_TRUE(file.Open(path.string()));
  MappedFile view;
  if (!view.Map(file, bytes.size())) {
    GTEST_SKIP() << "no views of files on this system";
  }
  std::string out(100, '?');
  ASSERT_TRUE(view.CopyAt(70000, out.data(), out.size()));
  EXPECT_EQ(out, bytes.substr(70000, 100));

  MappedFile::ReleaseIdleViews(0);
  std::error_code cut;
  std::filesystem::resize_file(path, 65536 + 10, cut);
  ASSERT_FALSE(cut) << cut.message();
  // Rewritten in place meanwhile: the new bytes are read.
  {
    std::fstream change(path, std::ios::binary | std::ios::in | std::ios::out);
    change.seekp(65536);
    change.write("CHANGED", 7);
  }
  struct Case {
    unsigned long long offset;
    size_t size;
    bool copied;
    std::string expected;
    const char* what;
  };
  const Case cases[] = {
      {65536, 7, true, "CHANGED", "rewritten after the release"},
      {100, 5, true, bytes.substr(100, 5), "before the new end"},
      {3 * 65536, 10, false, "", "past the new end"},
  };
  for (const Case& c : cases) {
    std::string copy(c.size, '?');
    const bool copied = view.CopyAt(c.offset, copy.data(), c.size);
    EXPECT_EQ(copied, c.copied) << c.what;
    if (c.copied) EXPECT_EQ(copy, c.expected) << c.what;
  }
  view.Unmap();
  file.Close();
}

}  // namespace
}  // namespace sirta
