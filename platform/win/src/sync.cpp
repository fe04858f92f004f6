/*
 * Provides events that threads can wait on, singly or in groups, and a lock that its owner may
 * take again. Set marks an event signalled and wakes its waiters, but it does not hand the signal
 * over: each woken wait runs TakeSignals under the locks of all its events and may find the signal
 * gone. The flag and the waiter list of an event share one mutex, so checking and registering form
 * one step.
 */
#include "win/sync.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "waits.h"

namespace win {

struct Event::State {
  State(bool manual, bool initial) : manualReset(manual), signalled(initial) {}
  const bool manualReset;
  std::mutex lock;  // the two below
  bool signalled;
  detail::WaiterList waiters;
};

Event::Event(bool manualReset, bool initialState)
    : m_state(std::make_unique<State>(manualReset, initialState)) {}

// Defined where State is complete, which unique_ptr needs in order to delete it.
Event::~Event() = default;

void Event::Set() {
  std::lock_guard guard(m_state->lock);
  m_state->signalled = true;
  // Every waiter looks again under the lock; the first to see an auto-reset signal takes it.
  m_state->waiters.WakeAll();
}

void Event::Reset() {
  std::lock_guard guard(m_state->lock);
  m_state->signalled = false;
}

// Only looks: an auto-reset signal stays for a waiter to take.
bool Event::IsSet() const {
  std::lock_guard guard(m_state->lock);
  return m_state->signalled;
}

struct CriticalSection::Impl {
  // Recursive, so the owning thread can lock again, and must unlock as many times before another
  // thread gets in.
  std::recursive_mutex mutex;
};

CriticalSection::CriticalSection() : m_impl(std::make_unique<Impl>()) {}
CriticalSection::~CriticalSection() = default;
void CriticalSection::Lock() { m_impl->mutex.lock(); }
bool CriticalSection::TryLock() { return m_impl->mutex.try_lock(); }
void CriticalSection::Unlock() { m_impl->mutex.unlock(); }

}  // namespace win

BOOL SetEvent(win::Event* event) {
  if (!event) return FALSE;
  event->Set();
  return TRUE;
}

BOOL ResetEvent(win::Event* event) {
  if (!event) return FALSE;
  event->Reset();
  return TRUE;
}

DWORD WaitForSingleObject(win::Event* event, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &event, FALSE, milliseconds);
}

namespace {

// The locks of the events of one wait, each once, always taken in address order so that two
// waits on overlapping sets never deadlock.
class EventLocks {
 public:
  EventLocks(DWORD count, win::Event* const* events) {
    for (DWORD i = 0; i < count; ++i) m_locks[i] = &events[i]->state().lock;
    // The same event may be passed twice, and locking its std::mutex twice from one thread is
    // undefined; sorting puts equal addresses together for unique to drop.
    std::sort(m_locks.begin(), m_locks.begin() + count);
    m_count =
        static_cast<DWORD>(std::unique(m_locks.begin(), m_locks.begin() + count) - m_locks.begin());
  }
  void lock() {
    for (DWORD i = 0; i < m_count; ++i) m_locks[i]->lock();
  }
  void unlock() {
    for (DWORD i = m_count; i > 0; --i) m_locks[i - 1]->unlock();
  }

 private:
  std::array<std::mutex*, MAXIMUM_WAIT_OBJECTS> m_locks{};
  DWORD m_count = 0;
};

// Takes what the wait is for if it is there now; called with every event's lock held.
bool TakeSignals(DWORD count, win::Event* const* events, bool waitAll, DWORD& index) {
  // Two passes, so that no auto-reset signal is used up unless every event is signalled.
  if (waitAll) {
    for (DWORD i = 0; i < count; ++i)
      if (!events[i]->state().signalled) return false;
    for (DWORD i = 0; i < count; ++i)
      if (!events[i]->state().manualReset) events[i]->state().signalled = false;
    index = 0;
    return true;
  }
  // The lowest signalled index wins and only that event is reset: with events 1 and 2 signalled,
  // index becomes 1 and event 2 keeps its signal.
  for (DWORD i = 0; i < count; ++i) {
    win::Event::State& state = events[i]->state();
    if (state.signalled) {
      if (!state.manualReset) state.signalled = false;
      index = i;
      return true;
    }
  }
  return false;
}

}  // namespace

DWORD WaitForMultipleObjects(DWORD count, win::Event* const* events, BOOL waitAll,
                             DWORD milliseconds) {
  if (!events || count == 0 || count > MAXIMUM_WAIT_OBJECTS) return WAIT_FAILED;
  for (DWORD i = 0; i < count; ++i)
    if (!events[i]) return WAIT_FAILED;

  EventLocks locks(count, events);
  DWORD index = 0;
  const bool all = waitAll != FALSE;
  win::detail::Waiter waiter;
  {
    std::lock_guard guard(locks);
    if (TakeSignals(count, events, all, index)) return WAIT_OBJECT_0 + index;
    if (milliseconds == 0) return WAIT_TIMEOUT;
    // Registered under the same locks as the failed check, so a Set cannot slip in between
    // unnoticed.
    for (DWORD i = 0; i < count; ++i) events[i]->state().waiters.Add(&waiter);
  }
  const bool signalled = win::detail::WaitUntilReady(waiter, milliseconds, [&] {
    std::lock_guard guard(locks);
    return TakeSignals(count, events, all, index);
  });
  // The waiter lives on this stack, so it has to leave each list before the return, after a
  // timeout too.
  std::lock_guard guard(locks);
  for (DWORD i = 0; i < count; ++i) events[i]->state().waiters.Remove(&waiter);
  return signalled ? WAIT_OBJECT_0 + index : WAIT_TIMEOUT;
}
