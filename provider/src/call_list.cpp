#include "provider/call_list.h"

#include <algorithm>

#include "provider/step_result.h"

void KSPCallList::Add(KSPTapiCallPtr call) {
  if (!call) return;
  std::lock_guard guard(m_lock);
  m_calls.push_back(std::move(call));
}

int KSPCallList::Remove(const KSPTapiCall* call) {
  std::lock_guard guard(m_lock);
  const auto it = std::find_if(m_calls.begin(), m_calls.end(),
                               [call](const KSPTapiCallPtr& entry) { return entry.get() == call; });
  if (it == m_calls.end()) return 0;
  m_calls.erase(it);
  return 1;
}

void KSPCallList::RemoveAll() {
  std::vector<KSPTapiCallPtr> removed;
  {
    std::lock_guard guard(m_lock);
    removed.swap(m_calls);
  }
}

KSPTapiCallPtr KSPCallList::FindByHandle(HDRVCALL hdCall) const {
  std::lock_guard guard(m_lock);
  for (const KSPTapiCallPtr& call : m_calls) {
    if (call->GetHandle() == hdCall) return call;
  }
  return nullptr;
}

KSPTapiCallPtr KSPCallList::FindByState(DWORD state) const {
  std::lock_guard guard(m_lock);
  for (const KSPTapiCallPtr& call : m_calls) {
    if (call->GetCallState() == state) return call;
  }
  return nullptr;
}

KSPTapiCallPtr KSPCallList::FindByOtherParty(const std::string& number) const {
  const int key = KSPIndexedNumber(number);
  std::lock_guard guard(m_lock);
  // An idle call is over and waits only for the application to let go of its handle: what
  // happens with its party next belongs to another call.
  for (const KSPTapiCallPtr& call : m_calls) {
    if (call->IsOtherParty(number, key) && call->GetCallState() != LINECALLSTATE_IDLE) return call;
  }
  return nullptr;
}

int KSPCallList::HasConnectedCall() const {
  std::lock_guard guard(m_lock);
  for (const KSPTapiCallPtr& call : m_calls) {
    if (call->GetCallState() == LINECALLSTATE_CONNECTED &&
        !call->IsOtherParty(KSP_CONFERENCE_CALL_PARTY)) {
      return 1;
    }
  }
  return 0;
}

int KSPCallList::CountState(DWORD state) const {
  std::lock_guard guard(m_lock);
  return static_cast<int>(std::count_if(m_calls.begin(), m_calls.end(), [state](const auto& call) {
    return call->GetCallState() == state;
  }));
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
  std::lock_guard guard(m_lock);
  return static_cast<int>(std::count_if(m_calls.begin(), m_calls.end(), [](const auto& call) {
    switch (call->GetCallState()) {
      case 0:
      case LINECALLSTATE_IDLE:
      case LINECALLSTATE_ONHOLD:
      case LINECALLSTATE_ONHOLDPENDTRANSFER:
      case LINECALLSTATE_ONHOLDPENDCONF: return false;
      default: return true;
    }
  }));
}

int KSPCallList::GetCount() const {
  std::lock_guard guard(m_lock);
  return static_cast<int>(m_calls.size());
}

std::vector<KSPTapiCallPtr> KSPCallList::Snapshot() const {
  std::lock_guard guard(m_lock);
  return m_calls;
}
