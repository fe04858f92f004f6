#include "waits.h"

#include <algorithm>
#include <chrono>

namespace win::detail {

std::mutex& SyncMutex() {
  // Never destroyed: threads may still wait while statics are torn down at exit.
  static auto* mutex = new std::mutex;
  return *mutex;
}

void WaiterList::Remove(Waiter* waiter) {
  auto it = std::find(m_waiters.begin(), m_waiters.end(), waiter);
  if (it != m_waiters.end()) m_waiters.erase(it);
}

void WaiterList::WakeAll() const {
  for (Waiter* waiter : m_waiters) waiter->cv.notify_one();
}

namespace {

bool WaitOnManualClock(std::unique_lock<std::mutex>& lock, Waiter& waiter, DWORD milliseconds,
                       const std::function<bool()>& ready, ManualClockState& clock) {
  const std::uint64_t deadline = clock.nowMs.load() + milliseconds;
  clock.waits.push_back({&waiter, deadline});
  clock.waitAdded.notify_all();
  bool done = false;
  for (;;) {
    if (ready()) {
      done = true;
      break;
    }
    if (clock.nowMs.load() >= deadline) break;
    waiter.cv.wait(lock);
  }
  std::erase_if(clock.waits, [&](const ManualClockState::TimedWait& wait) { return wait.waiter == &waiter; });
  return done;
}

bool WaitOnRealClock(std::unique_lock<std::mutex>& lock, Waiter& waiter, DWORD milliseconds,
                     const std::function<bool()>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!ready()) {
    if (waiter.cv.wait_until(lock, deadline) == std::cv_status::timeout) return ready();
  }
  return true;
}

}  // namespace

bool WaitUntilReady(std::unique_lock<std::mutex>& lock, Waiter& waiter, DWORD milliseconds,
                    const std::function<bool()>& ready) {
  if (ready()) return true;
  if (milliseconds == 0) return false;
  if (milliseconds == INFINITE) {
    do {
      waiter.cv.wait(lock);
    } while (!ready());
    return true;
  }
  // The clock is held for the whole wait, so a test may swap clocks while this thread waits.
  const std::shared_ptr<const Clock> clock = CurrentClockShared();
  if (clock->IsManual()) {
    if (const auto* manual = dynamic_cast<const ManualClock*>(clock.get()))
      return WaitOnManualClock(lock, waiter, milliseconds, ready, ManualClockAccess::State(*manual));
  }
  return WaitOnRealClock(lock, waiter, milliseconds, ready);
}

}  // namespace win::detail
