#pragma once
// Threads with cooperative stop. There is no forced termination: a thread ends when its body
// returns, and bodies watch their stop token (or an event) so that every thread ends when asked.
#include <functional>
#include <memory>
#include <stop_token>

#include "win/types.h"

inline constexpr DWORD STILL_ACTIVE = 259;

namespace win {

class Thread {
 public:
  using Body = std::function<DWORD(std::stop_token)>;

  Thread();
  ~Thread();  // requests stop and joins (without bound) if still running
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts the body on a new thread. The new thread's message queue exists before Start
  // returns, so PostThreadMessage to ThreadId() never fails for a running thread.
  bool Start(Body body);
  void RequestStop();  // sets the stop token and posts WM_QUIT to the thread's queue
  // True when the thread has ended within the bound, measured in real time so that a test clock
  // cannot stall a shutdown.
  bool Join(DWORD milliseconds);
  bool IsRunning() const;
  DWORD ThreadId() const;  // 0 before Start
  DWORD ExitCode() const;  // STILL_ACTIVE while running, else the body's result

 private:
  struct Impl;
  std::shared_ptr<Impl> m_impl;
};

}  // namespace win

// This thread's id in the numbering of win::Thread and the message queues (never 0).
DWORD GetCurrentThreadId();
