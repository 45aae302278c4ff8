#pragma once
// Measures of the timed benchmark runs.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace sirta::test {

// The middle value; the mean of the two middle ones for an even count.
inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace sirta::test
