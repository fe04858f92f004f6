#include "win/sync.h"

#include <mutex>

#include "waits.h"

namespace win {

struct Event::State {
  bool manualReset;
  bool signalled;
  detail::WaiterList waiters;  // under SyncMutex, like the fields above
};

Event::Event(bool manualReset, bool initialState)
    : m_state(new State{manualReset, initialState, {}}) {}

Event::~Event() = default;

void Event::Set() {
  std::lock_guard guard(detail::SyncMutex());
  m_state->signalled = true;
  // Every waiter rechecks under the lock; the first to see an auto-reset signal takes it.
  m_state->waiters.WakeAll();
}

void Event::Reset() {
  std::lock_guard guard(detail::SyncMutex());
  m_state->signalled = false;
}

bool Event::IsSet() const {
  std::lock_guard guard(detail::SyncMutex());
  return m_state->signalled;
}

struct CriticalSection::Impl {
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

// Takes what the wait is for if it is there now; called under SyncMutex.
bool TakeSignals(DWORD count, win::Event* const* events, bool waitAll, DWORD& index) {
  if (waitAll) {
    for (DWORD i = 0; i < count; ++i)
      if (!events[i]->state().signalled) return false;
    for (DWORD i = 0; i < count; ++i)
      if (!events[i]->state().manualReset) events[i]->state().signalled = false;
    index = 0;
    return true;
  }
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

DWORD WaitForMultipleObjects(DWORD count, win::Event* const* events, BOOL waitAll, DWORD milliseconds) {
  if (!events || count == 0 || count > MAXIMUM_WAIT_OBJECTS) return WAIT_FAILED;
  for (DWORD i = 0; i < count; ++i)
    if (!events[i]) return WAIT_FAILED;

  std::unique_lock lock(win::detail::SyncMutex());
  DWORD index = 0;
  const bool all = waitAll != FALSE;
  if (TakeSignals(count, events, all, index)) return WAIT_OBJECT_0 + index;
  if (milliseconds == 0) return WAIT_TIMEOUT;

  win::detail::Waiter waiter;
  for (DWORD i = 0; i < count; ++i) events[i]->state().waiters.Add(&waiter);
  const bool signalled = win::detail::WaitUntilReady(
      lock, waiter, milliseconds, [&] { return TakeSignals(count, events, all, index); });
  for (DWORD i = 0; i < count; ++i) events[i]->state().waiters.Remove(&waiter);
  return signalled ? WAIT_OBJECT_0 + index : WAIT_TIMEOUT;
}
