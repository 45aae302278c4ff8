#pragma once
// A clock of the progress displays that moves only when the test turns it:
// "after about a second" is one call, not a second of waiting.
#include <chrono>

#include "common/progress.h"

namespace sirta::test {

class ManualProgressClock : public ProgressClock {
 public:
  Clock::time_point Now() const override { return now_; }
  void Advance(Clock::duration by) { now_ += by; }

 private:
  Clock::time_point now_ = Clock::time_point(std::chrono::hours(1));
};

}  // namespace sirta::test
