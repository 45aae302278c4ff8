#pragma once
// Memory for the few large arrays of a run (the ledger's rows, the card
// table's keys and fields), asked of the system in large pages where it
// offers them. Filled once and read all over, such an array of a million
// employees otherwise costs tens of thousands of page faults as it is first
// written and a miss of the address cache at nearly every read.
#include <cstddef>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace sirta {

// At least `bytes` bytes, aligned for any type; raises std::bad_alloc.
// Arrays below a few megabytes come from the ordinary heap.
void* AllocateLarge(std::size_t bytes);
// Gives back what AllocateLarge gave for the same `bytes`.
void FreeLarge(void* memory, std::size_t bytes) noexcept;

template <class T>
struct LargePageAllocator {
  using value_type = T;
  LargePageAllocator() = default;
  template <class U>
  LargePageAllocator(const LargePageAllocator<U>&) noexcept {}
  T* allocate(std::size_t count) {
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateLarge(count * sizeof(T)));
  }
  void deallocate(T* memory, std::size_t count) noexcept { FreeLarge(memory, count * sizeof(T)); }
  template <class U>
  friend bool operator==(const LargePageAllocator&, const LargePageAllocator<U>&) noexcept {
    return true;
  }
};

template <class T>
using LargeVector = std::vector<T, LargePageAllocator<T>>;
using LargeString = std::basic_string<char, std::char_traits<char>, LargePageAllocator<char>>;

}  // namespace sirta
