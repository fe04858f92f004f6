/*
 * Builds a device that is both a TAPI line device and a request sender; its step starters each
 * send one status request and return a step result without looking at any reply.
 */
#include "provider/trunk_device.h"

// The tenant goes only to the request sender base; the line device base takes all the rest.
KSPTrunkLineDevice::KSPTrunkLineDevice(const KSPLineOwner& owner, std::string deviceNumber,
                                       int sequence, int tenant, int stationFlag, DWORD typeCode)
    : KSPTapiLineDevice(owner, std::move(deviceNumber), sequence, stationFlag, typeCode),
      KSPVRXRequestSender(tenant) {}

KSPStepResult KSPTrunkLineDevice::QueryDeviceCallStatusStart(std::string own, int flag) {
  SendQueryDeviceCallStatus(own, flag);
  return 1;
}

KSPStepResult KSPTrunkLineDevice::QueryLineCallStatusStart(std::string own, int flag) {
  SendCallStatusSnapshot(own, flag);
  return 1;
}

KSPStepResult KSPTrunkLineDevice::LineCallStatusStart(std::string own, int option) {
  SendCallStatusSnapshot(own, option);
  return KSP_STEP_DONE;
}
