#pragma once
// Events, waits and recursive critical sections with Windows semantics.
#include <memory>

#include "win/types.h"

inline constexpr DWORD WAIT_OBJECT_0 = 0x00000000u;
inline constexpr DWORD WAIT_ABANDONED_0 = 0x00000080u;
inline constexpr DWORD WAIT_TIMEOUT = 0x00000102u;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

namespace win {

// A manual-reset event stays signalled until Reset; an auto-reset event releases exactly one
// waiter and clears itself. Waits take their time-outs from win::Clock, so a test clock can
// expire them without real waiting.
class Event {
 public:
  Event(bool manualReset, bool initialState);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;  // peek without consuming an auto-reset signal

  struct State;
  State& state() const { return *m_state; }

 private:
  std::unique_ptr<State> m_state;
};

}  // namespace win

// Windows-named operations on events. A null event makes the call fail (FALSE or WAIT_FAILED).
BOOL SetEvent(win::Event* event);
BOOL ResetEvent(win::Event* event);
DWORD WaitForSingleObject(win::Event* event, DWORD milliseconds);
// Waits for any (lowest signalled index wins: WAIT_OBJECT_0 + index) or for all of count events.
DWORD WaitForMultipleObjects(DWORD count, win::Event* const* events, BOOL waitAll,
                             DWORD milliseconds);

namespace win {

// Recursive mutual exclusion, like CRITICAL_SECTION.
class CriticalSection {
 public:
  CriticalSection();
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Lock();
  bool TryLock();
  void Unlock();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// Holds a critical section for the life of the scope.
class ScopedLock {
 public:
  explicit ScopedLock(CriticalSection& section) : m_section(section) { m_section.Lock(); }
  ~ScopedLock() { m_section.Unlock(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  CriticalSection& m_section;
};

}  // namespace win
