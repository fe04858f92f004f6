#pragma once
// A line device's calls. The list owns them through std::shared_ptr: removing a call drops the
// list's share, and the call itself goes once no thread holds it any more. Every change takes the
// list's lock, so walks never see a call being added or removed.
//
// The event thread (the holder of KSPEventThreadClaim) asks a line's list several times for each
// event. It walks a copy of the list that it keeps, taken under the lock and tagged with the
// list's version, which every change raises under the lock: a walk whose copy is of the current
// version reads it without the lock, any other takes the lock once and copies the list anew. A
// call that another thread adds is so seen by the event thread's next walk, and one that the
// application deallocates stays alive in the copy while the event thread may still hand it out
// (its share goes at the next walk after the removal). Every other thread walks the list under
// the lock.
//
// Locks: the list's lock is held for one walk or one change only. Under it nothing but a call's
// own lock is taken (by a match that reads a party's text); nothing that sends an event to TAPI,
// reaches the device list or the line's status runs under it. Walks hand out shares and let go
// of the lock before they answer, so tapisrv may call back into the provider from its event
// procedure while the event thread sends.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/event_thread.h"
#include "provider/tapi_call.h"

using KSPTapiCallPtr = std::shared_ptr<KSPTapiCall>;

class KSPCallList {
 public:
  void Add(KSPTapiCallPtr call);
  // 1 when the call was in the list and is removed, else 0.
  int Remove(const KSPTapiCall* call);
  void RemoveAll();

  KSPTapiCallPtr FindByHandle(HDRVCALL hdCall) const;
  KSPTapiCallPtr FindByState(DWORD state) const;
  KSPTapiCallPtr FindByOtherParty(const std::string& number) const;
  // 1 when a CONNECTED call's other party is not the conference call.
  int HasConnectedCall() const;
  int CountHeld() const;
  int CountHeldPendingTransfer() const;
  int CountHeldPendingConference() const;
  int CountConferenced() const;
  // Calls whose state is neither 0, IDLE, ONHOLD, ONHOLDPENDTRANSFER nor ONHOLDPENDCONF.
  int CountActive() const;
  int GetCount() const;
  // The calls in list order, for walks that change states or remove calls as they go.
  std::vector<KSPTapiCallPtr> Snapshot() const;
  // The same for the calls that match only: most walks on an event match none, and an empty
  // result allocates nothing. The match runs under the list's lock (or over the event thread's
  // copy) and must not reach the list.
  template <class Match>
  std::vector<KSPTapiCallPtr> Matching(Match match) const {
    return Read([&](const std::vector<KSPTapiCallPtr>& calls) {
      std::vector<KSPTapiCallPtr> found;
      for (const KSPTapiCallPtr& call : calls)
        if (match(*call)) found.push_back(call);
      return found;
    });
  }
  // The first call that matches, with the same rule for the match.
  template <class Match>
  KSPTapiCallPtr FindIf(Match match) const {
    return Read([&](const std::vector<KSPTapiCallPtr>& calls) -> KSPTapiCallPtr {
      for (const KSPTapiCallPtr& call : calls)
        if (match(*call)) return call;
      return nullptr;
    });
  }

 private:
  int CountState(DWORD state) const;
  // walk over the calls: the event thread's copy, else the list under its lock.
  template <class Walk>
  auto Read(Walk walk) const {
    if (KSPEventThreadClaim::OnThisThread()) return walk(EventThreadCopy());
    std::lock_guard guard(m_lock);
    return walk(m_calls);
  }
  // The event thread's copy, taken anew when the list changed since. Acquire pairs with the
  // change's store: a copy of an older version is never taken for current.
  const std::vector<KSPTapiCallPtr>& EventThreadCopy() const {
    if (m_nVersion.load(std::memory_order_acquire) != m_nCopyVersion) CopyAnew();
    return m_copy;
  }
  void CopyAnew() const;
  // The caller holds m_lock and has changed m_calls.
  void Changed() { m_nVersion.store(m_nVersion.load(std::memory_order_relaxed) + 1); }

  mutable std::mutex m_lock;
  std::vector<KSPTapiCallPtr> m_calls;
  std::atomic<std::uint64_t> m_nVersion{0};
  // Read and written by the claim's holder only.
  mutable std::vector<KSPTapiCallPtr> m_copy;
  mutable std::uint64_t m_nCopyVersion = ~std::uint64_t{0};
};
