// The asynchronous rule: one pending request per line, exactly one completion per request, and
// step codes that never reach TAPI as a request ID; and what the routing adds to unhold and
// unpark.
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "routing_fixture.h"
#include "tapi/tspi.h"

namespace {

using namespace std::chrono_literals;
using routing_test::Completion;
using routing_test::Completions;
using routing_test::RoutingTest;
using Requests = std::vector<std::string>;

constexpr KSPReplyCode kSHold = 53;
constexpr KSPReplyCode kOnHook = 57;

class AsyncRuleTest : public RoutingTest {
 protected:
  // A hold on line 202 that waits for the exchange.
  LONG PendingHold(DRV_REQUESTID id) {
    m_b->m_bArm = true;
    m_b->m_nStartResult = KSP_STEP_PENDING;
    return TSPI_lineHold(id, CallB());
  }
};

TEST_F(AsyncRuleTest, ASecondRequestOnABusyLineIsRefusedAndTheFirstStillCompletes) {
  ASSERT_EQ(PendingHold(1), 1);
  HDRVCALL hdCall = 0;
  EXPECT_EQ(TSPI_lineHold(2, CallB()), LINEERR_RESOURCEUNAVAIL);
  EXPECT_EQ(TSPI_lineDial(3, CallB(), u"204", 0), LINEERR_RESOURCEUNAVAIL);
  EXPECT_EQ(TSPI_lineMakeCall(4, m_hdLineB, 0x21, &hdCall, u"204", 0, nullptr),
            LINEERR_RESOURCEUNAVAIL);
  EXPECT_EQ(TSPI_lineUnpark(5, m_hdLineB, 0, 0x22, &hdCall, u"05"), LINEERR_RESOURCEUNAVAIL);
  EXPECT_EQ(m_b->Requests().size(), 1u);
  EXPECT_EQ(m_b->GetRequestID(), 1u);

  // Another line is not held up.
  EXPECT_EQ(TSPI_lineHold(6, m_a->Calls().Snapshot().front()->GetHandle()), 6);

  EXPECT_EQ(Handler().CompleteRequest(kSHold, "202", "201"), 1);
  EXPECT_EQ(Completions(), (std::vector<Completion>{{6, 0}, {1, 0}}));
  EXPECT_EQ(m_b->Status().m_dwOtherTypeCode, m_a->GetTypeCode());
  EXPECT_FALSE(m_b->HasPendingOperation());
  EXPECT_FALSE(m_b->HasContinuation());
  EXPECT_EQ(PendingHold(7), 7);
}

struct ReplyCase {
  const char* name;
  std::vector<KSPReplyCode> replies;
  std::vector<Completion> completions;
  bool stillPending;
  // The replies the continuation saw: it is dropped once it has finished.
  std::vector<KSPReplyCode> seen;
};

// What the continuation answers decides: 102 keeps the request, 100 completes it, a LINEERR_
// code fails it; either way the continuation is disarmed with its request.
TEST_F(AsyncRuleTest, EventsDriveThePendingRequestToOneCompletion) {
  const ReplyCase cases[] = {
      {"status codes keep it waiting", {100, 123}, {}, true, {100, 123}},
      {"its reply completes it", {100, kSHold, kSHold}, {{11, 0}}, false, {100, kSHold}},
      {"an unrelated reply fails it", {kOnHook}, {{11, LINEERR_OPERATIONFAILED}}, false, {kOnHook}},
      {"a failed request is not completed again",
       {kOnHook, kSHold, kOnHook},
       {{11, LINEERR_OPERATIONFAILED}},
       false,
       {kOnHook}},
  };
  for (const ReplyCase& c : cases) {
    SetUp();
    ASSERT_EQ(PendingHold(11), 11) << c.name;
    for (KSPReplyCode reply : c.replies) Handler().CompleteRequest(reply, "202", "");
    EXPECT_EQ(Completions(), c.completions) << c.name;
    EXPECT_EQ(m_b->HasPendingOperation(), c.stillPending) << c.name;
    EXPECT_EQ(m_b->Replies(), c.seen) << c.name;
  }
}

// A continuation ends with its request (failed or cancelled): it neither runs on the line's
// later events nor completes the line's next request.
TEST_F(AsyncRuleTest, AContinuationThatOutlivedItsRequestDoesNotAnswerForTheNextOne) {
  ASSERT_EQ(PendingHold(1), 1);
  EXPECT_EQ(Handler().CompleteRequest(kOnHook, "202", ""), 1);
  m_b->m_bArm = false;  // the next request has not armed a continuation of its own yet
  ASSERT_EQ(TSPI_lineHold(2, CallB()), 2);
  EXPECT_EQ(Handler().CompleteRequest(kSHold, "202", ""), 0);
  EXPECT_EQ(Completions(), (std::vector<Completion>{{1, LINEERR_OPERATIONFAILED}}));
  EXPECT_EQ(m_b->GetRequestID(), 2u);

  // The cancel letter forgets a waiting request without a completion; its late reply does not
  // complete the request that follows.
  m_b->ClearPendingOperation();
  routing_test::ClearCompletions();
  ASSERT_EQ(PendingHold(3), 3);
  m_b->ClearPendingOperation();
  m_b->m_bArm = false;
  ASSERT_EQ(TSPI_lineHold(4, CallB()), 4);
  EXPECT_EQ(Handler().CompleteRequest(kSHold, "202", ""), 0);
  EXPECT_TRUE(Completions().empty());
  EXPECT_EQ(m_b->GetRequestID(), 4u);
  EXPECT_EQ(m_b->Replies(), (std::vector<KSPReplyCode>{kOnHook}));
}

TEST_F(AsyncRuleTest, EventsForUnknownLinesOrLinesWithoutAStepChangeNothing) {
  EXPECT_EQ(Handler().CompleteRequest(kSHold, "999", ""), 0);
  EXPECT_EQ(Handler().CompleteRequest(kSHold, "202", ""), 0);
  EXPECT_EQ(Handler().CompleteRequest(kSHold, "", ""), 0);
  EXPECT_TRUE(Completions().empty());
  EXPECT_TRUE(m_b->Replies().empty());
}

struct StepCodeCase {
  KSPStepResult start;
  LONG answer;
};

// Only 100 and 101 make a request ID; the step codes and any other value that is no LINEERR_
// code fail the request synchronously, and the line is free again.
TEST_F(AsyncRuleTest, StepCodesNeverReachTapiAsARequestID) {
  const StepCodeCase cases[] = {
      {KSP_STEP_KEEP_WAITING, LINEERR_OPERATIONFAILED},
      {KSP_STEP_NO_PENDING, LINEERR_OPERATIONFAILED},
      {1, LINEERR_OPERATIONFAILED},
      {0, LINEERR_OPERATIONFAILED},
      {LINEERR_INVALCALLSTATE, LINEERR_INVALCALLSTATE},
  };
  DRV_REQUESTID id = 20;
  for (const StepCodeCase& c : cases) {
    m_b->m_nStartResult = c.start;
    EXPECT_EQ(TSPI_lineHold(++id, CallB()), c.answer) << c.start;
    EXPECT_FALSE(m_b->HasPendingOperation()) << c.start;
  }
  EXPECT_TRUE(Completions().empty());

  // A continuation's stray value fails the request rather than reaching TAPI as a result.
  for (const KSPStepResult stray : {KSP_STEP_PENDING, 1}) {
    routing_test::ClearCompletions();
    ++id;
    ASSERT_EQ(PendingHold(id), static_cast<LONG>(id));
    m_b->m_continue = [stray](KSPReplyCode) { return stray; };
    EXPECT_EQ(Handler().CompleteRequest(kSHold, "202", ""), 1);
    EXPECT_EQ(Completions(), (std::vector<Completion>{{id, LINEERR_OPERATIONFAILED}})) << stray;
  }
}

// The reply arrives while the start step is still running, before it has answered.
TEST_F(AsyncRuleTest, AReplyBeforeTheStartStepReturnsIsNotLost) {
  for (const KSPStepResult start : {KSP_STEP_PENDING, KSP_STEP_DONE}) {
    SetUp();
    m_b->m_bArm = true;
    m_b->m_nStartResult = start;
    m_b->m_onStart = [] { KSPLineHandler::Instance().CompleteRequest(kSHold, "202", ""); };
    EXPECT_EQ(TSPI_lineHold(31, CallB()), 31) << start;
    EXPECT_EQ(Completions(), (std::vector<Completion>{{31, 0}})) << start;
    EXPECT_FALSE(m_b->HasPendingOperation()) << start;
    EXPECT_EQ(PendingHold(32), 32) << start;
  }
}

// A start step that fails after its request was answered already (by the exchange's reply or by
// the line closing under it) must not answer it a second time with the failure.
TEST_F(AsyncRuleTest, AStartThatFailsAfterItsRequestWasAnsweredAddsNoSecondAnswer) {
  const struct {
    const char* name;
    std::function<void()> answer;
    LONG completion;
  } cases[] = {
      {"reply", [] { KSPLineHandler::Instance().CompleteRequest(kSHold, "202", ""); }, 0},
      {"close", [this] { m_b->LineClose(); }, LINEERR_OPERATIONFAILED},
  };
  for (const auto& c : cases) {
    SetUp();
    m_b->m_bArm = true;
    m_b->m_nStartResult = LINEERR_OPERATIONFAILED;
    m_b->m_onStart = c.answer;
    EXPECT_EQ(TSPI_lineHold(41, CallB()), 41) << c.name;
    EXPECT_EQ(Completions(), (std::vector<Completion>{{41, c.completion}})) << c.name;
    EXPECT_FALSE(m_b->HasPendingOperation()) << c.name;
  }
}

// The exchange's reply is handled on the event thread at the moment the start step arms its
// continuation; whichever side gets there first, each request completes once.
TEST_F(AsyncRuleTest, ARequestRacedByItsReplyOnAnotherThreadCompletesOnce) {
  constexpr int kRounds = 300;
  m_b->m_bArm = true;
  std::thread racer;
  std::atomic<bool> started{false};
  m_b->m_onStart = [&] {
    started = false;
    racer = std::thread([&] {
      started = true;
      KSPLineHandler::Instance().CompleteRequest(kSHold, "202", "");
    });
    // Both sides go on from here together.
    while (!started) std::this_thread::yield();
  };
  for (int round = 0; round < kRounds; ++round) {
    const DRV_REQUESTID id = 1000 + round;
    m_b->m_nStartResult = round % 2 == 0 ? KSP_STEP_PENDING : KSP_STEP_DONE;
    ASSERT_EQ(TSPI_lineHold(id, CallB()), static_cast<LONG>(id));
    racer.join();
    ASSERT_TRUE(routing_test::WaitForCompletions(round + 1, 5s)) << round;
    ASSERT_FALSE(m_b->HasPendingOperation()) << round;
  }
  std::map<DRV_REQUESTID, int> seen;
  for (const Completion& c : Completions()) {
    EXPECT_EQ(c.lResult, 0);
    ++seen[c.dwRequestID];
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kRounds));
  EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](const auto& e) { return e.second == 1; }));
}

// Two TAPI threads ask for the same line at once: one request takes it.
TEST_F(AsyncRuleTest, OfTwoRequestsRacingForALineOneTakesIt) {
  m_b->m_nStartResult = KSP_STEP_PENDING;
  for (DRV_REQUESTID round = 0; round < 200; ++round) {
    const DRV_REQUESTID first = 2000 + 2 * round;
    LONG answers[2] = {};
    std::thread other([&] { answers[1] = TSPI_lineHold(first + 1, CallB()); });
    answers[0] = TSPI_lineHold(first, CallB());
    other.join();
    const int taken = (answers[0] > 0) + (answers[1] > 0);
    ASSERT_EQ(taken, 1) << answers[0] << " " << answers[1];
    ASSERT_TRUE(answers[0] == LINEERR_RESOURCEUNAVAIL || answers[1] == LINEERR_RESOURCEUNAVAIL);
    const DRV_REQUESTID winner = answers[0] > 0 ? first : first + 1;
    ASSERT_EQ(m_b->GetRequestID(), winner);
    m_b->ClearPendingOperation();
  }
}

TEST_F(AsyncRuleTest, CallDataCompletesAtOnceWithoutTouchingThePendingRequest) {
  ASSERT_EQ(PendingHold(1), 1);
  DWORD data = 0x1234;
  EXPECT_EQ(TSPI_lineSetCallData(2, CallB(), &data, sizeof(data)), 2);
  EXPECT_EQ(Completions(), (std::vector<Completion>{{2, 0}}));
  EXPECT_EQ(m_b->GetRequestID(), 1u);
  EXPECT_EQ(TSPI_lineSetCallData(3, 0x4321, &data, sizeof(data)), LINEERR_INVALCALLHANDLE);
}

// Call parameters are checked at once as well: a good one completes before the request returns,
// a bad one is refused; neither touches the pending request.
TEST_F(AsyncRuleTest, CallParamsCompleteAtOnceWithoutTouchingThePendingRequest) {
  ASSERT_EQ(PendingHold(1), 1);
  EXPECT_EQ(TSPI_lineSetCallParams(2, CallB(), LINEBEARERMODE_VOICE, 0, 0, nullptr), 2);
  EXPECT_EQ(Completions(), (std::vector<Completion>{{2, 0}}));
  EXPECT_EQ(TSPI_lineSetCallParams(3, CallB(), 2, 0, 0, nullptr), LINEERR_INVALBEARERMODE);
  EXPECT_EQ(Completions().size(), 1u);
  EXPECT_EQ(m_b->GetRequestID(), 1u);
}

// The device-specific request is passed to a busy line, whose cancel letter is meant for it;
// whatever the line answers there, the pending request stays as it is.
TEST_F(AsyncRuleTest, DeviceSpecificRequestsReachABusyLineWithoutTakingIt) {
  ASSERT_EQ(PendingHold(1), 1);
  BYTE block[8] = {'V', 'R', 'X', '0'};
  m_b->m_nStartResult = LINEERR_OPERATIONFAILED;
  EXPECT_EQ(TSPI_lineDevSpecific(2, m_hdLineB, 0, 0, block, 8), LINEERR_OPERATIONFAILED);
  m_b->m_nStartResult = KSP_STEP_DONE;
  EXPECT_EQ(TSPI_lineDevSpecific(3, m_hdLineB, 0, 0, block, 8), LINEERR_OPERATIONFAILED);
  const Requests requests = m_b->Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1], "LineDevSpecific(8)");
  EXPECT_EQ(requests[2], "LineDevSpecific(8)");
  EXPECT_EQ(m_b->GetRequestID(), 1u);
  EXPECT_TRUE(Completions().empty());
}

TEST_F(AsyncRuleTest, AnUnholdThatWaitsTellsTheHeldPartysLine) {
  auto held = routing_test::AddRecordingLine("203", 2);
  m_b->m_strUnholdParty = "203";
  m_b->m_nStartResult = KSP_STEP_DONE;
  ASSERT_EQ(TSPI_lineUnhold(1, CallB()), 1);
  EXPECT_EQ(held->Status().m_bHoldTarget, 0);
  m_b->m_nStartResult = KSP_STEP_PENDING;
  ASSERT_EQ(TSPI_lineUnhold(2, CallB()), 2);
  EXPECT_EQ(held->Status().m_strSavedUnholdTarget, "202");
  EXPECT_EQ(held->Status().m_bHoldTarget, 1);
  EXPECT_EQ(m_a->Status().m_bHoldTarget, 0);
}

struct UnparkCase {
  const char16_t* destination;
  std::string reached;
};

// The unpark kind comes from the destination: an orbit, a station holding a page-park call, or
// else a held trunk.
TEST_F(AsyncRuleTest, UnparkTellsTheLineWhatIsUnparked) {
  auto pager = routing_test::AddRecordingLine("203", 2);
  auto parked = std::make_shared<KSPTapiCall>();
  parked->SetCallState(LINECALLSTATE_CONNECTED);
  parked->SetCallMode(LINECONNECTEDMODE_ACTIVEHELD);
  parked->Update([&](KSPCallFields& c) { c.m_strTag = "Page Park"; });
  pager->AddCall(parked);
  auto plain = routing_test::AddRecordingLine("204", 3);
  auto held = std::make_shared<KSPTapiCall>();
  held->SetCallState(LINECALLSTATE_CONNECTED);
  held->SetCallMode(LINECONNECTEDMODE_ACTIVEHELD);
  plain->AddCall(held);

  const UnparkCase cases[] = {
      {u"05", "LineUnpark(05, 2)"},     {u"203", "LineUnpark(203, 0)"},
      {u"2-0-3", "LineUnpark(203, 0)"}, {u"204", "LineUnpark(204, 1)"},
      {u"9001", "LineUnpark(9001, 1)"}, {u"", "LineUnpark(, 1)"},
      {nullptr, "LineUnpark(, 1)"},
  };
  HDRVCALL hdCall = 0;
  DRV_REQUESTID id = 50;
  for (const UnparkCase& c : cases) {
    ++id;
    ASSERT_EQ(TSPI_lineUnpark(id, m_hdLineB, 0, 0x61, &hdCall, c.destination),
              static_cast<LONG>(id));
    EXPECT_EQ(m_b->Requests().back(), c.reached);
  }
  const std::u16string sixty(60, u'1');
  ++id;
  EXPECT_EQ(TSPI_lineUnpark(id, m_hdLineB, 0, 0x61, &hdCall, sixty.c_str()), static_cast<LONG>(id));
  const std::u16string sixtyOne(61, u'1');
  const std::size_t reached = m_b->Requests().size();
  EXPECT_EQ(TSPI_lineUnpark(id + 1, m_hdLineB, 0, 0x61, &hdCall, sixtyOne.c_str()),
            LINEERR_INVALADDRESS);
  EXPECT_EQ(m_b->Requests().size(), reached);
  EXPECT_FALSE(m_b->HasPendingOperation());
}

}  // namespace
