#pragma once
// Time: tick counts, sleeping, local time, and a clock that tests can replace so that long
// time-outs (50 s silence, 10 s keep-alive, 120 s downloads) pass without real waiting.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "win/types.h"

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;  // 0 = Sunday
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

DWORD GetTickCount();
void Sleep(DWORD milliseconds);
void GetLocalTime(SYSTEMTIME* time);

namespace win {

namespace detail {
struct ManualClockAccess;
}

// Monotonic milliseconds. The real clock follows steady_clock; a ManualClock only moves when
// a test advances it, and every wait with a time-out (events, messages, Sleep) measures its
// deadline on the installed clock.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint64_t NowMs() const = 0;
  virtual bool IsManual() const { return false; }
};

class ManualClock : public Clock {
 public:
  explicit ManualClock(std::uint64_t startMs = 1000);
  std::uint64_t NowMs() const override;
  bool IsManual() const override { return true; }
  // Moves time forward and wakes every wait whose deadline has passed.
  void Advance(std::uint64_t ms);
  // How many threads are in a timed wait on this clock whose deadline has not yet passed.
  std::size_t Waiters() const;
  // Waits in real time, at most realMs, until at least n threads are in a timed wait on this
  // clock, so that a test advances only once the code under test is waiting. True when they are.
  bool WaitForWaiters(std::size_t n, DWORD realMs) const;

 private:
  friend struct detail::ManualClockAccess;
  std::shared_ptr<struct ManualClockState> m_state;
};

// The clock in use (the real one unless a test installed another).
const Clock& CurrentClock();
// Installs a clock for the whole process; nullptr restores the real clock.
void InstallClock(std::shared_ptr<Clock> clock);

}  // namespace win
