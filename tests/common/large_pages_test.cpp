#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "common/large_pages.h"

namespace sirta {
namespace {

// Small arrays come from the heap, large ones from views of their own:
// each is whole, writable to its last byte, given back by the size it was
// asked with, and carries vectors and texts that grow past the threshold.
TEST(LargePages, ArraysOfEverySizeAreWholeAndGivenBack) {
  for (std::size_t bytes : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, (std::size_t{4} << 20) - 1,
                            std::size_t{4} << 20, (std::size_t{5} << 20) + 3, std::size_t{16} << 20}) {
    SCOPED_TRACE(bytes);
    auto* memory = static_cast<unsigned char*>(AllocateLarge(bytes));
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % alignof(std::max_align_t), 0u);
    if (bytes > 0) {
      std::memset(memory, 0xA5, bytes);
      EXPECT_EQ(memory[0], 0xA5);
      EXPECT_EQ(memory[bytes - 1], 0xA5);
    }
    FreeLarge(memory, bytes);
  }
  LargeVector<std::uint64_t> numbers;
  for (std::uint64_t i = 0; i < 3'000'000; ++i) numbers.push_back(i * 7);
  EXPECT_EQ(numbers[2'999'999], 2'999'999u * 7);
  LargeVector<std::uint64_t> copy = numbers;
  EXPECT_EQ(copy, numbers);
  LargeString text;
  for (int i = 0; i < 600'000; ++i) text += "0123456789";
  EXPECT_EQ(text.size(), 6'000'000u);
  EXPECT_EQ(text.substr(5'999'990), "0123456789");
}

}  // namespace
}  // namespace sirta
