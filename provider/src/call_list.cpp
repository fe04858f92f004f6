/*
 * Holds a line's calls as shared pointers behind one lock and answers lookups and counts over
 * them. Changes to m_calls happen under m_lock and end with Changed(), while CopyAnew brings
 * m_copy level with m_calls and notes the version it was taken at. The queries hand a function to
 * Read or FindIf, so the rule for a match stands in the query and the access to the list stays in
 * one place. Results are shared pointers, so a found call stays alive after it leaves the list.
 */
#include "provider/call_list.h"

#include <algorithm>

#include "provider/step_result.h"

void KSPCallList::Add(KSPTapiCallPtr call) {
  if (!call) return;
  std::lock_guard guard(m_lock);
  m_calls.push_back(std::move(call));
  Changed();
}

// Matches by address, not by handle or number, and returns how many entries went: 1, or 0 when the
// call is not listed.
int KSPCallList::Remove(const KSPTapiCall* call) {
  std::lock_guard guard(m_lock);
  const auto it = std::find_if(m_calls.begin(), m_calls.end(),
                               [call](const KSPTapiCallPtr& entry) { return entry.get() == call; });
  if (it == m_calls.end()) return 0;
  m_calls.erase(it);
  Changed();
  return 1;
}

void KSPCallList::RemoveAll() {
  // Declared outside the locked scope, so the list's shares are let go after m_lock is free and no
  // call is destroyed under it.
  std::vector<KSPTapiCallPtr> removed;
  {
    std::lock_guard guard(m_lock);
    removed.swap(m_calls);
    Changed();
  }
}

void KSPCallList::CopyAnew() const {
  // Into the copy's own room. A call whose last share ends here only frees its fields.
  std::lock_guard guard(m_lock);
  m_copy = m_calls;
  // Relaxed is enough: the changes above call Changed() under this same mutex, which already
  // orders version and contents.
  m_nCopyVersion = m_nVersion.load(std::memory_order_relaxed);
}

KSPTapiCallPtr KSPCallList::FindByHandle(HDRVCALL hdCall) const {
  return FindIf([hdCall](const KSPTapiCall& call) { return call.GetHandle() == hdCall; });
}

KSPTapiCallPtr KSPCallList::FindByState(DWORD state) const {
  return FindIf([state](const KSPTapiCall& call) { return call.GetCallState() == state; });
}

KSPTapiCallPtr KSPCallList::FindByOtherParty(const std::string& number) const {
  return Read([&](const std::vector<KSPTapiCallPtr>& calls) -> KSPTapiCallPtr {
    if (calls.empty()) return nullptr;
    // Worked out once, then reused for each call compared.
    const int key = KSPIndexedNumber(number);
    // An idle call is over and waits only for the application to let go of its handle: what
    // happens with its party next belongs to another call.
    for (const KSPTapiCallPtr& call : calls)
      if (call->IsOtherParty(number, key) && call->GetCallState() != LINECALLSTATE_IDLE)
        return call;
    return nullptr;
  });
}

int KSPCallList::HasConnectedCall() const {
  return FindIf([](const KSPTapiCall& call) {
           return call.GetCallState() == LINECALLSTATE_CONNECTED &&
                  !call.IsOtherParty(KSP_CONFERENCE_CALL_PARTY);
         }) != nullptr
             ? 1
             : 0;
}

int KSPCallList::CountState(DWORD state) const {
  return Read([state](const std::vector<KSPTapiCallPtr>& calls) {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [state](const auto& call) {
      return call->GetCallState() == state;
    }));
  });
}

int KSPCallList::CountHeld() const { return CountState(LINECALLSTATE_ONHOLD); }

int KSPCallList::CountHeldPendingTransfer() const {
  return CountState(LINECALLSTATE_ONHOLDPENDTRANSFER);
}

int KSPCallList::CountHeldPendingConference() const {
  return CountState(LINECALLSTATE_ONHOLDPENDCONF);
}

int KSPCallList::CountConferenced() const { return CountState(LINECALLSTATE_CONFERENCED); }

int KSPCallList::CountActive() const {
  // State 0, idle and the three held states do not count. Whatever remains does, so a busy or
  // disconnected call is still active here.
  return Read([](const std::vector<KSPTapiCallPtr>& calls) {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [](const auto& call) {
      switch (call->GetCallState()) {
        case 0:
        case LINECALLSTATE_IDLE:
        case LINECALLSTATE_ONHOLD:
        case LINECALLSTATE_ONHOLDPENDTRANSFER:
        case LINECALLSTATE_ONHOLDPENDCONF: return false;
        default: return true;
      }
    }));
  });
}

int KSPCallList::GetCount() const {
  return Read(
      [](const std::vector<KSPTapiCallPtr>& calls) { return static_cast<int>(calls.size()); });
}

std::vector<KSPTapiCallPtr> KSPCallList::Snapshot() const {
  return Read([](const std::vector<KSPTapiCallPtr>& calls) { return calls; });
}
