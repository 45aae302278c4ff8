#pragma once
// The modal preview of a prepared report: zoom, paging, printing through the
// system's print dialog, saving as PDF, closing.
#include <QDialog>
#include <memory>

#include "reports/prepared_report.h"
#include "ui/model/preview_state.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace sirta {

class ReportPageView;

class ReportPreviewDialog : public QDialog {
 public:
  explicit ReportPreviewDialog(const PreparedReport& report, QWidget* parent = nullptr);

  int PageIndex() const { return state_.PageIndex(); }
  double Zoom() const { return state_.Zoom(); }
  void ShowPage(int index);  // 0-based, clamped
  void SetZoom(double zoom);  // 1.0: the paper's real size on screen
  void FitWidth();
  void Print();
  // Asks for a file name and writes the PDF; false when cancelled or failed.
  bool SavePdf();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void UpdateView();
  // The page shown; nothing, after a message, when it cannot be read.
  std::shared_ptr<const PreparedPage> CurrentPage();

  const PreparedReport& report_;
  PreviewState state_;
  ReportPageView* view_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QLabel* pageLabel_ = nullptr;
  QWidget* zoomIn_ = nullptr;
  QWidget* zoomOut_ = nullptr;
  QWidget* previous_ = nullptr;
  QWidget* next_ = nullptr;
  QWidget* print_ = nullptr;
  QWidget* save_ = nullptr;
  bool fittedOnShow_ = false;
};

}  // namespace sirta
