// The station's call-control steps: the command each start step sends and, for the requests
// that wait for the exchange, which replies finish, keep or fail them.
#include <algorithm>
#include <initializer_list>

#include "link/trace.h"
#include "provider/station_device.h"
#include "win/sync.h"

namespace {

// Call-event reply codes.
constexpr KSPReplyCode kInitiated = 50;
constexpr KSPReplyCode kConnected = 51;
constexpr KSPReplyCode kTHold = 52;
constexpr KSPReplyCode kSHold = 53;
constexpr KSPReplyCode kRetrieved = 54;
constexpr KSPReplyCode kConferenced = 55;
constexpr KSPReplyCode kDelivered = 56;
constexpr KSPReplyCode kOnHook = 57;
constexpr KSPReplyCode kDiverted = 58;
constexpr KSPReplyCode kTransferred = 59;
constexpr KSPReplyCode kNetworkReached = 60;
constexpr KSPReplyCode kBusy = 71;
constexpr KSPReplyCode kDTMF = 72;
constexpr KSPReplyCode kDNIS = 73;
// Unhold, and the steps that retrieve a held party midway, accept this code alongside kRetrieved.
// Unpark and system hold retrieval finish on this one only.
constexpr KSPReplyCode kHoldRetrieval = 77;
constexpr KSPReplyCode kParked = 78;
// Replies that can come at any time without concerning the request.
constexpr KSPReplyCode kUpdateResponse = 100;
constexpr KSPReplyCode kOrbitStatus = 123;

// Failure reasons of the failed event.
constexpr KSPReplyCode kFailureLast = 16;
constexpr KSPReplyCode kFailureBusy = 2;
constexpr KSPReplyCode kFailureReason3 = 3;

// A continuation that never waits: nothing arms it.
constexpr KSPStepResult kNeverArmed = 1;

// The digits the page of a new trunk call waits for before dialling.
constexpr DWORD kTrunkDialDelayMs = 500;

// Failure reasons run from 0 to 16 and call events start at 50, so one reply argument can carry
// either. A negative reply is not counted as a failure here.
bool IsFailure(KSPReplyCode reply) { return reply >= 0 && reply <= kFailureLast; }

bool In(KSPReplyCode reply, std::initializer_list<KSPReplyCode> codes) {
  return std::find(codes.begin(), codes.end(), reply) != codes.end();
}

// The common form of a continuation: done on one set of replies, waiting on another, failed on
// every other.
KSPStepResult ByReply(KSPReplyCode reply, std::initializer_list<KSPReplyCode> done,
                      std::initializer_list<KSPReplyCode> keep) {
  // The done list is tested first, so a code in both lists would finish the request. With
  // MakeCallContinue's lists, 56 is done, 100 keeps waiting, and 71 or a failure reason such as 3
  // ends in LINEERR_OPERATIONFAILED. An empty done list means this function can never finish the
  // request.
  if (In(reply, done)) return KSP_STEP_DONE;
  if (In(reply, keep)) return KSP_STEP_KEEP_WAITING;
  return LINEERR_OPERATIONFAILED;
}

// A failed unpark or retrieval takes away the call the request made for it (state 0); a
// device-specific retrieval made none.
KSPStepResult RemovingRequestCallOnFailure(KSPTapiLineDevice& line, KSPStepResult result) {
  // LINEERR codes are negative, so zero or above means done or still waiting, and the call must
  // stay in both cases.
  if (result >= 0) return result;
  if (const KSPTapiCallPtr call = line.FindCallByState(0)) line.RemoveCall(call);
  return result;
}

// A start step that does not wait: done when the command was queued.
KSPStepResult SentOrRefused(int sent, LONG refusal) {
  // The refusal code comes from the caller because the cause differs: steps that pass on dialled
  // digits mostly report LINEERR_INVALADDRESS, the others LINEERR_OPERATIONFAILED.
  return sent == KSP_SEND_QUEUED ? KSP_STEP_DONE : refusal;
}

// A command a continuation sends on: refused, it ends the request.
KSPStepResult SentThenWait(int sent) {
  return sent == KSP_SEND_QUEUED ? KSP_STEP_KEEP_WAITING : LINEERR_OPERATIONFAILED;
}

// Only spaces and tabs at the two ends go; blanks inside the text stay. Text made up of blanks
// alone comes back empty.
std::string Trim(std::string text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  const auto first = std::find_if_not(text.begin(), text.end(), blank);
  return std::string(first, text.end());
}

}  // namespace

// The send callable runs before this returns, so the callers' lambdas may capture their parameters
// and locals by reference. Storing the callable for later would leave those references dangling.
template <class Send>
KSPStepResult KSPStationLineDevice::ArmAndSend(KSPContinuation continuation, LONG refusal,
                                               Send send) {
  // The continuation is set before the command goes out, so that a quick reply already finds it in
  // place.
  SetContinuation(continuation);
  if (send() == KSP_SEND_QUEUED) return KSP_STEP_PENDING;
  // With the command refused, no reply to it will come. Left armed, the continuation would judge
  // events that belong to something else.
  DropContinuation();
  return refusal;
}

bool KSPStationLineDevice::CompletesBlindTransfer(const char* step) const {
  int systemID = 0, major = 0, minor = 0;
  Owner().GetSwitchVersion(&systemID, &major, &minor);
  const bool byItself = major >= 3 || (major == 2 && minor >= 60) || systemID == 13;
  if (byItself) {
    KSPTrace(2,
             ">>> %s - %s : the current system[V%d.%d] can process the BT without the explicit "
             "on-hook.",
             step, GetDeviceNumber().c_str(), major, minor);
  } else {
    KSPTrace(2,
             ">>> %s - %s : the current system[V%d.%d] needs the explicit on-hook to process "
             "the BT.",
             step, GetDeviceNumber().c_str(), major, minor);
  }
  return byItself;
}

// The step name serves only the trace. The result of the on-hook command is not passed back, so
// callers go on waiting for the exchange's events either way.
void KSPStationLineDevice::BlindTransferOnHook(const char* step) {
  if (!CompletesBlindTransfer(step)) SendOnHook(GetDeviceNumber());
}

// --- Make call and dial ------------------------------------------------------------------------

KSPStepResult KSPStationLineDevice::MakeCallStart(std::string own, std::string digits) {
  // Without digits there is nothing to dial: no command is sent, no continuation is armed, and the
  // request succeeds at once.
  if (digits.empty()) return KSP_STEP_DONE;
  return ArmAndSend(&KSPTapiLineDevice::MakeCallContinue, LINEERR_INVALADDRESS,
                    [&] { return SendMakeCall(own, digits); });
}
KSPStepResult KSPStationLineDevice::MakeCallContinue(KSPReplyCode reply, std::string other) {
  // The first sign of progress is enough here; the request does not wait for the far end to
  // answer. Busy (71) is in neither list and so fails it.
  return ByReply(reply, {kInitiated, kDelivered, kNetworkReached, kDTMF},
                 {kUpdateResponse, kOrbitStatus});
}
KSPStepResult KSPStationLineDevice::DialStart(std::string own, std::string digits) {
  // Sends the same command as MakeCallStart but does not wait, so a later failure of the call is
  // not reported through this request.
  return SentOrRefused(SendMakeCall(own, digits), LINEERR_INVALADDRESS);
}
KSPStepResult KSPStationLineDevice::DialConsultationStart(std::string own, std::string digits) {
  return ArmAndSend(&KSPTapiLineDevice::DialContinue, LINEERR_INVALADDRESS,
                    [&] { return SendConsultation(own, digits); });
}
KSPStepResult KSPStationLineDevice::DialContinue(KSPReplyCode reply, std::string other) {
  // Stricter than making a call: 50 and 72 only keep this waiting, and the request finishes when
  // the consultation call is delivered (56).
  return ByReply(reply, {kDelivered}, {kInitiated, kTHold, kDTMF, kUpdateResponse, kOrbitStatus});
}
KSPStepResult KSPStationLineDevice::PickupDigitsStart(std::string own, std::string digits) {
  return SentOrRefused(SendDigits(own, digits), LINEERR_INVALADDRESS);
}

// --- Answer and drop: none of them waits -------------------------------------------------------

KSPStepResult KSPStationLineDevice::AnswerStart(std::string own, std::string party) {
  // A continuation still armed from an earlier request must not judge the events this answer
  // causes, so it goes before the command is sent.
  DropContinuation();
  return SentOrRefused(SendAnswerCall(own, party), LINEERR_OPERATIONFAILED);
}
KSPStepResult KSPStationLineDevice::AnswerContinue(KSPReplyCode, std::string) {
  return kNeverArmed;
}
KSPStepResult KSPStationLineDevice::DropStart(std::string own, std::string) {
  DropContinuation();
  return SentOrRefused(SendOnHook(own), LINEERR_OPERATIONFAILED);
}
KSPStepResult KSPStationLineDevice::DropContinue(KSPReplyCode, std::string) { return kNeverArmed; }
// The on-hook is sent for the party's number, not for this station's own.
KSPStepResult KSPStationLineDevice::DropAlertingStart(std::string party) {
  DropContinuation();
  return SentOrRefused(SendOnHook(party), LINEERR_OPERATIONFAILED);
}
// Unlike DropStart, this leaves an armed continuation in place and sends a drop of the connected
// call rather than an on-hook.
KSPStepResult KSPStationLineDevice::DropConnectedStart(std::string own) {
  return SentOrRefused(SendDropConnected(own), LINEERR_OPERATIONFAILED);
}
KSPStepResult KSPStationLineDevice::DropConferenceStart(std::string own, std::string) {
  return SentOrRefused(SendDropConnected(own), LINEERR_OPERATIONFAILED);
}

// --- Hold, unhold and swap ---------------------------------------------------------------------

KSPStepResult KSPStationLineDevice::HoldStart(std::string own, std::string party) {
  return ArmAndSend(&KSPTapiLineDevice::HoldContinue, LINEERR_OPERATIONFAILED,
                    [&] { return SendHold(own, party); });
}
// A hold is over once the holding station has put its handset down.
KSPStepResult KSPStationLineDevice::HoldContinue(KSPReplyCode reply, std::string) {
  // The two hold events only keep the request waiting: after 53 it is still open, and 57 then
  // finishes it.
  return ByReply(reply, {kOnHook}, {kTHold, kSHold, kUpdateResponse, kOrbitStatus});
}
KSPStepResult KSPStationLineDevice::UnholdStart(std::string own, std::string party, int flag) {
  return ArmAndSend(&KSPTapiLineDevice::UnholdContinue, LINEERR_OPERATIONFAILED, [&] {
    // Flag 1 retrieves the named party. Any other value sends a consultation without digits, and
    // the party is then not used.
    return flag == 1 ? SendRetrieve(own, party) : SendConsultation(own, {});
  });
}
KSPStepResult KSPStationLineDevice::UnholdContinue(KSPReplyCode reply, std::string) {
  return ByReply(reply, {kRetrieved, kHoldRetrieval},
                 {kInitiated, kTHold, kDTMF, kDNIS, kUpdateResponse, kOrbitStatus});
}
KSPStepResult KSPStationLineDevice::SwapHoldStart(std::string, std::string) {
  // Both arguments are ignored; the station's own number comes from the device. The lambda holds a
  // reference to this local, which lives until ArmAndSend returns.
  const std::string own = GetDeviceNumber();
  return ArmAndSend(&KSPTapiLineDevice::SwapHoldContinue, LINEERR_OPERATIONFAILED,
                    [&] { return SendConsultation(own, {}); });
}
KSPStepResult KSPStationLineDevice::SwapHoldContinue(KSPReplyCode reply, std::string) {
  if (reply == kRetrieved) return KSP_STEP_DONE;
  // More lenient than ByReply: a code that is neither 54 nor a failure reason keeps the request
  // waiting, even one not foreseen here.
  return IsFailure(reply) ? LINEERR_OPERATIONFAILED : KSP_STEP_KEEP_WAITING;
}
KSPStepResult KSPStationLineDevice::SwapHoldRetrieveStart(std::string heldParty,
                                                          std::string activeParty) {
  // The continuation receives only the reply and a number, so the held party is kept in
  // m_strStepText until the retrieve needs it. It is set before the hold is sent, because the
  // reply may come at once.
  m_strStepText.Set(heldParty);
  const std::string own = GetDeviceNumber();
  return ArmAndSend(&KSPTapiLineDevice::SwapHoldRetrieveContinue, LINEERR_OPERATIONFAILED,
                    [&] { return SendHold(own, activeParty); });
}
// The active party is held first; once it is, the held one is taken back.
KSPStepResult KSPStationLineDevice::SwapHoldRetrieveContinue(KSPReplyCode reply, std::string) {
  // The usual run is 53, which sends the retrieve, then 54, which finishes the request. A failure
  // of either command falls through to the lists below and ends it.
  if (reply == kSHold) return SentThenWait(SendRetrieve(GetDeviceNumber(), m_strStepText.Get()));
  return ByReply(reply, {kRetrieved},
                 {kInitiated, kTHold, kOnHook, kDTMF, kUpdateResponse, kOrbitStatus});
}

// --- Transfer ----------------------------------------------------------------------------------

KSPStepResult KSPStationLineDevice::SetupTransferStart(std::string, std::string) {
  const std::string own = GetDeviceNumber();
  return ArmAndSend(&KSPTapiLineDevice::SetupTransferContinue, LINEERR_OPERATIONFAILED,
                    [&] { return SendConsultation(own, {}); });
}
KSPStepResult KSPStationLineDevice::SetupTransferContinue(KSPReplyCode reply, std::string) {
  // The transfer is set up once the current party is on consultation hold (52). Apart from the two
  // unrelated replies, everything else fails the request.
  return ByReply(reply, {kTHold}, {kUpdateResponse, kOrbitStatus});
}
KSPStepResult KSPStationLineDevice::CompleteTransferStart(std::string, std::string) {
  const std::string own = GetDeviceNumber();
  return ArmAndSend(&KSPTapiLineDevice::CompleteTransferContinue, LINEERR_OPERATIONFAILED,
                    [&] { return SendTransfer(own); });
}
// A busy target (reason 2) is still a transfer the exchange carries out; the other failures
// end it.
KSPStepResult KSPStationLineDevice::CompleteTransferContinue(KSPReplyCode reply, std::string) {
  if (reply == kOnHook || reply == kTransferred) return KSP_STEP_DONE;
  if (IsFailure(reply) && reply != kFailureBusy) return LINEERR_OPERATIONFAILED;
  // Events not named above, and the busy reason, leave the request open until 57 or 59 arrives.
  return KSP_STEP_KEEP_WAITING;
}
KSPStepResult KSPStationLineDevice::CompleteTransferConsultStart(std::string own,
                                                                 std::string heldParty) {
  // Kept for the second stage, where the retrieve needs the held party's number.
  m_strStepText.Set(heldParty);
  return ArmAndSend(&KSPTapiLineDevice::CompleteTransferConsultContinue, LINEERR_OPERATIONFAILED,
                    [&] { return SendConsultation(own, {}); });
}
// The connected party goes on consultation hold, the held one is retrieved into the
// consultation, and then the two are joined.
KSPStepResult KSPStationLineDevice::CompleteTransferConsultContinue(KSPReplyCode reply,
                                                                    std::string) {
  const std::string own = GetDeviceNumber();
  if (reply == kTransferred) return KSP_STEP_DONE;
  // Each reply triggers the next command: 52 sends the retrieve, 54 or 77 sends the transfer, and
  // 59 finishes. A command that is refused on the way ends the request with
  // LINEERR_OPERATIONFAILED.
  if (reply == kTHold) return SentThenWait(SendRetrieve(own, m_strStepText.Get()));
  if (reply == kRetrieved || reply == kHoldRetrieval) return SentThenWait(SendTransfer(own));
  if (IsFailure(reply) || In(reply, {kInitiated, kDTMF, kUpdateResponse, kOrbitStatus})) {
    return KSP_STEP_KEEP_WAITING;
  }
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::BlindTransferStart(std::string own, std::string digits) {
  // The consultation carries the target's digits, so one command both holds the party and dials.
  return ArmAndSend(&KSPTapiLineDevice::SMBlindTransfer, LINEERR_INVALADDRESS,
                    [&] { return SendConsultation(own, digits); });
}
KSPStepResult KSPStationLineDevice::SMBlindTransfer(KSPReplyCode reply, std::string) {
  const std::string own = GetDeviceNumber();
  // Reason 3 also lies in the failure range, so it must be tested before the general failure
  // branch, which would end the request instead of waiting.
  if (reply == kFailureReason3) return SentThenWait(SendConsultation(own, {}));
  if (IsFailure(reply) && reply != kFailureBusy) {
    // Back to the party being transferred.
    SendConsultation(own, {});
    return LINEERR_INVALADDRESS;
  }
  // Busy arrives either as failure reason 2 or as event 71, and both are handled like a ringing
  // target: hang up if the exchange needs it, then wait for the event that ends the transfer.
  if (In(reply, {kFailureBusy, kDelivered, kBusy})) {
    BlindTransferOnHook("SMBlindTransfer");
    return KSP_STEP_KEEP_WAITING;
  }
  if (reply == kNetworkReached) {
    // For an analog trunk at the other end, reaching the network is the moment to hang up. This
    // on-hook is sent whatever the exchange version; for other device types nothing is sent.
    if (StatusOf(&KSPStationStatus::m_dwOtherTypeCode) == KSP_TYPE_ANALOG_TRUNK) {
      KSPTrace(2,
               ">>> BlindTransfer - %s : other end device type is a AT. so, HookOn will be sent.",
               own.c_str());
      SendOnHook(own);
    }
    return KSP_STEP_KEEP_WAITING;
  }
  return ByReply(reply, {kRetrieved, kOnHook, kTransferred},
                 {kInitiated, kTHold, kDTMF, kDNIS, kUpdateResponse, kOrbitStatus});
}
KSPStepResult KSPStationLineDevice::BlindTransferHeldInternalStart(std::string own,
                                                                   std::string party,
                                                                   std::string digits) {
  // The digits wait here while the party is being retrieved; they are dialled only after that
  // succeeds.
  m_strStepText.Set(digits);
  return ArmAndSend(&KSPTapiLineDevice::SMBlindTransferHeldInternal, LINEERR_OPERATIONFAILED,
                    [&] { return SendRetrieve(own, party); });
}
KSPStepResult KSPStationLineDevice::SMBlindTransferHeldInternal(KSPReplyCode reply, std::string) {
  const std::string own = GetDeviceNumber();
  // A failed transfer puts the party back on hold, where the request found it.
  const auto holdAgain = [&] {
    // With no connected call there is nobody to put back, and no hold is sent. The result of the
    // hold does not change the error the request reports.
    if (const KSPTapiCallPtr connected = FindCallByState(LINECALLSTATE_CONNECTED)) {
      SendHold(own, connected->GetOtherParty());
    }
  };
  // This has to come before the failure test, because reason 2 is within 0 to 16 and would
  // otherwise put the party back on hold.
  if (In(reply, {kFailureBusy, kDelivered, kBusy})) {
    BlindTransferOnHook("SMBlindTransferHeldInternal");
    return KSP_STEP_KEEP_WAITING;
  }
  if (IsFailure(reply)) {
    holdAgain();
    return LINEERR_INVALADDRESS;
  }
  if (In(reply,
         {kInitiated, kTHold, kNetworkReached, kDTMF, kDNIS, kUpdateResponse, kOrbitStatus})) {
    return KSP_STEP_KEEP_WAITING;
  }
  if (reply == kRetrieved || reply == kHoldRetrieval) {
    // The party is on the line again, so the transfer itself starts now. A refusal here points at
    // the digits, hence LINEERR_INVALADDRESS rather than the code SentThenWait gives.
    const int sent = SendConsultation(own, m_strStepText.Get());
    return sent == KSP_SEND_QUEUED ? KSP_STEP_KEEP_WAITING : LINEERR_INVALADDRESS;
  }
  if (reply == kOnHook || reply == kTransferred) return KSP_STEP_DONE;
  // A reply not expected at this stage is treated like a failure, except that the error is
  // LINEERR_OPERATIONFAILED.
  holdAgain();
  return LINEERR_OPERATIONFAILED;
}
// "201,5": 201 is dialled, and ",5" follows as digits once the attendant answers. The request
// is done at once; the continuation only carries the transfer on.
KSPStepResult KSPStationLineDevice::BlindTransfer2AAStart(std::string own,
                                                          std::string destination) {
  // For "201,5" the comma is at index 3, so "201" is dialled and ",5" is kept with its comma.
  // Without a comma, the whole destination is dialled and the kept text is empty.
  const std::size_t comma = destination.find(',');
  const std::string dialled = FilterDigits(Trim(destination.substr(0, comma)));
  m_strStepText.Set(comma == std::string::npos ? std::string() : Trim(destination.substr(comma)));
  // Set before sending, as in ArmAndSend, though this start returns done rather than pending. A
  // refusal must therefore drop it again.
  SetFollowOnContinuation(&KSPTapiLineDevice::SMBlindTransfer2AA);
  if (SendConsultation(own, dialled) == KSP_SEND_QUEUED) return KSP_STEP_DONE;
  DropContinuation();
  return LINEERR_INVALADDRESS;
}
KSPStepResult KSPStationLineDevice::SMBlindTransfer2AA(KSPReplyCode reply, std::string) {
  if (In(reply, {kFailureBusy, kDelivered, kBusy})) {
    BlindTransferOnHook("SMBlindTransfer2AA");
    return KSP_STEP_DONE;
  }
  if (reply == kConnected) {
    SendDigits(GetDeviceNumber(), m_strStepText.Get());
    // The digits belong to the first connected event only. Dropping the continuation keeps a
    // second one from sending them again.
    DropContinuation();
    return KSP_STEP_KEEP_WAITING;
  }
  if (In(reply, {kInitiated, kTHold, kTransferred, kNetworkReached, kDTMF, kDNIS, kUpdateResponse,
                 kOrbitStatus})) {
    return KSP_STEP_KEEP_WAITING;
  }
  // Any other reply, such as on-hook (57) or a failure reason besides busy, ends the follow-on. No
  // error is returned, since the request has already been reported as done.
  DropContinuation();
  return KSP_STEP_KEEP_WAITING;
}
KSPStepResult KSPStationLineDevice::TransferToNumberStart(std::string own, std::string digits,
                                                          std::string party) {
  return SentOrRefused(SendTransferToNumber(own, digits, party), LINEERR_INVALADDRESS);
}
KSPStepResult KSPStationLineDevice::TransferToNumberContinue(KSPReplyCode, std::string) {
  return kNeverArmed;
}

// --- Conference --------------------------------------------------------------------------------

KSPStepResult KSPStationLineDevice::SetupConferenceStart(std::string own, std::string) {
  return SentOrRefused(SendSetupConference(own), LINEERR_OPERATIONFAILED);
}
KSPStepResult KSPStationLineDevice::SetupConferenceContinue(KSPReplyCode, std::string) {
  return kNeverArmed;
}
KSPStepResult KSPStationLineDevice::PrepareAddToConferenceStart(std::string own,
                                                                std::string party) {
  // This arms SetupTransferContinue, so the replies go there and PrepareAddToConferenceContinue is
  // not used.
  return SetupTransferStart(std::move(own), std::move(party));
}
KSPStepResult KSPStationLineDevice::PrepareAddToConferenceContinue(KSPReplyCode, std::string) {
  return kNeverArmed;
}
KSPStepResult KSPStationLineDevice::AddToConferenceStart(std::string, std::string) {
  const std::string own = GetDeviceNumber();
  return ArmAndSend(&KSPTapiLineDevice::AddToConferenceContinue, LINEERR_OPERATIONFAILED,
                    [&] { return SendConference(own); });
}
KSPStepResult KSPStationLineDevice::AddToConferenceContinue(KSPReplyCode reply, std::string) {
  return ByReply(reply, {kConferenced}, {kUpdateResponse, kOrbitStatus});
}
KSPStepResult KSPStationLineDevice::AddToConferenceConsultStart(std::string own,
                                                                std::string party) {
  m_strStepText.Set(party);
  return ArmAndSend(&KSPTapiLineDevice::AddToConferenceConsultContinue, LINEERR_OPERATIONFAILED,
                    [&] { return SendConsultation(own, {}); });
}
KSPStepResult KSPStationLineDevice::AddToConferenceConsultContinue(KSPReplyCode reply,
                                                                   std::string) {
  const std::string own = GetDeviceNumber();
  // The chain matches the consultation transfer, with a conference at the end: 52 retrieves the
  // held party, 54 or 77 joins them, and 55 finishes. Failure reasons end the request here.
  if (reply == kTHold) return SentThenWait(SendRetrieve(own, m_strStepText.Get()));
  if (reply == kRetrieved || reply == kHoldRetrieval) return SentThenWait(SendConference(own));
  return ByReply(reply, {kConferenced}, {kInitiated, kUpdateResponse, kOrbitStatus});
}
KSPStepResult KSPStationLineDevice::RemoveFromConferenceStart(std::string own, std::string party) {
  // With no party named, a consultation without digits is sent instead of a removal.
  const int sent = party.empty() ? SendConsultation(own, {}) : SendRemoveFromConference(own, party);
  return SentOrRefused(sent, LINEERR_OPERATIONFAILED);
}

// --- Pickup, redirect, park and unpark ---------------------------------------------------------

KSPStepResult KSPStationLineDevice::PickupStart(std::string own, std::string digits) {
  return SentOrRefused(SendPickup(own, digits), LINEERR_INVALADDRESS);
}
KSPStepResult KSPStationLineDevice::GroupPickupStart(std::string own, std::string groupDigits) {
  return SentOrRefused(SendGroupPickup(own, groupDigits), LINEERR_INVALADDRESS);
}
// The request is done once the divert is sent; the continuation follows the redirected call.
KSPStepResult KSPStationLineDevice::RedirectStart(std::string own, std::string party,
                                                  std::string digits) {
  // Armed before the divert goes out, so that an early reply about the redirected call is not
  // missed.
  SetFollowOnContinuation(&KSPTapiLineDevice::RedirectContinue);
  if (SendDivert(own, party, digits) == KSP_SEND_QUEUED) return KSP_STEP_DONE;
  DropContinuation();
  return LINEERR_INVALADDRESS;
}
KSPStepResult KSPStationLineDevice::RedirectContinue(KSPReplyCode reply, std::string) {
  switch (reply) {
    // These codes get a more telling error than the general one: 0 is a bad address, 2 and 71 are
    // a target in use, and 3 is a blocked address. Another reason, such as 5, falls to ByReply and
    // becomes LINEERR_OPERATIONFAILED.
    case 0: return LINEERR_INVALADDRESS;
    case kFailureBusy:
    case kBusy: return LINEERR_INUSE;
    case kFailureReason3: return LINEERR_ADDRESSBLOCKED;
    default:
      return ByReply(reply, {kOnHook, kDiverted},
                     {kInitiated, kDTMF, kUpdateResponse, kOrbitStatus});
  }
}
KSPStepResult KSPStationLineDevice::ParkStart(std::string own, std::string party) {
  // Parking without an orbit uses the hold command. It shares ParkContinue with the orbit form,
  // because both are complete on the same event, 53.
  return ArmAndSend(&KSPTapiLineDevice::ParkContinue, LINEERR_OPERATIONFAILED,
                    [&] { return SendHold(own, party); });
}
KSPStepResult KSPStationLineDevice::ParkToOrbitStart(std::string own, std::string digits) {
  return ArmAndSend(&KSPTapiLineDevice::ParkContinue, LINEERR_INVALADDRESS,
                    [&] { return SendParkToOrbit(own, digits); });
}
KSPStepResult KSPStationLineDevice::ParkContinue(KSPReplyCode reply, std::string other) {
  if (reply == kSHold) {
    if (const KSPTapiCallPtr parked = FindCallByNumber(other)) {
      // The reason is changed before the message goes out, so that a listener reading the call on
      // that message finds the new value. If no call has this number, the park still counts as
      // done.
      parked->Update([&](KSPCallFields& c) { c.m_dwReason = LINECALLREASON_PARKED; });
      SendCallInfoChangedMsg(parked, LINECALLINFOSTATE_REASON);
    }
    return KSP_STEP_DONE;
  }
  return ByReply(reply, {}, {kUpdateResponse, kOrbitStatus});
}
KSPStepResult KSPStationLineDevice::DirectedParkStart(std::string own, std::string digits,
                                                      std::string party) {
  return SentOrRefused(SendDirectedPark(own, digits, party), LINEERR_INVALADDRESS);
}
KSPStepResult KSPStationLineDevice::DirectedParkContinue(KSPReplyCode, std::string) {
  return kNeverArmed;
}
KSPStepResult KSPStationLineDevice::UnparkStart(std::string own, std::string address,
                                                int fromOrbit) {
  return ArmAndSend(&KSPTapiLineDevice::UnparkContinue, LINEERR_INVALADDRESS, [&] {
    // Only the value 1 reads the address as an orbit; any other value reads it as a station.
    return fromOrbit == 1 ? SendUnparkFromOrbit(own, address) : SendUnparkFromStation(own, address);
  });
}
KSPStepResult KSPStationLineDevice::UnparkContinue(KSPReplyCode reply, std::string) {
  // Done needs 77; a plain 54 is in neither list, so it fails the request and removes its call.
  // While the request is still waiting, the call stays.
  return RemovingRequestCallOnFailure(
      *this, ByReply(reply, {kHoldRetrieval}, {kInitiated, kDTMF, kUpdateResponse, kOrbitStatus}));
}

// --- Call-related device-specific features -----------------------------------------------------

KSPStepResult KSPStationLineDevice::NewTrunkCallStart(std::string own, std::string digits) {
  m_strStepText.Set(digits);
  return ArmAndSend(&KSPTapiLineDevice::NewTrunkCallContinue, LINEERR_OPERATIONFAILED,
                    [&] { return SendNewTrunkCall(own); });
}
KSPStepResult KSPStationLineDevice::NewTrunkCallContinue(KSPReplyCode reply, std::string) {
  if (reply == kDNIS) {
    // The wait blocks the thread that delivers the reply for half a second, and the digits go out
    // only after it.
    Sleep(kTrunkDialDelayMs);
    // This ends the request either way: done if the digits were queued, LINEERR_INVALADDRESS if
    // not. The lists below have no done code, so 73 is the only way to finish.
    return PickupDigitsStart(GetDeviceNumber(), m_strStepText.Get());
  }
  return ByReply(reply, {}, {kInitiated, kOnHook, kDTMF, kUpdateResponse, kOrbitStatus});
}
KSPStepResult KSPStationLineDevice::PageStart(std::string own, int zone) {
  return ArmAndSend(&KSPTapiLineDevice::PageContinue, LINEERR_OPERATIONFAILED,
                    [&] { return SendPage(own, zone); });
}
KSPStepResult KSPStationLineDevice::PageContinue(KSPReplyCode reply, std::string) {
  // Reasons 0 and 5 are picked out before ByReply, which would turn both into
  // LINEERR_OPERATIONFAILED.
  if (reply == 0) return LINEERR_INVALLINESTATE;
  if (reply == 5) return LINEERR_INVALADDRESS;
  // A page is complete on the parked event (78); initiation and digit events before it keep the
  // request open.
  return ByReply(reply, {kParked}, {kInitiated, kDTMF, kUpdateResponse, kOrbitStatus});
}
KSPStepResult KSPStationLineDevice::FollowMeStart(std::string own, std::string destination) {
  return SentOrRefused(SendFollowMe(own, destination), LINEERR_INVALADDRESS);
}
KSPStepResult KSPStationLineDevice::FollowMeContinue(KSPReplyCode, std::string) {
  return kNeverArmed;
}
KSPStepResult KSPStationLineDevice::SystemHoldRetrievalStart(std::string own, std::string device) {
  return ArmAndSend(&KSPTapiLineDevice::SystemHoldRetrievalContinue, LINEERR_INVALADDRESS,
                    [&] { return SendSystemHoldRetrieval(own, device); });
}
KSPStepResult KSPStationLineDevice::SystemHoldRetrievalContinue(KSPReplyCode reply, std::string) {
  // The same rule as for unpark: 77 finishes, and a failure also removes a call still in state 0,
  // if there is one.
  return RemovingRequestCallOnFailure(
      *this, ByReply(reply, {kHoldRetrieval}, {kInitiated, kDTMF, kUpdateResponse, kOrbitStatus}));
}
