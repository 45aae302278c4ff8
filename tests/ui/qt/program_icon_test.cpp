// The program's icon as the Qt windows get it: every drawn size present and
// drawn (not blank), and set for the whole application by the screen.
#include "ui/qt/program_icon.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include "support/qt_application.h"
#include "ui/qt/qt_user_interface.h"

namespace sirta {
namespace {

TEST(ProgramIcon, EverySizeIsThereAndDrawn) {
  test::QtApplication();
  const QIcon icon = ProgramIcon();
  ASSERT_FALSE(icon.isNull());
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
    const QImage image = icon.pixmap(size, size).toImage();
    ASSERT_EQ(image.size(), QSize(size, size));
    // The bank's blue at the left edge's middle, transparent corners.
    const QColor edge = image.pixelColor(size / 8, size / 2);
    EXPECT_GT(edge.blue(), edge.red() + 40) << edge.name().toStdString();
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
  }
}

TEST(ProgramIcon, TheScreenGivesItToEveryWindow) {
  test::QtApplication();
  QApplication::setWindowIcon(QIcon());
  QtUserInterface ui;
  EXPECT_EQ(QApplication::windowIcon().availableSizes(), ProgramIcon().availableSizes());
  EXPECT_EQ(QApplication::windowIcon().pixmap(32, 32).toImage(), ProgramIcon().pixmap(32, 32).toImage());
}

}  // namespace
}  // namespace sirta
