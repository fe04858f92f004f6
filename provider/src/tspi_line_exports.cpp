// The line requests of TAPI, each handed unchanged to the line handler's routing.
#include "provider/line_handler.h"
#include "tapi/tspi.h"

namespace {

// Each export below goes through this one instance, so the handles that one request gives out come
// back to the same handler in later requests.
KSPLineHandler& Handler() { return KSPLineHandler::Instance(); }

}  // namespace

extern "C" {

// As with TAPI's other variable-length structures, the caller sets dwTotalSize beforehand; whoever
// fills the structure must stay within it and report the room wanted in dwNeededSize. The data
// goes back through the pointer, so the LONG carries only zero or a negative error.
LONG TSPI_lineGetDevCaps(DWORD dwDeviceID, DWORD dwTSPIVersion, DWORD dwExtVersion,
                         LPLINEDEVCAPS lpLineDevCaps) {
  return Handler().ProcessLineGetDevCaps(dwDeviceID, dwTSPIVersion, dwExtVersion, lpLineDevCaps);
}

// Capabilities here belong to one address of the device, hence the second index; address IDs count
// from 0.
LONG TSPI_lineGetAddressCaps(DWORD dwDeviceID, DWORD dwAddressID, DWORD dwTSPIVersion,
                             DWORD dwExtVersion, LPLINEADDRESSCAPS lpAddressCaps) {
  return Handler().ProcessLineGetAddressCaps(dwDeviceID, dwAddressID, dwTSPIVersion, dwExtVersion,
                                             lpAddressCaps);
}

LONG TSPI_lineGetDevConfig(DWORD dwDeviceID, LPVARSTRING lpDeviceConfig, LPCWSTR lpszDeviceClass) {
  return Handler().ProcessLineGetDevConfig(dwDeviceID, lpDeviceConfig, lpszDeviceClass);
}

LONG TSPI_lineGetExtensionID(DWORD dwDeviceID, DWORD dwTSPIVersion,
                             LPLINEEXTENSIONID lpExtensionID) {
  return Handler().ProcessLineGetExtensionID(dwDeviceID, dwTSPIVersion, lpExtensionID);
}

LONG TSPI_lineGetIcon(DWORD dwDeviceID, LPCWSTR lpszDeviceClass, LPHICON lphIcon) {
  return Handler().ProcessLineGetIcon(dwDeviceID, lpszDeviceClass, lphIcon);
}

// Two handles change hands: htLine is TAPI's name for the line and must accompany events sent to
// lpfnEventProc, while the provider's own handle goes out through lphdLine and returns as hdLine
// in later requests. There is no request ID, so that handle must be in place on return.
LONG TSPI_lineOpen(DWORD dwDeviceID, HTAPILINE htLine, LPHDRVLINE lphdLine, DWORD dwTSPIVersion,
                   LINEEVENT lpfnEventProc) {
  return Handler().ProcessLineOpen(dwDeviceID, htLine, lphdLine, dwTSPIVersion, lpfnEventProc);
}

// Ends the life of the handle that TSPI_lineOpen gave out.
LONG TSPI_lineClose(HDRVLINE hdLine) { return Handler().ProcessLineClose(hdLine); }

// dwSelect tells whether the line, the address or the call identifies the device, so the other
// arguments need not be meaningful. hTargetProcess is not passed on, so the handler's answer
// cannot depend on it.
LONG TSPI_lineGetID(HDRVLINE hdLine, DWORD dwAddressID, HDRVCALL hdCall, DWORD dwSelect,
                    LPVARSTRING lpDeviceID, LPCWSTR lpszDeviceClass, HANDLE hTargetProcess) {
  return Handler().ProcessLineGetID(hdLine, dwAddressID, hdCall, dwSelect, lpDeviceID,
                                    lpszDeviceClass);
}

LONG TSPI_lineGetLineDevStatus(HDRVLINE hdLine, LPLINEDEVSTATUS lpLineDevStatus) {
  return Handler().ProcessLineGetLineDevStatus(hdLine, lpLineDevStatus);
}

LONG TSPI_lineGetAddressStatus(HDRVLINE hdLine, DWORD dwAddressID,
                               LPLINEADDRESSSTATUS lpAddressStatus) {
  return Handler().ProcessLineGetAddressStatus(hdLine, dwAddressID, lpAddressStatus);
}

// The address text is input and the ID is output: lpsAddress is read in the format that
// dwAddressMode names, and the matching index goes out through lpdwAddressID.
LONG TSPI_lineGetAddressID(HDRVLINE hdLine, LPDWORD lpdwAddressID, DWORD dwAddressMode,
                           LPCWSTR lpsAddress, DWORD dwSize) {
  return Handler().ProcessLineGetAddressID(hdLine, lpdwAddressID, dwAddressMode, lpsAddress,
                                           dwSize);
}

LONG TSPI_lineGetNumAddressIDs(HDRVLINE hdLine, LPDWORD lpdwNumAddressIDs) {
  return Handler().ProcessLineGetNumAddressIDs(hdLine, lpdwNumAddressIDs);
}

// Both masks name state changes that TAPI wants reported to the event procedure given at open, the
// first for the line and the second for its addresses.
LONG TSPI_lineSetStatusMessages(HDRVLINE hdLine, DWORD dwLineStates, DWORD dwAddressStates) {
  return Handler().ProcessLineSetStatusMessages(hdLine, dwLineStates, dwAddressStates);
}

LONG TSPI_lineSetDefaultMediaDetection(HDRVLINE hdLine, DWORD dwMediaModes) {
  return Handler().ProcessLineSetDefaultMediaDetection(hdLine, dwMediaModes);
}

// Unlike the default form above, this depends on whether the line can support the modes together
// with lpCallParams, so the handler needs both.
LONG TSPI_lineConditionalMediaDetection(HDRVLINE hdLine, DWORD dwMediaModes,
                                        const LINECALLPARAMS* lpCallParams) {
  return Handler().ProcessLineConditionalMediaDetection(hdLine, dwMediaModes, lpCallParams);
}

LONG TSPI_lineGetCallInfo(HDRVCALL hdCall, LPLINECALLINFO lpCallInfo) {
  return Handler().ProcessLineGetCallInfo(hdCall, lpCallInfo);
}

LONG TSPI_lineGetCallStatus(HDRVCALL hdCall, LPLINECALLSTATUS lpCallStatus) {
  return Handler().ProcessLineGetCallStatus(hdCall, lpCallStatus);
}

LONG TSPI_lineGetCallAddressID(HDRVCALL hdCall, LPDWORD lpdwAddressID) {
  return Handler().ProcessLineGetCallAddressID(hdCall, lpdwAddressID);
}

// A request ID marks work that may finish after the return. An accepted request returns that same
// ID and its outcome follows through TAPI's completion callback; a request refused at once returns
// a negative error instead. The same holds for the other exports that take a DRV_REQUESTID.
LONG TSPI_lineSetCallData(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, LPVOID lpCallData,
                          DWORD dwSize) {
  return Handler().ProcessLineSetCallData(dwRequestID, hdCall, lpCallData, dwSize);
}

// Only the bearer mode goes on; the rate range and dial parameters stop here, so two requests that
// differ only in those look the same to the handler.
LONG TSPI_lineSetCallParams(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, DWORD dwBearerMode,
                            DWORD dwMinRate, DWORD dwMaxRate, const LINEDIALPARAMS* lpDialParams) {
  return Handler().ProcessLineSetCallParams(dwRequestID, hdCall, dwBearerMode);
}

// Has no request ID, unlike TSPI_lineSetCallData, so the return value alone has to settle success
// or failure.
LONG TSPI_lineSetAppSpecific(HDRVCALL hdCall, DWORD dwAppSpecific) {
  return Handler().ProcessLineSetAppSpecific(hdCall, dwAppSpecific);
}

LONG TSPI_lineSetMediaMode(HDRVCALL hdCall, DWORD dwMediaMode) {
  return Handler().ProcessLineSetMediaMode(hdCall, dwMediaMode);
}

// Releases the provider's handle to the call, which is a separate matter from hanging up;
// TSPI_lineDrop is the request that disconnects.
LONG TSPI_lineCloseCall(HDRVCALL hdCall) { return Handler().ProcessLineCloseCall(hdCall); }

// The new call's handle goes out through lphdCall, and htCall is the name TAPI expects in events
// about it. The country code and call parameters are not passed on, so the handler works from the
// destination text alone, whatever media or bearer mode the caller asked for.
LONG TSPI_lineMakeCall(DRV_REQUESTID dwRequestID, HDRVLINE hdLine, HTAPICALL htCall,
                       LPHDRVCALL lphdCall, LPCWSTR lpszDestAddress, DWORD dwCountryCode,
                       const LINECALLPARAMS* lpCallParams) {
  return Handler().ProcessLineMakeCall(dwRequestID, hdLine, htCall, lphdCall, lpszDestAddress);
}

// Dials on a call that already exists, so it takes hdCall and hands out no new handle. The country
// code is not passed on.
LONG TSPI_lineDial(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, LPCWSTR lpszDestAddress,
                   DWORD dwCountryCode) {
  return Handler().ProcessLineDial(dwRequestID, hdCall, lpszDestAddress);
}

// The user-to-user data and its length are left out here, and in TSPI_lineDrop too, so the handler
// learns only which call is meant.
LONG TSPI_lineAnswer(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, LPCSTR lpsUserUserInfo,
                     DWORD dwSize) {
  return Handler().ProcessLineAnswer(dwRequestID, hdCall);
}

LONG TSPI_lineDrop(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, LPCSTR lpsUserUserInfo,
                   DWORD dwSize) {
  return Handler().ProcessLineDrop(dwRequestID, hdCall);
}

LONG TSPI_lineHold(DRV_REQUESTID dwRequestID, HDRVCALL hdCall) {
  return Handler().ProcessLineHold(dwRequestID, hdCall);
}

LONG TSPI_lineUnhold(DRV_REQUESTID dwRequestID, HDRVCALL hdCall) {
  return Handler().ProcessLineUnhold(dwRequestID, hdCall);
}

// Starts a second call for consultation while hdCall stays the one to be transferred. The new
// handle goes out through lphdConsultCall, and TSPI_lineCompleteTransfer later takes both.
LONG TSPI_lineSetupTransfer(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, HTAPICALL htConsultCall,
                            LPHDRVCALL lphdConsultCall, const LINECALLPARAMS* lpCallParams) {
  return Handler().ProcessLineSetupTransfer(dwRequestID, hdCall, htConsultCall, lphdConsultCall,
                                            lpCallParams);
}

// The transfer mode decides whether the two calls are simply joined or become a three-way
// conference; htConfCall and lphdConfCall matter only for the conference.
LONG TSPI_lineCompleteTransfer(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, HDRVCALL hdConsultCall,
                               HTAPICALL htConfCall, LPHDRVCALL lphdConfCall,
                               DWORD dwTransferMode) {
  return Handler().ProcessLineCompleteTransfer(dwRequestID, hdCall, hdConsultCall, htConfCall,
                                               lphdConfCall, dwTransferMode);
}

// Needs no consultation call: this one request replaces the setup and complete pair above. The
// country code is not passed on.
LONG TSPI_lineBlindTransfer(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, LPCWSTR lpszDestAddress,
                            DWORD dwCountryCode) {
  return Handler().ProcessLineBlindTransfer(dwRequestID, hdCall, lpszDestAddress);
}

// Both handles have the same type, so the compiler cannot catch an exchange: the active call comes
// first, the held one second.
LONG TSPI_lineSwapHold(DRV_REQUESTID dwRequestID, HDRVCALL hdActiveCall, HDRVCALL hdHeldCall) {
  return Handler().ProcessLineSwapHold(dwRequestID, hdActiveCall, hdHeldCall);
}

// Same arguments as a blind transfer, but meant for a call still being offered rather than one
// already connected.
LONG TSPI_lineRedirect(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, LPCWSTR lpszDestAddress,
                       DWORD dwCountryCode) {
  return Handler().ProcessLineRedirect(dwRequestID, hdCall, lpszDestAddress);
}

// The park mode decides which address is used: directed parking reads lpszDirAddress, while
// non-directed parking writes the chosen place to lpNonDirAddress.
LONG TSPI_linePark(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, DWORD dwParkMode,
                   LPCWSTR lpszDirAddress, LPVARSTRING lpNonDirAddress) {
  return Handler().ProcessLinePark(dwRequestID, hdCall, dwParkMode, lpszDirAddress,
                                   lpNonDirAddress);
}

// Retrieving a parked call creates a new call handle, so the request names a line and address
// instead of an existing call.
LONG TSPI_lineUnpark(DRV_REQUESTID dwRequestID, HDRVLINE hdLine, DWORD dwAddressID,
                     HTAPICALL htCall, LPHDRVCALL lphdCall, LPCWSTR lpszDestAddress) {
  return Handler().ProcessLineUnpark(dwRequestID, hdLine, dwAddressID, htCall, lphdCall,
                                     lpszDestAddress);
}

// Two handle pairs travel together, one for the conference and one for the consultation call.
// Their types match, so keep their order. hdCall may be null when the conference starts without a
// call, and hdLine then tells where to create it.
LONG TSPI_lineSetupConference(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, HDRVLINE hdLine,
                              HTAPICALL htConfCall, LPHDRVCALL lphdConfCall,
                              HTAPICALL htConsultCall, LPHDRVCALL lphdConsultCall,
                              DWORD dwNumParties, const LINECALLPARAMS* lpCallParams) {
  return Handler().ProcessLineSetupConference(dwRequestID, hdCall, hdLine, htConfCall, lphdConfCall,
                                              htConsultCall, lphdConsultCall, dwNumParties,
                                              lpCallParams);
}

// Only a consultation call is created here, since the conference already exists;
// TSPI_lineAddToConference then takes both handles, conference first.
LONG TSPI_linePrepareAddToConference(DRV_REQUESTID dwRequestID, HDRVCALL hdConfCall,
                                     HTAPICALL htConsultCall, LPHDRVCALL lphdConsultCall,
                                     const LINECALLPARAMS* lpCallParams) {
  return Handler().ProcessLinePrepareAddToConference(dwRequestID, hdConfCall, htConsultCall,
                                                     lphdConsultCall, lpCallParams);
}

LONG TSPI_lineAddToConference(DRV_REQUESTID dwRequestID, HDRVCALL hdConfCall,
                              HDRVCALL hdConsultCall) {
  return Handler().ProcessLineAddToConference(dwRequestID, hdConfCall, hdConsultCall);
}

LONG TSPI_lineRemoveFromConference(DRV_REQUESTID dwRequestID, HDRVCALL hdCall) {
  return Handler().ProcessLineRemoveFromConference(dwRequestID, hdCall);
}

LONG TSPI_linePickup(DRV_REQUESTID dwRequestID, HDRVLINE hdLine, DWORD dwAddressID,
                     HTAPICALL htCall, LPHDRVCALL lphdCall, LPCWSTR lpszDestAddress,
                     LPCWSTR lpszGroupID) {
  return Handler().ProcessLinePickup(dwRequestID, hdLine, dwAddressID, htCall, lphdCall,
                                     lpszDestAddress, lpszGroupID);
}

// A nonzero bAllAddresses makes dwAddressID irrelevant. A null lpForwardList is a valid request to
// cancel forwarding, so it has to reach the handler as it is.
LONG TSPI_lineForward(DRV_REQUESTID dwRequestID, HDRVLINE hdLine, DWORD bAllAddresses,
                      DWORD dwAddressID, const LINEFORWARDLIST* lpForwardList,
                      DWORD dwNumRingsNoAnswer, HTAPICALL htConsultCall, LPHDRVCALL lphdConsultCall,
                      const LINECALLPARAMS* lpCallParams) {
  return Handler().ProcessLineForward(dwRequestID, hdLine, bAllAddresses, dwAddressID,
                                      lpForwardList, dwNumRingsNoAnswer, htConsultCall,
                                      lphdConsultCall, lpCallParams);
}

// The ID written to lpdwCompletionID is what TSPI_lineUncompleteCall later takes to cancel the
// request.
LONG TSPI_lineCompleteCall(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, LPDWORD lpdwCompletionID,
                           DWORD dwCompletionMode, DWORD dwMessageID) {
  return Handler().ProcessLineCompleteCall(dwRequestID, hdCall, lpdwCompletionID, dwCompletionMode,
                                           dwMessageID);
}

LONG TSPI_lineUncompleteCall(DRV_REQUESTID dwRequestID, HDRVLINE hdLine, DWORD dwCompletionID) {
  return Handler().ProcessLineUncompleteCall(dwRequestID, hdLine, dwCompletionID);
}

// Without a request ID, the return value says only whether generation could start. dwEndToEndID is
// not passed on to the handler.
LONG TSPI_lineGenerateDigits(HDRVCALL hdCall, DWORD dwEndToEndID, DWORD dwDigitMode,
                             LPCWSTR lpszDigits, DWORD dwDuration) {
  return Handler().ProcessLineGenerateDigits(hdCall, dwDigitMode, lpszDigits, dwDuration);
}

// The layout of lpParams is private to the application and the provider, so only its size in bytes
// travels with it.
LONG TSPI_lineDevSpecific(DRV_REQUESTID dwRequestID, HDRVLINE hdLine, DWORD dwAddressID,
                          HDRVCALL hdCall, LPVOID lpParams, DWORD dwSize) {
  return Handler().ProcessLineDevSpecific(dwRequestID, hdLine, dwAddressID, hdCall, lpParams,
                                          dwSize);
}

}  // extern "C"
