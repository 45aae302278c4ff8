#pragma once
// The window of long work over the employees: what is being done, a bar and
// the count of employee records gone through, with a button to stop. Shown
// once the work has lasted about a second (ProgressPace).
#include <memory>

#include <QString>

#include "common/codepage.h"
#include "common/progress.h"

class QProgressDialog;

namespace sirta {

class ProgressWindow {
 public:
  // clock: the time the window's pace goes by; it must outlive the window.
  explicit ProgressWindow(const ProgressClock& clock = ProgressClock::Steady());
  ~ProgressWindow();

  // False once the person has pressed "Отмена".
  bool Update(const Cp1251String& task, long long done, long long total);
  // The same for other long work: the window's caption and its whole text.
  bool UpdateText(const Cp1251String& caption, const Cp1251String& label, long long done, long long total);
  void Close();

 private:
  ProgressPace pace_;
  std::unique_ptr<QProgressDialog> dialog_;
};

}  // namespace sirta
