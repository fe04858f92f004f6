#pragma once
// A sink that writes every call it gets as one line of text, name and arguments in order:
// texts in single quotes, text lists in braces, blocks as [hex]. Safe to read from the test's
// thread while the event handler thread calls it.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "link/event_sink.h"

namespace event_handler_test {

inline std::string Hex(const BYTE* bytes, int length) {
  std::string text;
  char pair[4];
  for (int i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, "%s%02X", i == 0 ? "" : " ", bytes[i]);
    text += pair;
  }
  return text;
}

inline std::string Hex(const std::vector<BYTE>& bytes) {
  return Hex(bytes.data(), static_cast<int>(bytes.size()));
}

class RecordingSink : public KSPEventSink {
 public:
  int m_nDeviceIDBase = 0;
  int m_nTransferResult = 1;

  std::vector<std::string> Calls() const {
    std::lock_guard lock(m_lock);
    return m_calls;
  }

  // Waits until count calls have been made, at most bound.
  bool WaitForCalls(std::size_t count,
                    std::chrono::milliseconds bound = std::chrono::milliseconds(3000)) const {
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, bound, [&] { return m_calls.size() >= count; });
  }

  void AddLineDevice(const std::string& number, int deviceType, int lineByte) override {
    Record("AddLineDevice", Q(number), deviceType, lineByte);
  }
  void IncrementDownloadRecordCount() override { Record("IncrementDownloadRecordCount"); }
  int GetDeviceIDBase() const override { return m_nDeviceIDBase; }

  int ProcessInitiatedEvent(const std::string& n) override {
    return Record("ProcessInitiatedEvent", Q(n));
  }
  int ProcessDeliveredEvent(const std::string& calling, const std::string& alerting,
                            const std::string& forwarding, const std::string& dnisDigits,
                            const std::string& dnisName, const std::string& aniDigits,
                            const std::string& aniName, int callReason, int groupReason,
                            const std::string& groupDevice) override {
    return Record("ProcessDeliveredEvent", Q(calling), Q(alerting), Q(forwarding), Q(dnisDigits),
                  Q(dnisName), Q(aniDigits), Q(aniName), callReason, groupReason,
                  Q(groupDevice));
  }
  int ProcessConnectedEvent(const std::string& n, const std::string& o, int v) override {
    return Record("ProcessConnectedEvent", Q(n), Q(o), v);
  }
  int ProcessHeldEvent(const std::string& n, const std::string& o, int v) override {
    return Record("ProcessHeldEvent", Q(n), Q(o), v);
  }
  int ProcessOnHookEvent(const std::string& n, const std::string& o, int v) override {
    return Record("ProcessOnHookEvent", Q(n), Q(o), v);
  }
  int ProcessCallerInfoEvent(const std::string& n, const std::string& o) override {
    return Record("ProcessCallerInfoEvent", Q(n), Q(o));
  }
  int ProcessRetrievedEvent(const std::string& n, const std::string& o) override {
    return Record("ProcessRetrievedEvent", Q(n), Q(o));
  }
  int ProcessParkedCallRetrieval(const std::string& n, const std::string& o) override {
    return Record("ProcessParkedCallRetrieval", Q(n), Q(o));
  }
  int ProcessSystemHoldRetrieval(const std::string& n, const std::string& o) override {
    return Record("ProcessSystemHoldRetrieval", Q(n), Q(o));
  }
  int ProcessFailedEvent(const std::string& n, int reason, const std::string& o) override {
    return Record("ProcessFailedEvent", Q(n), reason, Q(o));
  }
  int ProcessDivertedEvent(const std::string& control, const std::string& calling,
                           const std::string& target, int reason) override {
    return Record("ProcessDivertedEvent", Q(control), Q(calling), Q(target), reason);
  }
  int ProcessNetworkReachedEvent(const std::string& n, const std::string& trunk,
                                 const std::string& digits, int groupReason,
                                 const std::string& trunkGroup) override {
    return Record("ProcessNetworkReachedEvent", Q(n), Q(trunk), Q(digits), groupReason,
                  Q(trunkGroup));
  }
  int ProcessConferenceEvent(const std::string& n) override {
    return Record("ProcessConferenceEvent", Q(n));
  }
  int ProcessTransferEvent(const std::string& n, const std::string& held,
                           const std::string& active, int mode, const std::string& ani,
                           const std::string& dnis) override {
    Record("ProcessTransferEvent", Q(n), Q(held), Q(active), mode, Q(ani), Q(dnis));
    return m_nTransferResult;
  }
  int ProcessBusyEvent(const std::string& n, const std::string& busy, const std::string& fwd,
                       int forwardType, const std::string& s1, const std::string& s2,
                       const std::string& s3, const std::string& s4, int reason) override {
    return Record("ProcessBusyEvent", Q(n), Q(busy), Q(fwd), forwardType, Q(s1), Q(s2), Q(s3),
                  Q(s4), reason);
  }
  int ProcessDTMFEvent(const std::string& n, int option) override {
    return Record("ProcessDTMFEvent", Q(n), option);
  }
  int ProcessDNISEvent(const std::string& n, const std::string& trunk, const std::string& dnis,
                       const std::string& callerID) override {
    return Record("ProcessDNISEvent", Q(n), Q(trunk), Q(dnis), Q(callerID));
  }
  int ProcessParkedUnparkedEvent(const std::string& n, const std::string& o,
                                 char zone) override {
    return Record("ProcessParkedUnparkedEvent", Q(n), Q(o), Q(std::string(1, zone)));
  }
  int ProcessDirectedParkedEvent(const std::string& n, const std::string& target,
                                 const std::string& parked) override {
    return Record("ProcessDirectedParkedEvent", Q(n), Q(target), Q(parked));
  }
  int ProcessDeviceAddedEvent(const std::string& n, int type, int line) override {
    return Record("ProcessDeviceAddedEvent", Q(n), type, line);
  }
  int ProcessDeviceRemovedEvent(const std::string& n) override {
    return Record("ProcessDeviceRemovedEvent", Q(n));
  }
  int ProcessDeviceModifiedEvent(const std::string& n, const std::string& newNumber) override {
    return Record("ProcessDeviceModifiedEvent", Q(n), Q(newNumber));
  }
  int ProcessSetResetCallbackEvent(const std::string& n, int option,
                                   const std::string& o) override {
    return Record("ProcessSetResetCallbackEvent", Q(n), option, Q(o));
  }
  int ProcessCallbackEvent(const std::string& n, const std::string& o) override {
    return Record("ProcessCallbackEvent", Q(n), Q(o));
  }
  int ProcessStationLockEvent(const std::string& n, int lock, const std::string& d) override {
    return Record("ProcessStationLockEvent", Q(n), lock, Q(d));
  }
  int ProcessVacantStationMessage(const std::string& n, int message,
                                  const std::string& text) override {
    return Record("ProcessVacantStationMessage", Q(n), message, Q(text));
  }
  int ProcessRegisterToVLEvent(const std::string& n, int result) override {
    return Record("ProcessRegisterToVLEvent", Q(n), result);
  }
  int ProcessIMResponseEvent(const std::string& n, int result) override {
    return Record("ProcessIMResponseEvent", Q(n), result);
  }
  int ProcessIMEvent(const std::string& n, const std::string& o, int kind, int length,
                     const BYTE* data) override {
    return Record("ProcessIMEvent", Q(n), Q(o), kind, length, B(data, length));
  }
  int ProcessQueryCallbackEvent(const std::string& n,
                                const std::vector<std::string>& callbacks) override {
    return Record("ProcessQueryCallbackEvent", Q(n), L(callbacks));
  }
  int ProcessDNDEvent(const std::string& n, int state) override {
    return Record("ProcessDNDEvent", Q(n), state);
  }
  int ProcessForwardingEvent(const std::string& n, const std::string& destination,
                             int type) override {
    return Record("ProcessForwardingEvent", Q(n), Q(destination), type);
  }
  int ProcessForwardAllEvent(const std::string& n, const std::string& destination) override {
    return Record("ProcessForwardAllEvent", Q(n), Q(destination));
  }
  int ProcessMsgWaitingEvent(const std::string& n,
                             const std::vector<std::string>& senders) override {
    return Record("ProcessMsgWaitingEvent", Q(n), L(senders));
  }
  int ProcessVoiceMailAutoAnswerEvent(const std::string& n, int state) override {
    return Record("ProcessVoiceMailAutoAnswerEvent", Q(n), state);
  }
  int ProcessVoiceMailRecordEvent(const std::string& n, int state) override {
    return Record("ProcessVoiceMailRecordEvent", Q(n), state);
  }
  int ProcessDayNightEvent(const std::string& n, int mode) override {
    return Record("ProcessDayNightEvent", Q(n), mode);
  }
  int ProcessVoiceMailCountEvent(const std::string& n, int count) override {
    return Record("ProcessVoiceMailCountEvent", Q(n), count);
  }
  int ProcessDeviceCallStatusEvent(const std::string& n, int calls, int state,
                                   const std::string& active) override {
    return Record("ProcessDeviceCallStatusEvent", Q(n), calls, state, Q(active));
  }
  int ProcessStationNameEvent(const std::string& n, const std::string& name) override {
    return Record("ProcessStationNameEvent", Q(n), Q(name));
  }
  int ProcessSwitchVersionInfoEvent(const std::string& n, const BYTE* record,
                                    int length) override {
    return Record("ProcessSwitchVersionInfoEvent", Q(n), B(record, length), length);
  }
  int ProcessStatusSnapshotEvent(const std::string& n,
                                 const KSPVRXStatusSnapshot& s) override {
    return Record("ProcessStatusSnapshotEvent", Q(n), s.m_nStatus9, Q(s.m_device16.m_strText),
                  Q(s.m_strName), L(s.m_vecSenders), static_cast<int>(s.m_bLockStatePresent),
                  static_cast<int>(s.m_bExtraPresent));
  }
  int ProcessStationGroupListDownloadEvent(const std::string& n, int index, int sequence,
                                           int count, int length, const BYTE* segment) override {
    return Record("ProcessStationGroupListDownloadEvent", Q(n), index, sequence, count, length,
                  B(segment, length));
  }
  int ProcessSpecificStationGroupEvent(const std::string& n, int more, int count, int length,
                                       const BYTE* segment) override {
    return Record("ProcessSpecificStationGroupEvent", Q(n), more, count, length,
                  B(segment, length));
  }
  int ProcessStationGroupListUpdateEvent(const std::string& n, int kind, int length,
                                         const BYTE* block) override {
    return Record("ProcessStationGroupListUpdateEvent", Q(n), kind, length, B(block, length));
  }
  int ProcessStationGroupListOnlyEvent(const std::string& n, int subType, int more, int count,
                                       int length, const BYTE* block) override {
    return Record("ProcessStationGroupListOnlyEvent", Q(n), subType, more, count, length,
                  B(block, length));
  }
  int ProcessSpeedDialListDownloadEvent(const std::string& n, int index, int length,
                                        const BYTE* record) override {
    return Record("ProcessSpeedDialListDownloadEvent", Q(n), index, length, B(record, length));
  }
  int ProcessSpeedDialListUpdateEvent(const std::string& n, int kind, int index, int length,
                                      const BYTE* record) override {
    return Record("ProcessSpeedDialListUpdateEvent", Q(n), kind, index, length,
                  B(record, length));
  }
  int ProcessDIDTableListDownloadEvent(const std::string& n, int index, int length,
                                       const BYTE* record) override {
    return Record("ProcessDIDTableListDownloadEvent", Q(n), index, length, B(record, length));
  }
  int ProcessDIDTableListUpdateEvent(const std::string& n) override {
    return Record("ProcessDIDTableListUpdateEvent", Q(n));
  }
  int ProcessCLITableListDownloadEvent(const std::string& n, int index, int length,
                                       const BYTE* record) override {
    return Record("ProcessCLITableListDownloadEvent", Q(n), index, length, B(record, length));
  }
  int ProcessCLITableListUpdateEvent(const std::string& n) override {
    return Record("ProcessCLITableListUpdateEvent", Q(n));
  }
  int CompleteCLITableListDownload() override { return Record("CompleteCLITableListDownload"); }
  int ProcessOrbitParkedStatusEvent(const std::string& n, int present, int more, int length,
                                    const BYTE* record) override {
    return Record("ProcessOrbitParkedStatusEvent", Q(n), present, more, length,
                  B(record, length));
  }
  int ProcessConfiraLoginRSEvent(const std::string& n, const BYTE* body, int length,
                                 int port) override {
    return Record("ProcessConfiraLoginRSEvent", Q(n), B(body, length), length, port);
  }
  int ProcessConfiraStnInfoEvent(const std::string& n, const BYTE* body, int length) override {
    return Record("ProcessConfiraStnInfoEvent", Q(n), B(body, length), length);
  }
  int ProcessConfiraStnInfoEventForTDXV2(const std::string& n, const BYTE* body,
                                         int length) override {
    return Record("ProcessConfiraStnInfoEventForTDXV2", Q(n), B(body, length), length);
  }
  int ProcessConfiraStnSpdDialEvent(const std::string& n, const BYTE* body, int length,
                                    int marker, int first) override {
    return Record("ProcessConfiraStnSpdDialEvent", Q(n), B(body, length), length, marker, first);
  }
  int ProcessConfiraStnSpdDialEventForTDXV2(const std::string& n, const BYTE* body, int length,
                                            int marker, int first) override {
    return Record("ProcessConfiraStnSpdDialEventForTDXV2", Q(n), B(body, length), length, marker,
                  first);
  }
  int ProcessConfiraStnKeyProgEvent(const std::string& n, const BYTE* body, int length,
                                    int marker, int first) override {
    return Record("ProcessConfiraStnKeyProgEvent", Q(n), B(body, length), length, marker, first);
  }
  int ProcessConfiraStnKeyProgEventForTDXV2(const std::string& n, const BYTE* body, int length,
                                            int marker, int first) override {
    return Record("ProcessConfiraStnKeyProgEventForTDXV2", Q(n), B(body, length), length, marker,
                  first);
  }
  int ProcessConfiraStnPMsgEvent(const std::string& n, const BYTE* body, int length, int marker,
                                 int first) override {
    return Record("ProcessConfiraStnPMsgEvent", Q(n), B(body, length), length, marker, first);
  }
  int ProcessConfiraDConfGrpEvent(const std::string& n, const BYTE* body, int length,
                                  int marker, int first) override {
    return Record("ProcessConfiraDConfGrpEvent", Q(n), B(body, length), length, marker, first);
  }
  int ProcessConfiraAllExecStsEvent(const std::string& n, const BYTE* body, int length,
                                    int marker, int first) override {
    return Record("ProcessConfiraAllExecStsEvent", Q(n), B(body, length), length, marker, first);
  }
  int ProcessConfiraExecStatusEvent(const std::string& n, const BYTE* body,
                                    int length) override {
    return Record("ProcessConfiraExecStatusEvent", Q(n), B(body, length), length);
  }
  int ProcessConfiraUpdateResonseEvent(const std::string& n, const BYTE* body,
                                       int length) override {
    return Record("ProcessConfiraUpdateResonseEvent", Q(n), B(body, length), length);
  }

 private:
  // An argument already written as text.
  struct Text {
    std::string text;
  };
  static Text Q(const std::string& s) { return {"'" + s + "'"}; }
  static Text B(const BYTE* bytes, int length) { return {"[" + Hex(bytes, length) + "]"}; }
  static Text L(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& t : texts) joined += (joined.empty() ? "'" : ", '") + t + "'";
    return {"{" + joined + "}"};
  }
  static std::string Write(const Text& t) { return t.text; }
  static std::string Write(int value) { return std::to_string(value); }

  template <typename... Args>
  int Record(const char* name, const Args&... args) {
    std::string line = name;
    line += "(";
    bool first = true;
    ((line += (first ? "" : ", ") + Write(args), first = false), ...);
    line += ")";
    {
      std::lock_guard lock(m_lock);
      m_calls.push_back(std::move(line));
    }
    m_changed.notify_all();
    return 1;
  }

  mutable std::mutex m_lock;
  mutable std::condition_variable m_changed;
  std::vector<std::string> m_calls;
};

}  // namespace event_handler_test
