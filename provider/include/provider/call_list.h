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

 private:
  int CountState(DWORD state) const;

  mutable std::mutex m_lock;
  std::vector<KSPTapiCallPtr> m_calls;
};
