/*
 * Builds the modal report preview: a wrapping row of buttons, a scroll area holding one
 * ReportPageView, and a progress panel shown while the report is still being prepared. Paging,
 * zoom, closing and the print and save keys go through PreviewState, which holds the page index,
 * zoom, page count and preparation flags. After each change, UpdateView or UpdateControls reads
 * that state back into the widgets. Pages are fetched from the report one at a time through
 * CurrentPage. Printing and PDF saving hand the whole report to the render and PDF functions.
 */
#include "ui/qt/report_preview_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLayout>
#include <QList>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>

#include "common/codepage.h"
#include "common/errors.h"
#include "ui/model/progress_texts.h"
#include "ui/qt/progress_window.h"
#include "ui/qt/report_preview.h"
#include "ui/qt/report_render.h"

namespace sirta {

namespace {
// Turns the UTF-8 literals of this file into Qt strings; report texts in Windows-1251 go through
// AnsiToUtf8 instead.
QString Text(const char* utf8) { return QString::fromUtf8(utf8); }
// Taken twice from each screen dimension, once for each side, when the constructor sizes and
// centres the dialog.
constexpr int kFrame = 4;  // the window manager's frame, each side

// Lays its buttons in a row and wraps them onto further rows when the
// window is narrower than the row: on a small screen at a large scale every
// button stays in sight.
class WrappingRow : public QLayout {
 public:
  explicit WrappingRow(QWidget* parent = nullptr) : QLayout(parent) {}
  // The layout owns its items, so each taken item is deleted here; deleting a widget item leaves
  // its widget alive under its parent.
  ~WrappingRow() override {
    while (QLayoutItem* item = takeAt(0)) delete item;
  }
  void addItem(QLayoutItem* item) override { items_.append(item); }
  int count() const override { return static_cast<int>(items_.size()); }
  // QList::value gives nullptr for an index out of range, which is how QLayout learns where the
  // items end.
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  // Out-of-range indexes give nullptr, which also ends the destructor's loop once the list is
  // empty.
  QLayoutItem* takeAt(int index) override {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
  }
  // Asks for no extra space in either direction; the buttons keep their hinted sizes.
  Qt::Orientations expandingDirections() const override { return {}; }
  // The height depends on the width because a narrower row wraps into more rows. Arrange with
  // place false only measures. For example, four 100-pixel buttons with spacing 6 in a width of
  // 250 fit two to a row, so they take two rows.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return Arrange(QRect(0, 0, width, 0), false); }
  // Records the rectangle with QLayout, then places every visible item inside it.
  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    Arrange(rect, true);
  }
  QSize sizeHint() const override {
    // One row of all the buttons, when the screen has room for it.
    int width = 0, height = 0;
    for (QLayoutItem* item : items_) {
      if (item->isEmpty()) continue;
      // Spacing is added only between items, never before the first: three 80-pixel buttons with
      // spacing 6 give 80+86+86=252.
      width += item->sizeHint().width() + (width ? Spacing() : 0);
      height = std::max(height, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
  }
  // The largest single item's minimum plus the margins; the row can wrap down to one item per
  // line, so it needs no more width than that.
  QSize minimumSize() const override {
    QSize size;
    for (QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
  }

 private:
  // A negative spacing() means none was set on the layout; 6 pixels is used then.
  int Spacing() const { return spacing() >= 0 ? spacing() : 6; }
  // Places the items (when place) and returns the height they take.
  int Arrange(const QRect& rect, bool place) const {
    const QMargins margins = contentsMargins();
    const QRect area = rect.marginsRemoved(margins);
    int x = area.x(), y = area.y(), rowHeight = 0;
    for (QLayoutItem* item : items_) {
      if (item->isEmpty()) continue;
      const QSize size = item->sizeHint();
      // A new row starts only when the item would cross the right edge and is not already first on
      // its row, so an item wider than the whole area still takes a row of its own. area.right()
      // is the last pixel inside, hence the + 1.
      if (x > area.x() && x + size.width() > area.right() + 1) {
        x = area.x();
        y += rowHeight + Spacing();
        rowHeight = 0;
      }
      if (place) item->setGeometry(QRect(QPoint(x, y), size));
      x += size.width() + Spacing();
      rowHeight = std::max(rowHeight, size.height());
    }
    // The height from the rectangle's top to the bottom of the last row, plus the bottom margin;
    // the top margin is already inside y, because area starts below it.
    return y + rowHeight - rect.y() + margins.bottom();
  }
  QList<QLayoutItem*> items_;
};
}  // namespace

// One page drawn on white paper at the dialog's zoom.
class ReportPageView : public QWidget {
 public:
  explicit ReportPageView(QWidget* parent) : QWidget(parent) {}
  // The widget gets the paper's size at this zoom, plus one pixel so that the right and bottom
  // frame lines fit. The fixed size is what the scroll area scrolls over. A null page keeps the
  // old size.
  void SetPage(std::shared_ptr<const PreparedPage> page, double pixelsPerUnit) {
    page_ = std::move(page);
    pixelsPerUnit_ = pixelsPerUnit;
    if (page_)
      setFixedSize(static_cast<int>(TenthsOfMillimetreToUnits(page_->paperWidth) * pixelsPerUnit_) + 1,
                   static_cast<int>(TenthsOfMillimetreToUnits(page_->paperHeight) * pixelsPerUnit_) + 1);
    update();
  }

 protected:
  // White fills the whole widget even with no page, so a page that could not be read shows as
  // blank paper.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (page_) RenderReportPage(painter, *page_, pixelsPerUnit_);
  }

 private:
  std::shared_ptr<const PreparedPage> page_;
  double pixelsPerUnit_ = 1;
};

// report_ is held by reference, so the report must outlive the dialog.
ReportPreviewDialog::ReportPreviewDialog(const PreparedReport& report, QWidget* parent, bool preparing)
    : QDialog(parent), report_(report), state_(report) {
  if (preparing) state_.StartPreparing();
  setWindowTitle(Text("Просмотр отчета"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* tools = new WrappingRow;
  // Each toolbar button is created with autoDefault off, so Enter does not press whichever one has
  // focus. It is connected to its action and added to the wrapping row.
  auto button = [&](const char* caption, auto action) {
    auto* pushButton = new QPushButton(Text(caption), this);
    pushButton->setAutoDefault(false);
    connect(pushButton, &QPushButton::clicked, this, action);
    tools->addWidget(pushButton);
    return pushButton;
  };
  // Zoom multiplies or divides by PreviewState's step. PreviewState holds the limits, and
  // UpdateControls disables these buttons when the limits are reached.
  zoomIn_ = button("Крупнее", [this] { SetZoom(state_.Zoom() * PreviewState::kZoomStep); });
  zoomIn_->setObjectName("zoomIn");
  zoomOut_ = button("Мельче", [this] { SetZoom(state_.Zoom() / PreviewState::kZoomStep); });
  zoomOut_->setObjectName("zoomOut");
  button("По ширине", [this] { FitWidth(); })->setObjectName("fitWidth");
  // Page indexes are 0-based, and PreviewState clamps them, so stepping back from the first page
  // stays on it.
  previous_ = button("<< Назад", [this] { ShowPage(state_.PageIndex() - 1); });
  previous_->setObjectName("previousPage");
  pageLabel_ = new QLabel(this);
  tools->addWidget(pageLabel_);
  next_ = button("Вперед >>", [this] { ShowPage(state_.PageIndex() + 1); });
  next_->setObjectName("nextPage");
  print_ = button("Печать...", [this] { Print(); });
  print_->setObjectName("print");
  save_ = button("Сохранить в PDF...", [this] { SavePdf(); });
  save_->setObjectName("savePdf");
  // Exit goes through accept and so through the overridden done, which may keep the dialog open
  // while the report is prepared.
  button("Выход", [this] { accept(); })->setObjectName("close");
  layout->addLayout(tools);
  scroll_ = new QScrollArea(this);
  scroll_->setAlignment(Qt::AlignHCenter);
  scroll_->setBackgroundRole(QPalette::Dark);
  view_ = new ReportPageView(scroll_);
  scroll_->setWidget(view_);
  layout->addWidget(scroll_, 1);
  // The work on the report, while it goes on: as the progress window shows it.
  progressPanel_ = new QWidget(this);
  progressPanel_->setObjectName("preparation");
  auto* progress = new QHBoxLayout(progressPanel_);
  progress->setContentsMargins(0, 0, 0, 0);
  progressLabel_ = new QLabel(progressPanel_);
  progressLabel_->setObjectName("progressLabel");
  progress->addWidget(progressLabel_, 1);
  progressBar_ = new QProgressBar(progressPanel_);
  progressBar_->setObjectName("progressBar");
  progressBar_->setMinimumWidth(260);
  progressBar_->setTextVisible(false);
  progress->addWidget(progressBar_);
  auto* stop = new QPushButton(Text("Отмена"), progressPanel_);
  stop->setObjectName("stopPreparing");
  stop->setAutoDefault(false);
  // Stopping only records the request in PreviewState, where StopRequested reads it;
  // UpdateControls then shows whatever CanStop now says.
  connect(stop, &QPushButton::clicked, this, [this] {
    state_.RequestStop();
    UpdateControls();
  });
  stop_ = stop;
  progress->addWidget(stop);
  layout->addWidget(progressPanel_);
  // As large as the free area of the screen allows, the window manager's
  // title bar and frame included, and centred in it.
  if (QScreen* screen = this->screen()) {
    const QRect available = screen->availableGeometry();
    const int titleBar = std::max(style()->pixelMetric(QStyle::PM_TitleBarHeight), fontMetrics().height() + 12);
    const QSize size(std::min(1000, available.width() - 2 * kFrame),
                     std::min(900, available.height() - titleBar - 2 * kFrame));
    resize(size);
    move(available.x() + (available.width() - size.width() - 2 * kFrame) / 2,
         available.y() + (available.height() - size.height() - titleBar - 2 * kFrame) / 2);
  }
  // Sets every control and shows the state's current page before the dialog first appears.
  UpdateView();
}

// Fitting waits for the first show, when the viewport has its real width. fittedOnShow_ keeps
// later shows from fitting again and undoing a zoom the user chose.
void ReportPreviewDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (fittedOnShow_) return;
  fittedOnShow_ = true;
  // A page wider than the view (a landscape form) opens at the view's width,
  // so that no part of it starts out of sight.
  if (!report_.pages.empty() && view_->width() > scroll_->viewport()->width()) FitWidth();
}

void ReportPreviewDialog::ShowPage(int index) {
  state_.ShowPage(index);
  UpdateView();
  // A newly shown page starts at its top.
  scroll_->verticalScrollBar()->setValue(0);
}

void ReportPreviewDialog::SetZoom(double zoom) {
  state_.SetZoom(zoom);
  UpdateView();
}

// The paper width in template units and the usable viewport width, 8 pixels narrower still as a
// margin, go to PreviewState along with the screen's dpi.
void ReportPreviewDialog::FitWidth() {
  if (report_.pages.empty()) return;
  const auto page = CurrentPage();
  if (!page) return;
  const double paper = TenthsOfMillimetreToUnits(page->paperWidth);
  // Room for the vertical scroll bar a page taller than the view brings.
  const int scrollBar = scroll_->verticalScrollBar()->isVisible() ? 0 : style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  state_.FitWidth(paper, scroll_->viewport()->width() - scrollBar - 8, logicalDpiX());
  UpdateView();
}

// The view is given the current page at PixelsPerUnit for this screen's horizontal dpi, which
// resizes it to the paper.
void ReportPreviewDialog::UpdateView() {
  UpdateControls();
  view_->SetPage(CurrentPage(), state_.PixelsPerUnit(logicalDpiX()));
}

void ReportPreviewDialog::UpdateControls() {
  // The state's texts come in Windows-1251 and are converted at this edge.
  pageLabel_->setText(QString::fromUtf8(AnsiToUtf8(state_.PageLabel())));
  zoomIn_->setEnabled(state_.CanZoomIn());
  zoomOut_->setEnabled(state_.CanZoomOut());
  previous_->setEnabled(state_.CanGoBack());
  next_->setEnabled(state_.CanGoForward());
  print_->setEnabled(state_.CanPrint());
  save_->setEnabled(state_.CanSave());
  // The panel's label, bar and stop button are touched only while the state says the progress
  // shows.
  progressPanel_->setVisible(state_.ShowsProgress());
  if (state_.ShowsProgress()) {
    progressLabel_->setText(QString::fromUtf8(AnsiToUtf8(state_.ProgressText())));
    // The range changes only when the maximum does. With a maximum of 0 the bar has range 0..0,
    // which QProgressBar shows as busy, so no value is set.
    if (progressBar_->maximum() != state_.ProgressMaximum()) progressBar_->setRange(0, state_.ProgressMaximum());
    if (state_.ProgressMaximum() > 0) progressBar_->setValue(state_.ProgressValue());
    stop_->setEnabled(state_.CanStop());
  }
}

// Takes in the page count prepared so far and refreshes the controls; the page on screen is not
// redrawn.
void ReportPreviewDialog::Refresh() {
  state_.SetPageCount(static_cast<int>(report_.pages.size()));
  UpdateControls();
}

// Hands PreviewState the final page count so that it leaves the preparing mode. Printing and
// saving become possible through CanPrint and CanSave.
void ReportPreviewDialog::FinishPreparing() {
  state_.FinishPreparing(static_cast<int>(report_.pages.size()));
  UpdateControls();
}

void ReportPreviewDialog::done(int result) {
  if (!state_.Close()) {
    UpdateControls();
    return;
  }
  QDialog::done(result);
}

// With no pages it gives nullptr without reading the report. A page that fails to load with
// SirtaError is reported in a warning, and the view shows blank paper.
std::shared_ptr<const PreparedPage> ReportPreviewDialog::CurrentPage() {
  if (!state_.PageCount()) return nullptr;
  try {
    return report_.pages.Page(static_cast<size_t>(state_.PageIndex()));
  } catch (const SirtaError& error) {
    QMessageBox::warning(this, windowTitle(), QString::fromUtf8(AnsiToUtf8(error.what())));
    return nullptr;
  }
}

// The dialog offers pages 1..count, at least 1, so even an empty report has a valid range. When
// all pages are chosen, first and last stay 0, which PrintReport reads as the whole report.
void ReportPreviewDialog::Print() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, this);
  dialog.setMinMax(1, std::max(1, static_cast<int>(report_.pages.size())));
  if (dialog.exec() != QDialog::Accepted) return;
  int first = 0, last = 0;
  if (printer.printRange() == QPrinter::PageRange) {
    first = printer.fromPage();
    last = printer.toPage();
  }
  // The print dialog's place is painted again before the pages go out.
  dialog.hide();
  // Only painting and other non-input events run here; clicks and keys made meanwhile are held
  // back.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  // A long report prints for a while: its progress, with "Отмена".
  ProgressWindow progress;
  try {
    PrintReport(report_, printer, first, last, [&progress](int printed, int total) {
      // What UpdateText returns goes back to PrintReport, where false abandons the print job.
      return progress.UpdateText(PrintProgressCaption(), PrintProgressLabel(printed, total), printed, total);
    });
  } catch (const SirtaError& error) {
    // The progress window is closed first, then the error is shown.
    progress.Close();
    QMessageBox::warning(this, windowTitle(), QString::fromUtf8(AnsiToUtf8(error.what())));
  }
}

bool ReportPreviewDialog::SavePdf() {
  // The proposed name comes from the report's titles and today's day number, the whole part of
  // NowDateTime. It is proposed in the home folder.
  const Cp1251String proposed = ProposedPdfFileName(report_.documentTitle, report_.title,
                                                     static_cast<DayNumber>(std::floor(NowDateTime())));
  QString fileName = QFileDialog::getSaveFileName(this, Text("Сохранить отчет в PDF"),
                                                  QDir::home().filePath(QString::fromUtf8(AnsiToUtf8(proposed))),
                                                  Text("Документ PDF (*.pdf)"));
  if (fileName.isEmpty()) return false;
  // The check ignores case: "a.PDF" is kept, "a" becomes "a.pdf", and "a.txt" becomes "a.txt.pdf".
  if (!fileName.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) fileName += QStringLiteral(".pdf");
  try {
    WriteReportPdf(report_, Utf8ToAnsi(fileName.toUtf8().toStdString()));  // paths are Windows-1251
    return true;
  } catch (const SirtaError& error) {
    QMessageBox::warning(this, windowTitle(), QString::fromUtf8(AnsiToUtf8(error.what())));
    return false;
  }
}

// Maps keys to PreviewKey. Home and End count only with Ctrl; PageUp, PageDown, + and − count
// without it.
void ReportPreviewDialog::keyPressEvent(QKeyEvent* event) {
  const bool control = event->modifiers() & Qt::ControlModifier;
  std::optional<PreviewKey> key;
  switch (event->key()) {
    case Qt::Key_PageDown: key = PreviewKey::PageDown; break;
    case Qt::Key_PageUp: key = PreviewKey::PageUp; break;
    case Qt::Key_Home: if (control) key = PreviewKey::FirstPage; break;
    case Qt::Key_End: if (control) key = PreviewKey::LastPage; break;
    case Qt::Key_Plus: key = PreviewKey::ZoomIn; break;
    case Qt::Key_Minus: key = PreviewKey::ZoomOut; break;
    // Ctrl+P and Ctrl+S, the Russian layout's З and Ы on those keys too.
    case Qt::Key_P:
    case 0x0417: if (control) key = PreviewKey::Print; break;
    case Qt::Key_S:
    case 0x042B: if (control) key = PreviewKey::SavePdf; break;
    default: break;
  }
  // The print and save keys ask PreviewState first, which may refuse, for example while the report
  // is prepared; either way the key is used up here.
  if (key == PreviewKey::Print || key == PreviewKey::SavePdf) {
    if (state_.PressKey(*key)) {
      if (key == PreviewKey::Print) Print();
      else SavePdf();
    }
    return;
  }
  // Other mapped keys move or zoom through the state. The scroll bar goes back to the top only
  // when the page changed, so zooming leaves it alone.
  if (key) {
    const int page = state_.PageIndex();
    state_.PressKey(*key);
    UpdateView();
    if (state_.PageIndex() != page) scroll_->verticalScrollBar()->setValue(0);
    return;
  }
  // Unmapped keys go to QDialog, so Escape still closes the dialog through done.
  QDialog::keyPressEvent(event);
}

}  // namespace sirta
