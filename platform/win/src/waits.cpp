/*
 * Puts a thread to sleep until a condition holds or a time-out passes, on real or manual time.
 * WaitUntilReady tries take, sleeps on the Waiter and tries again, since a wake only says that
 * something may have changed. Waiter keeps the wake as a flag under its own lock.
 */
#include "waits.h"

#include <algorithm>
#include <chrono>

namespace win::detail {

void Waiter::Wake() {
  std::lock_guard guard(m_lock);
  m_bWoken = true;
  m_cv.notify_one();
}

bool Waiter::Sleep() {
  std::unique_lock lock(m_lock);
  m_cv.wait(lock, [this] { return m_bWoken; });
  m_bWoken = false;
  return true;
}

bool Waiter::SleepUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(m_lock);
  const bool woken = m_cv.wait_until(lock, deadline, [this] { return m_bWoken; });
  m_bWoken = false;
  return woken;
}

void WaiterList::Remove(Waiter* waiter) {
  auto it = std::find(m_waiters.begin(), m_waiters.end(), waiter);
  if (it != m_waiters.end()) m_waiters.erase(it);
}

void WaiterList::WakeAll() const {
  for (Waiter* waiter : m_waiters) waiter->Wake();
}

namespace {

bool WaitOnManualClock(Waiter& waiter, DWORD milliseconds, const std::function<bool()>& take,
                       ManualClockState& clock) {
  // At 1000 ms a wait of 250 ends at 1250. The wait is listed before the clock is first checked,
  // so an advance is either seen by that check or finds the wait listed.
  const std::uint64_t deadline = clock.nowMs.load() + milliseconds;
  {
    std::lock_guard guard(clock.lock);
    clock.waits.push_back({&waiter, deadline});
    clock.waitAdded.notify_all();
  }
  bool done = false;
  for (;;) {
    if (take()) {
      done = true;
      break;
    }
    if (clock.nowMs.load() >= deadline) break;
    waiter.Sleep();
  }
  // The entry points at the caller's Waiter, so it must be gone before this returns.
  std::lock_guard guard(clock.lock);
  std::erase_if(clock.waits,
                [&](const ManualClockState::TimedWait& wait) { return wait.waiter == &waiter; });
  return done;
}

}  // namespace

bool WaitUntilReady(Waiter& waiter, DWORD milliseconds, const std::function<bool()>& take) {
  if (take()) return true;
  if (milliseconds == 0) return false;
  if (milliseconds == INFINITE) {
    do {
      waiter.Sleep();
    } while (!take());
    return true;
  }
  // The clock is held for the whole wait, so a test may swap clocks while this thread waits.
  const std::shared_ptr<const Clock> clock = CurrentClockShared();
  if (clock->IsManual()) {
    if (const auto* manual = dynamic_cast<const ManualClock*>(clock.get()))
      return WaitOnManualClock(waiter, milliseconds, take, ManualClockAccess::State(*manual));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    const bool woken = waiter.SleepUntil(deadline);
    // Looks once more even after a time-out, so a change that arrives at the deadline still
    // counts.
    if (take()) return true;
    if (!woken) return false;
  }
}

}  // namespace win::detail
