/*
 * Holds the window layer's preview between Open and either ShowWhole or Close. KeepAnswering lets
 * the view answer only when the pace says it is due, then reports whether to go on. ShowWhole
 * hands the finished report to that same view, or drops it when it shows another report.
 */
#include "ui/model/growing_preview.h"

#include "common/errors.h"

namespace sirta {

void GrowingPreview::Open(std::unique_ptr<GrowingPreviewView> view) {
  view_ = std::move(view);
  answering_.Reset();  // drawn at the next count
}

bool GrowingPreview::KeepAnswering() {
  if (!view_) return true;
  // When the pace is not due, nothing is drawn, but a stop already asked for still ends the work.
  if (answering_.Due()) {
    view_->Answer();
    answering_.Answered();
  }
  return !view_->StopRequested();
}

bool GrowingPreview::Progress(const Cp1251String& task, long long done, long long total) {
  if (view_) view_->SetProgress(task, done, total);
  return KeepAnswering();
}

bool GrowingPreview::ShowWhole(const PreparedReport& report) {
  if (!view_ || &view_->Report() != &report) {
    view_.reset();
    return false;
  }
  // Closed whatever happens below: the preview open since the first page.
  std::unique_ptr<GrowingPreviewView> view = std::move(view_);
  if (view->StopRequested()) throw CancelledError(Win1251("Подготовка прервана пользователем"));
  view->RunWhole();
  return true;
}

}  // namespace sirta
