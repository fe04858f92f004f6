#pragma once
// The object on the GUI thread through which posted and sent messages, timers and queued work
// reach the windows. Qt delivers events posted to one object in the order they were posted.
#include <QObject>
#include <functional>
#include <map>
#include <utility>

#include "ui/window.h"

namespace ui::detail {

class MessagePump : public QObject {
 public:
  // The pump of the running Qt application; null when there is none.
  static MessagePump* Instance();

  bool Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  bool PostWork(std::function<void()> work);
  void Wake();

  UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs);
  bool KillTimer(HWND hwnd, UINT_PTR id);
  void KillTimers(HWND hwnd);

 protected:
  void customEvent(QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  using TimerKey = std::pair<std::uint64_t, UINT_PTR>;  // window number, timer id
  std::map<TimerKey, int> m_timers;
  std::map<int, TimerKey> m_timerKeys;
};

// Runs the message through the window's procedure; 0 when the window is gone.
LRESULT Deliver(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace ui::detail
