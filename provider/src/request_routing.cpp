// The line handler's request routing: every TSPI line request goes to its line device, and the
// device's step result becomes TAPI's synchronous answer and asynchronous completion. Exchange
// events drive the steps that wait through CompleteRequest.
#include <cstdint>

#include "link/trace.h"
#include "provider/address_text.h"
#include "provider/line_handler.h"

namespace {

// TAPI versions carry the major number in the high word and the minor in the low one, so this
// range is 1.3 to 2.1, both ends included.
constexpr DWORD kLowestTSPIVersion = 0x10003;
constexpr DWORD kHighestTSPIVersion = 0x20001;
constexpr DWORD kExtVersion = 0x10001;
// Compared with a call's m_strTag as a whole and with case, so the text must match what the park
// writes there.
const char* const kPageParkTag = "Page Park";

// Unpark kinds the line device takes.
constexpr int kUnparkPagePark = 0;
// This is also the kind ProcessLineUnpark falls back on when the digits point to neither an orbit
// nor a page park.
constexpr int kUnparkHeldTrunk = 1;
constexpr int kUnparkOrbit = 2;

// A plain comparison orders versions correctly because the major number sits in the higher bits:
// 0x10004 passes, 0x20002 does not.
bool TSPIVersionAccepted(DWORD version) {
  return version >= kLowestTSPIVersion && version <= kHighestTSPIVersion;
}

// In TAPI an extension version of 0 means that no extensions are in use, so it passes beside the
// one version offered here.
bool ExtVersionAccepted(DWORD version) { return version == 0 || version == kExtVersion; }

// Turns a pointer into the integer type that the %lX of the trace formats expects.
unsigned long PointerText(const void* pointer) {
  return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(pointer));
}

// What a failed step hands TAPI: its LINEERR_ code. Any other value is no answer TAPI knows
// (a request ID, success or one of the step codes) and fails the request.
LONG FailureOf(KSPStepResult result) { return result < 0 ? result : LINEERR_OPERATIONFAILED; }

// The answer to a start step's result, for a request that holds its line.
LONG FinishStart(const KSPLineHandler& handler, KSPTapiLineDevice& device, DRV_REQUESTID requestID,
                 KSPStepResult result) {
  // Sorts the step's result into three cases: finished, waiting for an exchange event, or failed.
  // TAPI reads a returned request ID as "completion follows" and a negative value as "failed, no
  // completion", so each path must give exactly one of these answers.
  switch (result) {
    case KSP_STEP_DONE:
      // An event may have completed the request before its start step returned.
      if (device.ReleaseRequest(requestID)) handler.Complete(requestID, 0);
      // The ID is returned even though the completion may already have gone out; TAPI accepts a
      // completion that arrives before the request function returns.
      return static_cast<LONG>(requestID);
    // The line stays claimed here. CompleteRequest releases it and reports the result once an
    // event has finished the step.
    case KSP_STEP_PENDING: return static_cast<LONG>(requestID);
    default:
      // Answered already (by its reply, or by the line closing under it): a synchronous failure
      // now would be its second answer.
      if (!device.ReleaseRequest(requestID)) return static_cast<LONG>(requestID);
      // A value of 0 or above is no LINEERR_ code, and FailureOf replaces it with a general one.
      // The trace is the place where the original value can still be seen.
      if (result >= 0) {
        KSPTrace(0,
                 ">>> ERROR REPORT : Line %s --> the start step answered %ld. return "
                 "LINEERR_OPERATIONFAILED",
                 device.GetDeviceNumber().c_str(), static_cast<long>(result));
      }
      // The claim was given up above, so the line can take its next request as soon as this
      // failure is returned.
      return FailureOf(result);
  }
}

// An asynchronous request: the line is claimed for it before its request method runs.
template <class Start>
LONG RunRequest(const KSPLineHandler& handler, KSPTapiLineDevice& device, DRV_REQUESTID requestID,
                const char* operation, Start start) {
  // The claim has to come first because an exchange event can finish the request while its start
  // step is still running. Without a claim, CompleteRequest would find nothing to release and
  // would not report the result. A line serves one claimed request at a time; a second one is
  // refused here before anything of it has started, and it gets no completion.
  if (!device.ClaimRequest(requestID)) {
    KSPTrace(2,
             ">>> KSPLineHandler::%s --> the previous operation is still pended. return "
             "LINEERR_RESOURCEUNAVAIL",
             operation);
    return LINEERR_RESOURCEUNAVAIL;
  }
  // The start step runs while the arguments are evaluated, so FinishStart begins after it has
  // returned.
  return FinishStart(handler, device, requestID, start(device));
}

// A page-park call: CONNECTED, held at the other party, tagged by the park.
bool HoldsPageParkCall(const KSPTapiLineDevice& device) {
  // State, mode and tag must all match on the same call. A connected call without the tag, or a
  // tagged one in another state, does not make the line a page parker.
  for (const KSPTapiCallPtr& call : device.Calls().Snapshot()) {
    if (call->GetCallState() == LINECALLSTATE_CONNECTED &&
        call->GetCallMode() == LINECONNECTEDMODE_ACTIVEHELD &&
        call->Get(&KSPCallFields::m_strTag) == kPageParkTag) {
      return true;
    }
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Requests by device ID

LONG KSPLineHandler::ProcessLineGetDevCaps(DWORD deviceID, DWORD tspiVersion, DWORD extVersion,
                                           LPLINEDEVCAPS caps) {
  // Both versions are checked before the device is looked up, so a wrong version is what gets
  // reported even when the device ID is unknown too.
  if (!TSPIVersionAccepted(tspiVersion)) {
    KSPTrace(2,
             ">>> KSPLineHandler::ProcessLineGetDevCaps --> Returning "
             "LINEERR_INCOMPATIBLEAPIVERSION");
    return LINEERR_INCOMPATIBLEAPIVERSION;
  }
  // With an accepted TSPI version, extension versions 0 and 0x10001 pass; 0x10002, for example,
  // ends here.
  if (!ExtVersionAccepted(extVersion)) {
    KSPTrace(2,
             ">>> KSPLineHandler::ProcessLineGetDevCaps --> Returning "
             "LINEERR_INCOMPATIBLEEXTVERSION");
    return LINEERR_INCOMPATIBLEEXTVERSION;
  }
  const KSPTapiLineDevicePtr device = FindLineDeviceByDeviceID(deviceID);
  if (!device) return LINEERR_OPERATIONFAILED;
  return device->LineGetDevCaps(caps);
}

// Applies the checks of ProcessLineGetDevCaps in the same order and with the same codes, but
// refuses without a trace. The address ID is not checked here; it goes on to the device.
LONG KSPLineHandler::ProcessLineGetAddressCaps(DWORD deviceID, DWORD addressID, DWORD tspiVersion,
                                               DWORD extVersion, LPLINEADDRESSCAPS caps) {
  if (!TSPIVersionAccepted(tspiVersion)) return LINEERR_INCOMPATIBLEAPIVERSION;
  if (!ExtVersionAccepted(extVersion)) return LINEERR_INCOMPATIBLEEXTVERSION;
  const KSPTapiLineDevicePtr device = FindLineDeviceByDeviceID(deviceID);
  if (!device) return LINEERR_OPERATIONFAILED;
  return device->LineGetAddressCaps(addressID, caps);
}

// Takes no version, so an unknown device ID is the one error raised at this level. The ID is
// passed on as well, although it has already chosen the device.
LONG KSPLineHandler::ProcessLineGetDevConfig(DWORD deviceID, LPVARSTRING config,
                                             LPCWSTR deviceClass) {
  const KSPTapiLineDevicePtr device = FindLineDeviceByDeviceID(deviceID);
  if (!device) return LINEERR_OPERATIONFAILED;
  return device->LineGetDevConfig(deviceID, config, deviceClass);
}

LONG KSPLineHandler::ProcessLineGetExtensionID(DWORD deviceID, DWORD tspiVersion,
                                               LPLINEEXTENSIONID extensionID) {
  const KSPTapiLineDevicePtr device = FindLineDeviceByDeviceID(deviceID);
  if (!device) return LINEERR_OPERATIONFAILED;
  return device->GetExtensionID(extensionID);
}

LONG KSPLineHandler::ProcessLineGetIcon(DWORD deviceID, LPCWSTR deviceClass, LPHICON icon) {
  const KSPTapiLineDevicePtr device = FindLineDeviceByDeviceID(deviceID);
  if (!device) return LINEERR_OPERATIONFAILED;
  return device->LineGetIcon();
}

// Opening connects TAPI's own handle and event callback with the device. The device stands to fill
// lphdLine with the handle by which later requests find it again.
LONG KSPLineHandler::ProcessLineOpen(DWORD deviceID, HTAPILINE htLine, LPHDRVLINE lphdLine,
                                     DWORD tspiVersion, LINEEVENT eventProc) {
  KSPTrace(2,
           ">>> KSPLineHandler:ProcessLineOpen - dwDeviceID : %lu, HTAPILINE : 0x%X, LPHDRVLINE : "
           "0x%lX, dwTSPIVersion : %lu, lpfnEventProc : 0x%lX",
           static_cast<unsigned long>(deviceID), htLine, PointerText(lphdLine),
           static_cast<unsigned long>(tspiVersion),
           PointerText(reinterpret_cast<const void*>(eventProc)));
  // The order and the codes differ from the capability requests: the device comes first and gives
  // LINEERR_RESOURCEUNAVAIL, and a version out of range gives LINEERR_OPERATIONFAILED.
  const KSPTapiLineDevicePtr device = FindLineDeviceByDeviceID(deviceID);
  if (!device) return LINEERR_RESOURCEUNAVAIL;
  if (!TSPIVersionAccepted(tspiVersion)) return LINEERR_OPERATIONFAILED;
  return device->LineOpen(htLine, lphdLine, eventProc);
}

// ---------------------------------------------------------------------------------------------
// Synchronous requests by line handle

LONG KSPLineHandler::ProcessLineClose(HDRVLINE hdLine) {
  // An unknown handle gives LINEERR_OPERATIONFAILED here and in ProcessLineGetNumAddressIDs, while
  // the other requests by line handle answer LINEERR_INVALLINEHANDLE. A caller that tells the
  // codes apart sees this difference.
  const KSPTapiLineDevicePtr device = FindLineDeviceByHandle(hdLine);
  if (!device) return LINEERR_OPERATIONFAILED;
  return device->LineClose();
}

// The line handle alone chooses the device. The call handle and the selector are passed through,
// so whether the call belongs to this line is not decided here.
LONG KSPLineHandler::ProcessLineGetID(HDRVLINE hdLine, DWORD addressID, HDRVCALL hdCall,
                                      DWORD select, LPVARSTRING deviceID, LPCWSTR deviceClass) {
  const KSPTapiLineDevicePtr device = FindLineDeviceByHandle(hdLine);
  if (!device) return LINEERR_INVALLINEHANDLE;
  return device->LineGetID(addressID, hdCall, select, deviceID, deviceClass);
}

// Synchronous requests claim nothing, so status can be read while an asynchronous request is
// pending on the line.
LONG KSPLineHandler::ProcessLineGetLineDevStatus(HDRVLINE hdLine, LPLINEDEVSTATUS status) {
  const KSPTapiLineDevicePtr device = FindLineDeviceByHandle(hdLine);
  if (!device) return LINEERR_INVALLINEHANDLE;
  return device->LineGetDevStatus(status);
}

LONG KSPLineHandler::ProcessLineGetAddressStatus(HDRVLINE hdLine, DWORD addressID,
                                                 LPLINEADDRESSSTATUS status) {
  const KSPTapiLineDevicePtr device = FindLineDeviceByHandle(hdLine);
  if (!device) return LINEERR_INVALLINEHANDLE;
  return device->LineGetAddressStatus(addressID, status);
}

// Works in the opposite direction to the status request above: the caller has an address text and
// wants the ID for it, written through addressID by the device.
LONG KSPLineHandler::ProcessLineGetAddressID(HDRVLINE hdLine, LPDWORD addressID, DWORD addressMode,
                                             LPCWSTR address, DWORD size) {
  const KSPTapiLineDevicePtr device = FindLineDeviceByHandle(hdLine);
  if (!device) return LINEERR_INVALLINEHANDLE;
  return device->LineGetAddressID(addressID, addressMode, address, size);
}

LONG KSPLineHandler::ProcessLineGetNumAddressIDs(HDRVLINE hdLine, LPDWORD numAddressIDs) {
  const KSPTapiLineDevicePtr device = FindLineDeviceByHandle(hdLine);
  if (!device) return LINEERR_OPERATIONFAILED;
  return device->LineGetNumAddressIDs(numAddressIDs);
}

// The two masks are handed to the device unchanged; no bit is tested or removed on the way.
LONG KSPLineHandler::ProcessLineSetStatusMessages(HDRVLINE hdLine, DWORD lineStates,
                                                  DWORD addressStates) {
  const KSPTapiLineDevicePtr device = FindLineDeviceByHandle(hdLine);
  if (!device) return LINEERR_INVALLINEHANDLE;
  return device->LineSetStatusMessages(lineStates, addressStates);
}

LONG KSPLineHandler::ProcessLineSetDefaultMediaDetection(HDRVLINE hdLine, DWORD mediaModes) {
  const KSPTapiLineDevicePtr device = FindLineDeviceByHandle(hdLine);
  if (!device) return LINEERR_INVALLINEHANDLE;
  return device->LineSetDefaultMediaDetection(mediaModes);
}

LONG KSPLineHandler::ProcessLineConditionalMediaDetection(HDRVLINE hdLine, DWORD mediaModes,
                                                          const LINECALLPARAMS* callParams) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessLineConditionalMediaDetection");
  const KSPTapiLineDevicePtr device = FindLineDeviceByHandle(hdLine);
  if (!device) return LINEERR_INVALLINEHANDLE;
  return device->LineConditionalMediaDetection(mediaModes, callParams);
}

// ---------------------------------------------------------------------------------------------
// Synchronous requests by call handle

LONG KSPLineHandler::ProcessLineGetCallInfo(HDRVCALL hdCall, LPLINECALLINFO info) {
  // Requests by call first find the line that owns the call. The handle is then passed on again,
  // since a line can hold more than one call and has to know which one is meant.
  const KSPTapiLineDevicePtr device = FindLineDeviceByCall(hdCall);
  if (!device) return LINEERR_INVALCALLHANDLE;
  return device->LineGetCallInfo(hdCall, info);
}

LONG KSPLineHandler::ProcessLineGetCallStatus(HDRVCALL hdCall, LPLINECALLSTATUS status) {
  const KSPTapiLineDevicePtr device = FindLineDeviceByCall(hdCall);
  if (!device) return LINEERR_INVALCALLHANDLE;
  return device->LineGetCallStatus(hdCall, status);
}

// Here the call handle serves to find the line and goes no further, so the device's answer cannot
// depend on which of its calls was named. An unknown call gives LINEERR_OPERATIONFAILED, unlike
// its neighbours.
LONG KSPLineHandler::ProcessLineGetCallAddressID(HDRVCALL hdCall, LPDWORD addressID) {
  const KSPTapiLineDevicePtr device = FindLineDeviceByCall(hdCall);
  if (!device) return LINEERR_OPERATIONFAILED;
  return device->LineGetCallAddressID(addressID);
}

// The line is not claimed, so this request can run and complete while another one is pending on
// the same line.
LONG KSPLineHandler::ProcessLineSetCallParams(DRV_REQUESTID requestID, HDRVCALL hdCall,
                                              DWORD bearerMode) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessLineSetCallParams");
  const KSPTapiLineDevicePtr device = FindLineDeviceByCall(hdCall);
  if (!device) return LINEERR_INVALCALLHANDLE;
  // An asynchronous request: a check that passes completes before the request returns, as call
  // data does, since 0 would be no request ID and TAPI would never see the request end.
  const LONG result = device->LineSetCallParams(requestID, hdCall, bearerMode);
  // A result other than 0 is the synchronous answer, and returning before Complete keeps the
  // request from being answered twice.
  if (result != 0) return result;
  Complete(requestID, 0);
  return static_cast<LONG>(requestID);
}

// A synchronous request without a request ID: the device's result is the final answer, and 0 is a
// valid success here.
LONG KSPLineHandler::ProcessLineSetAppSpecific(HDRVCALL hdCall, DWORD appSpecific) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessLineSetAppSpecific");
  const KSPTapiLineDevicePtr device = FindLineDeviceByCall(hdCall);
  if (!device) return LINEERR_INVALCALLHANDLE;
  return device->LineSetAppSpecific(hdCall, appSpecific);
}

LONG KSPLineHandler::ProcessLineSetMediaMode(HDRVCALL hdCall, DWORD mediaMode) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessLineSetMediaMode");
  const KSPTapiLineDevicePtr device = FindLineDeviceByCall(hdCall);
  if (!device) return LINEERR_INVALCALLHANDLE;
  return device->LineSetMediaMode(hdCall, mediaMode);
}

LONG KSPLineHandler::ProcessLineCloseCall(HDRVCALL hdCall) {
  const KSPTapiLineDevicePtr device = FindLineDeviceByCall(hdCall);
  // The trace keeps the handle that matched no line, which the returned code alone would not show.
  if (!device) {
    KSPTrace(2,
             ">>> KSPLineHandler::ProcessLineCloseCall - Not Found the matched line with the DRV "
             "call handle[0x%0X]",
             hdCall);
    return LINEERR_INVALCALLHANDLE;
  }
  return device->LineCloseCall(hdCall);
}

// Synchronous although sending digits takes time: the returned value is the device's answer to the
// request, and no completion is sent from here.
LONG KSPLineHandler::ProcessLineGenerateDigits(HDRVCALL hdCall, DWORD digitMode, LPCWSTR digits,
                                               DWORD duration) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessLineGegerateDigits");
  const KSPTapiLineDevicePtr device = FindLineDeviceByCall(hdCall);
  if (!device) {
    KSPTrace(2, ">>> KSPLineHandler::ProcessLineGenerateDigits --> Can not find the line device");
    return LINEERR_INVALCALLHANDLE;
  }
  return device->LineGenerateDigits(hdCall, digitMode, digits, duration);
}

// Call data is stored at once; the request completes before it returns and never holds the line.
LONG KSPLineHandler::ProcessLineSetCallData(DRV_REQUESTID requestID, HDRVCALL hdCall, LPVOID data,
                                            DWORD size) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessLineSetCallData");
  const KSPTapiLineDevicePtr device = FindLineDeviceByCall(hdCall);
  if (!device) return LINEERR_INVALCALLHANDLE;
  // Whatever the device reports instead of success becomes LINEERR_OPERATIONFAILED, so its own
  // code does not reach TAPI. No completion follows a failure.
  if (device->LineSetCallData(requestID, hdCall, data, size) != KSP_STEP_DONE) {
    return LINEERR_OPERATIONFAILED;
  }
  Complete(requestID, 0);
  return static_cast<LONG>(requestID);
}

// ---------------------------------------------------------------------------------------------
// Asynchronous requests

LONG KSPLineHandler::ProcessLineMakeCall(DRV_REQUESTID requestID, HDRVLINE hdLine, HTAPICALL htCall,
                                         LPHDRVCALL lphdCall, LPCWSTR destination) {
  // This is the pattern of the asynchronous requests: find the line, let RunRequest claim it, and
  // give the device's method as the start step. An unknown handle fails before the claim, so no
  // line is left busy by it.
  KSPTrace(2, ">>> KSPLineHandler::ProcessLineMakeCall");
  const KSPTapiLineDevicePtr device = FindLineDeviceByHandle(hdLine);
  if (!device) return LINEERR_INVALLINEHANDLE;
  // The lambda captures by reference, which works because RunRequest calls it before returning and
  // does not keep it. A start step that had to outlive this function would need copies.
  return RunRequest(*this, *device, requestID, "ProcessLineMakeCall", [&](KSPTapiLineDevice& line) {
    return line.LineMakeCall(requestID, htCall, lphdCall, destination);
  });
}

// Dials on a call that exists already, so the line is found by the call. ProcessLineMakeCall
// starts from the line because its call does not exist yet.
LONG KSPLineHandler::ProcessLineDial(DRV_REQUESTID requestID, HDRVCALL hdCall,
                                     LPCWSTR destination) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessLineDial");
  const KSPTapiLineDevicePtr device = FindLineDeviceByCall(hdCall);
  if (!device) return LINEERR_INVALCALLHANDLE;
  return RunRequest(*this, *device, requestID, "ProcessLineDial", [&](KSPTapiLineDevice& line) {
    return line.LineDial(requestID, hdCall, destination);
  });
}

// The returned request ID says that the answer was started. When the step is pending, its success
// or failure is known once an exchange event runs it.
LONG KSPLineHandler::ProcessLineAnswer(DRV_REQUESTID requestID, HDRVCALL hdCall) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessLineAnswer");
  const KSPTapiLineDevicePtr device = FindLineDeviceByCall(hdCall);
  if (!device) return LINEERR_INVALCALLHANDLE;
  return RunRequest(*this, *device, requestID, "ProcessLineAnswer",
                    [&](KSPTapiLineDevice& line) { return line.LineAnswer(requestID, hdCall); });
}

// A drop needs the claim like any other step. While a hold or transfer is pending on the line, it
// is refused with LINEERR_RESOURCEUNAVAIL and the call stays as it is.
LONG KSPLineHandler::ProcessLineDrop(DRV_REQUESTID requestID, HDRVCALL hdCall) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessLineDrop");
  const KSPTapiLineDevicePtr device = FindLineDeviceByCall(hdCall);
  if (!device) {
    KSPTrace(2,
             ">>> KSPLineHandler::ProcessLineDrop - Not found the line with this call "
             "handle[0x%X]. return LINEERR_INVALCALLHANDLE",
             hdCall);
    return LINEERR_INVALCALLHANDLE;
  }
  return RunRequest(*this, *device, requestID, "ProcessLineDrop",
                    [&](KSPTapiLineDevice& line) { return line.LineDrop(requestID, hdCall); });
}

// The line stays claimed until the hold is finished or has failed, so an unhold sent right behind
// it can be refused as busy.
LONG KSPLineHandler::ProcessLineHold(DRV_REQUESTID requestID, HDRVCALL hdCall) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessLineHold");
  const KSPTapiLineDevicePtr device = FindLineDeviceByCall(hdCall);
  if (!device) return LINEERR_INVALCALLHANDLE;
  return RunRequest(*this, *device, requestID, "ProcessLineHold",
                    [&](KSPTapiLineDevice& line) { return line.LineHold(requestID, hdCall); });
}

// Besides starting the retrieve on its own line, this request marks the line of the held party.
// That happens in the handler because it can look up both lines.
LONG KSPLineHandler::ProcessLineUnhold(DRV_REQUESTID requestID, HDRVCALL hdCall) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessLineUnhold");
  const KSPTapiLineDevicePtr device = FindLineDeviceByCall(hdCall);
  if (!device) return LINEERR_INVALCALLHANDLE;
  // The answer of RunRequest cannot show whether the step is still waiting, as done and pending
  // both return the request ID. The lambda therefore notes the step's own result.
  bool pending = false;
  const LONG answer =
      RunRequest(*this, *device, requestID, "ProcessLineUnhold", [&](KSPTapiLineDevice& line) {
        const KSPStepResult result = line.LineUnhold(requestID, hdCall);
        pending = result == KSP_STEP_PENDING;
        return result;
      });
  // A finished or failed retrieve leaves the other line unmarked. So does a refused claim: the
  // lambda never ran then, and the flag is still false.
  if (!pending) return answer;
  // The held party's line learns who holds it, for its events while the retrieve is under way.
  if (const KSPTapiLineDevicePtr target =
          FindLineDeviceByNumber(device->StatusOf(&KSPStationStatus::m_strSavedHoldTarget))) {
    KSPTrace(2,
             ">>> KSPLineHandler::ProcessLineUnhold - save the unhold information into the "
             "unhold target line");
    // The number and the flag are set in one update, so they change together. The number is that
    // of the retrieving line, stored in the status of the held party's line.
    target->UpdateStatus([&](KSPStationStatus& s) {
      s.m_strSavedUnholdTarget = device->GetDeviceNumber();
      s.m_bHoldTarget = 1;
    });
  }
  // Marking the other line does not affect the answer. If the saved number belongs to no line, the
  // retrieve goes on without it.
  return answer;
}

// One request covers both calls: the one being transferred and the new consultation call, whose
// handle goes back through lphdConsultCall. Both belong to the line found by hdCall, so a single
// claim is enough.
LONG KSPLineHandler::ProcessLineSetupTransfer(DRV_REQUESTID requestID, HDRVCALL hdCall,
                                              HTAPICALL htConsultCall, LPHDRVCALL lphdConsultCall,
                                              const LINECALLPARAMS* callParams) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessLineSetupTransfer");
  const KSPTapiLineDevicePtr device = FindLineDeviceByCall(hdCall);
  if (!device) return LINEERR_INVALCALLHANDLE;
  return RunRequest(*this, *device, requestID, "ProcessLineSetupTransfer",
                    [&](KSPTapiLineDevice& line) {
                      return line.LineSetupTransfer(requestID, hdCall, htConsultCall,
                                                    lphdConsultCall, callParams);
                    });
}

// The first call alone chooses the line. The consultation call is not looked up here, so whether
// it fits the first call is left to the device. The conference handles matter in TAPI's conference
// mode, where the two calls are joined instead of connected to each other.
LONG KSPLineHandler::ProcessLineCompleteTransfer(DRV_REQUESTID requestID, HDRVCALL hdCall,
                                                 HDRVCALL hdConsultCall, HTAPICALL htConfCall,
                                                 LPHDRVCALL lphdConfCall, DWORD transferMode) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessLineCompleteTransfer");
  const KSPTapiLineDevicePtr device = FindLineDeviceByCall(hdCall);
  if (!device) {
    KSPTrace(0,
             ">>> ERROR REPORT : KSPLineHandler::ProcessLineCompleteTransfer --> Can not find "
             "the line device");
    return LINEERR_INVALCALLHANDLE;
  }
  return RunRequest(*this, *device, requestID, "ProcessLineCompleteTransfer",
                    [&](KSPTapiLineDevice& line) {
                      return line.LineCompleteTransfer(requestID, hdCall, hdConsultCall, htConfCall,
                                                       lphdConfCall, transferMode);
                    });
}

// Does in one request what setup and completion of a transfer do in two. No consultation call is
// made, so there is no second handle to give back.
LONG KSPLineHandler::ProcessLineBlindTransfer(DRV_REQUESTID requestID, HDRVCALL hdCall,
                                              LPCWSTR destination) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessLineBlindTransfer");
  const KSPTapiLineDevicePtr device = FindLineDeviceByCall(hdCall);
  if (!device) {
    KSPTrace(0,
             ">>> ERROR REPORT : KSPLineHandler::ProcessLineBlindTransfer --> can not find the "
             "line device");
    return LINEERR_INVALCALLHANDLE;
  }
  return RunRequest(*this, *device, requestID, "ProcessLineBlindTransfer",
                    [&](KSPTapiLineDevice& line) {
                      return line.LineBlindTransfer(requestID, hdCall, destination);
                    });
}

// The active call finds the line, so an unknown active call is reported here. The held call's
// handle goes to the device unchecked.
LONG KSPLineHandler::ProcessLineSwapHold(DRV_REQUESTID requestID, HDRVCALL hdActiveCall,
                                         HDRVCALL hdHeldCall) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessLineSwapHold");
  const KSPTapiLineDevicePtr device = FindLineDeviceByCall(hdActiveCall);
  if (!device) return LINEERR_INVALCALLHANDLE;
  return RunRequest(*this, *device, requestID, "ProcessLineSwapHold", [&](KSPTapiLineDevice& line) {
    return line.LineSwapHold(requestID, hdActiveCall, hdHeldCall);
  });
}

// Redirect, park and call completion are found by their call, so an unknown call is what they
// report.
LONG KSPLineHandler::ProcessLineRedirect(DRV_REQUESTID requestID, HDRVCALL hdCall,
                                         LPCWSTR destination) {
  // The destination is passed on as it came. Unlike ProcessLineUnpark, no digits are taken from it
  // at this level.
  KSPTrace(2, ">>> KSPLineHandler::ProcessLineRedirect");
  const KSPTapiLineDevicePtr device = FindLineDeviceByCall(hdCall);
  if (!device) return LINEERR_INVALCALLHANDLE;
  return RunRequest(*this, *device, requestID, "ProcessLineRedirect", [&](KSPTapiLineDevice& line) {
    return line.LineRedirect(requestID, hdCall, destination);
  });
}

// Takes two addresses for the two park modes of TAPI: a directed park names its destination in
// dirAddress, and an undirected one reports through nonDirAddress where the call was put.
LONG KSPLineHandler::ProcessLinePark(DRV_REQUESTID requestID, HDRVCALL hdCall, DWORD parkMode,
                                     LPCWSTR dirAddress, LPVARSTRING nonDirAddress) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessLinePark");
  const KSPTapiLineDevicePtr device = FindLineDeviceByCall(hdCall);
  if (!device) return LINEERR_INVALCALLHANDLE;
  return RunRequest(*this, *device, requestID, "ProcessLinePark", [&](KSPTapiLineDevice& line) {
    return line.LinePark(requestID, hdCall, parkMode, dirAddress, nonDirAddress);
  });
}

// Works out from the digits what kind of parked call is wanted, since the request itself does not
// say. This happens before the claim, so a bad address does not make the line busy.
LONG KSPLineHandler::ProcessLineUnpark(DRV_REQUESTID requestID, HDRVLINE hdLine, DWORD addressID,
                                       HTAPICALL htCall, LPHDRVCALL lphdCall, LPCWSTR destination) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessLineUnpark");
  const KSPTapiLineDevicePtr device = FindLineDeviceByHandle(hdLine);
  if (!device) return LINEERR_INVALLINEHANDLE;
  // No value means that the text gives no usable address. An empty string is a value and passes
  // this test.
  const std::optional<std::string> digits = KSPAddressDigits(destination);
  if (!digits) return LINEERR_INVALADDRESS;
  // The fallback covers empty digits, digits that belong to no line, and a line that holds no
  // page-park call.
  int kind = kUnparkHeldTrunk;
  if (!digits->empty() && digits->front() == '0') {
    kind = kUnparkOrbit;
  } else if (const KSPTapiLineDevicePtr parker = FindLineDeviceByNumber(*digits)) {
    // The parking line is searched, not the requesting one. Its calls are read at this moment, and
    // the kind is not worked out again later.
    if (HoldsPageParkCall(*parker)) kind = kUnparkPagePark;
  }
  return RunRequest(*this, *device, requestID, "ProcessLineUnpark", [&](KSPTapiLineDevice& line) {
    return line.LineUnpark(requestID, htCall, lphdCall, *digits, kind);
  });
}

// A conference can grow out of an existing call or begin on a line without one. Two new handles go
// back to TAPI, for the conference and for the consultation call.
LONG KSPLineHandler::ProcessLineSetupConference(DRV_REQUESTID requestID, HDRVCALL hdCall,
                                                HDRVLINE hdLine, HTAPICALL htConfCall,
                                                LPHDRVCALL lphdConfCall, HTAPICALL htConsultCall,
                                                LPHDRVCALL lphdConsultCall, DWORD numParties,
                                                const LINECALLPARAMS* callParams) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessLineSetupConference");
  // In TAPI a call handle of 0 means that there is no first call, so the line handle decides. If a
  // call is given, its line is used and hdLine is not looked at.
  const KSPTapiLineDevicePtr device =
      hdCall != 0 ? FindLineDeviceByCall(hdCall) : FindLineDeviceByHandle(hdLine);
  // The error names the handle that was used for the search: the call when one was given,
  // otherwise the line.
  if (!device) return hdCall != 0 ? LINEERR_INVALCALLHANDLE : LINEERR_INVALLINEHANDLE;
  return RunRequest(
      *this, *device, requestID, "ProcessLineSetupConference", [&](KSPTapiLineDevice& line) {
        return line.LineSetupConference(requestID, hdCall, htConfCall, lphdConfCall, htConsultCall,
                                        lphdConsultCall, numParties, callParams);
      });
}

// Opens a consultation call to the next party while the conference exists. The conference call
// finds the line, and an unknown one has its own code, LINEERR_INVALCONFCALLHANDLE.
LONG KSPLineHandler::ProcessLinePrepareAddToConference(DRV_REQUESTID requestID, HDRVCALL hdConfCall,
                                                       HTAPICALL htConsultCall,
                                                       LPHDRVCALL lphdConsultCall,
                                                       const LINECALLPARAMS* callParams) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessLinePrepareAddToConference");
  const KSPTapiLineDevicePtr device = FindLineDeviceByCall(hdConfCall);
  if (!device) return LINEERR_INVALCONFCALLHANDLE;
  return RunRequest(*this, *device, requestID, "ProcessLinePrepareAddToConference",
                    [&](KSPTapiLineDevice& line) {
                      return line.LinePrepareAddToConference(requestID, hdConfCall, htConsultCall,
                                                             lphdConsultCall, callParams);
                    });
}

// Follows the preparation: the consultation call becomes part of the conference. The line comes
// from the conference handle, and hdConsultCall goes on to the device without a lookup.
LONG KSPLineHandler::ProcessLineAddToConference(DRV_REQUESTID requestID, HDRVCALL hdConfCall,
                                                HDRVCALL hdConsultCall) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessLineAddToConference");
  const KSPTapiLineDevicePtr device = FindLineDeviceByCall(hdConfCall);
  if (!device) return LINEERR_INVALCONFCALLHANDLE;
  return RunRequest(*this, *device, requestID, "ProcessLineAddToConference",
                    [&](KSPTapiLineDevice& line) {
                      return line.LineAddToConference(requestID, hdConfCall, hdConsultCall);
                    });
}

// hdCall is the call of the party to be removed, not the conference, yet an unknown one is
// reported with the conference code.
LONG KSPLineHandler::ProcessLineRemoveFromConference(DRV_REQUESTID requestID, HDRVCALL hdCall) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessLineRemoveFromConference");
  const KSPTapiLineDevicePtr device = FindLineDeviceByCall(hdCall);
  if (!device) return LINEERR_INVALCONFCALLHANDLE;
  return RunRequest(
      *this, *device, requestID, "ProcessLineRemoveFromConference",
      [&](KSPTapiLineDevice& line) { return line.LineRemoveFromConference(requestID, hdCall); });
}

// The line is found by its handle because the call to be picked up rings elsewhere. Destination
// and group are both passed on, and choosing between them is left to the device.
LONG KSPLineHandler::ProcessLinePickup(DRV_REQUESTID requestID, HDRVLINE hdLine, DWORD addressID,
                                       HTAPICALL htCall, LPHDRVCALL lphdCall, LPCWSTR destination,
                                       LPCWSTR groupID) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessLinePickup");
  const KSPTapiLineDevicePtr device = FindLineDeviceByHandle(hdLine);
  if (!device) return LINEERR_INVALLINEHANDLE;
  return RunRequest(*this, *device, requestID, "ProcessLinePickup", [&](KSPTapiLineDevice& line) {
    return line.LinePickup(requestID, addressID, htCall, lphdCall, destination, groupID);
  });
}

// Forwarding is a setting of the line and needs no call, so the line handle finds the device. The
// list goes on by pointer and is not examined here.
LONG KSPLineHandler::ProcessLineForward(DRV_REQUESTID requestID, HDRVLINE hdLine,
                                        DWORD allAddresses, DWORD addressID,
                                        const LINEFORWARDLIST* forwardList, DWORD numRingsNoAnswer,
                                        HTAPICALL htConsultCall, LPHDRVCALL lphdConsultCall,
                                        const LINECALLPARAMS* callParams) {
  KSPTrace(2, ">>> KSPLineHandler :ProcessLineForward");
  const KSPTapiLineDevicePtr device = FindLineDeviceByHandle(hdLine);
  if (!device) {
    KSPTrace(0,
             ">>> ERROR REPORT : KSPLineHandler::ProcessLineForward --> Can not find the line "
             "device");
    return LINEERR_INVALLINEHANDLE;
  }
  return RunRequest(*this, *device, requestID, "ProcessLineForward", [&](KSPTapiLineDevice& line) {
    return line.LineForward(requestID, allAddresses, addressID, forwardList, numRingsNoAnswer,
                            htConsultCall, lphdConsultCall, callParams);
  });
}

// The device is given completionID to write to. In TAPI this ID names the waiting call completion
// afterwards, when the original call may be gone.
LONG KSPLineHandler::ProcessLineCompleteCall(DRV_REQUESTID requestID, HDRVCALL hdCall,
                                             LPDWORD completionID, DWORD completionMode,
                                             DWORD messageID) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessLineCompleteCall");
  const KSPTapiLineDevicePtr device = FindLineDeviceByCall(hdCall);
  if (!device) return LINEERR_INVALCALLHANDLE;
  return RunRequest(
      *this, *device, requestID, "ProcessLineCompleteCall", [&](KSPTapiLineDevice& line) {
        return line.LineCompleteCall(requestID, hdCall, completionID, completionMode, messageID);
      });
}

// Cancels by completion ID and finds the device by line, since no call handle is part of this
// request.
LONG KSPLineHandler::ProcessLineUncompleteCall(DRV_REQUESTID requestID, HDRVLINE hdLine,
                                               DWORD completionID) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessLineUncompleteCall");
  const KSPTapiLineDevicePtr device = FindLineDeviceByHandle(hdLine);
  if (!device) return LINEERR_INVALLINEHANDLE;
  return RunRequest(
      *this, *device, requestID, "ProcessLineUncompleteCall",
      [&](KSPTapiLineDevice& line) { return line.LineUncompleteCall(requestID, completionID); });
}

LONG KSPLineHandler::ProcessLineDevSpecific(DRV_REQUESTID requestID, HDRVLINE hdLine,
                                            DWORD addressID, HDRVCALL hdCall, LPVOID params,
                                            DWORD size) {
  KSPTrace(2, ">>> KSPLineHandler:ProcessLineDevSpecific");
  const KSPTapiLineDevicePtr device = FindLineDeviceByHandle(hdLine);
  if (!device) return LINEERR_INVALLINEHANDLE;
  // Address 0 is the one address accepted. The test stands before the claim, because a return
  // after it would leave the line busy with no step to release it.
  if (addressID != 0) return LINEERR_INVALADDRESSID;
  // RunRequest is not used here because it turns a busy line away without calling the device. This
  // request must reach the device in both cases, so the claim is tried by hand.
  if (device->ClaimRequest(requestID)) {
    // With the claim held, this path ends like the other asynchronous requests: done and pending
    // return the request ID, and a failure releases the line.
    return FinishStart(*this, *device, requestID,
                       device->LineDevSpecific(requestID, hdCall, params, size));
  }
  // A busy line still hears the request, whose cancel letter forgets the pending one; any other
  // letter refuses there, and a request that did not refuse cannot hold the line as well.
  return FailureOf(device->LineDevSpecific(requestID, hdCall, params, size));
}

// ---------------------------------------------------------------------------------------------
// Completion by exchange events

int KSPLineHandler::CompleteRequest(KSPReplyCode reply, const std::string& deviceNumber,
                                    const std::string& otherNumber) {
  // Takes numbers because exchange events name the parties that way. It finds both and hands over
  // to the overload below, which runs the step.
  const KSPTapiLineDevicePtr device = FindLineDeviceByNumber(deviceNumber);
  // Testing for a waiting step here saves the search for the other party when nothing would use
  // it. An empty deviceNumber that matches no line ends here too.
  if (!device || !device->HasArmedStep()) return 0;
  // Only the other party's type code is wanted: a plain number reads it from the index.
  if (const int index = KSPIndexedNumber(otherNumber)) {
    // "201" gives index 201 and takes this path. "0201", "20123" or a text with letters gives 0
    // and goes through the full lookup below.
    DWORD typeCode = 0;
    // If the index holds no type code, the status keeps the value it had, and the step runs all
    // the same.
    if (m_DeviceList.TypeCodeByIndex(index, &typeCode))
      device->UpdateStatus([&](KSPStationStatus& s) { s.m_dwOtherTypeCode = typeCode; });
    // The null pointer keeps the overload from setting the type code again. The number itself
    // still goes to the step.
    return CompleteRequest(reply, device, nullptr, otherNumber);
  }
  // The temporary pointer from the lookup lives until this whole call has returned, so the raw
  // pointer taken from it stays valid while the step runs. An unknown number gives null and leaves
  // the type code unchanged.
  return CompleteRequest(reply, device, FindLineDeviceByNumber(otherNumber).get(), otherNumber);
}

// Runs the line's waiting step for one exchange event and, when the step ends, completes the
// request behind it. It returns 1 if a step took the event, even if that step goes on waiting, and
// 0 if none was there.
int KSPLineHandler::CompleteRequest(KSPReplyCode reply, const KSPTapiLineDevicePtr& device,
                                    const KSPTapiLineDevice* other,
                                    const std::string& otherNumber) {
  // Most events find no step waiting: then neither the type code (only steps read it) nor the
  // step needs the line's locks.
  if (!device || !device->HasArmedStep()) return 0;
  // This must come before the step runs, as the step reads the type code from the status.
  if (other)
    device->UpdateStatus([&](KSPStationStatus& s) { s.m_dwOtherTypeCode = other->GetTypeCode(); });
  // Stays 0 if the step names no request, and then nothing is completed further down.
  DRV_REQUESTID servedRequestID = 0;
  const KSPStepResult result = device->RunPendingStep(reply, otherNumber, &servedRequestID);
  // The earlier test is no guarantee: another thread can take the step in between, and then this
  // event has found nothing to do.
  if (result == KSP_STEP_NO_PENDING) return 0;
  // The step is not finished yet. The request keeps its line and gets no completion, while the
  // event counts as used.
  if (result == KSP_STEP_KEEP_WAITING) return 1;
  // Only the thread that forgets the request reports it, so a request completes once. A
  // continuation reports only the request it was armed for: one that outlived its request (done,
  // failed or cancelled) must not answer for the line's next one.
  if (servedRequestID != 0 && device->ReleaseRequest(servedRequestID)) {
    // The request was already answered with its ID, so a failure can reach TAPI only through the
    // completion. FailureOf keeps a step code of 0 or above from being reported as a result.
    Complete(servedRequestID, result == KSP_STEP_DONE ? 0 : FailureOf(result));
  }
  // The event was used even if the request had been released elsewhere and nothing was reported
  // here.
  return 1;
}
