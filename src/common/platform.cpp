#include "common/platform.h"

#include <cerrno>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/codepage.h"
#include "common/errors.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace fs = std::filesystem;

namespace sirta {

std::string ExecutablePath(const char* argv0) {
#ifdef _WIN32
  char buffer[MAX_PATH * 2];
  DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  if (length > 0 && length < sizeof buffer) return std::string(buffer, length);
#else
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) return self.string();
#endif
  std::error_code ignored;
  return argv0 ? fs::absolute(fs::path(argv0), ignored).string() : std::string();
}

void SetWorkingDirectory(const std::string& directory) {
  std::error_code error;
  fs::current_path(fs::path(directory), error);
  if (error) {
#ifdef _WIN32
    const std::string shown = directory;
#else
    const std::string shown = Utf8ToAnsi(directory);  // messages are Windows-1251
#endif
    throw IoError(Win1251("Не удалось сделать рабочим каталог ") + shown);
  }
}

std::string WorkingDirectory() {
  std::error_code error;
  return fs::current_path(error).string();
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
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(showMode);
  PROCESS_INFORMATION process{};
  std::vector<char> mutableLine(commandLine.begin(), commandLine.end());
  mutableLine.push_back('\0');
  if (!CreateProcessA(program.c_str(), mutableLine.data(), nullptr, nullptr, TRUE, HIGH_PRIORITY_CLASS, nullptr,
                      workingDirectory.empty() ? nullptr : workingDirectory.c_str(), &startup, &process))
    return static_cast<int>(GetLastError());
  while (WaitForSingleObject(process.hProcess, 100) == WAIT_TIMEOUT) {
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return std::nullopt;
#else
  std::error_code error;
  if (!fs::is_regular_file(fs::path(program), error)) return ENOENT;
  if (::access(program.c_str(), X_OK) != 0) return errno;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // posix_spawn has no portable way to give the child another directory:
  // this process changes to it for the spawn and back right after.
  std::string previous = WorkingDirectory();
  if (!workingDirectory.empty() && ::chdir(workingDirectory.c_str()) != 0) return errno;
  pid_t pid = 0;
  int result = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (!workingDirectory.empty() && ::chdir(previous.c_str()) != 0) {
    // nothing sensible to do: the caller sets its directory again where it matters
  }
  if (result != 0) return result;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return std::nullopt;
#endif
}

bool MakeFileWritable(const std::string& path) {
#ifdef _WIN32
  return SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL) != 0;
#else
  std::error_code error;
  fs::permissions(fs::path(path), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, error);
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
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
#endif
}

bool ReadOnlyFile::Open(const std::string& path) {
  Close();
#ifdef _WIN32
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  handle_ = handle;
#else
  int handle;
  do {
    handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) return false;
  struct stat status;
  if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(handle);
    return false;
  }
  handle_ = handle;
#endif
  return true;
}

void ReadOnlyFile::Close() {
  if (!IsOpen()) return;
#ifdef _WIN32
  CloseHandle(static_cast<HANDLE>(handle_));
#else
  ::close(handle_);
#endif
  handle_ = kNoHandle;
}

long long ReadOnlyFile::ReadAt(unsigned long long offset, void* buffer, std::size_t size) {
  if (!IsOpen()) return -1;
  char* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  // A read may return less than asked before the end of the file.
  while (done < size) {
#ifdef _WIN32
    OVERLAPPED at{};
    const unsigned long long position = offset + done;
    at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFull);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    const std::size_t left = size - done;
    DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
    DWORD got = 0;
    if (!ReadFile(static_cast<HANDLE>(handle_), out + done, chunk, &got, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return -1;
    }
#else
    ssize_t got = ::pread(handle_, out + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
#endif
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<long long>(done);
}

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

bool StandardErrorIsTerminal() {
#ifdef _WIN32
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
#else
  return isatty(2) != 0;
#endif
}

std::optional<FileStamp> StampOfFile(const std::string& path) {
  FileStamp stamp;
#ifdef _WIN32
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
  stamp.size = static_cast<long long>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  // 100-nanosecond ticks since 1601.
  const auto ticks = [](const FILETIME& time) {
    return static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  };
  stamp.modifiedNanoseconds = ticks(data.ftLastWriteTime) * 100;
  // The creation time changes when another file is renamed into its place.
  stamp.identity = static_cast<unsigned long long>(ticks(data.ftCreationTime));
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  stamp.ageNanoseconds = (ticks(now) - ticks(data.ftLastWriteTime)) * 100;
#else
  struct stat status;
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  stamp.size = static_cast<long long>(status.st_size);
  stamp.modifiedNanoseconds = static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec;
  stamp.identity = static_cast<unsigned long long>(status.st_ino) ^ (static_cast<unsigned long long>(status.st_dev) << 40);
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  stamp.ageNanoseconds = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec - stamp.modifiedNanoseconds;
#endif
  return stamp;
}

}  // namespace sirta
