/*
 * Runs a caller's function on its own std::thread and keeps the state of the run in an Impl shared
 * by the Thread object and the running lambda, so the state outlives the object when the thread is
 * detached. Start numbers the thread, makes its queue and launches it; the lambda adopts the
 * number, runs the body and publishes the exit code under Impl's mutex. RequestStop, Join and the
 * destructor meet the lambda through that mutex, and the latter two also wait on endedCv.
 */
#include "win/thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "thread_state.h"
#include "win/message.h"

namespace {

thread_local DWORD t_threadId = 0;

}  // namespace

namespace win::detail {

DWORD NewThreadId() {
  static std::atomic<DWORD> next{1};
  DWORD id = next.fetch_add(1);
  if (id == 0) id = next.fetch_add(1);  // 0 means "no thread"; skip it after a wrap
  return id;
}

void AdoptThreadId(DWORD id) { t_threadId = id; }

}  // namespace win::detail

DWORD GetCurrentThreadId() {
  // A thread that Start did not launch gets its number on its first call here and keeps it.
  if (t_threadId == 0) t_threadId = win::detail::NewThreadId();
  return t_threadId;
}

namespace win {

struct Thread::Impl {
  mutable std::mutex mutex;
  std::condition_variable endedCv;
  std::thread thread;
  std::stop_source stop;
  DWORD id = 0;
  DWORD exitCode = 0;
  bool started = false;
  bool ended = false;
};

Thread::Thread() : m_impl(std::make_shared<Impl>()) {}

Thread::~Thread() {
  RequestStop();
  std::unique_lock lock(m_impl->mutex);
  if (!m_impl->thread.joinable()) return;
  // A body may own its own Thread object and destroy it on the way out.
  if (m_impl->thread.get_id() == std::this_thread::get_id()) {
    m_impl->thread.detach();
    return;
  }
  // The wait gives up the mutex so that the lambda can set ended. Joining straight away with the
  // mutex held would deadlock.
  m_impl->endedCv.wait(lock, [&] { return m_impl->ended; });
  m_impl->thread.join();
}

bool Thread::Start(Body body) {
  if (!body) return false;
  std::unique_lock lock(m_impl->mutex);
  if (m_impl->started && !m_impl->ended) return false;
  if (m_impl->thread.joinable()) m_impl->thread.join();  // the previous run has ended

  const DWORD id = detail::NewThreadId();
  // Number and queue exist before the thread does, so a message posted right after Start has a
  // queue to go to.
  detail::CreateQueue(id);
  m_impl->stop = std::stop_source();
  m_impl->id = id;
  m_impl->exitCode = STILL_ACTIVE;
  m_impl->started = true;
  m_impl->ended = false;
  try {
    // The mutex stays held until Start returns, so even a body that ends at once cannot set ended
    // before thread is assigned.
    m_impl->thread =
        std::thread([impl = m_impl, body = std::move(body), token = m_impl->stop.get_token(), id] {
          detail::AdoptThreadId(id);
          const DWORD exitCode = body(token);
          detail::RemoveQueue(id);
          {
            std::lock_guard guard(impl->mutex);
            impl->exitCode = exitCode;
            impl->ended = true;
          }
          impl->endedCv.notify_all();
        });
  } catch (const std::system_error&) {
    detail::RemoveQueue(id);
    m_impl->started = false;
    m_impl->exitCode = 0;
    m_impl->id = 0;
    return false;
  }
  return true;
}

void Thread::RequestStop() {
  DWORD id = 0;
  {
    std::lock_guard guard(m_impl->mutex);
    if (!m_impl->started || m_impl->ended) return;
    m_impl->stop.request_stop();
    id = m_impl->id;
  }
  // The stop token serves a body that polls it, WM_QUIT one that sits in a message loop.
  PostThreadMessage(id, WM_QUIT, 0, 0);
}

bool Thread::Join(DWORD milliseconds) {
  std::unique_lock lock(m_impl->mutex);
  if (!m_impl->started) return true;
  // Real time: a join bounds shutdown, and must not hang on a test's stopped clock.
  auto ended = [&] { return m_impl->ended; };
  if (milliseconds == INFINITE)
    m_impl->endedCv.wait(lock, ended);
  else if (!m_impl->endedCv.wait_for(lock, std::chrono::milliseconds(milliseconds), ended))
    return false;
  if (m_impl->thread.joinable() && m_impl->thread.get_id() != std::this_thread::get_id())
    m_impl->thread.join();
  return true;
}

bool Thread::IsRunning() const {
  std::lock_guard guard(m_impl->mutex);
  return m_impl->started && !m_impl->ended;
}

DWORD Thread::ThreadId() const {
  std::lock_guard guard(m_impl->mutex);
  return m_impl->id;
}

DWORD Thread::ExitCode() const {
  std::lock_guard guard(m_impl->mutex);
  return m_impl->started && !m_impl->ended ? STILL_ACTIVE : m_impl->exitCode;
}

}  // namespace win
