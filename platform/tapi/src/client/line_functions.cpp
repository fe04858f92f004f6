// The line functions of libtapi: each is one request to tapisrv.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "client/connection.h"
#include "common/requests.h"
#include "tapi/tapi.h"

namespace {

using tapi::Connection;
using tapi::ReplyTarget;
using namespace tapi::wire;

// Guards g_apps and the handle counter. ByLine and ByCall take a connection's own lock while
// holding this one, so code that holds a connection's lock must not take it. Requests are sent
// after it is released, or one slow answer would stop all applications in the process.
std::mutex g_lock;
// Shared ownership keeps a connection alive for a thread still in a request on it after
// lineShutdown has removed the entry.
std::map<HLINEAPP, std::shared_ptr<Connection>> g_apps;

std::shared_ptr<Connection> ByApp(HLINEAPP app) {
  std::lock_guard l(g_lock);
  auto it = g_apps.find(app);
  return it == g_apps.end() ? nullptr : it->second;
}

// Finds the connection that recorded the line when it was opened. A handle nobody recorded goes to
// the only application if there is just one, so that the service judges it; with two or more there
// is no telling whose it is, and the result is nullptr.
std::shared_ptr<Connection> ByLine(HLINE line) {
  std::lock_guard l(g_lock);
  for (auto& [app, c] : g_apps)
    if (c->HasLine(line)) return c;
  return g_apps.size() == 1 ? g_apps.begin()->second : nullptr;
}

// Works as ByLine does, on the call handles that Connection has noted from events or been given
// through AddCall.
std::shared_ptr<Connection> ByCall(HCALL call) {
  std::lock_guard l(g_lock);
  for (auto& [app, c] : g_apps)
    if (c->HasCall(call)) return c;
  return g_apps.size() == 1 ? g_apps.begin()->second : nullptr;
}

// Any application's connection, for the functions that name a device but no application.
std::shared_ptr<Connection> AnyApp() {
  // With several applications this is the one with the lowest handle, as the map is ordered by it.
  std::lock_guard l(g_lock);
  return g_apps.empty() ? nullptr : g_apps.begin()->second;
}

// Null and empty text become the same here. Where the service has to tell them apart, OptText is
// used instead.
std::string Text(LPCSTR text) { return text ? std::string(text) : std::string(); }

OptBytes OptText(LPCSTR text) { return text ? OptBytes(text) : std::nullopt; }

// Takes the block by its size, so zero bytes inside it are kept; a null pointer or a size of zero
// gives an empty string.
std::string Bytes(const void* data, DWORD size) {
  return data && size ? std::string(static_cast<const char*>(data), size) : std::string();
}

// A variable-size structure the caller passes, as its dwTotalSize bytes.
template <class Structure>
OptBytes OptStruct(const Structure* s) {
  // The caller must own all of the dwTotalSize bytes it states, as the variable part behind the
  // fixed fields is copied too.
  if (!s) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(s), s->dwTotalSize);
}

// The first number of a response is its result: zero or a positive request id for success, a
// negative LINEERR value otherwise. A response without numbers counts as failed.
LONG Result(const Frame& f) {
  return f.n.empty() ? LINEERR_OPERATIONFAILED : static_cast<LONG>(f.n[0]);
}

// Counts from the number after the result: for n = {0, 5}, Extra(f, 0) is 5 and Extra(f, 1) is 0,
// the value for anything absent.
std::uint64_t Extra(const Frame& f, std::size_t i) { return i + 1 < f.n.size() ? f.n[i + 1] : 0; }

// A request without a structure to fill.
template <class Request>
LONG Simple(const std::shared_ptr<Connection>& c, Request request, Frame* response = nullptr) {
  // Reports a missing application. Functions that take a line or call handle therefore test the
  // connection themselves, to return the error that fits their handle.
  if (!c) return LINEERR_INVALAPPHANDLE;
  auto r = c->Call(Encode(std::move(request)));
  if (!r) return LINEERR_OPERATIONFAILED;
  if (response) *response = *r;
  return Result(*r);
}

// A request whose first returned byte string fills the caller's structure; the request
// carries the structure's dwTotalSize.
template <class Request>
LONG Fill(const std::shared_ptr<Connection>& c, Request request, void* structure,
          std::size_t fixedSize, LONG missingHandle) {
  if (!c) return missingHandle;
  if (!structure) return LINEERR_INVALPOINTER;
  DWORD total = 0;
  // Relies on dwTotalSize being the first four bytes of whatever structure is passed. A total
  // below the fixed part is refused before anything is sent; a larger one tells the service how
  // much room there is.
  std::memcpy(&total, structure, 4);
  if (total < fixedSize) return LINEERR_STRUCTURETOOSMALL;
  request.size.dwTotalSize = total;
  auto r = c->Call(Encode(std::move(request)));
  if (!r) return LINEERR_OPERATIONFAILED;
  LONG result = Result(*r);
  // The caller's structure is written only on a zero result, and with total as the limit, so a
  // failed request leaves it as it was.
  if (result == 0 && !r->b.empty()) FillStructure(structure, total, r->b[0]);
  return result;
}

// An asynchronous request: a positive result is a request id whose reply is awaited.
template <class Request>
LONG Async(const std::shared_ptr<Connection>& c, Request request, LONG missingHandle,
           ReplyTarget target = {}) {
  if (!c) return missingHandle;
  // Passing a target, even an empty one, is what makes Call treat the request as asynchronous: a
  // LINE_REPLY that arrives ahead of the response is then held until the request id is known.
  // Leaving it out for requests without results would lose that order.
  auto r = c->Call(Encode(std::move(request)), std::move(target));
  return r ? Result(*r) : LINEERR_OPERATIONFAILED;
}

}  // namespace

extern "C" {

LONG lineInitializeEx(LPHLINEAPP lphLineApp, HINSTANCE, LINECALLBACK lpfnCallback,
                      LPCSTR lpszFriendlyAppName, LPDWORD lpdwNumDevs, LPDWORD lpdwAPIVersion,
                      LPLINEINITIALIZEEXPARAMS params) {
  // Arguments are checked before the connection is opened, so that a faulty call does not start
  // the service.
  if (!lphLineApp || !lpdwNumDevs || !lpdwAPIVersion) return LINEERR_INVALPOINTER;
  if (*lpdwAPIVersion < TAPI_VERSION2_0) return LINEERR_INCOMPATIBLEAPIVERSION;
  if (params) {
    if (params->dwTotalSize < sizeof(LINEINITIALIZEEXPARAMS)) return LINEERR_STRUCTURETOOSMALL;
    // The sizes are filled in before the options are checked, so they are set even when the
    // options are refused.
    params->dwNeededSize = params->dwUsedSize = sizeof(LINEINITIALIZEEXPARAMS);
    if (params->dwOptions != LINEINITIALIZEEXOPTION_USEHIDDENWINDOW) return LINEERR_INVALPARAM;
  }
  if (!lpfnCallback) return LINEERR_INVALPOINTER;
  auto c = Connection::Open();
  if (!c) return LINEERR_OPERATIONFAILED;
  auto r = c->Call(Encode(Initialize{Text(lpszFriendlyAppName)}));
  // On failure the connection is not yet in g_apps, so returning drops the only reference and
  // closes it.
  if (!r || Result(*r) != 0) return r ? Result(*r) : LINEERR_OPERATIONFAILED;
  // Set before the connection enters g_apps, where another thread could find it and dispatch.
  // Events that arrive earlier stay in its queue.
  c->m_callback = lpfnCallback;
  HLINEAPP app;
  {
    std::lock_guard l(g_lock);
    // Counts up from 1 and does not go back to handles freed by lineShutdown, so a stale handle
    // does not reach a newer application.
    static HLINEAPP next = 1;
    app = next++;
    c->m_app = app;
    g_apps[app] = c;
  }
  *lphLineApp = app;
  *lpdwNumDevs = static_cast<DWORD>(Extra(*r, 0));
  *lpdwAPIVersion = std::min(*lpdwAPIVersion, TAPI_CURRENT_VERSION);
  return 0;
}

LONG lineShutdown(HLINEAPP hLineApp) {
  std::shared_ptr<Connection> c;
  {
    std::lock_guard l(g_lock);
    auto it = g_apps.find(hLineApp);
    if (it == g_apps.end()) return LINEERR_INVALAPPHANDLE;
    c = it->second;
    // Removed before the request is sent, so that other threads can start nothing new on this
    // handle while the service is still answering.
    g_apps.erase(it);
  }
  // The result is ignored, as the application is gone from this side either way. The connection
  // closes when its last user lets go of it.
  c->Call(Encode(Shutdown{}));
  return 0;
}

// The descriptor still belongs to the connection, which closes it; the application may only poll
// it. It turns readable when an event is queued and stays so until lineDispatchEvents has emptied
// the queue.
LONG lineGetEventDescriptor(HLINEAPP hLineApp, int* lpFd) {
  auto c = ByApp(hLineApp);
  if (!c) return LINEERR_INVALAPPHANDLE;
  if (!lpFd) return LINEERR_INVALPOINTER;
  *lpFd = c->EventDescriptor();
  return 0;
}

LONG lineDispatchEvents(HLINEAPP hLineApp) {
  auto c = ByApp(hLineApp);
  // A result of zero or more is the number of events dispatched; a negative one is an error.
  return c ? c->Dispatch() : LINEERR_INVALAPPHANDLE;
}

LONG lineWaitForEvents(HLINEAPP hLineApp, DWORD dwTimeoutMs) {
  auto c = ByApp(hLineApp);
  if (!c) return LINEERR_INVALAPPHANDLE;
  // Returns 0 when an event is waiting and 1 when the time ran out. The event itself stays queued
  // for lineDispatchEvents.
  return c->WaitForEvents(dwTimeoutMs) ? 0 : 1;
}

LONG lineNegotiateAPIVersion(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD lo, DWORD hi,
                             LPDWORD lpdwAPIVersion, LPLINEEXTENSIONID lpExtensionID) {
  if (!lpdwAPIVersion) return LINEERR_INVALPOINTER;
  Frame r;
  LONG result = Simple(ByApp(hLineApp), NegotiateAPIVersion{dwDeviceID, lo, hi}, &r);
  if (result != 0) return result;
  *lpdwAPIVersion = static_cast<DWORD>(Extra(r, 0));
  // Copied only when the size matches exactly; otherwise the caller's extension id keeps its old
  // contents.
  if (lpExtensionID && !r.b.empty() && r.b[0].size() == sizeof(LINEEXTENSIONID))
    std::memcpy(lpExtensionID, r.b[0].data(), sizeof(LINEEXTENSIONID));
  return 0;
}

LONG lineNegotiateExtVersion(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAPIVersion, DWORD lo,
                             DWORD hi, LPDWORD lpdwExtVersion) {
  if (!lpdwExtVersion) return LINEERR_INVALPOINTER;
  Frame r;
  LONG result = Simple(ByApp(hLineApp), NegotiateExtVersion{dwDeviceID, dwAPIVersion, lo, hi}, &r);
  if (result == 0) *lpdwExtVersion = static_cast<DWORD>(Extra(r, 0));
  return result;
}

LONG lineGetDevCaps(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAPIVersion, DWORD dwExtVersion,
                    LPLINEDEVCAPS lpLineDevCaps) {
  // The empty braces stand for the request's size member, which Fill sets from the caller's
  // dwTotalSize.
  return Fill(ByApp(hLineApp), GetDevCaps{dwDeviceID, dwAPIVersion, dwExtVersion, {}},
              lpLineDevCaps, sizeof(LINEDEVCAPS), LINEERR_INVALAPPHANDLE);
}

LONG lineGetAddressCaps(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAddressID, DWORD dwAPIVersion,
                        DWORD dwExtVersion, LPLINEADDRESSCAPS lpAddressCaps) {
  return Fill(ByApp(hLineApp),
              GetAddressCaps{dwDeviceID, dwAddressID, dwAPIVersion, dwExtVersion, {}},
              lpAddressCaps, sizeof(LINEADDRESSCAPS), LINEERR_INVALAPPHANDLE);
}

LONG lineGetDevConfig(DWORD dwDeviceID, LPVARSTRING lpDeviceConfig, LPCSTR lpszDeviceClass) {
  if (!lpszDeviceClass) return LINEERR_INVALPOINTER;
  // No application handle is given, so the error for having no connection at all is that nothing
  // has been initialised.
  return Fill(AnyApp(), GetDevConfig{dwDeviceID, {}, lpszDeviceClass}, lpDeviceConfig,
              sizeof(VARSTRING), LINEERR_UNINITIALIZED);
}

LONG lineOpen(HLINEAPP hLineApp, DWORD dwDeviceID, LPHLINE lphLine, DWORD dwAPIVersion,
              DWORD dwExtVersion, DWORD_PTR dwCallbackInstance, DWORD dwPrivileges,
              DWORD dwMediaModes, const LINECALLPARAMS*) {
  if (!lphLine) return LINEERR_INVALPOINTER;
  auto c = ByApp(hLineApp);
  Frame r;
  Open request{dwDeviceID,         dwAPIVersion, dwExtVersion,
               dwCallbackInstance, dwPrivileges, dwMediaModes};
  // A null connection comes back from here as LINEERR_INVALAPPHANDLE, so c can be used once the
  // result is 0.
  LONG result = Simple(c, std::move(request), &r);
  if (result != 0) return result;
  *lphLine = static_cast<HLINE>(Extra(r, 0));
  // Lets ByLine find the connection, and keeps the instance value for the LINE_CLOSE that Die
  // makes up if the service goes away.
  c->LineOpened(*lphLine, dwCallbackInstance);
  return 0;
}

LONG lineClose(HLINE hLine) {
  auto c = ByLine(hLine);
  LONG result = Simple(c, Close{hLine});
  // Forgotten even when the service reports an error, so that no LINE_CLOSE is made up later for a
  // line the application has already given up.
  if (c) c->LineClosed(hLine);
  return c ? result : LINEERR_INVALLINEHANDLE;
}

LONG lineSetStatusMessages(HLINE hLine, DWORD dwLineStates, DWORD dwAddressStates) {
  auto c = ByLine(hLine);
  return c ? Simple(c, SetStatusMessages{hLine, dwLineStates, dwAddressStates})
           : LINEERR_INVALLINEHANDLE;
}

LONG lineGetDevStatus(HLINE hLine, LPLINEDEVSTATUS lpLineDevStatus) {
  return Fill(ByLine(hLine), GetDevStatus{hLine, {}}, lpLineDevStatus, sizeof(LINEDEVSTATUS),
              LINEERR_INVALLINEHANDLE);
}

LONG lineGetAddressStatus(HLINE hLine, DWORD dwAddressID, LPLINEADDRESSSTATUS lpAddressStatus) {
  return Fill(ByLine(hLine), GetAddressStatus{hLine, dwAddressID, {}}, lpAddressStatus,
              sizeof(LINEADDRESSSTATUS), LINEERR_INVALLINEHANDLE);
}

LONG lineGetID(HLINE hLine, DWORD dwAddressID, HCALL hCall, DWORD dwSelect, LPVARSTRING lpDeviceID,
               LPCSTR lpszDeviceClass) {
  if (!lpszDeviceClass) return LINEERR_INVALPOINTER;
  GetID request{hLine, dwAddressID, hCall, dwSelect, {}, lpszDeviceClass};
  // Only LINECALLSELECT_CALL looks at the call handle; other selections go by the line. A missing
  // connection is reported as a bad line handle in both cases.
  auto c = dwSelect == LINECALLSELECT_CALL ? ByCall(hCall) : ByLine(hLine);
  return Fill(c, std::move(request), lpDeviceID, sizeof(VARSTRING), LINEERR_INVALLINEHANDLE);
}

LONG lineGetNewCalls(HLINE hLine, DWORD dwAddressID, DWORD dwSelect, LPLINECALLLIST lpCallList) {
  auto c = ByLine(hLine);
  LONG r = Fill(c, GetNewCalls{hLine, dwAddressID, dwSelect, {}}, lpCallList, sizeof(LINECALLLIST),
                LINEERR_INVALLINEHANDLE);
  // Success from Fill also means that c and lpCallList are not null, which the code below relies
  // on.
  if (r != 0) return r;
  // Only the handles inside the caller's buffer, whatever sizes the answer claims.
  std::size_t offset = lpCallList->dwCallsOffset;
  std::size_t total = lpCallList->dwTotalSize;
  std::size_t count =
      std::min<std::size_t>(lpCallList->dwCallsNumEntries, lpCallList->dwCallsSize / sizeof(HCALL));
  // Must come before the subtraction, which is unsigned and would wrap to a huge count.
  if (offset > total) return r;
  // If a handle takes 4 bytes, a buffer of 60 with the list at offset 48 has room for (60 - 48) /
  // 4 = 3 handles, even if the answer claims 5.
  count = std::min(count, (total - offset) / sizeof(HCALL));
  for (std::size_t i = 0; i < count; ++i) {
    HCALL h;
    // Copied bytewise, as the offset comes from the answer and need not be aligned for an HCALL.
    std::memcpy(&h, reinterpret_cast<char*>(lpCallList) + offset + sizeof(HCALL) * i, sizeof h);
    // These handles come inside a response, where Take does not look, so they are recorded here
    // for ByCall to find.
    c->AddCall(h);
  }
  return r;
}

LONG lineGetConfRelatedCalls(HCALL hCall, LPLINECALLLIST lpCallList) {
  return Fill(ByCall(hCall), GetConfRelatedCalls{hCall, {}}, lpCallList, sizeof(LINECALLLIST),
              LINEERR_INVALCALLHANDLE);
}

LONG lineGetCallInfo(HCALL hCall, LPLINECALLINFO lpCallInfo) {
  return Fill(ByCall(hCall), GetCallInfo{hCall, {}}, lpCallInfo, sizeof(LINECALLINFO),
              LINEERR_INVALCALLHANDLE);
}

LONG lineGetCallStatus(HCALL hCall, LPLINECALLSTATUS lpCallStatus) {
  return Fill(ByCall(hCall), GetCallStatus{hCall, {}}, lpCallStatus, sizeof(LINECALLSTATUS),
              LINEERR_INVALCALLHANDLE);
}

LONG lineSetCallPrivilege(HCALL hCall, DWORD dwCallPrivilege) {
  auto c = ByCall(hCall);
  return c ? Simple(c, SetCallPrivilege{hCall, dwCallPrivilege}) : LINEERR_INVALCALLHANDLE;
}

LONG lineSetAppSpecific(HCALL hCall, DWORD dwAppSpecific) {
  auto c = ByCall(hCall);
  return c ? Simple(c, SetAppSpecific{hCall, dwAppSpecific}) : LINEERR_INVALCALLHANDLE;
}

LONG lineDeallocateCall(HCALL hCall) {
  auto c = ByCall(hCall);
  return c ? Simple(c, DeallocateCall{hCall}) : LINEERR_INVALCALLHANDLE;
}

LONG lineGenerateDigits(HCALL hCall, DWORD dwDigitMode, LPCSTR lpszDigits, DWORD dwDuration) {
  auto c = ByCall(hCall);
  // Null digits are sent as an empty string, leaving the verdict to the service.
  return c ? Simple(c, GenerateDigits{hCall, dwDigitMode, Text(lpszDigits), dwDuration})
           : LINEERR_INVALCALLHANDLE;
}

LONG lineMakeCall(HLINE hLine, LPHCALL lphCall, LPCSTR lpszDestAddress, DWORD dwCountryCode,
                  const LINECALLPARAMS* lpCallParams) {
  if (!lphCall) return LINEERR_INVALPOINTER;
  // The handle is written through lphCall when the successful LINE_REPLY is dispatched, not on
  // return, so the variable must stay valid until then. The same holds for the other functions
  // that pass a call pointer in the target.
  return Async(ByLine(hLine),
               MakeCall{hLine, OptText(lpszDestAddress), dwCountryCode, OptStruct(lpCallParams)},
               LINEERR_INVALLINEHANDLE, {{lphCall}});
}

LONG lineDial(HCALL hCall, LPCSTR lpszDestAddress, DWORD dwCountryCode) {
  if (!lpszDestAddress) return LINEERR_INVALPOINTER;
  return Async(ByCall(hCall), Dial{hCall, lpszDestAddress, dwCountryCode}, LINEERR_INVALCALLHANDLE);
}

LONG lineAnswer(HCALL hCall, LPCSTR lpsUserUserInfo, DWORD dwSize) {
  return Async(ByCall(hCall), Answer{hCall, Bytes(lpsUserUserInfo, dwSize)},
               LINEERR_INVALCALLHANDLE);
}

LONG lineDrop(HCALL hCall, LPCSTR lpsUserUserInfo, DWORD dwSize) {
  return Async(ByCall(hCall), Drop{hCall, Bytes(lpsUserUserInfo, dwSize)}, LINEERR_INVALCALLHANDLE);
}

LONG lineHold(HCALL hCall) { return Async(ByCall(hCall), Hold{hCall}, LINEERR_INVALCALLHANDLE); }

LONG lineUnhold(HCALL hCall) {
  return Async(ByCall(hCall), Unhold{hCall}, LINEERR_INVALCALLHANDLE);
}

LONG lineSwapHold(HCALL hActiveCall, HCALL hHeldCall) {
  // The active call alone picks the connection; the held call just travels in the request.
  return Async(ByCall(hActiveCall), SwapHold{hActiveCall, hHeldCall}, LINEERR_INVALCALLHANDLE);
}

LONG lineBlindTransfer(HCALL hCall, LPCSTR lpszDestAddress, DWORD dwCountryCode) {
  if (!lpszDestAddress) return LINEERR_INVALPOINTER;
  return Async(ByCall(hCall), BlindTransfer{hCall, lpszDestAddress, dwCountryCode},
               LINEERR_INVALCALLHANDLE);
}

LONG lineSetupTransfer(HCALL hCall, LPHCALL lphConsultCall, const LINECALLPARAMS* lpCallParams) {
  if (!lphConsultCall) return LINEERR_INVALPOINTER;
  return Async(ByCall(hCall), SetupTransfer{hCall, OptStruct(lpCallParams)},
               LINEERR_INVALCALLHANDLE, {{lphConsultCall}});
}

LONG lineCompleteTransfer(HCALL hCall, HCALL hConsultCall, LPHCALL lphConfCall,
                          DWORD dwTransferMode) {
  // Only a conference produces a new call handle. For other modes the pointer may be null and is
  // not written to, even if given.
  if (dwTransferMode == LINETRANSFERMODE_CONFERENCE && !lphConfCall) return LINEERR_INVALPOINTER;
  ReplyTarget target;
  if (dwTransferMode == LINETRANSFERMODE_CONFERENCE) target.calls = {lphConfCall};
  return Async(ByCall(hCall), CompleteTransfer{hCall, hConsultCall, dwTransferMode},
               LINEERR_INVALCALLHANDLE, std::move(target));
}

LONG lineSetupConference(HCALL hCall, HLINE hLine, LPHCALL lphConfCall, LPHCALL lphConsultCall,
                         DWORD dwNumParties, const LINECALLPARAMS* lpCallParams) {
  if (!lphConfCall || !lphConsultCall) return LINEERR_INVALPOINTER;
  // Without a call the conference starts from the line, and the error for a missing connection
  // follows the same choice.
  auto c = hCall ? ByCall(hCall) : ByLine(hLine);
  // The order of the two pointers matters: Dispatch gives the reply's first handle to lphConfCall
  // and the second to lphConsultCall.
  return Async(c, SetupConference{hCall, hLine, dwNumParties, OptStruct(lpCallParams)},
               hCall ? LINEERR_INVALCALLHANDLE : LINEERR_INVALLINEHANDLE,
               {{lphConfCall, lphConsultCall}});
}

LONG linePrepareAddToConference(HCALL hConfCall, LPHCALL lphConsultCall,
                                const LINECALLPARAMS* lpCallParams) {
  if (!lphConsultCall) return LINEERR_INVALPOINTER;
  return Async(ByCall(hConfCall), PrepareAddToConference{hConfCall, OptStruct(lpCallParams)},
               LINEERR_INVALCONFCALLHANDLE, {{lphConsultCall}});
}

LONG lineAddToConference(HCALL hConfCall, HCALL hConsultCall) {
  return Async(ByCall(hConfCall), AddToConference{hConfCall, hConsultCall},
               LINEERR_INVALCONFCALLHANDLE);
}

LONG lineRemoveFromConference(HCALL hCall) {
  return Async(ByCall(hCall), RemoveFromConference{hCall}, LINEERR_INVALCALLHANDLE);
}

LONG linePickup(HLINE hLine, DWORD dwAddressID, LPHCALL lphCall, LPCSTR lpszDestAddress,
                LPCSTR lpszGroupID) {
  if (!lphCall) return LINEERR_INVALPOINTER;
  // Address and group may each be null, and the service can tell that from an empty string.
  return Async(ByLine(hLine),
               Pickup{hLine, dwAddressID, OptText(lpszDestAddress), OptText(lpszGroupID)},
               LINEERR_INVALLINEHANDLE, {{lphCall}});
}

LONG linePark(HCALL hCall, DWORD dwParkMode, LPCSTR lpszDirAddress, LPVARSTRING lpNonDirAddress) {
  // A size of 0 tells the service that there is no buffer for the address.
  DWORD total = lpNonDirAddress ? lpNonDirAddress->dwTotalSize : 0;
  if (lpNonDirAddress && total < sizeof(VARSTRING)) return LINEERR_STRUCTURETOOSMALL;
  Park request{hCall, dwParkMode, {total}, OptText(lpszDirAddress)};
  auto c = ByCall(hCall);
  if (!c) return LINEERR_INVALCALLHANDLE;
  // The address is written with the successful reply, as the provider fills it only then.
  ReplyTarget target;
  // Dispatch reads dwTotalSize again when it fills the structure, so the caller must keep both the
  // memory and that field intact until the reply.
  target.structure = lpNonDirAddress;
  auto r = c->Call(Encode(std::move(request)), std::move(target));
  return r ? Result(*r) : LINEERR_OPERATIONFAILED;
}

LONG lineUnpark(HLINE hLine, DWORD dwAddressID, LPHCALL lphCall, LPCSTR lpszDestAddress) {
  if (!lphCall || !lpszDestAddress) return LINEERR_INVALPOINTER;
  return Async(ByLine(hLine), Unpark{hLine, dwAddressID, lpszDestAddress}, LINEERR_INVALLINEHANDLE,
               {{lphCall}});
}

LONG lineRedirect(HCALL hCall, LPCSTR lpszDestAddress, DWORD dwCountryCode) {
  if (!lpszDestAddress) return LINEERR_INVALPOINTER;
  return Async(ByCall(hCall), Redirect{hCall, lpszDestAddress, dwCountryCode},
               LINEERR_INVALCALLHANDLE);
}

LONG lineCompleteCall(HCALL hCall, LPDWORD lpdwCompletionID, DWORD dwCompletionMode,
                      DWORD dwMessageID) {
  if (!lpdwCompletionID) return LINEERR_INVALPOINTER;
  auto c = ByCall(hCall);
  if (!c) return LINEERR_INVALCALLHANDLE;
  // Async would return only the result, but the completion id comes in the same response and is
  // needed here. The empty target still marks the request as asynchronous, so that its reply waits
  // for this response.
  auto r = c->Call(Encode(CompleteCall{hCall, dwCompletionMode, dwMessageID}), ReplyTarget{});
  if (!r) return LINEERR_OPERATIONFAILED;
  LONG result = Result(*r);
  if (result > 0) *lpdwCompletionID = static_cast<DWORD>(Extra(*r, 0));
  return result;
}

LONG lineForward(HLINE hLine, DWORD bAllAddresses, DWORD dwAddressID,
                 const LINEFORWARDLIST* lpForwardList, DWORD dwNumRingsNoAnswer,
                 LPHCALL lphConsultCall, const LINECALLPARAMS* lpCallParams) {
  // Cleared at once, so the caller reads 0 unless a successful reply brings a consultation call.
  // The pointer may be null; Dispatch then skips it.
  if (lphConsultCall) *lphConsultCall = 0;
  Forward request{hLine,
                  bAllAddresses,
                  dwAddressID,
                  OptStruct(lpForwardList),
                  dwNumRingsNoAnswer,
                  OptStruct(lpCallParams)};
  return Async(ByLine(hLine), std::move(request), LINEERR_INVALLINEHANDLE, {{lphConsultCall}});
}

LONG lineDevSpecific(HLINE hLine, DWORD dwAddressID, HCALL hCall, LPVOID lpParams, DWORD dwSize) {
  // The block is copied into the request, so the caller may reuse it as soon as the function
  // returns.
  DevSpecific request{hLine, dwAddressID, hCall, Bytes(lpParams, dwSize)};
  // The block is not written back with the reply: an application that gave up waiting may
  // have freed it by then, and answers come through lineGetAddressStatus.
  return Async(ByLine(hLine), std::move(request), LINEERR_INVALLINEHANDLE);
}

LONG lineSetCallData(HCALL hCall, LPVOID lpCallData, DWORD dwSize) {
  // A null pointer or a size of zero sends empty call data rather than an error.
  return Async(ByCall(hCall), SetCallData{hCall, Bytes(lpCallData, dwSize)},
               LINEERR_INVALCALLHANDLE);
}

}  // extern "C"
