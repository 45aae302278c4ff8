#include "ui/qt/report_preview_dialog.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <QVBoxLayout>

#include "common/codepage.h"
#include "common/errors.h"
#include "ui/qt/report_preview.h"
#include "ui/qt/report_render.h"

namespace sirta {

namespace {
QString Text(const char* utf8) { return QString::fromUtf8(utf8); }
constexpr double kMinZoom = 0.25, kMaxZoom = 4.0;
constexpr int kFrame = 4;  // the window manager's frame, each side
}  // namespace

// One page drawn on white paper at the dialog's zoom.
class ReportPageView : public QWidget {
 public:
  explicit ReportPageView(QWidget* parent) : QWidget(parent) {}
  void SetPage(const PreparedPage* page, double pixelsPerUnit) {
    page_ = page;
    pixelsPerUnit_ = pixelsPerUnit;
    if (page_)
      setFixedSize(static_cast<int>(TenthsOfMillimetreToUnits(page_->paperWidth) * pixelsPerUnit_) + 1,
                   static_cast<int>(TenthsOfMillimetreToUnits(page_->paperHeight) * pixelsPerUnit_) + 1);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (page_) RenderReportPage(painter, *page_, pixelsPerUnit_);
  }

 private:
  const PreparedPage* page_ = nullptr;
  double pixelsPerUnit_ = 1;
};

ReportPreviewDialog::ReportPreviewDialog(const PreparedReport& report, QWidget* parent)
    : QDialog(parent), report_(report) {
  setWindowTitle(Text("Просмотр отчета"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* tools = new QHBoxLayout;
  auto button = [&](const char* caption, auto action) {
    auto* pushButton = new QPushButton(Text(caption), this);
    pushButton->setAutoDefault(false);
    connect(pushButton, &QPushButton::clicked, this, action);
    tools->addWidget(pushButton);
    return pushButton;
  };
  button("Крупнее", [this] { SetZoom(zoom_ * 1.25); })->setObjectName("zoomIn");
  button("Мельче", [this] { SetZoom(zoom_ / 1.25); })->setObjectName("zoomOut");
  button("По ширине", [this] { FitWidth(); })->setObjectName("fitWidth");
  previousButton_ = button("<< Назад", [this] { ShowPage(pageIndex_ - 1); });
  previousButton_->setObjectName("previousPage");
  pageLabel_ = new QLabel(this);
  tools->addWidget(pageLabel_);
  nextButton_ = button("Вперед >>", [this] { ShowPage(pageIndex_ + 1); });
  nextButton_->setObjectName("nextPage");
  tools->addStretch();
  button("Печать...", [this] { Print(); })->setObjectName("print");
  button("Сохранить в PDF...", [this] { SavePdf(); })->setObjectName("savePdf");
  button("Выход", [this] { accept(); })->setObjectName("close");
  layout->addLayout(tools);
  scroll_ = new QScrollArea(this);
  scroll_->setAlignment(Qt::AlignHCenter);
  scroll_->setBackgroundRole(QPalette::Dark);
  view_ = new ReportPageView(scroll_);
  scroll_->setWidget(view_);
  layout->addWidget(scroll_, 1);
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
  UpdateView();
}

void ReportPreviewDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (fittedOnShow_) return;
  fittedOnShow_ = true;
  // A page wider than the view (a landscape form) opens at the view's width,
  // so that no part of it starts out of sight.
  if (!report_.pages.empty() && view_->width() > scroll_->viewport()->width()) FitWidth();
}

void ReportPreviewDialog::ShowPage(int index) {
  const int count = static_cast<int>(report_.pages.size());
  pageIndex_ = std::clamp(index, 0, std::max(0, count - 1));
  UpdateView();
  scroll_->verticalScrollBar()->setValue(0);
}

void ReportPreviewDialog::SetZoom(double zoom) {
  zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
  UpdateView();
}

void ReportPreviewDialog::FitWidth() {
  if (report_.pages.empty()) return;
  const double paper = TenthsOfMillimetreToUnits(report_.pages[static_cast<size_t>(pageIndex_)].paperWidth);
  const double dpi = logicalDpiX();
  // Room for the vertical scroll bar a page taller than the view brings.
  const int scrollBar = scroll_->verticalScrollBar()->isVisible() ? 0 : style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const double available = scroll_->viewport()->width() - scrollBar - 8;
  SetZoom(available / (paper / kTemplateUnitsPerInch * dpi));
}

void ReportPreviewDialog::UpdateView() {
  const int count = static_cast<int>(report_.pages.size());
  pageLabel_->setText(Text("Страница %1 из %2").arg(count ? pageIndex_ + 1 : 0).arg(count));
  previousButton_->setEnabled(pageIndex_ > 0);
  nextButton_->setEnabled(pageIndex_ + 1 < count);
  const double pixelsPerUnit = zoom_ * logicalDpiX() / kTemplateUnitsPerInch;
  view_->SetPage(count ? &report_.pages[static_cast<size_t>(pageIndex_)] : nullptr, pixelsPerUnit);
}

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
  PrintReport(report_, printer, first, last);
}

bool ReportPreviewDialog::SavePdf() {
  QString fileName = QFileDialog::getSaveFileName(this, Text("Сохранить отчет в PDF"), QString(),
                                                  Text("Документ PDF (*.pdf)"));
  if (fileName.isEmpty()) return false;
  if (!fileName.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) fileName += QStringLiteral(".pdf");
  try {
    WriteReportPdf(report_, fileName.toLocal8Bit().toStdString());
    return true;
  } catch (const SirtaError& error) {
    QMessageBox::warning(this, windowTitle(), QString::fromUtf8(AnsiToUtf8(error.what())));
    return false;
  }
}

void ReportPreviewDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_PageDown: ShowPage(pageIndex_ + 1); return;
    case Qt::Key_PageUp: ShowPage(pageIndex_ - 1); return;
    case Qt::Key_Home:
      if (event->modifiers() & Qt::ControlModifier) { ShowPage(0); return; }
      break;
    case Qt::Key_End:
      if (event->modifiers() & Qt::ControlModifier) { ShowPage(static_cast<int>(report_.pages.size()) - 1); return; }
      break;
    case Qt::Key_Plus: SetZoom(zoom_ * 1.25); return;
    case Qt::Key_Minus: SetZoom(zoom_ / 1.25); return;
    default: break;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace sirta
