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
  SendNSetCallState(FindCallByNumber(heldNumber), LINECALLSTATE_ONHOLDPENDTRANSFER, 0);
  return 1;
}

// The station continuations run the replies of the device-specific features and fail a request
// until the feature steps arm them.

KSPStepResult KSPStationLineDevice::Reason8FailContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::DisarmContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::UpdateOfferingCallerInfo(std::string other) {
  return KSPTapiLineDevice::UpdateOfferingCallerInfo(other);
}
KSPStepResult KSPStationLineDevice::QueryStatusXContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::ConnectedWaitContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::ConfiraLoginContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::ConfiraStationInfoContinue(KSPReplyCode reply,
                                                               std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::ConfiraKeyProgramContinue(KSPReplyCode reply,
                                                              std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::ConfiraSpeedDialContinue(KSPReplyCode reply,
                                                             std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::ConfiraMessagesContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::ConfiraDispatchGroupsContinue(KSPReplyCode reply,
                                                                  std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::ConfiraAllExecStatusContinue(KSPReplyCode reply,
                                                                 std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::ConfiraSetExecStatusContinue(KSPReplyCode reply,
                                                                 std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::ConfiraGetExecStatusContinue(KSPReplyCode reply,
                                                                 std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::GroupInfoContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::GroupListContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::SpecificGroupContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::SpeedDialTableContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::DIDTableContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::CLITableContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::VMConnectContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::QueryVMCountContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::RemainedVMCountContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::QueryVMRecordContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::VMAutoAnswerContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::VMCheckContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::QueryStatusUContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::VMRecordContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::TransferToVMRecordContinue(KSPReplyCode reply,
                                                               std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::QueryStatusPContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::DayNightContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::InstantMessageContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPStationLineDevice::IMRegisterContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
