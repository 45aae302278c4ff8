/*
 * Answers the program's user-interface calls for the Qt build. The conditions dialog and the
 * report preview go to their Qt functions. Messages, item marking, web addresses, help and skins
 * do nothing, and fixed answers are returned.
 */
#include "ui/qt_user_interface.h"

#include <QApplication>
#include <QPalette>

#include "common/look.h"
#include "ui/conditions_dialog.h"
#include "ui/report_preview.h"

namespace sirta {

QtUserInterface::QtUserInterface() = default;
QtUserInterface::~QtUserInterface() = default;

// Every question asked this way is answered kButtonNo.
MessageButton QtUserInterface::AskMessage(const Cp1251String&, MessageKind, unsigned, int) { return kButtonNo; }
void QtUserInterface::ShowMessage(const Cp1251String&, const Cp1251String&, MessageKind) {}
bool QtUserInterface::RunConditionsDialog(TFormYslBnk& form) { return RunQtConditionsDialog(form); }
void QtUserInterface::ShowReportPreview(const PreparedReport& report, const std::string&) {
  ShowQtReportPreview(report);
}
std::optional<std::vector<bool>> QtUserInterface::MarkItems(const Cp1251String&, const std::vector<Cp1251String>&,
                                                            const std::vector<bool>&) {
  return std::nullopt;
}
void QtUserInterface::OpenWebAddress(const std::string&) {}
void QtUserInterface::ShowHelp(int) {}
void QtUserInterface::ApplySkin(const Skin*) {}
// Fixed colours are returned, not the system's.
Rgb QtUserInterface::SystemWindowColour() const { return Rgb{255, 255, 255}; }
Rgb QtUserInterface::SystemButtonFaceColour() const { return Rgb{240, 240, 240}; }

}  // namespace sirta
