#include "ui/message_loop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include "message_pump.h"

namespace ui {

bool IsGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void PumpMessagesUntil(const std::function<bool()>& done) {
  QEventLoop loop;
  while (!done()) loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void WakeMessageLoop() {
  if (detail::MessagePump* pump = detail::MessagePump::Instance()) pump->Wake();
}

bool PostToGuiThread(std::function<void()> work) {
  detail::MessagePump* pump = detail::MessagePump::Instance();
  return pump && pump->PostWork(std::move(work));
}

}  // namespace ui
