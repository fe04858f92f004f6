#pragma once
// What the event handler thread hands each decoded exchange event to: the line handler of the
// provider implements it. Every operation runs on the event handler thread, one at a time.
//
// Each event operation takes the record that KSPDecodeEvent made of the event, as it was
// decoded; several operations share a record type (the party events, the query responses by
// sub-code, the programming-service answers by message id). Records are valid only during the
// call. The results are ignored, except the KSP_TRANSFER_KEEP of ProcessTransferEvent.
//
// A sink overrides the operations it acts on; every other one ends in EventNotHandled with its
// kind and the record.
#include <string>

#include "link/event.h"
#include "win/types.h"

// ProcessTransferEvent's answer for a transfer that arrived before its delivered event.
inline constexpr int KSP_TRANSFER_KEEP = 5;

// One kind per event operation of the sink.
enum class KSPEventKind {
  // Call events.
  Initiated,
  Delivered,
  Connected,
  Held,
  OnHook,
  CallerInfo,
  Retrieved,
  ParkedCallRetrieval,
  SystemHoldRetrieval,
  Failed,
  Diverted,
  NetworkReached,
  Conference,
  Transfer,
  Busy,
  DTMF,
  DNIS,
  ParkedUnparked,
  DirectedParked,
  // Devices appearing, going and changing after the download.
  DeviceAdded,
  DeviceRemoved,
  DeviceModified,
  // Station status.
  SetResetCallback,
  Callback,
  StationLock,
  VacantStationMessage,
  RegisterToVL,
  IMResponse,
  IM,
  // Query responses.
  QueryCallback,
  DND,
  Forwarding,
  ForwardAll,
  MsgWaiting,
  VoiceMailAutoAnswer,
  VoiceMailRecord,
  DayNight,
  VoiceMailCount,
  DeviceCallStatus,
  StationName,
  SwitchVersionInfo,
  StatusSnapshot,
  // Table downloads and updates.
  StationGroupListDownload,
  SpecificStationGroup,
  StationGroupListUpdate,
  StationGroupListOnly,
  SpeedDialListDownload,
  SpeedDialListUpdate,
  DIDTableListDownload,
  DIDTableListUpdate,
  CLITableListDownload,
  CLITableListUpdate,
  CLITableListDownloadEnd,
  OrbitParkedStatus,
  // Programming-service answers.
  ConfiraLoginRS,
  ConfiraStnInfo,
  ConfiraStnInfoForTDXV2,
  ConfiraStnSpdDial,
  ConfiraStnSpdDialForTDXV2,
  ConfiraStnKeyProg,
  ConfiraStnKeyProgForTDXV2,
  ConfiraStnPMsg,
  ConfiraDConfGrp,
  ConfiraAllExecSts,
  ConfiraExecStatus,
  ConfiraUpdateResonse,
};

// The name of the kind's operation, such as "ProcessDeliveredEvent".
const char* KSPEventKindName(KSPEventKind kind);

class KSPEventSink {
 public:
  virtual ~KSPEventSink() = default;

  // The device download, before the link is in service.
  virtual void AddLineDevice(const std::string& number, int deviceType, int lineByte) = 0;
  virtual void IncrementDownloadRecordCount() = 0;
  // The line device ID base that TAPI gave at provider initialisation (0 before).
  virtual int GetDeviceIDBase() const = 0;

  // Where every event operation the sink does not override ends.
  virtual int EventNotHandled(KSPEventKind kind, const KSPVRXEventRecord& record) = 0;

  // Call events. The delivered event's device is the calling device, the transfer's the
  // transferring one, the directed park's the parking one.
  virtual int ProcessInitiatedEvent(const KSPVRXEvent& e) {
    return Pass(KSPEventKind::Initiated, e);
  }
  virtual int ProcessDeliveredEvent(const KSPVRXDeliveredEvent& e) {
    return Pass(KSPEventKind::Delivered, e);
  }
  virtual int ProcessConnectedEvent(const KSPVRXPartyEvent& e) {
    return Pass(KSPEventKind::Connected, e);
  }
  virtual int ProcessHeldEvent(const KSPVRXPartyEvent& e) { return Pass(KSPEventKind::Held, e); }
  virtual int ProcessOnHookEvent(const KSPVRXPartyEvent& e) {
    return Pass(KSPEventKind::OnHook, e);
  }
  virtual int ProcessCallerInfoEvent(const KSPVRXPartyEvent& e) {
    return Pass(KSPEventKind::CallerInfo, e);
  }
  virtual int ProcessRetrievedEvent(const KSPVRXPartyEvent& e) {
    return Pass(KSPEventKind::Retrieved, e);
  }
  virtual int ProcessParkedCallRetrieval(const KSPVRXPartyEvent& e) {
    return Pass(KSPEventKind::ParkedCallRetrieval, e);
  }
  virtual int ProcessSystemHoldRetrieval(const KSPVRXPartyEvent& e) {
    return Pass(KSPEventKind::SystemHoldRetrieval, e);
  }
  virtual int ProcessFailedEvent(const KSPVRXFailedEvent& e) {
    return Pass(KSPEventKind::Failed, e);
  }
  virtual int ProcessDivertedEvent(const KSPVRXDivertedEvent& e) {
    return Pass(KSPEventKind::Diverted, e);
  }
  virtual int ProcessNetworkReachedEvent(const KSPVRXDivertedEvent& e) {
    return Pass(KSPEventKind::NetworkReached, e);
  }
  virtual int ProcessConferenceEvent(const KSPVRXEvent& e) {
    return Pass(KSPEventKind::Conference, e);
  }
  virtual int ProcessTransferEvent(const KSPVRXTransferEvent& e) {
    return Pass(KSPEventKind::Transfer, e);
  }
  virtual int ProcessBusyEvent(const KSPVRXBusyEvent& e) { return Pass(KSPEventKind::Busy, e); }
  virtual int ProcessDTMFEvent(const KSPVRXDTMFEvent& e) { return Pass(KSPEventKind::DTMF, e); }
  virtual int ProcessDNISEvent(const KSPVRXDNISEvent& e) { return Pass(KSPEventKind::DNIS, e); }
  virtual int ProcessParkedUnparkedEvent(const KSPVRXParkedEvent& e) {
    return Pass(KSPEventKind::ParkedUnparked, e);
  }
  virtual int ProcessDirectedParkedEvent(const KSPVRXDirectedParkedEvent& e) {
    return Pass(KSPEventKind::DirectedParked, e);
  }

  // Devices appearing, going and changing after the download. A device record reaches
  // ProcessDeviceAddedEvent only with a device type and a number.
  virtual int ProcessDeviceAddedEvent(const KSPVRXDeviceEvent& e) {
    return Pass(KSPEventKind::DeviceAdded, e);
  }
  virtual int ProcessDeviceRemovedEvent(const KSPVRXEvent& e) {
    return Pass(KSPEventKind::DeviceRemoved, e);
  }
  virtual int ProcessDeviceModifiedEvent(const KSPVRXDeviceModifiedEvent& e) {
    return Pass(KSPEventKind::DeviceModified, e);
  }

  // Station status.
  virtual int ProcessSetResetCallbackEvent(const KSPVRXCallbackSetEvent& e) {
    return Pass(KSPEventKind::SetResetCallback, e);
  }
  virtual int ProcessCallbackEvent(const KSPVRXCallbackEvent& e) {
    return Pass(KSPEventKind::Callback, e);
  }
  virtual int ProcessStationLockEvent(const KSPVRXStationLockEvent& e) {
    return Pass(KSPEventKind::StationLock, e);
  }
  virtual int ProcessVacantStationMessage(const KSPVRXVacantStationMessageEvent& e) {
    return Pass(KSPEventKind::VacantStationMessage, e);
  }
  virtual int ProcessRegisterToVLEvent(const KSPVRXRegisterToVLEvent& e) {
    return Pass(KSPEventKind::RegisterToVL, e);
  }
  virtual int ProcessIMResponseEvent(const KSPVRXIMResponseEvent& e) {
    return Pass(KSPEventKind::IMResponse, e);
  }
  virtual int ProcessIMEvent(const KSPVRXIMEvent& e) { return Pass(KSPEventKind::IM, e); }

  // Query responses, by sub-code. A sender list ('M') reaches ProcessMsgWaitingEvent only with
  // a device.
  virtual int ProcessQueryCallbackEvent(const KSPVRXQueryResponseEvent& e) {
    return Pass(KSPEventKind::QueryCallback, e);
  }
  virtual int ProcessDNDEvent(const KSPVRXQueryResponseEvent& e) {
    return Pass(KSPEventKind::DND, e);
  }
  virtual int ProcessForwardingEvent(const KSPVRXQueryResponseEvent& e) {
    return Pass(KSPEventKind::Forwarding, e);
  }
  virtual int ProcessForwardAllEvent(const KSPVRXQueryResponseEvent& e) {
    return Pass(KSPEventKind::ForwardAll, e);
  }
  virtual int ProcessMsgWaitingEvent(const KSPVRXQueryResponseEvent& e) {
    return Pass(KSPEventKind::MsgWaiting, e);
  }
  virtual int ProcessVoiceMailAutoAnswerEvent(const KSPVRXQueryResponseEvent& e) {
    return Pass(KSPEventKind::VoiceMailAutoAnswer, e);
  }
  virtual int ProcessVoiceMailRecordEvent(const KSPVRXQueryResponseEvent& e) {
    return Pass(KSPEventKind::VoiceMailRecord, e);
  }
  virtual int ProcessDayNightEvent(const KSPVRXQueryResponseEvent& e) {
    return Pass(KSPEventKind::DayNight, e);
  }
  virtual int ProcessVoiceMailCountEvent(const KSPVRXQueryResponseEvent& e) {
    return Pass(KSPEventKind::VoiceMailCount, e);
  }
  virtual int ProcessDeviceCallStatusEvent(const KSPVRXQueryResponseEvent& e) {
    return Pass(KSPEventKind::DeviceCallStatus, e);
  }
  virtual int ProcessStationNameEvent(const KSPVRXQueryResponseEvent& e) {
    return Pass(KSPEventKind::StationName, e);
  }
  virtual int ProcessSwitchVersionInfoEvent(const KSPVRXQueryResponseEvent& e) {
    return Pass(KSPEventKind::SwitchVersionInfo, e);
  }
  virtual int ProcessStatusSnapshotEvent(const KSPVRXQueryResponseEvent& e) {
    return Pass(KSPEventKind::StatusSnapshot, e);
  }

  // Table downloads and updates, also query responses.
  virtual int ProcessStationGroupListDownloadEvent(const KSPVRXQueryResponseEvent& e) {
    return Pass(KSPEventKind::StationGroupListDownload, e);
  }
  virtual int ProcessSpecificStationGroupEvent(const KSPVRXQueryResponseEvent& e) {
    return Pass(KSPEventKind::SpecificStationGroup, e);
  }
  virtual int ProcessStationGroupListUpdateEvent(const KSPVRXQueryResponseEvent& e) {
    return Pass(KSPEventKind::StationGroupListUpdate, e);
  }
  virtual int ProcessStationGroupListOnlyEvent(const KSPVRXQueryResponseEvent& e) {
    return Pass(KSPEventKind::StationGroupListOnly, e);
  }
  virtual int ProcessSpeedDialListDownloadEvent(const KSPVRXQueryResponseEvent& e) {
    return Pass(KSPEventKind::SpeedDialListDownload, e);
  }
  virtual int ProcessSpeedDialListUpdateEvent(const KSPVRXQueryResponseEvent& e) {
    return Pass(KSPEventKind::SpeedDialListUpdate, e);
  }
  virtual int ProcessDIDTableListDownloadEvent(const KSPVRXQueryResponseEvent& e) {
    return Pass(KSPEventKind::DIDTableListDownload, e);
  }
  virtual int ProcessDIDTableListUpdateEvent(const KSPVRXQueryResponseEvent& e) {
    return Pass(KSPEventKind::DIDTableListUpdate, e);
  }
  virtual int ProcessCLITableListDownloadEvent(const KSPVRXQueryResponseEvent& e) {
    return Pass(KSPEventKind::CLITableListDownload, e);
  }
  virtual int ProcessCLITableListUpdateEvent(const KSPVRXQueryResponseEvent& e) {
    return Pass(KSPEventKind::CLITableListUpdate, e);
  }
  // The exchange ends a CLI download with an error or end event (0xFF, 0x98) instead of an
  // index of 0; those events carry no record.
  virtual int CompleteCLITableListDownload() {
    return Pass(KSPEventKind::CLITableListDownloadEnd, KSPVRXEvent());
  }
  virtual int ProcessOrbitParkedStatusEvent(const KSPVRXQueryResponseEvent& e) {
    return Pass(KSPEventKind::OrbitParkedStatus, e);
  }

  // Programming-service answers, by message id.
  virtual int ProcessConfiraLoginRSEvent(const KSPVRXConfiraInfoDownloadEvent& e) {
    return Pass(KSPEventKind::ConfiraLoginRS, e);
  }
  virtual int ProcessConfiraStnInfoEvent(const KSPVRXConfiraInfoDownloadEvent& e) {
    return Pass(KSPEventKind::ConfiraStnInfo, e);
  }
  virtual int ProcessConfiraStnInfoEventForTDXV2(const KSPVRXConfiraInfoDownloadEvent& e) {
    return Pass(KSPEventKind::ConfiraStnInfoForTDXV2, e);
  }
  virtual int ProcessConfiraStnSpdDialEvent(const KSPVRXConfiraInfoDownloadEvent& e) {
    return Pass(KSPEventKind::ConfiraStnSpdDial, e);
  }
  virtual int ProcessConfiraStnSpdDialEventForTDXV2(const KSPVRXConfiraInfoDownloadEvent& e) {
    return Pass(KSPEventKind::ConfiraStnSpdDialForTDXV2, e);
  }
  virtual int ProcessConfiraStnKeyProgEvent(const KSPVRXConfiraInfoDownloadEvent& e) {
    return Pass(KSPEventKind::ConfiraStnKeyProg, e);
  }
  virtual int ProcessConfiraStnKeyProgEventForTDXV2(const KSPVRXConfiraInfoDownloadEvent& e) {
    return Pass(KSPEventKind::ConfiraStnKeyProgForTDXV2, e);
  }
  virtual int ProcessConfiraStnPMsgEvent(const KSPVRXConfiraInfoDownloadEvent& e) {
    return Pass(KSPEventKind::ConfiraStnPMsg, e);
  }
  virtual int ProcessConfiraDConfGrpEvent(const KSPVRXConfiraInfoDownloadEvent& e) {
    return Pass(KSPEventKind::ConfiraDConfGrp, e);
  }
  virtual int ProcessConfiraAllExecStsEvent(const KSPVRXConfiraInfoDownloadEvent& e) {
    return Pass(KSPEventKind::ConfiraAllExecSts, e);
  }
  virtual int ProcessConfiraExecStatusEvent(const KSPVRXConfiraInfoDownloadEvent& e) {
    return Pass(KSPEventKind::ConfiraExecStatus, e);
  }
  virtual int ProcessConfiraUpdateResonseEvent(const KSPVRXConfiraInfoDownloadEvent& e) {
    return Pass(KSPEventKind::ConfiraUpdateResonse, e);
  }

 private:
  template <class Record>
  int Pass(KSPEventKind kind, const Record& record) {
    return EventNotHandled(kind, KSPVRXEventRecord(std::in_place_type<Record>, record));
  }
};
