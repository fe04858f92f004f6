// Each Send operation against the command it builds, with its arguments in their places.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bytes.h"
#include "link/command.h"
#include "link/frame.h"
#include "link/io_queue.h"
#include "link/link_state.h"
#include "link/request_sender.h"
#include "win/debug.h"

using namespace commands_test;

namespace {

// Runs Send operations on a KSPVRXRequestSender and compares what each adds to the global output
// queue with a command built directly from its constructor. Queued does the sending and cuts out
// the new entries; Rows pairs each call with its expected command, and the first test walks that
// table. The other tests cover the forward modes, refusals, the trace output and the queue while
// the link is down. They share gKSPIOQueue, which keeps its entries from one call to the next
// until the last test flushes it, so new entries are found by position and not by an empty queue.
constexpr int kLine = 7;
// Arguments the commands do not carry are passed as "9999" or 99: none may reach the bytes.
constexpr const char* kNotSent = "9999";
constexpr int kNotSentNumber = 99;

// There is no terminating NUL, so the length 2 has to be passed along with the array.
const BYTE kText[] = {'H', 'i'};

using Send = std::function<int(KSPVRXRequestSender&)>;

// Sends through a fresh sender and answers what the call put into the queue.
std::vector<std::vector<BYTE>> Queued(const Send& send, int* result = nullptr) {
  // A new sender per call keeps sender state from passing between rows; the queue is global and
  // does carry over.
  KSPVRXRequestSender sender(kLine);
  // The size before the call marks where the new entries start. With 5 entries waiting and one
  // send, the snapshot afterwards holds 6 and the result is the entry at index 5. This needs a
  // queue from which nothing is taken during the call: if it shrank below the old size, the start
  // iterator would lie past the end.
  const auto before = gKSPIOQueue.SnapshotOutput().size();
  const int answer = send(sender);
  if (result != nullptr) *result = answer;
  auto after = gKSPIOQueue.SnapshotOutput();
  // The braces hold two iterators, which do not convert to a byte vector, so this picks the range
  // constructor and copies the entries from the old size to the end.
  return {after.begin() + static_cast<std::ptrdiff_t>(before), after.end()};
}

// One table entry: the name shown on failure, the call to make and the command it has to queue.
// The command is held as the base type, so rows for different command classes fit into one vector.
struct Row {
  const char* name;
  Send send;
  KSPVRXCommand expected;
};

// The expected side uses the command constructors themselves. The table therefore checks which
// command a Send picks and where its arguments go, while a change to the byte layout inside a
// constructor moves the expectation with it. The reference stays valid because the vector is a
// function-local static, built on the first call.
const std::vector<Row>& Rows() {
  using S = KSPVRXRequestSender;
  // Several rows pin an order or a value that differs between call and command.
  // SendSetMessageWaiting takes the option last, the command takes it before the device.
  // SendConfiraSetExecStatus takes 0x102 last, the command has it straight after the own device.
  // SendQueryDeviceCallStatus is given 4 and must send 1. Both voice mail count queries share the
  // letter 'Z'. The value 0x102 does not fit in one byte, so a number cut down to a byte would
  // arrive as 2 and show. Arguments within a row differ from each other so that a swap shows too.
  static const std::vector<Row> rows = {
      // Own device only.
      {"SendOnHook", [](S& s) { return s.SendOnHook("201"); }, KSPVRXOnHookCommand(kLine, "201")},
      {"SendConference", [](S& s) { return s.SendConference("201"); },
       KSPVRXConferenceCommand(kLine, "201")},
      {"SendTransfer", [](S& s) { return s.SendTransfer("201"); },
       KSPVRXTransferCommand(kLine, "201")},
      {"SendDropConnected", [](S& s) { return s.SendDropConnected("201"); },
       KSPVRXDropConnectedCommand(kLine, "201")},
      {"SendNewTrunkCall", [](S& s) { return s.SendNewTrunkCall("201"); },
       KSPVRXNewTrunkCallCommand(kLine, "201")},
      {"SendSetupConference", [](S& s) { return s.SendSetupConference("201"); },
       KSPVRXSetupConferenceCommand(kLine, "201")},
      {"SendOHVA", [](S& s) { return s.SendOHVA("201", kNotSent); },
       KSPVRXOHVACommand(kLine, "201")},
      {"SendMuteToggle", [](S& s) { return s.SendMuteToggle("201", kNotSent); },
       KSPVRXMuteToggleCommand(kLine, "201")},
      {"SendCampOn", [](S& s) { return s.SendCampOn("201", kNotSent); },
       KSPVRXCampOnCommand(kLine, "201")},
      {"SendRegisterForIM", [](S& s) { return s.SendRegisterForIM("201", kNotSent); },
       KSPVRXRegisterForIMCommand(kLine, "201")},
      {"SendUnregisterForIM", [](S& s) { return s.SendUnregisterForIM("201"); },
       KSPVRXUnregisterForIMCommand(kLine, "201")},
      {"SendCallStatusSnapshot",
       [](S& s) { return s.SendCallStatusSnapshot("201", kNotSentNumber); },
       KSPVRXCallStatusSnapshotCommand(kLine, "201")},
      // Own device and a second device.
      {"SendAnswerCall", [](S& s) { return s.SendAnswerCall("201", "1234"); },
       KSPVRXAnswerCallCommand(kLine, "201", "1234")},
      {"SendHold", [](S& s) { return s.SendHold("201", "1234"); },
       KSPVRXHoldCommand(kLine, "201", "1234")},
      {"SendRetrieve", [](S& s) { return s.SendRetrieve("201", "1234"); },
       KSPVRXRetrieveCommand(kLine, "201", "1234")},
      {"SendPickup", [](S& s) { return s.SendPickup("201", "1234"); },
       KSPVRXPickupCommand(kLine, "201", "1234")},
      {"SendUnparkFromStation", [](S& s) { return s.SendUnparkFromStation("201", "1234"); },
       KSPVRXUnparkFromStationCommand(kLine, "201", "1234")},
      {"SendSystemHoldRetrieval", [](S& s) { return s.SendSystemHoldRetrieval("201", "1234"); },
       KSPVRXSystemHoldRetrievalCommand(kLine, "201", "1234")},
      {"SendSilentMonitor", [](S& s) { return s.SendSilentMonitor("201", "1234"); },
       KSPVRXSilentMonitorCommand(kLine, "201", "1234")},
      {"SendRemoveFromConference", [](S& s) { return s.SendRemoveFromConference("201", "1234"); },
       KSPVRXRemoveFromConferenceCommand(kLine, "201", "1234")},
      {"SendIntrude", [](S& s) { return s.SendIntrude("201", "1234"); },
       KSPVRXIntrudeCommand(kLine, "201", "1234")},
      {"SendFollowMe", [](S& s) { return s.SendFollowMe("201", "1234"); },
       KSPVRXFollowMeCommand(kLine, "201", "1234")},
      {"SendVMConnect", [](S& s) { return s.SendVMConnect("201", "1234"); },
       KSPVRXVMConnectCommand(kLine, "201", "1234")},
      {"SendVMCheck", [](S& s) { return s.SendVMCheck("201", "1234"); },
       KSPVRXVMCheckCommand(kLine, "201", "1234")},
      {"SendTransferToVMRecord", [](S& s) { return s.SendTransferToVMRecord("201", "1234"); },
       KSPVRXTransferToVMRecordCommand(kLine, "201", "1234")},
      {"SendSetMessageWaiting", [](S& s) { return s.SendSetMessageWaiting("201", "1234", 1); },
       KSPVRXSetMessageWaitingCommand(kLine, "201", 1, "1234")},
      {"SendSetCallback", [](S& s) { return s.SendSetCallback("201", "1234", 0); },
       KSPVRXSetCallbackCommand(kLine, "201", 0, "1234")},
      {"SendDirectedPark", [](S& s) { return s.SendDirectedPark("201", "12", "345"); },
       KSPVRXDirectedParkCommand(kLine, "201", "12", "345")},
      // Digits, numbers and options.
      {"SendMakeCall", [](S& s) { return s.SendMakeCall("201", "0123"); },
       KSPVRXMakeCallCommand(kLine, "201", "0123")},
      {"SendConsultation", [](S& s) { return s.SendConsultation("201", "45"); },
       KSPVRXConsultationCommand(kLine, "201", "45")},
      {"SendConsultation empty", [](S& s) { return s.SendConsultation("201", ""); },
       KSPVRXConsultationCommand(kLine, "201", "")},
      {"SendDigits", [](S& s) { return s.SendDigits("201", ",12"); },
       KSPVRXDigitsCommand(kLine, "201", ",12")},
      {"SendDivert", [](S& s) { return s.SendDivert("201", "1234", "56"); },
       KSPVRXDivertCommand(kLine, "201", "1234", "56")},
      {"SendTransferToNumber", [](S& s) { return s.SendTransferToNumber("201", "12", "3456"); },
       KSPVRXTransferToNumberCommand(kLine, "201", "12", "3456")},
      {"SendParkToOrbit", [](S& s) { return s.SendParkToOrbit("201", "007"); },
       KSPVRXParkToOrbitCommand(kLine, "201", "007")},
      {"SendUnparkFromOrbit", [](S& s) { return s.SendUnparkFromOrbit("201", "007"); },
       KSPVRXUnparkFromOrbitCommand(kLine, "201", "007")},
      {"SendGroupPickup", [](S& s) { return s.SendGroupPickup("201", "05"); },
       KSPVRXGroupPickupCommand(kLine, "201", "05")},
      {"SendPage", [](S& s) { return s.SendPage("201", 2); }, KSPVRXPageCommand(kLine, "201", 2)},
      {"SendVacantStationMessage", [](S& s) { return s.SendVacantStationMessage("201", 3); },
       KSPVRXVacantStationMessageCommand(kLine, "201", 3)},
      {"SendRegisterSelfLine takes the option first",
       [](S& s) { return s.SendRegisterSelfLine(3, "201"); },
       KSPVRXRegisterSelfLineCommand(kLine, "201", 3)},
      {"SendStationLock", [](S& s) { return s.SendStationLock("201", 1, "1357"); },
       KSPVRXStationLockCommand(kLine, "201", 1, "1357")},
      {"SendVMAutoAnswer", [](S& s) { return s.SendVMAutoAnswer("201", kNotSent, 2); },
       KSPVRXVMAutoAnswerCommand(kLine, "201", 2)},
      {"SendVMRecord", [](S& s) { return s.SendVMRecord("201", kNotSent, 1); },
       KSPVRXVMRecordCommand(kLine, "201", 1)},
      {"SendDayNight", [](S& s) { return s.SendDayNight("201", kNotSent, 3); },
       KSPVRXDayNightCommand(kLine, "201", 3)},
      {"SendQueryDeviceCallStatus", [](S& s) { return s.SendQueryDeviceCallStatus("201", 4); },
       KSPVRXDeviceCallStatusCommand(kLine, "201", 1)},
      {"SendDisplayText", [](S& s) { return s.SendDisplayText("201", "1234", kText, 2); },
       KSPVRXDisplayTextCommand(kLine, "201", "1234", kText, 2)},
      {"SendInstantMessage", [](S& s) { return s.SendInstantMessage("201", "1234", 2, kText, 2); },
       KSPVRXInstantMessageCommand(kLine, "201", 2, "1234", kText, 2)},
      // Queries.
      {"SendQueryGroupInfo", [](S& s) { return s.SendQueryGroupInfo("201", kNotSent); },
       KSPVRXQueryCommand(kLine, "201", 'G')},
      {"SendQueryGroupListOnly", [](S& s) { return s.SendQueryGroupListOnly("201", kNotSent); },
       KSPVRXQueryCommand(kLine, "201", 'g')},
      {"SendQuerySpecificGroup", [](S& s) { return s.SendQuerySpecificGroup("201", "12"); },
       KSPVRXQueryDeviceCommand(kLine, "201", 'h', "12")},
      {"SendQueryStationSpeedDial",
       [](S& s) { return s.SendQueryStationSpeedDial("201", kNotSent); },
       KSPVRXQueryCommand(kLine, "201", 'O')},
      {"SendQueryDIDTable", [](S& s) { return s.SendQueryDIDTable("201", kNotSent); },
       KSPVRXQueryCommand(kLine, "201", 'T')},
      {"SendQueryCLITable", [](S& s) { return s.SendQueryCLITable("201", kNotSent); },
       KSPVRXQueryCommand(kLine, "201", 'E')},
      {"SendQueryRemainedVMCount", [](S& s) { return s.SendQueryRemainedVMCount("201", kNotSent); },
       KSPVRXQueryCommand(kLine, "201", 'Z')},
      {"SendQueryVMCount", [](S& s) { return s.SendQueryVMCount("201"); },
       KSPVRXQueryCommand(kLine, "201", 'Z')},
      {"SendQueryOrbitPark", [](S& s) { return s.SendQueryOrbitPark("201"); },
       KSPVRXQueryCommand(kLine, "201", 'p')},
      {"SendQueryDND", [](S& s) { return s.SendQueryDND("201"); },
       KSPVRXQueryCommand(kLine, "201", 'D')},
      {"SendQueryMessageWaiting", [](S& s) { return s.SendQueryMessageWaiting("201"); },
       KSPVRXQueryCommand(kLine, "201", 'M')},
      {"SendQueryForward", [](S& s) { return s.SendQueryForward("201"); },
       KSPVRXQueryCommand(kLine, "201", 'F')},
      {"SendQueryCallbackList", [](S& s) { return s.SendQueryCallbackList("201"); },
       KSPVRXQueryCommand(kLine, "201", 'B')},
      {"SendQueryStatusSnapshot", [](S& s) { return s.SendQueryStatusSnapshot("201"); },
       KSPVRXQueryCommand(kLine, "201", 'z')},
      {"SendQueryVMRecord", [](S& s) { return s.SendQueryVMRecord("201"); },
       KSPVRXQueryCommand(kLine, "201", 'N')},
      {"SendStatusQueryK", [](S& s) { return s.SendStatusQueryK("201"); },
       KSPVRXQueryCommand(kLine, "201", 'K')},
      {"SendStatusQueryP", [](S& s) { return s.SendStatusQueryP("201"); },
       KSPVRXQueryCommand(kLine, "201", 'P')},
      {"SendStatusQueryU", [](S& s) { return s.SendStatusQueryU("201"); },
       KSPVRXQueryCommand(kLine, "201", 'U')},
      {"SendStatusQueryX", [](S& s) { return s.SendStatusQueryX("201"); },
       KSPVRXQueryCommand(kLine, "201", 'X')},
      // Programming service.
      {"SendConfiraLogin", [](S& s) { return s.SendConfiraLogin("201", "1357"); },
       KSPVRXConfiraLoginCommand(kLine, "201", "1357")},
      {"SendConfiraStationInfo",
       [](S& s) { return s.SendConfiraStationInfo("201", kNotSent, 0x102); },
       KSPVRXConfiraStationInfoCommand(kLine, "201", 0x102)},
      {"SendConfiraKeyProgram",
       [](S& s) { return s.SendConfiraKeyProgram("201", kNotSent, 0x102, 5); },
       KSPVRXConfiraKeyProgramCommand(kLine, "201", 0x102, 5)},
      {"SendConfiraSpeedDial", [](S& s) { return s.SendConfiraSpeedDial("201", kNotSent, 0x102); },
       KSPVRXConfiraSpeedDialCommand(kLine, "201", 0x102)},
      {"SendConfiraProgrammedMessages",
       [](S& s) { return s.SendConfiraProgrammedMessages("201", kNotSent, 0x102); },
       KSPVRXConfiraProgrammedMessagesCommand(kLine, "201", 0x102)},
      {"SendConfiraDispatchConfGroup",
       [](S& s) { return s.SendConfiraDispatchConfGroup("201", kNotSent, 0x102); },
       KSPVRXConfiraDispatchConfGroupCommand(kLine, "201", 0x102)},
      {"SendConfiraAllExecStatus",
       [](S& s) { return s.SendConfiraAllExecStatus("201", kNotSent, 0x102); },
       KSPVRXConfiraAllExecStatusCommand(kLine, "201", 0x102)},
      {"SendConfiraGetExecStatus",
       [](S& s) { return s.SendConfiraGetExecStatus("201", kNotSent, 0x102); },
       KSPVRXConfiraGetExecStatusCommand(kLine, "201", 0x102)},
      {"SendConfiraSetExecStatus",
       [](S& s) { return s.SendConfiraSetExecStatus("201", kNotSent, 3, "Boss", "Out", 0x102); },
       KSPVRXConfiraSetExecStatusCommand(kLine, "201", 0x102, 3, "Boss", "Out")},
  };
  return rows;
}

// Each row adds one entry to the queue and nothing removes it, so the queue grows by one per row
// while the comparison looks at the newest entry. A new Send operation is covered by adding a row;
// this loop needs no change.
TEST(RequestSender, EverySendQueuesItsCommand) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    int result = 0;
    const auto queued = Queued(row.send, &result);
    EXPECT_EQ(result, KSP_SEND_QUEUED);
    // The count has to be asserted before the first entry is read, since indexing an empty vector
    // is undefined. A failure here ends the test, so later rows are not run.
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0], Sent(row.expected));
  }
}

// SendForward serves two command classes: the do-not-disturb modes become a KSPVRXSetDNDCommand,
// the others a KSPVRXSetForwardCommand with a forward type from 16 to 22. The same destination is
// passed for each mode, so the DND rows also show that it is left out there.
TEST(RequestSender, ForwardModesSelectTheirCommand) {
  constexpr const char* kDestination = "3456";
  struct Mode {
    DWORD mode;
    KSPVRXCommand expected;
  };
  // The forward types do not follow the order of the mode bits, so they cannot be computed from
  // the bit position: 0x1 gives 17 and 0x4 gives 21, while 0x10, 0x100 and 0x1000 give 18, 19 and
  // 20, and 0x10000 gives 22. Cancelling is a forward command too, with type 16, and it still
  // carries the destination. Switching DND on or off differs in the last argument, 1 or 0.
  const Mode modes[] = {
      {0x00000001, KSPVRXSetForwardCommand(kLine, "201", 17, kDestination)},
      {0x00000004, KSPVRXSetForwardCommand(kLine, "201", 21, kDestination)},
      {0x00000010, KSPVRXSetForwardCommand(kLine, "201", 18, kDestination)},
      {0x00000100, KSPVRXSetForwardCommand(kLine, "201", 19, kDestination)},
      {0x00001000, KSPVRXSetForwardCommand(kLine, "201", 20, kDestination)},
      {0x00010000, KSPVRXSetForwardCommand(kLine, "201", 22, kDestination)},
      {KSP_FORWARDMODE_DND_ON, KSPVRXSetDNDCommand(kLine, "201", 1)},
      {KSP_FORWARDMODE_CANCEL, KSPVRXSetForwardCommand(kLine, "201", 16, kDestination)},
      {KSP_FORWARDMODE_DND_OFF, KSPVRXSetDNDCommand(kLine, "201", 0)},
  };
  for (const Mode& m : modes) {
    // The mode is printed in decimal, so a failure for 0x00000010 is reported under 16.
    SCOPED_TRACE(m.mode);
    int result = 0;
    // Capturing by reference is enough because Queued runs the function before it returns, while
    // the mode and the destination still exist.
    const auto queued =
        Queued([&](KSPVRXRequestSender& s) { return s.SendForward("201", kDestination, m.mode); },
               &result);
    EXPECT_EQ(result, KSP_SEND_QUEUED);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0], Sent(m.expected));
  }
}

// The modes are matched by value, so a bit between two known ones, such as 0x2 between 0x1 and
// 0x4, has no command. The refusal has three visible effects, each checked here: the result code,
// an unchanged queue and a trace line with the reason.
TEST(RequestSender, ForwardWithAnotherModeIsRefused) {
  win::DebugCapture capture;
  int result = -1;
  // LINEFORWARDMODE_UNCONDINTERNAL: the exchange has no such forward type.
  const auto queued =
      Queued([](KSPVRXRequestSender& s) { return s.SendForward("201", "3456", 0x2); }, &result);
  EXPECT_EQ(result, KSP_SEND_REFUSED);
  EXPECT_TRUE(queued.empty());
  EXPECT_TRUE(capture.Contains("SendForward --> the forward mode is not one the exchange knows"));
}

// The capture is created before the first send and lives through the loop, so the trace lines of
// the refusals are still there when they are looked up at the end. Two of the six refusals have
// their line checked; for the others the result and the unchanged queue count.
TEST(RequestSender, RefusedTextsQueueNothing) {
  win::DebugCapture capture;
  // Each entry breaks one rule. The dial text has 256 characters. The digits text has 60, one more
  // than the 59 the fuzz test expects to fit. The orbit "05" has two characters where the accepted
  // row uses "007", and the group "5" has one where the accepted row uses "05", so leading zeros
  // belong to the text and must not be dropped. The display text has a negative length.
  const Send refused[] = {
      [](KSPVRXRequestSender& s) { return s.SendMakeCall("201", std::string(256, '1')); },
      [](KSPVRXRequestSender& s) { return s.SendDigits("201", std::string(60, '1')); },
      [](KSPVRXRequestSender& s) { return s.SendParkToOrbit("201", "05"); },
      [](KSPVRXRequestSender& s) { return s.SendGroupPickup("201", "5"); },
      [](KSPVRXRequestSender& s) { return s.SendDisplayText("201", "1234", kText, -2); },
      [](KSPVRXRequestSender& s) {
        // The empty second argument is the one the command does not carry, as the table passes
        // kNotSent there. What is refused is the text of 17 characters.
        return s.SendConfiraSetExecStatus("201", "", 1, std::string(17, 'a'), "", 1);
      },
  };
  for (const Send& send : refused) {
    int result = -1;
    EXPECT_TRUE(Queued(send, &result).empty());
    EXPECT_EQ(result, KSP_SEND_REFUSED);
  }
  // The line names the class and the method, so the reason can be traced to the operation that
  // refused.
  EXPECT_TRUE(capture.Contains(
      ">>> KSPVRXRequestSender::SendMakeCall --> a text does not fit the command"));
  EXPECT_TRUE(
      capture.Contains(">>> KSPVRXRequestSender::SendParkToOrbit --> the orbit text is not"));
}

// The passcode travels in the lock and login commands only: never in a trace line, neither in the
// sender's own lines nor in the dump of the frames it queued.
TEST(RequestSender, PasscodeNeverReachesTheTrace) {
  // The capture has to exist before the sends, because the refusals write their lines during the
  // call and not when the frames are dumped.
  win::DebugCapture capture;
  // Five sends, of which two are queued: one lock and one login with a four-digit passcode. Two
  // more are one character too long, and the last holds a letter. Adding the results just puts the
  // calls into one expression; the sum is not looked at. The operands of + may run in any order,
  // so nothing below relies on which of the two frames comes first.
  const auto queued = Queued([](KSPVRXRequestSender& s) {
    return s.SendStationLock("201", 1, "9786") + s.SendConfiraLogin("201", "9786") +
           s.SendStationLock("201", 1, "97861") + s.SendConfiraLogin("201", "97861") +
           s.SendStationLock("201", 1, "97a6");
  });
  ASSERT_EQ(queued.size(), 2u);
  for (const auto& payload : queued) {
    // The queue holds bare payloads. They are framed here before the dump, so the dump lines come
    // from a whole frame, as the trace would show it for sent data.
    const auto frame = KSPIOQueue::FrameMessage(payload.data(), static_cast<int>(payload.size()));
    KSPIOQueue::DumpMessage(frame.data(), static_cast<int>(frame.size()), VRX_DIRECTION_SENT);
  }
  // Both frames were dumped and the refusals traced, so the capture did see the lines.
  EXPECT_TRUE(capture.Contains("[KESTREL] ==>> [16] 'K' "));
  EXPECT_TRUE(capture.Contains("[KESTREL] ==>> [26] 'i' "));
  EXPECT_TRUE(capture.Contains("SendConfiraLogin --> the passcode is longer than four characters"));
  EXPECT_TRUE(capture.Contains("SendStationLock --> the passcode holds a character"));
  // The passcode is searched for in each form a trace could show it: as characters, as digit
  // values in hex (9 becomes 09) and as ASCII codes in hex (9 becomes 39). The last form is the
  // refused passcode with FF in place of its letter. The five-character passcode needs no entry of
  // its own, since it begins with the four-digit one and the same search finds it.
  for (const char* secret : {"9786", "97a6", "09 07 08 06", "39 37 38 36", "09 07 FF 06"}) {
    EXPECT_FALSE(capture.Contains(secret)) << secret;
  }
}

// A Send does not look at the link: while it is down the command waits in the queue, and the
// flush with which the link comes up drops it unsent. KSP_SEND_QUEUED is not "sent".
TEST(RequestSender, SendWhileTheLinkIsDownIsDroppedUnsent) {
  // The test has meaning only with the link down, and the flag is global, so a link state left
  // behind by another test stops it here.
  ASSERT_EQ(gbLinkUp.load(), 0);
  int result = 0;
  EXPECT_EQ(
      Queued([](KSPVRXRequestSender& s) { return s.SendHold("201", "1234"); }, &result).size(), 1u);
  EXPECT_EQ(result, KSP_SEND_QUEUED);
  // This empties the whole queue, including entries left by earlier tests, which is why the next
  // check can ask for an empty snapshot instead of comparing with an earlier size. Tests that run
  // afterwards are not disturbed, because Queued counts from whatever size it finds.
  gKSPIOQueue.Flush();
  EXPECT_TRUE(gKSPIOQueue.SnapshotOutput().empty());
}

}  // namespace
