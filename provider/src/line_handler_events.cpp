// The line handler as the sink of the link's event handler. Every call event first advances the
// pending request of the parties concerned, then finds their lines and runs the line devices'
// handlers on them. A party whose number finds no line is skipped; events that fit no call are
// traced by the handlers and change nothing.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "link/start_events.h"
#include "link/trace.h"
#include "provider/line_handler.h"

namespace {

// Reply codes of the call events.
constexpr KSPReplyCode kReplyInitiated = 50;
constexpr KSPReplyCode kReplyConnected = 51;
constexpr KSPReplyCode kReplyTHold = 52;
constexpr KSPReplyCode kReplySHold = 53;
constexpr KSPReplyCode kReplyRetrieved = 54;
constexpr KSPReplyCode kReplyConferenced = 55;
constexpr KSPReplyCode kReplyDelivered = 56;
constexpr KSPReplyCode kReplyOnHook = 57;
constexpr KSPReplyCode kReplyDiverted = 58;
constexpr KSPReplyCode kReplyTransferred = 59;
constexpr KSPReplyCode kReplyNetworkReached = 60;
constexpr KSPReplyCode kReplyBusy = 71;
constexpr KSPReplyCode kReplyDTMF = 72;
constexpr KSPReplyCode kReplyDNIS = 73;
constexpr KSPReplyCode kReplySystemHoldRetrieval = 77;
constexpr KSPReplyCode kReplyParked = 78;

// Highest failure reason that ProcessFailedEvent accepts. It passes the reason on as the reply
// code, so reasons 0 to 16 have to stay apart from the call event codes, which start at 50.
constexpr int kLastFailureReason = 16;
constexpr int kFailureBusy = 2;
// ProcessDivertedEvent treats this reason as a pickup and any other value as a redirect.
constexpr int kDivertPickup = 2;

const char* const kUnknownParty = "Unknown";

// The switch version record: system ID, versions and date, then a 12-byte country text.
constexpr std::size_t kSwitchVersionRecordLength = 19;
// The country text starts at byte 7 of the record, and 7 + 12 gives the record length of 19.
constexpr std::size_t kSwitchCountryLength = 12;

// Reads one byte as two decimal digits: 0x26 gives 2 * 10 + 6 = 26. The digits are not checked, so
// 0x1A gives 20.
int FromBcd(BYTE value) { return (value >> 4) * 10 + (value & 0x0F); }

// The system ID is the index into the table, so the order of the names matters. The 17 entries
// cover IDs 0 to 16; a negative or larger ID gets the first name.
const char* SwitchModelName(int systemID) {
  static constexpr const char* kNames[] = {"Unknown",
                                           "VRX-ALDER[M]",
                                           "VRX-ALDER[L]",
                                           "VRX-ALDER[L]",
                                           "VRX-BIRCH[ROM]",
                                           "VRX-CEDAR",
                                           "HARBORLINE-DUNE[M]",
                                           "HARBORLINE-DUNE[L]",
                                           "HARBORLINE-ELM",
                                           "HARBORLINE-FERN",
                                           "HARBORLINE-GROVE",
                                           "HARBORLINE-HEATH",
                                           "HARBORLINE-IVY",
                                           "HARBORLINE-TDX",
                                           "QUORVAL",
                                           "HARBORLINE-JUNIPER",
                                           "HARBORLINE-KESTON"};
  if (systemID < 0 || systemID >= static_cast<int>(std::size(kNames))) return kNames[0];
  return kNames[systemID];
}

// Returns a reference, either to the argument or to a static string. The argument must therefore
// outlive the use of the result, so don't bind the result to a name when passing a temporary.
const std::string& OrUnknown(const std::string& number) {
  static const std::string unknown = kUnknownParty;
  return number.empty() ? unknown : number;
}

// A null line is not a trunk, so callers can pass the result of a failed lookup.
bool IsTrunk(const KSPTapiLineDevicePtr& line) { return line && !line->IsStation(); }

// The external flag: a party without a line counts as a station.
int PartiesFlag(const KSPTapiLineDevicePtr& first, const KSPTapiLineDevicePtr& second) {
  return IsTrunk(first) || IsTrunk(second) ? KSP_PARTIES_EXTERNAL : KSP_PARTIES_INTERNAL;
}

}  // namespace

// Gives the reason to store and the text to trace. The range from forward-all to hold-recall is
// checked first and indexes the five texts, so those constants must stay consecutive and in this
// order. After that, raw reasons 10 to 15 fold into KSP_DELIVERED_NORMAL. Anything else keeps its
// value and is traced as "Unknown".
int KSPMapDeliveredReason(int callReason, const char** text) {
  static constexpr const char* kTexts[] = {"Delivered by Forward All", "Delivered by FWD On Busy",
                                           "Delivered by FWD On No Ans", "TRAF Recall Delivered",
                                           "Hold Recall Delivered"};
  if (callReason >= KSP_DELIVERED_FORWARD_ALL && callReason <= KSP_DELIVERED_HOLD_RECALL) {
    *text = kTexts[callReason - KSP_DELIVERED_FORWARD_ALL];
    return callReason;
  }
  if (callReason == KSP_DELIVERED_NORMAL || (callReason >= 10 && callReason <= 15)) {
    *text = "Normal Delivered";
    return KSP_DELIVERED_NORMAL;
  }
  *text = "Unknown";
  return callReason;
}

// The record is left unread; the 0 tells the caller that nothing was done.
int KSPLineHandler::EventNotHandled(KSPEventKind kind, const KSPVRXEventRecord& record) {
  KSPTrace(2, ">>> KSPLineHandler::%s --> not handled", KSPEventKindName(kind));
  return 0;
}

// Tells whether the party's line is already being offered a recall from this calling number. Both
// the offering state and the reminder reason are required, so an ordinary offering gives 0, as
// does a missing line or call.
int KSPLineHandler::HasRecallOffering(const std::string& calling, const std::string& party) const {
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(party);
  if (!line) return 0;
  const KSPTapiCallPtr call = line->FindCallByNumber(calling);
  return call && call->GetCallState() == LINECALLSTATE_OFFERING &&
                 call->Get(&KSPCallFields::m_dwReason) == LINECALLREASON_REMINDER
             ? 1
             : 0;
}

// Drops, on each listed line, the call to the given party. Numbers without a line are passed over.
void KSPLineHandler::IdleCallsOf(const std::vector<std::string>& numbers,
                                 const std::string& party) const {
  for (const std::string& number : numbers) {
    if (const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(number)) line->MakeIdle(party);
  }
}

int KSPLineHandler::ProcessInitiatedEvent(const KSPVRXEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessInitiatedEvent");
  const std::string& device = event.m_number.m_strText;
  // The pending request is completed before the lookup, so this step runs even when the device has
  // no line here.
  CompleteRequest(kReplyInitiated, device, std::string());
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(device);
  if (!line) return 0;
  return line->LineInitiatedEvent(LINEDIALTONEMODE_INTERNAL);
}

// Handles both ends of a ringing call. The event is copied into one KSPDelivery, the calling line
// is updated first, and what that step finds out (the forwarding number or a changed reason) then
// goes into the offering at the alerting line. The order of the two halves therefore matters.
int KSPLineHandler::ProcessDeliveredEvent(const KSPVRXDeliveredEvent& event) {
  KSPDelivery d;
  d.m_strCalling = event.m_number.m_strText;
  d.m_strAlerting = event.m_alerting.m_strText;
  d.m_strForwarding = event.m_forwarding.m_strText;
  d.m_strDNISDigits = event.m_strDNISDigits;
  d.m_strDNISName = event.m_strDNISName;
  d.m_strANIDigits = event.m_strANIDigits;
  d.m_strANIName = event.m_strANIName;
  d.m_nGroupReason = event.m_nGroupReason;
  d.m_strGroupDevice = event.m_groupDevice.m_strText;
  KSPTrace(2, ">>> CallingID : %s, AlertingID : %s, ForwardingID : %s", d.m_strCalling.c_str(),
           d.m_strAlerting.c_str(), d.m_strForwarding.c_str());
  const char* reasonText = nullptr;
  d.m_nCallReason = KSPMapDeliveredReason(event.m_nCallReason, &reasonText);
  KSPTrace(
      2,
      ">>> DNIS Digits : %s, DNIS Name : %s, ANI Digits : %s, ANI Name : %s, Call Reason : %s, "
      "Group Reason : %x, Group Device : %s",
      d.m_strDNISDigits.c_str(), d.m_strDNISName.c_str(), d.m_strANIDigits.c_str(),
      d.m_strANIName.c_str(), reasonText, d.m_nGroupReason, d.m_strGroupDevice.c_str());
  // Uses the numbers as they came, before an empty one is replaced by "Unknown".
  CompleteRequest(kReplyDelivered, d.m_strCalling, d.m_strAlerting);

  const KSPTapiLineDevicePtr calling = FindLineDeviceByNumber(d.m_strCalling);
  const KSPTapiLineDevicePtr alerting = FindLineDeviceByNumber(d.m_strAlerting);
  if (alerting) d.m_strVacantText = alerting->StatusOf(&KSPStationStatus::m_strVacantMessage);
  d.m_nExternal = PartiesFlag(calling, alerting);
  if (calling) {
    // The calling side works on its own copy, taken before the branches below change the
    // forwarding number and the reason. Those changes are meant for the alerting side and don't
    // reach the ringback handlers.
    KSPDelivery ringing = d;
    ringing.m_strAlerting = OrUnknown(d.m_strAlerting);
    const KSPTapiCallPtr ringback = calling->FindCallByState(LINECALLSTATE_RINGBACK);
    std::vector<std::string> numbers;
    if (d.m_nCallReason == KSP_DELIVERED_TRANSFER_RECALL) {
      if (calling->UpdateTransferRecallAtCallingParty(ringing.m_strAlerting, d.m_strANIName,
                                                      numbers) > 0) {
        // A positive result is taken to mean that at least one number was filled in, which front()
        // relies on. The first number becomes the forwarding party of the offering, and the listed
        // lines then drop their calls to the calling party.
        d.m_strForwarding = numbers.front();
        IdleCallsOf(numbers, d.m_strCalling);
      }
    } else if (IsTrunk(calling) && ringback &&
               HasRecallOffering(d.m_strCalling, ringback->GetOtherParty()) == 1 &&
               d.m_nCallReason != KSP_DELIVERED_HOLD_RECALL) {
      // Reached when a trunk is ringing back from a party that already has a recall offering from
      // that trunk, and this event is no hold recall. The recall now moves on to another alerting
      // device, so the earlier party's call has to go.
      if (calling->UpdateRecall2OperatorOnTrunk(ringing.m_strAlerting, numbers) > 0) {
        d.m_strForwarding = numbers.front();
        IdleCallsOf(numbers, d.m_strCalling);
      }
      // Set even if no call was updated, so the alerting line is offered the call as a transfer
      // recall in either case.
      d.m_nCallReason = KSP_DELIVERED_TRANSFER_RECALL;
    } else if (ringback && !FindLineDeviceByNumber(ringback->GetOtherParty())) {
      // The ringback call points at a party without a line of its own, so that call is updated
      // instead of a second ringback being started.
      calling->UpdateCallingPartyAtGroupBusy(ringing);
    } else {
      calling->LineRingbackEvent(ringing);
    }
  }
  // The result speaks for the alerting side: it is 0 here even if the calling line was updated
  // above.
  if (!alerting) return 0;
  if (alerting->StatusOf(&KSPStationStatus::m_bInService) != 1) {
    KSPTrace(2,
             ">>> KSPLineHandler::ProcessDeliveredEvent - Line - %s is in the out of service. to "
             "avoid the stucked call, ignore the offering call case.",
             d.m_strAlerting.c_str());
    return 0;
  }
  // Replaced only now, because the lookups and IdleCallsOf above need the real calling number.
  d.m_strCalling = OrUnknown(d.m_strCalling);
  return alerting->LineOfferingEvent(d);
}

int KSPLineHandler::ProcessCallerInfoEvent(const KSPVRXPartyEvent& event) {
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(event.m_number.m_strText);
  if (!line) return 0;
  return line->UpdateOfferingCallerInfo(event.m_other.m_strText);
}

// Connects both ends of a call. The other line is handled first, then the device's line, and on
// each side older calls that the new connection displaces are cleared together with their far
// ends. The result is 1 when at least one of the two lines exists.
int KSPLineHandler::ProcessConnectedEvent(const KSPVRXPartyEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessConnectedEvent");
  const std::string& device = event.m_number.m_strText;
  const std::string& other = event.m_other.m_strText;
  const int bargeIn = event.m_nValue;
  // Each line is looked up once for the whole event.
  const KSPTapiLineDevicePtr otherLine = FindLineDeviceByNumber(event.m_other);
  const KSPTapiLineDevicePtr deviceLine = FindLineDeviceByNumber(event.m_number);
  // Either party may have the request that this event answers, so completion is tried in both
  // directions with the roles swapped.
  CompleteRequest(kReplyConnected, deviceLine, otherLine.get(), other);
  CompleteRequest(kReplyConnected, otherLine, deviceLine.get(), device);
  if (otherLine) {
    otherLine->CheckPendedHeldCall();
    // The origin flag tells each line whether its far end is a trunk; a far end without a line
    // counts as a station.
    const int origin = IsTrunk(deviceLine) ? 1 : 0;
    if (bargeIn != 0) {
      KSPTrace(
          2,
          ">>> Line %s is barged-in by Line %s. So, the connected call will be created only at "
          "Line %s",
          other.c_str(), device.c_str(), device.c_str());
    } else {
      // The answer picks one of three ways. With 0, the other line's active held call is cleared
      // and a new connection is made. With 1, the event still runs but nothing is cleared first,
      // so an existing call can be reused. With any other value the event changes no connection.
      // Disconnected calls are removed in all three.
      switch (otherLine->HasAlreadyActiveConnectModeCall(device)) {
        case 0: {
          // Returns the number of the party whose active held call was cleared. That party's line
          // then drops its own half of the call below; an empty number finds no line and the step
          // is skipped.
          const std::string activeHeld = otherLine->IdleActiveHeldCall();
          otherLine->LineConnectedEvent(device, LINECONNECTEDMODE_ACTIVE, 0, origin, 0);
          if (const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(activeHeld)) {
            line->MakeIdle(other);
          }
          otherLine->RemoveAllDisconnectedCalls();
          break;
        }
        case 1:
          KSPTrace(
              2,
              ">>> Line %s is camped on or optimized by Device %s. TSP will reuse the connected "
              "call if it is existing.",
              other.c_str(), device.c_str());
          otherLine->LineConnectedEvent(device, LINECONNECTEDMODE_ACTIVE, 0, origin, 0);
          otherLine->RemoveAllDisconnectedCalls();
          break;
        default:
          KSPTrace(2,
                   ">>> Line %s has already the connected call with the active held mode(Device "
                   "%s). TSP will ignore the current connected event.",
                   other.c_str(), device.c_str());
          otherLine->RemoveAllDisconnectedCalls();
          break;
      }
    }
  }
  if (!deviceLine) return otherLine ? 1 : 0;
  const KSPTapiCallPtr pending = deviceLine->FindCallByNumber(other);
  // The call to this party is on hold pending transfer while another call is connected on the same
  // line. Connecting it as well would disturb the transfer under way, so the device's side is left
  // as it is. The other line has been updated by now.
  if (pending && pending->GetCallState() == LINECALLSTATE_ONHOLDPENDTRANSFER &&
      deviceLine->FindCallByState(LINECALLSTATE_CONNECTED)) {
    KSPTrace(2,
             ">>> Line %s has already a connected call and a T-Held Call. ignore this connected "
             "eventp[ECT Special Ignore case]",
             device.c_str());
    return 1;
  }
  const std::string activeHeld = deviceLine->IdleActiveHeldCall();
  // Unlike the other line's side, this one runs for a barge-in too, and the last argument tells
  // the line so.
  deviceLine->LineConnectedEvent(other, LINECONNECTEDMODE_ACTIVE, 1, IsTrunk(otherLine) ? 1 : 0,
                                 bargeIn != 0 ? 1 : 0);
  if (const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(activeHeld)) {
    KSPTrace(2, ">>> Line %s has a active held call. call MakeIdle()", device.c_str());
    line->MakeIdle(device);
  }
  std::vector<std::string> ringing;
  // Once the device is connected, the calls it still had ringing elsewhere are over. Their numbers
  // are collected here, and each line that was ringing withdraws the matching offering, so no
  // phone keeps ringing for a caller who is already talking.
  deviceLine->IdleRingbackCalls(ringing);
  for (const std::string& number : ringing) {
    if (const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(number)) {
      line->IdleOfferingCallTo(device);
    }
  }
  deviceLine->RemoveAllDisconnectedCalls();
  return 1;
}

// The departed master's members pick the first station among them as the new master; every
// other member's line follows it.
void KSPLineHandler::ChooseConferenceMaster(const std::string& departed, KSPMemberList& members) {
  // A conference needs at least two remaining members; with fewer there is no master to choose.
  // The list is empty on return in every case.
  if (members.size() < 2) {
    members.clear();
    return;
  }
  // Trunks and parties without a line can't be master. If no member qualifies, the loop ends
  // without a choice and the list is only cleared. Example: with members trunk T, station B and
  // station C, B becomes master, and the lines of T and C then show B as their connected party.
  for (auto it = members.begin(); it != members.end(); ++it) {
    const KSPTapiLineDevicePtr line = FindLineDeviceByNumber((*it)->GetOtherParty());
    if (!line || !line->IsStation()) continue;
    const std::string master = (*it)->GetOtherParty();
    // The erase makes the iterator invalid and may free the call, so the master's number is copied
    // before it, and the loop must end with the break below.
    members.erase(it);
    // The new master adopts the copies: their parties are taken first.
    std::vector<std::string> others;
    for (const KSPTapiCallPtr& copy : members) others.push_back(copy->GetOtherParty());
    line->MakeConferenceMaster(departed, members);
    for (const std::string& other : others) {
      if (const KSPTapiLineDevicePtr member = FindLineDeviceByNumber(other)) {
        member->UpdateConnectedParty(master);
      }
    }
    break;
  }
  members.clear();
}

// Ends a call from the side that hung up. The hook device's line drops its call first; the result
// and the out number of that step decide what happens to a conference and to the other party's
// line. A redirect in progress changes the ending, because the other party is then being moved and
// not released.
int KSPLineHandler::ProcessOnHookEvent(const KSPVRXPartyEvent& event) {
  const std::string& hook = event.m_number.m_strText;
  const std::string& other = event.m_other.m_strText;
  KSPTrace(
      2,
      ">>> KSPLineHandler::ProcessOnHookEvent -- OnHookDevice : %s, OtherDevice : %s, Reason[%d]",
      hook.c_str(), other.c_str(), event.m_nValue);
  CompleteRequest(kReplyOnHook, hook, other);
  const KSPTapiLineDevicePtr hookLine = FindLineDeviceByNumber(hook);
  const KSPTapiLineDevicePtr otherLine = FindLineDeviceByNumber(other);
  int dropResult = 0;
  bool redirecting = false;
  std::string outNumber;
  if (hookLine) {
    // The flag is read and cleared in one UpdateStatus call, so a redirect is acted on once. It is
    // then passed on to the redirect target's line, if there is one.
    if (hookLine->UpdateStatus(
            [&](KSPStationStatus& s) { return std::exchange(s.m_bRedirectInProgress, 0); }) == 1) {
      KSPTrace(2,
               ">>> KSPLineHandler::ProcessOnHookEvent --> This Line Device is in the redirect "
               "state!!!");
      redirecting = true;
      if (const KSPTapiLineDevicePtr target =
              FindLineDeviceByNumber(hookLine->StatusOf(&KSPStationStatus::m_strRedirectTarget))) {
        target->UpdateStatus([&](KSPStationStatus& s) { s.m_bRedirectInProgress = 1; });
      }
    }
    KSPMemberList members;
    DWORD conferenceState = 0;
    // The result steers the rest: 2 means that a conference lost its master and the members need a
    // new one, and 3 keeps the other line from being told of a disconnect. Without a hook line the
    // result stays 0 and the other party is handled as usual.
    dropResult = hookLine->LineDropEvent(OrUnknown(other), members, conferenceState, outNumber);
    if (dropResult == 2) ChooseConferenceMaster(hook, members);
  }
  // A transfer request that was ignored earlier is still pending at the other device. The flag is
  // cleared as it is read, and the request is completed with the parties swapped.
  if (otherLine && otherLine->UpdateStatus([&](KSPStationStatus& s) {
        return std::exchange(s.m_bIgnoreTransferRequest, 0);
      }) == 1) {
    CompleteRequest(kReplyOnHook, other, OrUnknown(hook));
    KSPTrace(2,
             ">>> KSPLineHandler::ProcessOnHookEvent -- OtherDevice : %s has the ignored Transfer "
             "Request",
             other.c_str());
  }
  const int stationFlag = hookLine && hookLine->IsStation() ? 1 : 0;
  // The same number on both sides means that the event names no separate other party. A line that
  // holds a conference with the device is told that it left.
  if (hook == other) {
    if (const KSPTapiLineDevicePtr conference = FindConferenceLine(hook)) {
      conference->LineDisconnectedEvent(hook, stationFlag);
    }
    // Filled by LineDropEvent when a far end may still hold a call to this device. An empty number
    // finds no line, so usually nothing happens here.
    if (const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(outNumber)) {
      KSPTrace(2,
               ">>> KSPLineHandler::ProcessOnHookEvent -- OtherDevice %s has a missing call handle "
               "with Device %s. it should be deleted.",
               outNumber.c_str(), hook.c_str());
      line->MakeIdle(hook);
    }
  } else if (dropResult != 3 && otherLine) {
    // During a redirect the other line keeps its call and takes over the flag; otherwise it gets
    // the disconnect.
    if (redirecting) {
      otherLine->UpdateStatus([&](KSPStationStatus& s) { s.m_bRedirectInProgress = 1; });
    } else {
      otherLine->LineDisconnectedEvent(OrUnknown(hook), stationFlag);
    }
  }
  return hookLine || otherLine ? 1 : 0;
}

// One event covers two kinds of hold: a non-zero value means S-Hold, zero means T-Hold. The kind
// selects the reply code and is passed to the holding line, whose result then decides whether and
// how the held line is updated.
int KSPLineHandler::ProcessHeldEvent(const KSPVRXPartyEvent& event) {
  const std::string& holding = event.m_number.m_strText;
  const std::string& held = event.m_other.m_strText;
  const int sHold = event.m_nValue != 0 ? 1 : 0;
  const char* text = sHold ? "S-Hold" : "T-Hold";
  KSPTrace(2,
           ">>> KSPLineHandler::ProcessHeldEvent --> Holding Device = %s, Held Device = %s, Hold "
           "Type = %s",
           holding.c_str(), held.c_str(), text);
  CompleteRequest(sHold ? kReplySHold : kReplyTHold, holding, held);
  const KSPTapiLineDevicePtr holdingLine = FindLineDeviceByNumber(holding);
  // Without a holding line the result is 0, which lets the held side go on as normal.
  const KSPStepResult result = holdingLine ? holdingLine->LineHeldEvent(held, sHold) : 0;
  // Three cases end the event before the held line is touched: the device holds itself, or the
  // holding line answered 2 or 3. The self-hold is tested first, so it is traced as Case 1
  // whatever the result was.
  const char* stop = holding == held ? "Case 1"
                     : result == 2   ? "Case 2"
                     : result == 3   ? "Case 3"
                                     : nullptr;
  if (stop != nullptr) {
    KSPTrace(2,
             ">>> KSPLineHandler::ProcessHeldEvent --> Holding Device = %s, Held Device = %s, Hold "
             "Type = %s: Ignored the next step[%s]",
             holding.c_str(), held.c_str(), text, stop);
    return holdingLine ? 1 : 0;
  }
  const KSPTapiLineDevicePtr heldLine = FindLineDeviceByNumber(held);
  if (!heldLine) return holdingLine ? 1 : 0;
  // Result 4 selects the ECT handler on the held line; the arguments are the same as for the
  // ordinary one.
  if (result == 4) {
    heldLine->LineConnectedEventAtECTCase(holding, LINECONNECTEDMODE_ACTIVEHELD, 2, 0, 0);
  } else {
    heldLine->LineConnectedEvent(holding, LINECONNECTEDMODE_ACTIVEHELD, 2, 0, 0);
  }
  return 1;
}

int KSPLineHandler::ProcessRetrievedEvent(const KSPVRXPartyEvent& event) {
  const std::string& retrieving = event.m_number.m_strText;
  const std::string& retrieved = event.m_other.m_strText;
  KSPTrace(
      2,
      ">>> KSPLineHandler::ProcessRetrievedEvent - Retrieving Device : %s, Retrieved Device : %s",
      retrieving.c_str(), retrieved.c_str());
  CompleteRequest(kReplyRetrieved, retrieving, retrieved);
  if (const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(retrieving)) {
    KSPMemberList members;
    DWORD conferenceState = 0;
    // Result 2 means that the retrieving line leaves a conference it was master of, so its members
    // need a new master, as after an on-hook.
    if (line->LineRetrievedEvent(retrieved, members, conferenceState) == 2) {
      ChooseConferenceMaster(retrieving, members);
    }
  }
  const KSPTapiLineDevicePtr retrievedLine = FindLineDeviceByNumber(retrieved);
  // The result describes the retrieved side, so it is 0 here even if the retrieving line has
  // changed.
  if (!retrievedLine) return 0;
  return retrievedLine->LineConnectedEvent(retrieving, LINECONNECTEDMODE_ACTIVE, 2, 0, 0);
}

int KSPLineHandler::ProcessFailedEvent(const KSPVRXFailedEvent& event) {
  const std::string& device = event.m_number.m_strText;
  const int reason = event.m_nReason;
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(device);
  // Reasons outside 0 to 16 stop here, before CompleteRequest: a reason such as 50 would otherwise
  // be taken for the reply code of an initiated call.
  if (!line || reason < 0 || reason > kLastFailureReason) {
    KSPTrace(2, ">>> KSPLineHandler::ProcessFailedEvent - Device : %s, Reason : %d ignored",
             device.c_str(), reason);
    return 0;
  }
  CompleteRequest(reason, device, std::string());
  // A failure ends a redirect. If the flag stayed set, the next on-hook would treat the call as
  // still moving and pass the flag on to the redirect target.
  line->UpdateStatus([&](KSPStationStatus& s) { s.m_bRedirectInProgress = 0; });
  // Busy has its own handler and returns at once, so the unhold step below doesn't run for it.
  if (reason == kFailureBusy) return line->LineBusyEvent(reason, device, event.m_other.m_strText);
  line->LineFailedEvent(reason, device);
  const std::string unholdTarget = line->StatusOf(&KSPStationStatus::m_strSavedUnholdTarget);
  // The dial tone is reset at the saved unhold target only when this line is marked as a hold
  // target and the saved number is filled in.
  if (line->StatusOf(&KSPStationStatus::m_bHoldTarget) == 1 && !unholdTarget.empty()) {
    if (const KSPTapiLineDevicePtr target = FindLineDeviceByNumber(unholdTarget)) {
      target->ResetUnholdDialTone(device);
    }
  }
  return 1;
}

// The event's numbers are, in order, the control device that the call leaves, the target it goes
// to and the calling party. The control line gives up its call into taken, and the target line is
// then filled from it, so LineDivertedEvent must run before the target is updated.
int KSPLineHandler::ProcessDivertedEvent(const KSPVRXDivertedEvent& event) {
  const std::string& control = event.m_number.m_strText;
  const std::string& target = event.m_second.m_strText;
  const std::string& calling = event.m_third.m_strText;
  const KSPTapiLineDevicePtr controlLine = FindLineDeviceByNumber(control);
  const KSPTapiLineDevicePtr callingLine = FindLineDeviceByNumber(calling);
  const KSPTapiLineDevicePtr targetLine = FindLineDeviceByNumber(target);
  const int external = IsTrunk(callingLine) ? KSP_PARTIES_EXTERNAL : KSP_PARTIES_INTERNAL;
  KSPTakenCall taken;
  if (event.m_nReason == kDivertPickup) {
    KSPTrace(
        2,
        ">>> KSPLineHandler :ProcessDivertedEvent -- Pickup Case. Control Device : %s, Calling "
        "Device : %s, Target Device : %s",
        control.c_str(), calling.c_str(), target.c_str());
    // In a pickup the request belongs to the target, which asked for the call; in a redirect it
    // belongs to the control device.
    CompleteRequest(kReplyDiverted, target, std::string());
    if (controlLine) {
      controlLine->LineDivertedEvent(target, calling, taken);
      if (callingLine)
        callingLine->UpdateCallingPartyStatus(control, target, LINECALLREASON_PICKUP);
      // Without a taken call there is no caller data to show, so the target line is left alone.
      if (targetLine && taken.m_bTaken) {
        targetLine->UpdatePickedupCallStatus(calling, control, taken, external);
      }
    } else if (callingLine) {
      // The control device has no line here. The line that was really ringing is found through the
      // caller's ringback call, and it gives up the call in the control line's place. This has to
      // come before UpdateCallingPartyStatus, which updates the calling line's call.
      if (const KSPTapiLineDevicePtr ringing =
              FindLineDeviceByNumber(callingLine->GetRingbackParty())) {
        ringing->LineDivertedEvent(target, calling, taken);
      }
      callingLine->UpdateCallingPartyStatus(control, target, LINECALLREASON_PICKUP);
      if (targetLine) targetLine->UpdatePickedupCallStatus(calling, control, taken, external);
    }
    return 1;
  }
  KSPTrace(
      2,
      ">>> KSPLineHandler :ProcessDivertedEvent -- Redirect Case. Control Device : %s, Calling "
      "Device : %s, Target Device : %s",
      control.c_str(), calling.c_str(), target.c_str());
  CompleteRequest(kReplyDiverted, control, std::string());
  if (!controlLine) return 0;
  controlLine->LineDivertedEvent(target, calling, taken);
  // The caller is told of the new target even if no call was taken; the target line below needs
  // one for its caller ID and name.
  if (callingLine) callingLine->UpdateCallingPartyStatus(control, target, LINECALLREASON_REDIRECT);
  if (taken.m_bTaken && targetLine) {
    targetLine->UpdateDivertedCallStatus(calling, control, taken.m_strCallerID,
                                         taken.m_strCallerName);
  }
  return 1;
}

int KSPLineHandler::ProcessConferenceEvent(const KSPVRXEvent& event) {
  const std::string& device = event.m_number.m_strText;
  CompleteRequest(kReplyConferenced, device, std::string());
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(device);
  if (!line) return 0;
  std::vector<std::string> members;
  // The line fills in the numbers of the conference members. Each of them except the device itself
  // is then shown as connected to the device, which stands for the whole conference.
  line->LineConferencedEvent(members);
  for (const std::string& member : members) {
    if (member == device) continue;
    if (const KSPTapiLineDevicePtr memberLine = FindLineDeviceByNumber(member)) {
      memberLine->LineConnectedEvent(device, LINECONNECTEDMODE_ACTIVE, 2, 0, 0);
    }
  }
  return 1;
}

// Completes a transfer in one of three ways, chosen by the result of LineTransferredEvent on the
// transferring line: both parties keep their calls and only get new call information, the call
// goes to several members of a group, or it goes to a single destination described by the legs.
int KSPLineHandler::ProcessTransferEvent(const KSPVRXTransferEvent& event) {
  const std::string& transferring = event.m_number.m_strText;
  const std::string& held = event.m_held.m_strText;
  const std::string& active = event.m_activeDestination.m_strText;
  KSPTrace(2,
           ">>> KSPLineHandler::ProcessTransferEvent - Transferring Device : %s, Held Device : %s, "
           "Active Dest : %s, Mode : %d, ANI : %s, DNIS : %s",
           transferring.c_str(), held.c_str(), active.c_str(), event.m_nMode,
           event.m_strANI.c_str(), event.m_strDNIS.c_str());
  CompleteRequest(kReplyTransferred, transferring, std::string());
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(transferring);
  if (!line) return 0;
  // Both numbers are needed; an event with only one of them leaves the number saved earlier in
  // place.
  if (!held.empty() && !active.empty())
    line->UpdateStatus([&](KSPStationStatus& s) { s.m_strTransferHeldNumber = held; });
  KSPTransferLegs legs;
  const int result =
      line->LineTransferredEvent(legs, held, active, event.m_strANI, event.m_strDNIS);
  if (result == KSP_TRANSFER_KEEP) {
    const KSPTapiLineDevicePtr heldLine = FindLineDeviceByNumber(held);
    const KSPTapiLineDevicePtr activeLine = FindLineDeviceByNumber(active);
    // The two parties get matching views, ringback at the held one and offering at the active one.
    // If either line is missing, neither is changed, so no half of the pair stands alone.
    if (heldLine && activeLine) {
      heldLine->UpdateCallInfo(LINECALLSTATE_RINGBACK, active, event.m_strANI, event.m_strDNIS,
                               transferring);
      activeLine->UpdateCallInfo(LINECALLSTATE_OFFERING, held, event.m_strANI, event.m_strDNIS,
                                 transferring);
    }
    return KSP_TRANSFER_KEEP;
  }
  if (result == 4) {
    KSPGroupMember member;
    bool first = true;
    // Each call hands out one group member until the result is no longer 1. The caller has one
    // call to begin with: the first member updates it and each later one adds another, so three
    // members give one updated and two created calls.
    while (line->GetTransfer2GrpInfo(member) == 1) {
      KSPTrace(2,
               ">>> KSPLineHandler::ProcessTransferEvent -> Entering GRP Transfer block : Calling "
               "Device = %s, Transferred Device = %s",
               member.m_strCalling.c_str(), member.m_strMember.c_str());
      if (const KSPTapiLineDevicePtr callingLine = FindLineDeviceByNumber(member.m_strCalling)) {
        if (first) {
          callingLine->UpdateTransferredCallForCallingParty(transferring, member.m_strRedirectingID,
                                                            member.m_strMember,
                                                            LINECALLSTATE_RINGBACK, 0, 0);
        } else {
          callingLine->CreateTransferredCall(transferring, member.m_strRedirectingID,
                                             member.m_strMember, LINECALLSTATE_RINGBACK);
        }
      }
      const KSPTapiLineDevicePtr memberLine = FindLineDeviceByNumber(member.m_strMember);
      // A member that is out of service is not offered the call, although the caller's side above
      // has been updated for it.
      if (memberLine && memberLine->StatusOf(&KSPStationStatus::m_bInService) == 1) {
        memberLine->UpdateTransferredCallForTransferredParty(
            transferring, member.m_strCalling, member.m_strCallerID, member.m_strCallerName, 0,
            member.m_dwOrigin, {});
      }
      first = false;
      // Cleared so that no field of this member carries over into the next one.
      member = {};
    }
    // The transferring line's own pending call goes last, after the group members have been read
    // from that line and handled.
    line->IdlePendingTransferCall();
    return 1;
  }
  KSPTrace(2,
           ">>> KSPLineHandler::ProcessTransferEvent -> Entering Simple Transfer block : "
           "Transferring Device = %s, Calling Device = %s, Transferred Device = %s",
           transferring.c_str(), legs.m_strCalling.c_str(), legs.m_strTransferredTo.c_str());
  const KSPTapiLineDevicePtr callingLine = FindLineDeviceByNumber(legs.m_strCalling);
  const KSPTapiLineDevicePtr transferredLine = FindLineDeviceByNumber(legs.m_strTransferredTo);
  if (callingLine) {
    // The calling party is shown the destination in the state that the legs give for the active
    // leg. Its external flag depends on the destination alone.
    callingLine->UpdateTransferredCallForCallingParty(
        transferring, legs.m_strRedirectingID, legs.m_strTransferredTo, legs.m_dwActiveLegState,
        IsTrunk(transferredLine) ? 1 : 0, legs.m_dwOrigin);
  }
  if (transferredLine && transferredLine->StatusOf(&KSPStationStatus::m_bInService) == 1) {
    // For the destination the call is external if either end is a trunk. The legs also bring the
    // caller's name, ID and call data from the original call. A destination out of service is
    // skipped.
    transferredLine->UpdateTransferredCallForTransferredParty(
        transferring, legs.m_strCalling, legs.m_strCallerID, legs.m_strCallerName,
        IsTrunk(transferredLine) || IsTrunk(callingLine) ? 1 : 0, legs.m_dwOrigin, legs.m_CallData);
  }
  return 1;
}

int KSPLineHandler::ProcessNetworkReachedEvent(const KSPVRXDivertedEvent& event) {
  const std::string& device = event.m_number.m_strText;
  const std::string& trunk = event.m_second.m_strText;
  CompleteRequest(kReplyNetworkReached, device, trunk);
  const KSPTapiLineDevicePtr trunkLine = FindLineDeviceByNumber(trunk);
  // The trunk learns the device and the dialled digits before the device's line is updated. The
  // last argument is 0 here, where ProcessDNISEvent passes 1 for an incoming call.
  if (trunkLine) trunkLine->UpdateTrunkLine(device, event.m_strDigits, 0);
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(device);
  if (!line) return 0;
  return line->LineNetworkReachedEvent(trunk, event.m_strDigits, event.m_nReason,
                                       event.m_third.m_strText,
                                       trunkLine ? trunkLine->GetTypeCode() : 0);
}

int KSPLineHandler::ProcessBusyEvent(const KSPVRXBusyEvent& event) {
  const std::string& device = event.m_number.m_strText;
  const std::string& busy = event.m_second.m_strText;
  // Looks for a line that is redirecting its call to the busy device. If there is one, the busy
  // signal answers that redirect: its request is completed too, and the device gets no busy call
  // of its own.
  const KSPTapiLineDevicePtr redirecting = FindLineDeviceByOtherParty(device);
  if (redirecting) CompleteRequest(kReplyBusy, redirecting->GetDeviceNumber(), device);
  CompleteRequest(kReplyBusy, device, busy);
  if (redirecting) return 1;
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(device);
  if (!line) return 0;
  const int external =
      IsTrunk(FindLineDeviceByNumber(busy)) ? KSP_PARTIES_EXTERNAL : KSP_PARTIES_INTERNAL;
  return line->LineBusyEvent(busy, event.m_third.m_strText, event.m_nForwardType,
                             event.m_strCalledDigits, event.m_strCalledName, external,
                             event.m_nBusyReason);
}

int KSPLineHandler::ProcessDTMFEvent(const KSPVRXDTMFEvent& event) {
  const std::string& device = event.m_number.m_strText;
  CompleteRequest(kReplyDTMF, device, std::string());
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(device);
  // The request has been completed by now, so the 0 only says that there was no line to take the
  // event.
  return line ? line->LineDTMFEvent(event.m_nOption) : 0;
}

int KSPLineHandler::ProcessDNISEvent(const KSPVRXDNISEvent& event) {
  const std::string& device = event.m_number.m_strText;
  const std::string& trunk = event.m_trunk.m_strText;
  CompleteRequest(kReplyDNIS, device, std::string());
  int result = 0;
  if (const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(device)) {
    result = line->LineDNISEvent(event.m_strDNIS, trunk, event.m_strCallerID);
  }
  // The trunk is updated whether or not the device has a line; the result comes from the device's
  // side alone.
  if (const KSPTapiLineDevicePtr trunkLine = FindLineDeviceByNumber(trunk)) {
    trunkLine->UpdateTrunkLine(device, event.m_strDNIS, 1);
  }
  return result;
}

int KSPLineHandler::ProcessParkedCallRetrieval(const KSPVRXPartyEvent& event) {
  return ProcessSystemHoldRetrieval(event);
}

int KSPLineHandler::ProcessSystemHoldRetrieval(const KSPVRXPartyEvent& event) {
  const std::string& retrieving = event.m_number.m_strText;
  const std::string& retrieved = event.m_other.m_strText;
  // A device that retrieves its own number has nothing to move, and its pending request is left
  // untouched.
  if (retrieving == retrieved) return 0;
  CompleteRequest(kReplySystemHoldRetrieval, retrieving, std::string());
  const KSPTapiLineDevicePtr retrievedLine = FindLineDeviceByNumber(retrieved);
  if (!retrievedLine) return 0;
  const KSPTapiLineDevicePtr retrievingLine = FindLineDeviceByNumber(retrieving);
  // The retrieved number may be a station or a trunk. For a station, the line with a call to it is
  // looked up, and if that is a trunk it is pointed at the retrieving device. With any other
  // holder the trunk number stays empty and there is no source call.
  if (retrievedLine->IsStation()) {
    std::string trunk;
    KSPTapiCallPtr source;
    const KSPTapiLineDevicePtr holder = FindLineDeviceWithCallTo(retrieved);
    if (IsTrunk(holder)) {
      holder->UpdateSystemHeldCall(retrieving);
      trunk = holder->GetDeviceNumber();
      // Fetched before MakeIdleAsRetrieved below ends the call, because the retrieving line
      // receives it as the source for its own call.
      source = retrievedLine->FindCallByNumber(trunk);
    }
    if (retrievingLine) retrievingLine->LineSystemHoldRetrievalEvent(trunk, retrieved, source);
    retrievedLine->MakeIdleAsRetrieved(trunk);
    return 1;
  }
  // For a trunk, the update returns the number of the device that controlled the held call.
  // Example: 205 retrieves trunk 701 and "201" comes back. The call of 201 to 701 is the source,
  // 205 gets the retrieved call with 201 as controller, and 201 then drops its call to 701.
  const std::string controlling = retrievedLine->UpdateSystemHeldCall(retrieving);
  KSPTapiLineDevicePtr controllingLine;
  KSPTapiCallPtr source;
  if (!controlling.empty() && controlling != retrieving) {
    controllingLine = FindLineDeviceByNumber(controlling);
    if (controllingLine) source = controllingLine->FindCallByNumber(retrieved);
  }
  // The device retrieves a call that it controlled itself, so no other line has to let go and only
  // its page for the trunk is ended.
  if (retrievingLine && controlling == retrieving) retrievingLine->EndPageFor(retrieved);
  if (retrievingLine) retrievingLine->LineSystemHoldRetrievalEvent(retrieved, controlling, source);
  if (controllingLine) controllingLine->MakeIdleAsRetrieved(retrieved);
  return 1;
}

int KSPLineHandler::ProcessParkedUnparkedEvent(const KSPVRXParkedEvent& event) {
  const std::string& device = event.m_number.m_strText;
  const std::string& other = event.m_other.m_strText;
  CompleteRequest(kReplyParked, device, std::string());
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(device);
  // The two lines are updated independently, and the result tells only whether the parking device
  // has one.
  if (line) line->LinePageParkedEvent(other, event.m_chPageZone);
  if (const KSPTapiLineDevicePtr otherLine = FindLineDeviceByNumber(other)) {
    otherLine->UpdatePagePark(device);
  }
  return line ? 1 : 0;
}

int KSPLineHandler::ProcessCallbackEvent(const KSPVRXCallbackEvent& event) {
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(event.m_number.m_strText);
  if (!line) return 0;
  const std::string& other = event.m_other.m_strText;
  return line->LineCallbackEvent(
      other, IsTrunk(FindLineDeviceByNumber(other)) ? KSP_PARTIES_EXTERNAL : KSP_PARTIES_INTERNAL);
}

// Moves a call from the parking line to the target. The call is taken from the parking line first
// and handed to the target line, and the parked party is told last. Without a parking line there
// is no call to hand over, so nothing changes at the other two.
int KSPLineHandler::ProcessDirectedParkedEvent(const KSPVRXDirectedParkedEvent& event) {
  const std::string& parking = event.m_number.m_strText;
  const std::string& target = event.m_second.m_strText;
  const std::string& parked = event.m_third.m_strText;
  const KSPTapiLineDevicePtr parkingLine = FindLineDeviceByNumber(parking);
  if (!parkingLine) return 0;
  const KSPTapiCallPtr copy = parkingLine->TakeParkedCall(target, parked);
  if (const KSPTapiLineDevicePtr targetLine = FindLineDeviceByNumber(target)) {
    targetLine->ReceiveParkedCall(parking, parked, copy);
  }
  if (const KSPTapiLineDevicePtr parkedLine = FindLineDeviceByNumber(parked)) {
    parkedLine->UpdateDirectedParked(parking, target);
  }
  return 1;
}

int KSPLineHandler::ProcessDeviceRemovedEvent(const KSPVRXEvent& event) {
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(event.m_number.m_strText);
  // The line handles its own removal; it is not taken out of the device list here.
  return line ? line->LineDeletedEvent() : 0;
}

// A renumbered device keeps its line under the new number; a deleted number puts the line out of
// service.
int KSPLineHandler::ProcessDeviceModifiedEvent(const KSPVRXDeviceModifiedEvent& event) {
  const std::string& device = event.m_number.m_strText;
  const std::string& newNumber = event.m_newNumber.m_strText;
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(device);
  if (!newNumber.empty()) {
    KSPTrace(2,
             ">>> KSPLineHandler::ProcessDeviceModifiedEvent --> Device Number Changed : Original "
             "Device [%s] --> New Device [%s]",
             device.c_str(), newNumber.c_str());
    // The line is looked up under the old number, since the new one is not known to the table
    // until LineNumberChangedEvent has run.
    return line ? line->LineNumberChangedEvent(newNumber) : 0;
  }
  KSPTrace(2,
           ">>> KSPLineHandler::ProcessDeviceModifiedEvent --> Device Number Deleted : Deleted "
           "Number [%s]",
           device.c_str());
  return line ? line->LineDeletedEvent() : 0;
}

int KSPLineHandler::ProcessSwitchVersionInfoEvent(const KSPVRXQueryResponseEvent& event) {
  KSPTrace(2, ">>> ProcessSwitchVersionInfoEvent -> Control Device : %s",
           event.m_number.m_strText.c_str());
  // The fields are read at fixed positions up to byte 18, so a shorter block is refused. In that
  // case the stored information stays and the event at the end is not set.
  if (event.m_vecBlock.size() < kSwitchVersionRecordLength) return 0;
  const BYTE* record = event.m_vecBlock.data();
  KSPSwitchInfo info;
  info.m_nSystemID = record[0];
  info.m_nMajorVersion = FromBcd(record[2]);
  info.m_nMinorVersion = FromBcd(record[3]);
  // The year byte is added as a plain binary value, while the versions, the month and the day are
  // read as BCD. Byte 1 of the record is not used.
  info.m_nYear = 2000 + record[4];
  info.m_nMonth = FromBcd(record[5]);
  info.m_nDay = FromBcd(record[6]);
  info.m_strModelName = SwitchModelName(info.m_nSystemID);
  char text[32];
  // Both parts are padded to two digits: bytes 0x04 and 0x14 give "04.14".
  std::snprintf(text, sizeof text, "%02d.%02d", info.m_nMajorVersion, info.m_nMinorVersion);
  info.m_strVersion = text;
  std::snprintf(text, sizeof text, "%4d-%02d-%02d", info.m_nYear, info.m_nMonth, info.m_nDay);
  info.m_strDate = text;
  const char* country = reinterpret_cast<const char*>(record + 7);
  // The text ends at the first zero byte or after 12 bytes. A country that fills the field has no
  // terminator, so a plain string copy would read past it.
  info.m_strCountry.assign(country, strnlen(country, kSwitchCountryLength));
  KSPTrace(
      0,
      ">>> Switch Version Download Completed!!! --> System ID[%d] - System Name [%s], %s[%d-%d], "
      "%s, Country[%s]",
      info.m_nSystemID, info.m_strModelName.c_str(), info.m_strVersion.c_str(),
      info.m_nMajorVersion, info.m_nMinorVersion, info.m_strDate.c_str(),
      info.m_strCountry.c_str());
  // The move comes after the trace, which still reads the fields. The information is stored before
  // the event is set, so a thread woken by it finds the new version in GetSwitchInfo.
  SetSwitchInfo(std::move(info));
  SetEvent(&gEventSwitchVersionDone);
  return 1;
}
