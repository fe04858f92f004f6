#pragma once
// Process-wide state of the link to the exchange, shared by the link threads, the supervisor
// and the provider's entry points.
#include <atomic>
#include <memory>
#include <mutex>

#include "link/socket.h"
#include "win/sync.h"

// Set while the link is usable (manual reset).
extern win::Event gEventLinkAvailable;
// Set by the silence watchdog when the link is lost (automatic reset).
extern win::Event gEventLinkFail;
extern std::atomic<int> gbLinkUp;
extern std::atomic<int> gbDownloadDone;
// The link socket, null when there is none. Every user takes its own reference first
// (auto socket = gpTSPSocket.load()), so the object outlives a receive that a close wakes.
// Guarded by a mutex rather than std::atomic<std::shared_ptr>: libstdc++ 12 unlocks that one's
// load with relaxed order, so a load is not ordered before the next store.
class KSPSocketSlot {
 public:
  std::shared_ptr<TSPSocket> load() const {
    std::lock_guard lock(m_lock);
    return m_pSocket;
  }
  void store(std::shared_ptr<TSPSocket> socket) { exchange(std::move(socket)); }
  std::shared_ptr<TSPSocket> exchange(std::shared_ptr<TSPSocket> socket) {
    std::lock_guard lock(m_lock);
    m_pSocket.swap(socket);
    return socket;
  }

 private:
  mutable std::mutex m_lock;
  std::shared_ptr<TSPSocket> m_pSocket;
};
extern KSPSocketSlot gpTSPSocket;

// Resets the link socket's connection and lets go of it (gpTSPSocket becomes null).
void KSPCloseLinkSocket();
