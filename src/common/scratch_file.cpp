/*
 * Gives each report a private scratch file and turns every failure on it into an IoError that
 * names its folder. Create picks the folder: the one given, else the system's temporary folder,
 * else the working directory. It then opens the file so that nothing is left behind, and it must
 * come before WriteAt and ReadAt. Both of those go through TransferAt and treat a short transfer
 * as an error, so a caller never gets part of the data without an exception.
 */
#include "common/scratch_file.h"

#include <filesystem>
#include <system_error>

#include "common/codepage.h"
#include "common/errors.h"
#include "common/file_system.h"
#include "common/mapped_file.h"
#include "common/platform.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace sirta {

namespace {
// What a write that puts nothing down means.
#ifdef _WIN32
constexpr int kDiskFull = ERROR_DISK_FULL;
#else
constexpr int kDiskFull = ENOSPC;
#endif
}  // namespace

std::string ScratchFile::TemporaryDirectory() {
  std::error_code error;
  fs::path directory = fs::temp_directory_path(error);
  // When the system names no temporary folder, or the call fails, the working directory is used
  // instead.
  if (error || directory.empty()) directory = fs::current_path(error);
  return PathFromDisk(directory);
}

void ScratchFile::Fail(const char* what, int code) const {
  // The message is the fixed text, then the folder, then the system's reason; every caller passes
  // a text that ends where the folder name goes.
  throw IoError(Win1251(what) + directory_ + ": " + SystemErrorText(code));
}

void ScratchFile::Create(const std::string& directory) {
  // A second Create closes the earlier file first, and the system then removes that file with its
  // contents.
  Close();
  directory_ = directory.empty() ? TemporaryDirectory() : directory;
  const fs::path folder = DiskPath(directory_);
#ifdef _WIN32
  // A name of its own from the system; the file goes with its last handle.
  wchar_t name[MAX_PATH];
  // With 0 as the unique number, GetTempFileNameW creates an empty file under a new name;
  // CreateFileW below reopens it unshared and marked for deletion on close.
  if (!GetTempFileNameW(folder.c_str(), L"srt", 0, name))
    Fail("Не удалось создать временный файл отчета в папке ", static_cast<int>(GetLastError()));
  HANDLE handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const int code = static_cast<int>(GetLastError());
    // The name made by GetTempFileNameW already exists on disk, so it is removed before the error
    // is raised.
    DeleteFileW(name);
    Fail("Не удалось создать временный файл отчета в папке ", code);
  }
  handle_ = handle;
#else
  int handle = -1;
#ifdef O_TMPFILE
  // No name at all: nothing is ever seen in the folder, nothing is left
  // behind by a crash.
  do {
    // Retried only when a signal interrupts the call; any other failure falls through to mkstemp
    // below.
    handle = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  } while (handle < 0 && errno == EINTR);
#endif
  if (handle < 0) {
    // File systems without nameless files: a unique name removed at once.
    std::string pattern = (folder / "sirta-pages-XXXXXX").string();
    // mkstemp fills in the six X's and opens the new file; unlinking it at once leaves the open
    // descriptor as the only way to reach the data.
    handle = ::mkstemp(pattern.data());
    if (handle < 0) Fail("Не удалось создать временный файл отчета в папке ", errno);
    ::unlink(pattern.c_str());
    ::fcntl(handle, F_SETFD, FD_CLOEXEC);
  }
  handle_ = handle;
#endif
}

void ScratchFile::Close() { CloseFileHandle(handle_); }

void ScratchFile::WriteAt(unsigned long long offset, const void* data, std::size_t size) {
  int code = 0;
  const long long put = TransferAt(handle_, offset, const_cast<void*>(data), size, true, &code);
  if (put < 0) Fail("Не удалось записать временный файл отчета в папке ", code);
  // A write that moves fewer bytes than asked without an error code is reported as a full disk.
  if (static_cast<std::size_t>(put) < size) Fail("Не удалось записать временный файл отчета в папке ", kDiskFull);
}

void ScratchFile::ReadAt(unsigned long long offset, void* buffer, std::size_t size) {
  int code = 0;
  const long long got = TransferAt(handle_, offset, buffer, size, false, &code);
  if (got < 0) Fail("Не удалось прочитать временный файл отчета в папке ", code);
  // A short read means the file ends before data that was written earlier, so it is reported as
  // cut off rather than with a system reason.
  if (static_cast<std::size_t>(got) < size)
    throw IoError(Win1251("Временный файл отчета в папке ") + directory_ + Win1251(" оборван"));
}

}  // namespace sirta
