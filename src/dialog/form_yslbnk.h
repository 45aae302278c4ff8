#pragma once
// TFormYslBnk: the model of the conditions dialog. It holds every control's
// value, visibility and enabled state and runs the dialog's handlers; the Qt
// window (src/ui) only shows it and forwards clicks.
#include "main/app_context.h"

namespace sirta {

class TFormYslBnk {
 public:
  explicit TFormYslBnk(AppContext& context);
  // The OK button: runs BitBtnOKClick. True when the dialog may close with
  // OK; false when a message was shown and the dialog stays open.
  bool PressOk();

 private:
  AppContext& context_;
};

}  // namespace sirta
