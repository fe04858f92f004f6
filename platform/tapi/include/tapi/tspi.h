/*
 * Both sides hold their own handle for one line or call: the service passes its HTAPI value in,
 * the provider hands its HDRV value back, and from then on requests carry the HDRV value and
 * events the HTAPI value. A function that takes a DRV_REQUESTID first is asynchronous and ends
 * through the completion procedure given to TSPI_providerInit; the others answer by their return
 * value, though some report later progress as line events. A provider goes through version
 * negotiation, device enumeration and TSPI_providerInit before its lines are opened, and
 * TSPI_providerShutdown comes last.
 */
#pragma once
// The telephony service provider interface: the TSPI_ and TUISPI_ entry points a provider
// library exports (extern "C", resolved by name with dlsym), the handle types and the callbacks
// through which the provider reports events, completions and new lines. Texts passed to and
// written by a provider are UTF-16 (WCHAR).
#include "tapi/tapi.h"

// Handles exchanged with a provider are 32-bit values, never object addresses.
using HDRVLINE = DWORD;
using HTAPILINE = DWORD;
using HDRVCALL = DWORD;
using HTAPICALL = DWORD;
using HDRVPHONE = DWORD;
using HTAPIPHONE = DWORD;
using HPROVIDER = DWORD;
using DRV_REQUESTID = DWORD;
using LPHDRVLINE = HDRVLINE*;
using LPHDRVCALL = HDRVCALL*;
using LPHTAPICALL = HTAPICALL*;

// Line events: (htLine, htCall, message, parameters). For LINE_NEWCALL dwParam1 is the
// provider's hdCall and dwParam2 an LPHTAPICALL where the service writes its htCall before the
// callback returns. The line-create procedure given to TSPI_providerEnumDevices has the same
// form and is called with (0, 0, LINE_CREATE, hProvider, temporary device id, 0).
using LINEEVENT = void (*)(HTAPILINE htLine, HTAPICALL htCall, DWORD dwMsg, DWORD_PTR dwParam1,
                           DWORD_PTR dwParam2, DWORD_PTR dwParam3);
using PHONEEVENT = void (*)(HTAPIPHONE htPhone, DWORD dwMsg, DWORD_PTR dwParam1, DWORD_PTR dwParam2,
                            DWORD_PTR dwParam3);
// Completion of an asynchronous request: 0 for success or a LINEERR_ code.
using ASYNC_COMPLETION = void (*)(DRV_REQUESTID dwRequestID, LONG lResult);
// Passed to the TUISPI_ functions; lets a provider's dialog talk to its service side.
using TUISPIDLLCALLBACK = LONG (*)(DWORD_PTR dwObjectID, DWORD dwObjectType, LPVOID lpParams,
                                   DWORD dwSize);

// Messages a provider sends that do not reach applications as they stand.
inline constexpr DWORD LINE_NEWCALL = 500;
// Device-specific events of a call rather than of the line. Applications see them as
// LINE_DEVSPECIFIC and LINE_DEVSPECIFICFEATURE with the call's handle.
inline constexpr DWORD LINE_CALLDEVSPECIFIC = 501;
inline constexpr DWORD LINE_CALLDEVSPECIFICFEATURE = 502;
// The provider's service side uses this pair to have a dialog started in an application's process
// and then to send data to that dialog.
inline constexpr DWORD LINE_CREATEDIALOGINSTANCE = 503;
inline constexpr DWORD LINE_SENDDIALOGINSTANCEDATA = 504;

// These values go in dwObjectType of TUISPIDLLCALLBACK and decide how dwObjectID is read: as a
// line device id, a phone device id, a permanent provider id or a dialog instance.
inline constexpr DWORD TUISPIDLL_OBJECT_LINEID = 1;
inline constexpr DWORD TUISPIDLL_OBJECT_PHONEID = 2;
inline constexpr DWORD TUISPIDLL_OBJECT_PROVIDERID = 3;
inline constexpr DWORD TUISPIDLL_OBJECT_DIALOGINSTANCE = 4;

// Set by the provider through lpdwTSPIOptions in TSPI_providerInit. It asks the service to make
// one call into the provider at a time.
inline constexpr DWORD LINETSPIOPTION_NONREENTRANT = 0x00000001;

// One tone to listen for: up to three frequencies in hertz, where 0 means that component is unused
// and three zeros stand for silence. dwDuration is in milliseconds, and dwAppSpecific comes back
// in the event so that the receiver can tell which entry matched.
struct LINEMONITORTONE {
  DWORD dwAppSpecific;
  DWORD dwDuration;
  DWORD dwFrequency1;
  DWORD dwFrequency2;
  DWORD dwFrequency3;
};
using LPLINEMONITORTONE = LINEMONITORTONE*;

// One component of a custom tone, with the cadence in milliseconds: 440, 500, 500 sounds 440 Hz
// for half a second, then pauses for half a second, and repeats.
struct LINEGENERATETONE {
  DWORD dwFrequency;
  DWORD dwCadenceOn;
  DWORD dwCadenceOff;
  DWORD dwVolume;
};
using LPLINEGENERATETONE = LINEGENERATETONE*;

extern "C" {

// Provider start and stop.
LONG TSPI_lineNegotiateTSPIVersion(DWORD dwDeviceID, DWORD dwLowVersion, DWORD dwHighVersion,
                                   LPDWORD lpdwTSPIVersion);
// Runs before TSPI_providerInit, which gets the counts reported here. Keep hProvider: it
// identifies the provider when a line is announced later with LINE_CREATE.
LONG TSPI_providerEnumDevices(DWORD dwPermanentProviderID, LPDWORD lpdwNumLines,
                              LPDWORD lpdwNumPhones, HPROVIDER hProvider,
                              LINEEVENT lpfnLineCreateProc, PHONEEVENT lpfnPhoneCreateProc);
// The provider's devices take consecutive ids from the base: with a base of 4 and 3 lines they are
// 4, 5 and 6. The counts are DWORD_PTR here but DWORD in TSPI_providerEnumDevices, so their widths
// differ on a 64-bit build.
LONG TSPI_providerInit(DWORD dwTSPIVersion, DWORD dwPermanentProviderID, DWORD dwLineDeviceIDBase,
                       DWORD dwPhoneDeviceIDBase, DWORD_PTR dwNumLines, DWORD_PTR dwNumPhones,
                       ASYNC_COMPLETION lpfnCompletionProc, LPDWORD lpdwTSPIOptions);
LONG TSPI_providerShutdown(DWORD dwTSPIVersion, DWORD dwPermanentProviderID);
// Second half of adding a line at run time: dwTempID is the temporary id the provider sent with
// LINE_CREATE, and dwDeviceID is the id to use from now on.
LONG TSPI_providerCreateLineDevice(DWORD_PTR dwTempID, DWORD dwDeviceID);
LONG TSPI_providerUIIdentify(LPWSTR lpszUIDLLName);
// This function and the next two get no callback, unlike their TUISPI_ counterparts.
LONG TSPI_providerInstall(HWND hwndOwner, DWORD dwPermanentProviderID);
LONG TSPI_providerRemove(HWND hwndOwner, DWORD dwPermanentProviderID);
LONG TSPI_providerConfig(HWND hwndOwner, DWORD dwPermanentProviderID);

// Dialogs, run in the client's process.
LONG TUISPI_providerInstall(TUISPIDLLCALLBACK lpfnUIDLLCallback, HWND hwndOwner,
                            DWORD dwPermanentProviderID);
// The service side's globals do not exist in the client's process, so a dialog has to reach that
// state through lpfnUIDLLCallback.
LONG TUISPI_providerConfig(TUISPIDLLCALLBACK lpfnUIDLLCallback, HWND hwndOwner,
                           DWORD dwPermanentProviderID);
LONG TUISPI_providerRemove(TUISPIDLLCALLBACK lpfnUIDLLCallback, HWND hwndOwner,
                           DWORD dwPermanentProviderID);

// Line devices.
LONG TSPI_lineNegotiateExtVersion(DWORD dwDeviceID, DWORD dwTSPIVersion, DWORD dwLowVersion,
                                  DWORD dwHighVersion, LPDWORD lpdwExtVersion);
// Applies to an open line, after TSPI_lineNegotiateExtVersion has settled the version; 0 ends the
// use of extensions.
LONG TSPI_lineSelectExtVersion(HDRVLINE hdLine, DWORD dwExtVersion);
// The caller sets dwTotalSize, and the provider must not write beyond it. If 1000 bytes are given
// and 1400 are needed, the provider fills what fits, sets dwNeededSize to 1400 and still succeeds,
// so the caller can ask again. The other variable-size structures here follow the same rule.
LONG TSPI_lineGetDevCaps(DWORD dwDeviceID, DWORD dwTSPIVersion, DWORD dwExtVersion,
                         LPLINEDEVCAPS lpLineDevCaps);
LONG TSPI_lineGetAddressCaps(DWORD dwDeviceID, DWORD dwAddressID, DWORD dwTSPIVersion,
                             DWORD dwExtVersion, LPLINEADDRESSCAPS lpAddressCaps);
LONG TSPI_lineGetDevConfig(DWORD dwDeviceID, LPVARSTRING lpDeviceConfig, LPCWSTR lpszDeviceClass);
// Takes back a block obtained from TSPI_lineGetDevConfig for the same device class. Its layout is
// the provider's own.
LONG TSPI_lineSetDevConfig(DWORD dwDeviceID, LPVOID lpDeviceConfig, DWORD dwSize,
                           LPCWSTR lpszDeviceClass);
LONG TSPI_lineGetExtensionID(DWORD dwDeviceID, DWORD dwTSPIVersion,
                             LPLINEEXTENSIONID lpExtensionID);
LONG TSPI_lineGetIcon(DWORD dwDeviceID, LPCWSTR lpszDeviceClass, LPHICON lphIcon);
// The provider must keep htLine, because its events for this line have to carry it, and must store
// its own handle in lphdLine before it returns success.
LONG TSPI_lineOpen(DWORD dwDeviceID, HTAPILINE htLine, LPHDRVLINE lphdLine, DWORD dwTSPIVersion,
                   LINEEVENT lpfnEventProc);
// Requests still pending on the line have to be completed before this returns, and htLine must not
// appear in events afterwards.
LONG TSPI_lineClose(HDRVLINE hdLine);
// dwSelect decides which of hdLine, dwAddressID and hdCall is used. hTargetProcess is the process
// in which a returned handle must be valid.
LONG TSPI_lineGetID(HDRVLINE hdLine, DWORD dwAddressID, HDRVCALL hdCall, DWORD dwSelect,
                    LPVARSTRING lpDeviceID, LPCWSTR lpszDeviceClass, HANDLE hTargetProcess);
LONG TSPI_lineGetLineDevStatus(HDRVLINE hdLine, LPLINEDEVSTATUS lpLineDevStatus);
LONG TSPI_lineSetLineDevStatus(DRV_REQUESTID dwRequestID, HDRVLINE hdLine, DWORD dwStatusToChange,
                               DWORD fStatus);
LONG TSPI_lineGetAddressStatus(HDRVLINE hdLine, DWORD dwAddressID,
                               LPLINEADDRESSSTATUS lpAddressStatus);
// dwSize bounds lpsAddress, so do not rely on a terminating null.
LONG TSPI_lineGetAddressID(HDRVLINE hdLine, LPDWORD lpdwAddressID, DWORD dwAddressMode,
                           LPCWSTR lpsAddress, DWORD dwSize);
LONG TSPI_lineGetNumAddressIDs(HDRVLINE hdLine, LPDWORD lpdwNumAddressIDs);
LONG TSPI_lineSetStatusMessages(HDRVLINE hdLine, DWORD dwLineStates, DWORD dwAddressStates);
LONG TSPI_lineSetDefaultMediaDetection(HDRVLINE hdLine, DWORD dwMediaModes);
// Asks whether these media modes could be detected together with the given call parameters; it
// changes no setting.
LONG TSPI_lineConditionalMediaDetection(HDRVLINE hdLine, DWORD dwMediaModes,
                                        const LINECALLPARAMS* lpCallParams);
LONG TSPI_lineSetCurrentLocation(DWORD dwLocation);

// Calls.
LONG TSPI_lineGetCallInfo(HDRVCALL hdCall, LPLINECALLINFO lpCallInfo);
LONG TSPI_lineGetCallStatus(HDRVCALL hdCall, LPLINECALLSTATUS lpCallStatus);
LONG TSPI_lineGetCallAddressID(HDRVCALL hdCall, LPDWORD lpdwAddressID);
LONG TSPI_lineSetCallData(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, LPVOID lpCallData,
                          DWORD dwSize);
LONG TSPI_lineSetCallParams(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, DWORD dwBearerMode,
                            DWORD dwMinRate, DWORD dwMaxRate, const LINEDIALPARAMS* lpDialParams);
LONG TSPI_lineSetAppSpecific(HDRVCALL hdCall, DWORD dwAppSpecific);
LONG TSPI_lineSetMediaMode(HDRVCALL hdCall, DWORD dwMediaMode);
// Frees the call's handle, which TSPI_lineDrop does not do: a dropped call goes idle but stays
// known until it is closed here.
LONG TSPI_lineCloseCall(HDRVCALL hdCall);
// The pattern for asynchronous requests: for request 17 the provider returns 17 and later calls
// the completion procedure with (17, 0) or (17, error). If it returns an error at once, no
// completion may follow. The new call's handle must be in lphdCall before success is reported.
LONG TSPI_lineMakeCall(DRV_REQUESTID dwRequestID, HDRVLINE hdLine, HTAPICALL htCall,
                       LPHDRVCALL lphdCall, LPCWSTR lpszDestAddress, DWORD dwCountryCode,
                       const LINECALLPARAMS* lpCallParams);
LONG TSPI_lineDial(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, LPCWSTR lpszDestAddress,
                   DWORD dwCountryCode);
// The user-user data is raw bytes counted by dwSize, not UTF-16 text, and may contain zeros.
LONG TSPI_lineAnswer(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, LPCSTR lpsUserUserInfo,
                     DWORD dwSize);
LONG TSPI_lineAccept(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, LPCSTR lpsUserUserInfo,
                     DWORD dwSize);
LONG TSPI_lineDrop(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, LPCSTR lpsUserUserInfo,
                   DWORD dwSize);
LONG TSPI_lineHold(DRV_REQUESTID dwRequestID, HDRVCALL hdCall);
LONG TSPI_lineUnhold(DRV_REQUESTID dwRequestID, HDRVCALL hdCall);
// Creates a consultation call while hdCall waits on hold; TSPI_lineCompleteTransfer later takes
// both.
LONG TSPI_lineSetupTransfer(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, HTAPICALL htConsultCall,
                            LPHDRVCALL lphdConsultCall, const LINECALLPARAMS* lpCallParams);
// htConfCall and lphdConfCall matter when dwTransferMode asks for a three-way conference; a plain
// transfer creates no new call.
LONG TSPI_lineCompleteTransfer(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, HDRVCALL hdConsultCall,
                               HTAPICALL htConfCall, LPHDRVCALL lphdConfCall, DWORD dwTransferMode);
LONG TSPI_lineBlindTransfer(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, LPCWSTR lpszDestAddress,
                            DWORD dwCountryCode);
LONG TSPI_lineSwapHold(DRV_REQUESTID dwRequestID, HDRVCALL hdActiveCall, HDRVCALL hdHeldCall);
LONG TSPI_lineRedirect(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, LPCWSTR lpszDestAddress,
                       DWORD dwCountryCode);
// Directed parking reads lpszDirAddress. Non-directed parking writes the chosen address to
// lpNonDirAddress, which therefore has to stay valid until completion.
LONG TSPI_linePark(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, DWORD dwParkMode,
                   LPCWSTR lpszDirAddress, LPVARSTRING lpNonDirAddress);
LONG TSPI_lineUnpark(DRV_REQUESTID dwRequestID, HDRVLINE hdLine, DWORD dwAddressID,
                     HTAPICALL htCall, LPHDRVCALL lphdCall, LPCWSTR lpszDestAddress);
// Can create two calls at once, the conference and a first consultation call. Without an existing
// hdCall, hdLine says where to create them.
LONG TSPI_lineSetupConference(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, HDRVLINE hdLine,
                              HTAPICALL htConfCall, LPHDRVCALL lphdConfCall,
                              HTAPICALL htConsultCall, LPHDRVCALL lphdConsultCall,
                              DWORD dwNumParties, const LINECALLPARAMS* lpCallParams);
LONG TSPI_linePrepareAddToConference(DRV_REQUESTID dwRequestID, HDRVCALL hdConfCall,
                                     HTAPICALL htConsultCall, LPHDRVCALL lphdConsultCall,
                                     const LINECALLPARAMS* lpCallParams);
// Joins a consultation call, such as one from TSPI_linePrepareAddToConference, to the conference.
LONG TSPI_lineAddToConference(DRV_REQUESTID dwRequestID, HDRVCALL hdConfCall,
                              HDRVCALL hdConsultCall);
LONG TSPI_lineRemoveFromConference(DRV_REQUESTID dwRequestID, HDRVCALL hdCall);
LONG TSPI_linePickup(DRV_REQUESTID dwRequestID, HDRVLINE hdLine, DWORD dwAddressID,
                     HTAPICALL htCall, LPHDRVCALL lphdCall, LPCWSTR lpszDestAddress,
                     LPCWSTR lpszGroupID);
// With bAllAddresses set, dwAddressID is ignored. A null lpForwardList cancels forwarding.
LONG TSPI_lineForward(DRV_REQUESTID dwRequestID, HDRVLINE hdLine, DWORD bAllAddresses,
                      DWORD dwAddressID, const LINEFORWARDLIST* lpForwardList,
                      DWORD dwNumRingsNoAnswer, HTAPICALL htConsultCall, LPHDRVCALL lphdConsultCall,
                      const LINECALLPARAMS* lpCallParams);
// The id written to lpdwCompletionID is what TSPI_lineUncompleteCall takes to cancel the request.
LONG TSPI_lineCompleteCall(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, LPDWORD lpdwCompletionID,
                           DWORD dwCompletionMode, DWORD dwMessageID);
LONG TSPI_lineUncompleteCall(DRV_REQUESTID dwRequestID, HDRVLINE hdLine, DWORD dwCompletionID);
// Returning 0 means that generation has started; its end is reported by an event that carries
// dwEndToEndID. Null digits stop a generation in progress.
LONG TSPI_lineGenerateDigits(HDRVCALL hdCall, DWORD dwEndToEndID, DWORD dwDigitMode,
                             LPCWSTR lpszDigits, DWORD dwDuration);
LONG TSPI_lineDevSpecific(DRV_REQUESTID dwRequestID, HDRVLINE hdLine, DWORD dwAddressID,
                          HDRVCALL hdCall, LPVOID lpParams, DWORD dwSize);
LONG TSPI_lineSendUserUserInfo(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, LPCSTR lpsUserUserInfo,
                               DWORD dwSize);
LONG TSPI_lineMonitorTones(HDRVCALL hdCall, DWORD dwToneListID, const LINEMONITORTONE* lpToneList,
                           DWORD dwNumEntries);
// The provider goes on writing to lpsDigits after the return, until gathering ends or a call with
// a null buffer cancels it. dwNumDigits counts characters, not bytes.
LONG TSPI_lineGatherDigits(HDRVCALL hdCall, DWORD dwEndToEndID, DWORD dwDigitModes,
                           LPWSTR lpsDigits, DWORD dwNumDigits, LPCWSTR lpszTerminationDigits,
                           DWORD dwFirstDigitTimeout, DWORD dwInterDigitTimeout);
LONG TSPI_lineSetTerminal(DRV_REQUESTID dwRequestID, HDRVLINE hdLine, DWORD dwAddressID,
                          HDRVCALL hdCall, DWORD dwSelect, DWORD dwTerminalModes,
                          DWORD dwTerminalID, DWORD bEnable);
// lpTones and dwNumTones are used for the custom tone mode; other modes name a predefined tone.
LONG TSPI_lineGenerateTone(HDRVCALL hdCall, DWORD dwEndToEndID, DWORD dwToneMode, DWORD dwDuration,
                           DWORD dwNumTones, const LINEGENERATETONE* lpTones);
LONG TSPI_lineSetCallQualityOfService(DRV_REQUESTID dwRequestID, HDRVCALL hdCall,
                                      LPVOID lpSendingFlowspec, DWORD dwSendingFlowspecSize,
                                      LPVOID lpReceivingFlowspec, DWORD dwReceivingFlowspecSize);
// The modes replace the earlier ones, and 0 turns monitoring off.
LONG TSPI_lineMonitorDigits(HDRVCALL hdCall, DWORD dwDigitModes);
LONG TSPI_lineMonitorMedia(HDRVCALL hdCall, DWORD dwMediaModes);
// Tells the provider that the received user-user data has been read, so that the next can take its
// place.
LONG TSPI_lineReleaseUserUserInfo(DRV_REQUESTID dwRequestID, HDRVCALL hdCall);
LONG TSPI_lineSecureCall(DRV_REQUESTID dwRequestID, HDRVCALL hdCall);
LONG TSPI_lineSetCallTreatment(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, DWORD dwTreatment);

}  // extern "C"
