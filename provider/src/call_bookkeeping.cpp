// Call bookkeeping on the other lines an exchange event concerns: transfers, recalls, pickups,
// redirects, conferences, trunks, parking and system hold; and the small call queries the event
// handlers share.
#include <chrono>
#include <thread>

#include "link/trace.h"
#include "provider/tapi_line_device.h"

namespace {

// LINE_NEWCALL is repeated at most this often when TAPI does not write its call handle.
constexpr int kAnnounceTries = 10;

// Empty data leaves the call as it is, so call data set earlier is kept rather than cleared.
void CopyCallData(const KSPTapiCallPtr& call, const std::vector<BYTE>& data) {
  if (!data.empty()) call->SetCallData(data.data(), static_cast<DWORD>(data.size()));
}

}  // namespace

// Copies origin, the caller, called and connected parties, and call data; reason, trunk and the
// redirecting parties stay untouched. The result tells only whether call data was copied, which
// ReceiveParkedCall uses to decide if it reports LINECALLINFOSTATE_CALLDATA. A false result still
// means that the parties were copied.
bool KSPCopyCallParties(KSPTapiCall& call, const KSPTapiCall& source) {
  // One snapshot is taken before the update, so every copied field comes from the same moment of
  // the source, and the source is not read again while the target is being changed.
  const KSPCallFields from = source.Snapshot();
  call.Update([&](KSPCallFields& c) {
    c.m_dwOrigin = from.m_dwOrigin;
    for (KSPCallParty party : {KSPCallParty::Caller, KSPCallParty::Called, KSPCallParty::Connected})
      c.SetParty(party, from.Party(party).m_strNumber, from.Party(party).m_strName);
  });
  if (from.m_dwCallDataSize == 0) return false;
  call.SetCallData(from.m_CallData.data(), from.m_dwCallDataSize);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Helpers

KSPTapiCallPtr KSPTapiLineDevice::MakeNewCall(bool announce) {
  auto call = std::make_shared<KSPTapiCall>();
  AddCall(call);
  // Callers that pass false fill in the call first and then use AnnounceCall themselves, so that
  // TAPI first hears of a call whose parties are already set.
  if (announce) SendNewCallMsg(call);
  return call;
}

// Null is accepted, so the result of a find can be passed in unchecked. With the line open the
// entry is not removed here; with the line closed it leaves the list at once. Read whatever is
// still needed from the call before coming here.
void KSPTapiLineDevice::IdleCall(const KSPTapiCallPtr& call) {
  if (!call) return;
  SendNSetCallState(call, LINECALLSTATE_IDLE, 0);
  if (!IsLineOpen()) RemoveCall(call);
}

// The order of the states is a priority, not a set: the whole list is searched for the first state
// before the second is tried. With {DIALTONE, UNKNOWN}, an unknown call that stands earlier in the
// list still loses to a dial tone call.
KSPTapiCallPtr KSPTapiLineDevice::FindFirstCallByStates(std::initializer_list<DWORD> states) const {
  for (const DWORD state : states) {
    if (KSPTapiCallPtr call = FindCallByState(state)) return call;
  }
  return nullptr;
}

// Success is judged by the call handle: once m_htCall is non-zero after a send, TAPI has taken the
// call. A closed line gives false without any message. This blocks the calling thread between
// tries.
bool KSPTapiLineDevice::AnnounceCall(const KSPTapiCallPtr& call, DWORD intervalMs) {
  for (int attempt = 0; attempt < kAnnounceTries && IsLineOpen(); ++attempt) {
    // There is no wait before the first try, so ten tries hold at most nine waits: 900 ms in all
    // with an interval of 100, and 4.5 seconds with 500.
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
    SendNewCallMsg(call);
    if (call->Get(&KSPCallFields::m_htCall) != 0) return true;
  }
  return false;
}

int KSPTapiLineDevice::CountRingbackCalls() const {
  int count = 0;
  for (const KSPTapiCallPtr& call : m_Calls.Snapshot()) {
    if (call->GetCallState() == LINECALLSTATE_RINGBACK) ++count;
  }
  return count;
}

int KSPTapiLineDevice::CountConnectedCalls() const {
  int count = 0;
  for (const KSPTapiCallPtr& call : m_Calls.Snapshot()) {
    if (call->GetCallState() == LINECALLSTATE_CONNECTED) ++count;
  }
  return count;
}

// Idle calls are ignored, since they may still be in the list. A line with no calls, or with idle
// ones only, therefore also gives 1; a caller that needs a ringing call must check
// CountRingbackCalls as well.
int KSPTapiLineDevice::HasOnlyRingbackCalls() const {
  for (const KSPTapiCallPtr& call : m_Calls.Snapshot()) {
    const DWORD state = call->GetCallState();
    if (state != LINECALLSTATE_RINGBACK && state != LINECALLSTATE_IDLE) return 0;
  }
  return 1;
}

// A call in the unknown state is idled only when no call has dial tone. At most one call goes per
// invocation, and a line with neither is left alone.
void KSPTapiLineDevice::IdleDialToneCall() {
  IdleCall(FindFirstCallByStates({LINECALLSTATE_DIALTONE, LINECALLSTATE_UNKNOWN}));
}

void KSPTapiLineDevice::IdlePendingTransferCall() {
  IdleCall(FindFirstCallByStates({LINECALLSTATE_ONHOLDPENDTRANSFER, LINECALLSTATE_UNKNOWN}));
}

void KSPTapiLineDevice::MakeIdle(const std::string& party) { IdleCall(FindCallByNumber(party)); }

void KSPTapiLineDevice::MakeIdleAsRetrieved(const std::string& party) {
  // The page has to be ended first: EndPageFor looks the call up by the same number and reads its
  // tag, and on a closed line MakeIdle takes the call out of the list.
  EndPageFor(party);
  MakeIdle(party);
}

void KSPTapiLineDevice::EndPageFor(const std::string& party) {
  const KSPTapiCallPtr call = FindCallByNumber(party);
  // Only a call tagged by UpdatePagePark has a page behind it; without this test, retrieving an
  // ordinary call would idle a paging call that belongs to another one.
  if (!call || call->Get(&KSPCallFields::m_strTag) != KSP_LABEL_PAGE_PARK) return;
  // The page was for that call: once it is taken, the paging call has nothing left to do.
  call->Update([](KSPCallFields& c) { c.m_strTag.clear(); });
  IdleCall(FindCallByNumber(KSP_PAGING_CALL_PARTY));
}

void KSPTapiLineDevice::SetCallReason(const KSPTapiCallPtr& call, DWORD reason) {
  if (!call) return;
  call->Update([&](KSPCallFields& c) { c.m_dwReason = reason; });
  SendCallInfoChangedMsg(call, LINECALLINFOSTATE_REASON);
}

std::string KSPTapiLineDevice::GetRingbackParty() const {
  const KSPTapiCallPtr call = FindCallByState(LINECALLSTATE_RINGBACK);
  return call ? call->GetOtherParty() : std::string();
}

// Both marks that UpdatePagePark leaves are required, the tag and the active held mode. The tag
// alone is not enough, because it can outlast the hold when the call is made active again, as
// UpdateSystemHeldCall does without clearing it.
int KSPTapiLineDevice::IsPageParkActive() const {
  const KSPTapiCallPtr call = FindCallByState(LINECALLSTATE_CONNECTED);
  return call && call->GetCallMode() == LINECONNECTEDMODE_ACTIVEHELD &&
                 call->Get(&KSPCallFields::m_strTag) == KSP_LABEL_PAGE_PARK
             ? 1
             : 0;
}

// ---------------------------------------------------------------------------------------------
// Transfers

void KSPTapiLineDevice::UpdateTransferredCallForCallingParty(const std::string& oldDestination,
                                                             const std::string& redirection,
                                                             const std::string& newDestination,
                                                             DWORD state, int external,
                                                             DWORD origin) {
  KSPTrace(2,
           ">>> KSPTapiLineDevice-%s::UpdateTransferredCallForCallingParty. Old Dest Device - %s, "
           "Redirection Device - %s, New Dest Device - %s",
           GetDeviceNumber().c_str(), oldDestination.c_str(), redirection.c_str(),
           newDestination.c_str());
  const KSPTapiCallPtr call = FindCallByNumber(oldDestination);
  if (!call) return;
  call->Update([&](KSPCallFields& c) {
    c.m_strOtherParty = newDestination;
    c.SetParty(KSPCallParty::Redirecting, oldDestination);
    // With no redirection device given, the new destination stands in for it. Old destination 201,
    // an empty redirection and new destination 305 give redirecting 201, redirection 305 and
    // connected 305.
    c.SetParty(KSPCallParty::Redirection, !redirection.empty() ? redirection : newDestination);
    c.m_dwReason = LINECALLREASON_TRANSFER;
    c.SetParty(KSPCallParty::Connected, newDestination);
  });
  DWORD flags = LINECALLINFOSTATE_REASON | LINECALLINFOSTATE_CONNECTEDID |
                LINECALLINFOSTATE_REDIRECTIONID | LINECALLINFOSTATE_REDIRECTINGID;
  // For an external party the new destination is also the trunk, so it is stored twice. The two
  // flags are added only here, to keep the report in step with the fields that were changed.
  if (external != 0) {
    call->Update([&](KSPCallFields& c) {
      c.m_dwOrigin = origin;
      c.m_strTrunk = newDestination;
    });
    flags |= LINECALLINFOSTATE_TRUNK | LINECALLINFOSTATE_ORIGIN;
  }
  // Joined to the new party the call is talking again: its hold has ended.
  SendNSetCallState(call, state, state == LINECALLSTATE_CONNECTED ? LINECONNECTEDMODE_ACTIVE : 0);
  SendCallInfoChangedMsg(call, flags);
}

void KSPTapiLineDevice::CreateTransferredCall(const std::string& oldDestination,
                                              const std::string& redirection,
                                              const std::string& newDestination, DWORD state) {
  // The call is created unannounced and filled in before AnnounceCall. The state and the info
  // message follow even if TAPI never writes a handle, because the result of the announcement is
  // not used.
  const KSPTapiCallPtr call = MakeNewCall(false);
  call->Update([&](KSPCallFields& c) {
    c.m_strOtherParty = newDestination;
    c.SetParty(KSPCallParty::Connected, newDestination);
    c.SetParty(KSPCallParty::Redirecting, oldDestination);
    c.SetParty(KSPCallParty::Redirection, !redirection.empty() ? redirection : newDestination);
    c.m_dwReason = LINECALLREASON_TRANSFER;
  });
  DWORD flags = LINECALLINFOSTATE_REASON | LINECALLINFOSTATE_CONNECTEDID |
                LINECALLINFOSTATE_REDIRECTIONID | LINECALLINFOSTATE_REDIRECTINGID;
  // The new call takes its origin from a call that is ringing back on this line, if there is one.
  // Otherwise the origin is left alone and not reported as changed.
  if (const KSPTapiCallPtr ringing = FindCallByState(LINECALLSTATE_RINGBACK)) {
    call->Update(
        [&](KSPCallFields& c) { c.m_dwOrigin = ringing->Get(&KSPCallFields::m_dwOrigin); });
    flags |= LINECALLINFOSTATE_ORIGIN;
  }
  AnnounceCall(call, 100);
  SendNSetCallState(call, state, 0);
  SendCallInfoChangedMsg(call, flags);
}

void KSPTapiLineDevice::UpdateTransferredCallForTransferredParty(
    const std::string& oldDestination, const std::string& newDestination,
    const std::string& callerID, const std::string& callerName, int external, DWORD origin,
    const std::vector<BYTE>& callData) {
  KSPTrace(2,
           ">>> KSPTapiLineDevice-%s::UpdateTransferredCallForTransferredParty. Old Dest Device - "
           "%s, New Dest Device - %s, Caller ID - %s",
           GetDeviceNumber().c_str(), oldDestination.c_str(), newDestination.c_str(),
           callerID.c_str());
  KSPTapiCallPtr call = FindCallByNumber(oldDestination);
  // This has to be remembered before the pointer is filled in below. Only a call made here is
  // announced and set to offering; one that was found keeps the state it has and just gets new
  // party information.
  const bool made = !call;
  if (made) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::UpdateTransferredCallForTransferredParty. Not found call "
             "handle with the old dest device[%s]. so, create new handle.",
             GetDeviceNumber().c_str(), oldDestination.c_str());
    call = MakeNewCall(false);
  }
  call->Update([&](KSPCallFields& c) {
    c.m_strOtherParty = newDestination;
    c.m_dwReason = LINECALLREASON_TRANSFER;
    c.SetParty(KSPCallParty::Redirecting, oldDestination);
    // Here the redirection party is this line itself, unlike in
    // UpdateTransferredCallForCallingParty, where it is the redirection device or the new
    // destination.
    c.SetParty(KSPCallParty::Redirection, GetDeviceNumber());
    c.SetParty(KSPCallParty::Connected, newDestination, callerName);
    c.SetParty(KSPCallParty::Caller, callerID, callerName);
  });
  DWORD flags = LINECALLINFOSTATE_REDIRECTINGID | LINECALLINFOSTATE_CONNECTEDID |
                LINECALLINFOSTATE_CALLERID | LINECALLINFOSTATE_REASON;
  if (!callData.empty()) {
    CopyCallData(call, callData);
    flags |= LINECALLINFOSTATE_CALLDATA;
  }
  if (external != 0) {
    call->Update([&](KSPCallFields& c) {
      c.m_dwOrigin = origin;
      c.m_strTrunk = newDestination;
    });
    flags |= LINECALLINFOSTATE_TRUNK | LINECALLINFOSTATE_ORIGIN;
  }
  // A new call goes out in the order announcement, state, info, with its fields already set. The
  // wait between tries is 500 ms here, so a handle that never comes holds this thread for up to
  // 4.5 seconds.
  if (made) {
    AnnounceCall(call, 500);
    SendNSetCallState(call, LINECALLSTATE_OFFERING, KSP_OFFERINGMODE_ACTIVE);
  }
  SendCallInfoChangedMsg(call, flags);
}

// Collects what is needed to send a transfer on to a group, and ends the ringing leg as it does
// so. Without a ringback call it returns 0 and leaves the member untouched, so the result must be
// checked before the member is used.
int KSPTapiLineDevice::GetTransfer2GrpInfo(KSPGroupMember& member) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::GetTransfer2GrpInfo", GetDeviceNumber().c_str());
  const KSPTapiCallPtr ringing = FindCallByState(LINECALLSTATE_RINGBACK);
  if (!ringing) return 0;
  member.m_strMember = ringing->GetOtherParty();
  member.m_strRedirectingID = ringing->Snapshot().Party(KSPCallParty::Redirecting).m_strNumber;
  // The ringing call is idled only after its party and redirecting number were read, because on a
  // closed line this also removes it from the list.
  IdleCall(ringing);
  // The held call is optional. If there is none the result is still 1, and the calling, caller and
  // origin fields of the member keep whatever the caller of this method put there.
  if (const KSPTapiCallPtr held = FindCallByState(LINECALLSTATE_ONHOLDPENDTRANSFER)) {
    member.m_strCalling = held->GetOtherParty();
    member.m_strCallerID = held->Snapshot().Party(KSPCallParty::Caller).m_strNumber;
    // A held call without a caller number is identified by its connected party instead. The name
    // is still taken from the caller party, so it can be empty even when the number is not.
    if (member.m_strCallerID.empty()) {
      member.m_strCallerID = held->Snapshot().Party(KSPCallParty::Connected).m_strNumber;
    }
    member.m_strCallerName = held->Snapshot().Party(KSPCallParty::Caller).m_strName;
    member.m_dwOrigin = held->Get(&KSPCallFields::m_dwOrigin);
  }
  return 1;
}

// Handles an offering call when the state says so and treats any other state as the ringback side.
// The result is 1 whether or not a call was found, so it says nothing about success.
int KSPTapiLineDevice::UpdateCallInfo(DWORD state, const std::string& device,
                                      const std::string& ani, const std::string& dnis,
                                      const std::string& via) {
  const KSPTapiCallPtr call = FindCallByState(state);
  if (!call) return 1;
  DWORD flags = LINECALLINFOSTATE_REDIRECTINGID | LINECALLINFOSTATE_REDIRECTIONID |
                LINECALLINFOSTATE_CALLEDID | LINECALLINFOSTATE_REASON;
  if (state == LINECALLSTATE_OFFERING) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::UpdateCallInfo() - update the OFFERING Call Information "
             "with Device ID[%s] and ANI Digits[%s]/DNIS Digits[%s] and VIA Device[%s]",
             GetDeviceNumber().c_str(), device.c_str(), ani.c_str(), dnis.c_str(), via.c_str());
    call->Update([&](KSPCallFields& c) {
      c.SetParty(KSPCallParty::Caller, ani);
      c.SetParty(KSPCallParty::Redirection, GetDeviceNumber());
    });
    flags |= LINECALLINFOSTATE_CALLERID;
  } else {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::UpdateCallInfo() - update the RINGBACK Call Information "
             "with Device ID[%s] and DNIS Digits[%s] and VIA Device[%s]",
             GetDeviceNumber().c_str(), device.c_str(), dnis.c_str(), via.c_str());
    call->Update([&](KSPCallFields& c) { c.SetParty(KSPCallParty::Redirection, device); });
  }
  call->Update([&](KSPCallFields& c) {
    c.SetParty(KSPCallParty::Called, dnis);
    c.m_strOtherParty = device;
    c.SetParty(KSPCallParty::Redirecting, via);
    c.m_dwReason = LINECALLREASON_TRANSFER;
  });
  SendCallInfoChangedMsg(call, flags);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Recalls

// What both recalls report of the call that rings the alerting party again.
constexpr DWORD kRecallFlags =
    LINECALLINFOSTATE_REDIRECTINGID | LINECALLINFOSTATE_CONNECTEDID | LINECALLINFOSTATE_REASON;

// Turns one call, and possibly its neighbour in the list, into a call that rings the alerting
// party. The result is the number of legs concerned, 1 or 2, and as many party numbers are
// appended to the vector, that of the recalled call first. Earlier entries in the vector are kept.
int KSPTapiLineDevice::RecallLeg(const KSPTapiCallPtr& recalled, const std::string& alerting,
                                 std::vector<std::string>& numbers, DWORD nextStates) {
  // The old party has to be saved before the update below overwrites it with the alerting device.
  numbers.push_back(recalled->GetOtherParty());
  recalled->Update([&](KSPCallFields& c) {
    c.m_strOtherParty = alerting;
    c.SetParty(KSPCallParty::Redirection, alerting);
  });
  // Only a disconnected leg needs to be put back to ringback. One that is already ringing gets the
  // new party information without a repeated state message.
  if (recalled->GetCallState() == LINECALLSTATE_DISCONNECTED) {
    SendNSetCallState(recalled, LINECALLSTATE_RINGBACK, 0);
  }
  SendCallInfoChangedMsg(recalled, kRecallFlags | LINECALLINFOSTATE_REDIRECTIONID);
  // The call behind it in the list, a second leg of the same transfer, goes.
  const std::vector<KSPTapiCallPtr> calls = m_Calls.Snapshot();
  // Writing the bound as i + 1 keeps the last call from looking past the end. With calls A, B, C
  // and B recalled, C is examined at i = 1; with C recalled there is no neighbour and the result
  // is 1.
  for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
    if (calls[i] != recalled) continue;
    const KSPTapiCallPtr& next = calls[i + 1];
    // Call states are single bits, so one mask tests several states at once. A neighbour in
    // another state, or with no state yet, is no part of the transfer and ends the search.
    if ((next->GetCallState() & nextStates) == 0) break;
    numbers.push_back(next->GetOtherParty());
    IdleCall(next);
    return 2;
  }
  return 1;
}

// The pointer is taken by value because it may be replaced: null asks for a new call. The parties
// are set before ringback is sent, so the state message already finds the alerting device in the
// call.
void KSPTapiLineDevice::RingAgain(KSPTapiCallPtr call, const std::string& alerting) {
  if (!call) call = MakeNewCall();
  call->Update([&](KSPCallFields& c) {
    c.m_strOtherParty = alerting;
    c.SetParty(KSPCallParty::Connected, alerting);
  });
  SendNSetCallState(call, LINECALLSTATE_RINGBACK, 0);
  SendCallInfoChangedMsg(call, kRecallFlags);
}

// Returns 1 or 2 when a transferred call was turned back, as counted by RecallLeg. A result of 0
// means that a connected or new call was set ringing instead, and then nothing was added to the
// numbers.
int KSPTapiLineDevice::UpdateTransferRecallAtCallingParty(const std::string& alerting,
                                                          const std::string& aniName,
                                                          std::vector<std::string>& numbers) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::UpdateTransferRecallAtCallingParty. Alerting Device - %s",
           GetDeviceNumber().c_str(), alerting.c_str());
  const KSPTapiCallPtr recalled =
      FindFirstCallByStates({LINECALLSTATE_RINGBACK, LINECALLSTATE_DISCONNECTED});
  // The recall is recognised by the redirecting party: the device that transferred the call is now
  // the one being alerted. If 201 transferred the call to 305, redirecting is 201 and connected is
  // 305; with 201 alerting, the two change places.
  if (recalled && recalled->Snapshot().Party(KSPCallParty::Redirecting).m_strNumber == alerting) {
    recalled->Update([&](KSPCallFields& c) {
      // Redirecting must take over the connected party before the next statement replaces that
      // party; in the other order both would end up as the alerting device.
      c.SetParty(KSPCallParty::Redirecting, c.Party(KSPCallParty::Connected).m_strNumber,
                 c.Party(KSPCallParty::Connected).m_strName);
      c.SetParty(KSPCallParty::Connected, alerting, aniName);
    });
    return RecallLeg(recalled, alerting, numbers,
                     LINECALLSTATE_RINGBACK | LINECALLSTATE_DISCONNECTED);
  }
  const KSPTapiCallPtr connected = FindCallByState(LINECALLSTATE_CONNECTED);
  // The connected call keeps its parties and only goes back to ringback. A new call is made only
  // when no call is connected.
  if (connected) {
    SendNSetCallState(connected, LINECALLSTATE_RINGBACK, 0);
    SendCallInfoChangedMsg(connected, kRecallFlags);
  } else {
    RingAgain(nullptr, alerting);
  }
  return 0;
}

int KSPTapiLineDevice::UpdateRecall2OperatorOnTrunk(const std::string& alerting,
                                                    std::vector<std::string>& numbers) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::UpdateRecall2OperatorOnTrunk. Alerting Device - %s",
           GetDeviceNumber().c_str(), alerting.c_str());
  const KSPTapiCallPtr ringing = FindCallByState(LINECALLSTATE_RINGBACK);
  // The tag marks a call that was already recalled. The first recall changes the ringing call in
  // place and sets the tag; a later one finds the tag and goes on to the copy below.
  if (ringing && ringing->Get(&KSPCallFields::m_strTag) != KSP_LABEL_RECALL_TO_OPERATOR) {
    ringing->Update([&](KSPCallFields& c) {
      c.SetParty(KSPCallParty::Redirecting, c.Party(KSPCallParty::Connected).m_strNumber,
                 c.Party(KSPCallParty::Connected).m_strName);
      c.SetParty(KSPCallParty::Connected, alerting);
      c.m_strTag = KSP_LABEL_RECALL_TO_OPERATOR;
    });
    // The neighbouring leg is taken along only if it is ringing; a disconnected one, which the
    // calling party's recall also accepts, stays here.
    return RecallLeg(ringing, alerting, numbers, LINECALLSTATE_RINGBACK);
  }
  // A second recall of the same trunk call rings as a call of its own.
  KSPTapiCallPtr copy;
  if (ringing) {
    // The copy is a separate object added to this line's list, so RingAgain can give it the
    // alerting party without touching the call that is already ringing. With no ringing call the
    // pointer stays null and RingAgain makes a new one.
    copy = std::make_shared<KSPTapiCall>(*ringing);
    AddCall(copy);
    SendNewCallMsg(copy);
  }
  RingAgain(copy, alerting);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Pickups and redirects

void KSPTapiLineDevice::UpdateCallingPartyStatus(const std::string& diverting,
                                                 const std::string& newDestination, DWORD reason) {
  KSPTrace(2,
           ">>> KSPTapiLineDevice-%s::UpdateCallingPartyStatus. Diverting Device - %s, New "
           "Destination Device - %s, Reason - %u",
           GetDeviceNumber().c_str(), diverting.c_str(), newDestination.c_str(), reason);
  const KSPTapiCallPtr call = FindCallByState(LINECALLSTATE_RINGBACK);
  // Only a call in ringback is followed to its new destination; without one, the event changes
  // nothing on this line.
  if (!call) return;
  call->Update([&](KSPCallFields& c) {
    c.m_strOtherParty = newDestination;
    c.SetParty(KSPCallParty::Connected, newDestination);
    c.SetParty(KSPCallParty::Redirection, newDestination);
    c.SetParty(KSPCallParty::Redirecting, diverting);
    c.m_dwReason = reason;
  });
  SendCallInfoChangedMsg(call, LINECALLINFOSTATE_REASON | LINECALLINFOSTATE_CONNECTEDID |
                                   LINECALLINFOSTATE_REDIRECTIONID |
                                   LINECALLINFOSTATE_REDIRECTINGID);
}

// Finds the call that will carry the pickup, trying in turn one that has no state yet, one with
// the calling number, one with dial tone, and last a new one. It then fills in the parties. No
// call state is set for that call here; only its information is reported.
void KSPTapiLineDevice::UpdatePickedupCallStatus(const std::string& calling,
                                                 const std::string& diverting,
                                                 const KSPTakenCall& taken, int external) {
  KSPTrace(2,
           ">>> KSPTapiLineDevice-%s::UpdatePickedupCallStatus[PickUp Case]. Calling Device -%s, "
           "Diverting Device - %s, Caller ID - %s, Flag - 0",
           GetDeviceNumber().c_str(), calling.c_str(), diverting.c_str(),
           taken.m_strCallerID.c_str());
  KSPTapiCallPtr call = FindCallByState(0);
  if (call) {
    // The dial tone call is superfluous only when a call without a state was found. In the other
    // branch it must survive, because the search below may turn that very call into the pickup.
    IdleDialToneCall();
  } else {
    call = FindCallByNumber(calling);
  }
  if (!call) call = FindCallByState(LINECALLSTATE_DIALTONE);
  if (!call) {
    call = MakeNewCall();
    call->Update([&](KSPCallFields& c) {
      c.m_dwOrigin =
          external == KSP_PARTIES_EXTERNAL ? LINECALLORIGIN_EXTERNAL : LINECALLORIGIN_INTERNAL;
    });
  }
  // An origin carried over from the taken call overrides the one guessed from the external flag
  // above. Zero means none was recorded, and then the call keeps its own.
  if (taken.m_dwOrigin != 0)
    call->Update([&](KSPCallFields& c) { c.m_dwOrigin = taken.m_dwOrigin; });
  call->Update([&](KSPCallFields& c) {
    c.m_dwReason = LINECALLREASON_PICKUP;
    c.SetParty(KSPCallParty::Redirecting, diverting);
    c.SetParty(KSPCallParty::Connected, calling);
    c.m_strOtherParty = calling;
    c.SetParty(KSPCallParty::Caller, taken.m_strCallerID, taken.m_strCallerName);
  });
  DWORD flags =
      LINECALLINFOSTATE_CONNECTEDID | LINECALLINFOSTATE_CALLERID | LINECALLINFOSTATE_REASON;
  if (external == KSP_PARTIES_EXTERNAL) {
    call->Update([&](KSPCallFields& c) { c.m_strTrunk = calling; });
    flags |= LINECALLINFOSTATE_TRUNK;
  }
  if (!taken.m_CallData.empty()) {
    CopyCallData(call, taken.m_CallData);
    flags |= LINECALLINFOSTATE_CALLDATA;
  }
  SendCallInfoChangedMsg(call, flags);
}

void KSPTapiLineDevice::UpdateDivertedCallStatus(const std::string& calling,
                                                 const std::string& diverting,
                                                 const std::string& callerID,
                                                 const std::string& callerName) {
  KSPTrace(2,
           ">>> KSPTapiLineDevice-%s::UpdateDivertedCallStatus. Calling Device - %s, Diverting "
           "Device - %s, Updated CallerID - %s",
           GetDeviceNumber().c_str(), calling.c_str(), diverting.c_str(), callerID.c_str());
  const KSPTapiCallPtr call = FindCallByState(LINECALLSTATE_OFFERING);
  // All three conditions must hold: a redirect under way, an offering call, and the calling device
  // as its other party. If one fails, the flag stays set, so a later event for the right call can
  // still use it.
  if (StatusOf(&KSPStationStatus::m_bRedirectInProgress) == 0 || !call ||
      call->GetOtherParty() != calling)
    return;
  UpdateStatus([&](KSPStationStatus& s) { s.m_bRedirectInProgress = 0; });
  call->Update([&](KSPCallFields& c) {
    c.m_dwReason = LINECALLREASON_REDIRECT;
    c.SetParty(KSPCallParty::Caller, callerID, callerName);
  });
  SendCallInfoChangedMsg(call, LINECALLINFOSTATE_CALLERID | LINECALLINFOSTATE_REASON);
}

// Moves the caller's ringback call to the device that alerts now. The fields are set in several
// steps but reported once at the end, with flags gathered on the way.
void KSPTapiLineDevice::UpdateCallingPartyAtGroupBusy(const KSPDelivery& d) {
  KSPTrace(2,
           ">>> KSPTapiLineDevice-%s::UpdateCallingPartyAtGroupBusy. Calling Device - %s, Alerting "
           "Device - %s, Forwarding Device -%s",
           GetDeviceNumber().c_str(), d.m_strCalling.c_str(), d.m_strAlerting.c_str(),
           d.m_strForwarding.c_str());
  const KSPTapiCallPtr call = FindCallByState(LINECALLSTATE_RINGBACK);
  if (!call) return;
  call->Update([&](KSPCallFields& c) {
    c.m_strOtherParty = d.m_strAlerting;
    c.SetParty(KSPCallParty::Connected, d.m_strAlerting);
    c.m_dwOrigin = LINECALLORIGIN_OUTBOUND;
  });
  switch (d.m_nCallReason) {
    case KSP_DELIVERED_FORWARD_ALL:
      call->Update([&](KSPCallFields& c) { c.m_dwReason = LINECALLREASON_FWDUNCOND; });
      break;
    case KSP_DELIVERED_FORWARD_BUSY:
      call->Update([&](KSPCallFields& c) { c.m_dwReason = LINECALLREASON_FWDBUSY; });
      break;
    case KSP_DELIVERED_FORWARD_NO_ANSWER:
      call->Update([&](KSPCallFields& c) { c.m_dwReason = LINECALLREASON_FWDNOANSWER; });
      break;
    case KSP_DELIVERED_TRANSFER_RECALL:
      call->Update([&](KSPCallFields& c) { c.m_dwReason = LINECALLREASON_TRANSFER; });
      break;
    // A call that returns from hold keeps the reason it already had.
    case KSP_DELIVERED_HOLD_RECALL: break;
    default:
      // The reason becomes direct only if none was recorded, so that a forward or transfer noted
      // earlier is not lost when an event without a special reason arrives.
      if (call->Get(&KSPCallFields::m_dwReason) == 0)
        call->Update([&](KSPCallFields& c) { c.m_dwReason = LINECALLREASON_DIRECT; });
      break;
  }
  DWORD flags =
      LINECALLINFOSTATE_CONNECTEDID | LINECALLINFOSTATE_CALLEDID | LINECALLINFOSTATE_ORIGIN;
  if (!d.m_strForwarding.empty()) {
    call->Update([&](KSPCallFields& c) {
      c.SetParty(KSPCallParty::Redirecting, d.m_strForwarding);
      c.SetParty(KSPCallParty::Redirection, d.m_strAlerting);
    });
  }
  // A transfer recall reports both redirection parties even without a forwarding device; the call
  // then still carries the values it had before.
  if (!d.m_strForwarding.empty() || d.m_nCallReason == KSP_DELIVERED_TRANSFER_RECALL) {
    flags |= LINECALLINFOSTATE_REDIRECTIONID | LINECALLINFOSTATE_REDIRECTINGID;
  }
  if (!d.m_strDNISName.empty()) {
    call->Update([&](KSPCallFields& c) {
      c.SetParty(KSPCallParty::Connected, d.m_strAlerting, d.m_strDNISName);
    });
  }
  const bool external = d.m_nExternal == KSP_PARTIES_EXTERNAL;
  // The DNIS digits count only for an external call. With digits 7000, forwarding device 400 and
  // alerting device 305, an external call gets 7000 as called party and an internal one 400; with
  // neither digits nor forwarding device it is 305.
  const std::string& called = !d.m_strDNISDigits.empty() && external ? d.m_strDNISDigits
                              : !d.m_strForwarding.empty()           ? d.m_strForwarding
                                                                     : d.m_strAlerting;
  call->Update(
      [&](KSPCallFields& c) { c.SetParty(KSPCallParty::Called, called, d.m_strDNISName); });
  // The number and the name are replaced independently. An internal call that brings an ANI name
  // gets the new name but keeps its caller number, and an external one that brings only digits
  // keeps its old name.
  if (!d.m_strANIName.empty() || (external && !d.m_strANIDigits.empty())) {
    const std::string callerID = external && !d.m_strANIDigits.empty()
                                     ? d.m_strANIDigits
                                     : call->Snapshot().Party(KSPCallParty::Caller).m_strNumber;
    call->Update([&](KSPCallFields& c) {
      c.SetParty(
          KSPCallParty::Caller, callerID,
          !d.m_strANIName.empty() ? d.m_strANIName : c.Party(KSPCallParty::Caller).m_strName);
    });
  }
  if (!d.m_strVacantText.empty()) {
    call->Update([&](KSPCallFields& c) { c.m_strUserUserInfo = d.m_strVacantText; });
    flags |= LINECALLINFOSTATE_USERUSERINFO;
  }
  if (d.m_nGroupReason == 1 && !d.m_strGroupDevice.empty())
    call->Update([&](KSPCallFields& c) {
      c.m_strDisplay = {};
      c.m_strDisplay2 = d.m_strGroupDevice;
    });
  SendCallInfoChangedMsg(call, flags);
}

// ---------------------------------------------------------------------------------------------
// Connected calls

std::string KSPTapiLineDevice::IdleActiveHeldCall() {
  // Calls with a non-zero reuse mark are passed over, so a held call that has been marked as
  // reused is not ended here.
  const KSPTapiCallPtr call = m_Calls.FindIf([](const KSPTapiCall& entry) {
    return entry.GetCallState() == LINECALLSTATE_CONNECTED &&
           entry.GetCallMode() == LINECONNECTEDMODE_ACTIVEHELD &&
           entry.Get(&KSPCallFields::m_nReusedMark) == 0;
  });
  if (!call) return {};
  // The party is read before the call is idled, since it is the result. An empty string means that
  // no call qualified.
  const std::string party = call->GetOtherParty();
  KSPTrace(2,
           ">>> KSPTapiLineDevice-%s::IdleActiveHeldCall[Dest Device - %s] - make ACTIVEHELD "
           "Call[0x%0X] an idle call",
           GetDeviceNumber().c_str(), party.c_str(), call->GetHandle());
  IdleCall(call);
  return party;
}

// Returns 1 for an active call with another party, 2 for an active held call with this party, and
// 0 for neither. The first match in list order decides. For party 305, an active call with 201
// gives 1, while an active call with 305 itself matches neither test and the search goes on.
int KSPTapiLineDevice::HasAlreadyActiveConnectModeCall(const std::string& party) const {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::HasAlreadyActiveConnectModeCall[Dest Device - %s]",
           GetDeviceNumber().c_str(), party.c_str());
  int found = 0;
  const int key = KSPIndexedNumber(party);
  // FindIf serves as a loop that can stop early: the predicate records its finding in a local
  // variable, and the call that is returned is not needed.
  m_Calls.FindIf([&](const KSPTapiCall& call) {
    if (call.GetCallState() != LINECALLSTATE_CONNECTED) return false;
    const DWORD mode = call.GetCallMode();
    if (mode == LINECONNECTEDMODE_ACTIVE && !call.IsOtherParty(party, key)) found = 1;
    if (mode == LINECONNECTEDMODE_ACTIVEHELD && call.IsOtherParty(party, key)) found = 2;
    return found != 0;
  });
  if (found == 1) KSPTrace(2, ">>> The current connected call handle will be reused.");
  if (found == 2)
    KSPTrace(2,
             ">>> The current connected call handle(with the active held state) will be reused.");
  return found;
}

void KSPTapiLineDevice::CheckPendedHeldCall() {
  if (!HasPendedHold()) return;
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::CheckPendedHeldCall - Flag is on.",
           GetDeviceNumber().c_str());
  // A pending hold ends in two ways: the call is gone, or it is connected and can be put on hold
  // now. In any other state the flag stays set, so that a later check can finish the hold.
  const KSPTapiCallPtr call = FindCallByNumber(StatusOf(&KSPStationStatus::m_strPendedSHoldNumber));
  if (!call) {
    UpdateStatus([&](KSPStationStatus& s) { s.m_bPendedSHold = 0; });
  } else if (call->GetCallState() == LINECALLSTATE_CONNECTED) {
    SendNSetCallState(call, LINECALLSTATE_ONHOLD, 0);
    UpdateStatus([&](KSPStationStatus& s) { s.m_bPendedSHold = 0; });
  }
}

void KSPTapiLineDevice::UpdateConnectedParty(const std::string& party) {
  const KSPTapiCallPtr call = FindCallByState(LINECALLSTATE_CONNECTED);
  if (!call) return;
  call->Update([&](KSPCallFields& c) {
    c.m_strOtherParty = party;
    c.SetParty(KSPCallParty::Connected, party);
  });
  SendCallInfoChangedMsg(call, LINECALLINFOSTATE_CONNECTEDID);
}

// ---------------------------------------------------------------------------------------------
// Conference

void KSPTapiLineDevice::MakeConferenceMaster(const std::string& departedMaster,
                                             KSPMemberList& members) {
  if (members.empty()) return;
  // A single remaining member is no conference, so the line gets an ordinary transferred call,
  // with no external origin and no call data. The list stays with the caller on this path, unlike
  // below, where it is emptied.
  if (members.size() == 1) {
    const KSPTapiCallPtr& copy = members.front();
    UpdateTransferredCallForTransferredParty(
        departedMaster, copy->GetOtherParty(),
        copy->Snapshot().Party(KSPCallParty::Caller).m_strNumber,
        copy->Snapshot().Party(KSPCallParty::Caller).m_strName, 0, 0, {});
    return;
  }
  IdleCall(FindCallByState(LINECALLSTATE_CONNECTED));
  const KSPTapiCallPtr conference = MakeNewCall(false);
  conference->Update([&](KSPCallFields& c) {
    c.m_strOtherParty = KSP_CONFERENCE_CALL_PARTY;
    c.m_dwOrigin = LINECALLORIGIN_CONFERENCE;
    c.m_dwReason = LINECALLREASON_DIRECT;
  });
  // AnnounceCall also returns false on a closed line, so the line is tested first to keep the
  // error trace for an open line where TAPI gave no handle. The conference is built in either
  // case.
  if (IsLineOpen() && !AnnounceCall(conference, 100)) {
    KSPTrace(0,
             ">>> ERROR REPORT : KSPTapiLineDevice-%s::MakeConferenceMaster --> Unable to send the "
             "new call",
             GetDeviceNumber().c_str());
  }
  // The copies belong to this line from here on: they leave the list.
  KSPMemberList adopted;
  adopted.swap(members);
  for (const KSPTapiCallPtr& copy : adopted) {
    // Each member is joined in one full cycle: the conference goes on hold pending conference, the
    // member is announced and conferenced, and the conference is connected again. Three members
    // mean three such cycles.
    SendNSetCallState(conference, LINECALLSTATE_ONHOLDPENDCONF, 0);
    const auto member = std::make_shared<KSPTapiCall>(*copy);
    AddCall(member);
    AnnounceCall(member, 500);
    // The conferenced state carries the TAPI handle of the conference as its parameter, which ties
    // the member to its parent call. That is why the conference has to be announced before this
    // loop.
    SendNSetCallState(member, LINECALLSTATE_CONFERENCED, conference->Get(&KSPCallFields::m_htCall));
    SendNSetCallState(conference, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
  }
}

// ---------------------------------------------------------------------------------------------
// Trunks and unhold

void KSPTapiLineDevice::UpdateTrunkLine(const std::string& station, const std::string& digits,
                                        int noConnect) {
  KSPTrace(
      2, ">>> KSPTapiLineDevice-%s::UpdateTrunkLine. Calling Device - %s, External Called No - %s",
      GetDeviceNumber().c_str(), station.c_str(), digits.c_str());
  DWORD flags = LINECALLINFOSTATE_CONNECTEDID | LINECALLINFOSTATE_TRUNK;
  // A dial tone call is preferred, then one that already has this station as its party. Only a
  // call made here gets an origin and a reason; an existing one keeps its own.
  KSPTapiCallPtr call = FindCallByState(LINECALLSTATE_DIALTONE);
  if (!call) call = FindCallByNumber(station);
  if (!call) {
    call = MakeNewCall();
    call->Update([&](KSPCallFields& c) {
      c.m_dwOrigin = LINECALLORIGIN_OUTBOUND;
      c.m_dwReason = LINECALLREASON_DIRECT;
    });
    flags |= LINECALLINFOSTATE_ORIGIN | LINECALLINFOSTATE_REASON;
  }
  call->Update([&](KSPCallFields& c) {
    c.m_strOtherParty = station;
    c.SetParty(KSPCallParty::Connected, station);
    // Seen from the trunk's own line, the station is the other party and this device is the trunk.
    c.m_strTrunk = GetDeviceNumber();
  });
  if (!digits.empty()) {
    call->Update([&](KSPCallFields& c) { c.SetParty(KSPCallParty::Called, digits); });
    flags |= LINECALLINFOSTATE_CALLEDID;
  }
  // With noConnect set, only the call information is updated and the state stays as it is.
  if (noConnect == 0) SendNSetCallState(call, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
  SendCallInfoChangedMsg(call, flags);
}

void KSPTapiLineDevice::ResetUnholdDialTone(const std::string& unholdTarget) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::ResetUnholdDialTone[unhold target : %s]",
           GetDeviceNumber().c_str(), unholdTarget.c_str());
  // The loop runs over a snapshot because IdleCall may remove calls from the list. It does not
  // stop at the first match: every dial tone call saved for this hold target is cleared.
  for (const KSPTapiCallPtr& call : m_Calls.Snapshot()) {
    if (call->GetCallState() != LINECALLSTATE_DIALTONE ||
        call->Get(&KSPCallFields::m_strSavedHoldTarget) != unholdTarget) {
      continue;
    }
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::ResetUnholdDialTone[unhold target : %s] - dialtone cleared",
             GetDeviceNumber().c_str(), unholdTarget.c_str());
    IdleCall(call);
  }
}

// ---------------------------------------------------------------------------------------------
// Parking and system hold

std::string KSPTapiLineDevice::UpdateSystemHeldCall(const std::string& retrieving) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::UpdateSystemHeldCall. Controling Device - %s",
           GetDeviceNumber().c_str(), retrieving.c_str());
  // The result names the party the held call was found under: the retrieving device itself, or the
  // former party when only an active held call was found. It is empty when there is no such call.
  std::string controlling = retrieving;
  KSPTapiCallPtr call = FindCallByNumber(retrieving);
  if (!call) {
    for (const KSPTapiCallPtr& candidate : m_Calls.Snapshot()) {
      if (candidate->GetCallState() == LINECALLSTATE_CONNECTED &&
          candidate->GetCallMode() == LINECONNECTEDMODE_ACTIVEHELD) {
        call = candidate;
        // This must be read now, because the update below makes the retrieving device the other
        // party.
        controlling = candidate->GetOtherParty();
        break;
      }
    }
  }
  if (!call) return {};
  const std::string connected = call->Snapshot().Party(KSPCallParty::Connected).m_strNumber;
  // Another device took the call, so it counts as a pickup. If it was connected to 201 and 305
  // retrieves it, redirecting becomes 201 and connected 305. When the same party comes back, only
  // the mode returns to active.
  if (connected != retrieving) {
    call->Update([&](KSPCallFields& c) {
      c.m_dwReason = LINECALLREASON_PICKUP;
      c.SetParty(KSPCallParty::Redirecting, connected);
      c.SetParty(KSPCallParty::Connected, retrieving);
      c.m_strOtherParty = retrieving;
    });
    SendNSetCallState(call, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
    SendCallInfoChangedMsg(call, LINECALLINFOSTATE_REDIRECTINGID | LINECALLINFOSTATE_CONNECTEDID);
  } else {
    SendNSetCallState(call, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
  }
  return controlling;
}

int KSPTapiLineDevice::UpdatePagePark(const std::string& controlling) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::UpdatePagePark. Controlling Device - %s",
           GetDeviceNumber().c_str(), controlling.c_str());
  const KSPTapiCallPtr call = FindCallByNumber(controlling);
  if (!call) return 1;
  call->Update([&](KSPCallFields& c) { c.m_strTag = KSP_LABEL_PAGE_PARK; });
  // Tag and active held mode belong together: IsPageParkActive tests both, and EndPageFor relies
  // on the tag to find out that a page has to be ended.
  SendNSetCallState(call, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVEHELD);
  return 1;
}

KSPTapiCallPtr KSPTapiLineDevice::TakeParkedCall(const std::string& parkTarget,
                                                 const std::string& parked) {
  const KSPTapiCallPtr call = FindCallByNumber(parked);
  if (!call) return nullptr;
  // The copy is made before the call is changed and idled, so it keeps the parties and data of the
  // parked call. It is not in this line's list; it lives as long as the caller holds it.
  auto copy = std::make_shared<KSPTapiCall>(*call);
  call->Update([&](KSPCallFields& c) { c.SetParty(KSPCallParty::Redirection, parkTarget); });
  IdleCall(call);
  return copy;
}

// Returns 0 only when the line has no call with the parking device and no copy was given to make
// one from. In every other case the call ends up on hold with the parked device as its other
// party.
int KSPTapiLineDevice::ReceiveParkedCall(const std::string& parking, const std::string& parked,
                                         const KSPTapiCallPtr& copy) {
  KSPTapiCallPtr call = FindCallByNumber(parking);
  if (!call) {
    if (!copy) return 0;
    // The list gets an object of its own, so later changes to this call do not reach the copy that
    // was passed in.
    call = std::make_shared<KSPTapiCall>(*copy);
    AddCall(call);
    SendNewCallMsg(call);
  }
  DWORD flags = LINECALLINFOSTATE_REASON | LINECALLINFOSTATE_TRUNK | LINECALLINFOSTATE_CALLERID |
                LINECALLINFOSTATE_CALLEDID | LINECALLINFOSTATE_CONNECTEDID |
                LINECALLINFOSTATE_REDIRECTINGID;
  // An existing call takes over the parties of the parked one here. Call data is reported only if
  // the copy had some.
  if (copy && KSPCopyCallParties(*call, *copy)) flags |= LINECALLINFOSTATE_CALLDATA;
  call->Update([&](KSPCallFields& c) {
    c.m_dwReason = LINECALLREASON_PARKED;
    c.SetParty(KSPCallParty::Redirecting, parking);
    c.m_strOtherParty = parked;
    c.m_strTrunk = parked;
  });
  SendNSetCallState(call, LINECALLSTATE_ONHOLD, 0);
  SendCallInfoChangedMsg(call, flags);
  return 1;
}

// The parking line keeps its call, which now points to the park target and is held there. The
// result is 1 even when no call was found.
int KSPTapiLineDevice::UpdateDirectedParked(const std::string& parking,
                                            const std::string& parkTarget) {
  KSPTrace(
      2, ">>> KSPTapiLineDevice-%s::UpdateDirectedParked. Parking Device - %s, Parked Device - %s",
      GetDeviceNumber().c_str(), parking.c_str(), parkTarget.c_str());
  const KSPTapiCallPtr call = FindCallByNumber(parking);
  if (!call) return 1;
  call->Update([&](KSPCallFields& c) {
    c.SetParty(KSPCallParty::Connected, parkTarget);
    c.m_strOtherParty = parkTarget;
    c.SetParty(KSPCallParty::Redirection, parkTarget);
    c.SetParty(KSPCallParty::Redirecting, parking);
    c.m_dwReason = LINECALLREASON_TRANSFER;
  });
  // The call stays connected, in active held mode, whereas ReceiveParkedCall puts its call in the
  // on-hold state.
  SendNSetCallState(call, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVEHELD);
  SendCallInfoChangedMsg(call, LINECALLINFOSTATE_REDIRECTINGID | LINECALLINFOSTATE_REDIRECTIONID |
                                   LINECALLINFOSTATE_CONNECTEDID | LINECALLINFOSTATE_REASON);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Resynchronisation

void KSPTapiLineDevice::MakeAllCallsIDLE() {
  // Working on a snapshot allows calls to be removed from the list inside the loop.
  const std::vector<KSPTapiCallPtr> calls = m_Calls.Snapshot();
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::MakeAllCallsIDLE[%d calls found]",
           GetDeviceNumber().c_str(), static_cast<int>(calls.size()));
  for (const KSPTapiCallPtr& call : calls) {
    const DWORD state = call->GetCallState();
    // Calls that are already idle are only traced: no second idle message is sent, and they stay
    // in the list.
    if (state == LINECALLSTATE_IDLE) {
      KSPTrace(2,
               ">>> KSPTapiLineDevice-%s::MakeAllCallsIDLE - Call Handle[0x%0X] is still in the "
               "idle state.",
               GetDeviceNumber().c_str(), call->GetHandle());
    } else if (state == 0) {
      KSPTrace(2,
               ">>> KSPTapiLineDevice-%s::MakeAllCallsIDLE - Call Handle[0x%0X] is still remained. "
               "Remove it forcely.",
               GetDeviceNumber().c_str(), call->GetHandle());
      // A call that never got a state is removed without an idle message; for the others, IdleCall
      // sends idle and drops them itself if the line is closed.
      RemoveCall(call);
    } else {
      KSPTrace(2, ">>> KSPTapiLineDevice-%s::MakeAllCallsIDLE - Call Handle[0x%0X] became to Idle",
               GetDeviceNumber().c_str(), call->GetHandle());
      IdleCall(call);
    }
  }
}
