#pragma once
// Measures of the timed benchmark runs.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace sirta::test {

// The middle value; the mean of the two middle ones for an even count; 0
// when there is none.
inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Seconds from `start` until now.
inline double SecondsSince(std::chrono::steady_clock::time_point start) {
  return Seconds(std::chrono::steady_clock::now() - start);
}

}  // namespace sirta::test
