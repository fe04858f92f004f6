/*
 * Carries window messages, work functions and timers to the GUI thread through one QObject that
 * lives there. Other threads post Qt events to it, and customEvent passes them to the window's
 * WindowProc or runs the work. Sending from another thread blocks on a promise until the event is
 * answered or destroyed. Events and timers hold handles, not window pointers, so a message for a
 * window that is gone just gives 0. Timers sit in two maps, by window and id and by Qt timer id,
 * which must change together.
 */
#include "message_pump.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QTimerEvent>
#include <future>
#include <mutex>

#include "ui/message_loop.h"
#include "window_table.h"

namespace ui::detail {
namespace {

const QEvent::Type kPostedMessage = static_cast<QEvent::Type>(QEvent::User + 0x101);
const QEvent::Type kSentMessage = static_cast<QEvent::Type>(QEvent::User + 0x102);
const QEvent::Type kWork = static_cast<QEvent::Type>(QEvent::User + 0x103);
const QEvent::Type kWake = static_cast<QEvent::Type>(QEvent::User + 0x104);

struct MessageEvent : QEvent {
  MessageEvent(QEvent::Type type, HWND h, UINT m, WPARAM w, LPARAM l)
      : QEvent(type), hwnd(h), message(m), wParam(w), lParam(l) {}
  // A sent message dropped undelivered (the application ended) still releases its sender.
  ~MessageEvent() override {
    if (result) result->set_value(0);
  }
  void Answer(LRESULT value) {
    result->set_value(value);
    // Cleared so that the destructor does not set the promise again, which would throw; the
    // promise is the sender's local and may be gone once answered.
    result = nullptr;
  }
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::promise<LRESULT>* result = nullptr;  // set for a sent message
};

struct WorkEvent : QEvent {
  explicit WorkEvent(std::function<void()> w) : QEvent(kWork), work(std::move(w)) {}
  std::function<void()> work;
};

std::mutex g_pumpMutex;
QPointer<MessagePump> g_pump;

}  // namespace

MessagePump* MessagePump::Instance() {
  std::lock_guard lock(g_pumpMutex);
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return nullptr;
  // The pointer turns null when the pump is deleted along with its application, so a later
  // application gets a new pump.
  if (!g_pump) {
    auto* pump = new MessagePump;
    if (QThread::currentThread() == app->thread()) {
      pump->setParent(app);
    } else {
      // A parent must live on the same thread as its child, so a pump made on another thread is
      // moved and deleted through the application's destroyed signal instead. The connection is
      // direct because a queued call would need an event loop still running.
      pump->moveToThread(app->thread());
      QObject::connect(
          app, &QObject::destroyed, pump, [pump] { delete pump; }, Qt::DirectConnection);
    }
    g_pump = pump;
  }
  return g_pump.data();
}

LRESULT Deliver(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* window = LocalWindow(hwnd);
  return window ? window->WindowProc(message, wParam, lParam) : 0;
}

bool MessagePump::Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  QCoreApplication::postEvent(this,
                              new MessageEvent(kPostedMessage, hwnd, message, wParam, lParam));
  // True means queued, not handled: whether the window still exists is seen at delivery.
  return true;
}

LRESULT MessagePump::Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Waiting here for an event that this same thread must handle would never end, so the message is
  // delivered directly, ahead of those already posted.
  if (IsGuiThread()) return Deliver(hwnd, message, wParam, lParam);
  std::promise<LRESULT> result;
  std::future<LRESULT> answer = result.get_future();
  auto* event = new MessageEvent(kSentMessage, hwnd, message, wParam, lParam);
  // Set before posting, since the GUI thread may handle the event at once. The promise is a local,
  // and waiting for the answer keeps it alive until then.
  event->result = &result;
  QCoreApplication::postEvent(this, event);
  return answer.get();
}

bool MessagePump::PostWork(std::function<void()> work) {
  QCoreApplication::postEvent(this, new WorkEvent(std::move(work)));
  return true;
}

// The event has no handling of its own; its arrival ends the wait in PumpMessagesUntil, which then
// tests its condition again.
void MessagePump::Wake() { QCoreApplication::postEvent(this, new QEvent(kWake)); }

void MessagePump::customEvent(QEvent* event) {
  if (event->type() == kPostedMessage || event->type() == kSentMessage) {
    auto* message = static_cast<MessageEvent*>(event);
    const LRESULT result =
        Deliver(message->hwnd, message->message, message->wParam, message->lParam);
    if (message->result) message->Answer(result);
  } else if (event->type() == kWork) {
    static_cast<WorkEvent*>(event)->work();
  }
}

UINT_PTR MessagePump::SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs) {
  // Drops the earlier timer of this id, so one key never has two Qt timers. If starting the new
  // one fails, the old one is gone as well.
  KillTimer(hwnd, id);
  const int qtId = startTimer(static_cast<int>(elapseMs), Qt::PreciseTimer);
  if (qtId == 0) return 0;
  const TimerKey key{HandleNumber(hwnd), id};
  m_timers[key] = qtId;
  m_timerKeys[qtId] = key;
  return id;
}

bool MessagePump::KillTimer(HWND hwnd, UINT_PTR id) {
  auto it = m_timers.find(TimerKey{HandleNumber(hwnd), id});
  if (it == m_timers.end()) return false;
  killTimer(it->second);
  m_timerKeys.erase(it->second);
  m_timers.erase(it);
  return true;
}

void MessagePump::KillTimers(HWND hwnd) {
  const std::uint64_t number = HandleNumber(hwnd);
  // Keys sort by window number first, so the walk starts at the window's lowest id and stops at
  // the next window: for number 7, {7,1} and {7,4} go and {8,1} stays.
  for (auto it = m_timers.lower_bound(TimerKey{number, 0});
       it != m_timers.end() && it->first.first == number;) {
    killTimer(it->second);
    m_timerKeys.erase(it->second);
    it = m_timers.erase(it);
  }
}

void MessagePump::timerEvent(QTimerEvent* event) {
  auto it = m_timerKeys.find(event->timerId());
  if (it == m_timerKeys.end()) return;
  // Copied because the window's handler may kill this timer, which erases the map entry.
  const TimerKey key = it->second;
  Deliver(HandleFromNumber(key.first), WM_TIMER, key.second, 0);
}

}  // namespace ui::detail
