#pragma once
// The program's message box on Win32: the system box with the kind's icon,
// the buttons of the message rules and Russian button texts.
#include <functional>

#include "common/user_interface.h"
#include "ui/win32/win32_common.h"

namespace sirta {
struct Skin;
}  // namespace sirta

namespace sirta::win32 {

// Shows the box modally over owner (nothing: over the whole task) and
// returns the button pressed. A press on Help calls onHelp and keeps the
// box open. skin: the colours of the active skin, or none.
MessageButton ShowMessageBox(HWND owner, const Cp1251String& text, const Cp1251String& caption, MessageKind kind,
                             unsigned buttons, std::function<void()> onHelp = {}, const Skin* skin = nullptr);

// The control identifier of a button in the system box (IDYES, ...).
int MessageButtonId(MessageButton button);

}  // namespace sirta::win32
