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
constexpr std::size_t kSwitchVersionRecordLength = 19;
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

}  // namespace

int KSPLineHandler::EventNotHandled(KSPEventKind kind, const KSPVRXEventRecord& record) {
  KSPTrace(2, ">>> KSPLineHandler::%s --> not handled", KSPEventKindName(kind));
  return 0;
}

int KSPLineHandler::ProcessInitiatedEvent(const KSPVRXEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessInitiatedEvent");
  return CompleteRequest(kReplyInitiated, event.m_number.m_strText, std::string());
}

// Both parties' requests advance: the caller's make-call and the answering line's answer.
int KSPLineHandler::ProcessConnectedEvent(const KSPVRXPartyEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessConnectedEvent");
  const std::string& number = event.m_number.m_strText;
  const std::string& other = event.m_other.m_strText;
  const int first = CompleteRequest(kReplyConnected, number, other);
  const int second = CompleteRequest(kReplyConnected, other, number);
  return first | second;
}

int KSPLineHandler::ProcessSwitchVersionInfoEvent(const KSPVRXQueryResponseEvent& event) {
  KSPTrace(2, ">>> ProcessSwitchVersionInfoEvent -> Control Device : %s",
           event.m_number.m_strText.c_str());
  if (event.m_vecBlock.size() < kSwitchVersionRecordLength) return 0;
  const BYTE* record = event.m_vecBlock.data();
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
