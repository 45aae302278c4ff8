// The preview open while its report is prepared, as both window layers drive
// it: it answers the person at the first count after it opens, hands on the
// progress, tells a stop, and at the end runs whole and modal, or gives way
// to a preview of another report, or ends the run when the person stopped.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/errors.h"
#include "reports/prepared_report.h"
#include "ui/model/growing_preview.h"

namespace sirta {
namespace {

// Writes down what it was told, into a log that outlives it.
struct Log {
  std::vector<std::string> calls;
  bool stop = false;
  bool destroyed = false;
};

class FakeView : public GrowingPreviewView {
 public:
  FakeView(const PreparedReport& report, Log& log) : report_(report), log_(log) {}
  ~FakeView() override { log_.destroyed = true; }
  const PreparedReport& Report() const override { return report_; }
  void SetProgress(const Cp1251String& task, long long done, long long total) override {
    log_.calls.push_back("progress " + task + " " + std::to_string(done) + "/" + std::to_string(total));
  }
  void Answer() override { log_.calls.push_back("answer"); }
  bool StopRequested() const override { return log_.stop; }
  void RunWhole() override { log_.calls.push_back("whole"); }

 private:
  const PreparedReport& report_;
  Log& log_;
};

TEST(GrowingPreview, NothingOpenLetsTheWorkGoOnAndShowsNothing) {
  GrowingPreview preview;
  PreparedReport report;
  EXPECT_FALSE(preview.IsOpen());
  EXPECT_TRUE(preview.KeepAnswering());
  EXPECT_TRUE(preview.Progress("task", 1, 2));
  EXPECT_FALSE(preview.ShowWhole(report));
}

TEST(GrowingPreview, AnswersAtTheFirstCountAndHandsOnTheProgress) {
  GrowingPreview preview;
  PreparedReport report;
  Log log;
  preview.Open(std::make_unique<FakeView>(report, log));
  EXPECT_TRUE(preview.IsOpen());
  EXPECT_TRUE(preview.Progress("task", 5, 10));
  ASSERT_GE(log.calls.size(), 2u);
  EXPECT_EQ(log.calls[0], "progress task 5/10");
  EXPECT_EQ(log.calls[1], "answer");  // shown at once, not a pace later
  // Opened again: due again at once.
  Log second;
  preview.Open(std::make_unique<FakeView>(report, second));
  EXPECT_TRUE(log.destroyed);
  EXPECT_TRUE(preview.KeepAnswering());
  EXPECT_EQ(second.calls, std::vector<std::string>{"answer"});
}

TEST(GrowingPreview, EndsEachWayAsThePersonAndTheReportSay) {
  struct Case {
    const char* what;
    bool stop;           // the person asked to stop
    bool sameReport;     // the report shown at the end is the one open
    bool shownWhole;     // ShowWhole's answer
    bool cancelled;      // the run ends with CancelledError
    bool whole;          // the view ran whole and modal
  };
  const Case cases[] = {
      {"prepared to the end", false, true, true, false, true},
      {"stopped by the person", true, true, false, true, false},
      {"another report", false, false, false, false, false},
      {"another report after a stop", true, false, false, false, false},
  };
  for (const Case& c : cases) {
    GrowingPreview preview;
    PreparedReport report, other;
    Log log;
    preview.Open(std::make_unique<FakeView>(report, log));
    log.stop = c.stop;
    // A stop is told at once, and again at every later count.
    EXPECT_EQ(preview.KeepAnswering(), !c.stop) << c.what;
    EXPECT_EQ(preview.Progress("task", 1, 0), !c.stop) << c.what;
    bool shown = false, cancelled = false;
    try {
      shown = preview.ShowWhole(c.sameReport ? report : other);
    } catch (const CancelledError&) {
      cancelled = true;
    }
    EXPECT_EQ(shown, c.shownWhole) << c.what;
    EXPECT_EQ(cancelled, c.cancelled) << c.what;
    EXPECT_EQ(!log.calls.empty() && log.calls.back() == "whole", c.whole) << c.what;
    // Whichever way it ended, the preview is closed and nothing is open.
    EXPECT_TRUE(log.destroyed) << c.what;
    EXPECT_FALSE(preview.IsOpen()) << c.what;
  }
}

TEST(GrowingPreview, ClosedAfterAnErrorAndWorkGoesOnWithoutIt) {
  GrowingPreview preview;
  PreparedReport report;
  Log log;
  log.stop = true;
  preview.Open(std::make_unique<FakeView>(report, log));
  preview.Close();
  EXPECT_TRUE(log.destroyed);
  EXPECT_TRUE(preview.KeepAnswering());
  EXPECT_FALSE(preview.ShowWhole(report));
}

}  // namespace
}  // namespace sirta
