/*
 * Logs each message that reaches the window, then gives it to the handler a test has set for its
 * number, or to CWnd if there is none. No lock guards the log, so read it on the thread that
 * handles the messages.
 */
#pragma once
// A window that records every message it receives, with the thread that handled it.
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "ui/window.h"

namespace ui_test {

struct Received {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::thread::id thread;
};

class RecordingWnd : public CWnd {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Logged before the handler runs, so a handler that pumps messages finds its own message
    // already counted.
    received.push_back({message, wParam, lParam, std::this_thread::get_id()});
    auto handler = handlers.find(message);
    if (handler != handlers.end()) return handler->second(wParam, lParam);
    return CWnd::WindowProc(message, wParam, lParam);
  }

  std::size_t Count(UINT message) const {
    std::size_t n = 0;
    for (const Received& r : received) n += r.message == message;
    return n;
  }

  std::vector<Received> received;
  std::map<UINT, std::function<LRESULT(WPARAM, LPARAM)>> handlers;
};

}  // namespace ui_test
