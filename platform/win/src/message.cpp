/*
 * Gives threads Win32-style message queues. A process-wide table maps thread ids to shared queues;
 * posting appends to the target's queue and wakes its waiters, and a reader takes messages oldest
 * first. A queue comes from CreateQueue or appears when its own thread first reads, while posting
 * to an id without one fails. The table's lock and a queue's lock are taken one after the other,
 * never nested, and the shared_ptr keeps a queue alive for a caller that found it just before its
 * removal.
 */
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
  std::mutex lock;  // the two below
  std::deque<MSG> messages;
  win::detail::WaiterList waiters;
};

// Every live queue by thread id. Its lock is held only to find, add or remove a queue, never
// while a queue's own lock is taken.
struct QueueTable {
  std::mutex lock;
  std::unordered_map<DWORD, std::shared_ptr<Queue>> queues;
};

QueueTable& Queues() {
  // Never destroyed: threads may still post while statics are torn down at exit.
  static auto* table = new QueueTable;
  return *table;
}

std::shared_ptr<Queue> FindQueue(DWORD threadId) {
  QueueTable& table = Queues();
  std::lock_guard guard(table.lock);
  auto it = table.queues.find(threadId);
  return it == table.queues.end() ? nullptr : it->second;
}

// Removes a lazily created queue when its thread ends.
struct QueueOwner {
  DWORD threadId = 0;
  ~QueueOwner() {
    if (threadId != 0) win::detail::RemoveQueue(threadId);
  }
};

thread_local QueueOwner t_queueOwner;

std::shared_ptr<Queue> OwnQueue() {
  const DWORD id = GetCurrentThreadId();
  QueueTable& table = Queues();
  std::lock_guard guard(table.lock);
  auto it = table.queues.find(id);
  if (it != table.queues.end()) return it->second;
  auto queue = std::make_shared<Queue>();
  table.queues.emplace(id, queue);
  // Touching the thread_local arms its destructor, so a queue made here goes when the thread ends;
  // one made by CreateQueue returned above and waits for a RemoveQueue call.
  t_queueOwner.threadId = id;
  return queue;
}

// Moves the oldest message to msg; the queue's lock is held.
bool TakeFront(Queue& queue, MSG* msg) {
  if (queue.messages.empty()) return false;
  *msg = queue.messages.front();
  queue.messages.pop_front();
  return true;
}

BOOL TakeMessage(MSG* msg, DWORD milliseconds) {
  const std::shared_ptr<Queue> queue = OwnQueue();
  win::detail::Waiter waiter;
  {
    std::lock_guard guard(queue->lock);
    if (TakeFront(*queue, msg)) return TRUE;
    if (milliseconds == 0) return FALSE;
    // Added under the same lock that found the queue empty, so a message posted before the wait
    // begins still wakes this waiter.
    queue->waiters.Add(&waiter);
  }
  const bool got = win::detail::WaitUntilReady(waiter, milliseconds, [&] {
    std::lock_guard guard(queue->lock);
    return TakeFront(*queue, msg);
  });
  // The waiter lives on this stack frame, so it must leave the list before the function returns.
  std::lock_guard guard(queue->lock);
  queue->waiters.Remove(&waiter);
  return got ? TRUE : FALSE;
}

}  // namespace

namespace win::detail {

bool CreateQueue(DWORD threadId) {
  QueueTable& table = Queues();
  std::lock_guard guard(table.lock);
  return table.queues.emplace(threadId, std::make_shared<Queue>()).second;
}

void RemoveQueue(DWORD threadId) {
  // Declared before the guard and so destroyed after it: if this is the last owner, the queue is
  // freed with the table unlocked.
  std::shared_ptr<Queue> removed;
  QueueTable& table = Queues();
  std::lock_guard guard(table.lock);
  auto it = table.queues.find(threadId);
  if (it == table.queues.end()) return;
  removed = std::move(it->second);
  table.queues.erase(it);
}

}  // namespace win::detail

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = GetTickCount();
  const std::shared_ptr<Queue> queue = FindQueue(threadId);
  if (!queue) return FALSE;
  std::lock_guard guard(queue->lock);
  queue->messages.push_back(msg);
  queue->waiters.WakeAll();
  return TRUE;
}

BOOL GetMessage(MSG* msg) {
  if (!msg) return FALSE;
  TakeMessage(msg, INFINITE);
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

// TRUE covers WM_QUIT as well, unlike GetMessage, so callers must look at msg->message themselves.
BOOL GetMessageTimeout(MSG* msg, DWORD milliseconds) {
  if (!msg) return FALSE;
  return TakeMessage(msg, milliseconds);
}

BOOL PeekMessage(MSG* msg, UINT removeFlag) {
  if (!msg) return FALSE;
  const std::shared_ptr<Queue> queue = OwnQueue();
  std::lock_guard guard(queue->lock);
  if (queue->messages.empty()) return FALSE;
  *msg = queue->messages.front();
  if (removeFlag & PM_REMOVE) queue->messages.pop_front();
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  // Posting fails for a thread that has no queue yet, so make one first.
  OwnQueue();
  PostThreadMessage(GetCurrentThreadId(), WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}
