#pragma once
// A Qt application for the test process (offscreen), created on first use.
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <functional>

#include "ui/message_loop.h"

namespace ui_test {

// The application is never destroyed: tearing Qt down from exit handlers, after other statics
// have gone, is not safe, and the process ends right after its one test.
inline QApplication& GuiApp() {
  static int argc = 1;
  static char name[] = "ui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Pumps until done() or the bound has passed; true when done() became true.
inline bool PumpUntil(const std::function<bool()>& done, int boundMs = 10000) {
  bool expired = false;
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, [&expired] { expired = true; });
  deadline.start(boundMs);
  // A short tick keeps the condition checked when it changes on another thread.
  QTimer tick;
  tick.start(5);
  ui::PumpMessagesUntil([&] { return expired || done(); });
  return done();
}

}  // namespace ui_test
