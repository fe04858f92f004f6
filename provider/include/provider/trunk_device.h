#pragma once
// Trunk line devices: they answer the call status queries and nothing else, so call control
// and the device-specific features on a trunk line are not available.
#include <string>

#include "link/request_sender.h"
#include "provider/tapi_line_device.h"

class KSPTrunkLineDevice : public KSPTapiLineDevice, public KSPVRXRequestSender {
 public:
  KSPTrunkLineDevice(const KSPLineOwner& owner, std::string deviceNumber, int sequence, int tenant,
                     int stationFlag, DWORD typeCode);

  KSPStepResult QueryDeviceCallStatusStart(std::string own, int flag) override;
  KSPStepResult QueryLineCallStatusStart(std::string own, int flag) override;
  KSPStepResult LineCallStatusStart(std::string own, int option) override;
};

class KSPAnalogTrunk : public KSPTrunkLineDevice {
 public:
  using KSPTrunkLineDevice::KSPTrunkLineDevice;
};

class KSPIsdnTrunk : public KSPTrunkLineDevice {
 public:
  using KSPTrunkLineDevice::KSPTrunkLineDevice;
};
