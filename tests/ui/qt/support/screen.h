#pragma once
// What the tests that stand for a person at the screen share: the scale
// they run at, screenshots for a reviewer, letting the window system catch
// up, and whether a window fits the screen. Header only, so that only the
// screen tests, which link Qt Test, compile it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace sirta::test {

// The scale of this run in per cent ("100", "150"), as ctest sets it.
inline std::string Scale() {
  const char* scale = std::getenv("SIRTA_SCALE");
  return scale ? scale : "100";
}

// Saves a picture of the widget's window, or of the whole screen (drop-downs
// are windows of their own), as <scale>_<name>.png.
inline void Screenshot(const std::string& name, QWidget* widget = nullptr) {
  namespace fs = std::filesystem;
  const char* directory = std::getenv("SIRTA_SCREENSHOT_DIR");
  fs::path folder = directory ? fs::path(directory) : fs::path(SIRTA_BINARY_DIR) / "screenshots";
  fs::create_directories(folder);
  const QString file = QString::fromStdString((folder / (Scale() + "_" + name + ".png")).string());
  QApplication::processEvents();
  QPixmap picture = widget ? widget->window()->grab() : QApplication::primaryScreen()->grabWindow(0);
  EXPECT_TRUE(picture.save(file)) << file.toStdString();
}

inline void Settle() {
  for (int i = 0; i < 5; ++i) {
    QApplication::processEvents();
    QTest::qWait(20);
  }
}

inline void WaitActive(QWidget* window) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  window->activateWindow();
  // Without a window manager the window may wait for a click to be active.
  if (!QTest::qWaitForWindowActive(window, 2000)) QApplication::setActiveWindow(window);
  Settle();
}

inline void ExpectFitsTheScreen(QWidget* window, const std::string& what) {
  const QRect area = window->screen()->availableGeometry();
  const QRect frame = window->frameGeometry();
  EXPECT_TRUE(area.contains(frame)) << what << ": " << frame.width() << "x" << frame.height() << "+" << frame.x()
                                    << "+" << frame.y() << " on " << area.width() << "x" << area.height();
}

}  // namespace sirta::test
