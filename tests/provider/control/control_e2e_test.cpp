// Call control as a TAPI application uses it: each request goes through libtapi and tapisrv to
// KESTREL, which sends its commands to harborline-exchange; the exchange's events complete the
// request with LINE_REPLY and change the calls on every party's line.
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lines/call_text.h"
#include "tapi/tapi.h"
#include "testing/kestrel_chain.h"
#include "testing/kestrel_lines.h"

namespace {

using namespace std::chrono_literals;
using Trace = std::vector<std::string>;

using testing_support::kLineDevices;
using testing_support::kLineNumbers;
// LINE_REPLY carries 0 for success and a negative LINEERR code for failure, so a positive value
// cannot be taken for either.
constexpr LONG kNoReply = 1;

// Every line's call states in order ("N STATE", N counting the line's calls), and the replies.
struct Recording {
  // An entry is made by a call's first LINE_CALLSTATE and stays after the call has gone idle, so
  // CallOf still finds it.
  std::map<HCALL, std::pair<int, int>> calls;  // line index, call number on the line
  std::map<int, int> callCount;
  std::map<int, Trace> traces;
  // Keyed by request ID and kept for the whole test, so a reply that came in before anyone waited
  // for it is still found.
  std::map<DWORD, LONG> replies;
  std::vector<std::pair<HCALL, DWORD_PTR>> conferenced;  // each member and its conference call
};
Recording g_recording;

// Numbers a call on first sight and returns the same number afterwards. The count is raised before
// it is stored, so numbers begin at 1, and a second call on 200 is 2 even when the first is idle.
int CallNumber(HCALL call, int line) {
  Recording& r = g_recording;
  if (!r.calls.count(call)) r.calls[call] = {line, ++r.callCount[line]};
  return r.calls[call].second;
}

// Turns call events into comparable text: with p2 at 0 a state reads "1 RINGBACK", with p2 at 1 it
// reads "1 CONNECTED/1". Messages other than LINE_REPLY and LINE_CALLSTATE are ignored.
void Callback(DWORD hDevice, DWORD msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2, DWORD_PTR) {
  Recording& r = g_recording;
  const int line = static_cast<int>(instance);
  if (msg == LINE_REPLY) {
    r.replies[static_cast<DWORD>(p1)] = static_cast<LONG>(p2);
  } else if (msg == LINE_CALLSTATE) {
    const auto call = static_cast<HCALL>(hDevice);
    std::string text =
        std::to_string(CallNumber(call, line)) + " " + lines::CallStateName(static_cast<DWORD>(p1));
    // For this state p2 is the handle of the conference call, not a mode, so it is kept out of the
    // text, where no fixed expectation could match it.
    if (p1 == LINECALLSTATE_CONFERENCED)
      r.conferenced.emplace_back(call, p2);
    else if (p2 != 0)
      text += "/" + std::to_string(p2);
    r.traces[line].push_back(text);
  }
}

// Each test starts a chain of its own. It makes a request, lets Reply pump events until the result
// is in, then checks the order of events with Take or the present state with State.
class ControlEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    g_recording = {};
    ASSERT_TRUE(m_chain.Start(kLineDevices));
    ASSERT_TRUE(testing_support::OpenEveryLine(Callback, "control test", &m_app, &m_lines));
  }

  void TearDown() override {
    // gtest runs TearDown even after SetUp has failed, when m_app may still be 0. The application
    // is shut down while the chain it talks to is still running.
    if (m_app) lineShutdown(m_app);
    EXPECT_EQ(m_chain.Stop(), 0);
  }

  // Takes the events until none came for a while (or waitFor, a request, has its reply).
  void Settle(LONG waitFor = 0) {
    auto quietSince = std::chrono::steady_clock::now();
    // Bounds the wait, so that a reply that never comes ends as kNoReply in Reply and not as a
    // hang.
    const auto deadline = quietSince + 10s;
    std::size_t seen = Events();
    // Goes on while the last event is less than 400 ms old or the awaited reply is missing. With
    // the reply at 100 ms and a last state change at 250 ms it returns at about 650 ms, so changes
    // that follow the reply are recorded too.
    while (std::chrono::steady_clock::now() < deadline &&
           (std::chrono::steady_clock::now() - quietSince < 400ms ||
            (waitFor > 0 && !g_recording.replies.count(static_cast<DWORD>(waitFor))))) {
      lineWaitForEvents(m_app, 50);
      lineDispatchEvents(m_app);
      if (Events() != seen) {
        seen = Events();
        quietSince = std::chrono::steady_clock::now();
      }
    }
  }

  // Only Take lowers this sum during a test, and Settle does not call it, so a different sum
  // within Settle means something new arrived.
  static std::size_t Events() {
    std::size_t count = g_recording.replies.size();
    for (const auto& [line, trace] : g_recording.traces) count += trace.size();
    return count;
  }

  // A request's LINE_REPLY result once the events have settled; kNoReply when none came.
  LONG Reply(LONG request) {
    // An accepted asynchronous request returns a positive ID and a refused one a negative code. A
    // refusal fails the test here, so tests that expect one compare the function's return value
    // directly.
    EXPECT_GT(request, 0) << "the request was refused with " << std::hex << request;
    if (request <= 0) return request;
    Settle(request);
    const auto it = g_recording.replies.find(static_cast<DWORD>(request));
    return it == g_recording.replies.end() ? kNoReply : it->second;
  }

  // Acts at the exchange, without a TAPI request. An accepted command returns an empty text.
  // ASSERT leaves only this function, so after a failure the calling test still goes on.
  void Run(const std::string& command) {
    ASSERT_EQ(m_chain.Exchange().Command(command), "") << command;
    Settle();
  }

  // Returns a line's trace and leaves an empty one, so the next Take shows later events only. An
  // unknown number gives an empty trace, the same as a quiet line.
  static Trace Take(const char* number) {
    for (int i = 0; i < static_cast<int>(std::size(kLineNumbers)); ++i) {
      if (std::string(kLineNumbers[i]) == number) return std::exchange(g_recording.traces[i], {});
    }
    return {};
  }
  void TakeAll() {
    for (const char* number : kLineNumbers) Take(number);
  }

  // Finds the n-th call seen on a line, counted from 1, which gives a test the handle of a call it
  // did not make, such as an incoming one. Returns 0 when no such call has been seen.
  static HCALL CallOf(const char* number, int n) {
    for (const auto& [call, where] : g_recording.calls) {
      if (kLineNumbers[where.first] == std::string(number) && where.second == n) return call;
    }
    return 0;
  }

  // Asks TAPI for the present state and leaves the traces as they are. A failed query gives 0,
  // which equals none of the LINECALLSTATE values.
  static DWORD State(HCALL call) {
    LINECALLSTATUS status{};
    status.dwTotalSize = sizeof status;
    if (lineGetCallStatus(call, &status) != 0) return 0;
    return status.dwCallState;
  }

  // 200 calls 201 with lineMakeCall and 201 answers with lineAnswer.
  void Connect200To201() {
    HCALL call = 0;
    ASSERT_EQ(Reply(lineMakeCall(m_lines["200"], &call, "201", 0, nullptr)), 0);
    ASSERT_EQ(Reply(lineAnswer(CallOf("201", 1), nullptr, 0)), 0);
    ASSERT_EQ(State(call), DWORD{LINECALLSTATE_CONNECTED});
    TakeAll();
  }

  testing_support::KestrelChain m_chain;
  HLINEAPP m_app = 0;
  std::map<std::string, HLINE> m_lines;
};

TEST_F(ControlEndToEnd, AnInternalCallIsMadeAnsweredAndDropped) {
  HCALL call = 0;
  EXPECT_EQ(Reply(lineMakeCall(m_lines["200"], &call, "201", 0, nullptr)), 0);
  EXPECT_EQ(Take("200"), (Trace{"1 DIALTONE/4", "1 RINGBACK"}));
  EXPECT_EQ(Take("201"), (Trace{"1 OFFERING/1"}));

  EXPECT_EQ(Reply(lineAnswer(CallOf("201", 1), nullptr, 0)), 0);
  EXPECT_EQ(Take("200"), (Trace{"1 CONNECTED/1"}));
  EXPECT_EQ(Take("201"), (Trace{"1 CONNECTED/1"}));

  // The side that drops goes idle at once; the other is left DISCONNECTED and needs a drop of its
  // own before its call is idle.
  EXPECT_EQ(Reply(lineDrop(call, nullptr, 0)), 0);
  EXPECT_EQ(Take("200"), (Trace{"1 IDLE"}));
  EXPECT_EQ(Take("201"), (Trace{"1 DISCONNECTED/1"}));
  EXPECT_EQ(Reply(lineDrop(CallOf("201", 1), nullptr, 0)), 0);
  EXPECT_EQ(Take("201"), (Trace{"1 IDLE"}));
}

TEST_F(ControlEndToEnd, ACallThroughATrunkConnectsWhenTheNetworkIsReached) {
  HCALL call = 0;
  // No lineAnswer follows: for a call through a trunk, reaching the network is what connects it.
  // Spaces in the number do no harm.
  EXPECT_EQ(Reply(lineMakeCall(m_lines["200"], &call, "0 555 0199", 0, nullptr)), 0);
  EXPECT_EQ(State(call), DWORD{LINECALLSTATE_CONNECTED});
  const Trace trunk = Take("700");
  ASSERT_FALSE(trunk.empty());
  EXPECT_EQ(trunk.back(), "1 CONNECTED/1");
  EXPECT_EQ(Reply(lineDrop(call, nullptr, 0)), 0);
  EXPECT_EQ(State(call), DWORD{LINECALLSTATE_IDLE});
}

TEST_F(ControlEndToEnd, RefusalsComeBackAtOnceWithTheirCodes) {
  Connect200To201();
  HCALL other = 0;
  // These are return values, not LINE_REPLY results, so Reply is not used. Station 200 already has
  // its connected call, hence no room for another.
  EXPECT_EQ(lineMakeCall(m_lines["200"], &other, "202", 0, nullptr), LINEERR_RESOURCEUNAVAIL);
  EXPECT_EQ(lineAnswer(CallOf("200", 1), nullptr, 0), LINEERR_INVALCALLSTATE);
  EXPECT_EQ(lineMakeCall(m_lines["202"], &other, "202", 0, nullptr), LINEERR_INVALADDRESS);
  EXPECT_EQ(lineMakeCall(m_lines["202"], &other, std::string(61, '1').c_str(), 0, nullptr),
            LINEERR_INVALADDRESS);
  EXPECT_EQ(lineMakeCall(m_lines["700"], &other, "201", 0, nullptr), LINEERR_OPERATIONUNAVAIL);
}

TEST_F(ControlEndToEnd, AnExchangeThatNeverAnswersLeavesTheRequestPending) {
  Connect200To201();
  Run("never H");
  const LONG hold = lineHold(CallOf("200", 1));
  ASSERT_GT(hold, 0);
  // Waits for quiet only; waiting for the reply of this hold would run to the ten-second deadline.
  Settle();
  EXPECT_EQ(g_recording.replies.count(static_cast<DWORD>(hold)), 0u);
  // The line stays busy with it: the next request is refused until the hold ends.
  EXPECT_EQ(lineDrop(CallOf("200", 1), nullptr, 0), LINEERR_RESOURCEUNAVAIL);
  // Holding the call at the exchange itself brings the event the pending request was waiting for,
  // and that completes it under its old request ID.
  Run("hold 200");
  EXPECT_EQ(Reply(hold), 0);
  EXPECT_EQ(State(CallOf("200", 1)), DWORD{LINECALLSTATE_ONHOLD});
  EXPECT_EQ(Reply(lineUnhold(CallOf("200", 1))), 0);
}

TEST_F(ControlEndToEnd, ARefusedCommandFailsTheRequestAndALateAnswerStillCompletesIt) {
  Connect200To201();
  Run("refuse H 5");
  // The hold was accepted as a request, so the refusal comes through LINE_REPLY. It leaves the
  // call connected and the line free, which lets the same hold be asked for again below.
  EXPECT_EQ(Reply(lineHold(CallOf("200", 1))), LINEERR_OPERATIONFAILED);
  Run("late H 300");
  EXPECT_EQ(Reply(lineHold(CallOf("200", 1))), 0);
  EXPECT_EQ(State(CallOf("200", 1)), DWORD{LINECALLSTATE_ONHOLD});
}

TEST_F(ControlEndToEnd, AHeldCallIsTakenBack) {
  Connect200To201();
  EXPECT_EQ(Reply(lineHold(CallOf("200", 1))), 0);
  EXPECT_EQ(Take("200"), (Trace{"1 ONHOLD"}));
  // The held party stays connected, in mode 4, LINECONNECTEDMODE_ACTIVEHELD.
  EXPECT_EQ(Take("201"), (Trace{"1 CONNECTED/4"}));
  EXPECT_EQ(Reply(lineUnhold(CallOf("200", 1))), 0);
  EXPECT_EQ(Take("200"), (Trace{"1 CONNECTED/1"}));
  EXPECT_EQ(Take("201"), (Trace{"1 CONNECTED/1"}));
}

TEST_F(ControlEndToEnd, AConsultationTransferIsSetUpDialledAndCompleted) {
  Connect200To201();
  HCALL consult = 0;
  EXPECT_EQ(Reply(lineSetupTransfer(CallOf("200", 1), &consult, nullptr)), 0);
  EXPECT_EQ(State(CallOf("200", 1)), DWORD{LINECALLSTATE_ONHOLDPENDTRANSFER});
  EXPECT_EQ(State(consult), DWORD{LINECALLSTATE_DIALTONE});
  EXPECT_EQ(Reply(lineDial(consult, "202", 0)), 0);
  EXPECT_EQ(State(consult), DWORD{LINECALLSTATE_RINGBACK});
  EXPECT_EQ(Reply(lineAnswer(CallOf("202", 1), nullptr, 0)), 0);
  EXPECT_EQ(State(consult), DWORD{LINECALLSTATE_CONNECTED});
  TakeAll();
  HCALL conference = 0;
  // TAPI fills in the conference handle only in conference mode; in transfer mode both calls of
  // 200 end, the consultation first.
  EXPECT_EQ(Reply(lineCompleteTransfer(CallOf("200", 1), consult, &conference,
                                       LINETRANSFERMODE_TRANSFER)),
            0);
  EXPECT_EQ(Take("200"), (Trace{"2 IDLE", "1 IDLE"}));
  // The held party's call is no longer held: it talks to the target.
  EXPECT_EQ(Take("201"), (Trace{"1 CONNECTED/1"}));
  EXPECT_EQ(State(CallOf("202", 1)), DWORD{LINECALLSTATE_CONNECTED});
}

TEST_F(ControlEndToEnd, SwapHoldGoesBackToTheWaitingParty) {
  Connect200To201();
  HCALL consult = 0;
  ASSERT_EQ(Reply(lineSetupTransfer(CallOf("200", 1), &consult, nullptr)), 0);
  ASSERT_EQ(Reply(lineDial(consult, "202", 0)), 0);
  ASSERT_EQ(Reply(lineAnswer(CallOf("202", 1), nullptr, 0)), 0);
  TakeAll();
  // The swap does not keep both calls: the consultation ends, its target is left disconnected, and
  // 200 talks to 201 again.
  EXPECT_EQ(Reply(lineSwapHold(consult, CallOf("200", 1))), 0);
  EXPECT_EQ(Take("200"), (Trace{"2 IDLE", "1 CONNECTED/1"}));
  EXPECT_EQ(Take("201"), (Trace{"1 CONNECTED/1"}));
  EXPECT_EQ(Take("202"), (Trace{"1 DISCONNECTED/1"}));
}

TEST_F(ControlEndToEnd, AConsultationOfABusyStationIsLeftForTheHeldParty) {
  // A call with 203 makes 202 busy before 200 consults it, so CallOf("202", 1) is that call
  // throughout.
  Run("call 203 202");
  Run("answer 202");
  Connect200To201();
  HCALL consult = 0;
  ASSERT_EQ(Reply(lineSetupTransfer(CallOf("200", 1), &consult, nullptr)), 0);
  TakeAll();
  EXPECT_EQ(Reply(lineDial(consult, "202", 0)), 0);
  EXPECT_EQ(Take("200"), (Trace{"2 BUSY/1"}));
  // Dialling the held party goes back to it.
  EXPECT_EQ(Reply(lineDial(consult, "201", 0)), 0);
  EXPECT_EQ(Take("200"), (Trace{"2 IDLE", "1 CONNECTED/1"}));
  EXPECT_EQ(Take("201"), (Trace{"1 CONNECTED/1"}));
  EXPECT_EQ(Take("202"), Trace{});
  EXPECT_EQ(State(CallOf("202", 1)), DWORD{LINECALLSTATE_CONNECTED});
  // The exchange has let go of the busy leg too: once both have hung up, 200 can be called.
  EXPECT_EQ(Reply(lineDrop(CallOf("200", 1), nullptr, 0)), 0);
  EXPECT_EQ(Reply(lineDrop(CallOf("201", 1), nullptr, 0)), 0);
  HCALL again = 0;
  EXPECT_EQ(Reply(lineMakeCall(m_lines["201"], &again, "200", 0, nullptr)), 0);
  EXPECT_EQ(State(again), DWORD{LINECALLSTATE_RINGBACK});
}

TEST_F(ControlEndToEnd, AnIntrusionBargesInOnTheBusyPartyAndItsDropLeavesThatCall) {
  Run("call 201 202");
  Run("answer 202");
  TakeAll();
  HCALL call = 0;
  // Calling a busy party still succeeds as a request; what shows it is the BUSY state, which the
  // intrusion then starts from.
  ASSERT_EQ(Reply(lineMakeCall(m_lines["200"], &call, "201", 0, nullptr)), 0);
  ASSERT_EQ(State(call), DWORD{LINECALLSTATE_BUSY});
  TakeAll();
  DWORD completion = 0;
  EXPECT_EQ(Reply(lineCompleteCall(call, &completion, LINECALLCOMPLMODE_INTRUDE, 0)), 0);
  EXPECT_EQ(Take("200"), (Trace{"1 CONNECTED/1"}));
  // The barge-in makes no call at the party intruded on, whose own call goes on.
  EXPECT_EQ(Take("201"), Trace{});
  EXPECT_EQ(Take("202"), Trace{});

  EXPECT_EQ(Reply(lineDrop(call, nullptr, 0)), 0);
  EXPECT_EQ(Take("200"), (Trace{"1 IDLE"}));
  EXPECT_EQ(Take("201"), Trace{});
  EXPECT_EQ(State(CallOf("201", 1)), DWORD{LINECALLSTATE_CONNECTED});
  EXPECT_EQ(State(CallOf("202", 1)), DWORD{LINECALLSTATE_CONNECTED});
  // The intruder is free again: a call to it rings.
  HCALL again = 0;
  EXPECT_EQ(Reply(lineMakeCall(m_lines["203"], &again, "200", 0, nullptr)), 0);
  EXPECT_EQ(State(again), DWORD{LINECALLSTATE_RINGBACK});
}

TEST_F(ControlEndToEnd, ABlindTransferOfAConnectedCallRingsTheTarget) {
  Connect200To201();
  EXPECT_EQ(Reply(lineBlindTransfer(CallOf("200", 1), "202", 0)), 0);
  EXPECT_EQ(State(CallOf("200", 1)), DWORD{LINECALLSTATE_IDLE});
  // The caller goes back from CONNECTED to RINGBACK, since the target has not answered yet.
  EXPECT_EQ(State(CallOf("201", 1)), DWORD{LINECALLSTATE_RINGBACK});
  EXPECT_EQ(State(CallOf("202", 1)), DWORD{LINECALLSTATE_OFFERING});
  EXPECT_EQ(Reply(lineAnswer(CallOf("202", 1), nullptr, 0)), 0);
  EXPECT_EQ(State(CallOf("201", 1)), DWORD{LINECALLSTATE_CONNECTED});
}

TEST_F(ControlEndToEnd, ABlindTransferOfARingingCallSendsItOn) {
  Run("call 201 200");
  TakeAll();
  EXPECT_EQ(Reply(lineBlindTransfer(CallOf("200", 1), "202", 0)), 0);
  EXPECT_EQ(State(CallOf("200", 1)), DWORD{LINECALLSTATE_IDLE});
  EXPECT_EQ(State(CallOf("202", 1)), DWORD{LINECALLSTATE_OFFERING});
  EXPECT_EQ(State(CallOf("201", 1)), DWORD{LINECALLSTATE_RINGBACK});
}

TEST_F(ControlEndToEnd, ARedirectSendsTheRingingCallOn) {
  Run("call 201 200");
  TakeAll();
  // A redirect ends as a blind transfer of a ringing call does, but it is refused for a connected
  // call, which a blind transfer accepts.
  EXPECT_EQ(Reply(lineRedirect(CallOf("200", 1), "203", 0)), 0);
  EXPECT_EQ(State(CallOf("200", 1)), DWORD{LINECALLSTATE_IDLE});
  EXPECT_EQ(State(CallOf("203", 1)), DWORD{LINECALLSTATE_OFFERING});
  EXPECT_EQ(Reply(lineAnswer(CallOf("203", 1), nullptr, 0)), 0);
  EXPECT_EQ(State(CallOf("201", 1)), DWORD{LINECALLSTATE_CONNECTED});
}

TEST_F(ControlEndToEnd, AConferenceOfThreeAndARemoval) {
  Connect200To201();
  HCALL conference = 0, consult = 0;
  EXPECT_EQ(Reply(lineSetupConference(CallOf("200", 1), 0, &conference, &consult, 3, nullptr)), 0);
  EXPECT_EQ(State(conference), DWORD{LINECALLSTATE_ONHOLDPENDCONF});
  EXPECT_EQ(State(CallOf("200", 1)), DWORD{LINECALLSTATE_CONFERENCED});
  EXPECT_EQ(Reply(lineDial(consult, "202", 0)), 0);
  EXPECT_EQ(Reply(lineAnswer(CallOf("202", 1), nullptr, 0)), 0);
  EXPECT_EQ(Reply(lineAddToConference(conference, consult)), 0);
  EXPECT_EQ(State(conference), DWORD{LINECALLSTATE_CONNECTED});
  EXPECT_EQ(State(consult), DWORD{LINECALLSTATE_CONFERENCED});
  EXPECT_EQ(State(CallOf("201", 1)), DWORD{LINECALLSTATE_CONNECTED});
  EXPECT_EQ(State(CallOf("202", 1)), DWORD{LINECALLSTATE_CONNECTED});
  // Each member names the conference call by the handle this application holds for it.
  using Member = std::pair<HCALL, DWORD_PTR>;
  // In order of joining: the first call when the conference is set up, the consultation when it is
  // added.
  EXPECT_EQ(g_recording.conferenced,
            (std::vector<Member>{{CallOf("200", 1), conference}, {consult, conference}}));
  TakeAll();
  // The two that are left keep a call of their own.
  EXPECT_EQ(Reply(lineRemoveFromConference(consult)), 0);
  // With one other party left there is no conference any more: the conference call ends along with
  // the removed member, and 200's first call is a plain connected call again.
  EXPECT_EQ(Take("200"), (Trace{"3 DISCONNECTED/1", "3 IDLE", "2 IDLE", "1 CONNECTED/1"}));
  EXPECT_EQ(State(consult), DWORD{LINECALLSTATE_IDLE});
  EXPECT_EQ(State(conference), DWORD{LINECALLSTATE_IDLE});
  EXPECT_EQ(Take("201"), Trace{});
  EXPECT_EQ(Take("202"), (Trace{"1 IDLE"}));
  EXPECT_EQ(State(CallOf("201", 1)), DWORD{LINECALLSTATE_CONNECTED});
}

TEST_F(ControlEndToEnd, ATrunkCallIsParkedInAnOrbitAndTakenBack) {
  Run("call 700 200 caller=5550123");
  ASSERT_EQ(Reply(lineAnswer(CallOf("200", 1), nullptr, 0)), 0);
  TakeAll();
  EXPECT_EQ(Reply(linePark(CallOf("200", 1), LINEPARKMODE_DIRECTED, "005", nullptr)), 0);
  // LINECALLINFO has a variable part behind its fixed fields, so the block is made larger than the
  // structure.
  std::vector<BYTE> block(2048, 0);
  auto* parked = reinterpret_cast<LINECALLINFO*>(block.data());
  parked->dwTotalSize = static_cast<DWORD>(block.size());
  ASSERT_EQ(lineGetCallInfo(CallOf("200", 1), parked), 0);
  EXPECT_EQ(parked->dwReason, DWORD{LINECALLREASON_PARKED});
  EXPECT_EQ(State(CallOf("200", 1)), DWORD{LINECALLSTATE_ONHOLD});
  HCALL unparked = 0;
  EXPECT_EQ(Reply(lineUnpark(m_lines["202"], 0, &unparked, "005")), 0);
  EXPECT_EQ(State(unparked), DWORD{LINECALLSTATE_CONNECTED});
  EXPECT_EQ(State(CallOf("700", 1)), DWORD{LINECALLSTATE_CONNECTED});
}

TEST_F(ControlEndToEnd, ARingingCallIsPickedUp) {
  Run("call 201 200");
  TakeAll();
  HCALL picked = 0;
  EXPECT_EQ(Reply(linePickup(m_lines["202"], 0, &picked, "200", nullptr)), 0);
  EXPECT_EQ(State(picked), DWORD{LINECALLSTATE_CONNECTED});
  EXPECT_EQ(State(CallOf("200", 1)), DWORD{LINECALLSTATE_IDLE});
  EXPECT_EQ(State(CallOf("201", 1)), DWORD{LINECALLSTATE_CONNECTED});
}

TEST_F(ControlEndToEnd, AGroupPickupTakesTheCallRingingInTheGroup) {
  Run("call 201 200");
  TakeAll();
  HCALL picked = 0;
  EXPECT_EQ(Reply(linePickup(m_lines["202"], 0, &picked, nullptr, "12")), 0);
  EXPECT_EQ(State(picked), DWORD{LINECALLSTATE_CONNECTED});
  EXPECT_EQ(State(CallOf("200", 1)), DWORD{LINECALLSTATE_IDLE});
  EXPECT_EQ(State(CallOf("201", 1)), DWORD{LINECALLSTATE_CONNECTED});
  EXPECT_EQ(Take("203"), Trace{});
}

TEST_F(ControlEndToEnd, AHeldTrunkCallIsSentOnToANumber) {
  Run("call 700 200 caller=5550123");
  ASSERT_EQ(Reply(lineAnswer(CallOf("200", 1), nullptr, 0)), 0);
  ASSERT_EQ(Reply(lineHold(CallOf("200", 1))), 0);
  TakeAll();
  // For a held call the transfer is made by a second call from 200 to the number, and the trunk is
  // at RINGBACK until 202 answers.
  EXPECT_EQ(Reply(lineBlindTransfer(CallOf("200", 1), "202", 0)), 0);
  // The station's leg to the number is handed to the held trunk.
  EXPECT_EQ(Take("200"), (Trace{"2 RINGBACK", "2 IDLE", "1 IDLE"}));
  EXPECT_EQ(Take("202"), (Trace{"1 OFFERING/1"}));
  EXPECT_EQ(Take("700"), (Trace{"1 RINGBACK"}));
  EXPECT_EQ(Reply(lineAnswer(CallOf("202", 1), nullptr, 0)), 0);
  EXPECT_EQ(State(CallOf("202", 1)), DWORD{LINECALLSTATE_CONNECTED});
  EXPECT_EQ(State(CallOf("700", 1)), DWORD{LINECALLSTATE_CONNECTED});
}

TEST_F(ControlEndToEnd, APageParkedTrunkCallIsTakenByAnotherStation) {
  Run("call 700 200 caller=5550123");
  ASSERT_EQ(Reply(lineAnswer(CallOf("200", 1), nullptr, 0)), 0);
  TakeAll();
  BYTE page[8] = {'V', 'R', 'X', 'P', '3'};
  // No call is named, yet 200's connected call is the one parked; the page itself becomes its
  // second call.
  EXPECT_EQ(Reply(lineDevSpecific(m_lines["200"], 0, 0, page, sizeof page)), 0);
  EXPECT_EQ(State(CallOf("200", 1)), DWORD{LINECALLSTATE_ONHOLD});
  EXPECT_EQ(State(CallOf("200", 2)), DWORD{LINECALLSTATE_CONNECTED});
  EXPECT_EQ(Take("700"), (Trace{"1 CONNECTED/" + std::to_string(LINECONNECTEDMODE_ACTIVEHELD)}));
  TakeAll();
  HCALL unparked = 0;
  // A page-parked call is taken back by its trunk number, not by an orbit.
  EXPECT_EQ(Reply(lineUnpark(m_lines["202"], 0, &unparked, "700")), 0);
  EXPECT_EQ(State(unparked), DWORD{LINECALLSTATE_CONNECTED});
  EXPECT_EQ(State(CallOf("200", 1)), DWORD{LINECALLSTATE_IDLE});
  EXPECT_EQ(State(CallOf("200", 2)), DWORD{LINECALLSTATE_IDLE});
  EXPECT_EQ(State(CallOf("700", 1)), DWORD{LINECALLSTATE_CONNECTED});
}

// The operator takes the caller back from the page park: the page is over, so the paging call
// ends, and the caller is the operator's one connected call again.
TEST_F(ControlEndToEnd, APageParkedCallTakenBackByTheOperatorEndsThePagingCall) {
  Run("call 700 200 caller=5550123");
  ASSERT_EQ(Reply(lineAnswer(CallOf("200", 1), nullptr, 0)), 0);
  BYTE page[8] = {'V', 'R', 'X', 'P', '3'};
  ASSERT_EQ(Reply(lineDevSpecific(m_lines["200"], 0, 0, page, sizeof page)), 0);
  ASSERT_EQ(State(CallOf("200", 2)), DWORD{LINECALLSTATE_CONNECTED});
  TakeAll();
  HCALL unparked = 0;
  EXPECT_EQ(Reply(lineUnpark(m_lines["200"], 0, &unparked, "700")), 0);
  // No call 3 appears: the caller comes back on the very call that was parked.
  EXPECT_EQ(Take("200"), (Trace{"2 IDLE", "1 CONNECTED/1"}));
  EXPECT_EQ(State(CallOf("200", 1)), DWORD{LINECALLSTATE_CONNECTED});
  EXPECT_EQ(State(CallOf("200", 2)), DWORD{LINECALLSTATE_IDLE});
}

TEST_F(ControlEndToEnd, APageWithNoCallToParkFailsAsTheWrongLineState) {
  BYTE page[8] = {'V', 'R', 'X', 'P', '3'};
  // The request is accepted first and fails through LINE_REPLY, and no paging call is left behind.
  EXPECT_EQ(Reply(lineDevSpecific(m_lines["202"], 0, 0, page, sizeof page)),
            LINEERR_INVALLINESTATE);
  EXPECT_EQ(Take("202"), Trace{});
}

}  // namespace
