#include "win/message.h"

#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "thread_state.h"
#include "waits.h"
#include "win/clock.h"
#include "win/thread.h"

namespace {

struct Queue {
  std::deque<MSG> messages;
  win::detail::WaiterList waiters;
};

// Every live queue by thread id; used under SyncMutex.
std::unordered_map<DWORD, std::shared_ptr<Queue>>& Queues() {
  static auto* queues = new std::unordered_map<DWORD, std::shared_ptr<Queue>>;
  return *queues;
}

// Removes a lazily created queue when its thread ends.
struct QueueOwner {
  DWORD threadId = 0;
  ~QueueOwner() {
    if (threadId != 0) win::detail::RemoveQueue(threadId);
  }
};

thread_local QueueOwner t_queueOwner;

std::shared_ptr<Queue> OwnQueueLocked() {
  const DWORD id = GetCurrentThreadId();
  auto& queues = Queues();
  auto it = queues.find(id);
  if (it != queues.end()) return it->second;
  auto queue = std::make_shared<Queue>();
  queues.emplace(id, queue);
  t_queueOwner.threadId = id;
  return queue;
}

BOOL TakeMessage(MSG* msg, DWORD milliseconds) {
  std::unique_lock lock(win::detail::SyncMutex());
  const std::shared_ptr<Queue> queue = OwnQueueLocked();
  auto take = [&] {
    if (queue->messages.empty()) return false;
    *msg = queue->messages.front();
    queue->messages.pop_front();
    return true;
  };
  if (take()) return TRUE;
  win::detail::Waiter waiter;
  queue->waiters.Add(&waiter);
  const bool got = win::detail::WaitUntilReady(lock, waiter, milliseconds, take);
  queue->waiters.Remove(&waiter);
  return got ? TRUE : FALSE;
}

}  // namespace

namespace win::detail {

bool CreateQueue(DWORD threadId) {
  std::lock_guard guard(SyncMutex());
  return Queues().emplace(threadId, std::make_shared<Queue>()).second;
}

void RemoveQueue(DWORD threadId) {
  std::lock_guard guard(SyncMutex());
  Queues().erase(threadId);
}

}  // namespace win::detail

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = GetTickCount();
  std::lock_guard guard(win::detail::SyncMutex());
  auto& queues = Queues();
  auto it = queues.find(threadId);
  if (it == queues.end()) return FALSE;
  it->second->messages.push_back(msg);
  it->second->waiters.WakeAll();
  return TRUE;
}

BOOL GetMessage(MSG* msg) {
  if (!msg) return FALSE;
  TakeMessage(msg, INFINITE);
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL GetMessageTimeout(MSG* msg, DWORD milliseconds) {
  if (!msg) return FALSE;
  return TakeMessage(msg, milliseconds);
}

BOOL PeekMessage(MSG* msg, UINT removeFlag) {
  if (!msg) return FALSE;
  std::lock_guard guard(win::detail::SyncMutex());
  const std::shared_ptr<Queue> queue = OwnQueueLocked();
  if (queue->messages.empty()) return FALSE;
  *msg = queue->messages.front();
  if (removeFlag & PM_REMOVE) queue->messages.pop_front();
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  {
    std::lock_guard guard(win::detail::SyncMutex());
    OwnQueueLocked();
  }
  PostThreadMessage(GetCurrentThreadId(), WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}
