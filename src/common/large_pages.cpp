#include "common/large_pages.h"

#include <cstdint>
#include <cstdlib>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace sirta {

#ifdef __linux__

namespace {

// The system's large page; arrays smaller than two of them gain little.
constexpr std::size_t kLargePage = std::size_t{2} << 20;
constexpr std::size_t kLeastLarge = 2 * kLargePage;

std::size_t RoundedUp(std::size_t bytes) { return (bytes + kLargePage - 1) & ~(kLargePage - 1); }

}  // namespace

void* AllocateLarge(std::size_t bytes) {
  if (bytes < kLeastLarge) {
    if (void* memory = std::malloc(bytes == 0 ? 1 : bytes)) return memory;
    throw std::bad_alloc();
  }
  // A view one large page longer than needed, cut to start on a large page:
  // the system can then back all of it with large pages.
  const std::size_t used = RoundedUp(bytes);
  if (used < bytes || used + kLargePage < used) throw std::bad_alloc();
  void* raw = ::mmap(nullptr, used + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto rawStart = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t start = (rawStart + kLargePage - 1) & ~static_cast<std::uintptr_t>(kLargePage - 1);
  if (start > rawStart) ::munmap(raw, start - rawStart);
  const std::uintptr_t end = start + used;
  const std::uintptr_t rawEnd = rawStart + used + kLargePage;
  if (rawEnd > end) ::munmap(reinterpret_cast<void*>(end), rawEnd - end);
  // Only advice: where large pages are not to be had, small ones serve.
  ::madvise(reinterpret_cast<void*>(start), used, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(start);
}

void FreeLarge(void* memory, std::size_t bytes) noexcept {
  if (!memory) return;
  if (bytes < kLeastLarge) std::free(memory);
  else ::munmap(memory, RoundedUp(bytes));
}

#else

void* AllocateLarge(std::size_t bytes) {
  if (void* memory = std::malloc(bytes == 0 ? 1 : bytes)) return memory;
  throw std::bad_alloc();
}

void FreeLarge(void* memory, std::size_t) noexcept { std::free(memory); }

#endif

}  // namespace sirta
