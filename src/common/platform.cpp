/*
 * Puts one interface over the Windows and POSIX calls the program needs: locating the executable,
 * the working directory, starting programs and a file manager, lock files, error texts and
 * positioned file access. Paths arrive as Windows-1251 text and go through DiskPath before
 * reaching the system; names from the system come back through PathFromDisk. Failures come back as
 * the system's error code (GetLastError or errno), which SystemErrorText turns into a message;
 * SetWorkingDirectory raises IoError instead.
 */
#include "common/platform.h"

#include <cerrno>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/codepage.h"
#include "common/errors.h"
#include "common/file_system.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace fs = std::filesystem;

namespace sirta {

// Asks the system for the running image's path, falling back to argv0 made absolute, or an empty
// string when argv0 is null. A length that fills the whole buffer means the name was cut short, so
// it is not used.
std::string ExecutablePath(const char* argv0) {
#ifdef _WIN32
  wchar_t buffer[MAX_PATH * 2];
  DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH * 2);
  if (length > 0 && length < MAX_PATH * 2) return PathFromDisk(fs::path(std::wstring(buffer, length)));
#else
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) return PathFromDisk(self);
#endif
  std::error_code ignored;
  return argv0 ? PathFromDisk(fs::absolute(DiskPath(argv0), ignored)) : std::string();
}

void SetWorkingDirectory(const std::string& directory) {
  std::error_code error;
  fs::current_path(DiskPath(directory), error);
  // The message names the directory as given, not its disk form.
  if (error) throw IoError(Win1251("Не удалось сделать рабочим каталог ") + directory);
}

std::string WorkingDirectory() {
  std::error_code error;
  return PathFromDisk(fs::current_path(error));
}

std::string WindowsCommandLineArgument(const std::string& argument) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
    } else {
      // Backslashes are literal unless a quote follows them.
      if (c == '"') out.append(backslashes + 1, '\\');
      backslashes = 0;
    }
    out += c;
  }
  out.append(backslashes, '\\');
  return out + "\"";
}

// Gives nothing once the program has started and ended, or the system's error code when it could
// not be started; the child's exit status is not examined.
std::optional<int> StartProcessAndWait(const std::string& program, const std::vector<std::string>& arguments,
                                       const std::string& workingDirectory, [[maybe_unused]] int showMode) {
#ifdef _WIN32
  // CreateProcess needs one command line; every argument is quoted so that
  // nothing in it is read as a further argument.
  std::string commandLine = WindowsCommandLineArgument(program);
  for (const auto& argument : arguments) {
    commandLine += ' ';
    commandLine += WindowsCommandLineArgument(argument);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(showMode);
  PROCESS_INFORMATION process{};
  // Windows-1251 text becomes the wide text of the W functions (the same
  // conversion as for every file name).
  std::wstring wideLine;
  // Each byte is widened on its own through AnsiToUnicode, since Windows-1251 uses one byte per
  // character.
  for (unsigned char c : commandLine) wideLine += static_cast<wchar_t>(AnsiToUnicode(c));
  // CreateProcessW may write into its command line, so it gets a writable copy that ends in a
  // null.
  std::vector<wchar_t> mutableLine(wideLine.begin(), wideLine.end());
  mutableLine.push_back(L'\0');
  const std::wstring wideProgram = DiskPath(program).wstring();
  const std::wstring wideDirectory = DiskPath(workingDirectory).wstring();
  // Inheritable handles are passed on and the child runs at high priority; an empty directory
  // leaves the child in this process's directory.
  if (!CreateProcessW(wideProgram.c_str(), mutableLine.data(), nullptr, nullptr, TRUE, HIGH_PRIORITY_CLASS, nullptr,
                      workingDirectory.empty() ? nullptr : wideDirectory.c_str(), &startup, &process))
    return static_cast<int>(GetLastError());
  // Waits in 100 ms slices until the process ends; any result other than a timeout also ends the
  // loop.
  while (WaitForSingleObject(process.hProcess, 100) == WAIT_TIMEOUT) {
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return std::nullopt;
#else
  std::error_code error;
  const std::string programName = DiskPath(program).string();
  // Checked before anything changes, so a missing or non-executable program is reported as ENOENT
  // or the access error without spawning.
  if (!fs::is_regular_file(fs::path(programName), error)) return ENOENT;
  if (::access(programName.c_str(), X_OK) != 0) return errno;
  // Arguments are Windows-1251 text (paths mostly); the other program reads
  // the system's text, as it does its file names.
  std::vector<std::string> texts;
  for (const auto& argument : arguments) texts.push_back(AnsiToUtf8(argument));
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(programName.c_str()));
  for (auto& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  // posix_spawn has no portable way to give the child another directory:
  // this process changes to it for the spawn and back right after.
  const std::string previous = fs::current_path(error).string();
  // A directory that cannot be entered is reported before any spawn, with this process's directory
  // still unchanged.
  if (!workingDirectory.empty() && ::chdir(DiskPath(workingDirectory).c_str()) != 0) return errno;
  pid_t pid = 0;
  int result = ::posix_spawn(&pid, programName.c_str(), nullptr, nullptr, argv.data(), environ);
  if (!workingDirectory.empty() && ::chdir(previous.c_str()) != 0) {
    // nothing sensible to do: the caller sets its directory again where it matters
  }
  if (result != 0) return result;
  int status = 0;
  // Retries only when a signal interrupts the wait; the status itself is not used.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return std::nullopt;
#endif
}

std::optional<int> OpenFolderOnDesktop(const std::string& folder) {
  std::error_code error;
  // Absolute, so that nothing in it can be read as an option.
  const fs::path path = fs::absolute(DiskPath(folder), error);
  if (error) return error.value();
#ifdef _WIN32
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", path.wstring().c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW signals failure with a value of 32 or less; when no last error is set,
  // ERROR_PATH_NOT_FOUND is reported, so a failure never returns code 0.
  if (result <= 32) return static_cast<int>(GetLastError() ? GetLastError() : ERROR_PATH_NOT_FOUND);
  return std::nullopt;
#else
  std::string program = "xdg-open", argument = path.string();
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  // posix_spawnp searches PATH for xdg-open and returns its error code directly.
  if (const int result = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ)) return result;
  // Reaped when it ends, so that no finished child is left behind; the
  // program does not wait for the file manager.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return std::nullopt;
#endif
}

bool MakeFileWritable(const std::string& path) {
#ifdef _WIN32
  const std::wstring name = DiskPath(path).wstring();
  DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;  // a link's target is not ours to change
  // Replacing every attribute with FILE_ATTRIBUTE_NORMAL clears read-only, and with it hidden,
  // system and archive.
  return SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL) != 0;
#else
  // A link's target is not ours to change: only a file itself is made writable.
  std::error_code error;
  const fs::path name = DiskPath(path);
  // symlink_status looks at the name itself, so a link, a directory or a missing file all give
  // false.
  if (fs::symlink_status(name, error).type() != fs::file_type::regular) return false;
  // Owner read and write are added to the existing bits; none are taken away.
  fs::permissions(name, fs::perms::owner_read | fs::perms::owner_write,
                  fs::perm_options::add | fs::perm_options::nofollow, error);
  return !error;
#endif
}

std::optional<std::string> EnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

bool HasDisplay() {
#if defined(_WIN32) || defined(__APPLE__)
  return true;
#else
  // Any of these set to a non-empty value counts as a display; an empty one counts as unset.
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
#endif
}

// Any lock this object already holds is released first; errorCode_ is reset to 0 and set only when
// the outcome is Failed.
FileLock::Outcome FileLock::TryLock(const std::string& path) {
  Unlock();
  errorCode_ = 0;
#ifdef _WIN32
  const std::wstring diskPath = DiskPath(path).wstring();
  // OPEN_ALWAYS creates the lock file when it is missing; the sharing flags let other processes
  // open it too, since only the byte lock keeps them out.
  HANDLE handle = CreateFileW(diskPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // Another user's lock file that this one may only read still locks.
    handle = CreateFileW(diskPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    errorCode_ = static_cast<int>(GetLastError());
    return Outcome::Failed;
  }
  OVERLAPPED whole{};
  // Locks the first byte exclusively without waiting, which also works on an empty file; a lock
  // held elsewhere gives HeldByAnother, and any other failure gives Failed.
  if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
    const DWORD code = GetLastError();
    CloseHandle(handle);
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return Outcome::HeldByAnother;
    errorCode_ = static_cast<int>(code);
    return Outcome::Failed;
  }
  // The handle stays open, because the lock lasts only until Unlock closes it.
  handle_ = handle;
#else
  // Not inherited by the programs this one starts (the report viewer), and
  // never through a symbolic link planted under the lock file's name.
  const std::string diskPath = DiskPath(path).string();
  // Mode 0666 is reduced by the process umask; a file this user may not write is opened for
  // reading only, which flock still accepts.
  int handle = ::open(diskPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (handle < 0 && errno == EACCES) handle = ::open(diskPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (handle < 0) {
    errorCode_ = errno;
    return Outcome::Failed;
  }
  int result;
  do {
    result = ::flock(handle, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int code = errno;
    ::close(handle);
    if (code == EWOULDBLOCK) return Outcome::HeldByAnother;
    errorCode_ = code;
    return Outcome::Failed;
  }
  handle_ = handle;
#endif
  return Outcome::Locked;
}

void FileLock::Unlock() {
#ifdef _WIN32
  if (!handle_) return;
  OVERLAPPED whole{};
  UnlockFileEx(static_cast<HANDLE>(handle_), 0, 1, 0, &whole);
  CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
#else
  if (handle_ < 0) return;
  ::close(handle_);  // closing the only descriptor releases the lock
  handle_ = -1;
#endif
}

int LastSystemError() {
#ifdef _WIN32
  return static_cast<int>(GetLastError());
#else
  return errno;
#endif
}

std::string SystemErrorText(int code) {
  const char* text = nullptr;
#ifdef _WIN32
  switch (code) {
    case ERROR_FILE_NOT_FOUND: text = "Файл не найден."; break;
    case ERROR_PATH_NOT_FOUND: text = "Путь не найден."; break;
    case ERROR_ACCESS_DENIED: text = "Отказано в доступе."; break;
    case ERROR_WRITE_PROTECT: text = "Диск защищен от записи."; break;
    case ERROR_SHARING_VIOLATION: text = "Файл занят другой программой."; break;
    case ERROR_LOCK_VIOLATION: text = "Часть файла заблокирована другой программой."; break;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: text = "Недостаточно места на диске."; break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: text = "Файл уже существует."; break;
    case ERROR_FILENAME_EXCED_RANGE: text = "Слишком длинное имя файла."; break;
    case ERROR_INVALID_NAME: text = "Недопустимое имя файла."; break;
    case ERROR_NOT_READY: text = "Устройство не готово."; break;
    default: break;
  }
#else
  switch (code) {
    case ENOENT: text = "Файл или папка не найдены."; break;
    case EACCES:
    case EPERM: text = "Отказано в доступе."; break;
    case EROFS: text = "Файловая система доступна только для чтения."; break;
    case ENOSPC: text = "Недостаточно места на диске."; break;
#ifdef EDQUOT
    case EDQUOT: text = "Превышена дисковая квота."; break;
#endif
    case EEXIST: text = "Файл уже существует."; break;
    case EFBIG: text = "Файл превысил допустимый размер."; break;
    case EISDIR: text = "Это папка, а не файл."; break;
    case ENOTDIR: text = "Часть пути не является папкой."; break;
    case ENAMETOOLONG: text = "Слишком длинное имя файла."; break;
    case EIO: text = "Ошибка ввода-вывода."; break;
    case EBUSY:
    case ETXTBSY: text = "Файл занят."; break;
    case EMFILE:
    case ENFILE: text = "Открыто слишком много файлов."; break;
    case ELOOP: text = "Слишком много символических ссылок в пути."; break;
    default: break;
  }
#endif
  if (text) return Win1251(text);
  return Win1251("Системная ошибка ") + std::to_string(code) + ".";
}

bool ReadOnlyFile::Open(const std::string& path) {
  Close();
#ifdef _WIN32
  // The sharing flags let other programs write, rename or delete the file while it is open here.
  HANDLE handle = CreateFileW(DiskPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  handle_ = handle;
#else
  int handle;
  do {
    handle = ::open(DiskPath(path).c_str(), O_RDONLY | O_CLOEXEC);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) return false;
  struct stat status;
  // Directories, devices and pipes are refused, so every open file has a size and can be read at a
  // position.
  if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(handle);
    return false;
  }
  handle_ = handle;
#endif
  return true;
}

void CloseFileHandle(NativeFileHandle& handle) {
  // Resets the handle to kNoFileHandle, so closing it a second time does nothing.
  if (handle == kNoFileHandle) return;
#ifdef _WIN32
  CloseHandle(static_cast<HANDLE>(handle));
#else
  ::close(handle);
#endif
  handle = kNoFileHandle;
}

void ReadOnlyFile::Close() { CloseFileHandle(handle_); }

// Moves size bytes at offset without using any file position, looping because one call may move
// fewer bytes. Returns the count moved, which falls short only at the end of the file or when a
// call moves nothing. On failure it returns -1 and sets *error when one is given. For example,
// reading 100 bytes at offset 950 of a 1000-byte file returns 50.
long long TransferAt(NativeFileHandle handle, unsigned long long offset, void* data, std::size_t size, bool write,
                     int* error) {
  char* bytes = static_cast<char*>(data);
  std::size_t done = 0;
  // A transfer may move less than asked before the end of the file.
  while (done < size) {
#ifdef _WIN32
    OVERLAPPED at{};
    const unsigned long long position = offset + done;
    // The OVERLAPPED offset makes the transfer positioned; it is split into low and high 32-bit
    // halves.
    at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFull);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    const std::size_t left = size - done;
    const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
    DWORD moved = 0;
    const BOOL ok = write ? WriteFile(static_cast<HANDLE>(handle), bytes + done, chunk, &moved, &at)
                          : ReadFile(static_cast<HANDLE>(handle), bytes + done, chunk, &moved, &at);
    if (!ok) {
      const DWORD code = GetLastError();
      if (!write && code == ERROR_HANDLE_EOF) break;
      if (error) *error = static_cast<int>(code);
      return -1;
    }
#else
    const ssize_t moved = write ? ::pwrite(handle, bytes + done, size - done, static_cast<off_t>(offset + done))
                                : ::pread(handle, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (moved < 0) {
      if (errno == EINTR) continue;
      if (error) *error = errno;
      return -1;
    }
#endif
    // No progress means the end of the file; stopping here keeps the loop from spinning.
    if (moved == 0) break;
    done += static_cast<std::size_t>(moved);
  }
  return static_cast<long long>(done);
}

long long ReadOnlyFile::ReadAt(unsigned long long offset, void* buffer, std::size_t size) {
  if (!IsOpen()) return -1;
  return TransferAt(handle_, offset, buffer, size, false);
}

// The size is read from the handle on each call, so it follows a file that grows or is cut short
// meanwhile; -1 when no file is open or the call fails.
long long ReadOnlyFile::Size() const {
  if (!IsOpen()) return -1;
#ifdef _WIN32
  LARGE_INTEGER size;
  if (!GetFileSizeEx(static_cast<HANDLE>(handle_), &size)) return -1;
  return static_cast<long long>(size.QuadPart);
#else
  struct stat status;
  if (::fstat(handle_, &status) != 0) return -1;
  return static_cast<long long>(status.st_size);
#endif
}

// The units differ by platform: 100-nanosecond ticks since 1601 on Windows, and nanoseconds since
// 1970 elsewhere. Compare a value only with values from the same system.
long long ReadOnlyFile::ModifiedTime() const {
  if (!IsOpen()) return -1;
#ifdef _WIN32
  FILETIME written;
  if (!GetFileTime(static_cast<HANDLE>(handle_), nullptr, nullptr, &written)) return -1;
  return static_cast<long long>((static_cast<unsigned long long>(written.dwHighDateTime) << 32) | written.dwLowDateTime);
#else
  struct stat status;
  if (::fstat(handle_, &status) != 0) return -1;
#ifdef __APPLE__
  const struct timespec& written = status.st_mtimespec;
#else
  const struct timespec& written = status.st_mtim;
#endif
  return static_cast<long long>(written.tv_sec) * 1000000000LL + written.tv_nsec;
#endif
}

bool StandardErrorIsTerminal() {
#ifdef _WIN32
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
#else
  return isatty(2) != 0;
#endif
}

// Gathers the file's size, modification time, identity and age by path, without opening it;
// directories and missing files give nothing.
std::optional<FileStamp> StampOfFile(const std::string& path) {
  FileStamp stamp;
#ifdef _WIN32
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(DiskPath(path).wstring().c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
  stamp.size = static_cast<long long>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  // 100-nanosecond ticks since 1601.
  const auto ticks = [](const FILETIME& time) {
    return static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  };
  // Windows ticks are turned into nanoseconds but are still counted from 1601, so they compare
  // only with other stamps taken on Windows.
  stamp.modifiedNanoseconds = ticks(data.ftLastWriteTime) * 100;
  // The creation time changes when another file is renamed into its place.
  stamp.identity = static_cast<unsigned long long>(ticks(data.ftCreationTime));
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  stamp.ageNanoseconds = (ticks(now) - ticks(data.ftLastWriteTime)) * 100;
#else
  struct stat status;
  if (::stat(DiskPath(path).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  stamp.size = static_cast<long long>(status.st_size);
  stamp.modifiedNanoseconds = static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec;
  // Inode and device together tell a replaced file from the one it replaced; the device is shifted
  // into the high bits before the xor.
  stamp.identity = static_cast<unsigned long long>(status.st_ino) ^ (static_cast<unsigned long long>(status.st_dev) << 40);
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  stamp.ageNanoseconds = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec - stamp.modifiedNanoseconds;
#endif
  return stamp;
}

}  // namespace sirta
