#pragma once
// The blocking wait shared by events, message queues and Sleep. Each object keeps its own lock
// and its list of blocked threads; a thread blocks on a Waiter of its own, which any object it
// waits for wakes, and then looks again under the objects' locks. So no lock is shared between
// unrelated objects, and a wait on several events still sees them all at one instant (it holds
// all their locks while it looks).
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "win/clock.h"
#include "win/types.h"

namespace win::detail {

// One blocked thread. A wake is kept until the thread sleeps, so a wake that comes between its
// look and its sleep is never lost.
class Waiter {
 public:
  void Wake();
  // Sleeps until woken; false when the real-time deadline passed first.
  bool Sleep();
  bool SleepUntil(std::chrono::steady_clock::time_point deadline);

 private:
  std::mutex m_lock;
  std::condition_variable m_cv;
  bool m_bWoken = false;
};

// The threads blocked on one object, under that object's lock.
class WaiterList {
 public:
  void Add(Waiter* waiter) { m_waiters.push_back(waiter); }
  void Remove(Waiter* waiter);
  void WakeAll() const;

 private:
  std::vector<Waiter*> m_waiters;
};

}  // namespace win::detail

namespace win {

// Virtual time and the timed waits on it. Advance drops the waits it expires at once, so a
// test that waits for the next waiter never counts one that is only on its way out.
struct ManualClockState {
  struct TimedWait {
    detail::Waiter* waiter;
    std::uint64_t deadlineMs;
  };
  std::atomic<std::uint64_t> nowMs;
  std::mutex lock;  // the two below
  std::vector<TimedWait> waits;
  std::condition_variable waitAdded;
};

}  // namespace win

namespace win::detail {

struct ManualClockAccess {
  static ManualClockState& State(const ManualClock& clock) { return *clock.m_state; }
};

// The installed clock, kept alive for the caller's wait.
std::shared_ptr<const Clock> CurrentClockShared();

// Blocks until take() returns true or the time-out passes on the installed clock. take() locks
// the objects waited for itself and may consume what it finds; the caller has put waiter on
// their lists before, so that every change after its first look wakes it. True when take()
// succeeded.
bool WaitUntilReady(Waiter& waiter, DWORD milliseconds, const std::function<bool()>& take);

}  // namespace win::detail
