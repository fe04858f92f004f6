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

// An incoming call is answered while another is connected, once per setting: 0 refuses with -1 and
// leaves both calls, 1 drops the connected call, 2 puts it on hold. The lamp of 201 stays
// CONNECTED in the last case, because it shows the station's own end and not the operator's entry.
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
    // Set again in each round, since EndAll leaves the setting at 3.
    m_tapi->m_nOnAnswer = c.onAnswer;
    ConnectFrom("201");
    Run("call 202 200");
    // Answer(-1) takes the row selected in the incoming list, and the index from the round before
    // may be out of date.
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
  // Neither a line nor a number is given, so there is nothing to dial and nothing to keep for
  // redial.
  EXPECT_EQ(m_tapi->MakeCall(-1, "", TRUE), LINEERR_INVALADDRESS);
  EXPECT_FALSE(m_tapi->CanRedial());
  EXPECT_EQ(m_tapi->MakeCall(k201, "", FALSE), 0) << "the line's own number";
  Settle();
  EXPECT_EQ(Calls(), Texts{"201 RINGBACK"});
  // The two ends of one call: RINGBACK in the operator's entry, OFFERING at the station.
  EXPECT_EQ(Lamp(k201), "OFFERING");
  EXPECT_EQ(m_tapi->m_strLastDialled, "201");
  Run("answer 201");
  EXPECT_EQ(Calls(), Texts{"201 CONNECTED"});
  EXPECT_EQ(Lamp(k201), "CONNECTED");
  // A call the exchange refuses leaves the operator's line as it was: its call stays listed.
  EXPECT_EQ(m_tapi->MakeCall(-1, "202", TRUE), LINEERR_RESOURCEUNAVAIL);
  EXPECT_EQ(m_tapi->GetCallCount(kOperator, LINECALLSTATE_RINGBACK | LINECALLSTATE_CONNECTED), 1);
  EXPECT_EQ(Lamp(kOperator), "CONNECTED");
  // The refused 202 does not replace the last number that went through.
  EXPECT_EQ(m_tapi->m_strLastDialled, "201");
  EndAll();
  EXPECT_TRUE(m_tapi->CanRedial());
}

TEST_F(CallControlEndToEnd, HoldForAnIdleTargetTransfersAtOnce) {
  StartSession();
  m_tapi->m_bPBookInternal = 1;
  ConnectFrom("201");
  EXPECT_EQ(m_tapi->Hold("202"), 0);
  Settle();
  EXPECT_EQ(Calls(), Texts{});
  EXPECT_EQ(Lamp(k202), "OFFERING");
  EXPECT_EQ(Lamp(k201), "RINGBACK");
  // Recorded as number, kind, [trunk] and target; the brackets are empty for an internal caller.
  // Kind 2 is a transfer, 1 a hold queued for a busy station, 4 a park at a station and 5 a park
  // in an orbit.
  EXPECT_EQ(m_windows.document.m_diversions, Texts{"201 2 [] 202"});
  EXPECT_EQ(m_windows.document.m_chain, Texts{"202 VRX Line 202"}) << "the caller's chain";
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
  // The unanswered call to 203 is enough to make 202 busy, so Hold queues instead of transferring.
  Run("dial 202 203");
  ConnectFrom("201");
  Run("refuse H 5");
  EXPECT_EQ(m_tapi->Hold("202"), LINEERR_OPERATIONFAILED);
  // The operator hears and reads the refusal.
  EXPECT_EQ(m_windows.ui.m_beeps, 1);
  EXPECT_EQ(m_windows.ui.m_statusText, "lineHold refused: LINEERR_OPERATIONFAILED");
  EXPECT_TRUE(m_tapi->m_pLines[k202].pXferQueue->IsEmpty());
  // The mark must go with the queue item, or the entry would still claim to wait for 202.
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
  // The target may be given as a line index with an empty number, or as -1 with a number, as the
  // next test does.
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
  // Both entries leave the operator's table while the lamps stay CONNECTED, as the two stations
  // now talk to each other.
  EXPECT_EQ(Calls(), Texts{});
  EXPECT_EQ(Lamp(k201), "CONNECTED");
  EXPECT_EQ(Lamp(k202), "CONNECTED");
  // The index must be cleared with the entry, or it would point at a slot another call may take.
  EXPECT_EQ(m_tapi->OHPTCallFlag, -1);
  EndAll();
}

TEST_F(CallControlEndToEnd, DroppingTheHeldPartyOfATransferDropsTheConsultationInstead) {
  StartSession();
  ConnectFrom("201");
  ASSERT_EQ(m_tapi->SetupTransfer(-1, "202"), 0);
  Settle();
  Run("answer 202");
  // The index names the held caller, but the consultation is what ends, so the caller is not cut
  // off in the middle of a transfer.
  EXPECT_EQ(m_tapi->Drop(KTR_INDEX_HELD_XFER), 0);
  Settle();
  EXPECT_EQ(Lamp(k202), "DISCONNECTED") << "the consultation was dropped";
  EXPECT_EQ(IndexOf("202"), -1);
  EXPECT_NE(IndexOf("201"), -1) << "the waiting caller is still there";
  EXPECT_EQ(Lamp(k201), "CONNECTED");
  EXPECT_EQ(m_tapi->Unhold(IndexOf("201")), 0);
  Settle();
  EXPECT_EQ(Calls(), Texts{"201 CONNECTED"});
  EndAll();
}

TEST_F(CallControlEndToEnd, AConferenceOfThree) {
  StartSession();
  ConnectFrom("201");
  EXPECT_EQ(m_tapi->Conference("201"), -1) << "already in a call";
  EXPECT_EQ(m_windows.ui.m_shown, Texts{"box 201 is already connected."});
  // Conference works in two steps: a number calls the new party, and an empty number, once that
  // party has answered, joins it to the call.
  EXPECT_EQ(m_tapi->Conference("202"), 0);
  Settle();
  Run("answer 202");
  EXPECT_TRUE(m_tapi->IsNewConfMemberAddingPhase());
  EXPECT_EQ(m_tapi->Conference(""), 0) << "the new party joins";
  Settle();
  // The conference has an entry of its own with no number, hence the leading blank. It stands
  // between the members because Calls follows the table's order.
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

TEST_F(CallControlEndToEnd, ACallBackIsLeftAtAStationThatDoesNotAnswer) {
  StartSession();
  ASSERT_EQ(m_tapi->MakeCall(k201, "", FALSE), 0);
  Settle();
  EXPECT_EQ(Calls(), Texts{"201 RINGBACK"});
  EXPECT_TRUE(m_tapi->CanCallback());
  EXPECT_FALSE(m_tapi->CanCampOn()) << "not busy";
  const std::size_t mark = m_exchange.Received().size();
  // A result of 0 does not prove that anything was sent, so the commands received since the mark
  // are checked too.
  EXPECT_EQ(m_tapi->CampOn(), 0) << "not busy: the last request's result";
  Settle();
  EXPECT_TRUE(CommandsSince(mark).empty()) << "nothing sent";
  EXPECT_EQ(m_tapi->Callback(), 0);
  Settle();
  EndAll();
}

TEST_F(CallControlEndToEnd, AnExternalCallIsParkedInAnOrbitAndTakenBack) {
  StartSession();
  ConnectFrom("700");
  const int index = m_tapi->CurrentFlag;
  const CALLENTRY& call = m_tapi->m_Calls[static_cast<std::size_t>(index)];
  EXPECT_TRUE(m_tapi->CanPark());
  EXPECT_EQ(m_tapi->ParkOrbit("005"), 0);
  Settle();
  // The orbit is stored as an offset from KTR_ORBIT_HOLD_TARGET, 5 for 005, which keeps it apart
  // from the line indexes that the same field holds for a station.
  EXPECT_EQ(call.dwHoldTarget, KTR_ORBIT_HOLD_TARGET + 5);
  EXPECT_EQ(call.dwState, DWORD{LINECALLSTATE_ONHOLD});
  ASSERT_EQ(m_windows.document.m_diversions.size(), 1u);
  EXPECT_EQ(m_windows.document.m_diversions[0],
            call.strNumber + " 5 [" + std::to_string(call.nTrunk) + "] 005");
  EXPECT_EQ(m_tapi->UnparkOrbit("005"), 0);
  Settle();
  EXPECT_EQ(Lamp(console_test::kTrunk), "CONNECTED");
  EXPECT_TRUE(m_tapi->HasConnectedCall());
  EndAll();
}

TEST_F(CallControlEndToEnd, ARefusedRetrievalFromAnOrbitKeepsTheCallAndTellsTheOperator) {
  StartSession();
  ConnectFrom("700");
  const HCALL hCall = m_tapi->m_Calls[static_cast<std::size_t>(m_tapi->CurrentFlag)].hCall;
  ASSERT_EQ(m_tapi->ParkOrbit("005"), 0);
  Settle();
  const int beeps = m_windows.ui.m_beeps;
  // Taken back with the orbit button and from the held list: both refused.
  Run("refuse z 5");
  EXPECT_EQ(m_tapi->UnparkOrbit("005"), LINEERR_OPERATIONFAILED);
  EXPECT_EQ(m_windows.ui.m_beeps, beeps + 1);
  EXPECT_EQ(m_windows.ui.m_statusText, "lineUnparkOrbit refused: LINEERR_OPERATIONFAILED");
  Settle();
  const int index = m_tapi->FindCallByHandle(hCall);
  ASSERT_GE(index, 0);
  const CALLENTRY& call = m_tapi->m_Calls[static_cast<std::size_t>(index)];
  EXPECT_EQ(call.dwState, DWORD{LINECALLSTATE_ONHOLD});
  // State and orbit are both unchanged, so the same call can be asked for again, as the end of the
  // test does.
  EXPECT_EQ(call.dwHoldTarget, KTR_ORBIT_HOLD_TARGET + 5);
  // Emptied so that the next message cannot be the old one.
  m_windows.ui.m_statusText.clear();
  Run("refuse R 5");
  EXPECT_EQ(m_tapi->Unhold(index), LINEERR_OPERATIONFAILED);
  EXPECT_EQ(m_windows.ui.m_beeps, beeps + 2);
  EXPECT_EQ(m_windows.ui.m_statusText, "lineUnhold refused: LINEERR_OPERATIONFAILED");
  Run("normal R");
  Run("normal z");
  EXPECT_EQ(m_tapi->UnparkOrbit("005"), 0);
  Settle();
  EXPECT_TRUE(m_tapi->HasConnectedCall());
  EndAll();
}

TEST_F(CallControlEndToEnd, AParkOnABusyStationParksAndOnAnIdleOneTransfers) {
  StartSession();
  ConnectFrom("700");
  EXPECT_EQ(m_tapi->Park("", -1), -1) << "no target";
  EXPECT_EQ(m_tapi->Park("203", -1), 0) << "idle: a blind transfer";
  Settle();
  EXPECT_EQ(Calls(), Texts{});
  EXPECT_EQ(Lamp(k203), "OFFERING");
  Run("answer 203");
  Run("dial 202 201");
  Run("answer 201");
  ConnectFrom("701");
  const int index = m_tapi->CurrentFlag;
  EXPECT_EQ(m_tapi->Park("202", -1), 0);
  Settle();
  EXPECT_EQ(Calls(), Texts{}) << "parked at 202";
  // A slot without a call has handle 0; Calls skips handles below 2.
  EXPECT_EQ(m_tapi->m_Calls[static_cast<std::size_t>(index)].hCall, 0u);
  ASSERT_EQ(m_windows.document.m_diversions.size(), 2u);
  // Kind and target of each: the trunk calls' numbers are the exchange's.
  const auto& diversions = m_windows.document.m_diversions;
  EXPECT_NE(diversions[0].find(" 2 ["), std::string::npos) << diversions[0];
  EXPECT_TRUE(diversions[0].ends_with("] 203")) << diversions[0];
  EXPECT_NE(diversions[1].find(" 4 ["), std::string::npos) << diversions[1];
  EXPECT_TRUE(diversions[1].ends_with("] 202")) << diversions[1];
  Run("hangup 202");
  // The parked call has no entry that EndAll could drop, so it is fetched at 202 first.
  Run("unpark 202");
  EndAll();
}

TEST_F(CallControlEndToEnd, RedirectSendsTheOfferedCallOn) {
  StartSession();
  EXPECT_EQ(m_tapi->Redirect("203"), -1) << "nothing offered";
  Run("call 201 200");
  EXPECT_EQ(m_tapi->Redirect("  "), -1) << "no destination";
  // Blanks are trimmed, and with no row selected the view gives its top row, the call from 201.
  EXPECT_EQ(m_tapi->Redirect(" 203 "), 0) << "the first row without a selection";
  Settle();
  EXPECT_EQ(Calls(), Texts{});
  EXPECT_EQ(Lamp(k203), "OFFERING");
  EXPECT_EQ(Lamp(k201), "RINGBACK");
  EndAll();
}

TEST_F(CallControlEndToEnd, ForwardSendsEachModesList) {
  StartSession();
  // The forward and do-not-disturb commands of one Forward.
  auto forward = [&](int mode, int line, LONG expected) {
    // Only commands received after the mark belong to this Forward. Of those with S at offset 1,
    // the byte at offset 9 is kept as a letter and the next one as a decimal number: F and 17
    // become F17.
    const std::size_t mark = m_exchange.Received().size();
    EXPECT_EQ(m_tapi->Forward(mode, line), expected);
    Settle();
    Texts sent;
    for (const auto& command : CommandsSince(mark))
      if (command.size() > 10 && command[1] == 'S')
        sent.push_back(std::string(1, static_cast<char>(command[9])) + std::to_string(command[10]));
    return sent;
  };
  EXPECT_EQ(forward(0, -1, 0), Texts{"D1"}) << "do not disturb";
  m_windows.buttons.m_destination = " 202 ";
  EXPECT_EQ(forward(1, kOperator, 0), Texts{"F17"}) << "unconditional to 202";
  EXPECT_EQ(m_windows.buttons.m_destination, "") << "the field is emptied";
  // An empty list: KESTREL sets no forward of its own for it.
  EXPECT_EQ(forward(1, kOperator, 0), Texts{}) << "a blank field cancels";
  EXPECT_EQ(forward(1, -1, -1), Texts{}) << "mode 1 names its line";
  EXPECT_EQ(forward(0, k201, 0), Texts{"D1"}) << "another line";
  EXPECT_EQ(forward(2, k201, 0), Texts{});
  // The destination must fit the list with its terminating zero.
  m_windows.buttons.m_destination = std::string(48, '2');
  EXPECT_EQ(forward(1, kOperator, LINEERR_INVALADDRESS), Texts{});
  // A refused destination stays in the field; 47 characters and the zero fill 48 places, 48 would
  // need 49.
  EXPECT_EQ(m_windows.buttons.m_destination, std::string(48, '2'));
  m_windows.buttons.m_destination = std::string(47, '2');
  EXPECT_EQ(m_tapi->Forward(1, kOperator), 0) << "47 characters fit";
  EXPECT_EQ(m_windows.buttons.m_destination, "");
}

TEST_F(CallControlEndToEnd, AnExchangeThatNeverAnswersEndsTheWaitWithATimeOut) {
  StartSession();
  ConnectFrom("201");
  Run("never H");
  EXPECT_EQ(m_tapi->Hold(""), KTR_REPLY_TIMEOUT);
  EXPECT_EQ(m_tapi->m_nPendingRequest, KTR_REPLY_TIMEOUT) << "not the cancel's result";
  // The cancel freed the line: the next request is taken and answered.
  Run("never L");
  EXPECT_EQ(m_tapi->SetupTransfer(-1, "202"), KTR_REPLY_TIMEOUT);
  EXPECT_EQ(Calls(), Texts{"201 CONNECTED"}) << "the consultation entry is given up";
  // All traces of the consultation must go: an index or dial string left behind would be taken for
  // a call still being set up.
  EXPECT_EQ(m_tapi->OHPTCallFlag, -1);
  EXPECT_EQ(m_tapi->ConsultCallFlag, -1);
  EXPECT_EQ(m_tapi->DialCallFlag, -1);
  EXPECT_TRUE(m_tapi->m_strDialString.empty());
  Run("normal H");
  Run("normal L");
  EXPECT_EQ(m_tapi->Drop(KTR_INDEX_CONNECTED), 0);
  Settle();
  EXPECT_EQ(Calls(), Texts{});
  EndAll();
}

TEST_F(CallControlEndToEnd, ARequestStartedDuringAnothersWaitEndsOnlyItsOwnWait) {
  // The options are read when the session starts, so they come first.
  console_test::SetOption("Blk Calls To", "203");
  m_windows.document.m_strBlocked = "202";
  StartSession();
  ASSERT_EQ(m_tapi->m_nBlkLine, k203);
  Run("late S 1500");
  // The blocked caller's call arrives while the forward waits: its redirect waits inside.
  ASSERT_EQ(m_exchange.Command("call 202 200"), "");
  // The redirect's reply ends the inner wait only; Forward goes on to its own late reply and
  // returns that result.
  EXPECT_EQ(m_tapi->Forward(0, k201), 0);
  Settle();
  EXPECT_EQ(Calls(), Texts{});
  EXPECT_EQ(Lamp(k203), "OFFERING") << "redirected";
  EXPECT_EQ(Lamp(k202), "RINGBACK");
  EndAll();
}

TEST_F(CallControlEndToEnd, BlockedCallsOnTheirLineAreAnsweredAndDroppedWithAutoDrop) {
  console_test::SetOption("Blk Calls To", "203");
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Blk Calls Auto Drop", 1));
  m_windows.document.m_strBlocked = "202";
  StartSession();
  Run("call 202 200");
  Settle();
  EXPECT_EQ(Calls(), Texts{});
  // Without the option the call would still ring at 203, as in the test before.
  EXPECT_EQ(Lamp(k203), "IDLE") << "answered and dropped";
  // The caller's exact state is left open; it only must no longer be ringing.
  EXPECT_NE(Lamp(k202), "RINGBACK");
  EndAll();
}

}  // namespace
