#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/progress.h"
#include "support/recording_ui.h"

namespace sirta {
namespace {

// Every progress call in order as "task done", and a stop when asked.
class TellingUi : public test::RecordingUi {
 public:
  bool ReportProgress(const Cp1251String& task, long long done, long long) override {
    told.push_back(task + " " + std::to_string(done));
    return !stop;
  }
  std::vector<std::string> told;
  bool stop = false;
};

TEST(ProgressCounter, StillWorkingTellsTheInnermostCounterAndCarriesAStop) {
  TellingUi ui;
  ProgressCounter::StillWorking();  // no work going on: nothing to tell
  {
    ProgressCounter outer(&ui, "outer", 10);
    outer.Step();
    ProgressCounter::StillWorking();
    auto inner = std::make_unique<ProgressCounter>(&ui, "inner", 5);
    ProgressCounter::StillWorking();
    inner.reset();
    ProgressCounter::StillWorking();
  }
  ProgressCounter::StillWorking();
  EXPECT_EQ(ui.told, (std::vector<std::string>{"outer 0", "outer 1", "inner 0", "inner 0", "outer 1"}));

  // A counter that ends before the one started after it leaves the chain.
  ui.told.clear();
  auto first = std::make_unique<ProgressCounter>(&ui, "first", 0);
  auto second = std::make_unique<ProgressCounter>(&ui, "second", 0);
  first.reset();
  ProgressCounter::StillWorking();
  second.reset();
  ProgressCounter::StillWorking();
  EXPECT_EQ(ui.told, (std::vector<std::string>{"first 0", "second 0", "second 0"}));

  ProgressCounter counter(&ui, "stopped", 0);
  ui.stop = true;
  EXPECT_THROW(ProgressCounter::StillWorking(), CancelledError);
}

}  // namespace
}  // namespace sirta
