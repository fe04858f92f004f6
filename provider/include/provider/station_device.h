#pragma once
// Station line devices: they carry out the requests against the exchange with their own line
// byte. The ISDN and wireless stations and the voice-mail port skip the status queries their
// devices do not answer.
#include <string>

#include "link/request_sender.h"
#include "provider/tapi_line_device.h"

class KSPStationLineDevice : public KSPTapiLineDevice, public KSPVRXRequestSender {
 public:
  KSPStationLineDevice(const KSPLineOwner& owner, std::string deviceNumber, int sequence,
                       int tenant, int stationFlag, DWORD typeCode);

  KSPStepResult LineHeldEvent(std::string heldNumber, int sHold) override;

  // The call-status query; its answer comes as a query response of its own, with no step.
  KSPStepResult QueryDeviceCallStatusStart(std::string own, int flag) override {
    return SendQueryDeviceCallStatus(own, flag) == KSP_SEND_QUEUED ? 1 : LINEERR_OPERATIONFAILED;
  }

  // Continuations of the device-specific features that only stations have.
  virtual KSPStepResult Reason8FailContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult DisarmContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult UpdateOfferingCallerInfo(std::string other);
  virtual KSPStepResult QueryStatusXContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult ConnectedWaitContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult ConfiraLoginContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult ConfiraStationInfoContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult ConfiraKeyProgramContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult ConfiraSpeedDialContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult ConfiraMessagesContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult ConfiraDispatchGroupsContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult ConfiraAllExecStatusContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult ConfiraSetExecStatusContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult ConfiraGetExecStatusContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult GroupInfoContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult GroupListContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult SpecificGroupContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult SpeedDialTableContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult DIDTableContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult CLITableContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult VMConnectContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult QueryVMCountContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult RemainedVMCountContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult QueryVMRecordContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult VMAutoAnswerContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult VMCheckContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult QueryStatusUContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult VMRecordContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult TransferToVMRecordContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult QueryStatusPContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult DayNightContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult InstantMessageContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult IMRegisterContinue(KSPReplyCode reply, std::string other);

 protected:
  // What a start step keeps for its continuation (digits still to dial, the party to retrieve).
  KSPSharedText m_strStepText;
};

// Stations whose devices answer none of the status queries but the status snapshot: the other
// queries send nothing and release a waiting status read at once.
template <class Station>
class KSPSnapshotOnlyStation : public Station {
 public:
  using Station::Station;

  KSPStepResult QueryForwardStart(std::string own) override { return SkipQuery(); }
  KSPStepResult QueryDNDStart(std::string own) override { return SkipQuery(); }
  KSPStepResult QueryMessageWaitingStart(std::string own) override { return SkipQuery(); }
  KSPStepResult QueryCallbackListStart(std::string own) override { return SkipQuery(); }
  KSPStepResult QueryVMCountStart(std::string own) override { return SkipQuery(); }
  KSPStepResult QueryVMRecordStart(std::string own) override { return SkipQuery(); }
  KSPStepResult QueryStatusPStart(std::string own) override { return SkipQuery(); }
  KSPStepResult QueryStatusUStart(std::string own) override { return SkipQuery(); }
  KSPStepResult QueryStatusKStart(std::string own) override { return SkipQuery(); }
  KSPStepResult QueryStatusXStart(std::string own) override { return SkipQuery(); }
  KSPStepResult UnregisterForIMStart(std::string own) override { return SkipQuery(); }
  KSPStepResult QueryStatusSnapshotStart(std::string own) override {
    this->SendQueryStatusSnapshot(own);
    return 1;
  }

 private:
  KSPStepResult SkipQuery() {
    this->m_EventQuery.Set();
    return 1;
  }
};

class KSPAnalogStation : public KSPStationLineDevice {
 public:
  using KSPStationLineDevice::KSPStationLineDevice;
};

class KSPDigitalStation : public KSPStationLineDevice {
 public:
  using KSPStationLineDevice::KSPStationLineDevice;
};

class KSPIsdnStation : public KSPSnapshotOnlyStation<KSPStationLineDevice> {
 public:
  using KSPSnapshotOnlyStation::KSPSnapshotOnlyStation;
};

class KSPWirelessStation : public KSPSnapshotOnlyStation<KSPStationLineDevice> {
 public:
  using KSPSnapshotOnlyStation::KSPSnapshotOnlyStation;
};

class KSPVoiceMailPort : public KSPSnapshotOnlyStation<KSPStationLineDevice> {
 public:
  using KSPSnapshotOnlyStation::KSPSnapshotOnlyStation;

  // Without another device, the call to the held number waits for its transfer.
  KSPStepResult LineHeldEvent(std::string heldNumber, int sHold) override;
};
