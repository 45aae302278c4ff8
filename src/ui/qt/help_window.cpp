/*
 * Builds and runs the modal help window: a splitter with the book's section titles on the left and
 * a read-only, fixed-width text pane on the right, where choosing a title shows that section's
 * text. The opening section comes from the help context. The window is then sized for the whole
 * topic list and about 80 columns by 34 lines, kept within the screen's free area and centred
 * there. Also gives the program's folder, converted to Windows-1251.
 */
#include "ui/qt/help_window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "common/codepage.h"
#include "ui/model/help_book.h"

namespace sirta {

namespace {
QString ToQt(const Cp1251String& text) { return QString::fromUtf8(AnsiToUtf8(text)); }
}  // namespace

std::string QtProgramFolder() {
  // The application folder uses forward slashes, so it is turned into the platform's separators
  // before the UTF-8 text is converted.
  return Utf8ToAnsi(QDir::toNativeSeparators(QCoreApplication::applicationDirPath()).toUtf8().toStdString());
}

void RunQtHelpWindow(const HelpBook& book, int helpContext, QWidget* parent) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("HelpWindow"));
  dialog.setWindowTitle(ToQt(book.title));
  dialog.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* layout = new QVBoxLayout(&dialog);
  auto* split = new QSplitter(&dialog);
  auto* topics = new QListWidget(split);
  topics->setObjectName(QStringLiteral("HelpTopics"));
  for (const HelpSection& section : book.sections) topics->addItem(ToQt(section.title));
  auto* text = new QPlainTextEdit(split);
  text->setObjectName(QStringLiteral("HelpText"));
  text->setReadOnly(true);
  // The text lines up its columns with blanks.
  text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  split->addWidget(topics);
  split->addWidget(text);
  split->setStretchFactor(1, 1);
  layout->addWidget(split, 1);
  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* close = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
  close->setObjectName(QStringLiteral("HelpClose"));
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  // The book is captured by reference; this is sound because exec() returns before this function
  // does. Rows outside the sections, such as -1 when nothing is chosen, are ignored.
  QObject::connect(topics, &QListWidget::currentRowChanged, &dialog, [&book, text](int row) {
    if (row < 0 || row >= static_cast<int>(book.sections.size())) return;
    text->setPlainText(ToQt(book.sections[static_cast<size_t>(row)].text));
  });
  // This comes after the connection, so the change of row fills the text pane with the opening
  // section.
  topics->setCurrentRow(static_cast<int>(book.SectionFor(helpContext)));
  // The topics whole, the text as wide as its lines, within the screen.
  topics->setMinimumWidth(std::min(topics->sizeHintForColumn(0) + 2 * topics->frameWidth() + 8, 320));
  const QFontMetrics metrics(text->font());
  // For example, with 'M' 8 pixels wide and a 200-pixel list, the width asked for is 200 + 640 +
  // 60 = 900.
  QSize wanted(topics->minimumWidth() + metrics.horizontalAdvance(QString(80, QLatin1Char('M'))) + 60,
               metrics.lineSpacing() * 34);
  if (QScreen* screen = dialog.screen()) {
    const QRect area = screen->availableGeometry();
    // This is an estimate of the title bar: the style's height, or the font's height plus 12 when
    // that is larger.
    const int titleBar = std::max(dialog.style()->pixelMetric(QStyle::PM_TitleBarHeight), dialog.fontMetrics().height() + 12);
    wanted = wanted.boundedTo(QSize(area.width() - 8, area.height() - titleBar - 8));
    dialog.resize(wanted);
    // The offsets subtract the same 8-pixel margin and title bar as the bound, so the frame sits
    // centred.
    dialog.move(area.x() + (area.width() - wanted.width() - 8) / 2,
                area.y() + (area.height() - wanted.height() - titleBar - 8) / 2);
  } else {
    dialog.resize(wanted);
  }
  text->setFocus();
  dialog.exec();
}

}  // namespace sirta
