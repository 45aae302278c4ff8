#pragma once
// The message box of the program, built here so that the screen
// implementation and its tests share it.
#include <QMessageBox>
#include <QString>

#include "common/user_interface.h"

namespace sirta {

// The caption a box of this kind carries when none is given.
QString StandardCaption(MessageKind kind);
// The buttons a box shows for a requested set: the first rule that applies
// of OK (+ Cancel); Abort or Ignore -> Abort, Retry, Ignore; Yes or No
// (+ Cancel); Retry -> Retry, Cancel; otherwise OK. Help is added when asked.
unsigned ShownButtons(unsigned buttons);
// A modal box over the application with the kind's icon and Russian button
// texts; the caller owns it. Every button carries its MessageButton in the
// property "sirtaButton".
QMessageBox* CreateMessageBox(const Cp1251String& text, const QString& caption, MessageKind kind, unsigned buttons);
// The least width of a box whose title bar shows `caption` whole beside the
// title bar's icon and buttons.
int MessageBoxMinimumWidth(const QWidget& box, const QString& caption);
// The button that closed the box (its escape button when it was closed
// without one).
MessageButton PressedButton(const QMessageBox& box);

}  // namespace sirta
