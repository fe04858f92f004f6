/*
 * Answers telephony line requests with fixed TAPI error codes, so that a step the device's class
 * leaves alone still has a defined result. The steps come in two shapes: those that begin a
 * request or refuse it outright, taking numbers, options or request handles, and those that take a
 * reply code and a string and carry on a request already under way. The bodies read none of their
 * arguments, call no other method and change no member, so the result depends only on which method
 * was called. The first shape yields LINEERR_OPERATIONUNAVAIL and the second
 * LINEERR_OPERATIONFAILED, which lets a caller tell a feature the line lacks from a request that
 * broke off midway. The two halves of a request are independent defaults: replacing one does not
 * change the other.
 */
#include "provider/tapi_line_device.h"

// The defaults of every request step. A start step the line's class does not carry out is not
// available on it; a continuation that runs without a step of its own fails the request. The
// call-control request entries are in tapi_line_device_call_requests.cpp.

KSPStepResult KSPTapiLineDevice::MakeCallStart(std::string own, std::string digits) {
  // Neither own nor digits is looked at, so an empty or malformed number gets the same answer as a
  // good one. The code says the operation is not offered; it is no judgement on the number
  // dialled.
  return LINEERR_OPERATIONUNAVAIL;
}
// The reply is ignored, so a favourable reply code ends in failure here just as an unfavourable
// one does. A class that supplies MakeCallStart and relies on this step to follow must supply this
// one too: a start that succeeds and then lands here gives LINEERR_OPERATIONFAILED for a call the
// switch may already have accepted.
KSPStepResult KSPTapiLineDevice::MakeCallContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPTapiLineDevice::DialStart(std::string own, std::string digits) {
  return LINEERR_OPERATIONUNAVAIL;
}
// Takes the same parameters as DialStart but is a separate entry, so replacing DialStart leaves
// consultation dialling unavailable. DialContinue, the reply step beside the two, has no parameter
// that names the start it follows; a version that must tell them apart has to learn that some
// other way.
KSPStepResult KSPTapiLineDevice::DialConsultationStart(std::string own, std::string digits) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::DialContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPTapiLineDevice::AnswerStart(std::string own, std::string party) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::AnswerContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPTapiLineDevice::DropStart(std::string own, std::string party) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::DropContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
// Takes only the party, while DropConnectedStart takes only own. Both are a single std::string, so
// passing the wrong one of the two compiles without complaint.
KSPStepResult KSPTapiLineDevice::DropAlertingStart(std::string party) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::DropConnectedStart(std::string own) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::DropConferenceStart(std::string own, std::string party) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::DropConferenceContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPTapiLineDevice::ParkStart(std::string own, std::string party) {
  return LINEERR_OPERATIONUNAVAIL;
}
// The second string is digits here and a party in ParkStart, though the types are identical.
// ParkContinue is the one reply step beside both starts and receives neither string, so a
// replacement that needs them later has to keep them itself.
KSPStepResult KSPTapiLineDevice::ParkToOrbitStart(std::string own, std::string digits) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::ParkContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
// The choice of source is a plain int, not a bool or an enum, so the compiler accepts whatever
// value is passed. A replacement has to decide for itself how to treat values other than 0 and 1.
KSPStepResult KSPTapiLineDevice::UnparkStart(std::string own, std::string address, int fromOrbit) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::UnparkContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPTapiLineDevice::HoldStart(std::string own, std::string party) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::HoldContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
// Carries a flag that HoldStart does not. A derived version written with only the two strings
// would be a different function under C++ rules: it would hide this one rather than override it,
// and a call with three arguments through the base class would still end in the refusal below.
KSPStepResult KSPTapiLineDevice::UnholdStart(std::string own, std::string party, int flag) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::UnholdContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPTapiLineDevice::SetupTransferStart(std::string own, std::string party) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::SetupTransferContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPTapiLineDevice::CompleteTransferStart(std::string own, std::string party) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::CompleteTransferContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
// The consultation form of completing a transfer has its own start and its own reply step,
// separate from CompleteTransferStart and CompleteTransferContinue. A class that offers both forms
// has to replace both pairs.
KSPStepResult KSPTapiLineDevice::CompleteTransferConsultStart(std::string own,
                                                              std::string heldParty) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::CompleteTransferConsultContinue(KSPReplyCode reply,
                                                                 std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPTapiLineDevice::BlindTransferStart(std::string own, std::string digits) {
  return LINEERR_OPERATIONUNAVAIL;
}
// A reply step in spite of its name: it takes the reply code and string like the Continue methods
// and returns the failure code, not the unavailable one. The same holds for
// SMBlindTransferHeldInternal and SMBlindTransfer2AA, so a search for names ending in Continue
// will not find these three.
KSPStepResult KSPTapiLineDevice::SMBlindTransfer(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
// The order is own, party, digits. With three strings in a row a swapped pair still compiles, and
// this default would not reveal it, because the result is the same for all values.
KSPStepResult KSPTapiLineDevice::BlindTransferHeldInternalStart(std::string own, std::string party,
                                                                std::string digits) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::SMBlindTransferHeldInternal(KSPReplyCode reply,
                                                             std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPTapiLineDevice::BlindTransfer2AAStart(std::string own, std::string destination) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::SMBlindTransfer2AA(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPTapiLineDevice::SwapHoldStart(std::string own, std::string party) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::SwapHoldContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
// Unlike SwapHoldStart, this takes no own number: the first string is the held party and the
// second the active one. Code moved between the two starts needs its arguments reordered, since
// both accept two strings.
KSPStepResult KSPTapiLineDevice::SwapHoldRetrieveStart(std::string heldParty,
                                                       std::string activeParty) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::SwapHoldRetrieveContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPTapiLineDevice::SetupConferenceStart(std::string own, std::string party) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::SetupConferenceContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
// Preparing to add, adding, and adding through a consultation are three requests with identical
// parameter lists and a reply step each. Replacing one leaves the other two refusing, so a class
// can offer them separately.
KSPStepResult KSPTapiLineDevice::PrepareAddToConferenceStart(std::string own, std::string party) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::PrepareAddToConferenceContinue(KSPReplyCode reply,
                                                                std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPTapiLineDevice::AddToConferenceStart(std::string own, std::string party) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::AddToConferenceContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPTapiLineDevice::AddToConferenceConsultStart(std::string own, std::string party) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::AddToConferenceConsultContinue(KSPReplyCode reply,
                                                                std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPTapiLineDevice::RemoveFromConferenceStart(std::string own, std::string party) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::RemoveFromConferenceContinue(KSPReplyCode reply,
                                                              std::string other) {
  return LINEERR_OPERATIONFAILED;
}
// The list is not dereferenced, so a null pointer gets the same refusal as a filled list. A
// replacement that reads it has to deal with null first.
KSPStepResult KSPTapiLineDevice::ForwardStart(std::string own, const LINEFORWARDLIST* forwardList) {
  return LINEERR_OPERATIONUNAVAIL;
}
// Takes the TAPI request ID and call handle directly instead of strings. By TAPI's asynchronous
// convention an error return means that no completion follows for that ID, and none is raised
// here; a replacement that returns an error must not complete the request as well.
KSPStepResult KSPTapiLineDevice::LinePickup(DRV_REQUESTID requestID, HDRVCALL hdCall) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::PickupDivertStart(std::string own, std::string digits) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::PickupStart(std::string own, std::string digits) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::GroupPickupStart(std::string own, std::string groupDigits) {
  return LINEERR_OPERATIONUNAVAIL;
}
// The only pickup reply step here, against four string-based starts: PickupDivertStart,
// PickupStart, GroupPickupStart and PickupDigitsStart. A version that serves more than one of them
// gets no parameter saying which one ran.
KSPStepResult KSPTapiLineDevice::PickupContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPTapiLineDevice::PickupDigitsStart(std::string own, std::string digits) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::QueryForwardStart(std::string own) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::QueryForwardContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPTapiLineDevice::QueryDNDStart(std::string own) { return LINEERR_OPERATIONUNAVAIL; }
KSPStepResult KSPTapiLineDevice::QueryDNDContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPTapiLineDevice::QueryMessageWaitingStart(std::string own) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::QueryMessageWaitingContinue(KSPReplyCode reply,
                                                             std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPTapiLineDevice::QueryCallbackListStart(std::string own) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::QueryCallbackListContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPTapiLineDevice::QueryDeviceCallStatusStart(std::string own, int flag) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::QueryLineCallStatusStart(std::string own, int flag) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::QueryStatusSnapshotStart(std::string own) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::QueryVMCountStart(std::string own) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::QueryVMRecordStart(std::string own) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::QueryStatusPStart(std::string own) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::QueryStatusUStart(std::string own) {
  return LINEERR_OPERATIONUNAVAIL;
}
// Of the four QueryStatus starts with a one-letter suffix, this is the one with a reply step
// beside it, QueryStatusKContinue.
KSPStepResult KSPTapiLineDevice::QueryStatusKStart(std::string own) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::QueryStatusKContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPTapiLineDevice::QueryStatusXStart(std::string own) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::UnregisterForIMStart(std::string own) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::CompleteCallStart(std::string own, std::string party, int flag) {
  return LINEERR_OPERATIONUNAVAIL;
}
// Like LinePickup, this refuses on the spot and raises no completion for requestID. The
// completionID is not looked up, so an unknown one is answered with the unavailable code and not
// with an error about the ID.
KSPStepResult KSPTapiLineDevice::LineUncompleteCall(DRV_REQUESTID requestID, DWORD completionID) {
  return LINEERR_OPERATIONUNAVAIL;
}
// The order is own, party, digits, as in BlindTransferHeldInternalStart. DirectedParkStart and
// TransferToNumberStart put digits before party.
KSPStepResult KSPTapiLineDevice::RedirectStart(std::string own, std::string party,
                                               std::string digits) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::RedirectContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPTapiLineDevice::NewTrunkCallStart(std::string own, std::string digits) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::NewTrunkCallContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
// The zone is not range-checked: -1 and 1 both give LINEERR_OPERATIONUNAVAIL. Any limit on zones
// belongs in the version that carries the page out.
KSPStepResult KSPTapiLineDevice::PageStart(std::string own, int zone) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::PageContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPTapiLineDevice::FollowMeStart(std::string own, std::string destination) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::FollowMeContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPTapiLineDevice::SystemHoldRetrievalStart(std::string own, std::string device) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::SystemHoldRetrievalContinue(KSPReplyCode reply,
                                                             std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPTapiLineDevice::ClearCallbackStart(std::string own, std::string device, int flag) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::ClearCallbackContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPTapiLineDevice::IntrudeStart(std::string own, std::string party) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::IntrudeContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPTapiLineDevice::CampOnStart(std::string own, std::string party) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::CampOnContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPTapiLineDevice::OHVAStart(std::string own, std::string device) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::OHVAContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPTapiLineDevice::SilentMonitorStart(std::string own, std::string device) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::SilentMonitorContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPTapiLineDevice::MuteToggleStart(std::string own, std::string device) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::MuteToggleContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
// Has no start of the same name beside it, yet answers as the other reply steps do, so a request
// that reaches it ends as failed.
KSPStepResult KSPTapiLineDevice::ReservedContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
// The length is passed apart from the text and the two are not compared: "ABC" with a length of 10
// is refused just like "ABC" with 3. A replacement that trusts length must first check it against
// text.size().
KSPStepResult KSPTapiLineDevice::DisplayTextStart(std::string own, std::string device,
                                                  std::string text, int length) {
  return LINEERR_OPERATIONUNAVAIL;
}
// The passcode is neither compared nor stored; the by-value copy is destroyed once the call is
// over. The refusal therefore says nothing about whether the passcode was right.
KSPStepResult KSPTapiLineDevice::StationLockStart(std::string own, int option,
                                                  std::string passcode) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::StationLockContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPTapiLineDevice::VacantMessageStart(std::string own, int messageNumber) {
  return LINEERR_OPERATIONUNAVAIL;
}
// Here digits come before party, the reverse of RedirectStart. Arguments copied from a redirect
// call would compile and send the party where the number belongs.
KSPStepResult KSPTapiLineDevice::DirectedParkStart(std::string own, std::string digits,
                                                   std::string party) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::DirectedParkContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
// Shares the own, digits, party order of DirectedParkStart, but has its own reply step, so
// supporting one of the two does not bring in the other.
KSPStepResult KSPTapiLineDevice::TransferToNumberStart(std::string own, std::string digits,
                                                       std::string party) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::TransferToNumberContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPTapiLineDevice::ConfiraLoginStart(std::string own, std::string passcode) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::ConfiraStationInfoStart(std::string own, std::string device,
                                                         int port) {
  return LINEERR_OPERATIONUNAVAIL;
}
// The port and page are neighbouring ints, so swapping them compiles: port 2 and page 5 would
// arrive as port 5 and page 2.
KSPStepResult KSPTapiLineDevice::ConfiraKeyProgramStart(std::string own, std::string device,
                                                        int port, int page) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::ConfiraSpeedDialStart(std::string own, std::string device,
                                                       int port) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::ConfiraMessagesStart(std::string own, std::string device,
                                                      int port) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::ConfiraDispatchGroupsStart(std::string own, std::string device,
                                                            int port) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::ConfiraAllExecStatusStart(std::string own, std::string device,
                                                           int port) {
  return LINEERR_OPERATIONUNAVAIL;
}
// The port comes last, after status and both strings, whereas ConfiraGetExecStatusStart has it
// straight after device. An int in third place is therefore a status here and a port there.
KSPStepResult KSPTapiLineDevice::ConfiraSetExecStatusStart(std::string own, std::string device,
                                                           int status, std::string first,
                                                           std::string second, int port) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::ConfiraGetExecStatusStart(std::string own, std::string device,
                                                           int port) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::GroupInfoStart(std::string own, std::string device) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::GroupListStart(std::string own, std::string device) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::SpecificGroupStart(std::string own, std::string group) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::SpeedDialTableStart(std::string own, std::string device) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::DIDTableStart(std::string own, std::string device) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::CLITableStart(std::string own, std::string device) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::RemainedVMCountStart(std::string own, std::string device) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::VMConnectStart(std::string own, std::string device) {
  return LINEERR_OPERATIONUNAVAIL;
}
// The option is not interpreted, so zero, negative and large values are all refused alike. The
// same goes for VMRecordStart and DayNightStart.
KSPStepResult KSPTapiLineDevice::VMAutoAnswerStart(std::string own, std::string device,
                                                   int option) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::VMCheckStart(std::string own, std::string device) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::VMRecordStart(std::string own, std::string device, int option) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::TransferToVMRecordStart(std::string own, std::string device) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::DayNightStart(std::string own, std::string device, int option) {
  return LINEERR_OPERATIONUNAVAIL;
}
// The option stands between target and text, which keeps those two strings from being swapped
// unnoticed, but own and target remain interchangeable to the compiler. As in DisplayTextStart,
// length is not checked against text.
KSPStepResult KSPTapiLineDevice::InstantMessageStart(std::string own, std::string target,
                                                     int option, std::string text, int length) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::IMRegisterStart(std::string own, std::string device) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::LineCallStatusStart(std::string own, int option) {
  return LINEERR_OPERATIONUNAVAIL;
}
// Needs only own and is paired with OrbitQueryContinue, so a class that answers orbit queries
// through a reply has two steps to replace.
KSPStepResult KSPTapiLineDevice::OrbitQueryStart(std::string own) {
  return LINEERR_OPERATIONUNAVAIL;
}
KSPStepResult KSPTapiLineDevice::OrbitQueryContinue(KSPReplyCode reply, std::string other) {
  return LINEERR_OPERATIONFAILED;
}
KSPStepResult KSPTapiLineDevice::RegisterSelfLineStart(std::string own, int option) {
  return LINEERR_OPERATIONUNAVAIL;
}
// Separate from ForwardStart: this one takes the setting as two ints and a string instead of a
// LINEFORWARDLIST, and replacing either leaves the other unavailable. The option and kind are
// adjacent ints, so their order has to be checked by eye at each call.
KSPStepResult KSPTapiLineDevice::ForwardSetStart(std::string own, int option, int kind,
                                                 std::string destination) {
  return LINEERR_OPERATIONUNAVAIL;
}
