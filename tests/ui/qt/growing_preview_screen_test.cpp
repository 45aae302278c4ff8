// The report preview opens at the first page of a long report and stays
// usable while the rest is prepared: on the real window system (Xvfb),
// through the report module's own preview over a generated installation of
// a few thousand employees, clicked on with QTest from a timer that only
// runs when the preparation lets the window answer. Leaves screenshots in
// SIRTA_SCREENSHOT_DIR.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "common/errors.h"
#include "common/progress.h"
#include "reports/dmod_rep.h"
#include "reports/template_report.h"
#include "sample/installation.h"
#include "settings/startup.h"
#include "support/qt_application.h"
#include "support/temp_dir.h"
#include "tables/catalogue.h"
#include "ui/qt/qt_user_interface.h"
#include "ui/qt/report_preview_dialog.h"
#include "ui/qt/support/screen.h"

namespace sirta {
namespace {

namespace fs = std::filesystem;
using test::Screenshot;

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

ReportPreviewDialog* ShownPreview() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* preview = dynamic_cast<ReportPreviewDialog*>(widget); preview && preview->isVisible()) return preview;
  return nullptr;
}

template <typename T>
T* Child(QWidget* parent, const char* name) {
  T* child = parent->findChild<T*>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

QString PageLabel(QWidget* preview) {
  for (QLabel* label : preview->findChildren<QLabel*>())
    if (label->text().startsWith(Q("Страница"))) return label->text();
  return {};
}

// "Страница 3 из 41" -> 41.
int PagesInLabel(QWidget* preview) { return PageLabel(preview).section(' ', 3, 3).toInt(); }

// A register of a few thousand employees prepared through the report
// module's own preview with the screen's user interface, each record taking
// a little time as the payroll library's amounts do.
class GrowingPreview : public ::testing::Test {
 protected:
  static constexpr int kEmployees = 3000;

  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
    test::QtApplication();
    sample::SampleOptions options;
    options.employees = kEmployees;
    options.seed = 18;
    installation_ = sample::MakeSampleInstallation(options);
    sample::WriteInstallation(installation_, dir_.string() + "/");
    RunStartup(context_, (dir_ / "sirta-bank").string());
    context_.variables = &variables_;
    context_.ui = &ui_;
    catalogue_ = std::make_unique<TDModSpis>(context_);
    context_.catalogue = catalogue_.get();
    for (Table* table : {&catalogue_->ApTSpis, &catalogue_->ApTFirma, &catalogue_->ApTAnk}) table->Open();
    for (const auto& row : installation_.spis.rows) selected_ += row.deleted ? 0 : 1;
  }

  void TearDown() override {
    context_.catalogue = nullptr;
    catalogue_.reset();
  }

  // Shows the register; the person acts through `step` every 20 ms of the
  // window's own event handling. The error the preparation ended with, if any.
  std::string Show(std::function<void()> step) {
    source_.table = &catalogue_->ApTSpis;
    TDModRep module(context_, source_, [] { return false; });
    ProgressCounter progress(&ui_, Win1251("Подготовка отчета"), selected_);
    read_ = 0;
    source_.onRecord = [&] {
      ++read_;
      progress.Step();
      context_.variables->Set("InHand", Money::FromKopecks(100 * read_ + 5));
      std::this_thread::sleep_for(std::chrono::microseconds(400));
    };
    QTimer person;
    QObject::connect(&person, &QTimer::timeout, step);
    person.start(20);
    auto& form = static_cast<TemplateReport&>(module.frRepPlBank());
    std::string error;
    try {
      form.ShowReport("unused.pdf");
    } catch (const CancelledError&) {
      error = "cancelled";
    } catch (const SirtaError& raised) {
      error = AnsiToUtf8(raised.what());
    }
    person.stop();
    finalPages_ = form.Prepared().pages.size();
    return error;
  }

  test::TempDir temp_{"growing_preview"};
  fs::path dir_ = fs::path(temp_.Path()).parent_path();
  sample::Installation installation_;
  ReportVariables variables_;
  AppContext context_;
  QtUserInterface ui_;
  std::unique_ptr<TDModSpis> catalogue_;
  MasterDataSource source_;
  long long selected_ = 0;
  long read_ = 0;
  std::size_t finalPages_ = 0;
};

TEST_F(GrowingPreview, OpensAtTheFirstPageAndIsReadWhileTheRestIsPrepared) {
  enum Stage { Waiting, Paging, Growing, Whole, Done } stage = Waiting;
  long readAtFirstSight = 0;
  int pagesAtFirstSight = 0, pagesWhilePaging = 0;
  double zoomBefore = 0;
  bool printDisabled = false, saveDisabled = false, progressShown = false, barShown = false;
  QString progressText, labelWhenWhole;
  bool printEnabledWhenWhole = false, saveEnabledWhenWhole = false, progressHiddenWhenWhole = false;
  const std::string error = Show([&] {
    ReportPreviewDialog* preview = ShownPreview();
    if (!preview) return;
    auto* print = Child<QPushButton>(preview, "print");
    switch (stage) {
      case Waiting:
        readAtFirstSight = read_;
        pagesAtFirstSight = PagesInLabel(preview);
        printDisabled = !print->isEnabled();
        saveDisabled = !Child<QPushButton>(preview, "savePdf")->isEnabled();
        progressShown = Child<QWidget>(preview, "preparation")->isVisible();
        barShown = Child<QProgressBar>(preview, "progressBar")->isVisible();
        progressText = Child<QLabel>(preview, "progressLabel")->text();
        Screenshot("growing_preview_first_page", preview);
        stage = Paging;
        break;
      case Paging:
        if (PagesInLabel(preview) < 3) return;
        QTest::mouseClick(Child<QPushButton>(preview, "nextPage"), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(preview, "nextPage"), Qt::LeftButton);
        zoomBefore = preview->Zoom();
        QTest::mouseClick(Child<QPushButton>(preview, "zoomOut"), Qt::LeftButton);
        EXPECT_LT(preview->Zoom(), zoomBefore);
        EXPECT_EQ(preview->PageIndex(), 2);
        pagesWhilePaging = PagesInLabel(preview);
        Screenshot("growing_preview_paged", preview);
        stage = Growing;
        break;
      case Growing:
        // the label grows as pages come; the page shown stays
        if (print->isEnabled()) {
          stage = Whole;
          return;
        }
        EXPECT_TRUE(PageLabel(preview).startsWith(Q("Страница 3 из "))) << PageLabel(preview).toStdString();
        break;
      case Whole:
        labelWhenWhole = PageLabel(preview);
        printEnabledWhenWhole = print->isEnabled();
        saveEnabledWhenWhole = Child<QPushButton>(preview, "savePdf")->isEnabled();
        progressHiddenWhenWhole = !Child<QWidget>(preview, "preparation")->isVisible();
        Screenshot("growing_preview_whole", preview);
        stage = Done;
        QTest::mouseClick(Child<QPushButton>(preview, "close"), Qt::LeftButton);
        break;
      case Done: break;
    }
  });
  EXPECT_EQ(error, "");
  EXPECT_EQ(stage, Done);
  EXPECT_EQ(read_, selected_);
  ASSERT_GT(finalPages_, 40u);
  // seen long before the last employee was read, at the first pages
  EXPECT_GT(readAtFirstSight, 0);
  EXPECT_LT(readAtFirstSight, selected_ / 3);
  EXPECT_GE(pagesAtFirstSight, 1);
  EXPECT_LT(pagesAtFirstSight, static_cast<int>(finalPages_) / 3);
  EXPECT_GE(pagesWhilePaging, 3);
  EXPECT_LT(pagesWhilePaging, static_cast<int>(finalPages_));
  EXPECT_TRUE(printDisabled);
  EXPECT_TRUE(saveDisabled);
  EXPECT_TRUE(progressShown);
  EXPECT_TRUE(barShown);
  EXPECT_TRUE(progressText.startsWith(Q("Подготовка отчета\nОбработано сотрудников: "))) << progressText.toStdString();
  EXPECT_TRUE(progressText.contains(Q(" из "))) << progressText.toStdString();
  // whole: the page kept, the count final, printing and saving open
  EXPECT_EQ(labelWhenWhole, Q("Страница 3 из ") + QString::number(finalPages_));
  EXPECT_TRUE(printEnabledWhenWhole);
  EXPECT_TRUE(saveEnabledWhenWhole);
  EXPECT_TRUE(progressHiddenWhenWhole);
  EXPECT_EQ(ShownPreview(), nullptr);
}

// "Отмена" under the pages, the window's close box, Escape and "Выход" all
// stop the preparation while it goes on: it ends with the stop, no report
// is kept and the preview is gone.
TEST_F(GrowingPreview, StoppedFromThePreviewWhilePrepared) {
  struct Case {
    const char* name;
    std::function<void(ReportPreviewDialog*)> act;
  };
  const Case cases[] = {
      {"cancel", [](ReportPreviewDialog* p) { QTest::mouseClick(p->findChild<QPushButton*>("stopPreparing"), Qt::LeftButton); }},
      {"close box", [](ReportPreviewDialog* p) { p->close(); }},
      {"escape", [](ReportPreviewDialog* p) { QTest::keyClick(p, Qt::Key_Escape); }},
      {"exit button", [](ReportPreviewDialog* p) { QTest::mouseClick(p->findChild<QPushButton*>("close"), Qt::LeftButton); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool acted = false, stayedOpen = false, stopDisabled = false;
    const std::string error = Show([&] {
      ReportPreviewDialog* preview = ShownPreview();
      if (!preview || acted || PagesInLabel(preview) < 2) return;
      acted = true;
      c.act(preview);
      // the window stays until the work has stopped, its "Отмена" spent
      stayedOpen = preview->isVisible();
      stopDisabled = !preview->findChild<QPushButton*>("stopPreparing")->isEnabled();
      if (std::string(c.name) == "cancel") Screenshot("growing_preview_cancelled", preview);
    });
    EXPECT_TRUE(acted);
    EXPECT_EQ(error, "cancelled");
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(stopDisabled);
    EXPECT_LT(read_, selected_ / 2);
    EXPECT_EQ(finalPages_, 0u);
    EXPECT_EQ(ShownPreview(), nullptr);
  }
}

}  // namespace
}  // namespace sirta
