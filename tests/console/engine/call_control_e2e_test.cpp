// The operator's call control end to end: each operation's request goes through libtapi,
// tapisrv and KESTREL to the test exchange, and the call states coming back leave the call table
// and every line's lamp as the operation promised.
#include "call_control_fixture.h"

namespace {

using console_test::CallControlEndToEnd;
using console_test::k201;
using console_test::k202;
using console_test::k203;
using console_test::kOperator;
using Texts = std::vector<std::string>;

TEST_F(CallControlEndToEnd, AnswerWhileConnectedFollowsOnAnswer) {
  const struct {
    DWORD onAnswer;
    LONG result;
    Texts calls;
    const char* lamp201;
  } cases[] = {
      {0, -1, {"201 CONNECTED", "202 OFFERING"}, "CONNECTED"},
      {1, 0, {"202 CONNECTED"}, "DISCONNECTED"},
      {2, 0, {"201 ONHOLD", "202 CONNECTED"}, "CONNECTED"},
  };
  StartSession();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.onAnswer);
    m_tapi->m_nOnAnswer = c.onAnswer;
    ConnectFrom("201");
    Run("call 202 200");
    m_windows.incoming.m_selected = IndexOf("202");
    EXPECT_EQ(m_tapi->Answer(-1), c.result);
    Settle();
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_EQ(Lamp(k201), c.lamp201);
    EXPECT_EQ(Lamp(k202), c.result == 0 ? "CONNECTED" : "RINGBACK");
    EndAll();
  }
}

TEST_F(CallControlEndToEnd, MakeCallRingsTheNumberAndKeepsItForRedial) {
  StartSession();
  EXPECT_EQ(m_tapi->MakeCall(-1, "", TRUE), LINEERR_INVALADDRESS);
  EXPECT_FALSE(m_tapi->CanRedial());
  EXPECT_EQ(m_tapi->MakeCall(k201, "", FALSE), 0) << "the line's own number";
  Settle();
  EXPECT_EQ(Calls(), Texts{"201 RINGBACK"});
  EXPECT_EQ(Lamp(k201), "OFFERING");
  EXPECT_EQ(m_tapi->m_strLastDialled, "201");
  Run("answer 201");
  EXPECT_EQ(Calls(), Texts{"201 CONNECTED"});
  EXPECT_EQ(Lamp(k201), "CONNECTED");
  EndAll();
  EXPECT_TRUE(m_tapi->CanRedial());
}

TEST_F(CallControlEndToEnd, HoldForAnIdleTargetTransfersAtOnce) {
  StartSession();
  ConnectFrom("201");
  EXPECT_EQ(m_tapi->Hold("202"), 0);
  Settle();
  EXPECT_EQ(Calls(), Texts{});
  EXPECT_EQ(Lamp(k202), "OFFERING");
  EXPECT_EQ(Lamp(k201), "RINGBACK");
  EXPECT_EQ(m_windows.document.m_diversions, Texts{"201 2 [] 202"});
  EndAll();
}

TEST_F(CallControlEndToEnd, HoldForABusyTargetQueuesTheCallUntilTheTargetIsFree) {
  StartSession();
  Run("dial 202 203");
  Run("answer 203");
  ConnectFrom("201");
  const int held = m_tapi->CurrentFlag;
  EXPECT_EQ(m_tapi->Hold("202"), 0);
  Settle();
  EXPECT_EQ(Calls(), Texts{"201 ONHOLD"});
  EXPECT_EQ(m_tapi->m_Calls[static_cast<std::size_t>(held)].dwHoldTarget, DWORD{k202});
  const CPendingXferItem* queued = m_tapi->m_pLines[k202].pXferQueue->Head();
  ASSERT_NE(queued, nullptr);
  EXPECT_EQ(queued->nCallIndex, held);
  EXPECT_EQ(m_windows.document.m_diversions, Texts{"201 1 [] 202"});

  // Once 202 is free the held call is sent there.
  Run("hangup 202");
  Run("hangup 203");
  EXPECT_TRUE(m_tapi->m_pLines[k202].pXferQueue->IsEmpty());
  EXPECT_EQ(Calls(), Texts{});
  EXPECT_EQ(Lamp(k202), "OFFERING");
  EndAll();
}

TEST_F(CallControlEndToEnd, AFailedHoldTakesTheCallOffTheTargetsQueue) {
  StartSession();
  Run("dial 202 203");
  ConnectFrom("201");
  Run("refuse H 5");
  EXPECT_EQ(m_tapi->Hold("202"), LINEERR_OPERATIONFAILED);
  EXPECT_TRUE(m_tapi->m_pLines[k202].pXferQueue->IsEmpty());
  EXPECT_EQ(m_tapi->m_Calls[static_cast<std::size_t>(m_tapi->CurrentFlag)].dwHoldTarget,
            KTR_NO_HOLD_TARGET);
  EXPECT_TRUE(m_windows.document.m_diversions.empty());
  Run("normal H");
  EndAll();
}

TEST_F(CallControlEndToEnd, AConsultationTransferJoinsTheCallerWithTheTarget) {
  StartSession();
  ConnectFrom("201");
  EXPECT_TRUE(m_tapi->CanBlindTransfer());
  EXPECT_EQ(m_tapi->SetupTransfer(k202, ""), 0);
  Settle();
  EXPECT_EQ(Calls(), (Texts{"201 ONHOLDPENDTRANSFER", "202 RINGBACK"}));
  EXPECT_EQ(Lamp(k202), "OFFERING");
  EXPECT_EQ(m_tapi->OHPTCallFlag, IndexOf("201"));
  EXPECT_EQ(m_windows.document.m_diversions, Texts{"201 2 [] 202"});
  Run("answer 202");
  EXPECT_EQ(m_tapi->CurrentFlag, IndexOf("202"));
  EXPECT_TRUE(m_tapi->CanToggle());
  EXPECT_EQ(m_tapi->CompleteTransfer(1), 0);
  Settle();
  EXPECT_EQ(Calls(), Texts{});
  EXPECT_EQ(Lamp(k201), "CONNECTED");
  EXPECT_EQ(Lamp(k202), "CONNECTED");
  EXPECT_EQ(m_tapi->OHPTCallFlag, -1);
  EndAll();
}

TEST_F(CallControlEndToEnd, AConferenceOfThree) {
  StartSession();
  ConnectFrom("201");
  EXPECT_EQ(m_tapi->Conference("201"), -1) << "already in a call";
  EXPECT_EQ(m_windows.ui.m_shown, Texts{"box 201 is already connected."});
  EXPECT_EQ(m_tapi->Conference("202"), 0);
  Settle();
  Run("answer 202");
  EXPECT_TRUE(m_tapi->IsNewConfMemberAddingPhase());
  EXPECT_EQ(m_tapi->Conference(""), 0) << "the new party joins";
  Settle();
  EXPECT_EQ(Calls(), (Texts{"201 CONFERENCED", " CONNECTED", "202 CONFERENCED"}));
  const CALLENTRY& conference = m_tapi->m_Calls[static_cast<std::size_t>(m_tapi->ConfCallFlag)];
  EXPECT_EQ(conference.strName, "Conference Call");
  EXPECT_EQ(conference.dwState, DWORD{LINECALLSTATE_CONNECTED});
  EXPECT_EQ(Lamp(k201), "CONNECTED");
  EXPECT_EQ(Lamp(k202), "CONNECTED");
  EXPECT_EQ(m_tapi->Drop(m_tapi->ConfCallFlag), 0);
  Settle();
  EndAll();
}

}  // namespace
