#pragma once
// The modal preview of a prepared report: zoom, paging, printing through the
// system's print dialog, saving as PDF, closing. It may open on a report
// still being prepared: the pages there are can be read, the work's
// progress shows under them with "Отмена", and printing and saving wait for
// the whole report.
#include <QDialog>
#include <memory>

#include "reports/prepared_report.h"
#include "ui/model/preview_state.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;

namespace sirta {

class ReportPageView;

class ReportPreviewDialog : public QDialog {
 public:
  // preparing: the report is still being prepared (see PreviewState).
  explicit ReportPreviewDialog(const PreparedReport& report, QWidget* parent = nullptr, bool preparing = false);

  const PreparedReport& Report() const { return report_; }
  // While the report is prepared: the count of employees gone through is
  // kept, and Refresh brings the window up to the pages and count there are.
  void SetProgress(const Cp1251String& task, long long done, long long total) { state_.SetProgress(task, done, total); }
  void Refresh();
  // The report is whole.
  void FinishPreparing();
  bool StopRequested() const { return state_.StopRequested(); }
  // Closing while the report is prepared asks the work to stop instead.
  void done(int result) override;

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
  // The labels and buttons, the page left as it is.
  void UpdateControls();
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
  QWidget* progressPanel_ = nullptr;
  QLabel* progressLabel_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QWidget* stop_ = nullptr;
  bool fittedOnShow_ = false;
};

}  // namespace sirta
