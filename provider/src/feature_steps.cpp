// The station's device-specific feature steps and status queries: each start sends one command,
// and those that wait arm the continuation that reads the exchange's answer.
#include <algorithm>

#include "link/trace.h"
#include "provider/station_device.h"

namespace {

// Reply codes that the continuations below compare against. Further codes appear as literals in
// the continuation that accepts them.
constexpr KSPReplyCode kReplyInitiated = 50;
constexpr KSPReplyCode kReplyConnected = 51;
constexpr KSPReplyCode kReplyTHold = 52;
constexpr KSPReplyCode kReplySHold = 53;
constexpr KSPReplyCode kReplyDelivered = 56;
constexpr KSPReplyCode kReplyOnHook = 57;
constexpr KSPReplyCode kReplyStationLock = 74;
constexpr KSPReplyCode kReplyUpdate = 100;
constexpr KSPReplyCode kReplyOrbitPark = 123;
// Arrives in the same parameter as the reply codes above, so its value must stay distinct from any
// reply a query waits for.
constexpr KSPReplyCode kReasonRefused = 5;

// For steps that end with the send itself: a queued command counts as success, and a later refusal
// by the exchange is not reported through this result. Any other send result becomes
// LINEERR_OPERATIONFAILED.
KSPStepResult Sent(int sent) {
  return sent == KSP_SEND_QUEUED ? KSP_STEP_DONE : LINEERR_OPERATIONFAILED;
}

// An empty list matches nothing, which QueryForwardContinue relies on when it passes {} on to
// QueryReply.
bool In(KSPReplyCode reply, std::initializer_list<KSPReplyCode> codes) {
  return std::find(codes.begin(), codes.end(), reply) != codes.end();
}

using Station = KSPStationLineDevice;

// A station continuation as the line's continuation type.
template <class Step>
KSPContinuation Next(Step step) {
  // static_cast rejects a member whose signature does not convert, so a continuation with the
  // wrong parameters fails to compile. A reinterpret_cast would let it through.
  return static_cast<KSPContinuation>(step);
}

}  // namespace

// Arms the request's continuation, then sends. The send functor runs before this returns, which is
// why callers can capture their parameters by reference. Pending means that the command is queued
// and that the matching Continue method decides the outcome.
template <class Send>
KSPStepResult KSPStationLineDevice::AwaitReply(KSPContinuation next, Send send) {
  // Armed before the send, because the answer may come in before send() has returned and would
  // otherwise find no continuation.
  SetContinuation(next);
  if (send() == KSP_SEND_QUEUED) return KSP_STEP_PENDING;
  // Nothing went out, so no answer will come. A continuation left armed would take a reply meant
  // for something else.
  DropContinuation();
  return LINEERR_OPERATIONFAILED;
}

// The counterpart of AwaitReply for status reads. It uses the query continuation and leaves the
// request's continuation alone, so a query can run while a request is still waiting.
template <class Send>
KSPStepResult KSPStationLineDevice::AwaitQuery(KSPContinuation next, Send send) {
  SetQueryContinuation(next);
  // The queries that arm no continuation return the same 1 for a queued command, so a caller can
  // treat both kinds alike.
  if (send() == KSP_SEND_QUEUED) return 1;
  SetQueryContinuation(nullptr);
  return LINEERR_OPERATIONFAILED;
}

// Judges a reply for a waiting request. A code in done completes it, 100 and 123 leave it waiting,
// and anything else drops the continuation and fails it. With done = {83}, reply 83 gives
// KSP_STEP_DONE, 100 keeps waiting and 50 fails. On success the continuation is not dropped here.
KSPStepResult KSPStationLineDevice::FeatureReply(KSPReplyCode reply,
                                                 std::initializer_list<KSPReplyCode> done) {
  // Tested first, so a step could name 100 or 123 as its own completion and still finish on it.
  if (In(reply, done)) return KSP_STEP_DONE;
  if (reply == kReplyUpdate || reply == kReplyOrbitPark) return KSP_STEP_KEEP_WAITING;
  DropContinuation();
  return LINEERR_OPERATIONFAILED;
}

// Judges a reply for a status query. Codes in keep are passed over, and any other code, a refusal
// included, ends the query and wakes the reader. Both paths return KSP_STEP_KEEP_WAITING, so a
// query's answer never completes or fails the line's request.
KSPStepResult KSPStationLineDevice::QueryReply(KSPReplyCode reply,
                                               std::initializer_list<KSPReplyCode> keep) {
  if (In(reply, keep)) return KSP_STEP_KEEP_WAITING;
  // Cleared before the event is set: a woken reader may start its next query at once, and clearing
  // afterwards could wipe the continuation that query has just armed.
  SetQueryContinuation(nullptr);
  m_EventQuery.Set();
  return KSP_STEP_KEEP_WAITING;
}

// ---------------------------------------------------------------------------------------------
// Programming service

KSPStepResult Station::ConfiraLoginStart(std::string own, std::string passcode) {
  // The passcode is the user's secret: the trace names the step only.
  KSPTrace(2, ">>> KSPStationLineDevice-%s::ConfiraLoginStart", own.c_str());
  // This pairing repeats through the file: the Start method arms its own Continue method and sends
  // one command, and the Continue method names the codes that complete it.
  return AwaitReply(Next(&Station::ConfiraLoginContinue),
                    [&] { return SendConfiraLogin(own, passcode); });
}
KSPStepResult Station::ConfiraLoginContinue(KSPReplyCode reply, std::string other) {
  // Only 80 completes the login. 100 and 123 are passed over, and any other code, even 50, fails
  // the request.
  return FeatureReply(reply, {80});
}
KSPStepResult Station::ConfiraStationInfoStart(std::string own, std::string device, int port) {
  return AwaitReply(Next(&Station::ConfiraStationInfoContinue),
                    [&] { return SendConfiraStationInfo(own, device, port); });
}
KSPStepResult Station::ConfiraStationInfoContinue(KSPReplyCode reply, std::string other) {
  // The programming service answers each kind of command with its own code, so a late 80 from a
  // login would fail this step instead of completing it.
  return FeatureReply(reply, {81});
}
KSPStepResult Station::ConfiraKeyProgramStart(std::string own, std::string device, int port,
                                              int page) {
  // Port and page go to the send as given; no range is checked at this level.
  return AwaitReply(Next(&Station::ConfiraKeyProgramContinue),
                    [&] { return SendConfiraKeyProgram(own, device, port, page); });
}
KSPStepResult Station::ConfiraKeyProgramContinue(KSPReplyCode reply, std::string other) {
  return FeatureReply(reply, {82});
}
KSPStepResult Station::ConfiraSpeedDialStart(std::string own, std::string device, int port) {
  return AwaitReply(Next(&Station::ConfiraSpeedDialContinue),
                    [&] { return SendConfiraSpeedDial(own, device, port); });
}
KSPStepResult Station::ConfiraSpeedDialContinue(KSPReplyCode reply, std::string other) {
  // A new step of this kind needs its own reply code here. Copying a neighbour's code would make
  // it fail on its real answer.
  return FeatureReply(reply, {83});
}
KSPStepResult Station::ConfiraMessagesStart(std::string own, std::string device, int port) {
  return AwaitReply(Next(&Station::ConfiraMessagesContinue),
                    [&] { return SendConfiraProgrammedMessages(own, device, port); });
}
KSPStepResult Station::ConfiraMessagesContinue(KSPReplyCode reply, std::string other) {
  return FeatureReply(reply, {84});
}
KSPStepResult Station::ConfiraDispatchGroupsStart(std::string own, std::string device, int port) {
  return AwaitReply(Next(&Station::ConfiraDispatchGroupsContinue),
                    [&] { return SendConfiraDispatchConfGroup(own, device, port); });
}
KSPStepResult Station::ConfiraDispatchGroupsContinue(KSPReplyCode reply, std::string other) {
  return FeatureReply(reply, {85});
}
// Reading all statuses, setting one and reading one are all answered with 86. The code alone does
// not tell them apart; the continuation that is armed does.
KSPStepResult Station::ConfiraAllExecStatusStart(std::string own, std::string device, int port) {
  return AwaitReply(Next(&Station::ConfiraAllExecStatusContinue),
                    [&] { return SendConfiraAllExecStatus(own, device, port); });
}
KSPStepResult Station::ConfiraAllExecStatusContinue(KSPReplyCode reply, std::string other) {
  return FeatureReply(reply, {86});
}
KSPStepResult Station::ConfiraSetExecStatusStart(std::string own, std::string device, int status,
                                                 std::string first, std::string second, int port) {
  // The first and second strings are passed through in this order; both are std::string, so
  // swapping them would still compile.
  return AwaitReply(Next(&Station::ConfiraSetExecStatusContinue), [&] {
    return SendConfiraSetExecStatus(own, device, status, first, second, port);
  });
}
KSPStepResult Station::ConfiraSetExecStatusContinue(KSPReplyCode reply, std::string other) {
  // 86 is also the answer to the two status reads, so a set completes on the same code as they do.
  return FeatureReply(reply, {86});
}
KSPStepResult Station::ConfiraGetExecStatusStart(std::string own, std::string device, int port) {
  return AwaitReply(Next(&Station::ConfiraGetExecStatusContinue),
                    [&] { return SendConfiraGetExecStatus(own, device, port); });
}
KSPStepResult Station::ConfiraGetExecStatusContinue(KSPReplyCode reply, std::string other) {
  return FeatureReply(reply, {86});
}

// ---------------------------------------------------------------------------------------------
// Table downloads

KSPStepResult Station::GroupInfoStart(std::string own, std::string device) {
  // The downloads here are requests, not status queries: they use the request's continuation and
  // complete or fail it through FeatureReply.
  return AwaitReply(Next(&Station::GroupInfoContinue),
                    [&] { return SendQueryGroupInfo(own, device); });
}
KSPStepResult Station::GroupInfoContinue(KSPReplyCode reply, std::string other) {
  return FeatureReply(reply, {89});
}
KSPStepResult Station::GroupListStart(std::string own, std::string device) {
  return AwaitReply(Next(&Station::GroupListContinue),
                    [&] { return SendQueryGroupListOnly(own, device); });
}
KSPStepResult Station::GroupListContinue(KSPReplyCode reply, std::string other) {
  // The group queries have separate codes: 89 for the info, 117 for the list and 118 for one
  // group. An 89 that arrives while this step waits fails it.
  return FeatureReply(reply, {117});
}
// The second argument is the group to look up, where the neighbouring downloads take a device.
KSPStepResult Station::SpecificGroupStart(std::string own, std::string group) {
  return AwaitReply(Next(&Station::SpecificGroupContinue),
                    [&] { return SendQuerySpecificGroup(own, group); });
}
KSPStepResult Station::SpecificGroupContinue(KSPReplyCode reply, std::string other) {
  return FeatureReply(reply, {118});
}
KSPStepResult Station::SpeedDialTableStart(std::string own, std::string device) {
  return AwaitReply(Next(&Station::SpeedDialTableContinue),
                    [&] { return SendQueryStationSpeedDial(own, device); });
}
KSPStepResult Station::SpeedDialTableContinue(KSPReplyCode reply, std::string other) {
  // 90, 91 and 92 answer the speed dial, DID and CLI tables in turn, each accepted by one
  // continuation only.
  return FeatureReply(reply, {90});
}
KSPStepResult Station::DIDTableStart(std::string own, std::string device) {
  return AwaitReply(Next(&Station::DIDTableContinue),
                    [&] { return SendQueryDIDTable(own, device); });
}
KSPStepResult Station::DIDTableContinue(KSPReplyCode reply, std::string other) {
  return FeatureReply(reply, {91});
}
KSPStepResult Station::CLITableStart(std::string own, std::string device) {
  return AwaitReply(Next(&Station::CLITableContinue),
                    [&] { return SendQueryCLITable(own, device); });
}
KSPStepResult Station::CLITableContinue(KSPReplyCode reply, std::string other) {
  return FeatureReply(reply, {92});
}

// ---------------------------------------------------------------------------------------------
// Voice mail, day/night, instant messages

KSPStepResult Station::RemainedVMCountStart(std::string own, std::string device) {
  // Runs as a request that completes on 93. QueryVMCountStart, by contrast, runs as a query and
  // only wakes the reader.
  return AwaitReply(Next(&Station::RemainedVMCountContinue),
                    [&] { return SendQueryRemainedVMCount(own, device); });
}
KSPStepResult Station::RemainedVMCountContinue(KSPReplyCode reply, std::string other) {
  return FeatureReply(reply, {93});
}
KSPStepResult Station::VMConnectStart(std::string own, std::string device) {
  return AwaitReply(Next(&Station::VMConnectContinue), [&] { return SendVMConnect(own, device); });
}
KSPStepResult Station::VMConnectContinue(KSPReplyCode reply, std::string other) {
  // The connection behaves like a call, so the first call event to arrive completes the step:
  // initiated, connected, delivered or on-hook. On-hook counts as completion, not failure. The
  // hold replies 52 and 53 are not listed and would fail it.
  return FeatureReply(reply, {kReplyInitiated, kReplyConnected, kReplyDelivered, kReplyOnHook});
}
KSPStepResult Station::VMAutoAnswerStart(std::string own, std::string device, int option) {
  return AwaitReply(Next(&Station::VMAutoAnswerContinue),
                    [&] { return SendVMAutoAnswer(own, device, option); });
}
KSPStepResult Station::VMAutoAnswerContinue(KSPReplyCode reply, std::string other) {
  // An option change is confirmed by a code of its own, 95, so call events such as 50 or 51 do not
  // complete it but fail it.
  return FeatureReply(reply, {95});
}
KSPStepResult Station::VMCheckStart(std::string own, std::string device) {
  return AwaitReply(Next(&Station::VMCheckContinue), [&] { return SendVMCheck(own, device); });
}
KSPStepResult Station::VMCheckContinue(KSPReplyCode reply, std::string other) {
  // Accepts the same four call events as VMConnectContinue, because this step too is answered by
  // call progress and not by a dedicated code.
  return FeatureReply(reply, {kReplyInitiated, kReplyConnected, kReplyDelivered, kReplyOnHook});
}
KSPStepResult Station::VMRecordStart(std::string own, std::string device, int option) {
  return AwaitReply(Next(&Station::VMRecordContinue),
                    [&] { return SendVMRecord(own, device, option); });
}
KSPStepResult Station::VMRecordContinue(KSPReplyCode reply, std::string other) {
  // 97 confirms the recording command. A call event that arrives first fails the step, unlike in
  // TransferToVMRecordContinue.
  return FeatureReply(reply, {97});
}
KSPStepResult Station::TransferToVMRecordStart(std::string own, std::string device) {
  return AwaitReply(Next(&Station::TransferToVMRecordContinue),
                    [&] { return SendTransferToVMRecord(own, device); });
}
KSPStepResult Station::TransferToVMRecordContinue(KSPReplyCode reply, std::string other) {
  // A transfer can put the existing call on hold, so 52 and 53 complete this step as well as the
  // four codes VMConnectContinue accepts.
  return FeatureReply(reply, {kReplyInitiated, kReplyConnected, kReplyTHold, kReplySHold,
                              kReplyDelivered, kReplyOnHook});
}
KSPStepResult Station::DayNightStart(std::string own, std::string device, int option) {
  return AwaitReply(Next(&Station::DayNightContinue),
                    [&] { return SendDayNight(own, device, option); });
}
KSPStepResult Station::DayNightContinue(KSPReplyCode reply, std::string other) {
  return FeatureReply(reply, {99});
}
KSPStepResult Station::InstantMessageStart(std::string own, std::string target, int option,
                                           std::string text, int length) {
  // Keeps the byte count within the text, since the send gets a bare pointer and trusts this
  // length. For a text of 5 bytes, 20 becomes 5 and -3 becomes 0.
  length = std::clamp(length, 0, static_cast<int>(text.size()));
  // text is a by-value parameter and the send runs inside AwaitReply, so the pointer from
  // text.data() stays valid for the call.
  return AwaitReply(Next(&Station::InstantMessageContinue), [&] {
    return SendInstantMessage(own, target, option, reinterpret_cast<const BYTE*>(text.data()),
                              length);
  });
}
KSPStepResult Station::InstantMessageContinue(KSPReplyCode reply, std::string other) {
  return FeatureReply(reply, {115});
}
KSPStepResult Station::IMRegisterStart(std::string own, std::string device) {
  return AwaitReply(Next(&Station::IMRegisterContinue),
                    [&] { return SendRegisterForIM(own, device); });
}
KSPStepResult Station::UnregisterForIMStart(std::string own) {
  // Unregistering shares IMRegisterContinue, because both directions are answered with 119.
  return AwaitReply(Next(&Station::IMRegisterContinue), [&] { return SendUnregisterForIM(own); });
}
KSPStepResult Station::IMRegisterContinue(KSPReplyCode reply, std::string other) {
  return FeatureReply(reply, {119});
}

// ---------------------------------------------------------------------------------------------
// Station lock

KSPStepResult Station::StationLockStart(std::string own, int option, std::string passcode) {
  // The option is traced but the passcode is not; keep it out, as in ConfiraLoginStart.
  KSPTrace(2, ">>> KSPStationLineDevice-%s::StationLockStart --> option %d", own.c_str(), option);
  return AwaitReply(Next(&Station::StationLockContinue),
                    [&] { return SendStationLock(own, option, passcode); });
}
// Does not use FeatureReply, for two reasons: 50 must keep the request waiting, and the final
// answer must also set the query event. For example, 50 keeps waiting, 74 wakes the reader and
// completes, and 5 wakes the reader and fails.
KSPStepResult Station::StationLockContinue(KSPReplyCode reply, std::string other) {
  if (In(reply, {kReplyInitiated, kReplyUpdate, kReplyOrbitPark})) return KSP_STEP_KEEP_WAITING;
  // Set for success and failure alike, so a thread waiting on the event is released whatever the
  // exchange answers.
  m_EventQuery.Set();
  if (reply == kReplyStationLock) return KSP_STEP_DONE;
  // The request has its answer: the lock continuation has nothing left to wait for.
  DropContinuation();
  return LINEERR_OPERATIONFAILED;
}

// ---------------------------------------------------------------------------------------------
// Steps that complete at once

KSPStepResult Station::CompleteCallStart(std::string own, std::string device, int flag) {
  // LineCompleteCall uses this with flag 1 for its message mode. Done means only that the command
  // was queued.
  return Sent(SendSetMessageWaiting(own, device, flag));
}
KSPStepResult Station::ClearCallbackStart(std::string own, std::string device, int flag) {
  // The flag, not the method's name, decides what is sent: LineCompleteCall passes 1 here to
  // request a callback.
  return Sent(SendSetCallback(own, device, flag));
}
KSPStepResult Station::IntrudeStart(std::string own, std::string party) {
  // Does not look at the call's state. LineCompleteCall checks that the party is busy before it
  // comes here, and another caller would have to do the same.
  return Sent(SendIntrude(own, party));
}
KSPStepResult Station::CampOnStart(std::string own, std::string party) {
  // Like IntrudeStart, relies on the caller to have checked that the party is busy.
  return Sent(SendCampOn(own, party));
}
KSPStepResult Station::OHVAStart(std::string own, std::string device) {
  return Sent(SendOHVA(own, device));
}
KSPStepResult Station::SilentMonitorStart(std::string own, std::string device) {
  return Sent(SendSilentMonitor(own, device));
}
KSPStepResult Station::MuteToggleStart(std::string own, std::string device) {
  return Sent(SendMuteToggle(own, device));
}
KSPStepResult Station::DisplayTextStart(std::string own, std::string device, std::string text,
                                        int length) {
  // Same limit as in InstantMessageStart: a length beyond the text would make the send read past
  // its end, and a negative one becomes 0.
  length = std::clamp(length, 0, static_cast<int>(text.size()));
  return Sent(SendDisplayText(own, device, reinterpret_cast<const BYTE*>(text.data()), length));
}
KSPStepResult Station::VacantMessageStart(std::string own, int messageNumber) {
  return Sent(SendVacantStationMessage(own, messageNumber));
}
KSPStepResult Station::LineCallStatusStart(std::string own, int option) {
  // Sends the same snapshot command as QueryLineCallStatusStart, but as a finished request: it
  // returns KSP_STEP_DONE where the query returns 1.
  return Sent(SendCallStatusSnapshot(own, option));
}
KSPStepResult Station::RegisterSelfLineStart(std::string own, int option) {
  // This step waits for nothing, so a continuation left from an earlier step is removed before the
  // command's replies can reach it.
  DropContinuation();
  // The option comes before the station number here, the reverse of the other sends.
  return Sent(SendRegisterSelfLine(option, own));
}
KSPStepResult Station::OrbitQueryStart(std::string own) {
  // Removes an earlier continuation and arms none, so the reply does not pass through a Continue
  // method of this file even though the step returns pending.
  DropContinuation();
  return SendQueryOrbitPark(own) == KSP_SEND_QUEUED ? KSP_STEP_PENDING : LINEERR_OPERATIONFAILED;
}

// ---------------------------------------------------------------------------------------------
// Status queries: their answers wake the waiting read, never a request.

KSPStepResult Station::QueryForwardStart(std::string own) {
  return AwaitQuery(Next(&Station::QueryForwardContinue), [&] { return SendQueryForward(own); });
}
// Differs from the other queries in how it treats 100 and 123: they wake the reader but leave the
// query armed. Reply 50 does neither, and any other code ends the query.
KSPStepResult Station::QueryForwardContinue(KSPReplyCode reply, std::string other) {
  if (reply == kReplyInitiated) return KSP_STEP_KEEP_WAITING;
  if (reply == kReplyUpdate || reply == kReplyOrbitPark) {
    // The reader may look at the status again now, while the continuation stays in place for the
    // reply that ends the query.
    m_EventQuery.Set();
    return KSP_STEP_KEEP_WAITING;
  }
  // The codes to pass over were handled above, so the empty list makes whatever remains end the
  // query.
  return QueryReply(reply, {});
}
KSPStepResult Station::QueryDNDStart(std::string own) {
  return AwaitQuery(Next(&Station::QueryDNDContinue), [&] { return SendQueryDND(own); });
}
KSPStepResult Station::QueryDNDContinue(KSPReplyCode reply, std::string other) {
  // Here 100 and 123 are passed over silently, so the reader sleeps on until another code arrives.
  return QueryReply(reply, {kReplyInitiated, kReplyUpdate, kReplyOrbitPark});
}
KSPStepResult Station::QueryMessageWaitingStart(std::string own) {
  return AwaitQuery(Next(&Station::QueryMessageWaitingContinue),
                    [&] { return SendQueryMessageWaiting(own); });
}
KSPStepResult Station::QueryMessageWaitingContinue(KSPReplyCode reply, std::string other) {
  // Only 50 is passed over. Unlike in QueryDNDContinue, a 100 or 123 ends this query and wakes the
  // reader.
  return QueryReply(reply, {kReplyInitiated});
}
KSPStepResult Station::QueryCallbackListStart(std::string own) {
  return AwaitQuery(Next(&Station::QueryCallbackListContinue),
                    [&] { return SendQueryCallbackList(own); });
}
KSPStepResult Station::QueryCallbackListContinue(KSPReplyCode reply, std::string other) {
  // As with message waiting, 100 and 123 are not listed and therefore end the query.
  return QueryReply(reply, {kReplyInitiated});
}
KSPStepResult Station::QueryDeviceCallStatusStart(std::string own, int flag) {
  // Arms no query continuation, so a reply to this command does not set the event through
  // QueryReply, and a query already waiting keeps its continuation.
  return SendQueryDeviceCallStatus(own, flag) == KSP_SEND_QUEUED ? 1 : LINEERR_OPERATIONFAILED;
}
KSPStepResult Station::QueryLineCallStatusStart(std::string own, int flag) {
  return SendCallStatusSnapshot(own, flag) == KSP_SEND_QUEUED ? 1 : LINEERR_OPERATIONFAILED;
}
KSPStepResult Station::QueryStatusSnapshotStart(std::string own) {
  return SendQueryStatusSnapshot(own) == KSP_SEND_QUEUED ? 1 : LINEERR_OPERATIONFAILED;
}
KSPStepResult Station::QueryVMCountStart(std::string own) {
  return AwaitQuery(Next(&Station::QueryVMCountContinue), [&] { return SendQueryVMCount(own); });
}
KSPStepResult Station::QueryVMCountContinue(KSPReplyCode reply, std::string other) {
  // Interim codes are skipped, and the first other code ends the query whatever its value. The
  // reader learns only that an answer came, not whether it was a success.
  return QueryReply(reply, {kReplyInitiated, kReplyUpdate, kReplyOrbitPark});
}
KSPStepResult Station::QueryVMRecordStart(std::string own) {
  return AwaitQuery(Next(&Station::QueryVMRecordContinue), [&] { return SendQueryVMRecord(own); });
}
KSPStepResult Station::QueryVMRecordContinue(KSPReplyCode reply, std::string other) {
  return QueryReply(reply, {kReplyInitiated, kReplyUpdate, kReplyOrbitPark});
}
KSPStepResult Station::QueryStatusPStart(std::string own) {
  return AwaitQuery(Next(&Station::QueryStatusPContinue), [&] { return SendStatusQueryP(own); });
}
KSPStepResult Station::QueryStatusPContinue(KSPReplyCode reply, std::string other) {
  return QueryReply(reply, {kReplyInitiated, kReplyUpdate, kReplyOrbitPark});
}
KSPStepResult Station::QueryStatusUStart(std::string own) {
  // The continuation must be the one that belongs to this command, because replies are routed by
  // what is armed and not by which query was sent.
  return AwaitQuery(Next(&Station::QueryStatusUContinue), [&] { return SendStatusQueryU(own); });
}
KSPStepResult Station::QueryStatusUContinue(KSPReplyCode reply, std::string other) {
  return QueryReply(reply, {kReplyInitiated, kReplyUpdate, kReplyOrbitPark});
}
KSPStepResult Station::QueryStatusKStart(std::string own) {
  return AwaitQuery(Next(&Station::QueryStatusKContinue), [&] { return SendStatusQueryK(own); });
}
KSPStepResult Station::QueryStatusKContinue(KSPReplyCode reply, std::string other) {
  return QueryReply(reply, {kReplyInitiated, kReplyUpdate, kReplyOrbitPark});
}
KSPStepResult Station::QueryStatusXStart(std::string own) {
  return AwaitQuery(Next(&Station::QueryStatusXContinue), [&] { return SendStatusQueryX(own); });
}
KSPStepResult Station::QueryStatusXContinue(KSPReplyCode reply, std::string other) {
  // A refused query (reason 5) ends the query only: no request of the line waits on it.
  if (reply == kReasonRefused) {
    // The refusal is only traced. 5 is not in the list below, so QueryReply still clears the
    // continuation and wakes the reader, which would otherwise go on waiting for an answer.
    KSPTrace(2, ">>> KSPStationLineDevice-%s::QueryStatusXContinue --> the query was refused",
             GetDeviceNumber().c_str());
  }
  return QueryReply(reply, {kReplyInitiated, kReplyUpdate, kReplyOrbitPark});
}
