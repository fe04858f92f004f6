#include "provider/station_device.h"

KSPStationLineDevice::KSPStationLineDevice(const KSPLineOwner& owner, std::string deviceNumber,
                                           int sequence, int tenant, int stationFlag,
                                           DWORD typeCode)
    : KSPTapiLineDevice(owner, std::move(deviceNumber), sequence, stationFlag, typeCode),
      KSPVRXRequestSender(tenant) {}

KSPStepResult KSPStationLineDevice::LineHeldEvent(std::string heldNumber, std::string otherDevice) {
  return KSPTapiLineDevice::LineHeldEvent(std::move(heldNumber), std::move(otherDevice));
}

KSPStepResult KSPVoiceMailPort::LineHeldEvent(std::string heldNumber, std::string otherDevice) {
  if (!otherDevice.empty()) {
    return KSPStationLineDevice::LineHeldEvent(std::move(heldNumber), std::move(otherDevice));
  }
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
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPStationLineDevice::ConnectedWaitContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
