#pragma once
// What a message box of the program shows, whatever toolkit draws it: the
// caption of its kind, the buttons chosen from the asked set, their Russian
// texts and order, and the answer when it is closed without a button.
#include <string>
#include <vector>

#include "common/codepage.h"
#include "common/user_interface.h"

namespace sirta {

// The caption a box of this kind carries when none is given.
Cp1251String StandardMessageCaption(MessageKind kind);
// The buttons a box shows for a requested set: the first rule that applies
// of OK (+ Cancel); Abort or Ignore -> Abort, Retry, Ignore; Yes or No
// (+ Cancel); Retry -> Retry, Cancel; otherwise OK. Help is added when asked.
unsigned ShownMessageButtons(unsigned buttons);
// The shown buttons in the order they stand in the box, left to right.
std::vector<MessageButton> MessageButtonOrder(unsigned buttons);
// "Да", "Нет", "ОК", "Отмена", "Прервать", "Повторить", "Пропустить", "Справка".
Cp1251String MessageButtonText(MessageButton button);
// The answer of a box closed by Escape or its close box: Cancel when shown,
// else No, else the only button (OK); a box of Abort, Retry, Ignore gives
// Abort.
MessageButton EscapeAnswer(unsigned buttons);
// The button a typed character answers, as on Russian Windows: "Д" or "Y"
// is Yes, "Н" or "N" is No (either case), when the box shows that button;
// kButtonNone otherwise.
MessageButton AnswerForCharacter(unsigned buttons, char32_t character);

// The box that tells where the exchange file went offers to open its folder:
// the button's text ("Открыть папку"), the folder of a file's path (all
// before its last separator; "." when it has none) and what is
// said when the desktop cannot open it (the system's reason after it).
Cp1251String OpenFolderButtonText();
std::string FolderOfFile(const std::string& path);
Cp1251String FolderNotOpenedText(const std::string& folder, const Cp1251String& reason);

}  // namespace sirta
