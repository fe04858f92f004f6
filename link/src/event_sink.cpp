/*
 * Maps an event kind to the name of the operation that handles it, as text. The names sit in a
 * table indexed by the numeric value of the kind; KSPEventKindName does the lookup, and a
 * compile-time check ties the table's size to the enumeration. Adding a kind therefore means
 * adding its name at the same position.
 */
#include "link/event_sink.h"

#include <iterator>

namespace {

// In the order of KSPEventKind.
constexpr const char* kOperationNames[] = {
    "ProcessInitiatedEvent",
    "ProcessDeliveredEvent",
    "ProcessConnectedEvent",
    "ProcessHeldEvent",
    "ProcessOnHookEvent",
    "ProcessCallerInfoEvent",
    "ProcessRetrievedEvent",
    "ProcessParkedCallRetrieval",
    "ProcessSystemHoldRetrieval",
    "ProcessFailedEvent",
    "ProcessDivertedEvent",
    "ProcessNetworkReachedEvent",
    "ProcessConferenceEvent",
    "ProcessTransferEvent",
    "ProcessBusyEvent",
    "ProcessDTMFEvent",
    "ProcessDNISEvent",
    "ProcessParkedUnparkedEvent",
    "ProcessDirectedParkedEvent",
    "ProcessDeviceAddedEvent",
    "ProcessDeviceRemovedEvent",
    "ProcessDeviceModifiedEvent",
    "ProcessSetResetCallbackEvent",
    "ProcessCallbackEvent",
    "ProcessStationLockEvent",
    "ProcessVacantStationMessage",
    "ProcessRegisterToVLEvent",
    "ProcessIMResponseEvent",
    "ProcessIMEvent",
    "ProcessQueryCallbackEvent",
    "ProcessDNDEvent",
    "ProcessForwardingEvent",
    "ProcessForwardAllEvent",
    "ProcessMsgWaitingEvent",
    "ProcessVoiceMailAutoAnswerEvent",
    "ProcessVoiceMailRecordEvent",
    "ProcessDayNightEvent",
    "ProcessVoiceMailCountEvent",
    "ProcessDeviceCallStatusEvent",
    "ProcessStationNameEvent",
    "ProcessSwitchVersionInfoEvent",
    "ProcessStatusSnapshotEvent",
    "ProcessStationGroupListDownloadEvent",
    "ProcessSpecificStationGroupEvent",
    "ProcessStationGroupListUpdateEvent",
    "ProcessStationGroupListOnlyEvent",
    "ProcessSpeedDialListDownloadEvent",
    "ProcessSpeedDialListUpdateEvent",
    "ProcessDIDTableListDownloadEvent",
    "ProcessDIDTableListUpdateEvent",
    "ProcessCLITableListDownloadEvent",
    "ProcessCLITableListUpdateEvent",
    "CompleteCLITableListDownload",
    "ProcessOrbitParkedStatusEvent",
    "ProcessConfiraLoginRSEvent",
    "ProcessConfiraStnInfoEvent",
    "ProcessConfiraStnInfoEventForTDXV2",
    "ProcessConfiraStnSpdDialEvent",
    "ProcessConfiraStnSpdDialEventForTDXV2",
    "ProcessConfiraStnKeyProgEvent",
    "ProcessConfiraStnKeyProgEventForTDXV2",
    "ProcessConfiraStnPMsgEvent",
    "ProcessConfiraDConfGrpEvent",
    "ProcessConfiraAllExecStsEvent",
    "ProcessConfiraExecStatusEvent",
    "ProcessConfiraUpdateResonseEvent",
};

// The array takes its size from its initializers, so a kind added or removed without its name
// stops the build here. Only the count is compared: two names in swapped places still compile.
// ConfiraUpdateResonse has to stay the last kind for the sum to hold.
static_assert(std::size(kOperationNames) ==
                  static_cast<std::size_t>(KSPEventKind::ConfiraUpdateResonse) + 1,
              "one name per event kind");

}  // namespace

// The result points to a string literal, so it stays valid for the whole run and is not to be
// freed.
const char* KSPEventKindName(KSPEventKind kind) {
  // The cast to an unsigned type turns a negative value into a very large index, so the one
  // comparison below covers both ends of the range.
  const auto index = static_cast<std::size_t>(kind);
  return index < std::size(kOperationNames) ? kOperationNames[index] : "?";
}
