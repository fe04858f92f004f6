#pragma once
// The one thread of the process that handles the exchange's events. The provider's tables keep a
// copy of their contents for that thread, checked against a version number instead of a lock
// (see KSPCallList and KSPDeviceList); only the thread that holds the claim may read those
// copies, and only one thread holds it at a time.
#include <atomic>
#include <thread>

class KSPEventThreadClaim {
 public:
  // Takes the claim for this thread when no other thread holds it; otherwise the thread goes
  // without it and reads the tables under their locks.
  KSPEventThreadClaim();
  // Gives the claim back when this one took it.
  ~KSPEventThreadClaim();
  KSPEventThreadClaim(const KSPEventThreadClaim&) = delete;
  KSPEventThreadClaim& operator=(const KSPEventThreadClaim&) = delete;

  bool Held() const { return m_bHeld; }
  // Whether the calling thread holds the claim. Asked on every walk of a table, so it reads the
  // holder's id rather than a thread-local flag (which costs a call in a shared library): only
  // the holder writes its own id there, and clears it before it lets go.
  static bool OnThisThread() {
    return s_bClaimed.load(std::memory_order_relaxed) &&
           s_holder.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }

 private:
  static std::atomic<bool> s_bClaimed;
  static std::atomic<std::thread::id> s_holder;
  bool m_bHeld = false;
};
