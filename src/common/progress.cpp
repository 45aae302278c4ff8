#include "common/progress.h"

#include <utility>

#include "common/errors.h"
#include "common/user_interface.h"

namespace sirta {

ProgressCounter::ProgressCounter(UserInterface* ui, Cp1251String task, long long total)
    : ui_(ui), task_(std::move(task)), total_(total) {
  // The start of the work, from which the user interface times it; nothing
  // is stopped before the first record.
  if (ui_) ui_->ReportProgress(task_, 0, total_);
}

ProgressCounter::~ProgressCounter() {
  if (ui_) ui_->EndProgress();
}

void ProgressCounter::Tell() {
  if (ui_ && !ui_->ReportProgress(task_, done_, total_))
    throw CancelledError(Win1251("Подготовка прервана пользователем"));
}

}  // namespace sirta
