#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>

#include <chrono>

#include "common/codepage.h"
#include "support/manual_clock.h"
#include "support/qt_application.h"
#include "ui/qt/qt_user_interface.h"

namespace sirta {
namespace {

QProgressDialog* ShownProgress() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == QStringLiteral("ProgressDialog") && widget->isVisible())
      return qobject_cast<QProgressDialog*>(widget);
  return nullptr;
}

using namespace std::chrono_literals;

const Cp1251String kTask = Win1251("Подготовка отчета");

// Work over within about a second shows nothing; longer work shows the task,
// a bar and the count of employees in Russian, which the end takes away.
TEST(ProgressWindow, ShownOnlyForLongWork) {
  test::QtApplication();
  test::ManualProgressClock clock;
  QtUserInterface ui;
  ui.SetProgressClock(clock);
  EXPECT_TRUE(ui.ReportProgress(kTask, 0, 200000));
  EXPECT_TRUE(ui.ReportProgress(kTask, 64, 200000));
  EXPECT_EQ(ShownProgress(), nullptr);
  clock.Advance(900ms);
  EXPECT_TRUE(ui.ReportProgress(kTask, 128, 200000));
  EXPECT_EQ(ShownProgress(), nullptr) << "within the first second";

  clock.Advance(200ms);
  EXPECT_TRUE(ui.ReportProgress(kTask, 150000, 200000));
  QProgressDialog* dialog = ShownProgress();
  ASSERT_NE(dialog, nullptr);
  const QString label = dialog->findChild<QLabel*>()->text();
  EXPECT_TRUE(label.startsWith(QStringLiteral("Подготовка отчета\nОбработано сотрудников: 150"))) << label.toStdString();
  EXPECT_TRUE(label.contains(QStringLiteral(" из 200"))) << label.toStdString();
  EXPECT_EQ(dialog->maximum(), 200000);
  EXPECT_EQ(dialog->value(), 150000);
  EXPECT_NE(dialog->findChild<QProgressBar*>(), nullptr);

  ui.EndProgress();
  EXPECT_EQ(ShownProgress(), nullptr);
  // The next piece of work starts its own second.
  EXPECT_TRUE(ui.ReportProgress(Win1251("Запись файла с данными"), 0, 10));
  clock.Advance(500ms);
  EXPECT_TRUE(ui.ReportProgress(Win1251("Запись файла с данными"), 5, 10));
  EXPECT_EQ(ShownProgress(), nullptr);
  ui.EndProgress();
}

// A press on "Отмена" asks the work to stop; the next piece of work is not
// stopped by it.
TEST(ProgressWindow, CancelButtonStopsTheWork) {
  test::QtApplication();
  test::ManualProgressClock clock;
  QtUserInterface ui;
  ui.SetProgressClock(clock);
  ASSERT_TRUE(ui.ReportProgress(kTask, 0, 1000));
  clock.Advance(1100ms);
  ASSERT_TRUE(ui.ReportProgress(kTask, 64, 1000));
  QProgressDialog* dialog = ShownProgress();
  ASSERT_NE(dialog, nullptr);
  QPushButton* cancel = nullptr;
  for (QPushButton* button : dialog->findChildren<QPushButton*>())
    if (button->text() == QStringLiteral("Отмена")) cancel = button;
  ASSERT_NE(cancel, nullptr);
  cancel->click();
  clock.Advance(1100ms);
  EXPECT_FALSE(ui.ReportProgress(kTask, 128, 1000));
  ui.EndProgress();
  EXPECT_EQ(ShownProgress(), nullptr);

  EXPECT_TRUE(ui.ReportProgress(kTask, 0, 1000));
  clock.Advance(1100ms);
  EXPECT_TRUE(ui.ReportProgress(kTask, 64, 1000));
  ui.EndProgress();
}

}  // namespace
}  // namespace sirta
