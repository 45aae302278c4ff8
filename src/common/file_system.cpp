// Platform file: everything here differs between Windows and the others.
#ifdef _WIN32
#define _CRT_RAND_S  // rand_s: the system's unpredictable numbers
#endif
#include "common/file_system.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace sirta {

#ifdef _WIN32
namespace {

std::wstring Wide(const Cp1251String& text) {
  std::wstring out;
  out.reserve(text.size());
  for (unsigned char c : text) out += static_cast<wchar_t>(c == '/' ? u'\\' : AnsiToUnicode(c));
  return out;
}

Cp1251String FromWide(const std::wstring& text) {
  Cp1251String out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    const int ansi = UnicodeToAnsi(static_cast<char32_t>(c));
    out += ansi < 0 ? '?' : static_cast<char>(ansi);
  }
  return out;
}

}  // namespace

fs::path DiskPath(const Cp1251String& path) { return fs::path(Wide(path)); }

Cp1251String PathFromDisk(const fs::path& path) { return FromWide(path.wstring()); }

std::FILE* OpenFile(const Cp1251String& path, const char* mode) {
  std::wstring wideMode;
  for (const char* c = mode; *c; ++c) wideMode += static_cast<wchar_t>(*c);
  return _wfopen(Wide(path).c_str(), wideMode.c_str());
}

#else

fs::path DiskPath(const Cp1251String& path) {
  std::string native = AnsiToUtf8(path);
  for (char& c : native)
    if (c == '\\') c = '/';
  return fs::path(native);
}

Cp1251String PathFromDisk(const fs::path& path) { return Utf8ToAnsi(path.string()); }

std::FILE* OpenFile(const Cp1251String& path, const char* mode) { return std::fopen(DiskPath(path).c_str(), mode); }

#endif

std::FILE* OpenFileToAppend(const Cp1251String& path, bool* isLink) {
  if (isLink) *isLink = false;
#ifdef _WIN32
  // The name itself is opened, a link included, and looked at before any
  // byte is written.
  HANDLE handle = CreateFileW(DiskPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information)) {
    const DWORD code = GetLastError();
    CloseHandle(handle);
    SetLastError(code);
    return nullptr;
  }
  if (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
    if (isLink) *isLink = (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    CloseHandle(handle);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_APPEND | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(handle);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  std::FILE* file = _fdopen(descriptor, "ab");
  if (!file) {
    _close(descriptor);
    SetLastError(ERROR_ACCESS_DENIED);
  }
  return file;
#else
  int descriptor;
  do {
    // O_NONBLOCK: a pipe planted under the name fails at once instead of
    // waiting for a reader; it changes nothing for a plain file.
    descriptor = ::open(DiskPath(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                        0666);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    if (errno == ELOOP && isLink) *isLink = true;
    return nullptr;
  }
  struct stat status;
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    errno = EINVAL;
    return nullptr;
  }
  std::FILE* file = ::fdopen(descriptor, "ab");
  if (!file) {
    const int code = errno;
    ::close(descriptor);
    errno = code;
  }
  return file;
#endif
}

bool TruncateOpenFile(std::FILE* file, std::uint64_t size) {
  if (!file || std::fflush(file) != 0) return false;
#ifdef _WIN32
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size);
  return SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
#else
  return ::ftruncate(fileno(file), static_cast<off_t>(size)) == 0;
#endif
}

namespace {

constexpr std::size_t kCopyBlock = 1 << 20;

// Copies the rest of `from` through a buffer of a megabyte; `put` writes a
// piece and says whether it went.
template <typename Put>
bool CopyByBlocks(std::FILE* from, Put put) {
  std::string block(kCopyBlock, '\0');
  std::size_t got = 0;
  while ((got = std::fread(block.data(), 1, block.size(), from)) > 0)
    if (!put(block.data(), got)) return false;
  return !std::ferror(from);
}

#ifndef _WIN32
// Copies the rest of the descriptor `in` to `out` at their positions by the
// kernel. Where the kernel cannot (an old kernel, another file system, a
// special file), from wherever it stopped, by blocks through this process.
bool CopyDescriptor(int in, int out) {
  for (;;) {
    const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
    if (copied > 0) continue;
    if (copied == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP && errno != ETXTBSY &&
        errno != EPERM)
      return false;
    break;
  }
  std::string block(kCopyBlock, '\0');
  for (;;) {
    const ssize_t got = ::read(in, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    const char* bytes = block.data();
    std::size_t left = static_cast<std::size_t>(got);
    while (left > 0) {
      const ssize_t written = ::write(out, bytes, left);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      bytes += written;
      left -= static_cast<std::size_t>(written);
    }
  }
}

// The stream's descriptor at the stream's own position: nothing it read
// ahead stays in its buffer.
int DescriptorAtPosition(std::FILE* file) {
  const long position = std::ftell(file);
  if (position < 0) return -1;
  const int descriptor = fileno(file);
  if (::lseek(descriptor, static_cast<off_t>(position), SEEK_SET) != static_cast<off_t>(position)) return -1;
  return descriptor;
}
#endif

}  // namespace

bool AppendFileContent(std::FILE* from, std::FILE* to) {
  if (!from || !to || std::fflush(to) != 0) return false;
#ifdef _WIN32
  return CopyByBlocks(from, [&](const char* data, std::size_t size) { return std::fwrite(data, 1, size, to) == size; });
#else
  const int in = DescriptorAtPosition(from);
  if (in < 0) return false;
  const int out = fileno(to);
  // The kernel copies into no file opened to append: the flag is put aside
  // for the copy, which starts at the end as an append would.
  const int flags = ::fcntl(out, F_GETFL);
  if (flags < 0) return false;
  if ((flags & O_APPEND) != 0 && ::fcntl(out, F_SETFL, flags & ~O_APPEND) != 0) return false;
  bool copied = ::lseek(out, 0, SEEK_END) >= 0 && CopyDescriptor(in, out);
  const int errorCode = errno;
  if ((flags & O_APPEND) != 0 && ::fcntl(out, F_SETFL, flags) != 0) copied = false;
  if (!copied) errno = errorCode;
  return copied;
#endif
}

bool IsSymbolicLink(const Cp1251String& path) {
  std::error_code error;
  return fs::is_symlink(fs::symlink_status(DiskPath(path), error));
}

// --- owner, mode, removal, rename -------------------------------------------

std::optional<FileOwnership> OwnershipOf(const Cp1251String& path, bool followLink) {
#ifdef _WIN32
  (void)followLink;
  DWORD attributes = GetFileAttributesW(DiskPath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  FileOwnership ownership;
  ownership.mode = attributes;
  return ownership;
#else
  struct stat status;
  const int result = followLink ? ::stat(DiskPath(path).c_str(), &status) : ::lstat(DiskPath(path).c_str(), &status);
  if (result != 0) return std::nullopt;
  FileOwnership ownership;
  ownership.owner = status.st_uid;
  ownership.group = status.st_gid;
  ownership.mode = status.st_mode & 07777;
  ownership.links = static_cast<std::uint32_t>(status.st_nlink);
  return ownership;
#endif
}

bool MayWriteFile(const Cp1251String& path) {
#ifdef _WIN32
  HANDLE handle = CreateFileW(DiskPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
#else
  int handle;
  do {
    handle = ::open(DiskPath(path).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) return false;
  ::close(handle);
  return true;
#endif
}

bool RemoveFileName(const Cp1251String& path) {
#ifdef _WIN32
  const std::wstring name = DiskPath(path).wstring();
  if (DeleteFileW(name.c_str())) return true;
  DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  // A read-only file cannot be deleted until the attribute is cleared; a
  // link's attributes are left alone (they would reach its target).
  if ((attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
      !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    SetFileAttributesW(name.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    if (DeleteFileW(name.c_str())) return true;
  }
  return GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES;
#else
  // Removing a name needs no permission on the file itself: nothing is
  // changed on it, and a link's target is never touched.
  if (::unlink(DiskPath(path).c_str()) == 0 || errno == ENOENT) return true;
  struct stat status;
  return ::lstat(DiskPath(path).c_str(), &status) != 0 && errno == ENOENT;
#endif
}

bool RenameOver(const Cp1251String& from, const Cp1251String& to) {
#ifdef _WIN32
  const std::wstring source = DiskPath(from).wstring();
  const std::wstring target = DiskPath(to).wstring();
  DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // ReplaceFile keeps the replaced file's attributes and access list.
    if (!(attributes & FILE_ATTRIBUTE_READONLY) &&
        ReplaceFileW(target.c_str(), source.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
      return true;
    if (attributes & FILE_ATTRIBUTE_READONLY)
      SetFileAttributesW(target.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  }
  return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
  return ::rename(DiskPath(from).c_str(), DiskPath(to).c_str()) == 0;
#endif
}

void FlushDirectory([[maybe_unused]] const Cp1251String& directory) {
#ifndef _WIN32
  int handle = ::open(DiskPath(directory.empty() ? Cp1251String(".") : directory).c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return;
  ::fsync(handle);
  ::close(handle);
#endif
}

// --- OutputFile ---------------------------------------------------------------

OutputFile::~OutputFile() {
  if (IsOpen()) Close();
}

#ifdef _WIN32

bool OutputFile::IsOpen() const { return handle_ != nullptr; }

bool OutputFile::CreateNew(const Cp1251String& path) {
  HANDLE handle = CreateFileW(DiskPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  handle_ = handle;
  return true;
}

bool OutputFile::OpenExistingForRewrite(const Cp1251String& path) {
  HANDLE handle = CreateFileW(DiskPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  handle_ = handle;
  return true;
}

bool OutputFile::Write(const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(static_cast<HANDLE>(handle_), bytes, chunk, &written, nullptr) || written == 0) return false;
    bytes += written;
    size -= written;
  }
  return true;
}

bool OutputFile::Seek(std::uint64_t offset) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(static_cast<HANDLE>(handle_), at, nullptr, FILE_BEGIN) != 0;
}

bool OutputFile::CopyFrom(std::FILE* from) {
  return from && CopyByBlocks(from, [&](const char* data, std::size_t size) { return Write(data, size); });
}

bool OutputFile::TakeOwnership(const FileOwnership&) { return true; }

bool OutputFile::FlushToDisk() { return FlushFileBuffers(static_cast<HANDLE>(handle_)) != 0; }

bool OutputFile::Close() {
  if (!IsOpen()) return true;
  const bool closed = CloseHandle(static_cast<HANDLE>(handle_)) != 0;
  handle_ = nullptr;
  return closed;
}

bool OutputFile::RenameOverAndClose(const Cp1251String& from, const Cp1251String& to) {
  // A file open without shared removal cannot be renamed: closed first.
  if (!Close()) return false;
  return RenameOver(from, to);
}

#else

bool OutputFile::IsOpen() const { return handle_ >= 0; }

bool OutputFile::CreateNew(const Cp1251String& path) {
  int handle;
  do {
    // The mode any new file gets (the umask decides), so that a new
    // exchange file is as readable to the bank's software as before.
    handle = ::open(DiskPath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) return false;
  int locked;
  do {
    locked = ::flock(handle, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  // Held by another: a clean-up took the new file for a leftover in the
  // moment before the lock. It goes; the caller may take another name. On a
  // system without locks the file is written all the same, unheld.
  if (locked != 0 && errno == EWOULDBLOCK) {
    ::close(handle);
    errno = EEXIST;
    return false;
  }
  struct stat byHandle, byName;
  if (::fstat(handle, &byHandle) != 0 || ::lstat(DiskPath(path).c_str(), &byName) != 0 ||
      byHandle.st_dev != byName.st_dev || byHandle.st_ino != byName.st_ino) {
    // The name was taken away before the lock: this file is nobody's.
    ::close(handle);
    errno = EEXIST;
    return false;
  }
  handle_ = handle;
  return true;
}

bool OutputFile::OpenExistingForRewrite(const Cp1251String& path) {
  int handle;
  do {
    handle = ::open(DiskPath(path).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) return false;
  handle_ = handle;
  return true;
}

bool OutputFile::Write(const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t written = ::write(handle_, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool OutputFile::Seek(std::uint64_t offset) {
  return ::lseek(handle_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

bool OutputFile::CopyFrom(std::FILE* from) {
  if (!from) return false;
  const int in = DescriptorAtPosition(from);
  return in >= 0 && CopyDescriptor(in, handle_);
}

bool OutputFile::TakeOwnership(const FileOwnership& ownership) {
  struct stat status;
  if (::fstat(handle_, &status) != 0) return false;
  const bool owned = (status.st_uid == ownership.owner && status.st_gid == ownership.group) ||
                     ::fchown(handle_, ownership.owner, ownership.group) == 0;
  // After fchown: a change of owner clears the set-id bits.
  const bool moded = ::fchmod(handle_, owned ? ownership.mode : ownership.mode & 0777) == 0;
  return owned && moded;
}

bool OutputFile::FlushToDisk() {
  int result;
  do {
    result = ::fsync(handle_);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool OutputFile::Close() {
  if (!IsOpen()) return true;
  const int handle = handle_;
  handle_ = -1;
  return ::close(handle) == 0;
}

bool OutputFile::RenameOverAndClose(const Cp1251String& from, const Cp1251String& to) {
  // Renamed while open, so that the lock holds until the file has its new
  // name. The content is on the disk already (FlushToDisk): a failing close
  // then changes nothing.
  const bool renamed = RenameOver(from, to);
  Close();
  return renamed;
}

#endif

// --- temporary files removed on a stop ------------------------------------------

namespace {

constexpr int kSlots = 16;
#ifdef _WIN32
using NativeChar = wchar_t;
#else
using NativeChar = char;
#endif
constexpr std::size_t kNameLength = 4096;

// A slot is free (0), being filled (1) or names a file (2); the handler
// reads only slots in state 2.
struct Slot {
  std::atomic<int> state{0};
  NativeChar name[kNameLength];
};
Slot g_slots[kSlots];
std::atomic<int> g_critical{0};
std::atomic<int> g_pendingStop{0};

void RemoveRegisteredFiles() {
  for (Slot& slot : g_slots) {
    if (slot.state.load() != 2) continue;
#ifdef _WIN32
    DeleteFileW(slot.name);
#else
    ::unlink(slot.name);
#endif
  }
}

std::basic_string<NativeChar> NativeName(const Cp1251String& path) {
#ifdef _WIN32
  return DiskPath(path).wstring();
#else
  return DiskPath(path).string();
#endif
}

#ifdef _WIN32
BOOL WINAPI OnConsoleStop(DWORD) {
  // Runs on a thread of its own: a file being rewritten in place is finished
  // first (a few seconds at most are granted by the system).
  for (int waited = 0; g_critical.load() > 0 && waited < 400; ++waited) Sleep(10);
  RemoveRegisteredFiles();
  return FALSE;  // the default handler ends the process
}
#else
void StopNow(int signal) {
  RemoveRegisteredFiles();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void OnStopSignal(int signal) {
  if (g_critical.load() > 0) {
    g_pendingStop.store(signal);
    return;
  }
  StopNow(signal);
}
#endif

}  // namespace

void InstallTemporaryFileCleanup() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
#ifdef _WIN32
  SetConsoleCtrlHandler(OnConsoleStop, TRUE);
#else
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    // A signal ignored by whoever started us (nohup) stays ignored.
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
#endif
}

bool RegisterTemporaryFile(const Cp1251String& path) {
  const auto name = NativeName(path);
  if (name.size() >= kNameLength) return false;
  for (Slot& slot : g_slots) {
    int expected = 0;
    if (!slot.state.compare_exchange_strong(expected, 1)) continue;
    std::copy(name.begin(), name.end(), slot.name);
    slot.name[name.size()] = 0;
    slot.state.store(2);
    return true;
  }
  return false;
}

void UnregisterTemporaryFile(const Cp1251String& path) {
  const auto name = NativeName(path);
  for (Slot& slot : g_slots) {
    if (slot.state.load() == 2 && name == slot.name) {
      slot.state.store(0);
      return;
    }
  }
}

void EnterCriticalFileWork() { g_critical.fetch_add(1); }

void LeaveCriticalFileWork() {
  if (g_critical.fetch_sub(1) != 1) return;
#ifndef _WIN32
  if (int signal = g_pendingStop.exchange(0)) StopNow(signal);
#endif
}

// --- processes and randomness -----------------------------------------------------

bool RemoveFileUnlessHeld(const Cp1251String& path) {
#ifdef _WIN32
  // A file being written is open without shared removal: the removal fails
  // (a sharing violation) for as long as its writer has it open.
  const std::wstring name = DiskPath(path).wstring();
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) return false;
  return DeleteFileW(name.c_str()) != 0 || GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES;
#else
  const std::string name = DiskPath(path).string();
  int handle;
  do {
    // Written to, where this user may: a lock over a network share is then
    // seen by its server (NFS locks need a handle that may write).
    handle = ::open(name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0 && (errno == EACCES || errno == EROFS))
      handle = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) return errno == ENOENT;
  bool removed = false;
  struct stat byHandle, byName;
  if (::fstat(handle, &byHandle) == 0 && S_ISREG(byHandle.st_mode)) {
    int locked;
    do {
      locked = ::flock(handle, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    // A system without locks holds nobody's file: its writers could take
    // none either. Any other failure tells nothing, and the file stays.
    const bool free = locked == 0 || errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL;
    // Removed while locked here, and only the file that was judged.
    if (free && ::lstat(name.c_str(), &byName) == 0 && byName.st_dev == byHandle.st_dev &&
        byName.st_ino == byHandle.st_ino)
      removed = ::unlink(name.c_str()) == 0 || errno == ENOENT;
  }
  ::close(handle);
  return removed;
#endif
}

std::string CurrentHostName() {
#ifdef _WIN32
  wchar_t buffer[256];
  DWORD size = 256;
  if (!GetComputerNameExW(ComputerNameDnsHostname, buffer, &size) || size == 0) {
    size = 256;
    if (!GetComputerNameW(buffer, &size)) return {};
  }
  std::string name;
  for (DWORD i = 0; i < size; ++i) name += buffer[i] < 128 ? static_cast<char>(buffer[i]) : '?';
  return name;
#else
  char buffer[256] = {};
  if (::gethostname(buffer, sizeof buffer - 1) != 0) return {};
  std::string name;
  for (const char* c = buffer; *c; ++c) name += static_cast<unsigned char>(*c) < 128 ? *c : '?';
  return name;
#endif
}

std::uint64_t CurrentProcessId() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<std::uint64_t>(::getpid());
#endif
}

bool ProcessIsRunning(std::uint64_t processId) {
#ifdef _WIN32
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId));
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
#else
  if (processId == 0 || processId > 0x7FFFFFFFu) return false;
  return ::kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
#endif
}

std::uint64_t UnpredictableNumber() {
#ifdef _WIN32
  unsigned int high = 0, low = 0;
  if (rand_s(&high) == 0 && rand_s(&low) == 0) return (static_cast<std::uint64_t>(high) << 32) | low;
#endif
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

}  // namespace sirta
