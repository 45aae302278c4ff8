#include "common/progress.h"

#include <utility>

#include "common/errors.h"
#include "common/user_interface.h"

namespace sirta {

namespace {
thread_local ProgressCounter* innermost = nullptr;
}  // namespace

ProgressCounter::ProgressCounter(UserInterface* ui, Cp1251String task, long long total)
    : ui_(ui), outer_(innermost), task_(std::move(task)), total_(total) {
  innermost = this;
  // The start of the work, from which the user interface times it; nothing
  // is stopped before the first record.
  if (ui_) ui_->ReportProgress(task_, 0, total_);
}

ProgressCounter::~ProgressCounter() {
  // Counters mostly end in the reverse order of their start; one that ends
  // earlier is taken out of the chain all the same.
  if (innermost == this) {
    innermost = outer_;
  } else {
    for (ProgressCounter* inner = innermost; inner; inner = inner->outer_)
      if (inner->outer_ == this) {
        inner->outer_ = outer_;
        break;
      }
  }
  if (ui_) ui_->EndProgress();
}

void ProgressCounter::StillWorking() {
  if (innermost) innermost->Tell();
}

void ProgressCounter::Tell() {
  if (ui_ && !ui_->ReportProgress(task_, done_, total_))
    throw CancelledError(Win1251("Подготовка прервана пользователем"));
}

}  // namespace sirta
