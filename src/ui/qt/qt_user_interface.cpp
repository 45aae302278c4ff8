#include "ui/qt/qt_user_interface.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QUrl>
#include <QVBoxLayout>

#include "settings/look.h"
#include "ui/qt/conditions_dialog.h"
#include "ui/qt/message_box.h"
#include "ui/qt/progress_window.h"
#include "ui/qt/report_preview.h"

namespace sirta {

namespace {

QString FromAnsi(const Cp1251String& text) { return QString::fromUtf8(AnsiToUtf8(text)); }

QColor ToQColor(Rgb colour) { return QColor(colour.red, colour.green, colour.blue); }

Rgb ToRgb(const QColor& colour) {
  return Rgb{static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
             static_cast<std::uint8_t>(colour.blue())};
}

// The look the application had before any skin: restored when a run has
// no skin, and the source of the system colours.
struct OriginalLook {
  bool saved = false;
  QPalette palette;
  QString styleName;
  QString styleSheet;
  bool skinned = false;  // a skin has changed the look since
};

OriginalLook& Original() {
  static OriginalLook look;
  if (!look.saved && qApp) {
    look.palette = QApplication::palette();
    look.styleName = QApplication::style() ? QApplication::style()->name() : QString();
    look.styleSheet = qApp->styleSheet();
    look.saved = true;
  }
  return look;
}

QString ColourName(Rgb colour) { return ToQColor(colour).name(); }

}  // namespace

QString StandardCaption(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning: return QStringLiteral("Предупреждение");
    case MessageKind::Error: return QStringLiteral("Ошибка");
    case MessageKind::Information: return QStringLiteral("Информация");
    case MessageKind::Confirmation: return QStringLiteral("Подтверждение");
    case MessageKind::Plain: break;
  }
  return QStringLiteral("Сирта XML");
}

unsigned ShownButtons(unsigned buttons) {
  unsigned shown = 0;
  if (buttons & kButtonOk) shown = kButtonOk | (buttons & kButtonCancel);
  else if (buttons & (kButtonAbort | kButtonIgnore)) shown = kButtonAbort | kButtonRetry | kButtonIgnore;
  else if (buttons & (kButtonYes | kButtonNo)) shown = kButtonYes | kButtonNo | (buttons & kButtonCancel);
  else if (buttons & kButtonRetry) shown = kButtonRetry | kButtonCancel;
  else shown = kButtonOk;
  return shown | (buttons & kButtonHelp);
}

QMessageBox* CreateMessageBox(const Cp1251String& text, const QString& caption, MessageKind kind,
                              unsigned buttons) {
  auto* box = new QMessageBox(QApplication::activeWindow());
  box->setWindowModality(Qt::ApplicationModal);
  box->setWindowTitle(caption);
  box->setText(FromAnsi(text));
  switch (kind) {
    case MessageKind::Warning: box->setIcon(QMessageBox::Warning); break;
    case MessageKind::Error: box->setIcon(QMessageBox::Critical); break;
    case MessageKind::Information: box->setIcon(QMessageBox::Information); break;
    case MessageKind::Confirmation: box->setIcon(QMessageBox::Question); break;
    case MessageKind::Plain: box->setIcon(QMessageBox::NoIcon); break;
  }
  struct Choice {
    MessageButton button;
    QMessageBox::StandardButton standard;
    const char* label;
  };
  static const Choice kChoices[] = {
      {kButtonYes, QMessageBox::Yes, "Да"},          {kButtonNo, QMessageBox::No, "Нет"},
      {kButtonOk, QMessageBox::Ok, "ОК"},            {kButtonCancel, QMessageBox::Cancel, "Отмена"},
      {kButtonAbort, QMessageBox::Abort, "Прервать"}, {kButtonRetry, QMessageBox::Retry, "Повторить"},
      {kButtonIgnore, QMessageBox::Ignore, "Пропустить"}, {kButtonHelp, QMessageBox::Help, "Справка"},
  };
  const unsigned shown = ShownButtons(buttons);
  for (const auto& choice : kChoices) {
    if (!(shown & choice.button)) continue;
    QPushButton* button = box->addButton(choice.standard);
    button->setText(QString::fromUtf8(choice.label));
    button->setProperty("sirtaButton", static_cast<unsigned>(choice.button));
  }
  return box;
}

MessageButton PressedButton(const QMessageBox& box) {
  if (const QAbstractButton* clicked = box.clickedButton()) {
    bool ok = false;
    const unsigned value = clicked->property("sirtaButton").toUInt(&ok);
    if (ok) return static_cast<MessageButton>(value);
  }
  // Closed without a button (Escape, the window's close box).
  const QAbstractButton* escape = box.escapeButton();
  if (escape) return static_cast<MessageButton>(escape->property("sirtaButton").toUInt());
  return kButtonCancel;
}

QtUserInterface::QtUserInterface() { Original(); }

QtUserInterface::~QtUserInterface() = default;

MessageButton QtUserInterface::AskMessage(const Cp1251String& text, MessageKind kind, unsigned buttons,
                                          int helpContext) {
  EndProgress();  // a window of progress does not stay over a question
  QPointer<QWidget> previous = QApplication::activeWindow();
  MessageButton result = kButtonCancel;
  for (;;) {
    std::unique_ptr<QMessageBox> box(CreateMessageBox(text, StandardCaption(kind), kind, buttons));
    box->exec();
    result = PressedButton(*box);
    // A press on Help shows the topic and keeps the question open.
    if (result != kButtonHelp) break;
    ShowHelp(helpContext);
  }
  if (previous) {
    previous->activateWindow();
    previous->setFocus();
  }
  return result;
}

void QtUserInterface::ShowMessage(const Cp1251String& text, const Cp1251String& caption, MessageKind kind) {
  EndProgress();
  QPointer<QWidget> previous = QApplication::activeWindow();
  std::unique_ptr<QMessageBox> box(
      CreateMessageBox(text, caption.empty() ? StandardCaption(kind) : FromAnsi(caption), kind, kButtonOk));
  box->exec();
  if (previous) previous->activateWindow();
}

bool QtUserInterface::RunConditionsDialog(TFormYslBnk& form) { return RunQtConditionsDialog(form); }

void QtUserInterface::ShowReportPreview(const PreparedReport& report, const std::string&) {
  EndProgress();
  ShowQtReportPreview(report);
}

std::optional<std::vector<bool>> QtUserInterface::MarkItems(const Cp1251String& caption,
                                                            const std::vector<Cp1251String>& items,
                                                            const std::vector<bool>& marked) {
  QDialog dialog(QApplication::activeWindow());
  dialog.setObjectName(QStringLiteral("MarkItemsDialog"));
  dialog.setWindowTitle(FromAnsi(caption));
  auto* layout = new QVBoxLayout(&dialog);
  auto* list = new QListWidget(&dialog);
  list->setObjectName(QStringLiteral("MarkItemsList"));
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto* item = new QListWidgetItem(FromAnsi(items[i]), list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(i < marked.size() && marked[i] ? Qt::Checked : Qt::Unchecked);
  }
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("ОК"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  dialog.resize(420, 360);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  std::vector<bool> result;
  for (int i = 0; i < list->count(); ++i) result.push_back(list->item(i)->checkState() == Qt::Checked);
  return result;
}

void QtUserInterface::OpenWebAddress(const std::string& url) {
  QDesktopServices::openUrl(QUrl::fromUserInput(FromAnsi(url)));
}

void QtUserInterface::ShowHelp(int helpContext) {
  // The program installs no help file of its own.
  ShowMessage(Win1251("Справочная система не установлена (раздел ") + std::to_string(helpContext) + ").",
              Win1251("Справка"), MessageKind::Information);
}

void QtUserInterface::ApplySkin(const Skin* skin) {
  if (!qApp) return;
  OriginalLook& original = Original();
  if (!skin) {
    if (!original.skinned) return;
    original.skinned = false;
    if (QStyle* style = QStyleFactory::create(original.styleName)) QApplication::setStyle(style);
    QApplication::setPalette(original.palette);
    qApp->setStyleSheet(original.styleSheet);
    return;
  }
  original.skinned = true;
  // Fusion draws every control from the palette, so the skin looks the same
  // on every platform.
  if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(style);
  QPalette palette;
  palette.setColor(QPalette::Window, ToQColor(skin->window));
  palette.setColor(QPalette::WindowText, ToQColor(skin->windowText));
  palette.setColor(QPalette::Base, ToQColor(skin->base));
  palette.setColor(QPalette::AlternateBase, ToQColor(skin->window));
  palette.setColor(QPalette::Text, ToQColor(skin->text));
  palette.setColor(QPalette::Button, ToQColor(skin->button));
  palette.setColor(QPalette::ButtonText, ToQColor(skin->buttonText));
  palette.setColor(QPalette::Highlight, ToQColor(skin->highlight));
  palette.setColor(QPalette::HighlightedText, ToQColor(skin->highlightedText));
  palette.setColor(QPalette::ToolTipBase, ToQColor(skin->base));
  palette.setColor(QPalette::ToolTipText, ToQColor(skin->text));
  palette.setColor(QPalette::PlaceholderText, ToQColor(skin->windowText).darker(150));
  palette.setColor(QPalette::Link, ToQColor(skin->highlight));
  palette.setColor(QPalette::Disabled, QPalette::Base, ToQColor(skin->disabledColour));
  palette.setColor(QPalette::Disabled, QPalette::Text, ToQColor(skin->windowText).darker(130));
  palette.setColor(QPalette::Disabled, QPalette::WindowText, ToQColor(skin->windowText).darker(130));
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, ToQColor(skin->buttonText).darker(130));
  QApplication::setPalette(palette);
  // Edit boxes take the skin's edit colours by their enabled state.
  const QString edits = QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit, QAbstractSpinBox, QComboBox:editable");
  const QString disabled = QStringLiteral(
      "QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled, QAbstractSpinBox:disabled, "
      "QComboBox:editable:disabled");
  qApp->setStyleSheet(original.styleSheet + QStringLiteral("\n%1 { background-color: %2; color: %3; }\n"
                                                           "%4 { background-color: %5; }\n")
                                                .arg(edits, ColourName(skin->editColour), ColourName(skin->text),
                                                     disabled, ColourName(skin->disabledColour)));
}

Rgb QtUserInterface::SystemWindowColour() const {
  if (!qApp) return Rgb{255, 255, 255};
  return ToRgb(Original().palette.color(QPalette::Active, QPalette::Base));
}

Rgb QtUserInterface::SystemButtonFaceColour() const {
  if (!qApp) return Rgb{240, 240, 240};
  return ToRgb(Original().palette.color(QPalette::Active, QPalette::Button));
}

}  // namespace sirta

namespace sirta {

bool QtUserInterface::ReportProgress(const Cp1251String& task, long long done, long long total) {
  if (!progress_) progress_ = std::make_unique<ProgressWindow>();
  return progress_->Update(FromAnsi(task), done, total);
}

void QtUserInterface::EndProgress() {
  if (progress_) progress_->Close();
}

}  // namespace sirta
