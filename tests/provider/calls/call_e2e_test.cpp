// Calls at the test exchange as a TAPI application sees them: harborline-exchange makes the calls
// happen, tapisrv runs KESTREL, and this process opens every line and records, line by line and
// in order, the calls' states and the call information changes it is told of.
#include <chrono>
#include <functional>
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

// Names the set flags in the order of the table, not in the order the changes happened, so the
// expected traces must list them in that order. ORIGIN with CALLERID gives "info ORIGIN CALLERID".
// A flag without a row here is dropped from the text.
std::string MaskText(DWORD mask) {
  static const std::pair<DWORD, const char*> kFlags[] = {
      {LINECALLINFOSTATE_ORIGIN, "ORIGIN"},
      {LINECALLINFOSTATE_REASON, "REASON"},
      {LINECALLINFOSTATE_TRUNK, "TRUNK"},
      {LINECALLINFOSTATE_CALLERID, "CALLERID"},
      {LINECALLINFOSTATE_CALLEDID, "CALLEDID"},
      {LINECALLINFOSTATE_CONNECTEDID, "CONNECTEDID"},
      {LINECALLINFOSTATE_REDIRECTIONID, "REDIRECTIONID"},
      {LINECALLINFOSTATE_REDIRECTINGID, "REDIRECTINGID"},
      {LINECALLINFOSTATE_USERUSERINFO, "USERUSERINFO"},
      {LINECALLINFOSTATE_CALLDATA, "CALLDATA"}};
  std::string text = "info";
  for (const auto& [flag, name] : kFlags) {
    if (mask & flag) text += std::string(" ") + name;
  }
  return text;
}

// What the application knows of one call.
struct CallView {
  DWORD origin = 0;
  DWORD reason = 0;
  DWORD trunk = 0;
  std::string caller, callerName, called, connected, redirecting, redirection;
};

// The recording: every line's calls, numbered per line in the order they appeared, and one
// trace per line of "N STATE" and "N info FLAGS" entries.
struct Recording {
  std::map<HLINE, int> lineIndex;
  // An entry stays after its call is idle, so CallOf still finds calls that are over. If a handle
  // comes again as a new call, the callback overwrites the entry with the next number.
  std::map<HCALL, std::pair<int, int>> calls;  // line index, call number on the line
  // The last number given on each line. It is raised before use, so the first call is 1, and it
  // never goes back within a test.
  std::map<int, int> callCount;
  std::map<int, Trace> traces;
  // Calls waiting to be deallocated. The callback only notes them; Settle releases them once the
  // dispatching has returned.
  std::vector<HCALL> idle;
};
// Global because the TAPI callback is a plain function without access to the fixture. SetUp
// empties it, so numbers and traces begin anew with each test.
Recording g_recording;

std::string Prefix(HCALL call) { return std::to_string(g_recording.calls[call].second) + " "; }

// A conference member's second value is the application's handle of its conference call, shown
// as that call's number on the line ("1 CONFERENCED to 3"; "to none" for no handle).
std::string StateText(DWORD state, DWORD_PTR mode) {
  const std::string text = lines::CallStateName(state);
  if (state == LINECALLSTATE_CONFERENCED) {
    // Uses find, so that asking for an unknown conference does not add it to the recording. A
    // nonzero handle that was never numbered shows as "another".
    const auto conference = g_recording.calls.find(static_cast<HCALL>(mode));
    return text + " to " +
           (conference != g_recording.calls.end() ? std::to_string(conference->second.second)
                                                  : std::string(mode ? "another" : "none"));
  }
  // A mode of 0 is left out: CONNECTED with mode 1 becomes "CONNECTED/1", while a ringback without
  // a mode stays "RINGBACK".
  return mode != 0 ? text + "/" + std::to_string(mode) : text;
}

// Turns each TAPI message into one trace entry on the line whose index was given as the instance.
// Where the call's handle is found depends on the message: a new call brings it in the second
// parameter, while state and information messages bring it as the device. Other messages are
// ignored and so do not count as activity for Settle.
void Callback(DWORD hDevice, DWORD msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2, DWORD_PTR) {
  Recording& r = g_recording;
  const int line = static_cast<int>(instance);
  if (msg == LINE_APPNEWCALL) {
    const auto call = static_cast<HCALL>(p2);
    r.calls[call] = {line, ++r.callCount[line]};
    r.traces[line].push_back(Prefix(call) + "new");
    return;
  }
  if (msg != LINE_CALLSTATE && msg != LINE_CALLINFO) return;
  const auto call = static_cast<HCALL>(hDevice);
  // A call first heard of through a state or information message is numbered here, but without a
  // "new" entry, so a missing announcement shows up as a difference in the trace.
  if (!r.calls.count(call)) r.calls[call] = {line, ++r.callCount[line]};
  if (msg == LINE_CALLSTATE) {
    r.traces[line].push_back(Prefix(call) + StateText(static_cast<DWORD>(p1), p2));
    // The application lets go of a call once it is over, as Console does.
    if (p1 == LINECALLSTATE_IDLE) r.idle.push_back(call);
  } else {
    r.traces[line].push_back(Prefix(call) + MaskText(static_cast<DWORD>(p1)));
  }
}

// Reads a text out of the variable part of a TAPI block. Size 0 and a range that ends behind the
// block both give an empty text. The size includes the terminator, so "200" arrives as four bytes
// and the zero is trimmed off.
std::string Text(const std::vector<BYTE>& block, DWORD size, DWORD offset) {
  if (size == 0 || offset + size > block.size()) return {};
  std::string text(reinterpret_cast<const char*>(block.data()) + offset, size);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

// Starts the chain and opens every line for each test. A test then repeats one pattern: Run gives
// the exchange a command and collects the events, Take compares what one line was told, and View
// asks TAPI for the details of a call. A Take hands over everything since the last one, so a trace
// that is not of interest still has to be taken, or it turns up in the next comparison.
class CallsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the lines are opened, since the callback may record from then on.
    g_recording = {};
    ASSERT_TRUE(m_chain.Start(kLineDevices));
    ASSERT_TRUE(testing_support::OpenEveryLine(Callback, "calls test", &m_app, &m_lines));
    for (int device = 0; device < static_cast<int>(std::size(kLineNumbers)); ++device)
      g_recording.lineIndex[m_lines[kLineNumbers[device]]] = device;
  }

  void TearDown() override {
    // The application leaves TAPI before the chain is stopped. The handle is still 0 when SetUp
    // failed before the lines were opened, and TearDown runs in that case too.
    if (m_app) lineShutdown(m_app);
    EXPECT_EQ(m_chain.Stop(), 0);
  }

  // Makes the exchange run one operation, then takes the events until none came for a while.
  void Run(const std::string& command) {
    // An empty answer means that the exchange accepted the command; any other text is shown in the
    // failure beside the command.
    ASSERT_EQ(m_chain.Exchange().Command(command), "") << command;
    Settle();
  }

  // Dispatches events until no trace has grown for 400 ms. Each new entry restarts that quiet
  // time: one that comes after 300 ms keeps the loop going until at least 700 ms. A test may
  // therefore expect an empty trace, as late messages had their chance to arrive.
  void Settle() {
    auto quietSince = std::chrono::steady_clock::now();
    // Computed once and not moved by new entries, so a stream of events that does not end cannot
    // hold the test for much longer than ten seconds.
    const auto deadline = quietSince + 10s;
    std::size_t seen = Events();
    while (std::chrono::steady_clock::now() < deadline &&
           std::chrono::steady_clock::now() - quietSince < 400ms) {
      // A short wait, so that the loop comes back to check the clock even when nothing happens.
      lineWaitForEvents(m_app, 50);
      lineDispatchEvents(m_app);
      // Done after the dispatch, outside the callback. When switched off, the handles stay valid
      // and the idle list just grows until the next SetUp.
      if (m_deallocateIdle) {
        for (HCALL call : g_recording.idle) lineDeallocateCall(call);
        g_recording.idle.clear();
      }
      if (Events() != seen) {
        seen = Events();
        quietSince = std::chrono::steady_clock::now();
      }
    }
  }

  // Sums over every line, so activity on one line also delays the check of another that is already
  // quiet.
  static std::size_t Events() {
    std::size_t count = 0;
    for (const auto& [line, trace] : g_recording.traces) count += trace.size();
    return count;
  }

  // The trace of a line since the last Take, which empties it.
  static Trace Take(const char* number) {
    for (int i = 0; i < static_cast<int>(std::size(kLineNumbers)); ++i) {
      if (std::string(kLineNumbers[i]) != number) continue;
      // The clear makes the stored trace surely empty, because a vector that was moved from is
      // only promised to be in some valid state.
      Trace trace = std::move(g_recording.traces[i]);
      g_recording.traces[i].clear();
      return trace;
    }
    // A number that is not among the line numbers gives the same empty result as a quiet line, so
    // a mistyped number would satisfy a comparison with an empty Trace.
    return {};
  }

  // The call that is number n on the line of number.
  static HCALL CallOf(const char* number, int n) {
    // Goes through all the calls, as the recording is ordered by handle. The number is the one the
    // line had at the start, also after the exchange has renumbered it.
    for (const auto& [call, where] : g_recording.calls) {
      if (kLineNumbers[where.first] == std::string(number) && where.second == n) return call;
    }
    // 0 stands for "no such call"; callers that need the handle check for it.
    return 0;
  }

  // Asks TAPI at the moment of the call, so the result shows the information as it is now and not
  // as it was when a trace entry was written. The total size must be set before the request,
  // because it tells TAPI how much it may fill. If the request fails, the test is marked as failed
  // and the view holds zeros and empty texts.
  static CallView View(HCALL call) {
    std::vector<BYTE> block(4096, 0);
    auto* info = reinterpret_cast<LINECALLINFO*>(block.data());
    info->dwTotalSize = static_cast<DWORD>(block.size());
    CallView view;
    EXPECT_EQ(lineGetCallInfo(call, info), 0);
    view.origin = info->dwOrigin;
    view.reason = info->dwReason;
    view.trunk = info->dwTrunk;
    view.caller = Text(block, info->dwCallerIDSize, info->dwCallerIDOffset);
    view.callerName = Text(block, info->dwCallerIDNameSize, info->dwCallerIDNameOffset);
    view.called = Text(block, info->dwCalledIDSize, info->dwCalledIDOffset);
    view.connected = Text(block, info->dwConnectedIDSize, info->dwConnectedIDOffset);
    view.redirecting = Text(block, info->dwRedirectingIDSize, info->dwRedirectingIDOffset);
    view.redirection = Text(block, info->dwRedirectionIDSize, info->dwRedirectionIDOffset);
    return view;
  }

  // 201 calls 200 and 200 answers; both traces are taken.
  void Connect201To200() {
    Run("call 201 200");
    Run("answer 200");
    // Taking the traces leaves the numbering alone: the connected call stays number 1 on both
    // lines, and the next one on either line will be 2.
    Take("200");
    Take("201");
  }

  testing_support::KestrelChain m_chain;
  bool m_deallocateIdle = true;  // as Console does, once a call is idle
  HLINEAPP m_app = 0;
  // Line number to open line handle, filled by OpenEveryLine.
  std::map<std::string, HLINE> m_lines;
};

TEST_F(CallsEndToEnd, AnInternalCallIsOfferedAnsweredAndDropped) {
  Run("call 201 200 name=Ann");
  // The called line is not told of a REASON change, yet the view below finds DIRECT: the flags
  // list what was announced as changed, not everything that is set.
  EXPECT_EQ(Take("200"),
            (Trace{"1 new", "1 OFFERING/1", "1 info ORIGIN CALLERID CALLEDID CONNECTEDID"}));
  EXPECT_EQ(Take("201"),
            (Trace{"1 new", "1 RINGBACK", "1 info ORIGIN REASON CALLEDID CONNECTEDID"}));
  const CallView offered = View(CallOf("200", 1));
  EXPECT_EQ(offered.origin, DWORD{LINECALLORIGIN_INTERNAL});
  EXPECT_EQ(offered.reason, DWORD{LINECALLREASON_DIRECT});
  EXPECT_EQ(offered.caller, "201");
  EXPECT_EQ(offered.callerName, "Ann");
  EXPECT_EQ(offered.called, "200");
  EXPECT_EQ(View(CallOf("201", 1)).called, "200");

  Run("answer 200");
  EXPECT_EQ(Take("200"), (Trace{"1 CONNECTED/1", "1 info CONNECTEDID"}));
  EXPECT_EQ(Take("201"), (Trace{"1 CONNECTED/1", "1 info CONNECTEDID"}));
  EXPECT_EQ(View(CallOf("201", 1)).connected, "200");

  // The station that hangs up is idle at once; its party's call waits for its own on-hook.
  Run("hangup 200");
  EXPECT_EQ(Take("200"), (Trace{"1 IDLE"}));
  EXPECT_EQ(Take("201"), (Trace{"1 DISCONNECTED/1"}));
  Run("hangup 201");
  EXPECT_EQ(Take("201"), (Trace{"1 IDLE"}));
  // The caller's own on-hook must not reach the line that was already idle.
  EXPECT_EQ(Take("200"), Trace{});
}

// An application may ask about a call as late as it likes: its handle answers until the
// application lets go of it, also once the call is over at the exchange.
TEST_F(CallsEndToEnd, ACallHandleAnswersUntilTheApplicationDeallocatesIt) {
  // Has to be set before the first Run, since Settle would otherwise release the calls of the
  // first round as soon as they are idle.
  m_deallocateIdle = false;
  for (int round = 0; round < 3; ++round) {
    Run("call 201 200");
    Run("answer 200");
    Run("hangup 201");
    Run("hangup 200");
  }
  // Each call has a handle of its own, whatever became of the calls before it.
  Trace at200, at201;
  for (int n = 1; n <= 3; ++n) {
    const std::string c = std::to_string(n) + " ";
    at200.insert(at200.end(),
                 {c + "new", c + "OFFERING/1", c + "info ORIGIN CALLERID CALLEDID CONNECTEDID",
                  c + "CONNECTED/1", c + "info CONNECTEDID", c + "DISCONNECTED/1", c + "IDLE"});
    at201.insert(at201.end(),
                 {c + "new", c + "RINGBACK", c + "info ORIGIN REASON CALLEDID CONNECTEDID",
                  c + "CONNECTED/1", c + "info CONNECTEDID", c + "IDLE"});
  }
  EXPECT_EQ(Take("200"), at200);
  EXPECT_EQ(Take("201"), at201);
  for (const char* number : {"200", "201"}) {
    for (int n = 1; n <= 3; ++n) {
      SCOPED_TRACE(std::string(number) + ", call " + std::to_string(n));
      const HCALL call = CallOf(number, n);
      // Stops here if the recording has no such call, because the requests below would otherwise
      // run with handle 0.
      ASSERT_NE(call, 0u);
      EXPECT_EQ(View(call).called, "200");
      LINECALLSTATUS status{};
      // The plain structure without room behind it is enough, as only the state is read.
      status.dwTotalSize = sizeof status;
      EXPECT_EQ(lineGetCallStatus(call, &status), 0);
      EXPECT_EQ(status.dwCallState, DWORD{LINECALLSTATE_IDLE});
      ASSERT_EQ(lineDeallocateCall(call), 0);
      LINECALLINFO info{};
      info.dwTotalSize = sizeof info;
      // The same request that answered just before now fails, so it was the deallocation that
      // ended the handle and not the end of the call.
      EXPECT_EQ(lineGetCallInfo(call, &info), LINEERR_INVALCALLHANDLE) << "deallocated";
    }
  }
}

TEST_F(CallsEndToEnd, ARenumberedLineTakesTheCallsOfItsNewNumber) {
  Run("renumber 203 250");
  Run("call 201 203");
  // The old number no longer reaches the line. Take and CallOf go on naming the line "203",
  // because they use the numbers from the start of the test.
  EXPECT_EQ(Take("203"), Trace{});
  Run("hangup 201");
  Take("201");
  Run("call 201 250");
  // Still call number 1: the attempt at the old number left no call on this line.
  EXPECT_EQ(Take("203"),
            (Trace{"1 new", "1 OFFERING/1", "1 info ORIGIN CALLERID CALLEDID CONNECTEDID"}));
  EXPECT_EQ(View(CallOf("203", 1)).called, "250");
}

TEST_F(CallsEndToEnd, AnExternalCallCarriesItsCallerTrunkAndDID) {
  Run("call 700 200 caller=5550123 name=Bob did=8000");
  // TRUNK is among the changes here, which it is not for a call between two stations.
  EXPECT_EQ(Take("200"),
            (Trace{"1 new", "1 OFFERING/1", "1 info ORIGIN TRUNK CALLERID CALLEDID CONNECTEDID"}));
  EXPECT_EQ(Take("700"),
            (Trace{"1 new", "1 RINGBACK", "1 info ORIGIN REASON CALLEDID CONNECTEDID"}));
  const CallView offered = View(CallOf("200", 1));
  EXPECT_EQ(offered.origin, DWORD{LINECALLORIGIN_EXTERNAL});
  EXPECT_EQ(offered.caller, "5550123");
  EXPECT_EQ(offered.callerName, "Bob");
  // The called number is the one given as did=8000, not the station 200 that rings.
  EXPECT_EQ(offered.called, "8000");
  // The trunk is the number of the line the call came in on, 700, as a value and not as text.
  EXPECT_EQ(offered.trunk, 700u);

  Run("answer 200");
  EXPECT_EQ(Take("200"), (Trace{"1 CONNECTED/1", "1 info CONNECTEDID"}));
  EXPECT_EQ(Take("700"), (Trace{"1 CONNECTED/1", "1 info CONNECTEDID"}));
  // A trunk's call ends with the station's on-hook.
  Run("hangup 200");
  EXPECT_EQ(Take("200"), (Trace{"1 IDLE"}));
  EXPECT_EQ(Take("700"), (Trace{"1 DISCONNECTED/1", "1 IDLE"}));
}

TEST_F(CallsEndToEnd, AHeldCallIsRetrieved) {
  Connect201To200();
  // The held party's call stays connected, in the held mode.
  Run("hold 200");
  // Holding changes states only; neither line gets an information entry, because both still have
  // the same party.
  EXPECT_EQ(Take("200"), (Trace{"1 ONHOLD"}));
  EXPECT_EQ(Take("201"), (Trace{"1 CONNECTED/4"}));
  Run("retrieve 200");
  EXPECT_EQ(Take("200"), (Trace{"1 CONNECTED/1"}));
  EXPECT_EQ(Take("201"), (Trace{"1 CONNECTED/1"}));
}

TEST_F(CallsEndToEnd, AConsultationTransferJoinsTheHeldPartyAndTheTarget) {
  Connect201To200();
  Run("consult 200 202");
  // The first call is put on hold before the second one appears, and the consultation call gets
  // number 2 on the same line.
  EXPECT_EQ(Take("200"), (Trace{"1 ONHOLDPENDTRANSFER", "2 new", "2 DIALTONE/4", "2 RINGBACK",
                                "2 info ORIGIN REASON CALLEDID CONNECTEDID"}));
  EXPECT_EQ(Take("201"), (Trace{"1 CONNECTED/4"}));
  EXPECT_EQ(Take("202"),
            (Trace{"1 new", "1 OFFERING/1", "1 info ORIGIN CALLERID CALLEDID CONNECTEDID"}));
  Run("answer 202");
  EXPECT_EQ(Take("200"), (Trace{"2 CONNECTED/1", "2 info CONNECTEDID"}));
  EXPECT_EQ(Take("202"), (Trace{"1 CONNECTED/1", "1 info CONNECTEDID"}));
  Run("transfer 200");
  // The consultation call ends before the held one, so the order here is 2 and then 1.
  EXPECT_EQ(Take("200"), (Trace{"2 IDLE", "1 IDLE"}));
  // Joined to the target, the held party's call is active again.
  EXPECT_EQ(Take("201"),
            (Trace{"1 CONNECTED/1", "1 info REASON CONNECTEDID REDIRECTIONID REDIRECTINGID"}));
  // The target was already connected and gets no state entry. Only its parties change: the caller
  // it sees goes from 200 to 201, with 200 kept as the redirecting station.
  EXPECT_EQ(Take("202"), (Trace{"1 info REASON CALLERID CONNECTEDID REDIRECTINGID"}));
  const CallView caller = View(CallOf("201", 1));
  EXPECT_EQ(caller.reason, DWORD{LINECALLREASON_TRANSFER});
  EXPECT_EQ(caller.connected, "202");
  EXPECT_EQ(caller.redirecting, "200");
  const CallView target = View(CallOf("202", 1));
  EXPECT_EQ(target.caller, "201");
  EXPECT_EQ(target.connected, "201");
  EXPECT_EQ(target.redirecting, "200");
}

TEST_F(CallsEndToEnd, ABlindTransferRingsTheTargetForTheCaller) {
  Connect201To200();
  Run("blind-transfer 200 202");
  // One command covers the consultation and the transfer, so a single trace runs from the hold to
  // both calls being idle.
  EXPECT_EQ(Take("200"), (Trace{"1 ONHOLDPENDTRANSFER", "2 new", "2 DIALTONE/4", "2 RINGBACK",
                                "2 info ORIGIN REASON CALLEDID CONNECTEDID", "2 IDLE", "1 IDLE"}));
  // The caller was connected and goes back to RINGBACK, because the target it was passed to has
  // not answered yet.
  EXPECT_EQ(Take("201"), (Trace{"1 CONNECTED/4", "1 RINGBACK",
                                "1 info REASON CONNECTEDID REDIRECTIONID REDIRECTINGID"}));
  // Two information entries: the target is first rung by the consultation call and then relabeled
  // for the real caller, while the offering itself is not repeated.
  EXPECT_EQ(Take("202"),
            (Trace{"1 new", "1 OFFERING/1", "1 info ORIGIN CALLERID CALLEDID CONNECTEDID",
                   "1 info REASON CALLERID CONNECTEDID REDIRECTINGID"}));
  EXPECT_EQ(View(CallOf("202", 1)).caller, "201");
  Run("answer 202");
  EXPECT_EQ(Take("201"), (Trace{"1 CONNECTED/1", "1 info CONNECTEDID"}));
  EXPECT_EQ(Take("202"), (Trace{"1 CONNECTED/1", "1 info CONNECTEDID"}));
  // The transferring station is out of the call, so the answer must not reach it.
  EXPECT_EQ(Take("200"), Trace{});
}

TEST_F(CallsEndToEnd, AConferenceOfThreeAndItsMasterLeaving) {
  Connect201To200();
  Run("consult 200 202");
  Run("answer 202");
  Take("200");
  Take("201");
  Take("202");
  Run("conference 200");
  // The conference is a call of its own, number 3, and is announced before the other two join it.
  // The order matters for the text as well: "to 3" can only be written once the conference handle
  // has been numbered.
  EXPECT_EQ(Take("200"), (Trace{"3 new", "3 ONHOLDPENDCONF", "1 CONFERENCED to 3",
                                "2 CONFERENCED to 3", "3 CONNECTED/1"}));
  EXPECT_EQ(Take("201"), (Trace{"1 CONNECTED/1"}));
  EXPECT_EQ(Take("202"), Trace{});
  // The other two stay joined: each line relabels its call for the remaining party.
  Run("hangup 200");
  // The master's line gives up all three of its calls, the members before the conference itself.
  EXPECT_EQ(Take("200"), (Trace{"1 IDLE", "2 IDLE", "3 IDLE"}));
  EXPECT_EQ(Take("201"), (Trace{"1 info REASON CALLERID CONNECTEDID REDIRECTINGID"}));
  EXPECT_EQ(Take("202"), (Trace{"1 info CONNECTEDID"}));
  EXPECT_EQ(View(CallOf("201", 1)).connected, "202");
  EXPECT_EQ(View(CallOf("202", 1)).connected, "201");
}

TEST_F(CallsEndToEnd, AParkedTrunkCallIsTakenBackAtThePark) {
  Run("call 700 200 caller=5550123");
  Run("answer 200");
  Take("200");
  Take("700");
  Run("park 200 202");
  EXPECT_EQ(Take("200"), (Trace{"1 IDLE"}));
  // The parked call appears at the park as a new call that is already on hold; it is never offered
  // there.
  EXPECT_EQ(Take("202"),
            (Trace{"1 new", "1 ONHOLD",
                   "1 info REASON TRUNK CALLERID CALLEDID CONNECTEDID REDIRECTINGID"}));
  EXPECT_EQ(Take("700"),
            (Trace{"1 CONNECTED/4", "1 info REASON CONNECTEDID REDIRECTIONID REDIRECTINGID"}));
  const CallView parked = View(CallOf("202", 1));
  EXPECT_EQ(parked.reason, DWORD{LINECALLREASON_PARKED});
  EXPECT_EQ(parked.caller, "5550123");
  EXPECT_EQ(parked.redirecting, "200");
  Run("unpark 202");
  // No "new" entry: the call at the park keeps its number when it is taken back, and the reason
  // moves from PARKED to UNPARK.
  EXPECT_EQ(Take("202"), (Trace{"1 CONNECTED/1", "1 info REASON REDIRECTINGID"}));
  EXPECT_EQ(Take("700"), (Trace{"1 CONNECTED/1"}));
  EXPECT_EQ(View(CallOf("202", 1)).reason, DWORD{LINECALLREASON_UNPARK});
}

TEST_F(CallsEndToEnd, ARingingCallIsPickedUpElsewhere) {
  Run("call 201 200");
  Take("200");
  Take("201");
  Run("pickup 202 200");
  EXPECT_EQ(Take("200"), (Trace{"1 IDLE"}));
  // The caller learns of the redirection first and of the connection after it, so its information
  // changes twice.
  EXPECT_EQ(Take("201"), (Trace{"1 info REASON CONNECTEDID REDIRECTIONID REDIRECTINGID",
                                "1 CONNECTED/1", "1 info CONNECTEDID"}));
  // The station that picks up goes from new straight to connected without an offering, because it
  // was never rung.
  EXPECT_EQ(Take("202"), (Trace{"1 new", "1 info REASON CALLERID CONNECTEDID", "1 CONNECTED/1",
                                "1 info CONNECTEDID"}));
  const CallView picked = View(CallOf("202", 1));
  EXPECT_EQ(picked.reason, DWORD{LINECALLREASON_PICKUP});
  EXPECT_EQ(picked.caller, "201");
  // The redirecting party is the station that had been ringing, 200.
  EXPECT_EQ(picked.redirecting, "200");
  EXPECT_EQ(View(CallOf("201", 1)).connected, "202");
}

TEST_F(CallsEndToEnd, AnUnansweredTransferComesBackToTheTransferringStation) {
  Run("call 700 200 caller=5550123");
  Run("answer 200");
  Run("blind-transfer 200 202");
  Take("200");
  Take("202");
  Take("700");
  Run("recall 200");
  // Calls 1 and 2 on this line were the trunk call and the consultation, both over by now, so the
  // returning call is number 3.
  EXPECT_EQ(Take("200"), (Trace{"3 new", "3 OFFERING/1",
                                "3 info ORIGIN REASON TRUNK CALLERID CALLEDID CONNECTEDID "
                                "REDIRECTIONID REDIRECTINGID"}));
  EXPECT_EQ(Take("202"), (Trace{"1 IDLE"}));
  EXPECT_EQ(Take("700"), (Trace{"1 info REASON CONNECTEDID REDIRECTIONID REDIRECTINGID"}));
  const CallView recall = View(CallOf("200", 3));
  EXPECT_EQ(recall.reason, DWORD{LINECALLREASON_REMINDER});
  // On the way back the roles are turned around: the station that did not answer is now the
  // redirecting one.
  EXPECT_EQ(recall.redirecting, "202");
  EXPECT_EQ(View(CallOf("700", 1)).connected, "200");
}

TEST_F(CallsEndToEnd, AnOutgoingCallThroughATrunkAndOneToAStation) {
  Run("dial 200 700 digits=5550199");
  // A second dial tone with another mode follows the first, and the call is connected without a
  // RINGBACK in between.
  EXPECT_EQ(Take("200"), (Trace{"1 new", "1 DIALTONE/4", "1 DIALTONE/8", "1 CONNECTED/1",
                                "1 info ORIGIN REASON TRUNK CALLEDID CONNECTEDID"}));
  EXPECT_EQ(Take("700"),
            (Trace{"1 new", "1 CONNECTED/1", "1 info ORIGIN REASON TRUNK CALLEDID CONNECTEDID"}));
  const CallView out = View(CallOf("200", 1));
  EXPECT_EQ(out.origin, DWORD{LINECALLORIGIN_OUTBOUND});
  EXPECT_EQ(out.called, "5550199");
  EXPECT_EQ(out.trunk, 700u);
  Run("hangup 200");
  Take("200");
  Take("700");

  Run("dial 201 202");
  // Unlike the "call" command, "dial" shows a dial tone before the ringback. The station called
  // sees the same offering either way.
  EXPECT_EQ(Take("201"), (Trace{"1 new", "1 DIALTONE/4", "1 RINGBACK",
                                "1 info ORIGIN REASON CALLEDID CONNECTEDID"}));
  EXPECT_EQ(Take("202"),
            (Trace{"1 new", "1 OFFERING/1", "1 info ORIGIN CALLERID CALLEDID CONNECTEDID"}));
}

}  // namespace
