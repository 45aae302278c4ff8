#include "common/mapped_file.h"

#include <cstdint>
#include <cstring>

#ifndef _WIN32
#include <atomic>
#include <csetjmp>
#include <csignal>
#include <mutex>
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

#else

// A view's page that the system fails to read (a network drive gone) raises
// an exception here that a copy cannot survive without the compiler's
// structured exception handling: files are read with positioned reads.
bool MappedFile::Map(const ReadOnlyFile&, unsigned long long) { return false; }
void MappedFile::Unmap() {
  data_ = nullptr;
  size_ = 0;
}
bool MappedFile::CopyAt(unsigned long long, void*, std::size_t) const { return false; }

#endif

}  // namespace sirta
