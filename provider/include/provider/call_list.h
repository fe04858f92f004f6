#pragma once
// A line device's calls. The list owns them through std::shared_ptr: removing a call drops the
// list's share, and the call itself goes once no thread holds it any more. Every operation takes
// the list's lock, so walks never see a call being added or removed.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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
  // result allocates nothing. The match runs under the list's lock and must not reach the list.
  template <class Match>
  std::vector<KSPTapiCallPtr> Matching(Match match) const {
    std::vector<KSPTapiCallPtr> found;
    std::lock_guard guard(m_lock);
    for (const KSPTapiCallPtr& call : m_calls)
      if (match(*call)) found.push_back(call);
    return found;
  }
  // The first call that matches, with the same rule for the match.
  template <class Match>
  KSPTapiCallPtr FindIf(Match match) const {
    std::lock_guard guard(m_lock);
    for (const KSPTapiCallPtr& call : m_calls)
      if (match(*call)) return call;
    return nullptr;
  }

 private:
  int CountState(DWORD state) const;

  mutable std::mutex m_lock;
  std::vector<KSPTapiCallPtr> m_calls;
};
