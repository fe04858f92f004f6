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

  // Call control (call_control_steps.cpp): each start step sends its command and, when the
  // request waits for the exchange, arms the continuation that the exchange's replies drive.
  KSPStepResult MakeCallStart(std::string own, std::string digits) override;
  KSPStepResult MakeCallContinue(KSPReplyCode reply, std::string other) override;
  KSPStepResult DialStart(std::string own, std::string digits) override;
  KSPStepResult DialConsultationStart(std::string own, std::string digits) override;
  KSPStepResult DialContinue(KSPReplyCode reply, std::string other) override;
  KSPStepResult AnswerStart(std::string own, std::string party) override;
  KSPStepResult AnswerContinue(KSPReplyCode reply, std::string other) override;
  KSPStepResult DropStart(std::string own, std::string party) override;
  KSPStepResult DropContinue(KSPReplyCode reply, std::string other) override;
  KSPStepResult DropAlertingStart(std::string party) override;
  KSPStepResult DropConnectedStart(std::string own) override;
  KSPStepResult DropConferenceStart(std::string own, std::string party) override;
  KSPStepResult ParkStart(std::string own, std::string party) override;
  KSPStepResult ParkToOrbitStart(std::string own, std::string digits) override;
  KSPStepResult ParkContinue(KSPReplyCode reply, std::string other) override;
  KSPStepResult UnparkStart(std::string own, std::string address, int fromOrbit) override;
  KSPStepResult UnparkContinue(KSPReplyCode reply, std::string other) override;
  KSPStepResult HoldStart(std::string own, std::string party) override;
  KSPStepResult HoldContinue(KSPReplyCode reply, std::string other) override;
  KSPStepResult UnholdStart(std::string own, std::string party, int flag) override;
  KSPStepResult UnholdContinue(KSPReplyCode reply, std::string other) override;
  KSPStepResult SetupTransferStart(std::string own, std::string party) override;
  KSPStepResult SetupTransferContinue(KSPReplyCode reply, std::string other) override;
  KSPStepResult CompleteTransferStart(std::string own, std::string party) override;
  KSPStepResult CompleteTransferContinue(KSPReplyCode reply, std::string other) override;
  KSPStepResult CompleteTransferConsultStart(std::string own, std::string heldParty) override;
  KSPStepResult CompleteTransferConsultContinue(KSPReplyCode reply, std::string other) override;
  KSPStepResult BlindTransferStart(std::string own, std::string digits) override;
  KSPStepResult SMBlindTransfer(KSPReplyCode reply, std::string other) override;
  KSPStepResult BlindTransferHeldInternalStart(std::string own, std::string party,
                                               std::string digits) override;
  KSPStepResult SMBlindTransferHeldInternal(KSPReplyCode reply, std::string other) override;
  KSPStepResult BlindTransfer2AAStart(std::string own, std::string destination) override;
  KSPStepResult SMBlindTransfer2AA(KSPReplyCode reply, std::string other) override;
  KSPStepResult SwapHoldStart(std::string own, std::string party) override;
  KSPStepResult SwapHoldContinue(KSPReplyCode reply, std::string other) override;
  KSPStepResult SwapHoldRetrieveStart(std::string heldParty, std::string activeParty) override;
  KSPStepResult SwapHoldRetrieveContinue(KSPReplyCode reply, std::string other) override;
  KSPStepResult SetupConferenceStart(std::string own, std::string party) override;
  KSPStepResult SetupConferenceContinue(KSPReplyCode reply, std::string other) override;
  KSPStepResult PrepareAddToConferenceStart(std::string own, std::string party) override;
  KSPStepResult PrepareAddToConferenceContinue(KSPReplyCode reply, std::string other) override;
  KSPStepResult AddToConferenceStart(std::string own, std::string party) override;
  KSPStepResult AddToConferenceContinue(KSPReplyCode reply, std::string other) override;
  KSPStepResult AddToConferenceConsultStart(std::string own, std::string party) override;
  KSPStepResult AddToConferenceConsultContinue(KSPReplyCode reply, std::string other) override;
  KSPStepResult RemoveFromConferenceStart(std::string own, std::string party) override;
  KSPStepResult PickupStart(std::string own, std::string digits) override;
  KSPStepResult GroupPickupStart(std::string own, std::string groupDigits) override;
  KSPStepResult PickupDigitsStart(std::string own, std::string digits) override;
  KSPStepResult RedirectStart(std::string own, std::string party, std::string digits) override;
  KSPStepResult RedirectContinue(KSPReplyCode reply, std::string other) override;
  KSPStepResult NewTrunkCallStart(std::string own, std::string digits) override;
  KSPStepResult NewTrunkCallContinue(KSPReplyCode reply, std::string other) override;
  KSPStepResult PageStart(std::string own, int zone) override;
  KSPStepResult PageContinue(KSPReplyCode reply, std::string other) override;
  KSPStepResult FollowMeStart(std::string own, std::string destination) override;
  KSPStepResult FollowMeContinue(KSPReplyCode reply, std::string other) override;
  KSPStepResult SystemHoldRetrievalStart(std::string own, std::string device) override;
  KSPStepResult SystemHoldRetrievalContinue(KSPReplyCode reply, std::string other) override;
  KSPStepResult DirectedParkStart(std::string own, std::string digits, std::string party) override;
  KSPStepResult DirectedParkContinue(KSPReplyCode reply, std::string other) override;
  KSPStepResult TransferToNumberStart(std::string own, std::string digits,
                                      std::string party) override;
  KSPStepResult TransferToNumberContinue(KSPReplyCode reply, std::string other) override;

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

 private:
  // Arms continuation for the pending request, then sends; a command the sender refuses
  // disarms it again and fails the request with refusal.
  template <class Send>
  KSPStepResult ArmAndSend(KSPContinuation continuation, LONG refusal, Send send);
  // True when the exchange finishes a blind transfer without an explicit on-hook.
  bool CompletesBlindTransfer(const char* step) const;
  // The explicit on-hook of a blind transfer, on exchanges that need it.
  void BlindTransferOnHook(const char* step);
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
