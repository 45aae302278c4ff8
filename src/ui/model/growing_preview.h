#pragma once
// A report's preview open while the report is prepared, driven the same way
// by every window layer: the layer makes the window (a GrowingPreviewView),
// this keeps it answering the person at a steady pace while pages come,
// hands it the progress, and at the end either shows it whole and modal or
// tells that the person asked to stop.
#include <cstddef>
#include <memory>

#include "common/codepage.h"
#include "ui/model/preview_state.h"

namespace sirta {

class PreparedReport;

// What a window layer's growing preview does when told.
class GrowingPreviewView {
 public:
  virtual ~GrowingPreviewView() = default;
  virtual const PreparedReport& Report() const = 0;
  // The count of employee records gone through, shown at the next answer.
  virtual void SetProgress(const Cp1251String& task, long long done, long long total) = 0;
  // Brings the window up to the pages there are and answers the clicks and
  // keys that wait for it (only reading pages may happen meanwhile).
  virtual void Answer() = 0;
  // "Отмена", the close box, Escape or "Выход" while the report was prepared.
  virtual bool StopRequested() const = 0;
  // The report is whole: printing and saving open, and the window stays,
  // modal, until the person closes it.
  virtual void RunWhole() = 0;
};

class GrowingPreview {
 public:
  // The view shows the first pages; it answers at the next count.
  void Open(std::unique_ptr<GrowingPreviewView> view);
  bool IsOpen() const { return view_ != nullptr; }
  // A page more, or records gone through: the view answers when its pace
  // is due. false: the person asked to stop (also when nothing is open: the
  // work goes on).
  bool KeepAnswering();
  bool Progress(const Cp1251String& task, long long done, long long total);
  // The preparation is over and the report is to be shown. When the open
  // preview is of this report it runs whole and modal, and true comes back;
  // when the person asked to stop, CancelledError. Otherwise whatever was
  // open closes and false tells the layer to show its own preview.
  bool ShowWhole(const PreparedReport& report);
  void Close() { view_.reset(); }

 private:
  std::unique_ptr<GrowingPreviewView> view_;
  AnsweringPace answering_;
};

}  // namespace sirta
