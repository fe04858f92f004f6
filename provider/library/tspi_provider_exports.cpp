// The provider's own entry points: start, initialisation and stop, version negotiation, the
// installation entry points and the requests that this provider does not offer. Each export
// writes its trace line and hands over to the line handler.
#include <memory>
#include <mutex>

#include "link/trace.h"
#include "provider/line_handler.h"
#include "tapi/tspi.h"
#include "win/debug.h"

namespace {

// The trace writer of one provider start; none between a shut-down and the next start.
std::mutex gTracerLock;
// Guarded by gTracerLock. It is set only after Start has succeeded, so a non-null pointer means a
// writer that was started and not yet taken away for stopping.
std::unique_ptr<KSPVRXDebugTracer> gpTracer;

// Can be called repeatedly: while a tracer is held, further calls return at once. After a failed
// start the pointer stays null, so the provider runs on without a writer and the next call tries
// again.
void StartTracer() {
  std::lock_guard guard(gTracerLock);
  if (gpTracer) return;
  // The level is read before the tracer is built, and only when a new one is needed; a repeated
  // enumeration does not read it again here.
  KSPReadTraceLevel();
  auto tracer = std::make_unique<KSPVRXDebugTracer>();
  if (!tracer->Start(1000)) {
    // Goes straight to the debugger because no trace writer is running at this point. The local
    // pointer destroys the failed tracer on return.
    OutputDebugStringA("[KSP:ERROR] Failed to initialize the KSP Debug Tracer.");
    return;
  }
  gpTracer = std::move(tracer);
}

// Takes the tracer out under the lock but stops it outside, so the wait for the writer's end does
// not block another thread that needs gTracerLock.
void StopTracer() {
  std::unique_ptr<KSPVRXDebugTracer> tracer;
  {
    std::lock_guard guard(gTracerLock);
    // The move leaves gpTracer null, so a second stop returns at the check below and a later start
    // builds a new tracer.
    tracer = std::move(gpTracer);
  }
  if (!tracer) return;
  // Stop lets the writer empty its queue and close the file, and waits for its end.
  const DWORD exitCode = tracer->Stop();
  tracer.reset();
  // The exit code only selects the message. The 313 in the text is a literal and does not follow
  // KSP_TRACER_EXIT_CODE if that changes.
  OutputDebugStringA(exitCode == KSP_TRACER_EXIT_CODE
                         ? ">>> [KSP:INFO] KSP Debug Tracer killed with exit code 313.\n"
                         : ">>> [KSP:INFO] KSP Debug Tracer killed.\n");
}

KSPLineHandler& Handler() { return KSPLineHandler::Instance(); }

}  // namespace

extern "C" {

// The only place that starts the tracer, and it does so before its first trace line. The phone
// callback is not passed on, so the handler can announce new devices only through
// lpfnLineCreateProc.
LONG TSPI_providerEnumDevices(DWORD dwPermanentProviderID, LPDWORD lpdwNumLines,
                              LPDWORD lpdwNumPhones, HPROVIDER hProvider,
                              LINEEVENT lpfnLineCreateProc, PHONEEVENT lpfnPhoneCreateProc) {
  StartTracer();
  KSPTrace(0, ">>> KESTREL.TSP[%s] --> TSPI_providerEnumDevices <<<", KSP_VERSION_TEXT);
  return Handler().ProviderEnumDevices(dwPermanentProviderID, lpdwNumLines, lpdwNumPhones,
                                       hProvider, lpfnLineCreateProc);
}

// Only the line device base and the completion callback reach the handler; the versions, IDs and
// counts shown below serve the trace alone.
LONG TSPI_providerInit(DWORD dwTSPIVersion, DWORD dwPermanentProviderID, DWORD dwLineDeviceIDBase,
                       DWORD dwPhoneDeviceIDBase, DWORD_PTR dwNumLines, DWORD_PTR dwNumPhones,
                       ASYNC_COMPLETION lpfnCompletionProc, LPDWORD lpdwTSPIOptions) {
  // The casts match the long-sized format fields. Long has 32 bits on Windows, so a 64-bit build
  // shows only the low half of the callback address: 0x7FFA12345678 appears as 0x12345678.
  KSPTrace(2,
           ">>> TSPI_providerInit is called -> dwTSPIVersion[%ld], dwPermanentProviderID[%ld], "
           "dwLineDeviceIDBase[%ld], dwNumLines[%ld], lpfnCompletionProc[0x%lx].",
           static_cast<long>(dwTSPIVersion), static_cast<long>(dwPermanentProviderID),
           static_cast<long>(dwLineDeviceIDBase), static_cast<long>(dwNumLines),
           static_cast<unsigned long>(reinterpret_cast<DWORD_PTR>(lpfnCompletionProc)));
  return Handler().ProviderInit(dwLineDeviceIDBase, lpfnCompletionProc);
}

// The handler shuts down first, while the tracer still runs, so that its last trace lines can be
// written. Its result is kept and returned after the tracer has stopped.
LONG TSPI_providerShutdown(DWORD dwTSPIVersion, DWORD dwPermanentProviderID) {
  KSPTrace(0, ">>> KESTREL.TSP[%s] --> TSPI_providerShutdown <<<", KSP_VERSION_TEXT);
  const LONG result = Handler().ProviderShutdown();
  StopTracer();
  return result;
}

// TAPI's answer to a line creation event: dwTempID is the value the provider put in that event,
// and dwDeviceID is the number TAPI assigned to the new line.
LONG TSPI_providerCreateLineDevice(DWORD_PTR dwTempID, DWORD dwDeviceID) {
  return Handler().ProcessProviderCreateLineDevice(dwTempID, dwDeviceID);
}

LONG TSPI_providerUIIdentify(LPWSTR lpszUIDLLName) {
  KSPTrace(0, ">>> KESTREL.TSP[%s] --> TSPI_providerUIIdentify", KSP_VERSION_TEXT);
  return Handler().ProviderUIIdentify(lpszUIDLLName);
}

// Reports success without doing anything; the installation work is reached through
// TUISPI_providerInstall. The remove and config entries below are split in the same way.
LONG TSPI_providerInstall(HWND hwndOwner, DWORD dwPermanentProviderID) {
  KSPTrace(0, ">>> KESTREL.TSP[%s] --> TSPI_providerInstall <<<", KSP_VERSION_TEXT);
  return 0;
}

LONG TSPI_providerRemove(HWND hwndOwner, DWORD dwPermanentProviderID) {
  KSPTrace(0, ">>> KESTREL.TSP[%s] --> TSPI_providerRemove <<<", KSP_VERSION_TEXT);
  return 0;
}

LONG TSPI_providerConfig(HWND hwndOwner, DWORD dwPermanentProviderID) {
  KSPTrace(0, ">>> KESTREL.TSP[%s] --> TSPI_providerConfig <<<", KSP_VERSION_TEXT);
  return 0;
}

LONG TUISPI_providerInstall(TUISPIDLLCALLBACK lpfnUIDLLCallback, HWND hwndOwner,
                            DWORD dwPermanentProviderID) {
  KSPTrace(0, ">>> KESTREL.TSP[%s] --> TUISPI_providerInstall <<<", KSP_VERSION_TEXT);
  return Handler().ProviderInstall(hwndOwner, dwPermanentProviderID);
}

LONG TUISPI_providerConfig(TUISPIDLLCALLBACK lpfnUIDLLCallback, HWND hwndOwner,
                           DWORD dwPermanentProviderID) {
  KSPTrace(0, ">>> KESTREL.TSP[%s] --> TUISPI_providerConfig <<<", KSP_VERSION_TEXT);
  return Handler().ProviderConfig(hwndOwner, dwPermanentProviderID);
}

LONG TUISPI_providerRemove(TUISPIDLLCALLBACK lpfnUIDLLCallback, HWND hwndOwner,
                           DWORD dwPermanentProviderID) {
  KSPTrace(0, ">>> KESTREL.TSP[%s] --> TUISPI_providerRemove <<<", KSP_VERSION_TEXT);
  return Handler().ProviderRemove();
}

LONG TSPI_lineNegotiateTSPIVersion(DWORD dwDeviceID, DWORD dwLowVersion, DWORD dwHighVersion,
                                   LPDWORD lpdwTSPIVersion) {
  return Handler().NegotiateTSPIVersion(dwDeviceID, dwLowVersion, dwHighVersion, lpdwTSPIVersion);
}

LONG TSPI_lineNegotiateExtVersion(DWORD dwDeviceID, DWORD dwTSPIVersion, DWORD dwLowVersion,
                                  DWORD dwHighVersion, LPDWORD lpdwExtVersion) {
  return Handler().NegotiateExtVersion(dwDeviceID, dwTSPIVersion, dwLowVersion, dwHighVersion,
                                       lpdwExtVersion);
}

// Works on an opened line, hence the driver's line handle where the two negotiation calls take a
// device ID.
LONG TSPI_lineSelectExtVersion(HDRVLINE hdLine, DWORD dwExtVersion) {
  return Handler().ProcessLineSelectExtVersion(hdLine, dwExtVersion);
}

LONG TSPI_lineSetDevConfig(DWORD dwDeviceID, LPVOID lpDeviceConfig, DWORD dwSize,
                           LPCWSTR lpszDeviceClass) {
  return Handler().ProcessLineSetDevConfig();
}

// The handler gets no arguments, not even the request ID, so it cannot complete this request later
// through the completion callback.
LONG TSPI_lineSetLineDevStatus(DRV_REQUESTID dwRequestID, HDRVLINE hdLine, DWORD dwStatusToChange,
                               DWORD fStatus) {
  return Handler().ProcessLineSetLineDevStatus();
}

// Requests this provider does not offer.

LONG TSPI_lineAccept(DRV_REQUESTID, HDRVCALL, LPCSTR, DWORD) { return LINEERR_OPERATIONUNAVAIL; }

// For requests with a DRV_REQUESTID, the negative error returned here is the final answer: no
// completion callback may follow for that ID.
LONG TSPI_lineSendUserUserInfo(DRV_REQUESTID, HDRVCALL, LPCSTR, DWORD) {
  return LINEERR_OPERATIONUNAVAIL;
}

LONG TSPI_lineMonitorTones(HDRVCALL, DWORD, const LINEMONITORTONE*, DWORD) {
  return LINEERR_OPERATIONUNAVAIL;
}

LONG TSPI_lineGatherDigits(HDRVCALL, DWORD, DWORD, LPWSTR, DWORD, LPCWSTR, DWORD, DWORD) {
  return LINEERR_OPERATIONUNAVAIL;
}

LONG TSPI_lineSetTerminal(DRV_REQUESTID, HDRVLINE, DWORD, HDRVCALL, DWORD, DWORD, DWORD, DWORD) {
  return LINEERR_OPERATIONUNAVAIL;
}

LONG TSPI_lineGenerateTone(HDRVCALL, DWORD, DWORD, DWORD, DWORD, const LINEGENERATETONE*) {
  return LINEERR_OPERATIONUNAVAIL;
}

LONG TSPI_lineSetCallQualityOfService(DRV_REQUESTID, HDRVCALL, LPVOID, DWORD, LPVOID, DWORD) {
  return LINEERR_OPERATIONUNAVAIL;
}

LONG TSPI_lineMonitorDigits(HDRVCALL, DWORD) { return LINEERR_OPERATIONUNAVAIL; }

LONG TSPI_lineMonitorMedia(HDRVCALL, DWORD) { return LINEERR_OPERATIONUNAVAIL; }

LONG TSPI_lineReleaseUserUserInfo(DRV_REQUESTID, HDRVCALL) { return LINEERR_OPERATIONUNAVAIL; }

LONG TSPI_lineSecureCall(DRV_REQUESTID, HDRVCALL) { return LINEERR_OPERATIONUNAVAIL; }

LONG TSPI_lineSetCallTreatment(DRV_REQUESTID, HDRVCALL, DWORD) { return LINEERR_OPERATIONUNAVAIL; }

LONG TSPI_lineSetCurrentLocation(DWORD) { return LINEERR_OPERATIONUNAVAIL; }

}  // extern "C"
