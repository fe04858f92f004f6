/*
 * Builds a station line from two bases, the TAPI line device and the request sender for its
 * tenant, and passes hold and caller-info events on to the line device. The voice-mail port
 * departs from this only for a hold whose sHold is 0. The three continuation handlers ignore the
 * reply and return LINEERR_OPERATIONFAILED.
 */
#include "provider/station_device.h"

KSPStationLineDevice::KSPStationLineDevice(const KSPLineOwner& owner, std::string deviceNumber,
                                           int sequence, int tenant, int stationFlag,
                                           DWORD typeCode)
    : KSPTapiLineDevice(owner, std::move(deviceNumber), sequence, stationFlag, typeCode),
      KSPVRXRequestSender(tenant) {}

KSPStepResult KSPStationLineDevice::LineHeldEvent(std::string heldNumber, int sHold) {
  return KSPTapiLineDevice::LineHeldEvent(std::move(heldNumber), sHold);
}

// A voice-mail port's consultation hold only waits for the transfer.
KSPStepResult KSPVoiceMailPort::LineHeldEvent(std::string heldNumber, int sHold) {
  if (sHold != 0) return KSPStationLineDevice::LineHeldEvent(std::move(heldNumber), sHold);
  // This path bypasses the base hold handling: the call found by the held number goes straight to
  // LINECALLSTATE_ONHOLDPENDTRANSFER.
  SendNSetCallState(FindCallByNumber(heldNumber), LINECALLSTATE_ONHOLDPENDTRANSFER, 0);
  return 1;
}

// Continuations that no step of the station arms yet fail whatever request they meet.

KSPStepResult KSPStationLineDevice::Reason8FailContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::DisarmContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::UpdateOfferingCallerInfo(std::string other) {
  return KSPTapiLineDevice::UpdateOfferingCallerInfo(other);
}
KSPStepResult KSPStationLineDevice::ConnectedWaitContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
