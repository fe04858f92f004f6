/*
 * Keeps one process-wide current clock, from which tick counts and sleeps take their time. It
 * starts as a steady real clock and can be swapped while other threads read it, because the slot's
 * mutex covers the exchange. A manual clock moves only when advanced, and advancing it also wakes
 * the timed waits whose deadline has been reached. The local calendar time stays apart from this
 * and is read from the system clock even when another clock is installed.
 */
#include "win/clock.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "waits.h"

namespace win {

namespace {

class RealClock : public Clock {
 public:
  std::uint64_t NowMs() const override {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  }
};

struct ClockSlot {
  std::mutex mutex;
  std::shared_ptr<const Clock> current = std::make_shared<RealClock>();
  // CurrentClock() hands out plain references, so a replaced clock must outlive its callers.
  std::vector<std::shared_ptr<const Clock>> retired;
};

// Allocated once and never deleted, so threads still running while the process exits can go on
// using the mutex and the clock.
ClockSlot& Slot() {
  static auto* slot = new ClockSlot;
  return *slot;
}

}  // namespace

namespace detail {

std::shared_ptr<const Clock> CurrentClockShared() {
  ClockSlot& slot = Slot();
  std::lock_guard guard(slot.mutex);
  return slot.current;
}

}  // namespace detail

const Clock& CurrentClock() { return *detail::CurrentClockShared(); }

// A null clock brings back a real one. Each call adds the replaced clock to the retired list,
// which is never emptied.
void InstallClock(std::shared_ptr<Clock> clock) {
  ClockSlot& slot = Slot();
  std::lock_guard guard(slot.mutex);
  slot.retired.push_back(slot.current);
  if (clock)
    slot.current = std::move(clock);
  else
    slot.current = std::make_shared<RealClock>();
}

ManualClock::ManualClock(std::uint64_t startMs) : m_state(std::make_shared<ManualClockState>()) {
  m_state->nowMs.store(startMs);
}

std::uint64_t ManualClock::NowMs() const { return m_state->nowMs.load(); }

void ManualClock::Advance(std::uint64_t ms) {
  std::lock_guard guard(m_state->lock);
  // fetch_add returns the time before the step, hence the second addition. From 1000, advancing by
  // 500 gives 1500: a wait due at 1500 is woken and removed, one due at 1501 stays.
  const std::uint64_t now = m_state->nowMs.fetch_add(ms) + ms;
  std::erase_if(m_state->waits, [now](const ManualClockState::TimedWait& wait) {
    if (wait.deadlineMs > now) return false;
    wait.waiter->Wake();
    return true;
  });
}

std::size_t ManualClock::Waiters() const {
  std::lock_guard guard(m_state->lock);
  return m_state->waits.size();
}

// The bound runs in real time, since this clock stands still while a test waits for its threads to
// block. Returns false if fewer than n waits are registered by then.
bool ManualClock::WaitForWaiters(std::size_t n, DWORD realMs) const {
  std::unique_lock lock(m_state->lock);
  return m_state->waitAdded.wait_for(lock, std::chrono::milliseconds(realMs),
                                     [&] { return m_state->waits.size() >= n; });
}

}  // namespace win

// The cast keeps the low 32 bits, so the count wraps to 0 after about 49.7 days; subtract ticks as
// unsigned values to measure across the wrap.
DWORD GetTickCount() { return static_cast<DWORD>(win::CurrentClock().NowMs()); }

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  win::detail::Waiter waiter;
  // The condition is never true, so only the time-out can complete the sleep.
  win::detail::WaitUntilReady(waiter, milliseconds, [] { return false; });
}

void GetLocalTime(SYSTEMTIME* time) {
  if (!time) return;
  const auto now = std::chrono::system_clock::now();
  const auto sinceEpoch = now.time_since_epoch();
  const std::time_t seconds = static_cast<std::time_t>(
      std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count());
  // Taken from the same reading as the seconds, so both parts belong to one instant.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  time->wYear = static_cast<WORD>(local.tm_year + 1900);
  time->wMonth = static_cast<WORD>(local.tm_mon + 1);
  time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
  time->wDay = static_cast<WORD>(local.tm_mday);
  time->wHour = static_cast<WORD>(local.tm_hour);
  time->wMinute = static_cast<WORD>(local.tm_min);
  time->wSecond = static_cast<WORD>(local.tm_sec);
  time->wMilliseconds = static_cast<WORD>(ms);
}
