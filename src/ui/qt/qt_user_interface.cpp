#include "ui/qt/qt_user_interface.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QSpacerItem>
#include <QTreeWidget>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "common/errors.h"
#include "common/paths.h"
#include "common/platform.h"
#include "settings/look.h"
#include "ui/model/control_texts.h"
#include "ui/model/help_book.h"
#include "ui/model/mark_list.h"
#include "ui/model/message_rules.h"
#include "ui/qt/conditions_dialog.h"
#include "ui/qt/help_window.h"
#include "ui/qt/message_box.h"
#include "ui/qt/program_icon.h"
#include "ui/qt/progress_window.h"
#include "ui/qt/report_preview.h"
#include "ui/qt/report_preview_dialog.h"
#include "ui/qt/wrong_accounts_window.h"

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

// A box shown in the middle of work under the wait cursor (a list read for
// the first time) takes the arrow while it stands.
class ArrowWhileAsking {
 public:
  ArrowWhileAsking() : busy_(QApplication::overrideCursor() != nullptr) {
    if (busy_) QApplication::setOverrideCursor(Qt::ArrowCursor);
  }
  ~ArrowWhileAsking() {
    if (busy_) QApplication::restoreOverrideCursor();
  }
  ArrowWhileAsking(const ArrowWhileAsking&) = delete;
  ArrowWhileAsking& operator=(const ArrowWhileAsking&) = delete;

 private:
  bool busy_;
};

}  // namespace

namespace {

// A letter typed in a box answers as on Russian Windows: Д or Y is "Да",
// Н or N is "Нет" (with Alt too).
class LetterAnswers : public QObject {
 public:
  LetterAnswers(QMessageBox* box, unsigned buttons) : QObject(box), box_(box), buttons_(buttons) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
    const QList<uint> characters = key->text().toUcs4();
    if (characters.size() != 1) return false;
    const MessageButton answer = AnswerForCharacter(buttons_, static_cast<char32_t>(characters.front()));
    if (answer == kButtonNone) return false;
    for (QAbstractButton* button : box_->buttons())
      if (button->property("sirtaButton").toUInt() == static_cast<unsigned>(answer)) {
        button->click();
        return true;
      }
    return false;
  }

 private:
  QMessageBox* box_;
  unsigned buttons_;
};

}  // namespace

QString StandardCaption(MessageKind kind) { return FromAnsi(StandardMessageCaption(kind)); }

unsigned ShownButtons(unsigned buttons) { return ShownMessageButtons(buttons); }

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
  // Qt's own roles keep Enter, Escape and the platform's placing; the texts
  // and the order are the program's, as in every window layer.
  auto standard = [](MessageButton button) {
    switch (button) {
      case kButtonYes: return QMessageBox::Yes;
      case kButtonNo: return QMessageBox::No;
      case kButtonOk: return QMessageBox::Ok;
      case kButtonCancel: return QMessageBox::Cancel;
      case kButtonAbort: return QMessageBox::Abort;
      case kButtonRetry: return QMessageBox::Retry;
      case kButtonIgnore: return QMessageBox::Ignore;
      case kButtonHelp: return QMessageBox::Help;
      case kButtonNone: break;
    }
    return QMessageBox::NoButton;
  };
  for (MessageButton shown : MessageButtonOrder(buttons)) {
    QPushButton* button = box->addButton(standard(shown));
    button->setText(FromAnsi(MessageButtonText(shown)));
    button->setProperty("sirtaButton", static_cast<unsigned>(shown));
  }
  box->installEventFilter(new LetterAnswers(box, buttons));
  // A box without an icon is a title: its text stands in the middle.
  if (kind == MessageKind::Plain)
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) label->setAlignment(Qt::AlignCenter);
  // QMessageBox sizes itself by its text alone, so a short text under a
  // longer caption would cut the caption in the title bar.
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
    grid->addItem(new QSpacerItem(MessageBoxMinimumWidth(*box, caption), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
  return box;
}

int MessageBoxMinimumWidth(const QWidget& box, const QString& caption) {
  // The title bar's font is not Qt's to know: the box's font made bold and
  // a tenth larger stands for it. Beside the caption: the window's icon and
  // the three buttons of the title bar, each about as wide as the bar is high.
  QFont titleFont = box.font();
  titleFont.setBold(true);
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.1);
  const QFontMetrics metrics(titleFont);
  const int barHeight = std::max(metrics.height() + 10, box.style()->pixelMetric(QStyle::PM_TitleBarHeight));
  const int margins = box.layout() ? box.layout()->contentsMargins().left() + box.layout()->contentsMargins().right() : 0;
  return metrics.horizontalAdvance(caption) + 4 * barHeight + 24 - margins;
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

QtUserInterface::QtUserInterface() {
  Original();
  // Every window of the run carries the program's icon.
  if (qApp) QApplication::setWindowIcon(ProgramIcon());
}

QtUserInterface::~QtUserInterface() = default;

MessageButton QtUserInterface::AskMessage(const Cp1251String& text, MessageKind kind, unsigned buttons,
                                          int helpContext) {
  EndProgress();  // a window of progress does not stay over a question
  ArrowWhileAsking arrow;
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
  ArrowWhileAsking arrow;
  QPointer<QWidget> previous = QApplication::activeWindow();
  std::unique_ptr<QMessageBox> box(
      CreateMessageBox(text, caption.empty() ? StandardCaption(kind) : FromAnsi(caption), kind, kButtonOk));
  box->exec();
  if (previous) previous->activateWindow();
}

bool QtUserInterface::RunConditionsDialog(TFormYslBnk& form) { return RunQtConditionsDialog(form); }

namespace {

// The preview dialog open while its report is prepared.
class QtGrowingPreview : public GrowingPreviewView {
 public:
  explicit QtGrowingPreview(const PreparedReport& report)
      : dialog_(std::make_unique<ReportPreviewDialog>(report, QApplication::activeWindow(), true)) {
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->show();
  }
  const PreparedReport& Report() const override { return dialog_->Report(); }
  void SetProgress(const Cp1251String& task, long long done, long long total) override {
    dialog_->SetProgress(task, done, total);
  }
  void Answer() override {
    dialog_->Refresh();
    // Only the preview takes input (it is modal), and it only reads pages.
    QApplication::processEvents();
  }
  bool StopRequested() const override { return dialog_->StopRequested(); }
  void RunWhole() override {
    dialog_->FinishPreparing();
    dialog_->exec();
  }

 private:
  std::unique_ptr<ReportPreviewDialog> dialog_;
};

}  // namespace

void QtUserInterface::ShowReportPreview(const PreparedReport& report, const std::string&) {
  EndProgress();
  // The preview open since the first page becomes the modal one.
  if (!growing_.ShowWhole(report)) ShowQtReportPreview(report);
}

void QtUserInterface::OpenGrowingReport(const PreparedReport& report) {
  EndProgress();  // the preview shows the progress from now on
  growing_.Open(std::make_unique<QtGrowingPreview>(report));
}

bool QtUserInterface::GrowingReport(std::size_t) { return growing_.KeepAnswering(); }

void QtUserInterface::CloseGrowingReport() { growing_.Close(); }

bool QtUserInterface::AskWithWrongAccounts(const WrongAccounts& accounts) {
  EndProgress();
  QPointer<QWidget> previous = QApplication::activeWindow();
  const bool prepare = AskQtWithWrongAccounts(accounts);
  if (previous) previous->activateWindow();
  return prepare;
}

bool QtUserInterface::AskToPrepareAgain(const WrongAccounts& changes) {
  EndProgress();
  QPointer<QWidget> previous = QApplication::activeWindow();
  const bool again = AskQtToPrepareAgain(changes);
  if (previous) previous->activateWindow();
  return again;
}

void QtUserInterface::ShowFileCreated(const Cp1251String& text, const std::string& path) {
  EndProgress();
  QPointer<QWidget> previous = QApplication::activeWindow();
  std::unique_ptr<QMessageBox> box(
      CreateMessageBox(text, StandardCaption(MessageKind::Information), MessageKind::Information, kButtonOk));
  QPushButton* open = box->addButton(FromAnsi(OpenFolderButtonText()), QMessageBox::ActionRole);
  open->setObjectName(QStringLiteral("openFolder"));
  box->exec();
  if (box->clickedButton() == open) {
    const std::string folder = FolderOfFile(path);
    if (const std::optional<int> error = OpenFolderOnDesktop(folder))
      ShowMessage(FolderNotOpenedText(PathText1251(folder), SystemErrorText(*error)), "", MessageKind::Error);
  }
  if (previous) previous->activateWindow();
}

std::optional<std::vector<bool>> QtUserInterface::MarkItems(const Cp1251String& caption,
                                                            const std::vector<Cp1251String>& items,
                                                            const std::vector<bool>& marked) {
  MarkList marks(caption, items, marked);
  QDialog dialog(QApplication::activeWindow());
  dialog.setObjectName(QStringLiteral("MarkItemsDialog"));
  dialog.setWindowTitle(FromAnsi(marks.Caption()));
  auto* layout = new QVBoxLayout(&dialog);
  // An item is a code, blanks and a name: shown as two aligned columns.
  auto* list = new QTreeWidget(&dialog);
  list->setObjectName(QStringLiteral("MarkItemsList"));
  list->setColumnCount(2);
  list->setHeaderLabels({QStringLiteral("Код"), QStringLiteral("Наименование")});
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  for (std::size_t i = 0; i < marks.Size(); ++i) {
    const CodeAndName columns = SplitCodeAndName(marks.Item(i));
    auto* item = new QTreeWidgetItem(list);
    item->setText(0, FromAnsi(columns.code));
    item->setText(1, FromAnsi(columns.name));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(0, marks.IsMarked(i) ? Qt::Checked : Qt::Unchecked);
  }
  list->resizeColumnToContents(0);
  list->resizeColumnToContents(1);
  QObject::connect(list, &QTreeWidget::itemChanged, &dialog, [&marks, list](QTreeWidgetItem* item, int) {
    marks.SetMarked(static_cast<std::size_t>(list->indexOfTopLevelItem(item)), item->checkState(0) == Qt::Checked);
  });
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  // Buttons of the classic look: Latin "OK", with glyphs.
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Ok)->setIcon(dialog.style()->standardIcon(QStyle::SP_DialogOkButton));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
  buttons->button(QDialogButtonBox::Cancel)->setIcon(dialog.style()->standardIcon(QStyle::SP_DialogCancelButton));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  const int width = list->header()->length() + list->frameWidth() * 2 + dialog.style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                    layout->contentsMargins().left() + layout->contentsMargins().right() + 8;
  dialog.resize(std::max(420, width), 360);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return marks.Marks();
}

void QtUserInterface::OpenWebAddress(const std::string& url) {
  // Without a browser Qt only writes a line on standard error.
  if (!QDesktopServices::openUrl(QUrl::fromUserInput(FromAnsi(url))))
    ShowMessage(NoBrowserMessage(url), Cp1251String(), MessageKind::Warning);
}

void QtUserInterface::ShowHelp(int helpContext) {
  EndProgress();
  const LoadedHelp help = LoadHelpBook(helpFolder_.empty() ? QtProgramFolder() : helpFolder_);
  if (!help.error.empty()) {
    ShowMessage(help.error, HelpCaption(), MessageKind::Error);
    return;
  }
  QPointer<QWidget> previous = QApplication::activeWindow();
  RunQtHelpWindow(help.book, helpContext, previous);
  if (previous) previous->activateWindow();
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
  // Disabled texts fade into their background, on light and dark skins alike.
  palette.setColor(QPalette::Disabled, QPalette::Text,
                   ToQColor(DisabledTextColour(skin->text, skin->disabledColour)));
  palette.setColor(QPalette::Disabled, QPalette::WindowText,
                   ToQColor(DisabledTextColour(skin->windowText, skin->window)));
  palette.setColor(QPalette::Disabled, QPalette::ButtonText,
                   ToQColor(DisabledTextColour(skin->buttonText, skin->button)));
  palette.setColor(QPalette::Disabled, QPalette::HighlightedText,
                   ToQColor(DisabledTextColour(skin->highlightedText, skin->highlight)));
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
  if (growing_.IsOpen()) return growing_.Progress(task, done, total);
  if (!progress_) progress_ = std::make_unique<ProgressWindow>(*progressClock_);
  return progress_->Update(task, done, total);
}

void QtUserInterface::EndProgress() {
  if (progress_) progress_->Close();
}

}  // namespace sirta
