#pragma once
// A check that cannot run here (its tool is not installed) shows: the test
// is reported skipped with the reason instead of passing quietly. The test
// goes on, so its other checks still count and a failure still fails it.
#include <gtest/gtest.h>

#include <string>

namespace sirta::test {

inline void SkipCheck(const std::string& reason) {
  GTEST_MESSAGE_(reason.c_str(), ::testing::TestPartResult::kSkip);
}

}  // namespace sirta::test
