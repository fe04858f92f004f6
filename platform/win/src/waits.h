#pragma once
// The one lock under which events, message queues and the manual clock change state, so that a
// wait on several objects sees them all at one instant, and the blocking wait built on it.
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

std::mutex& SyncMutex();

// One blocked thread; whoever changes what it waits for wakes it.
struct Waiter {
  std::condition_variable cv;
};

// The threads blocked on one object. Used only under SyncMutex.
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
  std::vector<TimedWait> waits;         // under SyncMutex
  std::condition_variable waitAdded;    // with SyncMutex
};

}  // namespace win

namespace win::detail {

struct ManualClockAccess {
  static ManualClockState& State(const ManualClock& clock) { return *clock.m_state; }
};

// The installed clock, kept alive for the caller's wait.
std::shared_ptr<const Clock> CurrentClockShared();

// Blocks with SyncMutex held (released while asleep) until ready() returns true or the time-out
// passes on the installed clock. ready() runs under the lock and may consume what it finds.
// True when ready() succeeded.
bool WaitUntilReady(std::unique_lock<std::mutex>& lock, Waiter& waiter, DWORD milliseconds,
                    const std::function<bool()>& ready);

}  // namespace win::detail
