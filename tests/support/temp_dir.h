#pragma once
// A fresh folder under the system's temporary folder, removed with
// everything in it (read-only entries too) when the object goes; and
// whole-file helpers for fixtures.
#include <string>

namespace sirta::test {

class TempDir {
 public:
  // The hint goes into the folder's name, to tell whose folder is left
  // behind by a test that crashed.
  explicit TempDir(const std::string& hint = "test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // With a final separator.
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + name; }
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// Raise std::runtime_error when the file cannot be read or written; a
// missing file reads as empty when the test says so.
enum class IfMissing { Fail, Empty };
std::string ReadBytes(const std::string& path, IfMissing ifMissing = IfMissing::Fail);
void WriteBytes(const std::string& path, const std::string& bytes);

}  // namespace sirta::test
