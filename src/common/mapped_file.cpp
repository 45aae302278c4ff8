#include "common/mapped_file.h"

#include <cstdint>
#include <cstring>

#include <algorithm>
#include <atomic>
#include <mutex>

#ifdef _WIN32
#include <vector>

#include <windows.h>
#else
#include <csetjmp>
#include <csignal>
#include <sys/mman.h>
#endif

namespace sirta {

#ifndef _WIN32
namespace {

// Reading a page of a view that lies past the end of its file (another
// program cut the file short) raises SIGBUS. The handler jumps back into the
// copy that touched it, which then reports failure; a fault anywhere else is
// handed to whoever handled SIGBUS before.
thread_local sigjmp_buf* volatile activeCopy = nullptr;
struct sigaction previousAction;

void OnBusError(int, siginfo_t*, void*) {
  if (sigjmp_buf* jump = activeCopy) {
    activeCopy = nullptr;
    siglongjmp(*jump, 1);
  }
  // Not ours: the faulting instruction runs again under the previous action.
  sigaction(SIGBUS, &previousAction, nullptr);
}

void InstallBusErrorHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    // Not blocked while handled: the jump out of the handler leaves the
    // signal mask as it was, and the mask is not saved at each copy (that
    // would be a system call).
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &previousAction);
  });
}

bool GuardedCopy(void* out, const char* from, std::size_t size) {
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) != 0) return false;
  activeCopy = &jump;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(out, from, size);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  activeCopy = nullptr;
  return true;
}

}  // namespace

bool MappedFile::Map(const ReadOnlyFile& file, unsigned long long size) {
  Unmap();
  if (!file.IsOpen() || size == 0 || size > SIZE_MAX) return false;
  InstallBusErrorHandler();
  int flags = MAP_SHARED;
#ifdef MAP_POPULATE
  // The pages are entered into the view at once, in one pass of the system
  // over the file, rather than one fault at a time as records all over the
  // file are first read (and a file not yet in the cache is read in order
  // rather than in jumps).
  flags |= MAP_POPULATE;
#endif
  void* view = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, flags, file.handle_, 0);
  if (view == MAP_FAILED) return false;
  data_ = static_cast<const char*>(view);
  size_ = size;
  return true;
}

void MappedFile::Unmap() {
  if (data_) ::munmap(const_cast<char*>(data_), static_cast<std::size_t>(size_));
  data_ = nullptr;
  size_ = 0;
}

bool MappedFile::CopyAt(unsigned long long offset, void* buffer, std::size_t size) const {
  if (!data_ || offset > size_ || size > size_ - offset) return false;
  return GuardedCopy(buffer, data_ + offset, size);
}

void MappedFile::ReleaseIdleViews(unsigned) {}

#else

namespace {

// Windows start at multiples of their size (a multiple of the system's
// 64 KB granularity of views).
constexpr unsigned long long kWindowBytes = 8ull << 20;
// A file not copied from for this long has its views released.
constexpr unsigned kIdleMilliseconds = 100;

// The address space all views together may take in a 32-bit process: half
// of it, leaving at least 1.5 GB for the program's own memory and its
// libraries (2 GB of views when large-address-aware on 64-bit Windows, 512
// MB on a 32-bit Windows of 2 GB per process); beyond that a file gives back
// its least recently used windows.
unsigned long long ViewBudget() {
  static const unsigned long long budget = [] {
    if (sizeof(void*) > 4) return 1ull << 40;
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return 512ull << 20;
    const unsigned long long total = status.ullTotalVirtual;
    const unsigned long long rest = total > (3ull << 29) ? total - (3ull << 29) : 0;
    return std::max<unsigned long long>(256ull << 20, std::min(total / 2, rest));
  }();
  return budget;
}
std::atomic<unsigned long long> viewBytes{0};

// A page of a view that the system fails to read (the file cut short under
// it by a program that does not honour views, as under wine, or a network
// drive gone) raises EXCEPTION_IN_PAGE_ERROR. A vectored handler sees it
// before anything else; when it lies within the bytes of the copy under way
// on that thread, execution resumes in LandAfterFailedPage, which jumps
// back into the copy, and the copy reports failure.
struct CopyGuard {
  void* jump[5];
  std::uintptr_t from;
  std::size_t size;
};
thread_local CopyGuard* activeCopy = nullptr;

[[noreturn]] __attribute__((noinline)) void LandAfterFailedPage() {
  CopyGuard* guard = activeCopy;
  activeCopy = nullptr;
  __builtin_longjmp(guard->jump, 1);
}

LONG CALLBACK OnFailedPage(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  if (record->ExceptionCode != EXCEPTION_IN_PAGE_ERROR && record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION)
    return EXCEPTION_CONTINUE_SEARCH;
  CopyGuard* guard = activeCopy;
  if (!guard || record->NumberParameters < 2) return EXCEPTION_CONTINUE_SEARCH;
  const auto address = static_cast<std::uintptr_t>(record->ExceptionInformation[1]);
  if (address < guard->from || address - guard->from >= guard->size) return EXCEPTION_CONTINUE_SEARCH;
  // Resumed as if LandAfterFailedPage had been called, below the stack of
  // the interrupted copy, the stack aligned as at a function's entry.
  CONTEXT* context = info->ContextRecord;
#if defined(__x86_64__) || defined(_M_X64)
  context->Rsp = ((context->Rsp - 512) & ~static_cast<DWORD64>(15)) - 8;
  context->Rip = reinterpret_cast<DWORD64>(&LandAfterFailedPage);
#else
  context->Esp = ((context->Esp - 512) & ~static_cast<DWORD>(15)) - 4;
  context->Eip = reinterpret_cast<DWORD>(&LandAfterFailedPage);
#endif
  return EXCEPTION_CONTINUE_EXECUTION;
}

__attribute__((noinline)) bool GuardedCopy(void* out, const char* from, std::size_t size) {
  CopyGuard guard;
  guard.from = reinterpret_cast<std::uintptr_t>(from);
  guard.size = size;
  if (__builtin_setjmp(guard.jump)) return false;
  activeCopy = &guard;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(out, from, size);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  activeCopy = nullptr;
  return true;
}

}  // namespace

struct MappedFile::Windows {
  HANDLE file = nullptr;
  HANDLE section = nullptr;  // made again after a release
  bool sectionRefused = false;  // the system made no section of the file
  unsigned long long sectionSize = 0;
  struct Window {
    const char* data = nullptr;
    std::size_t length = 0;
    unsigned long long lastUse = 0;
  };
  std::vector<Window> slots;  // one for each window of the file, in order
  std::size_t mappedCount = 0;
  unsigned long long uses = 0;
  ULONGLONG lastCopy = 0;
  SRWLOCK lock = SRWLOCK_INIT;  // held by a copy and by a release

  void Release(Window& window) {
    UnmapViewOfFile(window.data);
    viewBytes -= window.length;
    window = Window{};
    --mappedCount;
  }
  void ReleaseAll() {
    for (Window& window : slots)
      if (window.data) Release(window);
    if (section) CloseHandle(section);
    section = nullptr;
  }
};

namespace {

// Every file with a view, for the thread that releases idle ones. Never
// destroyed: that thread may still run while the program's statics go.
struct Registry {
  SRWLOCK lock = SRWLOCK_INIT;
  std::vector<MappedFile::Windows*>* files = new std::vector<MappedFile::Windows*>;
  HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::once_flag started;
};
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

void ReleaseIdle(unsigned idleMilliseconds) {
  Registry& registry = TheRegistry();
  const ULONGLONG now = GetTickCount64();
  AcquireSRWLockShared(&registry.lock);
  for (MappedFile::Windows* windows : *registry.files) {
    // A file being copied from right now is not idle.
    if (!TryAcquireSRWLockExclusive(&windows->lock)) continue;
    if (windows->section && now - windows->lastCopy >= idleMilliseconds) windows->ReleaseAll();
    ReleaseSRWLockExclusive(&windows->lock);
  }
  ReleaseSRWLockShared(&registry.lock);
}

DWORD WINAPI ReleaseIdleViewsThread(void*) {
  Registry& registry = TheRegistry();
  for (;;) {
    // Asleep while no file is open for views; woken when one is.
    AcquireSRWLockShared(&registry.lock);
    const bool anyOpen = !registry.files->empty();
    ReleaseSRWLockShared(&registry.lock);
    WaitForSingleObject(registry.wake, anyOpen ? kIdleMilliseconds / 2 : INFINITE);
    ReleaseIdle(kIdleMilliseconds);
  }
}

void StartReleasing() {
  Registry& registry = TheRegistry();
  std::call_once(registry.started, [&] {
    AddVectoredExceptionHandler(1, OnFailedPage);
    if (HANDLE thread = CreateThread(nullptr, 64 * 1024, ReleaseIdleViewsThread, nullptr,
                                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr))
      CloseHandle(thread);
  });
}

}  // namespace

bool MappedFile::Map(const ReadOnlyFile& file, unsigned long long size) {
  Unmap();
  if (!file.IsOpen() || size == 0) return false;
  StartReleasing();
  windows_ = new Windows;
  windows_->file = static_cast<HANDLE>(file.handle_);
  windows_->slots.resize(static_cast<std::size_t>((size + kWindowBytes - 1) / kWindowBytes));
  size_ = size;
  Registry& registry = TheRegistry();
  AcquireSRWLockExclusive(&registry.lock);
  registry.files->push_back(windows_);
  ReleaseSRWLockExclusive(&registry.lock);
  SetEvent(registry.wake);
  return true;
}

void MappedFile::Unmap() {
  if (windows_) {
    Registry& registry = TheRegistry();
    AcquireSRWLockExclusive(&registry.lock);
    auto& files = *registry.files;
    files.erase(std::remove(files.begin(), files.end(), windows_), files.end());
    ReleaseSRWLockExclusive(&registry.lock);
    windows_->ReleaseAll();
    delete windows_;
  }
  windows_ = nullptr;
  data_ = nullptr;
  size_ = 0;
}

bool MappedFile::CopyAt(unsigned long long offset, void* buffer, std::size_t size) const {
  if (!windows_ || offset > size_ || size > size_ - offset) return false;
  Windows& windows = *windows_;
  AcquireSRWLockExclusive(&windows.lock);
  windows.lastCopy = GetTickCount64();
  if (!windows.section && !windows.sectionRefused) {
    // The section covers the file as it was when its header was read, or
    // what is left of it when it has become shorter since (made again after
    // a release): copies past that are refused, and the file itself then
    // tells what is missing, as where a view is cut short under the copy.
    LARGE_INTEGER present{};
    if (GetFileSizeEx(windows.file, &present) && present.QuadPart > 0) {
      windows.sectionSize = std::min(size_, static_cast<unsigned long long>(present.QuadPart));
      windows.section =
          CreateFileMappingW(windows.file, nullptr, PAGE_READONLY, static_cast<DWORD>(windows.sectionSize >> 32),
                             static_cast<DWORD>(windows.sectionSize & 0xFFFFFFFFull), nullptr);
    }
    windows.sectionRefused = windows.section == nullptr;
  }
  bool copied = windows.section != nullptr && offset + size <= windows.sectionSize;
  char* out = static_cast<char*>(buffer);
  while (copied && size > 0) {
    const auto slot = static_cast<std::size_t>(offset / kWindowBytes);
    const unsigned long long start = slot * kWindowBytes;
    Windows::Window& window = windows.slots[slot];
    if (!window.data) {
      const auto length = static_cast<std::size_t>(std::min(kWindowBytes, windows.sectionSize - start));
      // Over the budget, this file's least recently used windows go first.
      while (windows.mappedCount > 0 && viewBytes + length > ViewBudget()) {
        Windows::Window* oldest = nullptr;
        for (Windows::Window& each : windows.slots)
          if (each.data && (!oldest || each.lastUse < oldest->lastUse)) oldest = &each;
        windows.Release(*oldest);
      }
      void* view = MapViewOfFile(windows.section, FILE_MAP_READ, static_cast<DWORD>(start >> 32),
                                 static_cast<DWORD>(start & 0xFFFFFFFFull), length);
      if (!view) {
        copied = false;
        break;
      }
      viewBytes += length;
      window.data = static_cast<const char*>(view);
      window.length = length;
      ++windows.mappedCount;
    }
    window.lastUse = ++windows.uses;
    const auto within = static_cast<std::size_t>(offset - start);
    const std::size_t part = std::min(size, window.length - within);
    copied = GuardedCopy(out, window.data + within, part);
    out += part;
    offset += part;
    size -= part;
  }
  ReleaseSRWLockExclusive(&windows.lock);
  return copied;
}

void MappedFile::ReleaseIdleViews(unsigned idleMilliseconds) { ReleaseIdle(idleMilliseconds); }

#endif

}  // namespace sirta
