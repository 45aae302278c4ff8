#pragma once
// Counts the employee records a long piece of work goes through and tells
// the user interface now and then; raises CancelledError when the person
// asked to stop. The user interface is told that the work is over when the
// counter goes, however the work ends.
#include <chrono>

#include "common/codepage.h"

namespace sirta {

class UserInterface;

class ProgressCounter {
 public:
  ProgressCounter(UserInterface* ui, Cp1251String task, long long total);
  ~ProgressCounter();
  ProgressCounter(const ProgressCounter&) = delete;
  ProgressCounter& operator=(const ProgressCounter&) = delete;

  // One more record gone through.
  void Step() {
    if ((++done_ & (kStride - 1)) == 0) Tell();
  }
  long long Done() const { return done_; }

  // Long work within one step (a large table read in full when the first
  // employee asks for it) tells that it goes on: the innermost counter of
  // this thread, if any, tells the user interface again with the count it
  // has, so that a display can appear and answer, and a stop asked for is
  // raised here (CancelledError). Cheap enough for every few thousand
  // records read.
  static void StillWorking();

 private:
  // Asking at every record would cost more than the record on a large run.
  static constexpr long long kStride = 64;
  void Tell();

  UserInterface* ui_;
  ProgressCounter* outer_;  // the counter this one is nested in
  Cp1251String task_;
  long long total_;
  long long done_ = 0;
};

// For a loop over a large table read in full within one step: Tick at every
// record tells StillWorking every few thousand records.
class StillWorkingTicker {
 public:
  void Tick() {
    if ((++count_ & kEvery) == 0) ProgressCounter::StillWorking();
  }

 private:
  static constexpr unsigned kEvery = 0x3FFF;  // 16,384 records less one: a mask
  unsigned count_ = 0;
};

// The time a display of progress goes by: the machine's steady clock, or a
// clock turned by hand where a second must pass without waiting for it.
class ProgressClock {
 public:
  using Clock = std::chrono::steady_clock;
  virtual ~ProgressClock() = default;
  virtual Clock::time_point Now() const { return Clock::now(); }
  // The machine's steady clock, shared: it keeps no state.
  static const ProgressClock& Steady() {
    static const ProgressClock steady;
    return steady;
  }
};

// When a display of progress is worth showing and brought up to date: not
// for work that is over within about a second, then every tenth of a second.
// Shared by the user interfaces so that they behave alike.
class ProgressPace {
 public:
  using Clock = ProgressClock::Clock;
  explicit ProgressPace(Clock::duration delay = std::chrono::seconds(1),
                        Clock::duration interval = std::chrono::milliseconds(100))
      : delay_(delay), interval_(interval) {}

  // The clock must outlive the pace.
  void SetClock(const ProgressClock& clock) { clock_ = &clock; }

  // A new piece of work begins.
  void Start() {
    start_ = clock_->Now();
    last_ = Clock::time_point();
    running_ = true;
  }
  bool Running() const { return running_; }
  void Stop() { running_ = false; }
  // Whether to show or update the display now.
  bool Due() {
    if (!running_) Start();
    const auto now = clock_->Now();
    if (now - start_ < delay_ || now - last_ < interval_) return false;
    last_ = now;
    return true;
  }

 private:
  const ProgressClock* clock_ = &ProgressClock::Steady();
  Clock::duration delay_, interval_;
  Clock::time_point start_, last_;
  bool running_ = false;
};

}  // namespace sirta
