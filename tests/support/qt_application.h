#pragma once
// The one Qt application of a test program, started at the first call.
// `prepare` runs once, right after the start (a test program that shows
// Qt's own texts in Russian, as the program does, passes that here); later
// calls return the same application. Never destroyed: at exit Qt's own
// globals may already be gone.
#include <QApplication>

#include <functional>

namespace sirta::test {

inline QApplication& QtApplication(const std::function<void()>& prepare = {}) {
  static int argc = 1;
  static char name[] = "sirta-bank-tests";
  static char* argv[] = {name, nullptr};
  static QApplication* application = [&] {
    auto* started = new QApplication(argc, argv);
    if (prepare) prepare();
    return started;
  }();
  return *application;
}

}  // namespace sirta::test
