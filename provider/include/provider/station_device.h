/*
 * Turns each request on a station line into a command to the exchange and follows the replies
 * until the request ends. A start step that has to wait arms a continuation before it sends, and
 * the exchange's replies then drive that continuation with a code and a text. Requests and status
 * queries wait in separate places, so a query can be open while a request is pending. Text that a
 * continuation still needs passes from the start step through the single field m_strStepText. The
 * station kinds are layered on top: a template answers a set of status queries by releasing the
 * waiting reader instead of sending.
 */
#pragma once
// Station line devices: they carry out the requests against the exchange with their own line
// byte. The ISDN and wireless stations and the voice-mail port skip the status queries their
// devices do not answer.
#include <initializer_list>
#include <string>

#include "link/request_sender.h"
#include "provider/tapi_line_device.h"

// The bases are built in the order written, the device part before the sender, then m_strStepText,
// and are torn down in reverse. Code that runs in the device part's constructor or destructor
// therefore must not reach for the sender or the step text. The override marks make the build fail
// when a step's signature drifts from the one it replaces.
class KSPStationLineDevice : public KSPTapiLineDevice, public KSPVRXRequestSender {
 public:
  // The owner comes as a reference and its destructor is protected, so a device cannot delete it
  // through this type; it has to outlive the device, which reports completions to it later. The
  // three int arguments stand side by side, so the compiler does not notice when two of them are
  // swapped.
  KSPStationLineDevice(const KSPLineOwner& owner, std::string deviceNumber, int sequence,
                       int tenant, int stationFlag, DWORD typeCode);

  // An event handler, not the start of a request. KSPVoiceMailPort overrides it again, so a change
  // here reaches that port only as far as its own version calls this one.
  KSPStepResult LineHeldEvent(std::string heldNumber, int sHold) override;

  // Forwarding and call completion.
  KSPStepResult ForwardStart(std::string own, const LINEFORWARDLIST* forwardList) override;
  // Here option and kind are neighbouring ints, and own and destination are both texts, so a call
  // with either pair exchanged still compiles.
  KSPStepResult ForwardSetStart(std::string own, int option, int kind,
                                std::string destination) override;
  // This step and the three after it have no continuation of the same name in this class. How such
  // a request ends has to be read from the step's body, not looked up in a matching Continue.
  KSPStepResult CompleteCallStart(std::string own, std::string device, int flag) override;
  KSPStepResult ClearCallbackStart(std::string own, std::string device, int flag) override;
  KSPStepResult IntrudeStart(std::string own, std::string party) override;
  KSPStepResult CampOnStart(std::string own, std::string party) override;

  // Status queries.
  KSPStepResult QueryForwardStart(std::string own) override;
  // Waits beside the request's continuation, so it must end the query without completing a pending
  // request. A code missing from the keep list given to QueryReply wakes the reader and disarms,
  // so an intermediate code left out of that list would end the read before the real answer.
  KSPStepResult QueryForwardContinue(KSPReplyCode reply, std::string other) override;
  KSPStepResult QueryDNDStart(std::string own) override;
  KSPStepResult QueryDNDContinue(KSPReplyCode reply, std::string other) override;
  KSPStepResult QueryMessageWaitingStart(std::string own) override;
  KSPStepResult QueryMessageWaitingContinue(KSPReplyCode reply, std::string other) override;
  KSPStepResult QueryCallbackListStart(std::string own) override;
  KSPStepResult QueryCallbackListContinue(KSPReplyCode reply, std::string other) override;
  // KSPSnapshotOnlyStation does not override this query or the next one, so ISDN, wireless and
  // voice-mail devices still run the versions of this class.
  KSPStepResult QueryDeviceCallStatusStart(std::string own, int flag) override;
  KSPStepResult QueryLineCallStatusStart(std::string own, int flag) override;
  KSPStepResult QueryStatusSnapshotStart(std::string own) override;
  // The continuations of this query and of the VMRecord, P, U and X queries are declared further
  // down without override, while those of forwarding, DND, message waiting, the callback list and
  // K are checked overrides. A changed signature is therefore caught by the compiler only for the
  // second group.
  KSPStepResult QueryVMCountStart(std::string own) override;
  KSPStepResult QueryVMRecordStart(std::string own) override;
  KSPStepResult QueryStatusPStart(std::string own) override;
  KSPStepResult QueryStatusUStart(std::string own) override;
  KSPStepResult QueryStatusKStart(std::string own) override;
  KSPStepResult QueryStatusKContinue(KSPReplyCode reply, std::string other) override;
  KSPStepResult QueryStatusXStart(std::string own) override;
  // Grouped with the queries because KSPSnapshotOnlyStation skips it in the same way: on those
  // stations no command goes out for it.
  KSPStepResult UnregisterForIMStart(std::string own) override;

  // Device-specific features.
  KSPStepResult OHVAStart(std::string own, std::string device) override;
  KSPStepResult SilentMonitorStart(std::string own, std::string device) override;
  KSPStepResult MuteToggleStart(std::string own, std::string device) override;
  // The length travels apart from the text and nothing in the signature ties the two together, so
  // whoever changes the text on the way must adjust the length as well. The same holds for
  // InstantMessageStart.
  KSPStepResult DisplayTextStart(std::string own, std::string device, std::string text,
                                 int length) override;
  KSPStepResult StationLockStart(std::string own, int option, std::string passcode) override;
  // The only continuation among these features that is an override. Those the other features have
  // are introduced as new virtual methods at the end of the public part.
  KSPStepResult StationLockContinue(KSPReplyCode reply, std::string other) override;
  KSPStepResult VacantMessageStart(std::string own, int messageNumber) override;
  KSPStepResult ConfiraLoginStart(std::string own, std::string passcode) override;
  KSPStepResult ConfiraStationInfoStart(std::string own, std::string device, int port) override;
  // Two ints follow the device, first port and then page; the compiler accepts them in either
  // order.
  KSPStepResult ConfiraKeyProgramStart(std::string own, std::string device, int port,
                                       int page) override;
  KSPStepResult ConfiraSpeedDialStart(std::string own, std::string device, int port) override;
  KSPStepResult ConfiraMessagesStart(std::string own, std::string device, int port) override;
  KSPStepResult ConfiraDispatchGroupsStart(std::string own, std::string device, int port) override;
  KSPStepResult ConfiraAllExecStatusStart(std::string own, std::string device, int port) override;
  // The int after device is the status here, with port moved to the end, whereas in the
  // neighbouring steps port follows device directly. A call modelled on one of those would put the
  // port where the status belongs.
  KSPStepResult ConfiraSetExecStatusStart(std::string own, std::string device, int status,
                                          std::string first, std::string second, int port) override;
  KSPStepResult ConfiraGetExecStatusStart(std::string own, std::string device, int port) override;
  KSPStepResult GroupInfoStart(std::string own, std::string device) override;
  KSPStepResult GroupListStart(std::string own, std::string device) override;
  KSPStepResult SpecificGroupStart(std::string own, std::string group) override;
  KSPStepResult SpeedDialTableStart(std::string own, std::string device) override;
  KSPStepResult DIDTableStart(std::string own, std::string device) override;
  KSPStepResult CLITableStart(std::string own, std::string device) override;
  KSPStepResult RemainedVMCountStart(std::string own, std::string device) override;
  KSPStepResult VMConnectStart(std::string own, std::string device) override;
  KSPStepResult VMAutoAnswerStart(std::string own, std::string device, int option) override;
  KSPStepResult VMCheckStart(std::string own, std::string device) override;
  KSPStepResult VMRecordStart(std::string own, std::string device, int option) override;
  KSPStepResult TransferToVMRecordStart(std::string own, std::string device) override;
  KSPStepResult DayNightStart(std::string own, std::string device, int option) override;
  KSPStepResult InstantMessageStart(std::string own, std::string target, int option,
                                    std::string text, int length) override;
  KSPStepResult IMRegisterStart(std::string own, std::string device) override;
  KSPStepResult LineCallStatusStart(std::string own, int option) override;
  KSPStepResult OrbitQueryStart(std::string own) override;
  KSPStepResult RegisterSelfLineStart(std::string own, int option) override;
  // Call control (call_control_steps.cpp): each start step sends its command and, when the
  // request waits for the exchange, arms the continuation that the exchange's replies drive.
  KSPStepResult MakeCallStart(std::string own, std::string digits) override;
  // A continuation receives only a reply code and a text, none of its start step's arguments.
  // Whatever it still needs must be stored before the command is sent, since a reply may come as
  // soon as the command is out.
  KSPStepResult MakeCallContinue(KSPReplyCode reply, std::string other) override;
  KSPStepResult DialStart(std::string own, std::string digits) override;
  KSPStepResult DialConsultationStart(std::string own, std::string digits) override;
  // Two start steps, DialStart and DialConsultationStart, stand beside this one continuation, and
  // no separate one is declared for the consultation call. Check both paths before changing how a
  // reply code is treated here.
  KSPStepResult DialContinue(KSPReplyCode reply, std::string other) override;
  KSPStepResult AnswerStart(std::string own, std::string party) override;
  KSPStepResult AnswerContinue(KSPReplyCode reply, std::string other) override;
  KSPStepResult DropStart(std::string own, std::string party) override;
  KSPStepResult DropContinue(KSPReplyCode reply, std::string other) override;
  // Takes the party and not the own number, while DropConnectedStart takes the own number alone.
  // Both have a single text argument, so passing the wrong one goes unnoticed at compile time.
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
  // Has the signature of a continuation although its name lacks the usual ending, as do the other
  // two SM methods below; a search for Continue misses them. Some exchanges finish a blind
  // transfer by themselves and others need an explicit on-hook, so a change to how the transfer
  // ends has to hold for both cases.
  KSPStepResult SMBlindTransfer(KSPReplyCode reply, std::string other) override;
  KSPStepResult BlindTransferHeldInternalStart(std::string own, std::string party,
                                               std::string digits) override;
  KSPStepResult SMBlindTransferHeldInternal(KSPReplyCode reply, std::string other) override;
  KSPStepResult BlindTransfer2AAStart(std::string own, std::string destination) override;
  KSPStepResult SMBlindTransfer2AA(KSPReplyCode reply, std::string other) override;
  KSPStepResult SwapHoldStart(std::string own, std::string party) override;
  KSPStepResult SwapHoldContinue(KSPReplyCode reply, std::string other) override;
  // Names the two parties and leaves out the own number that most start steps take first. The held
  // party comes before the active one, and swapping them would exchange their roles without a
  // compile error.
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
  // Neither this step nor the three pickup steps after it have a continuation of their own name
  // here.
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
  // The digits come before the party here and in TransferToNumberStart, but after it in
  // RedirectStart and BlindTransferHeldInternalStart. All of these are texts, so only care at the
  // call keeps a party from being dialled as digits.
  KSPStepResult DirectedParkStart(std::string own, std::string digits, std::string party) override;
  KSPStepResult DirectedParkContinue(KSPReplyCode reply, std::string other) override;
  KSPStepResult TransferToNumberStart(std::string own, std::string digits,
                                      std::string party) override;
  KSPStepResult TransferToNumberContinue(KSPReplyCode reply, std::string other) override;

  // Continuations of the device-specific features that only stations have.
  virtual KSPStepResult Reason8FailContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult DisarmContinue(KSPReplyCode reply, std::string other);
  // Gets no reply code, unlike the methods around it, so it cannot tell progress from failure and
  // does not fit where a handler with a code and a text is expected.
  virtual KSPStepResult UpdateOfferingCallerInfo(std::string other);
  virtual KSPStepResult QueryStatusXContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult ConnectedWaitContinue(KSPReplyCode reply, std::string other);
  // If a feature continuation gave FeatureReply a done list of just 5, the replies 100, 123, 5
  // would wait twice and then finish, while 100, 7 would wait once and then fail. A further
  // intermediate code has to be handled before that call, or it ends the request as failed.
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
  // Belongs to a status query, though it stands among the continuations of requests. Its end has
  // to wake the reader, as QueryReply does; judging it with FeatureReply would settle a request
  // instead.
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
  // Arms next for the pending request, then sends: a command the sender refuses fails the
  // request at once and disarms it again.
  template <class Send>
  KSPStepResult AwaitReply(KSPContinuation next, Send send);
  // The same for a status query, whose continuation waits beside the request's.
  template <class Send>
  KSPStepResult AwaitQuery(KSPContinuation next, Send send);
  // The feature continuations: done on one of done, 100 and 123 wait, anything else fails.
  KSPStepResult FeatureReply(KSPReplyCode reply, std::initializer_list<KSPReplyCode> done);
  // The status-query continuations: keep waits; anything else wakes the read and disarms.
  KSPStepResult QueryReply(KSPReplyCode reply, std::initializer_list<KSPReplyCode> keep);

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

  // The own number goes unused, because nothing is sent. Each override here that calls SkipQuery
  // replaces the whole start step, so no continuation is armed by it either.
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
  // The one query here that still sends. It does not set the event itself, because a command has
  // gone out that the exchange can answer.
  KSPStepResult QueryStatusSnapshotStart(std::string own) override {
    this->SendQueryStatusSnapshot(own);
    return 1;
  }

 private:
  // Private, so a class derived from this template cannot call it; a further query to skip is best
  // overridden here.
  KSPStepResult SkipQuery() {
    // Without this, a reader would wait for the answer to a command that was never sent. The
    // explicit this is needed because the member comes from a base that depends on the template
    // parameter, where plain name lookup does not search.
    this->m_EventQuery.Set();
    return 1;
  }
};

// Inherits the status queries unchanged, so they do go out to the exchange, unlike on the
// snapshot-only kinds.
class KSPAnalogStation : public KSPStationLineDevice {
 public:
  using KSPStationLineDevice::KSPStationLineDevice;
};

// Adds no behaviour to the common station and differs from KSPAnalogStation only as a type. A
// change meant for both belongs in KSPStationLineDevice.
class KSPDigitalStation : public KSPStationLineDevice {
 public:
  using KSPStationLineDevice::KSPStationLineDevice;
};

// The inherited constructor still takes the station flag and type code from the creator. Nothing
// in this class checks that they match the class chosen.
class KSPIsdnStation : public KSPSnapshotOnlyStation<KSPStationLineDevice> {
 public:
  using KSPSnapshotOnlyStation::KSPSnapshotOnlyStation;
};

// Built on the same template instance as KSPIsdnStation, so a change to the skipped queries
// affects both, and the voice-mail port too.
class KSPWirelessStation : public KSPSnapshotOnlyStation<KSPStationLineDevice> {
 public:
  using KSPSnapshotOnlyStation::KSPSnapshotOnlyStation;
};

// Besides skipping queries, this kind has its own reaction to a held line, which takes the place
// of the common station's handler.
class KSPVoiceMailPort : public KSPSnapshotOnlyStation<KSPStationLineDevice> {
 public:
  using KSPSnapshotOnlyStation::KSPSnapshotOnlyStation;

  // Without another device, the call to the held number waits for its transfer.
  KSPStepResult LineHeldEvent(std::string heldNumber, int sHold) override;
};
