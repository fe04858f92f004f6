// The exchange's answer to a line's call-status query: the line's calls are brought in line with
// what the exchange still has. Calls it no longer has go idle; a released call may take the
// exchange's new leg of a transfer or an offering that the line missed.
#include "link/trace.h"
#include "provider/line_handler.h"

namespace {

// Exchange call state codes of the answer.
constexpr int kExchangeRingback = 2;
constexpr int kExchangeOffering = 3;

bool IsReleasedAtExchange(int stateCode) {
  return stateCode == 1 || stateCode == 8 || stateCode == 9 || stateCode == 11;
}

constexpr const char* kTrace = ">>> KSPLineHandler::ProcessDeviceCallStatusEvent --> ";

}  // namespace

int KSPLineHandler::ProcessDeviceCallStatusEvent(const KSPVRXQueryResponseEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessDeviceCallStatusEvent");
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(event.m_number.m_strText);
  // An answer nobody asked for changes nothing.
  if (!line || line->StatusOf(&KSPStationStatus::m_bCallStatusQuery) == 0) return 0;
  // The flag stays up while the line is rebuilt, so that the calls it idles ask no new query.
  SyncCallsWithExchange(*line, event.m_nCalls, event.m_nCallState, event.m_strDestination);
  line->UpdateStatus([&](KSPStationStatus& s) { s.m_bCallStatusQuery = 0; });
  return 1;
}

void KSPLineHandler::SyncCallsWithExchange(KSPTapiLineDevice& line, int calls, int stateCode,
                                           const std::string& destination) {
  const std::string own = line.GetDeviceNumber();
  const KSPSwitchInfo info = GetSwitchInfo();
  if (calls == 0) {
    if (IsOlderSwitch(4, 14)) {
      static const struct {
        DWORD state;
        const char* name;
      } kHeld[] = {{LINECALLSTATE_ONHOLD, "S-Hold"},
                   {LINECALLSTATE_ONHOLDPENDCONF, "C-Hold"},
                   {LINECALLSTATE_ONHOLDPENDTRANSFER, "T-Hold"}};
      for (const auto& held : kHeld) {
        if (!line.FindCallByState(held.state)) continue;
        KSPTrace(2,
                 "%sfound the %s call on this line [%s] at this time. ignore the snapshop "
                 "result[MCP Ver %d.%d]",
                 kTrace, held.name, own.c_str(), info.m_nMajorVersion, info.m_nMinorVersion);
        return;
      }
    }
    if (line.GetCallCount() == 0) return;
    KSPTrace(2, "%sRemove all calls from this line [%s] at this time[MCP Ver %d.%d]", kTrace,
             own.c_str(), info.m_nMajorVersion, info.m_nMinorVersion);
    line.MakeAllCallsIDLE();
    return;
  }
  if (IsReleasedAtExchange(stateCode)) {
    KSPTrace(2, "%sLine [%s] has 1 call and this call is in the disonnected state", kTrace,
             own.c_str());
    return;
  }
  KSPTrace(2, "%sLine [%s] has %d calls at this time", kTrace, own.c_str(), calls);
  const KSPTapiLineDevicePtr destinationLine = FindLineDeviceByNumber(destination);
  const bool newParty = destinationLine && !line.FindCallByNumber(destination);
  const KSPTapiCallPtr released = line.FindCallByState(LINECALLSTATE_DISCONNECTED);
  const bool trunk = destinationLine && !destinationLine->IsStation();
  const DWORD trunkFlag = trunk ? LINECALLINFOSTATE_TRUNK : 0;
  if (stateCode == kExchangeRingback) {
    const KSPTapiCallPtr transferHeld = line.FindCallByState(LINECALLSTATE_ONHOLDPENDTRANSFER);
    if (transferHeld && released && newParty) {
      KSPTrace(2,
               "%sThis line[%s] has a T-HOLD[%s] and DISCONNECTED[%s] call handles. SnapShot "
               "Result[Active Dest : %s, Call State : RINGBACK]. ECT Case 1",
               kTrace, own.c_str(), transferHeld->GetOtherParty().c_str(),
               released->GetOtherParty().c_str(), destination.c_str());
      // The released call becomes the transfer's new leg, ringing the destination.
      released->Update([&](KSPCallFields& c) {
        c.SetParty(KSPCallParty::Caller, {});
        c.SetParty(KSPCallParty::Called, destination);
        c.m_strOtherParty = destination;
        c.m_dwOrigin = LINECALLORIGIN_OUTBOUND;
        c.m_dwReason = LINECALLREASON_DIRECT;
        c.m_strTrunk = trunk ? destination : std::string();
      });
      line.SendNSetCallState(released, LINECALLSTATE_RINGBACK, 0);
      line.SendCallInfoChangedMsg(released, LINECALLINFOSTATE_CALLEDID | LINECALLINFOSTATE_REASON |
                                                LINECALLINFOSTATE_ORIGIN | trunkFlag);
    } else {
      KSPTrace(2, "%sSnapShot Result[Active Dest : %s, Call State : RINGBACK]", kTrace,
               destination.c_str());
    }
  } else if (stateCode == kExchangeOffering) {
    if (released && newParty) {
      KSPTrace(2,
               "%sThis line[%s] has a DISCONNECTED[%s] call handles. SnapShot Result[Active Dest "
               ": %s, Call State : OFFERING]. ECT Case 2",
               kTrace, own.c_str(), released->GetOtherParty().c_str(), destination.c_str());
      // The released call becomes the call the destination offers.
      released->Update([&](KSPCallFields& c) {
        c.SetParty(KSPCallParty::Caller, destination);
        c.SetParty(KSPCallParty::Called, own);
        c.m_strOtherParty = destination;
        c.m_dwReason = LINECALLREASON_DIRECT;
        c.m_dwOrigin = trunk ? LINECALLORIGIN_EXTERNAL : LINECALLORIGIN_INTERNAL;
        c.m_strTrunk = trunk ? destination : std::string();
      });
      // An offered call is offered in a mode: the released call rings again, as any new one.
      line.SendNSetCallState(released, LINECALLSTATE_OFFERING, KSP_OFFERINGMODE_ACTIVE);
      line.SendCallInfoChangedMsg(
          released, LINECALLINFOSTATE_CALLERID | LINECALLINFOSTATE_CALLEDID |
                        LINECALLINFOSTATE_REASON | LINECALLINFOSTATE_ORIGIN | trunkFlag);
    } else {
      KSPTrace(2, "%sSnapShot Result[Active Dest : %s, Call State : OFFERING]", kTrace,
               destination.c_str());
    }
  }
  if (!destination.empty() && !line.FindCallByNumber(destination)) {
    KSPTrace(2,
             "%sRemove all calls from Line [%s] because the current line doen's have any matched "
             "call with the active device[%s]",
             kTrace, own.c_str(), destination.c_str());
    line.MakeAllCallsIDLE();
    return;
  }
  // The released call itself goes, even when another call has the same party.
  line.IdleCall(line.FindCallByState(LINECALLSTATE_DISCONNECTED));
}
