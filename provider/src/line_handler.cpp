/*
 * Keeps the table of line devices and answers lookups by number, handle, call or device ID.
 * Devices enter through AddLineDevice or through ProcessDeviceAddedEvent, which also announces the
 * new line to TAPI; both look for a known number first and then share Register. m_nDeviceCount
 * numbers the devices and goes up after a successful registration. The switch information and the
 * first station's number are shared state, each behind its own mutex.
 */
#include "provider/line_handler.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "link/trace.h"
#include "provider/line_device_factory.h"

namespace {

// Guards gstrFirstStationNumber, which AddLineDevice writes, ForgetFirstStation clears and
// KSPFirstStationNumber copies out.
std::mutex gFirstStationLock;
std::string gstrFirstStationNumber;

const char* const kUnknownDevice = "Unknown";

// The number's value for the traces: 0 when it is not numeric.
long TraceValue(const std::string& number) { return std::strtol(number.c_str(), nullptr, 10); }

// The text ends in "Type = " so that Register can append the kind's text. The tenant is cut to its
// low byte, so 0x105 prints as 5, and a long number is truncated to fit the buffer.
std::string DeviceText(const std::string& number, int tenant) {
  char text[128];
  std::snprintf(text, sizeof(text), "DeviceID = %s Tenant = %d  Type = ", number.c_str(),
                tenant & 0xFF);
  return text;
}

}  // namespace

std::string KSPFirstStationNumber() {
  std::lock_guard guard(gFirstStationLock);
  return gstrFirstStationNumber;
}

KSPLineHandler& KSPLineHandler::Instance() {
  static KSPLineHandler handler;
  return handler;
}

KSPLineHandler::KSPLineHandler() = default;

KSPLineHandler::~KSPLineHandler() { ResetDeviceTable(); }

KSPTapiLineDevicePtr KSPLineHandler::Register(const std::string& deviceNumber, int typeCode,
                                              int tenant, int sequence, std::string& traceText) {
  KSPTapiLineDevicePtr device =
      KSPCreateLineDevice(*this, typeCode, deviceNumber, sequence, tenant);
  if (!device) return nullptr;
  // The kind has a value here, because the factory returns null for a record type without one. On
  // failure the caller's text stays unchanged. Raising m_nDeviceCount is left to the caller.
  traceText += KSPDeviceKindOf(typeCode)->m_pszText;
  InsertLineDevice(device);
  return device;
}

void KSPLineHandler::InsertLineDevice(const KSPTapiLineDevicePtr& device) {
  m_DeviceList.Add(device);
}

void KSPLineHandler::AddLineDevice(const std::string& deviceNumber, int typeCode, int tenant) {
  if (FindLineDeviceByNumber(deviceNumber)) {
    KSPTrace(2, ">>> DeviceID = %s[Num : %ld] is already registered", deviceNumber.c_str(),
             TraceValue(deviceNumber));
    return;
  }
  std::string text = DeviceText(deviceNumber, tenant);
  if (deviceNumber.empty()) return;
  const KSPTapiLineDevicePtr device =
      Register(deviceNumber, typeCode, tenant, m_nDeviceCount, text);
  if (!device) return;
  ++m_nDeviceCount;
  // The station test comes first, so a trunk leaves the flag alone. The exchange lets one caller
  // through until ForgetFirstStation resets the flag.
  if (device->IsStation() && m_bFirstStation.exchange(1) == 0) {
    {
      std::lock_guard guard(gFirstStationLock);
      gstrFirstStationNumber = deviceNumber;
    }
    KSPTrace(2, ">>> DeviceID = %s is the first non-trunk device.", deviceNumber.c_str());
  }
  KSPTrace(2, ">>> KSPLineHandler::AddLineDevice - Adding Device : %s, Device Download Seq No : %d",
           text.c_str(), m_nDeviceCount + static_cast<int>(m_dwDeviceIDBase));
}

int KSPLineHandler::ProcessDeviceAddedEvent(const KSPVRXDeviceEvent& event) {
  const std::string& deviceNumber = event.m_number.m_strText;
  const int typeCode = event.m_nDeviceType;
  const int tenant = event.m_nLine;
  std::string text = DeviceText(deviceNumber, tenant);
  if (const KSPTapiLineDevicePtr known = FindLineDeviceByNumber(deviceNumber)) {
    KSPTrace(2, ">>> Line %s is plugged and this line status is set the In Service.",
             deviceNumber.c_str());
    // A known number keeps its line object, which goes back in service; no second device is added
    // and the count stays as it is.
    known->UpdateStatus([&](KSPStationStatus& s) { s.m_bInService = 1; });
    known->SendLineDevStateMsg(LINEDEVSTATE_INSERVICE, 0, 0);
    return 1;
  }
  if (deviceNumber.empty()) return 0;
  // The temporary ID is base plus count: base 10 with 3 devices gives 13. The same value goes to
  // the device as its sequence and to TAPI in LINE_CREATE, so the count is raised only after both.
  const DWORD tempID = m_dwDeviceIDBase + static_cast<DWORD>(m_nDeviceCount);
  const KSPTapiLineDevicePtr device =
      Register(deviceNumber, typeCode, tenant, static_cast<int>(tempID), text);
  KSPTrace(2, ">>> CreateLineDevice %s- TempDeviceID = %ld", text.c_str(),
           static_cast<long>(tempID));
  if (!device) return 0;
  KSPTrace(2, ">>> Adding New Device : %s. Send the the LINE CREATE Event", text.c_str());
  // The callback is copied once, so the test and the call use the same pointer. The device is
  // already in the table when TAPI hears of it.
  if (const LINEEVENT lineCreate = m_lpfnLineCreate) {
    lineCreate(0, 0, LINE_CREATE, m_hProvider, tempID, 0);
  }
  ++m_nDeviceCount;
  return 1;
}

void KSPLineHandler::SendLineCloseToAllLines() {
  // The snapshot holds shared pointers, so each device outlives the loop even if the list changes
  // meanwhile.
  const std::vector<KSPTapiLineDevicePtr> devices = m_DeviceList.Snapshot();
  KSPTrace(2, ">>> Send LINE_CLOSE to All Lines[%d]", static_cast<int>(devices.size()));
  for (const KSPTapiLineDevicePtr& device : devices) {
    FailPendingRequest(*device);
    device->SendLineClose();
  }
}

void KSPLineHandler::FailPendingRequest(KSPTapiLineDevice& device) const {
  // A request still waiting for the exchange fails before its line goes.
  const DRV_REQUESTID requestID = device.TakeRequestID();
  device.DropContinuation();
  if (requestID != 0) Complete(requestID, LINEERR_OPERATIONFAILED);
}

int KSPLineHandler::ResetDeviceTable() {
  m_DeviceList.RemoveAll();
  // Numbering restarts at 0; the first station's number stays until ForgetFirstStation.
  m_nDeviceCount = 0;
  return 0;
}

void KSPLineHandler::ForgetFirstStation() {
  std::lock_guard guard(gFirstStationLock);
  gstrFirstStationNumber.clear();
  m_bFirstStation = 0;
}

KSPTapiLineDevicePtr KSPLineHandler::FindLineDeviceByNumber(const std::string& deviceNumber) const {
  // KSPIndexedNumber gives 0 for text that has no index; such text is searched by name, and an
  // empty one finds nothing.
  if (const int index = KSPIndexedNumber(deviceNumber)) return m_DeviceList.FindByIndex(index);
  if (deviceNumber.empty()) return nullptr;
  return FindLineDeviceByName(deviceNumber);
}

KSPTapiLineDevicePtr KSPLineHandler::FindLineDeviceByNumber(const KSPDeviceNumber& number) const {
  // The decoder's value is that of KSPIndexedNumber: set only for a text that reads back as it.
  if (number.m_nValue > 0 && number.m_nValue <= KSP_MAX_INDEXED_NUMBER)
    return m_DeviceList.FindByIndex(number.m_nValue);
  return FindLineDeviceByNumber(number.m_strText);
}

KSPTapiLineDevicePtr KSPLineHandler::FindLineDeviceByHandle(HDRVLINE hdLine) const {
  if (hdLine == KSP_LINE_HANDLE_CLOSED) return nullptr;
  return m_DeviceList.FindByLineHandle(hdLine);
}

KSPTapiLineDevicePtr KSPLineHandler::FindLineDeviceByCall(HDRVCALL hdCall) const {
  return m_DeviceList.FindByCall(hdCall);
}

KSPTapiLineDevicePtr KSPLineHandler::FindLineDeviceByDeviceID(DWORD deviceID) const {
  return m_DeviceList.FindByDeviceID(deviceID);
}

KSPTapiLineDevicePtr KSPLineHandler::FindLineDeviceByName(const std::string& deviceNumber) const {
  // The event handlers put this text in place of an empty party number, so it must not match a
  // line.
  if (deviceNumber == kUnknownDevice) return nullptr;
  return m_DeviceList.FindByNumber(deviceNumber);
}

KSPTapiLineDevicePtr KSPLineHandler::FindConferenceLine(const std::string& number) const {
  return m_DeviceList.FindConferenceLine(number);
}

KSPTapiLineDevicePtr KSPLineHandler::FindLineDeviceWithCallTo(const std::string& number) const {
  return m_DeviceList.FindWithCallTo(number);
}

KSPTapiLineDevicePtr KSPLineHandler::FindLineDeviceByOtherParty(const std::string& number) const {
  return m_DeviceList.FindByRedirectTarget(number);
}

void KSPLineHandler::Complete(DRV_REQUESTID requestID, LONG result) const {
  if (const ASYNC_COMPLETION completion = m_lpfnCompletion) completion(requestID, result);
}

void KSPLineHandler::SetLineCreateProc(HPROVIDER provider, LINEEVENT lineCreate) {
  // Set before the callback, because ProcessDeviceAddedEvent tests the callback and then passes
  // this handle.
  m_hProvider = provider;
  m_lpfnLineCreate = lineCreate;
}

KSPSwitchInfo KSPLineHandler::GetSwitchInfo() const {
  std::lock_guard guard(m_SwitchInfoLock);
  return m_SwitchInfo;
}

void KSPLineHandler::SetSwitchInfo(KSPSwitchInfo info) {
  std::lock_guard guard(m_SwitchInfoLock);
  m_SwitchInfo = std::move(info);
}

void KSPLineHandler::GetSwitchVersion(int* systemID, int* major, int* minor) const {
  std::lock_guard guard(m_SwitchInfoLock);
  *systemID = m_SwitchInfo.m_nSystemID;
  *major = m_SwitchInfo.m_nMajorVersion;
  *minor = m_SwitchInfo.m_nMinorVersion;
}

// The limit itself counts as older: for a limit of 2.69, version 2.69 gives true and 3.10 gives
// false. System ID 13 gives false whatever its version.
bool KSPLineHandler::IsOlderSwitch(int maxMajor, int maxMinor) const {
  std::lock_guard guard(m_SwitchInfoLock);
  // A version is major.minor: 3.10 comes after 2.69, and 1.50 before 4.14.
  return m_SwitchInfo.m_nSystemID != 13 &&
         std::pair(m_SwitchInfo.m_nMajorVersion, m_SwitchInfo.m_nMinorVersion) <=
             std::pair(maxMajor, maxMinor);
}
