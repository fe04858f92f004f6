/*
 * Keeps a list of process ids under one lock and polls each with a non-blocking waitpid. The flag
 * that says a worker is polling changes only under that lock, so a newly added id is either seen
 * by the running worker or makes Add start another.
 */
#include "child_reaper.h"

#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "win/thread.h"

namespace console_detail {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(100);
constexpr DWORD kStopWaitMs = 1000;

class ChildReaper {
 public:
  ~ChildReaper() {
    if (!m_thread) return;
    m_thread->RequestStop();
    m_wake.notify_all();
    m_thread->Join(kStopWaitMs);
  }

  void Add(pid_t pid) {
    std::lock_guard l(m_lock);
    m_children.push_back(pid);
    if (m_bWaiting) return;
    // The previous thread has left its loop (no child was left): it only has to return.
    if (m_thread) m_thread->Join(kStopWaitMs);
    m_thread = std::make_unique<win::Thread>();
    // Run needs m_lock, still held here, so it cannot clear the flag before this assignment.
    m_bWaiting = m_thread->Start([this](std::stop_token stop) { return Run(stop); });
  }

 private:
  DWORD Run(std::stop_token stop) {
    std::unique_lock l(m_lock);
    while (!stop.stop_requested()) {
      // Zero means the child still runs. An error (-1) drops the id too, so it is not polled
      // forever.
      std::erase_if(m_children, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
      if (m_children.empty()) break;
      m_wake.wait_for(l, stop, kPollInterval, [] { return false; });
    }
    m_bWaiting = false;
    return 0;
  }

  std::mutex m_lock;
  std::condition_variable_any m_wake;
  std::vector<pid_t> m_children;
  bool m_bWaiting = false;
  std::unique_ptr<win::Thread> m_thread;
};

}  // namespace

void ReapWhenEnded(pid_t pid) {
  static ChildReaper reaper;
  reaper.Add(pid);
}

}  // namespace console_detail
