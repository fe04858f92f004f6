// The line-device handlers that start, answer and label calls: initiated, ringback, offering,
// caller information, network reached, connected, DNIS, DTMF, callback, page park and a device
// going out of service.
#include "link/trace.h"
#include "provider/tapi_line_device.h"

namespace {

// No LINECALLSTATE constant is 0, so this value in a search list matches calls on which none of
// them is set.
constexpr DWORD kNoState = 0;

// The reason a calling or ringing party's call gets from a delivered event's call reason.
DWORD ForwardReason(int callReason) {
  switch (callReason) {
    case KSP_DELIVERED_FORWARD_ALL: return LINECALLREASON_FWDUNCOND;
    case KSP_DELIVERED_FORWARD_BUSY: return LINECALLREASON_FWDBUSY;
    case KSP_DELIVERED_FORWARD_NO_ANSWER: return LINECALLREASON_FWDNOANSWER;
    // Not a forward. Zero is no LINECALLREASON value, so callers can test for it and choose a
    // reason themselves.
    default: return 0;
  }
}

}  // namespace

int KSPTapiLineDevice::LineInitiatedEvent(DWORD dialToneMode) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineInitiatedEvent", GetDeviceNumber().c_str());
  KSPTapiCallPtr call;
  const int count = GetCallCount();
  // A lone call on a line marked idle is left alone: call stays empty and a new one is made below.
  if (count == 1 && StatusOf(&KSPStationStatus::m_bIdle) != 0) {
    KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineInitiatedEvent - this line has an idle call only",
             GetDeviceNumber().c_str());
  } else if (count > 0) {
    // With calls on the line, one in these states is taken over instead of giving the application
    // a second call for the same dialling.
    call = FindFirstCallByStates(
        {kNoState, CALLSTATE_CONSULTING, LINECALLSTATE_DISCONNECTED, LINECALLSTATE_DIALTONE});
    if (call) {
      KSPTrace(2,
               ">>> KSPTapiLineDevice-%s::LineInitiatedEvent - doesn't create the new call handle. "
               "use the exiting call",
               GetDeviceNumber().c_str());
    }
  }
  if (!call) call = MakeNewCall();
  // Applies to a reused call too, replacing the reason and origin it had before.
  call->Update([&](KSPCallFields& c) {
    c.m_dwReason = LINECALLREASON_DIRECT;
    c.m_dwOrigin = LINECALLORIGIN_OUTBOUND;
  });
  // The hold target saved on the line moves to this call. It has to be copied before the line is
  // cleared below, and clearing it keeps the next initiated call from picking it up as well.
  if (StatusOf(&KSPStationStatus::m_bHoldTarget) != 0) {
    call->Update([&](KSPCallFields& c) {
      c.m_strSavedHoldTarget = StatusOf(&KSPStationStatus::m_strSavedHoldTarget);
    });
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineInitiatedEvent - saved onhold targer[%s] and reset all "
             "information from the line.",
             GetDeviceNumber().c_str(), call->Get(&KSPCallFields::m_strSavedHoldTarget).c_str());
    UpdateStatus([&](KSPStationStatus& s) {
      s.m_bHoldTarget = 0;
      s.m_strSavedHoldTarget = std::string();
    });
    UpdateStatus([&](KSPStationStatus& s) { s.m_strSavedUnholdTarget = std::string(); });
  }
  SendNSetCallState(call, LINECALLSTATE_DIALTONE, dialToneMode);
  return 1;
}

// Finds the call that is now ringing the far end by trying ever weaker matches: a call being
// dialled, a connected call with the same party, a call by number, a busy call, then a ringing
// one. If none fits, a new call is made.
int KSPTapiLineDevice::LineRingbackEvent(const KSPDelivery& d) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineRingbackEvent", GetDeviceNumber().c_str());
  KSPTapiCallPtr call = FindFirstCallByStates(
      {LINECALLSTATE_DIALTONE, LINECALLSTATE_PROCEEDING, LINECALLSTATE_DISCONNECTED});
  if (!call) {
    // A connected call is taken only if it already talks to the alerting number; another
    // conversation must not be turned into ringback.
    const KSPTapiCallPtr connected = FindCallByState(LINECALLSTATE_CONNECTED);
    if (connected && connected->GetOtherParty() == d.m_strAlerting) call = connected;
  }
  if (!call) call = FindCallByNumber(d.m_strAlerting);
  if (!call) call = FindCallByState(LINECALLSTATE_BUSY);
  if (!call) {
    // A ringing call is reused only for a redirect in progress or a transfer that rings on.
    const KSPTapiCallPtr ringing = FindCallByState(LINECALLSTATE_RINGBACK);
    if (ringing && StatusOf(&KSPStationStatus::m_bRedirectInProgress) != 0) {
      // The redirect mark is used up by the first ringback that finds a ringing call. Without such
      // a call it stays set.
      UpdateStatus([&](KSPStationStatus& s) { s.m_bRedirectInProgress = 0; });
      call = ringing;
    } else if (ringing && ringing->Get(&KSPCallFields::m_dwReason) == LINECALLREASON_TRANSFER &&
               (m_Calls.CountActive() == 1 || HasOnlyRingbackCalls() != 0) &&
               d.m_nCallReason == KSP_DELIVERED_FORWARD_NO_ANSWER) {
      call = ringing;
    }
  }
  if (!call) call = MakeNewCall();

  call->Update([&](KSPCallFields& c) {
    c.m_strOtherParty = d.m_strAlerting;
    c.SetParty(KSPCallParty::Connected, d.m_strAlerting);
  });
  // For a group call the group device goes to the second display text and the first is emptied;
  // LineNetworkReachedEvent fills them the other way round.
  if (d.m_nGroupReason == 1 && !d.m_strGroupDevice.empty())
    call->Update([&](KSPCallFields& c) {
      c.m_strDisplay = {};
      c.m_strDisplay2 = d.m_strGroupDevice;
    });
  call->Update([&](KSPCallFields& c) { c.m_dwOrigin = LINECALLORIGIN_OUTBOUND; });
  // A forward or transfer recall replaces the reason. Otherwise DIRECT is filled in only where the
  // call has none, and a hold recall leaves the reason as it is.
  if (const DWORD reason = ForwardReason(d.m_nCallReason); reason != 0) {
    call->Update([&](KSPCallFields& c) { c.m_dwReason = reason; });
  } else if (d.m_nCallReason == KSP_DELIVERED_TRANSFER_RECALL) {
    call->Update([&](KSPCallFields& c) { c.m_dwReason = LINECALLREASON_TRANSFER; });
  } else if (d.m_nCallReason != KSP_DELIVERED_HOLD_RECALL &&
             call->Get(&KSPCallFields::m_dwReason) == 0) {
    call->Update([&](KSPCallFields& c) { c.m_dwReason = LINECALLREASON_DIRECT; });
  }
  // The flags gather what changed along the way, so the application gets a single information
  // message at the end.
  DWORD flags = LINECALLINFOSTATE_CONNECTEDID | LINECALLINFOSTATE_REASON |
                LINECALLINFOSTATE_ORIGIN | LINECALLINFOSTATE_CALLEDID;
  if (!d.m_strForwarding.empty()) {
    call->Update([&](KSPCallFields& c) {
      c.SetParty(KSPCallParty::Redirecting, d.m_strForwarding);
      c.SetParty(KSPCallParty::Redirection, d.m_strAlerting);
    });
    flags |= LINECALLINFOSTATE_REDIRECTINGID | LINECALLINFOSTATE_REDIRECTIONID;
  }
  // The called party gets its name here with an empty number; the number is put in below, where
  // the stored name is read back. Reversing the two steps would lose the number.
  if (!d.m_strDNISName.empty()) {
    call->Update([&](KSPCallFields& c) {
      c.SetParty(KSPCallParty::Called, {}, d.m_strDNISName);
      c.SetParty(KSPCallParty::Connected, d.m_strAlerting, d.m_strDNISName);
    });
  }
  // The number called is the DNIS digits, else the forwarding device, else the alerting one. With
  // no DNIS, forwarding 200 and alerting 201, the call shows 200 as called.
  const std::string& called = !d.m_strDNISDigits.empty()   ? d.m_strDNISDigits
                              : !d.m_strForwarding.empty() ? d.m_strForwarding
                                                           : d.m_strAlerting;
  call->Update([&](KSPCallFields& c) {
    c.SetParty(KSPCallParty::Called, called, c.Party(KSPCallParty::Called).m_strName);
  });
  if (!d.m_strVacantText.empty()) {
    call->Update([&](KSPCallFields& c) { c.m_strUserUserInfo = d.m_strVacantText; });
    flags |= LINECALLINFOSTATE_USERUSERINFO;
  }
  // The new state is sent before the information flags, after all fields are filled in.
  SendNSetCallState(call, LINECALLSTATE_RINGBACK, 0);
  SendCallInfoChangedMsg(call, flags);
  return 1;
}

// Presents an incoming call. A known call from the same number is either recalled from hold,
// reused or, if idle, passed over for a new one. The reason is then chosen, and the party numbers
// are filled in after it.
int KSPTapiLineDevice::LineOfferingEvent(const KSPDelivery& d) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineOfferingEvent", GetDeviceNumber().c_str());
  KSPTapiCallPtr call = FindCallByNumber(d.m_strCalling);
  bool reused = false;
  if (call) {
    const DWORD state = call->GetCallState();
    if (state == LINECALLSTATE_IDLE) {
      // An idle call is finished, so the same caller ringing again gets a call of its own.
      call = nullptr;
    } else if (state == LINECALLSTATE_ONHOLD || state == LINECALLSTATE_ONHOLDPENDTRANSFER) {
      // The held party comes back to this line: a recall of the same call.
      call->Update([&](KSPCallFields& c) { c.m_dwReason = LINECALLREASON_REMINDER; });
      SendNSetCallState(call, LINECALLSTATE_OFFERING, KSP_OFFERINGMODE_ACTIVE);
      // On a recall the party once called becomes the redirecting one. This branch returns at
      // once, so the caller, called and origin fields stay as they were.
      call->Update([&](KSPCallFields& c) {
        c.SetParty(KSPCallParty::Redirecting, c.Party(KSPCallParty::Called).m_strNumber,
                   c.Party(KSPCallParty::Called).m_strName);
      });
      SendCallInfoChangedMsg(call, LINECALLINFOSTATE_REDIRECTINGID | LINECALLINFOSTATE_REASON);
      return 1;
    } else {
      reused = true;
    }
  }
  if (!call) call = MakeNewCall();

  call->Update([&](KSPCallFields& c) {
    c.m_strOtherParty = d.m_strCalling;
    c.SetParty(KSPCallParty::Connected, d.m_strCalling);
  });
  DWORD flags = LINECALLINFOSTATE_CONNECTEDID;
  const KSPTapiCallPtr connected = FindCallByState(LINECALLSTATE_CONNECTED);
  // True when a different call is connected to an ordinary party. A conference does not count, and
  // neither does the call being offered itself.
  const bool callWaiting =
      connected && connected != call && connected->GetOtherParty() != KSP_CONFERENCE_CALL_PARTY;
  // Uses the called party stored before this event. It must run before the called party is
  // overwritten further down, or the event's own number would appear as the redirecting one.
  const auto redirectFromCalled = [&] {
    call->Update([&](KSPCallFields& c) {
      c.SetParty(KSPCallParty::Redirecting, c.Party(KSPCallParty::Called).m_strNumber,
                 c.Party(KSPCallParty::Called).m_strName);
    });
  };
  if (reused && call->Get(&KSPCallFields::m_dwReason) != 0) {
    // A reused call keeps its reason.
  } else if (callWaiting) {
    // While another call is connected, a transfer recall becomes REMINDER, a no-answer forward
    // becomes REDIRECT, and the remaining reasons become CAMPEDON. The forwarding device, where
    // there is one, is shown as redirecting in the first two cases only.
    if (d.m_nCallReason == KSP_DELIVERED_TRANSFER_RECALL) {
      call->Update([&](KSPCallFields& c) { c.m_dwReason = LINECALLREASON_REMINDER; });
      if (!d.m_strForwarding.empty()) {
        call->Update(
            [&](KSPCallFields& c) { c.SetParty(KSPCallParty::Redirecting, d.m_strForwarding); });
      } else {
        redirectFromCalled();
      }
      flags |= LINECALLINFOSTATE_REDIRECTINGID;
    } else if (d.m_nCallReason == KSP_DELIVERED_FORWARD_NO_ANSWER) {
      call->Update([&](KSPCallFields& c) { c.m_dwReason = LINECALLREASON_REDIRECT; });
      if (!d.m_strForwarding.empty()) {
        call->Update(
            [&](KSPCallFields& c) { c.SetParty(KSPCallParty::Redirecting, d.m_strForwarding); });
        flags |= LINECALLINFOSTATE_REDIRECTINGID;
      }
    } else {
      call->Update([&](KSPCallFields& c) { c.m_dwReason = LINECALLREASON_CAMPEDON; });
    }
  } else if (!d.m_strForwarding.empty()) {
    call->Update([&](KSPCallFields& c) {
      c.SetParty(KSPCallParty::Redirecting, d.m_strForwarding);
      c.SetParty(KSPCallParty::Redirection, d.m_strAlerting);
    });
    // Outside call waiting a forward keeps its own kind. A hold recall with a forwarding device
    // gets 0 from ForwardReason and so becomes REMINDER; a reason that is neither forward nor
    // recall becomes DIRECT.
    DWORD reason = ForwardReason(d.m_nCallReason);
    if (reason == 0) {
      reason = d.m_nCallReason == KSP_DELIVERED_TRANSFER_RECALL ||
                       d.m_nCallReason == KSP_DELIVERED_HOLD_RECALL
                   ? LINECALLREASON_REMINDER
                   : LINECALLREASON_DIRECT;
    }
    call->Update([&](KSPCallFields& c) { c.m_dwReason = reason; });
    flags |= LINECALLINFOSTATE_REASON | LINECALLINFOSTATE_REDIRECTIONID |
             LINECALLINFOSTATE_REDIRECTINGID;
  } else if (d.m_nCallReason == KSP_DELIVERED_TRANSFER_RECALL ||
             d.m_nCallReason == KSP_DELIVERED_HOLD_RECALL) {
    call->Update([&](KSPCallFields& c) { c.m_dwReason = LINECALLREASON_REMINDER; });
    flags |= LINECALLINFOSTATE_REASON;
    // Both recalls are reminders, but only the transfer recall also names parties: the one called
    // before as redirecting and the alerting device as redirection.
    if (d.m_nCallReason == KSP_DELIVERED_TRANSFER_RECALL) {
      redirectFromCalled();
      call->Update(
          [&](KSPCallFields& c) { c.SetParty(KSPCallParty::Redirection, d.m_strAlerting); });
      flags |= LINECALLINFOSTATE_REDIRECTIONID | LINECALLINFOSTATE_REDIRECTINGID;
    }
  } else {
    call->Update([&](KSPCallFields& c) { c.m_dwReason = LINECALLREASON_DIRECT; });
  }

  // Without ANI digits the calling device itself serves as caller ID; for an external call that is
  // the trunk.
  const std::string& callerID = !d.m_strANIDigits.empty() ? d.m_strANIDigits : d.m_strCalling;
  call->Update(
      [&](KSPCallFields& c) { c.SetParty(KSPCallParty::Caller, callerID, d.m_strANIName); });
  if (!d.m_strANIName.empty()) {
    call->Update([&](KSPCallFields& c) {
      c.SetParty(KSPCallParty::Connected, d.m_strCalling, d.m_strANIName);
    });
  }
  const std::string& called = !d.m_strDNISDigits.empty()   ? d.m_strDNISDigits
                              : !d.m_strForwarding.empty() ? d.m_strForwarding
                                                           : d.m_strAlerting;
  // Unlike in LineRingbackEvent, the name comes straight from the event, so an empty DNIS name
  // replaces a stored one.
  call->Update(
      [&](KSPCallFields& c) { c.SetParty(KSPCallParty::Called, called, d.m_strDNISName); });
  if (d.m_nGroupReason == 1 && !d.m_strGroupDevice.empty())
    call->Update([&](KSPCallFields& c) {
      c.m_strDisplay = {};
      c.m_strDisplay2 = d.m_strGroupDevice;
    });
  // For an external caller the calling device is the trunk, and it is recorded as such.
  if (d.m_nExternal == KSP_PARTIES_EXTERNAL) {
    call->Update([&](KSPCallFields& c) {
      c.m_strTrunk = d.m_strCalling;
      c.m_dwOrigin = LINECALLORIGIN_EXTERNAL;
    });
    flags |= LINECALLINFOSTATE_TRUNK;
  } else {
    call->Update([&](KSPCallFields& c) { c.m_dwOrigin = LINECALLORIGIN_INTERNAL; });
  }
  flags |= LINECALLINFOSTATE_CALLERID | LINECALLINFOSTATE_CALLEDID | LINECALLINFOSTATE_ORIGIN;
  // Call data already attached to the call is announced together with the offer.
  if (!call->GetCallData().empty()) flags |= LINECALLINFOSTATE_CALLDATA;
  SendNSetCallState(call, LINECALLSTATE_OFFERING, KSP_OFFERINGMODE_ACTIVE);
  SendCallInfoChangedMsg(call, flags);
  return 1;
}

// Announces the caller information again for a call that is still offering; other calls are left
// alone. It stores no new caller number, only copying the called party to redirecting for a
// REMINDER call. The result is 1 either way.
int KSPTapiLineDevice::UpdateOfferingCallerInfo(const std::string& other) {
  const KSPTapiCallPtr call = FindCallByNumber(other);
  if (!call || call->GetCallState() != LINECALLSTATE_OFFERING) return 1;
  DWORD flags = LINECALLINFOSTATE_CONNECTEDID | LINECALLINFOSTATE_CALLERID;
  if (call->Get(&KSPCallFields::m_dwReason) == LINECALLREASON_REMINDER) {
    call->Update([&](KSPCallFields& c) {
      c.SetParty(KSPCallParty::Redirecting, c.Party(KSPCallParty::Called).m_strNumber,
                 c.Party(KSPCallParty::Called).m_strName);
    });
    flags |= LINECALLINFOSTATE_REDIRECTINGID | LINECALLINFOSTATE_REASON;
  }
  SendCallInfoChangedMsg(call, flags);
  return 1;
}

// Connects an outbound call that has reached a trunk. The call is sought as proceeding, then at
// dial tone or disconnected, then by trunk number, then ringing; a new one is made as the last
// resort.
int KSPTapiLineDevice::LineNetworkReachedEvent(const std::string& trunk, const std::string& digits,
                                               int groupReason, const std::string& trunkGroup,
                                               DWORD trunkLineType) {
  KSPTrace(2,
           ">>> KSPTapiLineDevice-%s::LineNetworkReachedEvent[Trunk No : %s, G-Reason : %x, Trunk "
           "Group : %s, Trunk Line Type : %u]",
           GetDeviceNumber().c_str(), trunk.c_str(), groupReason, trunkGroup.c_str(),
           trunkLineType);
  KSPTapiCallPtr call = FindCallByState(LINECALLSTATE_PROCEEDING);
  // Whether the call was found as PROCEEDING decides below if a dial tone state is still sent.
  const bool enblock = call != nullptr;
  if (enblock) {
    KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineNetworkReachedEvent --> Enblock Mode",
             GetDeviceNumber().c_str());
  }
  if (!call) call = FindFirstCallByStates({LINECALLSTATE_DIALTONE, LINECALLSTATE_DISCONNECTED});
  if (!call) call = FindCallByNumber(trunk);
  if (!call) call = FindCallByState(LINECALLSTATE_RINGBACK);
  if (!call) call = MakeNewCall();
  call->Update([&](KSPCallFields& c) { c.m_strOtherParty = trunk; });
  // Here the group name goes to the first display text and the second is emptied.
  if (groupReason == 1 && !trunkGroup.empty())
    call->Update([&](KSPCallFields& c) {
      c.m_strDisplay = trunkGroup;
      c.m_strDisplay2 = std::string();
    });
  call->Update([&](KSPCallFields& c) {
    c.m_dwOrigin = LINECALLORIGIN_OUTBOUND;
    c.m_strTrunk = trunk;
    c.m_dwReason = LINECALLREASON_DIRECT;
    // Without dialled digits the trunk stands in as the connected party, while the called party is
    // left unchanged and not announced.
    c.SetParty(KSPCallParty::Connected, !digits.empty() ? digits : trunk);
  });
  DWORD flags = LINECALLINFOSTATE_CONNECTEDID | LINECALLINFOSTATE_TRUNK | LINECALLINFOSTATE_REASON |
                LINECALLINFOSTATE_ORIGIN;
  if (!digits.empty()) {
    call->Update([&](KSPCallFields& c) { c.SetParty(KSPCallParty::Called, digits); });
    flags |= LINECALLINFOSTATE_CALLEDID;
  }
  // A call that was not proceeding is first shown with external dial tone and then as connected,
  // so the application sees both steps.
  if (!enblock) SendNSetCallState(call, LINECALLSTATE_DIALTONE, LINEDIALTONEMODE_EXTERNAL);
  SendNSetCallState(call, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
  SendCallInfoChangedMsg(call, flags);
  return 1;
}

// Plain connect: ConnectCall may turn a reused offering call into a connected one.
int KSPTapiLineDevice::LineConnectedEvent(const std::string& other, DWORD mode, int direction,
                                          int origin, int bargeIn) {
  KSPTrace(2,
           ">>> KSPTapiLineDevice-%s::LineConnectedEvent[Other Device : %s, Conn Mode : %u, "
           "Direction : %d, Origin : %d, BargeInMode : %d]",
           GetDeviceNumber().c_str(), other.c_str(), mode, direction, origin, bargeIn);
  return ConnectCall(other, mode, direction, origin, bargeIn, false);
}

// Same path with ectCase set: a reused external offering call gets new information only and stays
// offering, and a reused connected call keeps its own mode.
int KSPTapiLineDevice::LineConnectedEventAtECTCase(const std::string& other, DWORD mode,
                                                   int direction, int origin, int bargeIn) {
  KSPTrace(2,
           ">>> KSPTapiLineDevice-%s::LineConnectedEventAtECTCase[Other Device : %s, Conn Mode : "
           "%u, Direction : %d, Origin : %d, BargeInMode : %d]",
           GetDeviceNumber().c_str(), other.c_str(), mode, direction, origin, bargeIn);
  return ConnectCall(other, mode, direction, origin, bargeIn, true);
}

// Finds the call for the other party, labels it and reports it connected. A match by number needs
// little change; otherwise a call without a match is taken over and its parties are set again. It
// returns 0 only when the plug status causes the event to be dropped, otherwise 1.
int KSPTapiLineDevice::ConnectCall(const std::string& other, DWORD mode, int direction, int origin,
                                   int bargeIn, bool ectCase) {
  DWORD flags = 0;
  bool wasOffering = false;
  KSPTapiCallPtr call = FindCallByNumber(other);
  if (!call && GetCallCount() > 0) {
    // With no match by number, a call not yet tied to a party is taken, and its reason becomes
    // PICKUP. It then goes through the branch for known calls, so its caller and called parties
    // are not set anew.
    call = FindFirstCallByStates({kNoState, LINECALLSTATE_DISCONNECTED, LINECALLSTATE_DIALTONE});
    if (call) {
      call->Update([&](KSPCallFields& c) { c.m_dwReason = LINECALLREASON_PICKUP; });
      flags |= LINECALLINFOSTATE_REASON;
    }
  }
  if (!call) {
    if (StatusOf(&KSPStationStatus::m_bPlugStatus) != 0) {
      KSPTrace(2,
               ">>> OK. I found the plug status flag in on. this connected event will be ignored.");
      // The event is signalled although the connect is dropped, so that a thread waiting on it
      // does not sit out its time.
      m_EventCallStatus.Set();
      return 0;
    }
    bool noteReused = false;
    bool relabel = true;
    if (const KSPTapiCallPtr connected = FindCallByState(LINECALLSTATE_CONNECTED)) {
      call = connected;
      // On a line that is not a station the connected call is merely updated: parties, origin and
      // reason stay, and only the connected ID and the fields set with it change.
      if (!IsStation()) {
        KSPTrace(2,
                 ">>> OK. I found the connected call[0x%0X] on this trunk line. so, i will update "
                 "the current connected call handle.",
                 call->GetHandle());
        relabel = false;
      } else {
        KSPTrace(
            2,
            ">>> OK. I found the existing connected call[0x%0X] on this line. this call handle "
            "should be reused. skip the call handle creation module",
            call->GetHandle());
        call->Update([&](KSPCallFields& c) { c.m_nReusedMark = 1; });
        // A station already connected that gets a new incoming party has been handed over to it,
        // so the reason later becomes TRANSFER. With direction 1 it stays DIRECT.
        noteReused = direction == 0;
      }
    } else if (const KSPTapiCallPtr offering = FindCallByState(LINECALLSTATE_OFFERING);
               offering && offering->Get(&KSPCallFields::m_dwOrigin) == LINECALLORIGIN_EXTERNAL) {
      // An external call still offering is taken over even though its number does not match the
      // connected party.
      call = offering;
      KSPTrace(2,
               ectCase
                   ? ">>> OK. I found the existing offerinf call[0x%0X] on this line. this call "
                     "handle should be reused. skip the call handle creation module"
                   : ">>> OK. I found the existing offering call[0x%0X] on this line. this call "
                     "handle should be reused. skip the call handle creation module",
               call->GetHandle());
      call->Update([&](KSPCallFields& c) { c.m_nReusedMark = 1; });
      noteReused = direction == 0;
      wasOffering = true;
    } else {
      call = MakeNewCall();
    }
    if (relabel) {
      KSPTrace(2,
               ">>> This call handle[0x%0X] should be handled as a specific case. the caller and "
               "called device id will be exchanged.",
               call->GetHandle());
      // Direction 1 means this line called the other party; any other value is handled as an
      // incoming call.
      if (direction == 1) {
        call->Update([&](KSPCallFields& c) {
          c.m_dwOrigin = LINECALLORIGIN_OUTBOUND;
          c.SetParty(KSPCallParty::Called, other);
        });
        // A nonzero origin means the other party is a trunk. For zero, a trunk left over from the
        // reused call's earlier party is removed.
        if (origin != 0) {
          call->Update([&](KSPCallFields& c) { c.m_strTrunk = other; });
          flags |= LINECALLINFOSTATE_TRUNK;
        } else if (!call->Get(&KSPCallFields::m_strTrunk).empty()) {
          call->Update([&](KSPCallFields& c) { c.m_strTrunk = {}; });
        }
        flags |= LINECALLINFOSTATE_CALLEDID;
      } else {
        if (origin != 0) {
          call->Update([&](KSPCallFields& c) {
            c.m_strTrunk = other;
            c.m_dwOrigin = LINECALLORIGIN_EXTERNAL;
          });
          flags |= LINECALLINFOSTATE_TRUNK;
        } else {
          call->Update([&](KSPCallFields& c) { c.m_dwOrigin = LINECALLORIGIN_INTERNAL; });
          if (!call->Get(&KSPCallFields::m_strTrunk).empty())
            call->Update([&](KSPCallFields& c) { c.m_strTrunk = {}; });
        }
        // For an incoming call the other party is the caller and this line's own number the called
        // one.
        call->Update([&](KSPCallFields& c) {
          c.SetParty(KSPCallParty::Caller, other);
          c.SetParty(KSPCallParty::Called, GetDeviceNumber());
        });
        flags |= LINECALLINFOSTATE_CALLERID | LINECALLINFOSTATE_CALLEDID;
      }
      // Only a reused call with direction 0 is marked TRANSFER; a newly made call gets DIRECT.
      call->Update([&](KSPCallFields& c) {
        c.m_dwReason = noteReused ? LINECALLREASON_TRANSFER : LINECALLREASON_DIRECT;
      });
      flags |= LINECALLINFOSTATE_REASON | LINECALLINFOSTATE_ORIGIN;
    }
    if (ectCase && wasOffering) {
      KSPTrace(
          2,
          ">>> This call handle[0x%0X] is the offerinf call. so, call info will be only updated.",
          call->GetHandle());
      // Returns before the connected state is sent, so the application sees new parties on a call
      // that is still offering.
      SendCallInfoChangedMsg(call, flags);
      return 1;
    }
  } else {
    const DWORD state = call->GetCallState();
    // Answering an offered call first idles a call left at dial tone on this line.
    if (state == LINECALLSTATE_OFFERING) IdleDialToneCall();
    if (state == LINECALLSTATE_CONNECTED) {
      KSPTrace(2,
               ">>> KSPTapiLineDevice-%s::LineConnectedEvent --> found the existing connected "
               "call[0x%0X]. just update the connection mode.",
               GetDeviceNumber().c_str(), call->GetHandle());
      // The call is connected already, so the state is sent again just to carry the new mode;
      // parties and information stay.
      SendNSetCallState(call, LINECALLSTATE_CONNECTED, mode);
      return 1;
    }
    if (state == LINECALLSTATE_ONHOLDPENDTRANSFER) {
      KSPTrace(2,
               ">>> KSPTapiLineDevice-%s::LineConnectedEvent --> found the existing ohpt "
               "call[0x%0X]. do not anything and just return.",
               GetDeviceNumber().c_str(), call->GetHandle());
      return 1;
    }
    if (state == LINECALLSTATE_OFFERING) {
      KSPTrace(2,
               ">>> KSPTapiLineDevice-%s::LineConnectedEvent --> found the existing offering "
               "call[0x%0X]. we need to change this call to the connected mode with active held "
               "mode..",
               GetDeviceNumber().c_str(), call->GetHandle());
      // Matters below only if the call was marked as reused earlier, since the mode is kept for
      // marked calls alone.
      wasOffering = true;
    }
  }

  call->Update([&](KSPCallFields& c) { c.m_strOtherParty = other; });
  std::string connectedID = other;
  // For a direct call the number already known is shown in place of the event's device. With other
  // 701, direction 0 and a stored caller 1234, the connected ID is 1234. An empty number or
  // another direction leaves 701.
  if (call->Get(&KSPCallFields::m_dwReason) == LINECALLREASON_DIRECT) {
    const std::string known =
        direction == 0   ? call->Snapshot().Party(KSPCallParty::Caller).m_strNumber
        : direction == 1 ? call->Snapshot().Party(KSPCallParty::Called).m_strNumber
                         : std::string();
    if (!known.empty()) connectedID = known;
  }
  // The number is replaced but the stored name is passed back in, so a name learned while the call
  // was offering is kept.
  call->Update([&](KSPCallFields& c) {
    c.SetParty(KSPCallParty::Connected, connectedID, c.Party(KSPCallParty::Connected).m_strName);
    c.m_nBargeIn = bargeIn;
  });
  DWORD newMode = mode;
  // A reused call keeps its current mode in the ECT case or when it was offering. Otherwise the
  // mode of the event wins, also for a reused connected call.
  const bool keepMode = call->Get(&KSPCallFields::m_nReusedMark) != 0 && (ectCase || wasOffering);
  if (keepMode && call->GetCallMode() != mode) {
    newMode = call->GetCallMode();
  }
  SendNSetCallState(call, LINECALLSTATE_CONNECTED, newMode);
  SendCallInfoChangedMsg(call, flags | LINECALLINFOSTATE_CONNECTEDID);
  return 1;
}

// Adds numbers that arrive after the call itself. If a call on the trunk is known, its fields are
// filled in; otherwise the event is taken to belong to a call at dial tone beside a connected one.
// It returns 0 when neither fits.
int KSPTapiLineDevice::LineDNISEvent(const std::string& dnis, const std::string& trunk,
                                     const std::string& callerID) {
  if (const KSPTapiCallPtr call = FindCallByNumber(trunk)) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineDNISEvent[Case 2 - DNIS Digit : %s, From Trunk : %s, "
             "Caller ID : %s]",
             GetDeviceNumber().c_str(), dnis.c_str(), trunk.c_str(), callerID.c_str());
    DWORD flags = 0;
    // An empty value leaves the stored number alone, so a message carrying just one of the two
    // numbers does not erase the other.
    if (!dnis.empty()) {
      call->Update([&](KSPCallFields& c) {
        c.SetParty(KSPCallParty::Called, dnis, c.Party(KSPCallParty::Called).m_strName);
      });
      flags |= LINECALLINFOSTATE_CALLEDID;
    }
    if (!callerID.empty()) {
      call->Update([&](KSPCallFields& c) {
        c.SetParty(KSPCallParty::Caller, callerID, c.Party(KSPCallParty::Caller).m_strName);
      });
      flags |= LINECALLINFOSTATE_CALLERID;
      // Once connected, the caller is also the connected party, so that number follows the caller
      // ID. Before that only the caller changes.
      if (call->GetCallState() == LINECALLSTATE_CONNECTED) {
        call->Update([&](KSPCallFields& c) {
          c.SetParty(KSPCallParty::Connected, callerID, c.Party(KSPCallParty::Connected).m_strName);
        });
        flags |= LINECALLINFOSTATE_CONNECTEDID;
      }
    }
    // With both values empty nothing has changed and no message goes out, yet the event counts as
    // handled.
    if (flags != 0) SendCallInfoChangedMsg(call, flags);
    return 1;
  }
  KSPTrace(2,
           ">>> KSPTapiLineDevice-%s::LineDNISEvent[Case 1 - DNIS Digit : %s, From Trunk : %s, "
           "Caller ID : %s]",
           GetDeviceNumber().c_str(), dnis.c_str(), trunk.c_str(), callerID.c_str());
  const KSPTapiCallPtr dialTone = FindCallByState(LINECALLSTATE_DIALTONE);
  // Both calls are required: the one at dial tone takes the trunk, and the connected one must
  // merely exist.
  if (!dialTone || !FindCallByState(LINECALLSTATE_CONNECTED)) return 0;
  dialTone->Update([&](KSPCallFields& c) {
    c.m_strTrunk = trunk;
    c.m_strOtherParty = trunk;
    c.SetParty(KSPCallParty::Connected, trunk);
    // Without DNIS digits the trunk number stands in as the called party.
    c.SetParty(KSPCallParty::Called, !dnis.empty() ? dnis : trunk);
  });
  DWORD flags =
      LINECALLINFOSTATE_TRUNK | LINECALLINFOSTATE_CALLEDID | LINECALLINFOSTATE_CONNECTEDID;
  if (!callerID.empty()) {
    dialTone->Update([&](KSPCallFields& c) { c.SetParty(KSPCallParty::Caller, callerID); });
    flags |= LINECALLINFOSTATE_CALLERID;
  }
  SendCallInfoChangedMsg(dialTone, flags);
  return 1;
}

// Changes nothing on the line or its calls and reports the event as handled.
int KSPTapiLineDevice::LineDTMFEvent(int option) {
  KSPTrace(2,
           ">>> KSPTapiLineDevice-%s::LineDTMFEvent --> Option Value[%d]. This builtin tsp driver "
           "will ignore this event.",
           GetDeviceNumber().c_str(), option);
  return 1;
}

// Shows a callback as an offered call with reason CALLCOMPLETION. A call already known for the
// number is reused, and its origin, reason and connected party are overwritten.
int KSPTapiLineDevice::LineCallbackEvent(const std::string& other, int external) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineCallbackEvent", GetDeviceNumber().c_str());
  KSPTapiCallPtr call = FindCallByNumber(other);
  if (!call) call = MakeNewCall();
  call->Update([&](KSPCallFields& c) {
    c.m_dwOrigin =
        external == KSP_PARTIES_EXTERNAL ? LINECALLORIGIN_EXTERNAL : LINECALLORIGIN_INTERNAL;
    c.m_dwReason = LINECALLREASON_CALLCOMPLETION;
    c.m_strOtherParty = other;
    c.SetParty(KSPCallParty::Connected, other);
    c.m_strTag = KSP_LABEL_CALLBACK;
  });
  SendNSetCallState(call, LINECALLSTATE_OFFERING, KSP_OFFERINGMODE_ACTIVE);
  SendCallInfoChangedMsg(
      call, LINECALLINFOSTATE_CONNECTEDID | LINECALLINFOSTATE_REASON | LINECALLINFOSTATE_ORIGIN);
  return 1;
}

// Splits the event over two calls: the party being parked goes on hold, and a separate call stands
// for the page. If no call for the party is found, the page is still shown.
int KSPTapiLineDevice::LinePageParkedEvent(const std::string& other, char pageZone) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LinePageParkedEvent", GetDeviceNumber().c_str());
  if (const KSPTapiCallPtr parked = FindCallByNumber(other)) {
    parked->Update([&](KSPCallFields& c) { c.m_strTag = KSP_LABEL_PAGE_PARK; });
    // The reason is set before the hold state is sent, so it is already in place when the
    // application sees the call held.
    SetCallReason(parked, LINECALLREASON_PARKED);
    SendNSetCallState(parked, LINECALLSTATE_ONHOLD, 0);
  }
  // A call at dial tone becomes the paging call and keeps its reason and origin; only a new call
  // needs them set.
  KSPTapiCallPtr paging = FindCallByState(LINECALLSTATE_DIALTONE);
  if (!paging) {
    paging = MakeNewCall();
    paging->Update([&](KSPCallFields& c) {
      c.m_dwReason = LINECALLREASON_DIRECT;
      c.m_dwOrigin = LINECALLORIGIN_OUTBOUND;
    });
  }
  // The zone character serves as number and as part of the name: zone 3 gives number "3" and name
  // "Page Zone - 3".
  paging->Update([&](KSPCallFields& c) {
    c.m_strOtherParty = KSP_PAGING_CALL_PARTY;
    c.SetParty(KSPCallParty::Connected, std::string(1, pageZone),
               std::string("Page Zone - ") + pageZone);
  });
  SendNSetCallState(paging, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
  SendCallInfoChangedMsg(paging, LINECALLINFOSTATE_CONNECTEDID);
  return 1;
}

int KSPTapiLineDevice::LineDeletedEvent() {
  // A repeated event for a line already out of service sends no second message and does not touch
  // the calls.
  if (StatusOf(&KSPStationStatus::m_bInService) == 0) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineDeletedEvent - this device is still in the Out of "
             "Service. Ignored",
             GetDeviceNumber().c_str());
    return 1;
  }
  KSPTrace(2,
           ">>> KSPTapiLineDevice-%s::LineDeletedEvent - this device will be in the Out of Service",
           GetDeviceNumber().c_str());
  // Cleared before the message goes out, so an application that reacts by asking for the status
  // already finds the line out of service.
  UpdateStatus([&](KSPStationStatus& s) { s.m_bInService = 0; });
  SendLineDevStateMsg(LINEDEVSTATE_OUTOFSERVICE, 0, 0);
  // The loop runs over a snapshot, so it is not disturbed if idling a call changes the line's call
  // list.
  for (const KSPTapiCallPtr& call : m_Calls.Snapshot()) IdleCall(call);
  return 1;
}
