/*
 * Turns a requested button set into what a message box shows and how it answers.
 * ShownMessageButtons narrows any set to one of a few fixed groups, and the order, the Escape
 * answer and the typed-letter answer all start from that narrowed set, so they agree. The rest
 * supplies Russian captions and texts, and the folder of a path.
 */
#include "ui/model/message_rules.h"

namespace sirta {

Cp1251String StandardMessageCaption(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning: return Win1251("Предупреждение");
    case MessageKind::Error: return Win1251("Ошибка");
    case MessageKind::Information: return Win1251("Информация");
    case MessageKind::Confirmation: return Win1251("Подтверждение");
    // Plain falls through to the program's own caption below, as does any value outside the listed
    // kinds.
    case MessageKind::Plain: break;
  }
  return Win1251("Сирта XML");
}

unsigned ShownMessageButtons(unsigned buttons) {
  unsigned shown = 0;
  // The tests run in this order, so OK beats every other bit and OK|Yes shows OK alone, while
  // Abort or Ignore pulls in the whole trio. For example, Yes|Cancel fails the first two tests and
  // gives Yes, No, Cancel.
  if (buttons & kButtonOk) shown = kButtonOk | (buttons & kButtonCancel);
  else if (buttons & (kButtonAbort | kButtonIgnore)) shown = kButtonAbort | kButtonRetry | kButtonIgnore;
  else if (buttons & (kButtonYes | kButtonNo)) shown = kButtonYes | kButtonNo | (buttons & kButtonCancel);
  else if (buttons & kButtonRetry) shown = kButtonRetry | kButtonCancel;
  else shown = kButtonOk;
  // Help is added to whatever group was chosen; an empty set ends in the else branch and shows OK.
  return shown | (buttons & kButtonHelp);
}

std::vector<MessageButton> MessageButtonOrder(unsigned buttons) {
  static const MessageButton kOrder[] = {kButtonYes,   kButtonNo,    kButtonOk,     kButtonCancel,
                                         kButtonAbort, kButtonRetry, kButtonIgnore, kButtonHelp};
  const unsigned shown = ShownMessageButtons(buttons);
  std::vector<MessageButton> order;
  // kOrder fixes left to right: Yes and No before OK and Cancel, then the Abort trio, Help last.
  for (MessageButton button : kOrder)
    if (shown & button) order.push_back(button);
  return order;
}

Cp1251String MessageButtonText(MessageButton button) {
  switch (button) {
    case kButtonYes: return Win1251("Да");
    case kButtonNo: return Win1251("Нет");
    case kButtonOk: return Win1251("ОК");
    case kButtonCancel: return Win1251("Отмена");
    case kButtonAbort: return Win1251("Прервать");
    case kButtonRetry: return Win1251("Повторить");
    case kButtonIgnore: return Win1251("Пропустить");
    case kButtonHelp: return Win1251("Справка");
    case kButtonNone: break;
  }
  return {};
}

MessageButton EscapeAnswer(unsigned buttons) {
  const unsigned shown = ShownMessageButtons(buttons);
  // Cancel is checked first, so a Yes/No/Cancel box closed by Escape answers Cancel, not No.
  if (shown & kButtonCancel) return kButtonCancel;
  if (shown & kButtonAbort) return kButtonAbort;
  if (shown & kButtonNo) return kButtonNo;
  return kButtonOk;
}

MessageButton AnswerForCharacter(unsigned buttons, char32_t character) {
  const unsigned shown = ShownMessageButtons(buttons);
  switch (character) {
    case U'Д': case U'д': case U'Y': case U'y':
      return (shown & kButtonYes) ? kButtonYes : kButtonNone;
    case U'Н': case U'н': case U'N': case U'n':
      return (shown & kButtonNo) ? kButtonNo : kButtonNone;
    default: return kButtonNone;
  }
}

Cp1251String OpenFolderButtonText() { return Win1251("Открыть папку"); }

std::string FolderOfFile(const std::string& path) {
  const std::size_t last = path.find_last_of("/\\");
  if (last == std::string::npos) return ".";  // a bare name lives in the working folder
  // The root keeps its separator: "/" and "C:\\", never the drive alone.
  if (last == 0 || (last == 2 && path[1] == ':')) return path.substr(0, last + 1);
  // Other paths lose the separator: "C:\\a\\b.txt" gives "C:\\a".
  return path.substr(0, last);
}

Cp1251String FolderNotOpenedText(const std::string& folder, const Cp1251String& reason) {
  Cp1251String text = Win1251("Не удалось открыть папку ") + folder;
  if (!reason.empty()) text += "\n" + reason;
  return text;
}

}  // namespace sirta
