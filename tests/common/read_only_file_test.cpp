// Positioned reads of a file opened for reading only.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace
}  // namespace sirta
