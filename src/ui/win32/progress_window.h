#pragma once
// The window of long work over the employees: what is being done, a bar and
// the count of employee records gone through, with "Отмена" to stop. Shown
// once the work has lasted about a second (ProgressPace); the owner takes
// no input while it stands. The work runs on the window's thread: every
// update lets the window answer the person.
#include "common/codepage.h"
#include "common/progress.h"
#include "ui/win32/skin_colours.h"
#include "ui/win32/win32_common.h"

namespace sirta::win32 {

inline constexpr const wchar_t* kProgressWindowClass = L"SirtaProgress";
enum ProgressControl : int { kProgressLabel = 100, kProgressBar = 101, kProgressCancel = IDCANCEL };

class ProgressWindow {
 public:
  // skin: the colours of the active skin, or none; clock: the time the
  // window's pace goes by, which must outlive the window.
  explicit ProgressWindow(const Skin* skin = nullptr, const ProgressClock& clock = ProgressClock::Steady())
      : colours_(skin) {
    pace_.SetClock(clock);
  }
  ~ProgressWindow();
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  // False once the person has pressed "Отмена" (or closed the window).
  bool Update(const Cp1251String& task, long long done, long long total);
  // The same for other long work: the window's caption and its whole text.
  bool UpdateText(const Cp1251String& caption, const Cp1251String& label, long long done, long long total);
  void Close();

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Open(const Cp1251String& caption);
  void Pump();

  ProgressPace pace_;
  SkinColours colours_;
  HWND window_ = nullptr;
  HWND owner_ = nullptr;
  HFONT font_ = nullptr;
  bool cancelled_ = false;
};

}  // namespace sirta::win32
