#pragma once
// The few things that differ between Windows and the other systems.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace sirta {

// Full path of the running executable (argv0 is the fallback).
std::string ExecutablePath(const char* argv0);
// Raises IoError naming the directory.
void SetWorkingDirectory(const std::string& directory);
std::string WorkingDirectory();
// Starts the program with the arguments as they are (no shell, no
// command-line interpolation) in the working directory and waits for it.
// Returns nothing when it ran, or the system's error code when it could not
// be started. showMode is the Windows show-window code of its first window
// (1: normal); other systems open every window normally.
std::optional<int> StartProcessAndWait(const std::string& program, const std::vector<std::string>& arguments,
                                       const std::string& workingDirectory, int showMode = 1);
// Shows a folder in the desktop's file manager (xdg-open; the Windows
// shell's "open") and returns without waiting for it. The path goes as one
// argument, never through a command interpreter. Returns nothing when it was
// handed over, or the system's error code.
std::optional<int> OpenFolderOnDesktop(const std::string& folder);
// One argument of a Windows command line, quoted so that the program's
// start-up code reads it back exactly: quotes escaped, and the backslashes
// before a quote or the closing quote doubled ("C:\BANK\" stays one
// argument).
std::string WindowsCommandLineArgument(const std::string& argument);
// Clears the read-only attribute (or gives the owner write permission).
bool MakeFileWritable(const std::string& path);
// Whether windows can be shown: always on Windows and macOS; elsewhere when
// an X11 or Wayland display, or a Qt platform plugin, is named.
bool HasDisplay();
// Whether standard error goes to a terminal (not to a file or a pipe).
bool StandardErrorIsTerminal();
// Environment variable, nothing when unset.
std::optional<std::string> EnvironmentVariable(const char* name);

// What tells that a file has changed without reading it: its size, its time
// of last change and, where the system has one, its identity (a file put in
// its place by a rename has another). ageNanoseconds is how long before the
// call the file was last changed; it takes no part in the comparison.
struct FileStamp {
  long long size = -1;
  long long modifiedNanoseconds = 0;
  unsigned long long identity = 0;
  long long ageNanoseconds = 0;
  bool SameFileState(const FileStamp& other) const {
    return size == other.size && modifiedNanoseconds == other.modifiedNanoseconds && identity == other.identity;
  }
};
// Nothing when the path is not a regular file (or cannot be looked at).
std::optional<FileStamp> StampOfFile(const std::string& path);

}  // namespace sirta

namespace sirta {

// An exclusive lock on a file (flock / LockFileEx), held until Unlock, the
// object's end or the end of the process: the system releases it also when
// the process is killed, so a crash never leaves a stale lock behind. The
// file itself is created when missing and never removed.
class FileLock {
 public:
  enum class Outcome { Locked, HeldByAnother, Failed };
  FileLock() = default;
  ~FileLock() { Unlock(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Does not wait: another holder gives HeldByAnother at once. On Failed,
  // ErrorCode() is the system's error code.
  Outcome TryLock(const std::string& path);
  void Unlock();
  int ErrorCode() const { return errorCode_; }

 private:
  int errorCode_ = 0;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int handle_ = -1;
#endif
};

// The system's reason for an error code (errno, or GetLastError on Windows),
// in Russian, Windows-1251.
std::string SystemErrorText(int code);
// The code of the last failed system call (errno / GetLastError).
int LastSystemError();

// Reads (write false) or writes (write true) size bytes at the offset
// through a file handle (a HANDLE on Windows, a descriptor elsewhere),
// going on after short transfers and interruptions. Returns the bytes moved:
// fewer when the file ends (reading) or nothing more is taken (writing),
// -1 on an error with the system's code in *error when given.
#ifdef _WIN32
using NativeFileHandle = void*;
inline constexpr NativeFileHandle kNoFileHandle = nullptr;
#else
using NativeFileHandle = int;
inline constexpr NativeFileHandle kNoFileHandle = -1;
#endif
// Closes the handle when it is open and leaves kNoFileHandle in it.
void CloseFileHandle(NativeFileHandle& handle);
long long TransferAt(NativeFileHandle handle, unsigned long long offset, void* data, std::size_t size, bool write,
                     int* error = nullptr);

// A file opened for reading only and shared with other programs (they may
// write, append or rename it meanwhile), read at given offsets: one system
// call per read, no file position kept between reads.
class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile() { Close(); }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  bool Open(const std::string& path);  // false when it cannot be opened
  void Close();
  bool IsOpen() const { return handle_ != kNoFileHandle; }
  // Bytes read at the offset: fewer at the end of the file, -1 on an error.
  long long ReadAt(unsigned long long offset, void* buffer, std::size_t size);
  // The file's present size; -1 on an error.
  long long Size() const;
  // When the file was last written, in the system's own units (only ever
  // compared with another reading of the same file); -1 on an error.
  long long ModifiedTime() const;

 private:
  friend class MappedFile;  // maps the file through the same handle
  NativeFileHandle handle_ = kNoFileHandle;
};

}  // namespace sirta
