/*
 * Lets callers wait while events are handled, and reach the GUI thread from other threads through
 * the message pump. Without an application there is no pump: waking does nothing and posting
 * returns false.
 */
#include "ui/message_loop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include "message_pump.h"

namespace ui {

bool IsGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// The condition is tested before each turn, and a turn sleeps until an event arrives, so another
// thread that changes the condition must also call WakeMessageLoop.
void PumpMessagesUntil(const std::function<bool()>& done) {
  QEventLoop loop;
  while (!done()) loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void PumpMessagesFor(unsigned timeoutMs) {
  // The timer only ends the turn's wait when nothing else comes first.
  QTimer wake;
  wake.setSingleShot(true);
  wake.start(static_cast<int>(timeoutMs));
  QEventLoop loop;
  loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void WakeMessageLoop() {
  if (detail::MessagePump* pump = detail::MessagePump::Instance()) pump->Wake();
}

bool PostToGuiThread(std::function<void()> work) {
  detail::MessagePump* pump = detail::MessagePump::Instance();
  return pump && pump->PostWork(std::move(work));
}

}  // namespace ui
