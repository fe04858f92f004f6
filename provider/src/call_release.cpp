// The line-device handlers that release, fail, hold, retrieve, transfer, divert and conference
// calls.
#include <functional>
#include <optional>

#include "link/trace.h"
#include "provider/tapi_line_device.h"

// What the drop of one party has done so far, shared by LineDropEvent's steps.
struct KSPTapiLineDevice::DropEvent {
  // The references and the own pointer lead into LineDropEvent's arguments and locals, so a
  // DropEvent must not outlive that call.
  const std::string& other;
  const char* own;
  KSPMemberList& members;
  DWORD& conferenceState;
  std::string& outNumber;
  // The calls not yet dropped, as the steps count them down.
  int count;
  // What LineDropEvent returns unless a step ends the event early or sets another value: 0 for a
  // party dropped out of a conference, 3 for a conference drop that matched nothing, 6 for an own
  // hang-up during ringback.
  int result = 1;
};

// Picks the conference or the normal routine by whether a conference call is on the line. A value
// from the routine ends the event at once; nullopt lets it go on to the clean-up and the status
// query. A return of 2 means the whole conference went, with its former parties in members and its
// last state in conferenceState.
int KSPTapiLineDevice::LineDropEvent(const std::string& other, KSPMemberList& members,
                                     DWORD& conferenceState, std::string& outNumber) {
  const std::string ownText = GetDeviceNumber();
  DropEvent drop{other, ownText.c_str(), members, conferenceState, outNumber, GetCallCount()};
  const KSPTapiCallPtr conference = FindCallByNumber(KSP_CONFERENCE_CALL_PARTY);
  const std::optional<int> ended =
      conference ? DropInConference(drop, conference) : DropNormal(drop);
  if (ended) return *ended;
  // drop.count was taken before the steps ran and they count it down themselves, so it can differ
  // from GetCallCount(). The collector works on drop.count, while this test asks whether calls are
  // still listed.
  if (GetCallCount() > 0 && m_Owner.IsOlderSwitch(4, 14)) CollectGarbageCalls(drop);
  if (IsStation() && GetCallCount() > 0) QueryDeviceCallStatus(0);
  return drop.result;
}

void KSPTapiLineDevice::DropIdleFlagged(DropEvent& drop, const KSPTapiCallPtr& call,
                                        const char* caseText) {
  // Sets call IDLE and the IDLE flag for the other party, as the drop of that pair.
  SendNSetCallState(call, LINECALLSTATE_IDLE, 0);
  // LineDisconnectedEvent looks for this flag and number: a disconnect for the same party that
  // follows is then taken as already handled, and the flag is cleared.
  UpdateStatus([&](KSPStationStatus& s) {
    s.m_bIdle = 1;
    s.m_strIdleNumber = drop.other;
  });
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineDropEvent --> IDLE Flag On[Dest - %s] - %s", drop.own,
           drop.other.c_str(), caseText);
  // With the line closed there is no application to let go of the call's handle, so the call
  // leaves the list here instead of waiting as idle.
  if (!IsLineOpen()) RemoveCall(call);
  --drop.count;
}

// Handles a drop while a conference is up. If the line itself hung up, or the number fits no call
// here, the conference is torn down and 2 is returned. Otherwise just the named party goes, and
// nullopt leads back to LineDropEvent's common ending.
std::optional<int> KSPTapiLineDevice::DropInConference(DropEvent& drop,
                                                       const KSPTapiCallPtr& conference) {
  const std::string& other = drop.other;
  KSPTrace(2,
           ">>> KSPTapiLineDevice-%s::LineDropEvent --> Conference Call is processing[Other "
           "Device : %s]",
           drop.own, other.c_str());
  UpdateStatus([&](KSPStationStatus& s) { s.m_strRedirectTarget = std::string(); });
  // A number that is neither this line's own nor that of a call on it is treated as the master's
  // own drop.
  const bool masterSpecial = other != GetDeviceNumber() && !FindCallByNumber(other);
  if (masterSpecial) {
    KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineDropEvent --> Master Drop Special Case", drop.own);
  }
  if (other == GetDeviceNumber() || masterSpecial) {
    drop.conferenceState = conference->GetCallState();
    // Walks a copy of the list, so calls may leave the list during the loop without upsetting it.
    for (const KSPTapiCallPtr& call : m_Calls.Snapshot()) {
      const DWORD state = call->GetCallState();
      // The member is copied before IdleCall touches the original, so the caller receives the
      // party as it was inside the conference.
      if (state == LINECALLSTATE_CONFERENCED)
        drop.members.push_back(std::make_shared<KSPTapiCall>(*call));
      // Held and offering calls are not part of the conference and outlive its end.
      if (state == LINECALLSTATE_ONHOLD || state == LINECALLSTATE_OFFERING) continue;
      IdleCall(call);
    }
    return 2;
  }
  KSPTapiCallPtr call = FindCallByNumber(other);
  const DWORD state = call ? call->GetCallState() : 0;
  // An offering call has not been answered, so it goes straight to idle. A connected or
  // conferenced one passes through DISCONNECTED first, which gives the application the disconnect
  // mode.
  if (state == LINECALLSTATE_OFFERING) {
    IdleCall(call);
    --drop.count;
    drop.result = 0;
  } else if (state == LINECALLSTATE_CONNECTED || state == LINECALLSTATE_CONFERENCED) {
    SendNSetCallState(call, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NORMAL);
    IdleCall(call);
    --drop.count;
    drop.result = 0;
  } else {
    KSPTrace(2, ">>> The current OnHook Event is not matched. ignored.");
    drop.result = 3;
  }
  if (drop.count >= 1) {
    // This also runs when the party was not matched: a consulting call goes whenever the count
    // says calls are left.
    if (const KSPTapiCallPtr consulting = FindCallByState(CALLSTATE_CONSULTING)) {
      RemoveCall(consulting);
      --drop.count;
    }
  }
  return std::nullopt;
}

// Handles a drop without a conference, in a fixed order: a pended hold, a completed transfer, a
// consulting call, the call with the named party, and last the line's own hang-up. The first two
// can end the event by returning a value; the rest return nullopt.
std::optional<int> KSPTapiLineDevice::DropNormal(DropEvent& drop) {
  const std::string& other = drop.other;
  const char* own = drop.own;
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineDropEvent --> This is the Normal Call Drop Routine",
           own);
  UpdateStatus([&](KSPStationStatus& s) {
    s.m_strRedirectTarget = std::string();
    s.m_bIgnoreTransferRequest = 0;
  });
  // LineHeldEvent sets this flag when a system hold arrives for a connected call. Reading and
  // clearing it in one UpdateStatus makes the pended hold count for one drop.
  if (UpdateStatus([&](KSPStationStatus& s) { return std::exchange(s.m_bPendedSHold, 0); }) != 0) {
    const std::string pended = StatusOf(&KSPStationStatus::m_strPendedSHoldNumber);
    if (const KSPTapiCallPtr held = FindCallByNumber(pended)) {
      KSPTrace(
          2, ">>> KSPTapiLineDevice-%s::LineDropEvent --> found the pended S-Hold call[Dest - %s]",
          own, pended.c_str());
      // Still connected means that this drop completes the hold: the call moves to ONHOLD and
      // lives on. In another state the hold has lost its call, which is ended before the drop
      // continues.
      if (held->GetCallState() == LINECALLSTATE_CONNECTED) {
        SendNSetCallState(held, LINECALLSTATE_ONHOLD, 0);
        return 1;
      }
      IdleCall(held);
      --drop.count;
    }
  }
  // LineTransferredEvent has already ended both legs and set this flag, so the drop that follows
  // is swallowed. Without the check, that drop could go on to end a different call. The flag is
  // cleared as it is read, so the next drop is handled normally.
  if (UpdateStatus([&](KSPStationStatus& s) { return std::exchange(s.m_bTransferCompleted, 0); }) !=
      0) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineDropEvent --> this onhook event will be ignored due "
             "to the previous completion of transfer event.",
             own);
    return 0;
  }
  if (const KSPTapiCallPtr consulting = FindCallByState(CALLSTATE_CONSULTING)) {
    RemoveCall(consulting);
    --drop.count;
  }
  // Wipes the mark of an earlier drop before DropIdleFlagged may set a new one. If no call is
  // found below, no stale mark is left to swallow a later disconnect.
  UpdateStatus([&](KSPStationStatus& s) {
    s.m_bIdle = 0;
    s.m_strIdleNumber = std::string();
  });
  if (const KSPTapiCallPtr call = FindCallByNumber(other)) {
    if (call->GetCallState() == LINECALLSTATE_IDLE) {
      KSPTrace(2,
               ">>> KSPTapiLineDevice-%s::LineDropEvent --> found the call handle[0x%0X] connected "
               "with device[%s] but its call state is alrady gone to idle state..",
               own, call->GetHandle(), other.c_str());
    } else {
      KSPTrace(2,
               ">>> KSPTapiLineDevice-%s::LineDropEvent --> found the call handle[0x%0X] connected "
               "with device[%s]. change its call state to an idle..",
               own, call->GetHandle(), other.c_str());
    }
    DropIdleFlagged(drop, call, "Case1");
  } else {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineDropEvent --> failed to find the call connected "
             "with[%s]..",
             own, other.c_str());
    // No call carries the number, so a disconnected call, if there is one, is taken as the one
    // that the hang-up finishes.
    if (drop.count >= 1) {
      if (const KSPTapiCallPtr disconnected = FindCallByState(LINECALLSTATE_DISCONNECTED)) {
        DropIdleFlagged(drop, disconnected, "Case1-1");
      }
    }
  }
  // Runs after the search by number, so calls already dropped above are off the count when the own
  // hang-up is worked through.
  if (other == GetDeviceNumber()) DropOwnHangUp(drop);
  return std::nullopt;
}

// Clears what an on-hook of this station leaves behind. The table is tried in order and each kind
// ends at most one call; a last busy or ringback call is handled separately at the end. Two
// disconnected calls therefore lose one to Case3, and the other is left for the steps after it.
void KSPTapiLineDevice::DropOwnHangUp(DropEvent& drop) {
  const char* own = drop.own;
  if (GetCallCount() == 0) {
    KSPTrace(
        2, ">>> KSPTapiLineDevice-%s::LineDropEvent --> N-A-A Case. No existing call on this line",
        own);
    return;
  }
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineDropEvent --> N-A-A Case.", own);
  // The station hung up on its own: each kind of call it could have had goes, once.
  struct Kind {
    const char* caseText;
    std::function<bool(const KSPTapiCallPtr&)> matches;
  };
  const auto inState = [](DWORD state) {
    return [state](const KSPTapiCallPtr& c) { return c->GetCallState() == state; };
  };
  const Kind kinds[] = {
      {"Case2", inState(LINECALLSTATE_DIALTONE)},
      {"Case3", inState(LINECALLSTATE_DISCONNECTED)},
      {"Case4",
       [](const KSPTapiCallPtr& c) {
         // Not every offering call goes with the hang-up: just one tagged as a callback. An
         // ordinary incoming call keeps ringing.
         return c->GetCallState() == LINECALLSTATE_OFFERING &&
                c->Get(&KSPCallFields::m_strTag) == KSP_LABEL_CALLBACK;
       }},
      {"Case5",
       [](const KSPTapiCallPtr& c) { return c->GetOtherParty() == KSP_PAGING_CALL_PARTY; }},
      {"Case6",
       [](const KSPTapiCallPtr& c) {
         // A connected call counts as a leftover just when it was a barge-in; an ordinary
         // connected call is not matched by this table.
         return c->GetCallState() == LINECALLSTATE_CONNECTED &&
                c->Get(&KSPCallFields::m_nBargeIn) != 0;
       }},
      {"Case7", inState(LINECALLSTATE_ONHOLDPENDTRANSFER)},
      {"Case8", inState(LINECALLSTATE_ONHOLDPENDCONF)},
      {"Case9", inState(LINECALLSTATE_CONFERENCED)},
      {"Case10", inState(LINECALLSTATE_PROCEEDING)},
  };
  for (const Kind& kind : kinds) {
    if (drop.count <= 0) break;
    for (const KSPTapiCallPtr& call : m_Calls.Snapshot()) {
      // On an open line a dropped call stays listed as idle, so idle calls are skipped to keep one
      // from being dropped and counted twice. A proceeding paging call, for instance, fits Case5
      // and Case10: Case5 ends it and Case10 passes over it.
      if (call->GetCallState() == LINECALLSTATE_IDLE || !kind.matches(call)) continue;
      DropIdleFlagged(drop, call, kind.caseText);
      break;
    }
  }
  // Busy and ringback calls go just when a single call is left on the line. outNumber hands the
  // far party to the caller, and the result becomes 6 for ringback alone, so the caller can tell a
  // hang-up during ringing from one on a busy tone.
  if (drop.count > 0 && GetCallCount() == 1) {
    if (const KSPTapiCallPtr busy = FindCallByState(LINECALLSTATE_BUSY)) {
      drop.outNumber = busy->GetOtherParty();
      DropIdleFlagged(drop, busy, "Case11");
    } else if (const KSPTapiCallPtr ringing = FindCallByState(LINECALLSTATE_RINGBACK)) {
      drop.outNumber = ringing->GetOtherParty();
      DropIdleFlagged(drop, ringing, "Case12");
      drop.result = 6;
    }
  }
}

// Sweeps up calls in states that should not outlast a drop, up to one per state in each pass.
// Held, connected, offering and conferenced calls are not in the table and stay.
void KSPTapiLineDevice::CollectGarbageCalls(DropEvent& drop) {
  KSPTrace(2,
           ">>> KSPTapiLineDevice-%s::LineDropEvent --> the remained call count[%d]. Garbage "
           "Collection Module launched..",
           drop.own, GetCallCount());
  static constexpr struct {
    DWORD state;
    const char* name;
  } kGarbage[] = {{LINECALLSTATE_DISCONNECTED, "DISCONNECTED"},
                  {LINECALLSTATE_DIALTONE, "DIALTONE"},
                  {LINECALLSTATE_BUSY, "BUSY"},
                  {LINECALLSTATE_PROCEEDING, "PROCEEDING"},
                  {LINECALLSTATE_UNKNOWN, "UNKNOWN"}};
  // Ends because each pass lowers the count by at least one, found or not. With count 2 and a
  // single busy call, the first pass ends it and leaves 1, and the second finds nothing and leaves
  // 0. A pass finishes the table even after the count reaches 0, so count 1 with a disconnected
  // and a dial tone call ends both and leaves -1.
  while (drop.count >= 1) {
    bool found = false;
    for (const auto& garbage : kGarbage) {
      const KSPTapiCallPtr call = FindCallByState(garbage.state);
      if (!call) continue;
      KSPTrace(2,
               ">>> KSPTapiLineDevice-%s::LineDropEvent --> Garbage Collector removed a call "
               "handle[0x%0X] with %s from this line.",
               drop.own, call->GetHandle(), garbage.name);
      IdleCall(call);
      --drop.count;
      found = true;
    }
    if (!found) --drop.count;
  }
}

// Handles the far side going away. It returns 0 when the matching call is deliberately left as it
// is, and 1 otherwise, also when no call matched. Most states end in DISCONNECTED or idle,
// followed by a sweep of leftovers and a check whether the conference still has enough members.
int KSPTapiLineDevice::LineDisconnectedEvent(const std::string& other, int stationFlag) {
  const std::string ownText = GetDeviceNumber();
  const char* own = ownText.c_str();
  // Winds up a conference with at most one conferenced member left. It runs on the paths that
  // return 1, after the disconnected party has been dealt with, so the count of members is already
  // up to date.
  const auto collapse = [&] {
    const KSPTapiCallPtr conference = FindCallByNumber(KSP_CONFERENCE_CALL_PARTY);
    if (GetCallCount() == 0 || !conference || CountConferencedCalls() > 1) return;
    KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineDisconnectedEvent --> Processing Conferenced Call",
             own);
    // Up to three calls, the conference call ends and the remaining member becomes an ordinary
    // connected call. Example: conference, one conferenced member and one call pending conference
    // make three. The conference is idled, the member connected, and the pending call idled below.
    // With four or more calls the conference call stays and just the pending one goes.
    if (GetCallCount() <= 3) {
      IdleCall(conference);
      if (const KSPTapiCallPtr member = FindCallByState(LINECALLSTATE_CONFERENCED)) {
        SendNSetCallState(member, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
      }
    }
    if (const KSPTapiCallPtr pending = FindCallByState(LINECALLSTATE_ONHOLDPENDCONF)) {
      IdleCall(pending);
    }
    UpdateStatus([&](KSPStationStatus& s) { s.m_strRedirectTarget = std::string(); });
  };
  // DropIdleFlagged already ended the call with this party, so the disconnect is absorbed once and
  // the mark cleared. Otherwise another call with the same number could be cut off by an event
  // that belongs to the old one.
  if (GetCallCount() > 0 && StatusOf(&KSPStationStatus::m_bIdle) != 0 &&
      StatusOf(&KSPStationStatus::m_strIdleNumber) == other) {
    UpdateStatus([&](KSPStationStatus& s) {
      s.m_bIdle = 0;
      s.m_strIdleNumber = std::string();
    });
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineDisconnectedEvent - This device has a idle call that "
             "was already handled. reset it",
             own);
    collapse();
    return 1;
  }
  const KSPTapiCallPtr call = FindCallByNumber(other);
  if (!call) {
    collapse();
    return 1;
  }
  UpdateStatus([&](KSPStationStatus& s) {
    s.m_bIdle = 0;
    s.m_strIdleNumber = std::string();
  });
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineDisconnectedEvent - This device reset the idle flag",
           own);
  // Read before the state is changed: the branches below, ringback among them, decide on the state
  // that the call had when the event came.
  const DWORD state = call->GetCallState();
  const bool ownNumber = other == GetDeviceNumber();
  if (state == LINECALLSTATE_IDLE || (ownNumber && state == LINECALLSTATE_ONHOLD)) return 0;
  // A transferred call that is still ringing outlives this event if it is the one active call on
  // the line or HasOnlyRingbackCalls() says yes. The disconnect is then not taken as the end of
  // that call.
  if (call->Get(&KSPCallFields::m_dwReason) == LINECALLREASON_TRANSFER &&
      state == LINECALLSTATE_RINGBACK &&
      (m_Calls.CountActive() == 1 || HasOnlyRingbackCalls() != 0)) {
    return 0;
  }
  // Says whether consulting and pending-conference leftovers go too. The conferenced and the held
  // branch leave it false, because the end of one member or of a held call says nothing about a
  // consultation in progress.
  bool sweep = false;
  // Just members whose reason is DIRECT come here. A conferenced call with another reason falls
  // through to the normal branch at the end and may stay DISCONNECTED.
  if (state == LINECALLSTATE_CONFERENCED &&
      call->Get(&KSPCallFields::m_dwReason) == LINECALLREASON_DIRECT) {
    SendNSetCallState(call, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NORMAL);
    SendNSetCallState(call, LINECALLSTATE_IDLE, 0);
  } else if (state == LINECALLSTATE_ONHOLD) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineDisconnectedEvent - At this device, Held Call is "
             "remained  --> change its calls state to the idle state",
             own);
    SendNSetCallState(call, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NORMAL);
    SendNSetCallState(call, LINECALLSTATE_IDLE, 0);
  } else if (state == LINECALLSTATE_ONHOLDPENDTRANSFER) {
    // The call that was waiting for the transfer is gone, so the consultation has nothing left to
    // transfer and the sweep below clears it.
    SendNSetCallState(call, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NORMAL);
    IdleCall(call);
    sweep = true;
  } else {
    KSPTrace(
        2,
        ">>> KSPTapiLineDevice-%s::LineDisconnectedEvent - Normal Disconnect State. change the "
        "current call state to a disconnected state.",
        own);
    sweep = true;
    SendNSetCallState(call, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NORMAL);
    // A call to a party that was still ringing was never answered, so it does not wait for an
    // on-hook. A trunk line's call and one with the line's own number are ended at once as well.
    // Other calls stay DISCONNECTED until the station hangs up and LineDropEvent ends them.
    if (state == LINECALLSTATE_RINGBACK) {
      KSPTrace(
          2,
          ">>> KSPTapiLineDevice-%s::LineDisconnectedEvent - the current ringback call will be "
          "changed to the idle state without the explicit onhook event.",
          own);
      IdleCall(call);
    } else if (!IsStation()) {
      KSPTrace(2,
               ">>> KSPTapiLineDevice-%s::LineDisconnectedEvent - the current disconnected call "
               "will be gone because the current line is a trunk line.",
               own);
      IdleCall(call);
    } else if (ownNumber) {
      KSPTrace(2,
               ">>> KSPTapiLineDevice-%s::LineDisconnectedEvent - the other device is same. change "
               "the current call state to an idle state.",
               own);
      IdleCall(call);
    } else {
      KSPTrace(2,
               ">>> KSPTapiLineDevice-%s::LineDisconnectedEvent - the current disconnected call "
               "will need the explicit on-hook event to make an idle state.",
               own);
    }
  }
  // Calls set to idle above stay listed for an application to release. With the line closed none
  // will, so they are taken off here.
  if (!IsLineOpen()) {
    for (const KSPTapiCallPtr& idle : m_Calls.Snapshot()) {
      if (idle->GetCallState() == LINECALLSTATE_IDLE) RemoveCall(idle);
    }
  }
  if (sweep && GetCallCount() > 0) {
    if (const KSPTapiCallPtr consulting = FindCallByState(CALLSTATE_CONSULTING)) {
      KSPTrace(2,
               ">>> KSPTapiLineDevice-%s::LineDisconnectedEvent - Garbage Collector removed a call "
               "handle with CSLT from this line.",
               own);
      RemoveCall(consulting);
    }
    if (const KSPTapiCallPtr pending = FindCallByState(LINECALLSTATE_ONHOLDPENDCONF)) {
      KSPTrace(2,
               ">>> KSPTapiLineDevice-%s::LineDisconnectedEvent - Garbage Collector removed a call "
               "handle with OHPC from this line.",
               own);
      IdleCall(pending);
    }
    UpdateStatus([&](KSPStationStatus& s) { s.m_strRedirectTarget = std::string(); });
  }
  collapse();
  return 1;
}

// Marks the outgoing call as busy. An offering, connected or disconnected call on the line means
// that the event does not belong to a fresh dial, and it is then dropped with 1 before anything
// changes.
int KSPTapiLineDevice::LineBusyEvent(int reason, const std::string& device,
                                     const std::string& other) {
  if (FindCallByState(LINECALLSTATE_OFFERING)) {
    KSPTrace(
        2,
        ">>> >>> KSPTapiLineDevice::LineBusyEvent --> Detected Busy Event at the Offering Call "
        "State. This case maybe the Redirect Fail Case");
    return 1;
  }
  if (FindCallByState(LINECALLSTATE_CONNECTED)) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice::LineBusyEvent --> Detected Busy Event at the Connected Call "
             "State. This case maybe the VM Transfer Fail Case");
    return 1;
  }
  if (FindCallByState(LINECALLSTATE_DISCONNECTED)) {
    KSPTrace(
        2,
        ">>> KSPTapiLineDevice::LineBusyEvent --> Detected Busy Event at the Disconnected Call "
        "State. This case maybe the Redirect Fail Case");
    return 1;
  }
  // BUSY is among the states, so a repeated busy event updates the same call instead of creating a
  // second one.
  KSPTapiCallPtr call = FindFirstCallByStates({LINECALLSTATE_DIALTONE, LINECALLSTATE_PROCEEDING,
                                               LINECALLSTATE_RINGBACK, LINECALLSTATE_BUSY});
  if (!call) call = MakeNewCall();
  // The parties are filled in before the state goes out, so an application that reads the call on
  // the BUSY message finds the busy number there.
  call->Update([&](KSPCallFields& c) {
    c.m_dwOrigin = LINECALLORIGIN_OUTBOUND;
    c.m_dwReason = LINECALLREASON_DIRECT;
    c.SetParty(KSPCallParty::Connected, other);
    c.SetParty(KSPCallParty::Called, other);
    c.m_strOtherParty = other;
  });
  SendNSetCallState(call, LINECALLSTATE_BUSY, LINEBUSYMODE_STATION);
  SendCallInfoChangedMsg(
      call, LINECALLINFOSTATE_CONNECTEDID | LINECALLINFOSTATE_CALLEDID | LINECALLINFOSTATE_ORIGIN);
  return 1;
}

// Marks the outgoing call as busy with full details: forwarding, the called party, the trunk and
// the reason code. Unlike the shorter overload, it lets a connected or offering call with a
// different party stand beside the busy one.
int KSPTapiLineDevice::LineBusyEvent(const std::string& busyParty, const std::string& forwarding,
                                     int forwardType, const std::string& calledDigits,
                                     const std::string& calledName, int external, int busyReason) {
  const std::string ownText = GetDeviceNumber();
  const char* own = ownText.c_str();
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineBusyEvent - Busy Device[%s], Reason[%d]", own,
           busyParty.c_str(), busyReason);
  // Just the first state that has a call is judged. If a connected call exists and its party and
  // trunk differ from busyParty, the loop ends without looking at offering calls.
  for (const DWORD state : {LINECALLSTATE_CONNECTED, LINECALLSTATE_OFFERING}) {
    const KSPTapiCallPtr call = FindCallByState(state);
    if (!call) continue;
    if (call->Snapshot().Party(KSPCallParty::Connected).m_strNumber == busyParty ||
        call->Get(&KSPCallFields::m_strTrunk) == busyParty) {
      KSPTrace(2,
               ">>> KSPTapiLineDevice-%s::LineBusyEvent --> Unexpected Busy Event Received. Ignore "
               "this event",
               own);
      return 1;
    }
    break;
  }
  // BUSY is missing from this list, so a call that is already busy is not reused: with no other
  // match a new call is made.
  KSPTapiCallPtr call = FindFirstCallByStates(
      {LINECALLSTATE_DIALTONE, LINECALLSTATE_PROCEEDING, LINECALLSTATE_RINGBACK});
  if (!call) call = MakeNewCall();
  call->Update([&](KSPCallFields& c) { c.m_dwOrigin = LINECALLORIGIN_OUTBOUND; });
  DWORD flags =
      LINECALLINFOSTATE_CONNECTEDID | LINECALLINFOSTATE_CALLEDID | LINECALLINFOSTATE_ORIGIN;
  // When forwarded, the number that forwarded is the redirecting party and the busy one is where
  // the call was sent.
  if (forwardType != 0) {
    call->Update([&](KSPCallFields& c) {
      c.SetParty(KSPCallParty::Redirecting, forwarding);
      c.SetParty(KSPCallParty::Redirection, busyParty);
    });
    flags |= LINECALLINFOSTATE_REDIRECTINGID | LINECALLINFOSTATE_REDIRECTIONID;
    // Indexed by forwardType - 1: type 2 gives index 1, LINECALLREASON_FWDBUSY. A nonzero type
    // outside 1 to 3 leaves the reason as it was, though the redirection parties are set.
    static constexpr DWORD kForwardReasons[] = {LINECALLREASON_FWDUNCOND, LINECALLREASON_FWDBUSY,
                                                LINECALLREASON_FWDNOANSWER};
    if (forwardType >= 1 && forwardType <= 3)
      call->Update([&](KSPCallFields& c) { c.m_dwReason = kForwardReasons[forwardType - 1]; });
  } else {
    call->Update([&](KSPCallFields& c) { c.m_dwReason = LINECALLREASON_DIRECT; });
  }
  call->Update([&](KSPCallFields& c) {
    c.m_strOtherParty = busyParty;
    c.SetParty(KSPCallParty::Connected, busyParty);
  });
  // The called party is what was dialled: the digits if given, else the number that forwarded,
  // else the busy party. With no digits, forwarding 201 and busy party 202, the call shows 201 as
  // called and 202 as connected.
  const std::string& called = !calledDigits.empty() ? calledDigits
                              : !forwarding.empty() ? forwarding
                                                    : busyParty;
  call->Update([&](KSPCallFields& c) { c.SetParty(KSPCallParty::Called, called, calledName); });
  if (external == KSP_PARTIES_EXTERNAL) {
    call->Update([&](KSPCallFields& c) { c.m_strTrunk = busyParty; });
    flags |= LINECALLINFOSTATE_TRUNK;
  }
  call->Update([&](KSPCallFields& c) {
    // The field is a BYTE, and codes outside 1 to 127 are stored as 0: 127 is kept, 128 becomes 0.
    c.m_byBusyReason = static_cast<BYTE>(busyReason >= 1 && busyReason <= 127 ? busyReason : 0);
  });
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineBusyEvent --> Busy Reason Code[%d]", own,
           call->Get(&KSPCallFields::m_byBusyReason));
  SendNSetCallState(call, LINECALLSTATE_BUSY,
                    external == KSP_PARTIES_EXTERNAL ? LINEBUSYMODE_TRUNK : LINEBUSYMODE_STATION);
  SendCallInfoChangedMsg(call, flags);
  return 1;
}

// Ends or marks a dial attempt that the switch turned down. The call must still be in dial tone or
// proceeding; for the reasons treated as ignorable a disconnected call will do as well. It returns
// 1 in every case, also when there is no such call.
int KSPTapiLineDevice::LineFailedEvent(int reason, const std::string& device) {
  const std::string ownText = GetDeviceNumber();
  const char* own = ownText.c_str();
  KSPTapiCallPtr call = FindFirstCallByStates({LINECALLSTATE_DIALTONE, LINECALLSTATE_PROCEEDING});
  const bool ignorable = reason == 5 || (reason >= 8 && reason <= 16);
  if (!call && ignorable) call = FindCallByState(LINECALLSTATE_DISCONNECTED);
  if (!call) return 1;
  switch (reason) {
    case 0:
      KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineFailedEvent- Fail Reason = Dest Tel Not Exist",
               own);
      // Reasons 0 and 3 leave the call DISCONNECTED for a later hang-up to clear, whereas 1 and 6
      // end it at once.
      SendNSetCallState(call, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_BADADDRESS);
      break;
    case 1:
      KSPTrace(
          2, ">>> KSPTapiLineDevice-%s::LineFailedEvent- Fail Reason = Limited Class(COS Mismatch)",
          own);
      SendNSetCallState(call, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_REJECT);
      IdleCall(call);
      break;
    case 3:
      KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineFailedEvent- Fail Reason = Dest Tel DND", own);
      SendNSetCallState(call, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_DONOTDISTURB);
      break;
    case 6:
      KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineFailedEvent- Fail Reason = Dest Tel Plugout", own);
      // The unplugged set is taken as out of service on this line's status, and m_EventCallStatus
      // is signalled if the plug status is nonzero.
      UpdateStatus([&](KSPStationStatus& s) { s.m_bInService = 0; });
      if (StatusOf(&KSPStationStatus::m_bPlugStatus) != 0) m_EventCallStatus.Set();
      SendNSetCallState(call, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_BADADDRESS);
      IdleCall(call);
      break;
    default:
      // Codes 5 and 8 to 16 end the call without a disconnect message. Other codes without a case,
      // such as 2, 4 or 7, are just traced and the call keeps its state.
      if (ignorable) {
        KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineFailedEvent- Fail Reason = Ignore or others",
                 own);
        IdleCall(call);
      } else {
        KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineFailedEvent- Fail Reason = No matched code",
                 own);
      }
      break;
  }
  return 1;
}

// Handles a hold, by sHold either a system hold (nonzero) or a transfer hold (0). It returns 1
// when the event was taken or its state did not fit, 2 when a conference was put on hold, 3 when
// no call fits, and 4 when a call pending transfer was given the held number.
KSPStepResult KSPTapiLineDevice::LineHeldEvent(std::string held, int sHold) {
  const std::string ownText = GetDeviceNumber();
  const char* own = ownText.c_str();
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineHeldEvent[Held Device : %s, Held Type : %d]", own,
           held.c_str(), sHold);
  const KSPTapiCallPtr call = FindCallByNumber(held);
  if (sHold != 0) {
    KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineHeldEvent - S-Hold process with Device ID[%s].", own,
             held.c_str());
    if (!call) {
      KSPTrace(
          2,
          ">>> KSPTapiLineDevice-%s::LineHeldEvent - Not found call handle with Held Device[%s].",
          own, held.c_str());
      return 3;
    }
    const DWORD state = call->GetCallState();
    if (state == LINECALLSTATE_CONNECTED) {
      // The call stays connected for now. DropNormal turns it into ONHOLD at the next drop, using
      // the number saved here, so number and flag are set together.
      UpdateStatus([&](KSPStationStatus& s) {
        s.m_strPendedSHoldNumber = held;
        s.m_bPendedSHold = 1;
      });
      KSPTrace(2,
               ">>> KSPTapiLineDevice-%s::LineHeldEvent - held event from Device ID[%s] is pended "
               "till next event.",
               own, held.c_str());
    } else if (state == LINECALLSTATE_ONHOLDPENDTRANSFER) {
      // The hold that was pending a transfer becomes a plain one, so a dial tone waiting for the
      // transfer target is ended first.
      if (const KSPTapiCallPtr dialTone = FindCallByState(LINECALLSTATE_DIALTONE))
        IdleCall(dialTone);
      SendNSetCallState(call, LINECALLSTATE_ONHOLD, 0);
    } else {
      KSPTrace(2,
               ">>> KSPTapiLineDevice-%s::LineHeldEvent - CallState mismatch. ignore this "
               "event.[Held Device : %s].",
               own, held.c_str());
    }
    return 1;
  }
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineHeldEvent - T-Hold process with Device ID[%s].", own,
           held.c_str());
  // During a conference a transfer hold means that the master is about to add someone: the
  // conference goes to ONHOLDPENDCONF, the connected call joins as a member, and the consulting
  // call turns into a dial tone.
  if (const KSPTapiCallPtr conference = FindCallByNumber(KSP_CONFERENCE_CALL_PARTY)) {
    KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineHeldEvent - found a conf call. process it.", own);
    conference->Update([&](KSPCallFields& c) {
      c.m_dwOrigin = LINECALLORIGIN_CONFERENCE;
      c.m_dwReason = LINECALLREASON_DIRECT;
    });
    SendNSetCallState(conference, LINECALLSTATE_ONHOLDPENDCONF, 0);
    if (call && call->GetCallState() == LINECALLSTATE_CONNECTED) {
      // For CONFERENCED, TAPI expects the conference's call handle as the mode value, which ties
      // the member to its parent.
      SendNSetCallState(call, LINECALLSTATE_CONFERENCED, conference->Get(&KSPCallFields::m_htCall));
    }
    if (const KSPTapiCallPtr consulting = FindCallByState(CALLSTATE_CONSULTING)) {
      KSPTrace(2,
               ">>> KSPTapiLineDevice-%s::LineHeldEvent - found a consult call during processing a "
               "conf call. process it.",
               own);
      // Reason and origin are set before the state message, so the new dial tone already shows as
      // an outbound call.
      consulting->Update([&](KSPCallFields& c) {
        c.m_dwReason = LINECALLREASON_DIRECT;
        c.m_dwOrigin = LINECALLORIGIN_OUTBOUND;
      });
      SendNSetCallState(consulting, LINECALLSTATE_DIALTONE, LINEDIALTONEMODE_INTERNAL);
    }
    return 2;
  }
  if (call) {
    KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineHeldEvent - found held call. process it.", own);
    SendNSetCallState(call, LINECALLSTATE_ONHOLDPENDTRANSFER, 0);
    return 1;
  }
  KSPTrace(2,
           ">>> KSPTapiLineDevice-%s::LineHeldEvent - not found call with Device ID[%s]. Trying to "
           "find the OHPT Special case.",
           own, held.c_str());
  // No call has the held number, but one already pending transfer may be the same call under an
  // older number. It is kept and given the new number.
  const KSPTapiCallPtr pending = FindCallByState(LINECALLSTATE_ONHOLDPENDTRANSFER);
  if (!pending) {
    KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineHeldEvent - No OHPT Call. return EVENT_IGNORED.",
             own);
    return 3;
  }
  KSPTrace(2,
           ">>> KSPTapiLineDevice-%s::LineHeldEvent - Found the OHPT Call[0x%0X]. I will use this "
           "call for handling the OHPT Special case. update all information",
           own, pending->GetHandle());
  pending->Update([&](KSPCallFields& c) {
    c.SetParty(KSPCallParty::Connected, held);
    c.m_strOtherParty = held;
  });
  // The origin decides which side the new number belongs to. On an outbound call it is the called
  // party and the caller is left alone. External and other calls get it as both caller and called;
  // the trunk is cleared for outbound and external calls and kept for the rest.
  switch (pending->Get(&KSPCallFields::m_dwOrigin)) {
    case LINECALLORIGIN_OUTBOUND:
      pending->Update([&](KSPCallFields& c) {
        c.SetParty(KSPCallParty::Called, held);
        c.m_strTrunk = {};
      });
      break;
    case LINECALLORIGIN_EXTERNAL:
      pending->Update([&](KSPCallFields& c) {
        c.SetParty(KSPCallParty::Caller, held);
        c.SetParty(KSPCallParty::Called, held);
        c.m_strTrunk = {};
      });
      break;
    default:
      pending->Update([&](KSPCallFields& c) {
        c.SetParty(KSPCallParty::Caller, held);
        c.SetParty(KSPCallParty::Called, held);
      });
      break;
  }
  return 4;
}

// Brings a held party back. It returns 2 when the retrieval ends a conference, with the former
// members and the conference's last state handed out, and 0 otherwise, also when no call has the
// number.
int KSPTapiLineDevice::LineRetrievedEvent(const std::string& retrieved, KSPMemberList& members,
                                          DWORD& conferenceState) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineRetrievedEvent - Retrieved Devce : %s",
           GetDeviceNumber().c_str(), retrieved.c_str());
  // Done before the lookup, so a finished or busy attempt is cleared even if the retrieved number
  // turns out to be unknown.
  if (const KSPTapiCallPtr disconnected = FindCallByState(LINECALLSTATE_DISCONNECTED)) {
    IdleCall(disconnected);
  }
  if (const KSPTapiCallPtr busy = FindCallByState(LINECALLSTATE_BUSY)) IdleCall(busy);
  const KSPTapiCallPtr call = FindCallByNumber(retrieved);
  if (!call) return 0;
  const KSPTapiCallPtr conference = FindCallByNumber(KSP_CONFERENCE_CALL_PARTY);
  const bool held = call->GetCallState() == LINECALLSTATE_ONHOLD;
  // A conference that is waiting for a new party, shown by the armed continuation or by its own
  // state, takes the retrieved call as a member. Without this test the retrieval would tear the
  // conference down.
  const bool addingToConference =
      conference && (IsContinuationArmed(&KSPTapiLineDevice::AddToConferenceConsultContinue) ||
                     conference->GetCallState() == LINECALLSTATE_ONHOLDPENDCONF);
  if (held && conference) {
    if (addingToConference) {
      SendNSetCallState(conference, LINECALLSTATE_ONHOLDPENDCONF, 0);
      SendNSetCallState(call, LINECALLSTATE_CONFERENCED, conference->Get(&KSPCallFields::m_htCall));
      return 0;
    }
    // The conference master comes back to a two-party call.
    conferenceState = conference->GetCallState();
    for (const KSPTapiCallPtr& member : m_Calls.Snapshot()) {
      const DWORD state = member->GetCallState();
      // Copied before IdleCall, so the caller gets the members as they were while still
      // conferenced.
      if (state == LINECALLSTATE_CONFERENCED)
        members.push_back(std::make_shared<KSPTapiCall>(*member));
      // The retrieved call is itself ONHOLD here, so this skip is what keeps it alive to be
      // connected after the loop.
      if (state == LINECALLSTATE_ONHOLD || state == LINECALLSTATE_OFFERING) continue;
      IdleCall(member);
    }
    SendNSetCallState(call, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
    return 2;
  }
  if (held) {
    IdleDialToneCall();
    // The lookup at the top ended one disconnected call; a second one, if present, goes here.
    if (const KSPTapiCallPtr disconnected = FindCallByState(LINECALLSTATE_DISCONNECTED)) {
      IdleCall(disconnected);
    }
    SendNSetCallState(call, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
    return 0;
  }
  // The retrieved call was not on plain hold, so this is the way back from a consultation during a
  // conference. The calls of the failed or abandoned attempt go first, so that they are not in the
  // way when the parties are counted.
  if (conference) {
    for (const KSPTapiCallPtr& other : m_Calls.Snapshot()) {
      const DWORD state = other->GetCallState();
      if (state == LINECALLSTATE_BUSY || state == LINECALLSTATE_DIALTONE ||
          state == LINECALLSTATE_RINGBACK) {
        IdleCall(other);
      }
    }
    int parties = 0;
    for (const KSPTapiCallPtr& other : m_Calls.Snapshot()) {
      const DWORD state = other->GetCallState();
      if (other != conference && state == LINECALLSTATE_CONNECTED) parties = 1;
    }
    // One party left is no conference: with one connected call and nothing else the sum is 1, so
    // the conference call ends and the retrieved call is connected. A connected call and one
    // pending transfer make 2: both become members and the conference is connected again.
    parties += CountConferencedCalls() + CountHeldPendingTransferCalls();
    if (parties == 1) {
      IdleCall(conference);
      SendNSetCallState(call, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
    } else {
      for (const KSPTapiCallPtr& other : m_Calls.Snapshot()) {
        const DWORD state = other->GetCallState();
        // The conference call can itself be connected and must not become a member of itself.
        if (other == conference) continue;
        if (state == LINECALLSTATE_CONNECTED || state == LINECALLSTATE_ONHOLDPENDTRANSFER) {
          SendNSetCallState(other, LINECALLSTATE_CONFERENCED,
                            conference->Get(&KSPCallFields::m_htCall));
        }
      }
      // Sent after the members have joined, so the conference becomes active with its parties
      // already attached.
      SendNSetCallState(conference, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
    }
    return 0;
  }
  const KSPTapiCallPtr connected = FindCallByState(LINECALLSTATE_CONNECTED);
  // Switches between two calls: the one now connected goes on hold pending transfer before the
  // retrieved call connects, so the two are not both shown as connected.
  if (connected && connected != call) {
    SendNSetCallState(connected, LINECALLSTATE_ONHOLDPENDTRANSFER, 0);
  } else if (!connected) {
    if (const KSPTapiCallPtr leftover =
            FindFirstCallByStates({LINECALLSTATE_RINGBACK, LINECALLSTATE_BUSY,
                                   LINECALLSTATE_DIALTONE, LINECALLSTATE_DISCONNECTED})) {
      IdleCall(leftover);
    }
  }
  SendNSetCallState(call, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
  SendCallInfoChangedMsg(call, LINECALLINFOSTATE_CONNECTEDID);
  return 0;
}

// Gathers both sides of a completed transfer into legs and ends them: first the active leg,
// towards the target, then the held leg, the party handed over. It returns 4 when more than one
// call is ringing, 5 without an active leg, and 1 otherwise. On 4 and 5 no call has been ended.
int KSPTapiLineDevice::LineTransferredEvent(KSPTransferLegs& legs, const std::string& held,
                                            const std::string& activeDestination,
                                            const std::string& ani, const std::string& dnis) {
  const std::string ownText = GetDeviceNumber();
  const char* own = ownText.c_str();
  KSPTrace(2,
           ">>> KSPTapiLineDevice-%s::LineTransferredEvent-> Held Device : %s, Active Dest : %s, "
           "ANI : %s, DNIS : %s",
           own, held.c_str(), activeDestination.c_str(), ani.c_str(), dnis.c_str());
  legs.m_dwOrigin = 0;
  const bool bothGiven = !held.empty() && !activeDestination.empty();
  KSPTapiCallPtr active;
  if (bothGiven) {
    const KSPTapiCallPtr named = FindCallByNumber(activeDestination);
    if (named && named->GetCallState() == LINECALLSTATE_RINGBACK) active = named;
  }
  // Without a named ringing call, a ringing one comes before a connected, busy or disconnected
  // one.
  if (!active) active = FindCallByState(LINECALLSTATE_RINGBACK);
  // Several ringing calls make the target unclear, and this holds even when activeDestination
  // named one of them.
  if (active && CountRingbackCalls() > 1) return 4;
  if (!active) {
    active = FindFirstCallByStates(
        {LINECALLSTATE_CONNECTED, LINECALLSTATE_BUSY, LINECALLSTATE_DISCONNECTED});
  }
  if (!active) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineTransferredEvent - No find call handle with connected "
             "or ringback state",
             own);
    return 5;
  }
  // Just two states are reported: a busy or disconnected active leg also comes out as RINGBACK.
  legs.m_dwActiveLegState = active->GetCallState() == LINECALLSTATE_CONNECTED
                                ? LINECALLSTATE_CONNECTED
                                : LINECALLSTATE_RINGBACK;
  legs.m_strTransferredTo = active->GetOtherParty();
  legs.m_strRedirectingID = active->Snapshot().Party(KSPCallParty::Redirecting).m_strNumber;
  // The origin is passed on just for a leg with a trunk; otherwise it stays at the 0 set above.
  if (!active->Get(&KSPCallFields::m_strTrunk).empty())
    legs.m_dwOrigin = active->Get(&KSPCallFields::m_dwOrigin);
  legs.m_CallData = active->GetCallData();
  IdleCall(active);

  // The held leg is sought in three steps: a call pending transfer, the call with the held number
  // when both numbers were given, and last the number saved in m_strTransferHeldNumber. The active
  // leg is already idled, so it is not in the running as a live call.
  KSPTapiCallPtr heldLeg = FindCallByState(LINECALLSTATE_ONHOLDPENDTRANSFER);
  if (!heldLeg && bothGiven) {
    heldLeg = FindCallByNumber(held);
    if (heldLeg) {
      KSPTrace(2,
               ">>> KSPTapiLineDevice-%s::LineTransferredEvent - No found the call handle with "
               "T-Hold State. so, i found a S-Hold Call with the target id[%s]",
               own, held.c_str());
      // The saved number has served its purpose once its call is found, and a later transfer must
      // not pick it up again.
      if (StatusOf(&KSPStationStatus::m_strTransferHeldNumber) == heldLeg->GetOtherParty())
        UpdateStatus([&](KSPStationStatus& s) { s.m_strTransferHeldNumber = std::string(); });
    }
  }
  if (!heldLeg) {
    const std::string saved = StatusOf(&KSPStationStatus::m_strTransferHeldNumber);
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineTransferredEvent - so, i will find out the S-Hold Call "
             "with the matched device[saved held id : %s]",
             own, saved.c_str());
    const KSPTapiCallPtr candidate = FindCallByNumber(saved);
    // A saved number may be out of date, so its call counts just while it is on plain hold.
    if (candidate && candidate->GetCallState() == LINECALLSTATE_ONHOLD) {
      KSPTrace(2,
               ">>> KSPTapiLineDevice-%s::LineTransferredEvent - found the matched the s-hold call "
               "with Device[%s].",
               own, saved.c_str());
      heldLeg = candidate;
      UpdateStatus([&](KSPStationStatus& s) { s.m_strTransferHeldNumber = std::string(); });
    }
  }
  if (!heldLeg) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineTransferredEvent - No found the call handle with "
             "T-Hold or S-Hold",
             own);
    // The active leg is already ended and legs holds its half of the data. m_bTransferCompleted is
    // not set on this path, so the next drop is handled as a normal one.
    return 1;
  }
  legs.m_strCalling = heldLeg->GetOtherParty();
  legs.m_strCallerID = heldLeg->Snapshot().Party(KSPCallParty::Caller).m_strNumber;
  // Falls back to the connected number when the held call carries no caller number.
  if (legs.m_strCallerID.empty())
    legs.m_strCallerID = heldLeg->Snapshot().Party(KSPCallParty::Connected).m_strNumber;
  legs.m_strCallerName = heldLeg->Snapshot().Party(KSPCallParty::Caller).m_strName;
  // Runs after the active leg's turn, so if both legs have a trunk the held leg's origin wins.
  // That is the party the target will be talking to.
  if (!heldLeg->Get(&KSPCallFields::m_strTrunk).empty())
    legs.m_dwOrigin = heldLeg->Get(&KSPCallFields::m_dwOrigin);
  heldLeg->Update(
      [&](KSPCallFields& c) { c.SetParty(KSPCallParty::Redirection, legs.m_strTransferredTo); });
  // Call data of the held leg replaces that of the active leg, but an empty set does not wipe it
  // out.
  if (std::vector<BYTE> data = heldLeg->GetCallData(); !data.empty())
    legs.m_CallData = std::move(data);
  IdleCall(heldLeg);
  // Makes DropNormal ignore the on-hook that follows, since both legs are already ended here.
  UpdateStatus([&](KSPStationStatus& s) { s.m_bTransferCompleted = 1; });
  return 1;
}

// Takes an offering call off this line because it was sent to target, and hands its details over
// in taken. It returns 1 when a call was taken; with 0, taken and the call are left unchanged.
int KSPTapiLineDevice::LineDivertedEvent(const std::string& target, const std::string& expected,
                                         KSPTakenCall& taken) {
  const KSPTapiCallPtr call = FindCallByState(LINECALLSTATE_OFFERING);
  if (!call) {
    KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineDivertedEvent -->> No Offering Call.!!!",
             GetDeviceNumber().c_str());
    return 0;
  }
  // An empty expected number accepts whichever call is offering. Otherwise the other party must
  // match exactly, so a different call that rings by now is not taken away.
  if (!expected.empty() && expected != call->GetOtherParty()) {
    KSPTrace(0,
             ">>> ERROR REPORT : KSPTapiLineDevice-%s::LineDivertedEvent -->> Fail. Will be No "
             "Action. !!!",
             GetDeviceNumber().c_str());
    return 0;
  }
  taken.m_bTaken = true;
  // The details are read out before the call is idled at the end, and the target is noted as the
  // redirection party while the call is still live.
  taken.m_strOtherParty = call->GetOtherParty();
  taken.m_strCallerID = call->Snapshot().Party(KSPCallParty::Caller).m_strNumber;
  if (taken.m_strCallerID.empty())
    taken.m_strCallerID = call->Snapshot().Party(KSPCallParty::Connected).m_strNumber;
  taken.m_strCallerName = call->Snapshot().Party(KSPCallParty::Caller).m_strName;
  taken.m_dwOrigin = call->Get(&KSPCallFields::m_dwOrigin);
  taken.m_CallData = call->GetCallData();
  call->Update([&](KSPCallFields& c) { c.SetParty(KSPCallParty::Redirection, target); });
  IdleCall(call);
  return 1;
}

// Joins the line's calls into a conference, creating the conference call if there is none, and
// fills members with the other party of each conferenced call. The return value is their number.
int KSPTapiLineDevice::LineConferencedEvent(std::vector<std::string>& members) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineConferencedEvent", GetDeviceNumber().c_str());
  KSPTapiCallPtr conference = FindCallByNumber(KSP_CONFERENCE_CALL_PARTY);
  if (!conference) {
    conference = MakeNewCall();
    conference->Update([&](KSPCallFields& c) {
      c.m_strOtherParty = KSP_CONFERENCE_CALL_PARTY;
      c.m_dwOrigin = LINECALLORIGIN_CONFERENCE;
      c.m_dwReason = LINECALLREASON_DIRECT;
    });
    // The conference comes first, as its m_htCall is what the members are given when they join.
    SendNSetCallState(conference, LINECALLSTATE_ONHOLDPENDCONF, 0);
  }
  bool joined = false;
  for (const KSPTapiCallPtr& call : m_Calls.Snapshot()) {
    if (call == conference) continue;
    const DWORD state = call->GetCallState();
    // Connected calls and those on hold pending a transfer or conference join. A call on plain
    // hold stays out and remains held.
    if (state != LINECALLSTATE_CONNECTED && state != LINECALLSTATE_ONHOLDPENDCONF &&
        state != LINECALLSTATE_ONHOLDPENDTRANSFER) {
      continue;
    }
    SendNSetCallState(call, LINECALLSTATE_CONFERENCED, conference->Get(&KSPCallFields::m_htCall));
    joined = true;
  }
  // Without a newcomer the conference keeps its state, so a repeated event does not announce it
  // again.
  if (joined) SendNSetCallState(conference, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
  members.clear();
  // A second walk, because the list must also name members that joined in an earlier event and
  // were skipped above.
  for (const KSPTapiCallPtr& call : m_Calls.Snapshot()) {
    if (call->GetCallState() == LINECALLSTATE_CONFERENCED) members.push_back(call->GetOtherParty());
  }
  UpdateStatus([&](KSPStationStatus& s) { s.m_bIgnoreTransferRequest = 0; });
  return static_cast<int>(members.size());
}

// Connects a call picked up from system hold. If this line already has the held party, that call
// is reconnected or joined to a waiting conference. Otherwise a call is set up here, with its
// parties copied from source when one is given. It returns 1 on every path.
int KSPTapiLineDevice::LineSystemHoldRetrievalEvent(const std::string& held,
                                                    const std::string& controlling,
                                                    const KSPTapiCallPtr& source) {
  KSPTrace(2,
           ">>> KSPTapiLineDevice-%s::LineSystemHoldRetrievalEvent - Retrieved Device ID : %s, "
           "Held Device : %s",
           GetDeviceNumber().c_str(), held.c_str(), controlling.c_str());
  if (const KSPTapiCallPtr call = FindCallByNumber(held)) {
    const KSPTapiCallPtr conference = FindCallByNumber(KSP_CONFERENCE_CALL_PARTY);
    if (!conference) {
      // A call that is not on plain hold has nothing to retrieve, so it is left untouched.
      if (call->GetCallState() != LINECALLSTATE_ONHOLD) return 1;
      IdleDialToneCall();
      call->Update([&](KSPCallFields& c) { c.SetParty(KSPCallParty::Redirecting, controlling); });
      DWORD flags = LINECALLINFOSTATE_REDIRECTINGID;
      // Picking up a parked call changes its reason to UNPARK. The reason flag goes out just in
      // that case, so the application is told of what really changed.
      if (call->Get(&KSPCallFields::m_dwReason) == LINECALLREASON_PARKED) {
        call->Update([&](KSPCallFields& c) { c.m_dwReason = LINECALLREASON_UNPARK; });
        flags |= LINECALLINFOSTATE_REASON;
      }
      SendNSetCallState(call, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
      // With a conference that is neither waiting for a party nor pending, the event changes
      // nothing.
      SendCallInfoChangedMsg(call, flags);
    } else if (IsContinuationArmed(&KSPTapiLineDevice::AddToConferenceConsultContinue) ||
               conference->GetCallState() == LINECALLSTATE_ONHOLDPENDCONF) {
      SendNSetCallState(conference, LINECALLSTATE_ONHOLDPENDCONF, 0);
      SendNSetCallState(call, LINECALLSTATE_CONFERENCED, conference->Get(&KSPCallFields::m_htCall));
    }
    return 1;
  }
  KSPTapiCallPtr call =
      FindFirstCallByStates({LINECALLSTATE_DIALTONE, 0, LINECALLSTATE_DISCONNECTED});
  if (!call) call = MakeNewCall();
  call->Update([&](KSPCallFields& c) { c.m_dwReason = LINECALLREASON_UNPARK; });
  DWORD flags = LINECALLINFOSTATE_CONNECTEDID | LINECALLINFOSTATE_CALLEDID |
                LINECALLINFOSTATE_CALLERID | LINECALLINFOSTATE_REASON | LINECALLINFOSTATE_ORIGIN |
                LINECALLINFOSTATE_REDIRECTINGID | LINECALLINFOSTATE_TRUNK;
  if (source) {
    // The call data flag is added just when the copy reports it; the other flags are sent either
    // way.
    if (KSPCopyCallParties(*call, *source)) flags |= LINECALLINFOSTATE_CALLDATA;
  } else {
    call->Update([&](KSPCallFields& c) {
      c.SetParty(KSPCallParty::Caller, held);
      c.SetParty(KSPCallParty::Connected, held);
    });
  }
  // Set after the parties are copied, so the held number and the controlling device win over what
  // source carried.
  call->Update([&](KSPCallFields& c) {
    c.m_strOtherParty = held;
    c.m_strTrunk = held;
    c.SetParty(KSPCallParty::Redirecting, controlling);
  });
  SendNSetCallState(call, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
  SendCallInfoChangedMsg(call, flags);
  return 1;
}

bool KSPTapiLineDevice::IsContinuationArmed(KSPContinuation continuation) const {
  // The lock keeps the comparison from meeting a continuation that is being changed. The answer
  // can be out of date once the lock is free, so callers treat it as a hint along with the
  // conference's own state.
  std::lock_guard guard(m_continuationLock);
  return m_pContinuation == continuation;
}
