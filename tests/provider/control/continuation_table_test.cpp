// The continuations of call control: for a request started on station 200, the replies the
// exchange's events bring decide the request's one completion and the further commands sent.
#include <functional>
#include <string>
#include <utility>

#include "control_fixture.h"
#include "tapi/tspi.h"

namespace control_test {
namespace {

// A TSPI function that works asynchronously returns the request ID it was given once it accepts
// the request, and reports the result later under that ID. A start that returns kPending has
// therefore been accepted but not necessarily finished.
constexpr DRV_REQUESTID kID = 9;
constexpr LONG kPending = static_cast<LONG>(kID);
using Replies = std::vector<std::pair<KSPReplyCode, std::string>>;
using Commands = std::vector<Bytes>;
using Completions = std::vector<Completion>;
const Completions kStillPending;
// Each list holds exactly one completion, so comparing with it also catches a request that is
// completed twice.
const Completions kDone{{kID, 0}};
const Completions kFailed{{kID, LINEERR_OPERATIONFAILED}};

// One request from start to end. The replies are fed in order after the start, and the completions
// and commands are what has accumulated by the end, so the commands include the one sent by the
// start itself.
struct ContinuationCase {
  const char* name;
  // Makes the calls and starts the request, which must answer its request ID.
  std::function<LONG()> start;
  Replies replies;
  Completions completions;
  Commands commands;
};

class ContinuationTest : public ControlTest {
 protected:
  // Adds a call on 200 and returns its handle. A connected call needs the active connected mode;
  // for other states the mode is 0. The trunk is given only for calls that run over one.
  static HDRVCALL Call(DWORD state, const char* party, const char* trunk = "") {
    const DWORD mode = state == LINECALLSTATE_CONNECTED ? LINECONNECTEDMODE_ACTIVE : 0;
    return AddCall("200", state, party, mode, trunk)->GetHandle();
  }
  // Each row gets its own SetUp and TearDown on top of those that googletest runs around the whole
  // test, so the fixture's two methods have to bear being repeated.
  void Run(const ContinuationCase* begin, const ContinuationCase* end) {
    for (const ContinuationCase* c = begin; c != end; ++c) {
      SetUp();
      // A start that is refused ends the whole run, since the replies would have no request to act
      // on.
      ASSERT_EQ(c->start(), kPending) << c->name;
      for (const auto& [code, other] : c->replies) Reply(code, other);
      EXPECT_EQ(TakeCompletions(), c->completions) << c->name;
      EXPECT_EQ(TakeCommands(), c->commands) << c->name;
      // The request and its continuation end together.
      EXPECT_EQ(Line("200")->HasPendingOperation(), c->completions.empty()) << c->name;
      EXPECT_EQ(Line("200")->HasContinuation(), c->completions.empty()) << c->name;
      TearDown();
    }
  }
};

LONG Hold(HDRVCALL call) { return TSPI_lineHold(kID, call); }

TEST_F(ContinuationTest, RepliesFinishKeepOrFailEachRequest) {
  // The starts are lambdas because they must run inside Run, after SetUp has made fresh lines;
  // calls made while the table is built would be lost. In most rows the last reply settles the
  // request and those before it are passed over or trigger the next command. The blind transfer to
  // 299 shows a special result: reply 4 gives LINEERR_INVALADDRESS instead of the general failure,
  // and a consultation without a target follows to get the held party back.
  const ContinuationCase cases[] = {
      {"make call: initiated",
       [&] {
         // Replies 100 and 123 leave the request waiting, and 50 completes it.
         HDRVCALL hdCall = 0;
         return TSPI_lineMakeCall(kID, LineHandle("200"), 0x51, &hdCall, u"201", 0, nullptr);
       },
       {{100, ""}, {123, ""}, {50, ""}},
       kDone,
       {Cmd(KSPVRXMakeCallCommand(1, "200", "201"))}},
      {"make call: an unrelated reply",
       [&] {
         // The 57 fails the request at once. The 50 after it, which would have completed the call
         // above, finds nothing left to finish and adds no second completion.
         HDRVCALL hdCall = 0;
         return TSPI_lineMakeCall(kID, LineHandle("200"), 0x51, &hdCall, u"201", 0, nullptr);
       },
       {{57, ""}, {50, ""}},
       kFailed,
       {Cmd(KSPVRXMakeCallCommand(1, "200", "201"))}},
      {"hold: held replies wait for the on-hook",
       [&] { return Hold(Call(LINECALLSTATE_CONNECTED, "201")); },
       {{52, "201"}, {53, "201"}, {57, "200"}},
       kDone,
       {Cmd(KSPVRXHoldCommand(1, "200", "201"))}},
      {"hold: no other code is expected",
       [&] { return Hold(Call(LINECALLSTATE_CONNECTED, "201")); },
       {{53, "201"}, {71, "201"}},
       kFailed,
       {Cmd(KSPVRXHoldCommand(1, "200", "201"))}},
      {"unhold: retrieved",
       [&] { return TSPI_lineUnhold(kID, Call(LINECALLSTATE_ONHOLD, "201")); },
       {{50, ""}, {73, ""}, {54, "201"}},
       kDone,
       {Cmd(KSPVRXRetrieveCommand(1, "200", "201"))}},
      {"unhold of a consultation's held party",
       [&] { return TSPI_lineUnhold(kID, Call(LINECALLSTATE_ONHOLDPENDTRANSFER, "201")); },
       {{77, ""}},
       kDone,
       {Cmd(KSPVRXConsultationCommand(1, "200", ""))}},
      {"swap back: waits through anything but a failure",
       [&] {
         // 201 is on transfer hold, so a consultation command without a target brings it back and
         // no hold or retrieve is sent. Replies 57 and 52 are waited through until 54 reports 201.
         const HDRVCALL held = Call(LINECALLSTATE_ONHOLDPENDTRANSFER, "201");
         return TSPI_lineSwapHold(kID, Call(LINECALLSTATE_CONNECTED, "202"), held);
       },
       {{57, ""}, {52, ""}, {54, "201"}},
       kDone,
       {Cmd(KSPVRXConsultationCommand(1, "200", ""))}},
      {"swap back: a failure",
       [&] {
         // The same start, but reply 3 counts as a failure and ends the request.
         const HDRVCALL held = Call(LINECALLSTATE_ONHOLDPENDTRANSFER, "201");
         return TSPI_lineSwapHold(kID, Call(LINECALLSTATE_CONNECTED, "202"), held);
       },
       {{3, ""}},
       kFailed,
       {Cmd(KSPVRXConsultationCommand(1, "200", ""))}},
      {"swap with a held call: the active one is held, then the held one retrieved",
       [&] {
         // With 201 on an ordinary hold the swap takes two commands, and their order is checked:
         // 202 is put on hold first, then 201 is retrieved. The request is complete only with the
         // 54 for 201, not when 202 is held.
         const HDRVCALL held = Call(LINECALLSTATE_ONHOLD, "201");
         return TSPI_lineSwapHold(kID, Call(LINECALLSTATE_CONNECTED, "202"), held);
       },
       {{52, "202"}, {53, "202"}, {57, "200"}, {54, "201"}},
       kDone,
       {Cmd(KSPVRXHoldCommand(1, "200", "202")), Cmd(KSPVRXRetrieveCommand(1, "200", "201"))}},
      {"setup transfer: the T-Hold",
       [&] {
         // Reply 123 is passed over, and 52 for the party put on hold completes the setup.
         HDRVCALL consult = 0;
         return TSPI_lineSetupTransfer(kID, Call(LINECALLSTATE_CONNECTED, "201"), 0x52, &consult,
                                       nullptr);
       },
       {{123, ""}, {52, "201"}},
       kDone,
       {Cmd(KSPVRXConsultationCommand(1, "200", ""))}},
      {"setup transfer: an S-Hold is no consultation",
       [&] {
         // Reply 53 is one of those a plain hold waits through, but here it fails the request,
         // because only 52 gives the hold that a transfer can follow.
         HDRVCALL consult = 0;
         return TSPI_lineSetupTransfer(kID, Call(LINECALLSTATE_CONNECTED, "201"), 0x52, &consult,
                                       nullptr);
       },
       {{53, "201"}},
       kFailed,
       {Cmd(KSPVRXConsultationCommand(1, "200", ""))}},
      {"complete transfer: a busy target still transfers",
       [&] {
         // Reply 2 does not end the request: the transfer command has been sent and the 59 that
         // follows completes it.
         const HDRVCALL held = Call(LINECALLSTATE_ONHOLDPENDTRANSFER, "201");
         HDRVCALL conf = 0;
         return TSPI_lineCompleteTransfer(kID, held, Call(LINECALLSTATE_RINGBACK, "202"), 0, &conf,
                                          LINETRANSFERMODE_TRANSFER);
       },
       {{2, ""}, {59, ""}},
       kDone,
       {Cmd(KSPVRXTransferCommand(1, "200"))}},
      {"complete transfer: other failure reasons end it",
       [&] {
         // The same start as above with reply 1 in place of 2, which fails the request at once.
         const HDRVCALL held = Call(LINECALLSTATE_ONHOLDPENDTRANSFER, "201");
         HDRVCALL conf = 0;
         return TSPI_lineCompleteTransfer(kID, held, Call(LINECALLSTATE_RINGBACK, "202"), 0, &conf,
                                          LINETRANSFERMODE_TRANSFER);
       },
       {{1, ""}},
       kFailed,
       {Cmd(KSPVRXTransferCommand(1, "200"))}},
      {"complete transfer of a held call: hold, retrieve, transfer",
       [&] {
         // 201 is on an ordinary hold, so it can't be transferred directly. The consultation holds
         // 202 (reply 52), the retrieve brings 201 back (reply 54), and only then is the transfer
         // sent, which 59 completes.
         const HDRVCALL held = Call(LINECALLSTATE_ONHOLD, "201");
         HDRVCALL conf = 0;
         return TSPI_lineCompleteTransfer(kID, held, Call(LINECALLSTATE_CONNECTED, "202"), 0, &conf,
                                          LINETRANSFERMODE_TRANSFER);
       },
       {{52, "202"}, {5, ""}, {54, "201"}, {59, ""}},
       kDone,
       {Cmd(KSPVRXConsultationCommand(1, "200", "")), Cmd(KSPVRXRetrieveCommand(1, "200", "201")),
        Cmd(KSPVRXTransferCommand(1, "200"))}},
      {"blind transfer: reason 3 consults again, delivered is done later",
       [&] { return TSPI_lineBlindTransfer(kID, Call(LINECALLSTATE_CONNECTED, "201"), u"202", 0); },
       {{52, "201"}, {3, ""}, {56, "202"}, {57, "200"}},
       kDone,
       {Cmd(KSPVRXConsultationCommand(1, "200", "202")),
        Cmd(KSPVRXConsultationCommand(1, "200", ""))}},
      {"blind transfer: a bad target",
       [&] { return TSPI_lineBlindTransfer(kID, Call(LINECALLSTATE_CONNECTED, "201"), u"299", 0); },
       {{4, ""}},
       {{kID, LINEERR_INVALADDRESS}},
       {Cmd(KSPVRXConsultationCommand(1, "200", "299")),
        Cmd(KSPVRXConsultationCommand(1, "200", ""))}},
      {"blind transfer: an analog trunk reached needs the on-hook",
       [&] { return TSPI_lineBlindTransfer(kID, Call(LINECALLSTATE_CONNECTED, "201"), u"9", 0); },
       {{60, "700"}, {59, ""}},
       kDone,
       {Cmd(KSPVRXConsultationCommand(1, "200", "9")), Cmd(KSPVRXOnHookCommand(1, "200"))}},
      {"blind transfer of a held internal call",
       [&] { return TSPI_lineBlindTransfer(kID, Call(LINECALLSTATE_ONHOLD, "201"), u"202", 0); },
       {{54, "201"}, {56, "202"}, {57, "200"}},
       kDone,
       {Cmd(KSPVRXRetrieveCommand(1, "200", "201")),
        Cmd(KSPVRXConsultationCommand(1, "200", "202"))}},
      {"add to conference: conferenced",
       [&] {
         // The line needs the conference call itself, on hold for the new member, one party
         // already in it and the connected call to be added. Only the first and the last are
         // passed on; 201 just has to exist.
         const HDRVCALL conference = Call(LINECALLSTATE_ONHOLDPENDCONF, KSP_CONFERENCE_CALL_PARTY);
         Call(LINECALLSTATE_CONFERENCED, "201");
         return TSPI_lineAddToConference(kID, conference, Call(LINECALLSTATE_CONNECTED, "202"));
       },
       {{100, ""}, {55, ""}},
       kDone,
       {Cmd(KSPVRXConferenceCommand(1, "200"))}},
      {"conference from a held call: consult, retrieve, conference",
       [&] {
         // Follows the same steps as the transfer of a held call, but the conference mode makes
         // the last command a conference, completed by 55. Here the retrieval of 201 is reported
         // by 77 instead of 54, and it serves as well.
         const HDRVCALL held = Call(LINECALLSTATE_ONHOLD, "201");
         HDRVCALL conf = 0;
         return TSPI_lineCompleteTransfer(kID, held, Call(LINECALLSTATE_CONNECTED, "202"), 0x55,
                                          &conf, LINETRANSFERMODE_CONFERENCE);
       },
       {{52, "202"}, {50, ""}, {77, "201"}, {55, ""}},
       kDone,
       {Cmd(KSPVRXConsultationCommand(1, "200", "")), Cmd(KSPVRXRetrieveCommand(1, "200", "201")),
        Cmd(KSPVRXConferenceCommand(1, "200"))}},
      {"park to an orbit: the S-Hold",
       [&] {
         // The call runs over trunk 700. Reply 53 completes a park, although the same code fails
         // the setup of a transfer.
         return TSPI_linePark(kID, Call(LINECALLSTATE_CONNECTED, "700", "700"),
                              LINEPARKMODE_DIRECTED, u"005", nullptr);
       },
       {{100, ""}, {53, "700"}},
       kDone,
       {Cmd(KSPVRXParkToOrbitCommand(1, "200", "005"))}},
      {"unpark: anything but the retrieval fails it",
       [&] {
         // Reply 50 is still waited through, but 57 is not the retrieval and fails the request.
         HDRVCALL hdCall = 0;
         return TSPI_lineUnpark(kID, LineHandle("200"), 0, 0x54, &hdCall, u"005");
       },
       {{50, ""}, {57, ""}},
       kFailed,
       {Cmd(KSPVRXUnparkFromOrbitCommand(1, "200", "005"))}},
      {"unpark of a held trunk: system hold retrieval",
       [&] {
         // The target decides the command: 700 is retrieved from system hold, while 005 above was
         // taken from an orbit. Reply 77 completes it.
         HDRVCALL hdCall = 0;
         return TSPI_lineUnpark(kID, LineHandle("200"), 0, 0x54, &hdCall, u"700");
       },
       {{77, ""}},
       kDone,
       {Cmd(KSPVRXSystemHoldRetrievalCommand(1, "200", "700"))}},
  };
  Run(std::begin(cases), std::end(cases));
}

// Blind transfers on exchanges before 2.60 need the explicit on-hook.
TEST_F(ContinuationTest, TheExchangesVersionDecidesTheBlindTransfersOnHook) {
  // The major version is compared before the minor: 1.70 needs the on-hook although 70 is above
  // 60, and 3.0 does not although 0 is below. System 13 at 2.10 goes without it, so the limit of
  // 2.60 is not applied to that system.
  struct VersionCase {
    int systemID, major, minor;
    bool onHook;
  } const cases[] = {
      {1, 2, 59, true}, {1, 2, 60, false}, {1, 1, 70, true}, {1, 3, 0, false}, {13, 2, 10, false}};
  for (const VersionCase& v : cases) {
    SetUp();
    SetSwitchVersion(v.systemID, v.major, v.minor);
    ASSERT_EQ(TSPI_lineBlindTransfer(kID, Call(LINECALLSTATE_CONNECTED, "201"), u"202", 0),
              kPending);
    // Reply 56 says that the target 202 was reached. This is the point where the version decides
    // whether the on-hook is sent.
    Reply(56, "202");
    Commands expected{Cmd(KSPVRXConsultationCommand(1, "200", "202"))};
    if (v.onHook) expected.push_back(Cmd(KSPVRXOnHookCommand(1, "200")));
    EXPECT_EQ(TakeCommands(), expected) << v.major << "." << v.minor;
    // The request is still open in either case, since 56 alone does not complete a blind transfer.
    EXPECT_TRUE(Line("200")->HasPendingOperation());
    TearDown();
  }
}

// Requests done at once whose continuation follows the call: it sends what is left but never
// completes anything again.
TEST_F(ContinuationTest, FollowOnContinuationsCompleteNothing) {
  // The part of the target from the comma on is not dialled with the number: 201 goes into the
  // consultation, and ",5" is sent as digits later.
  ASSERT_EQ(TSPI_lineBlindTransfer(kID, Call(LINECALLSTATE_CONNECTED, "201"), u"201,5", 0),
            kPending);
  // The completion is there before the first reply arrives. Taking it now leaves the recorder
  // empty for what follows.
  EXPECT_EQ(TakeCompletions(), kDone);
  Reply(50);
  Reply(51, "201");
  EXPECT_EQ(TakeCommands(), (Commands{Cmd(KSPVRXConsultationCommand(1, "200", "201")),
                                      Cmd(KSPVRXDigitsCommand(1, "200", ",5"))}));
  // Once the digits are sent there is nothing left to do, and the continuation ends by itself.
  EXPECT_FALSE(Line("200")->HasContinuation());

  // Starts the second scenario on fresh lines, with no calls left from the first.
  SetUp();
  ASSERT_EQ(TSPI_lineRedirect(kID, Call(LINECALLSTATE_OFFERING, "201"), u"202", 0), kPending);
  EXPECT_EQ(TakeCompletions(), kDone);
  // The target turns out busy after the request was done: nothing to report any more.
  Reply(71, "202");
  EXPECT_TRUE(TakeCompletions().empty());
  EXPECT_FALSE(Line("200")->HasContinuation());
  // A new request with its own ID 10 shows that the ended redirect does not get in the way: reply
  // 57 completes the hold, and only that one.
  ASSERT_EQ(TSPI_lineHold(10, Call(LINECALLSTATE_CONNECTED, "203")), 10);
  Reply(57, "200");
  EXPECT_EQ(TakeCompletions(), (Completions{{10, 0}}));
}

// A request forgotten without a completion (the cancel request) takes its continuation along:
// its late reply sends no command.
TEST_F(ContinuationTest, ALateReplyForAnEndedRequestSendsNothing) {
  const HDRVCALL held = Call(LINECALLSTATE_ONHOLD, "201");
  ASSERT_EQ(TSPI_lineSwapHold(kID, Call(LINECALLSTATE_CONNECTED, "202"), held), kPending);
  // Drops the hold command that the swap sent at its start, so that the later check sees only what
  // the reply causes.
  TakeCommands();
  // Ends the request as a cancel would, without reporting a completion. The continuation still has
  // the retrieve of 201 to send and must not outlive the request.
  Line("200")->ClearPendingOperation();
  Reply(53, "202");
  EXPECT_TRUE(TakeCommands().empty());
  EXPECT_TRUE(TakeCompletions().empty());
  EXPECT_FALSE(Line("200")->HasContinuation());
}

// The park goes to station number 200 instead of an orbit. The reason is set on the call that was
// parked, which is still on the line when the reply arrives.
TEST_F(ContinuationTest, ParkMarksTheParkedCall) {
  const HDRVCALL call = Call(LINECALLSTATE_CONNECTED, "700", "700");
  ASSERT_EQ(TSPI_linePark(kID, call, LINEPARKMODE_DIRECTED, u"200", nullptr), kPending);
  Reply(53, "700");
  EXPECT_EQ(Line("200")->FindCall(call)->Get(&KSPCallFields::m_dwReason),
            DWORD{LINECALLREASON_PARKED});
  EXPECT_EQ(TakeCompletions(), kDone);

  SetUp();
  HDRVCALL unpark = 0;
  ASSERT_EQ(TSPI_lineUnpark(kID, LineHandle("200"), 0, 0x54, &unpark, u"005"), kPending);
  // The new call exists as soon as the request is accepted, before any reply. That makes the check
  // after the failure meaningful: the call was there and has been removed.
  ASSERT_TRUE(Line("200")->FindCall(unpark));
  Reply(4);
  EXPECT_EQ(Line("200")->FindCall(unpark), nullptr) << "a failed unpark takes its call away";
}

}  // namespace
}  // namespace control_test
