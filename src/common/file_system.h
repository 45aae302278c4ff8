#pragma once
// The program's one door to the file system. Paths inside the program are
// Windows-1251 text, as the settings and the payroll program hold them; they
// become the system's own names only here: UTF-8 on Linux, UTF-16 for the
// wide ("W") functions on Windows. Names read from the disk come back as
// Windows-1251 the same way.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "common/codepage.h"

namespace sirta {

// A program path as the system's file name; either separator is accepted.
std::filesystem::path DiskPath(const Cp1251String& path);
// A file name from the system as a program path (native separators).
// Characters that Windows-1251 cannot carry become "?".
Cp1251String PathFromDisk(const std::filesystem::path& path);
// std::fopen of a program path.
std::FILE* OpenFile(const Cp1251String& path, const char* mode);
// Opens a file to append to it ("ab"), creating it when missing, but never
// through a symbolic link (or another reparse point) standing under the
// name, nor anything but a plain file: nothing then, with *isLink set for a
// link, and the system's error code as the last error.
std::FILE* OpenFileToAppend(const Cp1251String& path, bool* isLink = nullptr);
// Cuts the open file back to size bytes (an append that failed half-way),
// through the open file itself, whatever has come to stand under its name.
bool TruncateOpenFile(std::FILE* file, std::uint64_t size);
// Appends the rest of `from` (read from its current position) to `to`, a
// file opened to append: by the system itself where it can (Linux
// copy_file_range), so that no byte passes through this program's memory,
// in large blocks otherwise. False on any failure, with the system's error
// code as the last error; the caller cuts `to` back.
bool AppendFileContent(std::FILE* from, std::FILE* to);

// What a file's replacement must keep: its owner, group and mode (on
// Windows its attributes and access list are kept by the replacement itself).
struct FileOwnership {
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint32_t mode = 0;
  std::uint32_t links = 1;  // names of the same file (hard links)
};
// Nothing when there is no such file. The link itself, not its target,
// unless followLink.
std::optional<FileOwnership> OwnershipOf(const Cp1251String& path, bool followLink);

bool IsSymbolicLink(const Cp1251String& path);
// Whether this process may write the existing file (probed, not guessed).
bool MayWriteFile(const Cp1251String& path);
// Removes the name (a link itself, never its target); a read-only file too.
// True when nothing of that name remains.
bool RemoveFileName(const Cp1251String& path);
// Renames over an existing file in one step. The target's name may be a
// link: the link is replaced, its target stays as it was.
bool RenameOver(const Cp1251String& from, const Cp1251String& to);

// A file this process writes, opened by a handle of its own. Closing without
// Close() (an exception on the way) closes the handle and reports nothing.
// A new file (CreateNew) is held while it is open: on Windows it is opened
// without sharing its removal; elsewhere an exclusive lock (flock) is taken
// on it, which the system drops however the process ends. Another process,
// on this machine or through a shared folder, tells a file being written from
// an abandoned one by RemoveFileUnlessHeld.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates a new file; fails when anything (a link included) has the name.
  // The new file gets the mode of any new file (0666 less the umask).
  bool CreateNew(const Cp1251String& path);
  // Opens an existing file to write it anew from its start (truncated).
  bool OpenExistingForRewrite(const Cp1251String& path);
  bool Write(const void* data, std::size_t size);
  bool Seek(std::uint64_t offset);
  // Writes the rest of `from` at the current position, by the system itself
  // where it can, as AppendFileContent.
  bool CopyFrom(std::FILE* from);
  // Gives the file the owner, group and mode; false when they cannot all be
  // given (another user's file, a group this user is not in): the mode is
  // given all the same. Windows keeps them in RenameOver, so this always
  // succeeds there.
  bool TakeOwnership(const FileOwnership& ownership);
  // Flushes the data to the disk itself (fsync, FlushFileBuffers).
  bool FlushToDisk();
  bool Close();
  bool IsOpen() const;
  // Renames the file, open here under `from`, over `to` (as RenameOver) and
  // closes it; true when it has the new name. Where the system lets an open
  // file be renamed it stays open, and so held, until it has its new name;
  // Windows needs it closed first.
  bool RenameOverAndClose(const Cp1251String& from, const Cp1251String& to);

 private:
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int handle_ = -1;
#endif
};

// Flushes a directory's entries (a rename in it) to the disk where the
// system allows it.
void FlushDirectory(const Cp1251String& directory);

// The temporary files this process writes. A stop by SIGTERM, SIGINT or
// Ctrl+C removes the registered files before the process ends; names are kept
// in a fixed table so that the handler needs no memory of its own.
void InstallTemporaryFileCleanup();
// Registered names are removed on a stop; false when the table is full (the
// file is then written all the same).
bool RegisterTemporaryFile(const Cp1251String& path);
void UnregisterTemporaryFile(const Cp1251String& path);
// A stop that arrives between Enter and Leave is held back until Leave, so
// that a file being rewritten in place is not left cut off.
void EnterCriticalFileWork();
void LeaveCriticalFileWork();

// Removes the file unless another process holds it open as a new
// OutputFile (see there); links are never removed. True when it is gone.
bool RemoveFileUnlessHeld(const Cp1251String& path);

std::uint64_t CurrentProcessId();
// The name of this machine as the system gives it (characters outside ASCII
// become "?"); empty when there is none.
std::string CurrentHostName();
// Whether a process with that id runs on this machine now.
bool ProcessIsRunning(std::uint64_t processId);
// Random bits from the system's source, not guessable by another user.
std::uint64_t UnpredictableNumber();

}  // namespace sirta
