#pragma once
// A scratch file: a file of this process alone, read and written at given
// offsets, that no other program can open and that the system removes when
// it is closed or the process ends however it ends (Linux: O_TMPFILE, a
// file without a name, else a name removed at once after opening; Windows:
// opened unshared and deleted on close).
#include <cstddef>
#include <string>

#include "common/platform.h"

namespace sirta {

class ScratchFile {
 public:
  ScratchFile() = default;
  ~ScratchFile() { Close(); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Creates the file in the directory (empty: the system's folder for
  // temporary files). Raises IoError naming the folder.
  void Create(const std::string& directory);
  void Close();
  bool IsOpen() const { return handle_ != kNoFileHandle; }
  // The folder the file was made in.
  const std::string& Directory() const { return directory_; }

  // Raise IoError with the system's reason (a full disk says so).
  void WriteAt(unsigned long long offset, const void* data, std::size_t size);
  void ReadAt(unsigned long long offset, void* buffer, std::size_t size);

  // The system's folder for temporary files.
  static std::string TemporaryDirectory();

 private:
  [[noreturn]] void Fail(const char* what, int code) const;
  std::string directory_;
  NativeFileHandle handle_ = kNoFileHandle;
};

}  // namespace sirta
