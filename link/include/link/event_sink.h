#pragma once
// What the event handler thread hands each decoded exchange event to: the line handler of the
// provider implements it. Every operation runs on the event handler thread, one at a time.
//
// Texts are the decoded device numbers and strings of the event record; blocks of bytes (group,
// speed-dial, DID, CLI, orbit, switch-version and programming-service records) are a pointer and
// a length and are valid only during the call. The results are ignored, except the 5 of
// ProcessTransferEvent, which keeps the transfer until the next delivered event.
#include <string>
#include <vector>

#include "link/event.h"
#include "win/types.h"

// ProcessTransferEvent's answer for a transfer that arrived before its delivered event.
inline constexpr int KSP_TRANSFER_KEEP = 5;

class KSPEventSink {
 public:
  virtual ~KSPEventSink() = default;

  // The device download, before the link is in service.
  virtual void AddLineDevice(const std::string& number, int deviceType, int lineByte) = 0;
  virtual void IncrementDownloadRecordCount() = 0;
  // The line device ID base that TAPI gave at provider initialisation (0 before).
  virtual int GetDeviceIDBase() const = 0;

  // Call events.
  virtual int ProcessInitiatedEvent(const std::string& number) = 0;
  virtual int ProcessDeliveredEvent(const std::string& calling, const std::string& alerting,
                                    const std::string& forwarding, const std::string& dnisDigits,
                                    const std::string& dnisName, const std::string& aniDigits,
                                    const std::string& aniName, int callReason, int groupReason,
                                    const std::string& groupDevice) = 0;
  virtual int ProcessConnectedEvent(const std::string& number, const std::string& other,
                                    int bargeIn) = 0;
  virtual int ProcessHeldEvent(const std::string& holding, const std::string& held,
                               int holdType) = 0;
  virtual int ProcessOnHookEvent(const std::string& number, const std::string& other,
                                 int reason) = 0;
  virtual int ProcessCallerInfoEvent(const std::string& number, const std::string& other) = 0;
  virtual int ProcessRetrievedEvent(const std::string& number, const std::string& other) = 0;
  virtual int ProcessParkedCallRetrieval(const std::string& number, const std::string& other) = 0;
  virtual int ProcessSystemHoldRetrieval(const std::string& number, const std::string& other) = 0;
  virtual int ProcessFailedEvent(const std::string& number, int reason,
                                 const std::string& other) = 0;
  virtual int ProcessDivertedEvent(const std::string& control, const std::string& calling,
                                   const std::string& target, int reason) = 0;
  virtual int ProcessNetworkReachedEvent(const std::string& number, const std::string& trunk,
                                         const std::string& digits, int groupReason,
                                         const std::string& trunkGroup) = 0;
  virtual int ProcessConferenceEvent(const std::string& number) = 0;
  virtual int ProcessTransferEvent(const std::string& number, const std::string& held,
                                   const std::string& activeDestination, int mode,
                                   const std::string& ani, const std::string& dnis) = 0;
  virtual int ProcessBusyEvent(const std::string& number, const std::string& busyParty,
                               const std::string& forwarding, int forwardType,
                               const std::string& calledDigits, const std::string& calledName,
                               const std::string& string3, const std::string& string4,
                               int busyReason) = 0;
  virtual int ProcessDTMFEvent(const std::string& number, int option) = 0;
  virtual int ProcessDNISEvent(const std::string& number, const std::string& trunk,
                               const std::string& dnis, const std::string& callerID) = 0;
  virtual int ProcessParkedUnparkedEvent(const std::string& number, const std::string& other,
                                         char pageZone) = 0;
  virtual int ProcessDirectedParkedEvent(const std::string& parking, const std::string& target,
                                         const std::string& parked) = 0;

  // Devices appearing, going and changing after the download.
  virtual int ProcessDeviceAddedEvent(const std::string& number, int deviceType,
                                      int lineByte) = 0;
  virtual int ProcessDeviceRemovedEvent(const std::string& number) = 0;
  // newNumber is empty when the device's number was deleted.
  virtual int ProcessDeviceModifiedEvent(const std::string& number,
                                         const std::string& newNumber) = 0;

  // Station status.
  virtual int ProcessSetResetCallbackEvent(const std::string& number, int option,
                                           const std::string& other) = 0;
  virtual int ProcessCallbackEvent(const std::string& number, const std::string& other) = 0;
  virtual int ProcessStationLockEvent(const std::string& number, int lockState,
                                      const std::string& device) = 0;
  virtual int ProcessVacantStationMessage(const std::string& number, int messageNumber,
                                          const std::string& text) = 0;
  virtual int ProcessRegisterToVLEvent(const std::string& number, int result) = 0;
  virtual int ProcessIMResponseEvent(const std::string& number, int result) = 0;
  // data: kind, sender device, text length and text as received, length bytes of them.
  virtual int ProcessIMEvent(const std::string& number, const std::string& other, int kind,
                             int length, const BYTE* data) = 0;

  // Query responses.
  virtual int ProcessQueryCallbackEvent(const std::string& number,
                                        const std::vector<std::string>& callbacks) = 0;
  virtual int ProcessDNDEvent(const std::string& number, int state) = 0;
  virtual int ProcessForwardingEvent(const std::string& number, const std::string& destination,
                                     int forwardType) = 0;
  virtual int ProcessForwardAllEvent(const std::string& number,
                                     const std::string& destination) = 0;
  virtual int ProcessMsgWaitingEvent(const std::string& number,
                                     const std::vector<std::string>& senders) = 0;
  virtual int ProcessVoiceMailAutoAnswerEvent(const std::string& number, int state) = 0;
  virtual int ProcessVoiceMailRecordEvent(const std::string& number, int state) = 0;
  virtual int ProcessDayNightEvent(const std::string& number, int mode) = 0;
  virtual int ProcessVoiceMailCountEvent(const std::string& number, int count) = 0;
  virtual int ProcessDeviceCallStatusEvent(const std::string& number, int callCount,
                                           int callState,
                                           const std::string& activeDestination) = 0;
  virtual int ProcessStationNameEvent(const std::string& number, const std::string& name) = 0;
  virtual int ProcessSwitchVersionInfoEvent(const std::string& number, const BYTE* record,
                                            int length) = 0;
  virtual int ProcessStatusSnapshotEvent(const std::string& number,
                                         const KSPVRXStatusSnapshot& snapshot) = 0;

  // Table downloads and updates.
  virtual int ProcessStationGroupListDownloadEvent(const std::string& number, int index,
                                                   int memberSequence, int memberCount,
                                                   int length, const BYTE* segment) = 0;
  virtual int ProcessSpecificStationGroupEvent(const std::string& number, int moreSegments,
                                               int memberCount, int length,
                                               const BYTE* segment) = 0;
  virtual int ProcessStationGroupListUpdateEvent(const std::string& number, int updateKind,
                                                 int length, const BYTE* block) = 0;
  virtual int ProcessStationGroupListOnlyEvent(const std::string& number, int subType,
                                               int moreSegments, int recordCount, int length,
                                               const BYTE* block) = 0;
  virtual int ProcessSpeedDialListDownloadEvent(const std::string& number, int index,
                                                int length, const BYTE* record) = 0;
  virtual int ProcessSpeedDialListUpdateEvent(const std::string& number, int updateKind,
                                              int index, int length, const BYTE* record) = 0;
  virtual int ProcessDIDTableListDownloadEvent(const std::string& number, int index, int length,
                                               const BYTE* record) = 0;
  virtual int ProcessDIDTableListUpdateEvent(const std::string& number) = 0;
  virtual int ProcessCLITableListDownloadEvent(const std::string& number, int index, int length,
                                               const BYTE* record) = 0;
  virtual int ProcessCLITableListUpdateEvent(const std::string& number) = 0;
  // The exchange ends a CLI download with an error or end event instead of an index of 0.
  virtual int CompleteCLITableListDownload() = 0;
  virtual int ProcessOrbitParkedStatusEvent(const std::string& number, int recordPresent,
                                            int moreRecords, int length,
                                            const BYTE* record) = 0;

  // Programming-service answers: the body and its length; the segmented answers also the
  // segment marker (0 more follow, 0xE0 the last) and the first-segment marker (1 the first).
  virtual int ProcessConfiraLoginRSEvent(const std::string& number, const BYTE* body,
                                         int length, int port) = 0;
  virtual int ProcessConfiraStnInfoEvent(const std::string& number, const BYTE* body,
                                         int length) = 0;
  virtual int ProcessConfiraStnInfoEventForTDXV2(const std::string& number, const BYTE* body,
                                                 int length) = 0;
  virtual int ProcessConfiraStnSpdDialEvent(const std::string& number, const BYTE* body,
                                            int length, int segmentMarker,
                                            int firstSegment) = 0;
  virtual int ProcessConfiraStnSpdDialEventForTDXV2(const std::string& number, const BYTE* body,
                                                    int length, int segmentMarker,
                                                    int firstSegment) = 0;
  virtual int ProcessConfiraStnKeyProgEvent(const std::string& number, const BYTE* body,
                                            int length, int segmentMarker,
                                            int firstSegment) = 0;
  virtual int ProcessConfiraStnKeyProgEventForTDXV2(const std::string& number, const BYTE* body,
                                                    int length, int segmentMarker,
                                                    int firstSegment) = 0;
  virtual int ProcessConfiraStnPMsgEvent(const std::string& number, const BYTE* body,
                                         int length, int segmentMarker, int firstSegment) = 0;
  virtual int ProcessConfiraDConfGrpEvent(const std::string& number, const BYTE* body,
                                          int length, int segmentMarker, int firstSegment) = 0;
  virtual int ProcessConfiraAllExecStsEvent(const std::string& number, const BYTE* body,
                                            int length, int segmentMarker,
                                            int firstSegment) = 0;
  virtual int ProcessConfiraExecStatusEvent(const std::string& number, const BYTE* body,
                                            int length) = 0;
  virtual int ProcessConfiraUpdateResonseEvent(const std::string& number, const BYTE* body,
                                               int length) = 0;
};
