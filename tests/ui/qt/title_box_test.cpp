// The program started without arguments shows only its title box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>

#include <filesystem>
#include <memory>

#include "common/version.h"
#include "main/entry.h"
#include "support/qt_application.h"
#include "ui/qt/qt_user_interface.h"

namespace fs = std::filesystem;

namespace sirta {
namespace {

TEST(TitleBox, NoArgumentsShowsTheTitleAndTouchesNothing) {
  test::QtApplication();
  // A fresh directory named by the process id stands for the program's folder. It must still be
  // empty at the end.
  fs::path programDir = fs::temp_directory_path() / ("sirta_title_box_" + std::to_string(QCoreApplication::applicationPid()));
  fs::create_directories(programDir);

  QString shownText, shownCaption;
  bool grabbed = false;
  // RunProgram blocks while the title box is modal, so a timer polling every 10 ms finds the box
  // from inside that loop. The timer lives on the heap and is deleted once the box is found.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [&, timer] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Ticks before the box appears do nothing.
    if (!box) return;
    timer->stop();
    timer->deleteLater();
    shownText = box->text();
    shownCaption = box->windowTitle();
    fs::path output = fs::path(SIRTA_TEST_OUTPUT_DIR) / "title_box";
    fs::create_directories(output);
    grabbed = box->grab().save(QString::fromStdString((output / "title_box.png").string()));
    // Accepting the box ends its modal loop, so RunProgram can return.
    box->accept();
  });
  timer->start();

  QtUserInterface ui;
  bool modulesMade = false;
  // The module factory returns an empty pointer. It must never be called, since a start without
  // arguments only shows the title.
  int status = RunProgram({}, (programDir / "sirta-bank").string(), ui, [&](AppContext&) {
    modulesMade = true;
    return std::unique_ptr<RunModules>();
  });

  EXPECT_EQ(status, 0);
  EXPECT_EQ(shownText, QString::fromUtf8("Сирта XML\nверсия ") + QString::fromLatin1(ProgramVersion()));
  EXPECT_EQ(shownCaption, QString::fromUtf8("Банк"));
  EXPECT_TRUE(grabbed);
  EXPECT_FALSE(modulesMade);
  EXPECT_TRUE(fs::is_empty(programDir));  // no settings file was written
  fs::remove_all(programDir);
}

}  // namespace
}  // namespace sirta
