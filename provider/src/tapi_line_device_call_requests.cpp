// The call requests of a line: each asynchronous one checks the request against the line's
// calls, creates the calls TAPI asks for and runs one start step; the routing has claimed the
// line for it before (so a busy line never gets here). Closing a call and generating digits are
// synchronous.
#include <cstring>

#include "link/command.h"
#include "link/trace.h"
#include "provider/address_text.h"
#include "provider/tapi_line_device.h"
#include "win/text.h"

namespace {

// Marks a paging call by its other party. FindCallByNumber looks for this text when a transfer is
// requested, so it must match exactly what the paging call carries as its party.
const char* const kPagingCallParty = "PagingCall";
// Four conferenced parties fill a conference.
constexpr int kConferenceCapacity = 4;
// A target address in the call parameters: 1 to 59 bytes.
constexpr DWORD kMaxTargetAddressBytes = 59;
// A VARSTRING starts with six DWORD fields, 6 * 4 = 24 bytes. LinePark places the text directly
// behind them, so this is both the header size and the string offset.
constexpr DWORD kVarStringFixedSize = 24;
// The 24 header bytes plus one byte for the terminating zero. LinePark adds the length of the
// device number to get the whole size.
constexpr DWORD kNonDirectedParkExtra = 25;
// Orbit numbers are "0" and at most two digits.
// Unpark kinds the routing passes.
constexpr int kUnparkPagePark = 0;
// Any kind other than this one and the page park goes to the system hold retrieval in LineUnpark.
constexpr int kUnparkOrbit = 2;

// Gives the trace text for Refuse. A code without a case here is traced as LINEERR_UNKNOWN but
// still returned unchanged, so a new refusal code needs a case only to be readable in the trace.
const char* ErrorName(LONG code) {
  switch (code) {
    case LINEERR_RESOURCEUNAVAIL: return "LINEERR_RESOURCEUNAVAIL";
    case LINEERR_INVALCALLHANDLE: return "LINEERR_INVALCALLHANDLE";
    case LINEERR_INVALCALLSTATE: return "LINEERR_INVALCALLSTATE";
    case LINEERR_INVALADDRESS: return "LINEERR_INVALADDRESS";
    case LINEERR_CALLUNAVAIL: return "LINEERR_CALLUNAVAIL";
    case LINEERR_NOMEM: return "LINEERR_NOMEM";
    case LINEERR_CONFERENCEFULL: return "LINEERR_CONFERENCEFULL";
    case LINEERR_OPERATIONFAILED: return "LINEERR_OPERATIONFAILED";
    case LINEERR_OPERATIONUNAVAIL: return "LINEERR_OPERATIONUNAVAIL";
    case LINEERR_INVALPARKMODE: return "LINEERR_INVALPARKMODE";
    case LINEERR_STRUCTURETOOSMALL: return "LINEERR_STRUCTURETOOSMALL";
    default: return "LINEERR_UNKNOWN";
  }
}

// Completes the "This line has a ..." reason in LineMakeCall. States without a case, DISCONNECTED
// among them, share the default text, so a state added to the list there needs a case here or it
// is traced as disconnected.
const char* StateName(DWORD state) {
  switch (state) {
    case LINECALLSTATE_CONNECTED: return "CONNECTED CALL[Active Call]";
    case LINECALLSTATE_RINGBACK: return "RINGBACK Call Handle";
    case LINECALLSTATE_ONHOLDPENDTRANSFER: return "ONHOLDPENDTRANSFER Call Handle";
    case LINECALLSTATE_OFFERING: return "OFFERING Call Handle";
    case LINECALLSTATE_CONFERENCED: return "CONFERENCED Call Handle";
    case LINECALLSTATE_ONHOLDPENDCONF: return "ONHOLDPENDCONF Call Handle";
    case LINECALLSTATE_BUSY: return "BUSY Call Handle";
    case LINECALLSTATE_DIALTONE: return "DIALTONE Call Handle";
    default: return "DISCONNECTED Call Handle";
  }
}

// The conference call has no type of its own; it is known by the reserved party that
// NewRequestCall is given for it. FindCallByNumber searches for the same value, so the party of a
// conference call must not be overwritten.
bool IsConference(const KSPTapiCallPtr& call) {
  return call->GetOtherParty() == KSP_CONFERENCE_CALL_PARTY;
}

// The target address of call parameters (a UTF-16 text of 1 to 59 bytes inside them), as
// digits; empty when there is none or it does not lie inside the parameters.
std::string TargetDigits(const LINECALLPARAMS* params) {
  // Size and offset come from the application's structure, so both are checked before a byte is
  // read.
  const DWORD size = params->dwTargetAddressSize;
  const DWORD offset = params->dwTargetAddressOffset;
  if (size == 0 || size > kMaxTargetAddressBytes) return {};
  // The order matters: offset is known to be at most dwTotalSize before it is subtracted, so the
  // unsigned difference cannot wrap. With a total of 400 and an offset of 390, a size of 10 passes
  // and a size of 12 gives an empty result.
  if (offset < sizeof(LINECALLPARAMS) || offset > params->dwTotalSize ||
      size > params->dwTotalSize - offset) {
    return {};
  }
  // The size is in bytes and the division drops an odd last one: 59 bytes give 29 characters, and
  // 1 byte gives an empty text. The bytes are copied rather than read in place because the offset
  // need not be aligned for WCHAR.
  std::u16string wide(size / sizeof(WCHAR), u'\0');
  std::memcpy(wide.data(), reinterpret_cast<const BYTE*>(params) + offset,
              wide.size() * sizeof(WCHAR));
  // The size may count a terminating zero or padding behind it, so the text ends at the first zero
  // character.
  if (const std::size_t end = wide.find(u'\0'); end != std::u16string::npos) wide.resize(end);
  return KSPTapiLineDevice::FilterDigits(win::Utf16ToAnsi(wide));
}

// The request's target digits from call parameters with flag set; empty for none.
std::string ParamsTarget(const LINECALLPARAMS* params, DWORD flag) {
  // The flag says whether the application wants its target address dialled at once. Null
  // parameters, a missing flag and an unusable address all give the same empty text, which makes
  // the callers take their start step without a number.
  if (params == nullptr || (params->dwCallParamFlags & flag) == 0) return {};
  return TargetDigits(params);
}

}  // namespace

// Traces a refusal and hands the code back, so that a check can refuse in one return statement.
// LINEERR codes are negative as LONG, which is why a refusal and a failed start step can both be
// recognised by result < 0.
LONG KSPTapiLineDevice::Refuse(const char* method, const char* reason, LONG code) const {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::%s --> %s. return %s", GetDeviceNumber().c_str(), method,
           reason, ErrorName(code));
  return code;
}

// Makes a call for a request and puts it into the line's list. Fields, state and the caller's
// handle are all set before AddCall, so whoever finds the call in the list finds it filled in.
// Requests use this after their own checks, since a plain Refuse does not remove a call again.
KSPTapiCallPtr KSPTapiLineDevice::NewRequestCall(HTAPICALL htCall, LPHDRVCALL lphdCall,
                                                 std::string party, DWORD state) {
  auto call = std::make_shared<KSPTapiCall>();
  call->Update([&](KSPCallFields& c) {
    c.m_htCall = htCall;
    c.m_strOtherParty = std::move(party);
  });
  call->SetCallState(state);
  // The handle is handed out before the start step runs. A null pointer means the caller does not
  // want it.
  if (lphdCall != nullptr) *lphdCall = call->GetHandle();
  AddCall(call);
  return call;
}

// Cleans up after a start step. The step has already run when this is entered, because its result
// is an argument; the new calls were therefore in the list while it ran. A negative result removes
// them, while a finished or waiting step keeps them.
KSPStepResult KSPTapiLineDevice::StartForNewCalls(KSPStepResult result,
                                                  std::initializer_list<KSPTapiCallPtr> calls) {
  // TAPI forgets the calls of a refused request without closing them.
  if (result < 0) {
    for (const KSPTapiCallPtr& call : calls) RemoveCall(call);
  }
  return result;
}

// Starts an outgoing call, or only opens the line when the destination has no digits. It refuses
// while another call occupies the line, then checks the number, then takes a call object and runs
// MakeCallStart. Everything that can be refused here is refused before a call is created or
// changed.
KSPStepResult KSPTapiLineDevice::LineMakeCall(DRV_REQUESTID requestID, HTAPICALL htCall,
                                              LPHDRVCALL lphdCall, LPCWSTR destination) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineMakeCall --> Request ID : %ld, HTAPICALL : 0x%X",
           GetDeviceNumber().c_str(), static_cast<long>(requestID), htCall);
  if (GetCallCount() > 0) {
    if (HasConnectedCall()) {
      return Refuse("LineMakeCall", "This line has a CONNECTED CALL[Active Call].",
                    LINEERR_RESOURCEUNAVAIL);
    }
    // The code is the same for each of these states; the order only decides which one the trace
    // names. ONHOLD is not in the list, so a line whose one call is on hold can still make a new
    // call. A call in state 0 does not block either and is picked up further down.
    for (const DWORD state :
         {LINECALLSTATE_RINGBACK, LINECALLSTATE_ONHOLDPENDTRANSFER, LINECALLSTATE_OFFERING,
          LINECALLSTATE_CONFERENCED, LINECALLSTATE_ONHOLDPENDCONF, LINECALLSTATE_BUSY,
          LINECALLSTATE_DIALTONE, LINECALLSTATE_DISCONNECTED}) {
      if (FindCallByState(state)) {
        const std::string reason = std::string("This line has a ") + StateName(state);
        return Refuse("LineMakeCall", reason.c_str(), LINEERR_RESOURCEUNAVAIL);
      }
    }
  }
  // No value means the address is too long, while an empty text means it held no digits. The two
  // are treated differently: the first is refused, the second leads to the dial tone.
  const std::optional<std::string> digits = KSPAddressDigits(destination);
  if (!digits) {
    return Refuse("LineMakeCall", "Destional Address Length is too big", LINEERR_INVALADDRESS);
  }
  if (*digits == GetDeviceNumber()) {
    return Refuse("LineMakeCall", "Destional Address Length is same to mine", LINEERR_INVALADDRESS);
  }
  // State 0 is a call that has no call state yet. It is reused with the new TAPI handle and number
  // instead of putting a second call beside it.
  KSPTapiCallPtr call = FindCallByState(0);
  // Remembers whether this request made the call. A refused start step removes only such a call; a
  // reused one was in the list before and stays there.
  bool created = false;
  if (call) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineMakeCall --> found the Call Handle with "
             "CALLSTATE_NONE. reuse it.",
             GetDeviceNumber().c_str());
    call->Update([&](KSPCallFields& c) {
      c.m_htCall = htCall;
      c.m_strOtherParty = *digits;
    });
    if (lphdCall != nullptr) *lphdCall = call->GetHandle();
  } else {
    call = NewRequestCall(htCall, lphdCall, *digits, 0);
    created = true;
  }
  // Without a number no start step is needed: the call goes to DIALTONE and the request is
  // complete at once. LineDial accepts a call in that state, so the number can follow later.
  if (digits->empty()) {
    SendNSetCallState(call, LINECALLSTATE_DIALTONE, LINEDIALTONEMODE_INTERNAL);
    return KSP_STEP_DONE;
  }
  const KSPStepResult result = MakeCallStart(GetDeviceNumber(), *digits);
  return created ? StartForNewCalls(result, {call}) : result;
}

// Dials a number on an existing call. The number is checked first, then compared with the party
// waiting on hold, and only after that does the state of the call decide between dialling and
// sending digits.
KSPStepResult KSPTapiLineDevice::LineDial(DRV_REQUESTID requestID, HDRVCALL hdCall,
                                          LPCWSTR destination) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineDial --> Request ID : %ld, HRDVCALL : 0x%X",
           GetDeviceNumber().c_str(), static_cast<long>(requestID), hdCall);
  const KSPTapiCallPtr call = FindCall(hdCall);
  if (!call) return Refuse("LineDial", "Call Handle not found", LINEERR_INVALCALLHANDLE);
  const std::optional<std::string> digits = KSPAddressDigits(destination);
  if (!digits) return Refuse("LineDial", "Dest Address is too long", LINEERR_INVALADDRESS);
  if (digits->empty()) {
    return Refuse("LineDial", "Dest Address is something wrong", LINEERR_INVALADDRESS);
  }
  if (*digits == GetDeviceNumber()) {
    return Refuse("LineDial", "Dest Address is same to my address", LINEERR_INVALADDRESS);
  }
  // A call held for a transfer is preferred to one held for a conference; the second search runs
  // only when the first finds nothing.
  KSPTapiCallPtr waiting = FindCallByState(LINECALLSTATE_ONHOLDPENDTRANSFER);
  if (!waiting) waiting = FindCallByState(LINECALLSTATE_ONHOLDPENDCONF);
  // Dialling the waiting party goes back to it. Only its whole number does: 2015 is another
  // station than 201.
  if (waiting && !waiting->GetOtherParty().empty() && *digits == waiting->GetOtherParty()) {
    // This comes before the state check below, so going back to the waiting party works even from
    // a consultation call whose state that check would refuse.
    return SwapHoldStart({}, {});
  }
  // At the dial tone the digits make a new call. On a connected call they are sent into the
  // conversation, by the same step LineGenerateDigits uses.
  switch (call->GetCallState()) {
    case LINECALLSTATE_DIALTONE: return DialStart(GetDeviceNumber(), *digits);
    case LINECALLSTATE_CONNECTED: return PickupDigitsStart(GetDeviceNumber(), *digits);
    default: return Refuse("LineDial", "Call State not matched", LINEERR_INVALCALLSTATE);
  }
}

// Answers a call that is still OFFERING. The start step gets the other party's number besides the
// line's own, since the line may have further calls.
KSPStepResult KSPTapiLineDevice::LineAnswer(DRV_REQUESTID requestID, HDRVCALL hdCall) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineAnswer --> Request ID : %ld, HRDVCALL : 0x%X",
           GetDeviceNumber().c_str(), static_cast<long>(requestID), hdCall);
  const KSPTapiCallPtr call = FindCall(hdCall);
  if (!call) return Refuse("LineAnswer", "Call Handle not found", LINEERR_INVALCALLHANDLE);
  if (call->GetCallState() != LINECALLSTATE_OFFERING) {
    return Refuse("LineAnswer", "Call State not matched", LINEERR_INVALCALLSTATE);
  }
  return AnswerStart(GetDeviceNumber(), call->GetOtherParty());
}

// Ends a call, or takes one party out of a conference. The step depends on three things, tested in
// this order: whether the call is the conference itself, whether the line has a conference at all,
// and whether another call is held for a transfer.
KSPStepResult KSPTapiLineDevice::LineDrop(DRV_REQUESTID requestID, HDRVCALL hdCall) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineDrop --> Request ID : %ld, HRDVCALL : 0x%X",
           GetDeviceNumber().c_str(), static_cast<long>(requestID), hdCall);
  const KSPTapiCallPtr call = FindCall(hdCall);
  if (!call) {
    return Refuse("LineDrop", "the target call handle is not found", LINEERR_INVALCALLHANDLE);
  }
  // Ends the redirect mark that LineRedirect and LineBlindTransfer set. It is cleared for any call
  // that is found, whatever its state.
  UpdateStatus([&](KSPStationStatus& s) { s.m_bRedirectInProgress = 0; });
  // State and party are read once, before any branch can idle the call, so the steps below work
  // with the values the request started from.
  const DWORD state = call->GetCallState();
  const std::string party = call->GetOtherParty();
  // An idle call has nothing left to drop, so the request succeeds without a step instead of being
  // refused.
  if (state == LINECALLSTATE_IDLE) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineDrop --> the target call's state is already in the "
             "IDLE state. return SEND_ASYNC_COMPLETION",
             GetDeviceNumber().c_str());
    return KSP_STEP_DONE;
  }
  // Dropping the conference call itself needs no numbers. It must be caught before the search
  // below, which would find this same call and treat it as a member.
  if (IsConference(call)) return DropStart({}, {});
  // From here to the end of the block the call is not the conference but another call on a line
  // that has one, so in most states dropping it means removing a party.
  if (const KSPTapiCallPtr conference = FindCallByNumber(KSP_CONFERENCE_CALL_PARTY)) {
    switch (state) {
      case LINECALLSTATE_OFFERING:
        return Refuse("LineDrop", "the target call's state is wrong for this action",
                      LINEERR_INVALCALLSTATE);
      // For a call that has not been answered the party is left empty, here and for BUSY; a party
      // in the default case is removed by its number.
      case LINECALLSTATE_RINGBACK: return RemoveFromConferenceStart(GetDeviceNumber(), {});
      case LINECALLSTATE_BUSY: {
        // The busy call is idled first, and the parties are counted after that. HasConnectedCall
        // adds at most 1. With no connected call, one conferenced call and none held for transfer,
        // left is 0 + 1 + 0 = 1 and the conference call is idled too; with two conferenced calls
        // left is 2 and it stays.
        IdleCall(call);
        const int left = (HasConnectedCall() ? 1 : 0) + CountConferencedCalls() +
                         CountHeldPendingTransferCalls();
        if (left == 1) IdleCall(conference);
        return RemoveFromConferenceStart(GetDeviceNumber(), {});
      }
      case LINECALLSTATE_CONNECTED: return DropConferenceStart(GetDeviceNumber(), party);
      default: return RemoveFromConferenceStart(GetDeviceNumber(), party);
    }
  }
  // Asks about the whole line, not about the call being dropped: it tells whether another party is
  // waiting behind a consultation.
  const bool heldForTransfer = FindCallByState(LINECALLSTATE_ONHOLDPENDTRANSFER) != nullptr;
  switch (state) {
    case LINECALLSTATE_OFFERING:
    case LINECALLSTATE_ONHOLD:
      // A call that came over a trunk cannot be dropped while it is offered or on hold. Without a
      // trunk number it is dropped by its party.
      if (!call->Get(&KSPCallFields::m_strTrunk).empty()) {
        return Refuse("LineDrop", "the target call's state is wrong", LINEERR_INVALCALLSTATE);
      }
      return DropAlertingStart(party);
    case LINECALLSTATE_RINGBACK:
    case LINECALLSTATE_BUSY:
      // While a party waits for a transfer, giving up the unanswered consultation means swapping
      // back to that party. Without one the call is simply dropped.
      return heldForTransfer ? SwapHoldStart({}, {}) : DropStart(GetDeviceNumber(), {});
    case LINECALLSTATE_CONNECTED:
      // A connected consultation has its own step when a party is waiting; the plain drop is for a
      // line without one.
      return heldForTransfer ? DropConnectedStart(GetDeviceNumber())
                             : DropStart(GetDeviceNumber(), {});
    default: return DropStart(GetDeviceNumber(), {});
  }
}

// Puts the connected call on hold. Four conditions are tested one after the other, with the same
// code but a different trace reason, so the trace shows which one failed.
KSPStepResult KSPTapiLineDevice::LineHold(DRV_REQUESTID requestID, HDRVCALL hdCall) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineHold --> Request ID : %ld, HRDVCALL : 0x%X",
           GetDeviceNumber().c_str(), static_cast<long>(requestID), hdCall);
  const KSPTapiCallPtr call = FindCall(hdCall);
  if (!call) return Refuse("LineHold", "Call Handle not found", LINEERR_INVALCALLHANDLE);
  if (call->GetCallState() != LINECALLSTATE_CONNECTED) {
    return Refuse("LineHold", "Call State not matched", LINEERR_INVALCALLSTATE);
  }
  // CONNECTED alone is not enough: TAPI also knows connected calls in other modes, and only an
  // active one can be held from here.
  if (call->GetCallMode() != LINECONNECTEDMODE_ACTIVE) {
    return Refuse("LineHold", "Call State not matched[ACTIVE]", LINEERR_INVALCALLSTATE);
  }
  if (IsConference(call)) {
    return Refuse("LineHold", "Call State not matched[CONF]", LINEERR_INVALCALLSTATE);
  }
  // With a party already held for a transfer, the connected call is the consultation. LineSwapHold
  // is the request that exchanges the two.
  if (FindCallByState(LINECALLSTATE_ONHOLDPENDTRANSFER)) {
    return Refuse("LineHold", "Call State not matched[OHPT]", LINEERR_INVALCALLSTATE);
  }
  return HoldStart(GetDeviceNumber(), call->GetOtherParty());
}

// Takes a held call back. The line's number and the held party are noted in the station status
// before the start step, so they are in place when it runs.
KSPStepResult KSPTapiLineDevice::LineUnhold(DRV_REQUESTID requestID, HDRVCALL hdCall) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineUnhold --> Request ID : %ld, HRDVCALL : 0x%X",
           GetDeviceNumber().c_str(), static_cast<long>(requestID), hdCall);
  const KSPTapiCallPtr call = FindCall(hdCall);
  if (!call) return Refuse("LineUnhold", "Call Handle not found", LINEERR_INVALCALLHANDLE);
  const std::string party = call->GetOtherParty();
  UpdateStatus([&](KSPStationStatus& s) {
    s.m_strSavedUnholdTarget = GetDeviceNumber();
    s.m_strSavedHoldTarget = party;
  });
  UpdateStatus([&](KSPStationStatus& s) { s.m_bHoldTarget = 1; });
  switch (call->GetCallState()) {
    // The last argument separates the two kinds of hold: 1 for a plain hold, 0 for a call held for
    // a transfer or a conference.
    case LINECALLSTATE_ONHOLD: return UnholdStart(GetDeviceNumber(), party, 1);
    case LINECALLSTATE_ONHOLDPENDCONF:
    case LINECALLSTATE_ONHOLDPENDTRANSFER: return UnholdStart(GetDeviceNumber(), party, 0);
    default: return Refuse("LineUnhold", "Call State not matched", LINEERR_INVALCALLSTATE);
  }
}

// Begins a transfer by creating a consultation call beside the connected one. If the parameters
// carry a usable target for a one-step transfer it is dialled straight away; otherwise the line is
// only prepared and the number comes later. LineCompleteTransfer finishes the transfer.
KSPStepResult KSPTapiLineDevice::LineSetupTransfer(DRV_REQUESTID requestID, HDRVCALL hdCall,
                                                   HTAPICALL htConsultCall,
                                                   LPHDRVCALL lphdConsultCall,
                                                   const LINECALLPARAMS* callParams) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineSetupTransfer --> Request ID : %ld, HRDVCALL : 0x%X",
           GetDeviceNumber().c_str(), static_cast<long>(requestID), hdCall);
  const KSPTapiCallPtr call = FindCall(hdCall);
  if (!call) return Refuse("LineSetupTransfer", "Call Handle not found", LINEERR_INVALCALLHANDLE);
  if (call->GetCallState() != LINECALLSTATE_CONNECTED) {
    return Refuse("LineSetupTransfer", "Call State not matched", LINEERR_INVALCALLSTATE);
  }
  if (FindCallByState(LINECALLSTATE_ONHOLDPENDTRANSFER)) {
    return Refuse("LineSetupTransfer", "Another Consulting call is existed", LINEERR_CALLUNAVAIL);
  }
  // This and the next check look at all calls of the line, not only at the one to transfer, so a
  // paging or conference call anywhere on the line refuses the request.
  if (FindCallByNumber(kPagingCallParty)) {
    return Refuse("LineSetupTransfer", "Paging Call cannot be transfered", LINEERR_CALLUNAVAIL);
  }
  if (FindCallByNumber(KSP_CONFERENCE_CALL_PARTY)) {
    return Refuse("LineSetupTransfer", "Conference Call cannot be transfered", LINEERR_CALLUNAVAIL);
  }
  // The consultation has no party yet, so its number is empty. It carries the provider's own
  // CALLSTATE_CONSULTING until a later state replaces it.
  const KSPTapiCallPtr consult =
      NewRequestCall(htConsultCall, lphdConsultCall, {}, CALLSTATE_CONSULTING);
  KSPTrace(2,
           ">>> KSPTapiLineDevice-%s::LineSetupTransfer --> New Call Handle created - "
           "CALLSTATE_CONSULTING  : 0x%X",
           GetDeviceNumber().c_str(), consult->GetHandle());
  // Set before the start step so that it already holds while the step runs. If the step is refused
  // the flag is taken back below; otherwise it would outlast a transfer that never began.
  UpdateStatus([&](KSPStationStatus& s) { s.m_bIgnoreTransferRequest = 1; });
  const std::string digits = ParamsTarget(callParams, LINECALLPARAMFLAGS_ONESTEPTRANSFER);
  // The line's own number counts as no target: it is not dialled, and the transfer is set up
  // without one.
  const KSPStepResult result = !digits.empty() && digits != GetDeviceNumber()
                                   ? DialConsultationStart(GetDeviceNumber(), digits)
                                   : SetupTransferStart({}, {});
  if (result < 0) UpdateStatus([&](KSPStationStatus& s) { s.m_bIgnoreTransferRequest = 0; });
  return StartForNewCalls(result, {consult});
}

// Finishes a transfer, or joins the two calls into a conference, as transferMode asks. In both
// modes the state of the first call picks the step: a call on plain hold must be named by its
// party, while one held for the transfer needs no numbers.
KSPStepResult KSPTapiLineDevice::LineCompleteTransfer(DRV_REQUESTID requestID, HDRVCALL hdCall,
                                                      HDRVCALL hdConsultCall, HTAPICALL htConfCall,
                                                      LPHDRVCALL lphdConfCall, DWORD transferMode) {
  KSPTrace(2,
           ">>> KSPTapiLineDevice-%s::LineCompleteTransfer --> Request ID : %ld, HRDVCALL : 0x%X",
           GetDeviceNumber().c_str(), static_cast<long>(requestID), hdCall);
  const KSPTapiCallPtr call = FindCall(hdCall);
  const KSPTapiCallPtr consult = FindCall(hdConsultCall);
  if (!call || !consult) {
    return Refuse("LineCompleteTransfer", "Call Handle not found", LINEERR_INVALCALLHANDLE);
  }
  const DWORD state = call->GetCallState();
  const DWORD consultState = consult->GetCallState();
  if (transferMode == LINETRANSFERMODE_TRANSFER) {
    // After a plain hold the second call must be answered before the calls can be joined.
    if (state == LINECALLSTATE_ONHOLD && consultState == LINECALLSTATE_CONNECTED) {
      return CompleteTransferConsultStart(GetDeviceNumber(), call->GetOtherParty());
    }
    // A call held for the transfer can be handed over earlier, while the other station still rings
    // or is busy.
    if (state == LINECALLSTATE_ONHOLDPENDTRANSFER &&
        (consultState == LINECALLSTATE_RINGBACK || consultState == LINECALLSTATE_BUSY ||
         consultState == LINECALLSTATE_CONNECTED)) {
      return CompleteTransferStart({}, {});
    }
    return Refuse("LineCompleteTransfer", "Call State not matched", LINEERR_INVALCALLSTATE);
  }
  if (transferMode != LINETRANSFERMODE_CONFERENCE) {
    return Refuse("LineCompleteTransfer", "Traf Mode is not defined", LINEERR_OPERATIONFAILED);
  }
  // A conference needs an answered consultation; the ringing and busy states allowed for a
  // transfer are refused here.
  if (consultState != LINECALLSTATE_CONNECTED) {
    return Refuse("LineCompleteTransfer", "Call State not matched", LINEERR_INVALCALLSTATE);
  }
  if (FindCallByNumber(KSP_CONFERENCE_CALL_PARTY)) {
    return Refuse("LineCompleteTransfer", "Conference Call is existed", LINEERR_CALLUNAVAIL);
  }
  // The held call's state is checked before the conference call is made, so that a refusal
  // leaves no call behind.
  if (state != LINECALLSTATE_ONHOLD && state != LINECALLSTATE_ONHOLDPENDTRANSFER) {
    return Refuse("LineCompleteTransfer", "Call State not matched", LINEERR_INVALCALLSTATE);
  }
  // The conference call starts in state 0 with the reserved party, by which the other requests
  // will find it. If the step below is refused, StartForNewCalls removes it again.
  const KSPTapiCallPtr conference =
      NewRequestCall(htConfCall, lphdConfCall, KSP_CONFERENCE_CALL_PARTY, 0);
  conference->Update([&](KSPCallFields& c) { c.m_dwOrigin = LINECALLORIGIN_CONFERENCE; });
  const KSPStepResult result =
      state == LINECALLSTATE_ONHOLD
          ? AddToConferenceConsultStart(GetDeviceNumber(), call->GetOtherParty())
          : AddToConferenceStart({}, {});
  return StartForNewCalls(result, {conference});
}

// Sends a call on to a number without a consultation. An offered call is redirected, a connected
// one is transferred, and a held one takes one of two steps depending on whether it came over a
// trunk.
KSPStepResult KSPTapiLineDevice::LineBlindTransfer(DRV_REQUESTID requestID, HDRVCALL hdCall,
                                                   LPCWSTR destination) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineBlindTransfer --> Request ID : %ld, HRDVCALL : 0x%X",
           GetDeviceNumber().c_str(), static_cast<long>(requestID), hdCall);
  const KSPTapiCallPtr call = FindCall(hdCall);
  if (!call) return Refuse("LineBlindTransfer", "no match call handle", LINEERR_INVALCALLHANDLE);
  if (FindCallByNumber(kPagingCallParty)) {
    return Refuse("LineBlindTransfer", "Paging Call cannot be transfered", LINEERR_CALLUNAVAIL);
  }
  // A null destination becomes an empty text, which is refused below once no digits are found.
  const std::u16string wide =
      destination != nullptr ? std::u16string(destination, win::WcsLen(destination)) : u"";
  // The limit counts UTF-16 characters before the conversion and before the filter, so punctuation
  // in the address counts too.
  if (wide.size() > KSP_MAX_ADDRESS_CHARS) {
    return Refuse("LineBlindTransfer", "Dest Address is too long", LINEERR_INVALADDRESS);
  }
  const std::string converted = win::Utf16ToAnsi(wide);
  const std::string party = call->GetOtherParty();
  // An empty party does not overwrite the one stored before.
  if (!party.empty()) UpdateStatus([&](KSPStationStatus& s) { s.m_strTransferredParty = party; });
  KSPTrace(2,
           ">>> KSPTapiLineDevice-%s::LineBlindTransfer - Dest Address - %s. Transferred Line - "
           "%s, Target Call Handle - 0x%0X",
           GetDeviceNumber().c_str(), converted.c_str(), party.c_str(), hdCall);
  // A comma selects a step of its own. It has to be looked for in the unfiltered text, and that
  // step gets the text with the comma still in it rather than the filtered digits.
  if (converted.find(',') != std::string::npos) {
    return BlindTransfer2AAStart(GetDeviceNumber(), converted);
  }
  const std::string digits = FilterDigits(converted);
  if (digits.empty()) {
    return Refuse("LineBlindTransfer", "Dest Address is empty", LINEERR_INVALADDRESS);
  }
  if (digits == GetDeviceNumber()) {
    return Refuse("LineBlindTransfer", "Dest Address is same to mine", LINEERR_INVALADDRESS);
  }
  switch (call->GetCallState()) {
    case LINECALLSTATE_OFFERING:
      // The target and the mark are stored before the step, as in LineRedirect. LineDrop clears
      // the mark.
      UpdateStatus([&](KSPStationStatus& s) {
        s.m_strRedirectTarget = digits;
        s.m_bRedirectInProgress = 1;
      });
      return RedirectStart(GetDeviceNumber(), party, digits);
    case LINECALLSTATE_CONNECTED: return BlindTransferStart(GetDeviceNumber(), digits);
    case LINECALLSTATE_ONHOLD:
      // The two steps take their numbers in opposite order: the trunk step wants the target before
      // the party, the internal one the party before the target. All are strings, so the compiler
      // would not notice a swap.
      if (!call->Get(&KSPCallFields::m_strTrunk).empty())
        return TransferToNumberStart(GetDeviceNumber(), digits, party);
      return BlindTransferHeldInternalStart(GetDeviceNumber(), party, digits);
    default: return Refuse("LineBlindTransfer", "Call State not matched", LINEERR_INVALCALLSTATE);
  }
}

// Exchanges the connected call with another one. The second call need not be on hold: its state
// decides whether it is answered, retrieved by number or swapped.
KSPStepResult KSPTapiLineDevice::LineSwapHold(DRV_REQUESTID requestID, HDRVCALL hdActiveCall,
                                              HDRVCALL hdHeldCall) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineSwapHold --> Request ID : %ld, HRDVCALL : 0x%X",
           GetDeviceNumber().c_str(), static_cast<long>(requestID), hdActiveCall);
  const KSPTapiCallPtr active = FindCall(hdActiveCall);
  const KSPTapiCallPtr held = FindCall(hdHeldCall);
  if (!active || !held) {
    return Refuse("LineSwapHold", "Call Handle not found", LINEERR_INVALCALLHANDLE);
  }
  if (active->GetCallState() != LINECALLSTATE_CONNECTED) {
    return Refuse("LineSwapHold", "Call State not matched", LINEERR_INVALCALLSTATE);
  }
  switch (held->GetCallState()) {
    // An offered call in the place of the held one is simply answered.
    case LINECALLSTATE_OFFERING: return AnswerStart(GetDeviceNumber(), held->GetOtherParty());
    case LINECALLSTATE_ONHOLD:
      // A plain hold needs both numbers, first the party to retrieve and then the one to put on
      // hold. Calls held for a transfer or conference are swapped without numbers.
      return SwapHoldRetrieveStart(held->GetOtherParty(), active->GetOtherParty());
    case LINECALLSTATE_ONHOLDPENDCONF:
    case LINECALLSTATE_ONHOLDPENDTRANSFER: return SwapHoldStart({}, {});
    default: return Refuse("LineSwapHold", "Call State not matched", LINEERR_INVALCALLSTATE);
  }
}

// Sends an offered call to another number before it is answered. It does the same as
// LineBlindTransfer for an OFFERING call, but also insists on a known caller.
KSPStepResult KSPTapiLineDevice::LineRedirect(DRV_REQUESTID requestID, HDRVCALL hdCall,
                                              LPCWSTR destination) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineRedirect --> Request ID : %ld, HRDVCALL : 0x%X",
           GetDeviceNumber().c_str(), static_cast<long>(requestID), hdCall);
  const KSPTapiCallPtr call = FindCall(hdCall);
  if (!call) return Refuse("LineRedirect", "Call Handle not found", LINEERR_INVALCALLHANDLE);
  if (call->GetCallState() != LINECALLSTATE_OFFERING) {
    return Refuse("LineRedirect", "Call State not matched", LINEERR_INVALCALLSTATE);
  }
  const std::optional<std::string> digits = KSPAddressDigits(destination);
  if (!digits) return Refuse("LineRedirect", "Desk Address is too long", LINEERR_INVALADDRESS);
  const std::string party = call->GetOtherParty();
  // The party tells the step which offered call to move, so an empty one is refused just like a
  // missing target or the line's own number.
  if (digits->empty() || *digits == GetDeviceNumber() || party.empty()) {
    return Refuse("LineRedirect", "Desk Address is wrong", LINEERR_INVALADDRESS);
  }
  // Stored before the step so that target and mark are there while it runs.
  UpdateStatus([&](KSPStationStatus& s) {
    s.m_strRedirectTarget = *digits;
    s.m_bRedirectInProgress = 1;
  });
  return RedirectStart(GetDeviceNumber(), party, *digits);
}

// Begins a conference from a connected call. It creates two calls, the conference itself and a
// consultation for the next party, and creates them only after the checks, so that a refusal by
// these leaves nothing behind.
KSPStepResult KSPTapiLineDevice::LineSetupConference(DRV_REQUESTID requestID, HDRVCALL hdCall,
                                                     HTAPICALL htConfCall, LPHDRVCALL lphdConfCall,
                                                     HTAPICALL htConsultCall,
                                                     LPHDRVCALL lphdConsultCall, DWORD numParties,
                                                     const LINECALLPARAMS* callParams) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineSetupConference --> Request ID : %ld, HRDVCALL : 0x%X",
           GetDeviceNumber().c_str(), static_cast<long>(requestID), hdCall);
  // A line has one conference at most; the other requests find it by its party and could not tell
  // two apart.
  if (FindCallByNumber(KSP_CONFERENCE_CALL_PARTY)) {
    return Refuse("LineSetupConference", "Conference Call is existed", LINEERR_CALLUNAVAIL);
  }
  const KSPTapiCallPtr call = FindCall(hdCall);
  if (!call) {
    return Refuse("LineSetupConference", "Call Handle not found", LINEERR_INVALCALLHANDLE);
  }
  if (call->GetCallState() != LINECALLSTATE_CONNECTED) {
    return Refuse("LineSetupConference", "Call State not matched", LINEERR_INVALCALLSTATE);
  }
  const KSPTapiCallPtr conference =
      NewRequestCall(htConfCall, lphdConfCall, KSP_CONFERENCE_CALL_PARTY, 0);
  conference->Update([&](KSPCallFields& c) { c.m_dwOrigin = LINECALLORIGIN_CONFERENCE; });
  const KSPTapiCallPtr consult =
      NewRequestCall(htConsultCall, lphdConsultCall, {}, CALLSTATE_CONSULTING);
  const std::string digits = ParamsTarget(callParams, LINECALLPARAMFLAGS_NOHOLDCONFERENCE);
  // Same choice as in LineSetupTransfer, with another flag: a target other than the line's own
  // number is dialled at once, otherwise the conference is set up without one.
  const KSPStepResult result = !digits.empty() && digits != GetDeviceNumber()
                                   ? DialConsultationStart(GetDeviceNumber(), digits)
                                   : SetupConferenceStart(GetDeviceNumber(), {});
  // Both new calls are listed, so a refused step takes back the conference and the consultation
  // together.
  return StartForNewCalls(result, {conference, consult});
}

// Opens a consultation from a running conference to bring in one more party. The conference must
// be CONNECTED here; LineAddToConference later expects it to be held.
KSPStepResult KSPTapiLineDevice::LinePrepareAddToConference(DRV_REQUESTID requestID,
                                                            HDRVCALL hdConfCall,
                                                            HTAPICALL htConsultCall,
                                                            LPHDRVCALL lphdConsultCall,
                                                            const LINECALLPARAMS* callParams) {
  KSPTrace(2,
           ">>> KSPTapiLineDevice-%s::LinePrepareAddToConference --> Request ID : %ld, HRDVCALL "
           ": 0x%X",
           GetDeviceNumber().c_str(), static_cast<long>(requestID), hdConfCall);
  const KSPTapiCallPtr conference = FindCall(hdConfCall);
  if (!conference) {
    return Refuse("LinePrepareAddToConference", "Call Handle[CONF] not found",
                  LINEERR_INVALCALLHANDLE);
  }
  if (conference->GetCallState() != LINECALLSTATE_CONNECTED) {
    return Refuse("LinePrepareAddToConference", "Call State not matched", LINEERR_INVALCALLSTATE);
  }
  // Counts the parties already joined: with 3 the request goes on, with 4 it is refused before a
  // consultation is created.
  if (CountConferencedCalls() >= kConferenceCapacity) {
    return Refuse("LinePrepareAddToConference", "Max Conf Capacity arrived",
                  LINEERR_CONFERENCEFULL);
  }
  const KSPTapiCallPtr consult =
      NewRequestCall(htConsultCall, lphdConsultCall, {}, CALLSTATE_CONSULTING);
  const std::string digits = ParamsTarget(callParams, LINECALLPARAMFLAGS_NOHOLDCONFERENCE);
  const KSPStepResult result = !digits.empty() && digits != GetDeviceNumber()
                                   ? DialConsultationStart(GetDeviceNumber(), digits)
                                   : PrepareAddToConferenceStart({}, {});
  return StartForNewCalls(result, {consult});
}

// Joins the consultation to the held conference. It creates no call, so refusals need no clean-up,
// and the step gets no numbers.
KSPStepResult KSPTapiLineDevice::LineAddToConference(DRV_REQUESTID requestID, HDRVCALL hdConfCall,
                                                     HDRVCALL hdConsultCall) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineAddToConference --> Request ID : %ld, HRDVCALL : 0x%X",
           GetDeviceNumber().c_str(), static_cast<long>(requestID), hdConfCall);
  const KSPTapiCallPtr conference = FindCall(hdConfCall);
  if (!conference) {
    return Refuse("LineAddToConference", "Call Handle[CONF] not found", LINEERR_INVALCALLHANDLE);
  }
  if (conference->GetCallState() != LINECALLSTATE_ONHOLDPENDCONF) {
    return Refuse("LineAddToConference", "Call State not matched", LINEERR_INVALCALLSTATE);
  }
  // Checked here again, because this request can come without LinePrepareAddToConference having
  // counted before it.
  if (CountConferencedCalls() >= kConferenceCapacity) {
    return Refuse("LineAddToConference", "Max Conf Capacity arrived", LINEERR_CONFERENCEFULL);
  }
  const KSPTapiCallPtr consult = FindCall(hdConsultCall);
  if (!consult) {
    return Refuse("LineAddToConference", "Call Handle not found", LINEERR_INVALCALLHANDLE);
  }
  if (consult->GetCallState() != LINECALLSTATE_CONNECTED) {
    return Refuse("LineAddToConference", "Call State not matched", LINEERR_INVALCALLSTATE);
  }
  return AddToConferenceStart({}, {});
}

// Takes a party out of the conference by its number. Only the handle is checked here, not the
// state of the call or whether a conference exists; the start step gets the request as it is.
KSPStepResult KSPTapiLineDevice::LineRemoveFromConference(DRV_REQUESTID requestID,
                                                          HDRVCALL hdCall) {
  KSPTrace(2,
           ">>> KSPTapiLineDevice-%s::LineRemoveFromConference --> Request ID : %ld, HRDVCALL : "
           "0x%X",
           GetDeviceNumber().c_str(), static_cast<long>(requestID), hdCall);
  const KSPTapiCallPtr call = FindCall(hdCall);
  if (!call) {
    return Refuse("LineRemoveFromConference", "Call Handle not found", LINEERR_INVALCALLHANDLE);
  }
  return RemoveFromConferenceStart(GetDeviceNumber(), call->GetOtherParty());
}

// Picks up a call ringing elsewhere, either at a given station or in a pickup group. The
// destination wins when both are given; the group is looked at only when the destination is null.
KSPStepResult KSPTapiLineDevice::LinePickup(DRV_REQUESTID requestID, DWORD addressID,
                                            HTAPICALL htCall, LPHDRVCALL lphdCall,
                                            LPCWSTR destination, LPCWSTR groupID) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LinePickup --> Request ID : %ld",
           GetDeviceNumber().c_str(), static_cast<long>(requestID));
  std::string digits;
  std::string group;
  if (destination != nullptr) {
    const std::optional<std::string> filtered = KSPAddressDigits(destination);
    if (!filtered) return Refuse("LinePickup", "Desk Address is too long", LINEERR_INVALADDRESS);
    digits = *filtered;
  } else if (groupID != nullptr) {
    const std::u16string wide(groupID, win::WcsLen(groupID));
    group = FilterDigits(win::Utf16ToAnsi(wide));
    // Both the raw length and the digits are limited: up to 10 characters holding at most 2 digits
    // pass. "12" is accepted, "123" is refused.
    if (wide.size() >= 11 || group.size() >= 3) {
      return Refuse("LinePickup", "Group ID is too long", LINEERR_INVALADDRESS);
    }
  } else {
    return Refuse("LinePickup", "Group ID is null", LINEERR_INVALADDRESS);
  }
  if (GetCallCount() > 0) {
    // A ringing or connected call keeps the line, so the pickup is refused. A call that is only at
    // the dial tone or disconnected is idled below to make room for the new one.
    if (FindCallByState(LINECALLSTATE_RINGBACK) || FindCallByState(LINECALLSTATE_CONNECTED)) {
      return Refuse("LinePickup", "Call State not matched", LINEERR_INVALCALLSTATE);
    }
    IdleCall(FindFirstCallByStates({LINECALLSTATE_DIALTONE, LINECALLSTATE_DISCONNECTED}));
  }
  const KSPTapiCallPtr call = NewRequestCall(htCall, lphdCall, {}, 0);
  // The pointer decides, not the digits: a destination without digits is still a station pickup,
  // with an empty number, and does not turn into a group pickup.
  const KSPStepResult result = destination != nullptr ? PickupStart(GetDeviceNumber(), digits)
                                                      : GroupPickupStart(GetDeviceNumber(), group);
  return StartForNewCalls(result, {call});
}

// Parks a connected trunk call. A directed park goes to an orbit, to this station or to another
// one, depending on the address; a non-directed park goes to this station and reports its number
// back in nonDirAddress.
KSPStepResult KSPTapiLineDevice::LinePark(DRV_REQUESTID requestID, HDRVCALL hdCall, DWORD parkMode,
                                          LPCWSTR dirAddress, LPVARSTRING nonDirAddress) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LinePark --> Request ID : %ld, HRDVCALL : 0x%X",
           GetDeviceNumber().c_str(), static_cast<long>(requestID), hdCall);
  const KSPTapiCallPtr call = FindCall(hdCall);
  if (!call) return Refuse("LinePark", "Call Handle not found", LINEERR_INVALCALLHANDLE);
  // A trunk number marks an outside call. Calls without one cannot be parked, whatever their
  // state, since this is tested first.
  if (call->Get(&KSPCallFields::m_strTrunk).empty()) {
    return Refuse("LinePark", "Trunk No is empty", LINEERR_OPERATIONUNAVAIL);
  }
  if (call->GetCallState() != LINECALLSTATE_CONNECTED) {
    return Refuse("LinePark", "Call State not matched", LINEERR_INVALCALLSTATE);
  }
  if (parkMode == LINEPARKMODE_DIRECTED) {
    if (dirAddress == nullptr) {
      return Refuse("LinePark", "Dest Address is null", LINEERR_INVALADDRESS);
    }
    const std::optional<std::string> digits = KSPAddressDigits(dirAddress);
    if (!digits) return Refuse("LinePark", "Target Address is too long", LINEERR_INVALADDRESS);
    // A leading zero means an orbit, not a station, so such an address never reaches the station
    // steps below.
    if (!digits->empty() && digits->front() == '0') {
      // Refused here, not by the exchange command later: "0" and two digits, nothing else.
      if (!KSPOrbitNumber(*digits)) {
        return Refuse("LinePark", "Part Station is wrong", LINEERR_INVALADDRESS);
      }
      return ParkToOrbitStart(GetDeviceNumber(), *digits);
    }
    // Parking at the line's own number uses the plain park step, with the party named. Any other
    // station needs the directed step, which takes the target before the party.
    if (*digits == GetDeviceNumber()) return ParkStart(GetDeviceNumber(), call->GetOtherParty());
    return DirectedParkStart(GetDeviceNumber(), *digits, call->GetOtherParty());
  }
  if (parkMode != LINEPARKMODE_NONDIRECTED) {
    return Refuse("LinePark", "Part Mode is wrong", LINEERR_INVALPARKMODE);
  }
  if (nonDirAddress == nullptr) {
    return Refuse("LinePark", "Memory Area is too small", LINEERR_STRUCTURETOOSMALL);
  }
  const DWORD length = static_cast<DWORD>(GetDeviceNumber().size());
  // Written before the size is compared, so that after a refusal the application can read how much
  // memory to bring. For the number "201" this is 3 + 25 = 28 bytes; a buffer of 27 is refused.
  nonDirAddress->dwNeededSize = length + kNonDirectedParkExtra;
  if (nonDirAddress->dwTotalSize < nonDirAddress->dwNeededSize) {
    return Refuse("LinePark", "Memory Area is too small", LINEERR_STRUCTURETOOSMALL);
  }
  // The text lies directly behind the fixed part: for "201" it starts at offset 24 and takes 4
  // bytes with its terminating zero, which fills the 28 bytes exactly.
  nonDirAddress->dwUsedSize = nonDirAddress->dwNeededSize;
  nonDirAddress->dwStringFormat = STRINGFORMAT_ASCII;
  nonDirAddress->dwStringSize = length + 1;
  nonDirAddress->dwStringOffset = kVarStringFixedSize;
  // Copies length + 1 bytes, so the terminating zero from c_str() goes along and matches
  // dwStringSize.
  std::memcpy(reinterpret_cast<BYTE*>(nonDirAddress) + kVarStringFixedSize,
              GetDeviceNumber().c_str(), length + 1);
  // The buffer is filled before the step starts. The party is left empty here, unlike in the
  // directed park to the own number.
  return ParkStart(GetDeviceNumber(), {});
}

// Fetches a parked or held call into a new call with no party and state 0. The kind given by the
// routing picks the step, and a refused step removes the new call again.
KSPStepResult KSPTapiLineDevice::LineUnpark(DRV_REQUESTID requestID, HTAPICALL htCall,
                                            LPHDRVCALL lphdCall, std::string address,
                                            int unparkKind) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineUnpark --> Request ID : %ld, Address : %s",
           GetDeviceNumber().c_str(), static_cast<long>(requestID), address.c_str());
  const KSPTapiCallPtr call = NewRequestCall(htCall, lphdCall, {}, 0);
  KSPStepResult result;
  if (unparkKind == kUnparkOrbit) {
    // The last argument tells UnparkStart what the address is: 1 for an orbit, 0 for a page park.
    result = UnparkStart(GetDeviceNumber(), address, 1);
  } else if (unparkKind == kUnparkPagePark) {
    result = UnparkStart(GetDeviceNumber(), address, 0);
  } else {
    result = SystemHoldRetrievalStart(GetDeviceNumber(), address);
  }
  return StartForNewCalls(result, {call});
}

// Takes a call out of the line's list when TAPI closes its handle. It sends nothing to the
// exchange; ending the conversation is the work of LineDrop.
LONG KSPTapiLineDevice::LineCloseCall(HDRVCALL hdCall) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineCloseCall[0x%0X].", GetDeviceNumber().c_str(), hdCall);
  const KSPTapiCallPtr call = FindCall(hdCall);
  if (!call) {
    KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineCloseCall --> HRDVCALL : 0x%X is not found",
             GetDeviceNumber().c_str(), hdCall);
    return LINEERR_OPERATIONFAILED;
  }
  // Finding and removing are two separate steps, so the call can be gone by now. RemoveCall then
  // returns 0, and the close is reported as failed.
  if (RemoveCall(call) == 0) {
    KSPTrace(
        2,
        ">>> KSPTapiLineDevice-%s::LineCloseCall --> detected the conflict of Call List access "
        "conflict. return LINEERR_OPERATIONFAILED.",
        GetDeviceNumber().c_str());
    return LINEERR_OPERATIONFAILED;
  }
  return 0;
}

// Sends digits into the conversation with the same step LineDial uses on a connected call, but has
// to turn its result into an immediate answer: 0 for done, an error for everything else.
LONG KSPTapiLineDevice::LineGenerateDigits(HDRVCALL hdCall, DWORD digitMode, LPCWSTR digits,
                                           DWORD duration) {
  const std::optional<std::string> filtered = KSPAddressDigits(digits);
  if (!filtered) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineGenerateDigits --> Digits Length is too long. return "
             "LINEERR_INVALADDRESS",
             GetDeviceNumber().c_str());
    return LINEERR_INVALADDRESS;
  }
  const KSPStepResult result = PickupDigitsStart(GetDeviceNumber(), *filtered);
  if (result == KSP_STEP_DONE) return 0;
  // A synchronous request has no later completion: a step that would wait has failed.
  return result < 0 ? result : LINEERR_OPERATIONFAILED;
}
