// The line handler as the sink of the link's event handler. The device download and the device
// events register lines; the call events drive the pending request of their lines. Events whose
// handling the line devices do not have yet are traced and change nothing.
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

// The switch version record: system ID, versions and date, then a 12-byte country text.
constexpr int kSwitchVersionRecordLength = 19;
constexpr std::size_t kSwitchCountryLength = 12;

int FromBcd(BYTE value) { return (value >> 4) * 10 + (value & 0x0F); }

const char* SwitchModelName(int systemID) {
  static constexpr const char* kNames[] = {
      "Unknown",          "VRX-ALDER[M]",     "VRX-ALDER[L]",      "VRX-ALDER[L]",
      "VRX-BIRCH[ROM]",   "VRX-CEDAR",        "HARBORLINE-DUNE[M]", "HARBORLINE-DUNE[L]",
      "HARBORLINE-ELM",   "HARBORLINE-FERN",  "HARBORLINE-GROVE",  "HARBORLINE-HEATH",
      "HARBORLINE-IVY",   "HARBORLINE-TDX",   "QUORVAL",           "HARBORLINE-JUNIPER",
      "HARBORLINE-KESTON"};
  if (systemID < 0 || systemID >= static_cast<int>(std::size(kNames))) return kNames[0];
  return kNames[systemID];
}

int NotHandled(const char* operation) {
  KSPTrace(2, ">>> KSPLineHandler::%s --> not handled", operation);
  return 0;
}

}  // namespace

int KSPLineHandler::ProcessInitiatedEvent(const std::string& number) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessInitiatedEvent");
  return CompleteRequest(kReplyInitiated, number, std::string());
}

// Both parties' requests advance: the caller's make-call and the answering line's answer.
int KSPLineHandler::ProcessConnectedEvent(const std::string& number, const std::string& other,
                                          int bargeIn) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessConnectedEvent");
  const int first = CompleteRequest(kReplyConnected, number, other);
  const int second = CompleteRequest(kReplyConnected, other, number);
  return first | second;
}

int KSPLineHandler::ProcessDeliveredEvent(const std::string& calling, const std::string& alerting,
                                          const std::string& forwarding,
                                          const std::string& dnisDigits,
                                          const std::string& dnisName, const std::string& aniDigits,
                                          const std::string& aniName, int callReason,
                                          int groupReason, const std::string& groupDevice) {
  return NotHandled("ProcessDeliveredEvent");
}

int KSPLineHandler::ProcessHeldEvent(const std::string& holding, const std::string& held,
                                     int holdType) {
  return NotHandled("ProcessHeldEvent");
}

int KSPLineHandler::ProcessOnHookEvent(const std::string& number, const std::string& other,
                                       int reason) {
  return NotHandled("ProcessOnHookEvent");
}

int KSPLineHandler::ProcessCallerInfoEvent(const std::string& number, const std::string& other) {
  return NotHandled("ProcessCallerInfoEvent");
}

int KSPLineHandler::ProcessRetrievedEvent(const std::string& number, const std::string& other) {
  return NotHandled("ProcessRetrievedEvent");
}

int KSPLineHandler::ProcessParkedCallRetrieval(const std::string& number,
                                               const std::string& other) {
  return NotHandled("ProcessParkedCallRetrieval");
}

int KSPLineHandler::ProcessSystemHoldRetrieval(const std::string& number,
                                               const std::string& other) {
  return NotHandled("ProcessSystemHoldRetrieval");
}

int KSPLineHandler::ProcessFailedEvent(const std::string& number, int reason,
                                       const std::string& other) {
  return NotHandled("ProcessFailedEvent");
}

int KSPLineHandler::ProcessDivertedEvent(const std::string& control, const std::string& calling,
                                         const std::string& target, int reason) {
  return NotHandled("ProcessDivertedEvent");
}

int KSPLineHandler::ProcessNetworkReachedEvent(const std::string& number, const std::string& trunk,
                                               const std::string& digits, int groupReason,
                                               const std::string& trunkGroup) {
  return NotHandled("ProcessNetworkReachedEvent");
}

int KSPLineHandler::ProcessConferenceEvent(const std::string& number) {
  return NotHandled("ProcessConferenceEvent");
}

int KSPLineHandler::ProcessTransferEvent(const std::string& number, const std::string& held,
                                         const std::string& activeDestination, int mode,
                                         const std::string& ani, const std::string& dnis) {
  return NotHandled("ProcessTransferEvent");
}

int KSPLineHandler::ProcessBusyEvent(const std::string& number, const std::string& busyParty,
                                     const std::string& forwarding, int forwardType,
                                     const std::string& calledDigits, const std::string& calledName,
                                     const std::string& string3, const std::string& string4,
                                     int busyReason) {
  return NotHandled("ProcessBusyEvent");
}

int KSPLineHandler::ProcessDTMFEvent(const std::string& number, int option) {
  return NotHandled("ProcessDTMFEvent");
}

int KSPLineHandler::ProcessDNISEvent(const std::string& number, const std::string& trunk,
                                     const std::string& dnis, const std::string& callerID) {
  return NotHandled("ProcessDNISEvent");
}

int KSPLineHandler::ProcessParkedUnparkedEvent(const std::string& number, const std::string& other,
                                               char pageZone) {
  return NotHandled("ProcessParkedUnparkedEvent");
}

int KSPLineHandler::ProcessDirectedParkedEvent(const std::string& parking,
                                               const std::string& target,
                                               const std::string& parked) {
  return NotHandled("ProcessDirectedParkedEvent");
}

int KSPLineHandler::ProcessDeviceRemovedEvent(const std::string& number) {
  return NotHandled("ProcessDeviceRemovedEvent");
}

int KSPLineHandler::ProcessDeviceModifiedEvent(const std::string& number,
                                               const std::string& newNumber) {
  return NotHandled("ProcessDeviceModifiedEvent");
}

int KSPLineHandler::ProcessSetResetCallbackEvent(const std::string& number, int option,
                                                 const std::string& other) {
  return NotHandled("ProcessSetResetCallbackEvent");
}

int KSPLineHandler::ProcessCallbackEvent(const std::string& number, const std::string& other) {
  return NotHandled("ProcessCallbackEvent");
}

int KSPLineHandler::ProcessStationLockEvent(const std::string& number, int lockState,
                                            const std::string& device) {
  return NotHandled("ProcessStationLockEvent");
}

int KSPLineHandler::ProcessVacantStationMessage(const std::string& number, int messageNumber,
                                                const std::string& text) {
  return NotHandled("ProcessVacantStationMessage");
}

int KSPLineHandler::ProcessRegisterToVLEvent(const std::string& number, int result) {
  return NotHandled("ProcessRegisterToVLEvent");
}

int KSPLineHandler::ProcessIMResponseEvent(const std::string& number, int result) {
  return NotHandled("ProcessIMResponseEvent");
}

int KSPLineHandler::ProcessIMEvent(const std::string& number, const std::string& other, int kind,
                                   int length, const BYTE* data) {
  return NotHandled("ProcessIMEvent");
}

int KSPLineHandler::ProcessQueryCallbackEvent(const std::string& number,
                                              const std::vector<std::string>& callbacks) {
  return NotHandled("ProcessQueryCallbackEvent");
}

int KSPLineHandler::ProcessDNDEvent(const std::string& number, int state) {
  return NotHandled("ProcessDNDEvent");
}

int KSPLineHandler::ProcessForwardingEvent(const std::string& number,
                                           const std::string& destination, int forwardType) {
  return NotHandled("ProcessForwardingEvent");
}

int KSPLineHandler::ProcessForwardAllEvent(const std::string& number,
                                           const std::string& destination) {
  return NotHandled("ProcessForwardAllEvent");
}

int KSPLineHandler::ProcessMsgWaitingEvent(const std::string& number,
                                           const std::vector<std::string>& senders) {
  return NotHandled("ProcessMsgWaitingEvent");
}

int KSPLineHandler::ProcessVoiceMailAutoAnswerEvent(const std::string& number, int state) {
  return NotHandled("ProcessVoiceMailAutoAnswerEvent");
}

int KSPLineHandler::ProcessVoiceMailRecordEvent(const std::string& number, int state) {
  return NotHandled("ProcessVoiceMailRecordEvent");
}

int KSPLineHandler::ProcessDayNightEvent(const std::string& number, int mode) {
  return NotHandled("ProcessDayNightEvent");
}

int KSPLineHandler::ProcessVoiceMailCountEvent(const std::string& number, int count) {
  return NotHandled("ProcessVoiceMailCountEvent");
}

int KSPLineHandler::ProcessDeviceCallStatusEvent(const std::string& number, int callCount,
                                                 int callState,
                                                 const std::string& activeDestination) {
  return NotHandled("ProcessDeviceCallStatusEvent");
}

int KSPLineHandler::ProcessStationNameEvent(const std::string& number, const std::string& name) {
  return NotHandled("ProcessStationNameEvent");
}

int KSPLineHandler::ProcessSwitchVersionInfoEvent(const std::string& number, const BYTE* record,
                                                  int length) {
  KSPTrace(2, ">>> ProcessSwitchVersionInfoEvent -> Control Device : %s", number.c_str());
  if (!record || length < kSwitchVersionRecordLength) return 0;
  KSPSwitchInfo info;
  info.m_nSystemID = record[0];
  info.m_nMajorVersion = FromBcd(record[2]);
  info.m_nMinorVersion = FromBcd(record[3]);
  info.m_nYear = 2000 + record[4];
  info.m_nMonth = FromBcd(record[5]);
  info.m_nDay = FromBcd(record[6]);
  info.m_strModelName = SwitchModelName(info.m_nSystemID);
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d", info.m_nMajorVersion, info.m_nMinorVersion);
  info.m_strVersion = text;
  std::snprintf(text, sizeof text, "%4d-%02d-%02d", info.m_nYear, info.m_nMonth, info.m_nDay);
  info.m_strDate = text;
  const char* country = reinterpret_cast<const char*>(record + 7);
  info.m_strCountry.assign(country, strnlen(country, kSwitchCountryLength));
  KSPTrace(0,
           ">>> Switch Version Download Completed!!! --> System ID[%d] - System Name [%s], %s[%d-%d], "
           "%s, Country[%s]",
           info.m_nSystemID, info.m_strModelName.c_str(), info.m_strVersion.c_str(),
           info.m_nMajorVersion, info.m_nMinorVersion, info.m_strDate.c_str(),
           info.m_strCountry.c_str());
  SetSwitchInfo(std::move(info));
  SetEvent(&gEventSwitchVersionDone);
  return 1;
}

int KSPLineHandler::ProcessStatusSnapshotEvent(const std::string& number,
                                               const KSPVRXStatusSnapshot& snapshot) {
  return NotHandled("ProcessStatusSnapshotEvent");
}

int KSPLineHandler::ProcessStationGroupListDownloadEvent(const std::string& number, int index,
                                                         int memberSequence, int memberCount,
                                                         int length, const BYTE* segment) {
  return NotHandled("ProcessStationGroupListDownloadEvent");
}

int KSPLineHandler::ProcessSpecificStationGroupEvent(const std::string& number, int moreSegments,
                                                     int memberCount, int length,
                                                     const BYTE* segment) {
  return NotHandled("ProcessSpecificStationGroupEvent");
}

int KSPLineHandler::ProcessStationGroupListUpdateEvent(const std::string& number, int updateKind,
                                                       int length, const BYTE* block) {
  return NotHandled("ProcessStationGroupListUpdateEvent");
}

int KSPLineHandler::ProcessStationGroupListOnlyEvent(const std::string& number, int subType,
                                                     int moreSegments, int recordCount, int length,
                                                     const BYTE* block) {
  return NotHandled("ProcessStationGroupListOnlyEvent");
}

int KSPLineHandler::ProcessSpeedDialListDownloadEvent(const std::string& number, int index,
                                                      int length, const BYTE* record) {
  return NotHandled("ProcessSpeedDialListDownloadEvent");
}

int KSPLineHandler::ProcessSpeedDialListUpdateEvent(const std::string& number, int updateKind,
                                                    int index, int length, const BYTE* record) {
  return NotHandled("ProcessSpeedDialListUpdateEvent");
}

int KSPLineHandler::ProcessDIDTableListDownloadEvent(const std::string& number, int index,
                                                     int length, const BYTE* record) {
  return NotHandled("ProcessDIDTableListDownloadEvent");
}

int KSPLineHandler::ProcessDIDTableListUpdateEvent(const std::string& number) {
  return NotHandled("ProcessDIDTableListUpdateEvent");
}

int KSPLineHandler::ProcessCLITableListDownloadEvent(const std::string& number, int index,
                                                     int length, const BYTE* record) {
  return NotHandled("ProcessCLITableListDownloadEvent");
}

int KSPLineHandler::ProcessCLITableListUpdateEvent(const std::string& number) {
  return NotHandled("ProcessCLITableListUpdateEvent");
}

int KSPLineHandler::CompleteCLITableListDownload() {
  return NotHandled("CompleteCLITableListDownload");
}

int KSPLineHandler::ProcessOrbitParkedStatusEvent(const std::string& number, int recordPresent,
                                                  int moreRecords, int length, const BYTE* record) {
  return NotHandled("ProcessOrbitParkedStatusEvent");
}

int KSPLineHandler::ProcessConfiraLoginRSEvent(const std::string& number, const BYTE* body,
                                               int length, int port) {
  return NotHandled("ProcessConfiraLoginRSEvent");
}

int KSPLineHandler::ProcessConfiraStnInfoEvent(const std::string& number, const BYTE* body,
                                               int length) {
  return NotHandled("ProcessConfiraStnInfoEvent");
}

int KSPLineHandler::ProcessConfiraStnInfoEventForTDXV2(const std::string& number, const BYTE* body,
                                                       int length) {
  return NotHandled("ProcessConfiraStnInfoEventForTDXV2");
}

int KSPLineHandler::ProcessConfiraStnSpdDialEvent(const std::string& number, const BYTE* body,
                                                  int length, int segmentMarker, int firstSegment) {
  return NotHandled("ProcessConfiraStnSpdDialEvent");
}

int KSPLineHandler::ProcessConfiraStnSpdDialEventForTDXV2(const std::string& number,
                                                          const BYTE* body, int length,
                                                          int segmentMarker, int firstSegment) {
  return NotHandled("ProcessConfiraStnSpdDialEventForTDXV2");
}

int KSPLineHandler::ProcessConfiraStnKeyProgEvent(const std::string& number, const BYTE* body,
                                                  int length, int segmentMarker, int firstSegment) {
  return NotHandled("ProcessConfiraStnKeyProgEvent");
}

int KSPLineHandler::ProcessConfiraStnKeyProgEventForTDXV2(const std::string& number,
                                                          const BYTE* body, int length,
                                                          int segmentMarker, int firstSegment) {
  return NotHandled("ProcessConfiraStnKeyProgEventForTDXV2");
}

int KSPLineHandler::ProcessConfiraStnPMsgEvent(const std::string& number, const BYTE* body,
                                               int length, int segmentMarker, int firstSegment) {
  return NotHandled("ProcessConfiraStnPMsgEvent");
}

int KSPLineHandler::ProcessConfiraDConfGrpEvent(const std::string& number, const BYTE* body,
                                                int length, int segmentMarker, int firstSegment) {
  return NotHandled("ProcessConfiraDConfGrpEvent");
}

int KSPLineHandler::ProcessConfiraAllExecStsEvent(const std::string& number, const BYTE* body,
                                                  int length, int segmentMarker, int firstSegment) {
  return NotHandled("ProcessConfiraAllExecStsEvent");
}

int KSPLineHandler::ProcessConfiraExecStatusEvent(const std::string& number, const BYTE* body,
                                                  int length) {
  return NotHandled("ProcessConfiraExecStatusEvent");
}

int KSPLineHandler::ProcessConfiraUpdateResonseEvent(const std::string& number, const BYTE* body,
                                                     int length) {
  return NotHandled("ProcessConfiraUpdateResonseEvent");
}
