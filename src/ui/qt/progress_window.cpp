#include "ui/qt/progress_window.h"

#include <algorithm>

#include <QApplication>
#include <QProgressDialog>

#include "ui/model/progress_texts.h"

namespace sirta {

ProgressWindow::ProgressWindow(const ProgressClock& clock) { pace_.SetClock(clock); }
ProgressWindow::~ProgressWindow() = default;

bool ProgressWindow::Update(const Cp1251String& task, long long done, long long total) {
  return UpdateText(ProgressCaption(), ProgressLabel(task, done, total), done, total);
}

bool ProgressWindow::UpdateText(const Cp1251String& caption, const Cp1251String& label, long long done,
                                long long total) {
  if (done == 0 || !pace_.Running()) {
    // A new piece of work: a stop asked for the last one does not carry over.
    pace_.Start();
    dialog_.reset();
  }
  if (dialog_ && dialog_->wasCanceled()) return false;
  if (!pace_.Due()) return true;
  if (!dialog_) {
    dialog_ = std::make_unique<QProgressDialog>(QApplication::activeWindow());
    dialog_->setObjectName(QStringLiteral("ProgressDialog"));
    dialog_->setWindowTitle(QString::fromUtf8(AnsiToUtf8(caption)));
    dialog_->setCancelButtonText(QStringLiteral("Отмена"));
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->setAutoReset(false);
    dialog_->setAutoClose(false);
    dialog_->setMinimumDuration(0);
    dialog_->setMinimumWidth(380);
  }
  // The bar's range is an int; a count of records fits it.
  const int maximum = total > 0 ? static_cast<int>(std::min<long long>(total, 2147483647LL)) : 0;
  if (dialog_->maximum() != maximum) dialog_->setRange(0, maximum);
  dialog_->setLabelText(QString::fromUtf8(AnsiToUtf8(label)));
  if (maximum > 0) dialog_->setValue(static_cast<int>(std::min<long long>(done, maximum)));
  if (!dialog_->isVisible()) dialog_->show();
  // The button and the window stay alive while the work goes on.
  QApplication::processEvents();
  return !dialog_->wasCanceled();
}

void ProgressWindow::Close() {
  pace_.Stop();
  dialog_.reset();
}

}  // namespace sirta
