#include "link/event_thread.h"

#include <atomic>

namespace {

std::atomic<bool> gClaimed{false};
thread_local bool tHolder = false;

}  // namespace

KSPEventThreadClaim::KSPEventThreadClaim() {
  if (tHolder) return;
  bool expected = false;
  // Acquire: what the last holder did to the copies happened before this thread reads them.
  if (gClaimed.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
    m_bHeld = true;
    tHolder = true;
  }
}

KSPEventThreadClaim::~KSPEventThreadClaim() {
  if (!m_bHeld) return;
  tHolder = false;
  gClaimed.store(false, std::memory_order_release);
}

bool KSPEventThreadClaim::OnThisThread() { return tHolder; }
