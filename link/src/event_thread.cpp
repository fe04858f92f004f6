#include "link/event_thread.h"

std::atomic<bool> KSPEventThreadClaim::s_bClaimed{false};
std::atomic<std::thread::id> KSPEventThreadClaim::s_holder{};

KSPEventThreadClaim::KSPEventThreadClaim() {
  if (OnThisThread()) return;
  bool expected = false;
  // Acquire: what the last holder did to the copies happened before this thread reads them.
  if (!s_bClaimed.compare_exchange_strong(expected, true, std::memory_order_acquire)) return;
  s_holder.store(std::this_thread::get_id(), std::memory_order_relaxed);
  m_bHeld = true;
}

KSPEventThreadClaim::~KSPEventThreadClaim() {
  if (!m_bHeld) return;
  s_holder.store(std::thread::id(), std::memory_order_relaxed);
  s_bClaimed.store(false, std::memory_order_release);
}
