// The operator line's calls as the scripted provider announces them through the real tapisrv:
// entries, views, call indexes, redirects, captions, info pages, the call-log rows left by
// finished calls, and the paced transfers to a line that becomes free.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "console/messages.h"
#include "console/tapi_line.h"
#include "scripted_calls.h"
#include "testing/recording_windows.h"
#include "win/clock.h"
#include "win/debug.h"

namespace {

using console_test::DispatchUntil;
using console_test::Message;
using console_test::ProviderLog;
using console_test::RecordingView;
using console_test::Script;

// Positions in the list given to StartScriptedService, counted from zero: 200, 201 and 701. The
// scripts' line= values and the indexes into m_pLines follow the same order, so a line added to
// SetUp belongs at the end of that list.
constexpr int kOperator = 0, kStation = 1, kBlkStation = 2;

// Runs a real CTAPILine against a scripted service while recording windows stand in for the user
// interface. A test writes provider commands with Script, dispatches with Until until their effect
// shows, then reads the call table, the rows and messages kept by the views, and the provider's
// own log of requests.
class CallStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The operator's number has to be stored before OpenLines, which picks the operator line by
    // it; 200 matches the first scripted line and so gives index 0 below.
    console_test::SetOption("Operator Tel", "200");
    const std::string kestrel = console_test::kKestrelInfo;
    console_test::StartScriptedService(
        m_service,
        {kestrel + "|Operator|1|200|2|", kestrel + "|Station|1|201|2|", kestrel + "|Blk|1|701|2|"});
    // The frame reaches its views through this list, so the incoming, active and held views and
    // the information board each record what they receive separately.
    m_windows.frame.m_views = {&m_windows.view, &m_active, &m_held, &m_board};
    m_windows.document.m_pTapi = &m_tapi;
    // Resource texts the engine looks up by id. Tests compare finished texts built from these
    // formats, for example "%s Busy" with 701 gives "701 Busy", so changing a format here changes
    // the expected captions.
    m_windows.ui.m_strings = {{10046, "Conference Call"},
                              {10049, "%s Busy"},
                              {10168, "%sRecall%s"},
                              {10172, "Hold "},
                              {10174, "Park "},
                              {61204, "Traf Cancelled"},
                              {10095, "Transferred From %s"}};
    ASSERT_EQ(m_tapi.Initialize(), 0);
    // The lines are opened while no main frame is set, the same order as in the program, where the
    // document and its line object exist before the frame does.
    SetMainFrame(nullptr);
    std::string tel;
    ASSERT_EQ(m_tapi.OpenLines(&tel), 0);
    SetMainFrame(&m_windows.frame);
    ASSERT_EQ(m_tapi.GetOperatorLineIndex(), kOperator);
    // Set directly on the line object, because this fixture works with a recording document and
    // does not go through the real document's start of call processing.
    m_tapi.m_bCallProcessing = 1;
    m_tapi.m_bInfoHelp = 1;
  }
  // gtest runs this even when an assertion ended SetUp early, hence the checks that the line
  // application and the service exist. The application is shut down first, while the service it
  // talks to is still running.
  void TearDown() override {
    if (m_tapi.m_hLineApp) m_tapi.ShutDown(1);
    if (m_service.IsRunning()) {
      EXPECT_EQ(m_service.Stop(), 0);
    }
  }

  // Dispatches until done holds; fails the test after five seconds.
  void Until(const std::function<bool()>& done, const char* what) {
    ASSERT_TRUE(DispatchUntil(m_tapi, done)) << what;
  }
  // The entry of the call with this number, -1 when none.
  int ByNumber(const std::string& number) const {
    // A handle of 0 marks a free entry and 1 a reserved one, so both are passed over. A freed
    // entry can still carry its last call's number and would otherwise be found here.
    for (int i = 0; i < KTR_MAX_CALLS; ++i)
      if (m_tapi.m_Calls[static_cast<std::size_t>(i)].hCall > 1 && Call(i).strNumber == number)
        return i;
    return -1;
  }
  const CALLENTRY& Call(int index) const { return m_tapi.m_Calls[static_cast<std::size_t>(index)]; }
  std::vector<Message> InfoPages() const { return m_board.m_posted; }

  testing_support::ServiceProcess m_service;
  console_test::ConsoleWindows m_windows;
  RecordingView& m_incoming = m_windows.view;
  RecordingView m_active{ConsoleView::Active, &m_windows.document};
  RecordingView m_held{ConsoleView::Held, &m_windows.document};
  RecordingView m_board{ConsoleView::InfoBoard, &m_windows.document};
  // Declared last so that it is destroyed first: it holds a pointer to the document and a
  // reference to the user interface, both inside m_windows, which must outlive it.
  CTAPILine m_tapi{&m_windows.document, m_windows.ui};
};

// Follows one call through TAPI's state values 2 (offering), 256 (connected) and 1 (idle). Each
// step waits for its visible effect before the next script line is sent, so the checks between
// them see exactly one state.
TEST_F(CallStateTest, AnExternalCallOfferedAnsweredAndDroppedLeavesOneLogRow) {
  Script("call id=1 line=0 origin=4 trunk=3 caller=0312345 called=5000");
  Script("state id=1 state=2");
  Until([&] { return ByNumber("0312345") >= 0; }, "the offered call gets an entry");
  const int index = ByNumber("0312345");
  // The script's origin 4 is TAPI's external origin. The table keeps its own code, in which 2
  // stands for an inbound external call.
  EXPECT_EQ(Call(index).nOrigin, 2u);
  EXPECT_EQ(Call(index).nTrunk, 3);
  EXPECT_EQ(Call(index).strDialledDID, "5000");
  // Rows in a recording view are texts made of an action and an entry index, such as "set 0".
  // Comparing them shows which entry was touched as well as what was done to it.
  ASSERT_FALSE(m_incoming.m_rows.empty());
  EXPECT_EQ(m_incoming.m_rows.front(), "set " + std::to_string(index));
  EXPECT_EQ(InfoPages(), (std::vector<Message>{{WMUSER_INFO_PAGE, 322, 0}}))
      << "nothing connected: how to answer";

  Script("state id=1 state=256");
  Until([&] { return m_tapi.CurrentFlag == index; }, "the answered call becomes the current call");
  EXPECT_EQ(Call(index).bAnswered, 1u);
  // Answering moves the call between views: its row leaves the incoming view and appears,
  // selected, in the active one.
  EXPECT_EQ(m_incoming.m_rows.back(), "delete " + std::to_string(index));
  EXPECT_EQ(m_active.m_rows.back(), "set " + std::to_string(index) + " selected");
  EXPECT_EQ(m_active.m_posted, (std::vector<Message>{{WMUSER_F3, 0, 0}}));

  Script("state id=1 state=1");
  Until([&] { return !m_windows.document.m_logged.empty(); }, "the idle call is logged");
  ASSERT_EQ(m_windows.document.m_logged.size(), 1u);
  const CALLENTRY& logged = m_windows.document.m_logged[0];
  EXPECT_EQ(logged.strNumber, "0312345");
  // The row keeps the state before the final one. The call went from connected to idle, so
  // connected is expected here, and the log can tell an answered call from an abandoned one.
  EXPECT_EQ(logged.dwPrevState, LINECALLSTATE_CONNECTED);
  EXPECT_EQ(logged.bAnswered, 1u);
  EXPECT_GE(logged.tmEnd, logged.tmStart);
  // Handle 1 is what a reserved entry carries, so looking it up finds an entry that was taken but
  // never given its call or released.
  EXPECT_EQ(m_tapi.FindCallByHandle(1), -1) << "the entry is freed, not left reserved";
  EXPECT_EQ(m_tapi.CurrentFlag, -1);
  // The provider hears of the deallocation through the service, some time after the log row is
  // written, so this needs a wait of its own.
  Until([] { return !ProviderLog("closecall 1").empty(); }, "the call is deallocated");
  EXPECT_TRUE(m_tapi.m_pLines[kOperator].pCallList->IsEmpty());
}

// A call connected with its other party held (the exchange's active-held mode) is a connected
// call for the information board too.
TEST_F(CallStateTest, ACallConnectedInTheActiveHeldModeGetsTheConnectedCallsPage) {
  Script("call id=1 line=0 origin=4 trunk=3 caller=0312345");
  Script("state id=1 state=2");
  Until([&] { return ByNumber("0312345") >= 0; }, "the offered call gets an entry");
  const int index = ByNumber("0312345");
  // Mode 1 is the plain active mode. Connecting this way first makes the later event a change of
  // mode alone, with the state staying at 256.
  Script("state id=1 state=256 mode=1");
  Until([&] { return m_tapi.CurrentFlag == index; }, "the call becomes the current call");
  // Drops the pages posted for offering and answering, so the comparison below covers just the
  // page caused by the mode change.
  m_board.m_posted.clear();
  Script("state id=1 state=256 mode=" + std::to_string(LINECONNECTEDMODE_ACTIVEHELD));
  // The entry holds a state value of the console's own here, not TAPI's plain connected state, so
  // code that tests for connected has to consider both values.
  Until([&] { return Call(index).dwState == CALLSTATE_CONNECTED_HELD; }, "the mode is kept");
  EXPECT_EQ(InfoPages(), (std::vector<Message>{{WMUSER_INFO_PAGE, 313, 0}}));
}

// Absence cannot be waited for directly. Each ended call is therefore followed by an ordinary
// offered one, and once that second call is in the table the first must already have been dealt
// with.
TEST_F(CallStateTest, NewCallsThatArriveEndedGetNoEntry) {
  // (A call that arrives idle never reaches a monitoring application through the service.)
  int id = 10;
  for (const DWORD state : {LINECALLSTATE_DISCONNECTED, LINECALLSTATE_UNKNOWN}) {
    SCOPED_TRACE(state);
    ++id;
    // The first round uses id 11 with caller 211 and marker 111 with caller 911; the second uses
    // 12, 212, 112 and 912. The leading 2 or 9 keeps the two numbers apart for ByNumber.
    Script("call id=" + std::to_string(id) + " line=0 caller=2" + std::to_string(id));
    Script("state id=" + std::to_string(id) + " state=" + std::to_string(state));
    // A marker call behind it shows that the first one was handled.
    Script("call id=" + std::to_string(id + 100) + " line=0 caller=9" + std::to_string(id));
    Script("state id=" + std::to_string(id + 100) + " state=2");
    Until([&] { return ByNumber("9" + std::to_string(id)) >= 0; }, "the marker call arrives");
    EXPECT_EQ(ByNumber("2" + std::to_string(id)), -1);
    // An entry is reserved with handle 1 before its call is stored, so a call that is turned away
    // must also give that reservation back.
    EXPECT_EQ(m_tapi.FindCallByHandle(1), -1) << "nothing left reserved";
  }
}

TEST_F(CallStateTest, BlockedCallersAreRedirectedAndARefusedRedirectExplainsItself) {
  // Calls from the blocked number are to go to 701. The line index and the number describe the
  // same scripted line and have to agree.
  m_tapi.m_nBlkLine = kBlkStation;
  m_tapi.m_strBlkCallsTo = "701";
  m_windows.document.m_strBlocked = "2555";
  Script("call id=3 line=0 caller=2555");
  Script("state id=3 state=2");
  Until([] { return !ProviderLog("redirect 3").empty(); }, "the blocked caller is redirected");
  EXPECT_EQ(ProviderLog("redirect 3"), std::vector<std::string>{"redirect 3 701"});
  // The marker shows the redirected call's handling has ended.
  Script("call id=4 line=0 caller=2556");
  Script("state id=4 state=2");
  Until([&] { return ByNumber("2556") >= 0; }, "the next call arrives");
  // The leading space lets this equal the tail of a row such as "set 3". No entry would give "
  // -1", which the assertion below rules out before the rows are compared.
  const std::string redirected = " " + std::to_string(ByNumber("2555"));
  ASSERT_NE(redirected, " -1") << "its entry waits for the call's end";
  // The redirected call keeps its entry until it ends but must not show up in the incoming view,
  // neither as a row set nor as a row deleted.
  for (const std::string& row : m_incoming.m_rows)
    EXPECT_NE(row.substr(row.find(' ')), redirected) << row;

  m_windows.document.m_strBlocked = "2557";
  // The redirect= value makes the provider refuse with this error. LINEERR codes have the top bit
  // set, so the cast passes it as an unsigned decimal number.
  Script("call id=5 line=0 caller=2557 redirect=" +
         std::to_string(static_cast<DWORD>(LINEERR_INVALADDRESSSTATE)));
  Script("state id=5 state=2");
  // The entry exists before the redirect has been answered. Waiting for viewKind 1, the incoming
  // view, as well makes sure that the refusal has been handled and the call listed.
  Until([&] { return ByNumber("2557") >= 0 && Call(ByNumber("2557")).viewKind == 1; },
        "the refused call stays");
  EXPECT_EQ(Call(ByNumber("2557")).strReason, "701 Busy");
  // Three calls were offered but two were listed, 2556 and the refused 2557. The redirected 2555
  // must not add a page.
  EXPECT_EQ(InfoPages().size(), 2u);
}

// Waiting for the redirect's reply dispatches other events, so the call's idle event can free its
// entry in the middle of the handling. The index held before the wait may then point at a free or
// reused entry, and the handling must look the call up again before writing to it.
TEST_F(CallStateTest, ACallThatGoesIdleWhileItsRedirectWaitsIsForgottenNotListed) {
  m_tapi.m_nBlkLine = kBlkStation;
  m_tapi.m_strBlkCallsTo = "701";
  m_windows.document.m_strBlocked = "2558";
  // The redirect fails as well: only finding the entry again keeps the refusal off a free entry.
  Script("call id=8 line=0 caller=2558 redirect-idle=1 redirect=" +
         std::to_string(static_cast<DWORD>(LINEERR_INVALADDRESSSTATE)));
  Script("state id=8 state=2");
  Until([&] { return !m_windows.document.m_logged.empty(); }, "the call ends during the wait");
  EXPECT_TRUE(m_incoming.m_rows.empty()) << "the gone call is not listed";
  // The whole table is searched because a refusal text written through an outdated index could sit
  // in an entry that no longer belongs to any call.
  for (int i = 0; i < KTR_MAX_CALLS; ++i)
    EXPECT_TRUE(Call(i).strReason.empty()) << "the refusal reached entry " << i;
  EXPECT_EQ(ProviderLog("redirect 8"), std::vector<std::string>{"redirect 8 701"});
  EXPECT_EQ(m_windows.document.m_logged.size(), 1u);
  EXPECT_EQ(m_windows.document.m_logged[0].strNumber, "2558");
  // The recording document notes whether each row was logged while a reply was awaited. True
  // proves that the idle event really arrived inside the wait; otherwise the test would pass
  // without reaching the case it is for.
  EXPECT_EQ(m_windows.document.m_loggedInWait, std::vector<bool>{true});
  EXPECT_FALSE(m_tapi.IsWaitingForReply());
  // A further call shows that the interrupted handling left the engine working, and that an entry
  // taken afterwards does not inherit the refusal text.
  Script("call id=9 line=0 caller=2559");
  Script("state id=9 state=2");
  Until([&] { return ByNumber("2559") >= 0 && Call(ByNumber("2559")).viewKind == 1; },
        "the next call is listed");
  EXPECT_EQ(ByNumber("2558"), -1);
  const int next = ByNumber("2559");
  EXPECT_TRUE(Call(next).strReason.empty());
}

TEST_F(CallStateTest, ATrunkNumberNeverNamesTheCaller) {
  // The ConnectedID equals the trunk number 7, so it says nothing about the caller and the
  // CallerID 0299 has to win. The second call has no number at all and falls back to its trunk, 8.
  Script("call id=6 line=0 origin=4 trunk=7 connected=7 caller=0299");
  Script("state id=6 state=2");
  Script("call id=7 line=0 origin=4 trunk=8");
  Script("state id=7 state=2");
  Until([&] { return ByNumber("8") >= 0; }, "the call without any number shows its trunk");
  EXPECT_GE(ByNumber("0299"), 0) << "the CallerID, not the trunk in the ConnectedID";
}

TEST_F(CallStateTest, RecallsAreLabelledFromTheDiversionHistory) {
  // The recording document answers the history lookup with these two values. Kind 4 is a parked
  // call, and target "03" is shown as Zone3, without the leading zero.
  m_windows.document.m_nDiversionKind = 4;
  m_windows.document.m_strDiversionTarget = "03";
  // Reason 512 is TAPI's reminder reason, which marks a call that has come back to the line that
  // diverted it.
  Script("call id=8 line=0 caller=2601 reason=512");
  Script("state id=8 state=2");
  Until([&] { return ByNumber("2601") >= 0; }, "the parked call comes back");
  // The format "%sRecall%s" is filled with "Park " in front and ": Zone3" behind. With no history,
  // as in the second half, both places stay empty and just "Recall" is left.
  EXPECT_EQ(Call(ByNumber("2601")).strReason, "Park Recall: Zone3");

  m_windows.document.m_nDiversionKind = 0;
  Script("call id=9 line=0 caller=2602 reason=512");
  Script("state id=9 state=2");
  Until([&] { return ByNumber("2602") >= 0; }, "the recall without history arrives");
  EXPECT_EQ(Call(ByNumber("2602")).strReason, "Recall");
}

// The transfer caption depends on two indexes together: OHPTCallFlag for the call held pending
// transfer and ConsultCallFlag for the call made meanwhile. The test brings in the held call
// first, because a new outbound call counts as the consultation call while another one is held
// that way.
TEST_F(CallStateTest, AConsultationTransferTogglesTheTransferCaption) {
  Script("call id=20 line=0 caller=2301");
  Script("state id=20 state=256");
  Until([&] { return m_tapi.CurrentFlag >= 0; }, "the first call is connected");
  // Remembered now because holding the call resets CurrentFlag to -1, after which the entry is
  // known through OHPTCallFlag.
  const int held = m_tapi.CurrentFlag;
  Script("state id=20 state=" + std::to_string(LINECALLSTATE_ONHOLDPENDTRANSFER));
  Until([&] { return m_tapi.OHPTCallFlag == held; }, "the call is held pending transfer");
  EXPECT_EQ(m_tapi.CurrentFlag, -1);
  Script("call id=21 line=0 origin=1 called=2302");
  // State 8 is dial tone, the first state of an outgoing call, so the consultation role is given
  // before the other party has answered.
  Script("state id=21 state=8");
  Until([&] { return m_tapi.ConsultCallFlag >= 0; }, "the new call is the consultation call");
  const int consult = m_tapi.ConsultCallFlag;
  Script("state id=21 state=256");
  Until([&] { return Call(consult).dwState == LINECALLSTATE_CONNECTED; },
        "the consultation call connects");
  EXPECT_EQ(m_tapi.CurrentFlag, consult);
  EXPECT_EQ(Call(consult).strNumber, "2302") << "an outbound call is named by its CalledID";
  // The caption message for completing a transfer. It is expected once the consultation call
  // connects, and 11007 with 605 replaces it when the held call leaves.
  const Message toggle{WMUSER_XFER_CAPTION, 11018, 629};
  ASSERT_FALSE(m_windows.frame.m_posted.empty());
  EXPECT_EQ(m_windows.frame.m_posted.back(), toggle);
  ASSERT_FALSE(InfoPages().empty());
  EXPECT_EQ(InfoPages().back(), (Message{WMUSER_INFO_PAGE, 312, 0})) << "complete-transfer hints";

  // Ending the held call while the consultation call stays connected leaves nothing to transfer,
  // so the caption must go back although a current call remains.
  Script("state id=20 state=1");
  Until([&] { return m_tapi.OHPTCallFlag == -1; }, "the held call leaves");
  ASSERT_FALSE(m_windows.frame.m_posted.empty());
  EXPECT_EQ(m_windows.frame.m_posted.back(), (Message{WMUSER_XFER_CAPTION, 11007, 605}));
  // The consultation call is still up at this point, so the one row belongs to the held call.
  ASSERT_EQ(m_windows.document.m_logged.size(), 1u);
  EXPECT_EQ(m_windows.document.m_logged[0].strNumber, "2301");
}

TEST_F(CallStateTest, TransfersToAFreedLineArePacedByATimerNotBySleeping) {
  // Time moves just when the test calls Advance, which makes the limits at 999 and 1000
  // milliseconds exact. The test keeps its own shared pointer so that it can advance the clock
  // after installing it.
  auto clock = std::make_shared<win::ManualClock>(50000);
  win::InstallClock(clock);
  // Two held calls wait for the station.
  for (int id : {30, 31}) {
    Script("call id=" + std::to_string(id) + " line=0 caller=23" + std::to_string(id));
    // State 1024 is on hold, the state in which a call can wait for a busy station to become free.
    Script("state id=" + std::to_string(id) + " state=1024");
  }
  Until([&] { return ByNumber("2330") >= 0 && ByNumber("2331") >= 0; }, "both calls are held");
  LINERECORD& station = m_tapi.m_pLines[kStation];
  // The order of adding is the order of transfer: 2330 goes first and 2331 has to wait its turn.
  station.pXferQueue->Add(ByNumber("2330"), 0);
  station.pXferQueue->Add(ByNumber("2331"), 0);
  // Puts the last transfer five seconds back, beyond the one-second pace, so the first waiting
  // call may go as soon as the station is free.
  m_tapi.m_tmLastTargetXfer = GetTickCount() - 5000;

  // The station's call ends twice within a second.
  for (int id : {40, 41}) {
    // Each round waits until its call is closed before the next begins. The station thus becomes
    // free twice, while the manual clock stands still between the two.
    Script("call id=" + std::to_string(id) + " line=1 caller=2999");
    Script("state id=" + std::to_string(id) + " state=256");
    Script("state id=" + std::to_string(id) + " state=1");
    Until([&] { return !ProviderLog("closecall " + std::to_string(id)).empty(); },
          "the station's call ends");
  }
  Until([] { return !ProviderLog("blindtransfer").empty(); }, "the first transfer runs at once");
  EXPECT_EQ(ProviderLog("blindtransfer"), std::vector<std::string>{"blindtransfer 30 201"});
  ASSERT_FALSE(m_windows.frame.m_posted.empty());
  // The engine does not wait itself but asks the frame for a timer of 1000 milliseconds. No frame
  // timer runs here, so the test calls OnTransferTimer in its place.
  EXPECT_EQ(m_windows.frame.m_posted.back(), (Message{WMUSER_XFER_PACING, 0, 1000}))
      << "the second waits for the frame's timer";
  EXPECT_EQ(m_tapi.PendingTransferDelay(), 1000u);

  clock->Advance(999);
  // A timer that fires early must leave the queue alone: 999 of the 1000 milliseconds have passed,
  // so the provider's log still holds one transfer.
  m_tapi.OnTransferTimer();
  EXPECT_EQ(ProviderLog("blindtransfer").size(), 1u) << "not before a full second";
  clock->Advance(1);
  m_tapi.OnTransferTimer();
  EXPECT_EQ(ProviderLog("blindtransfer").back(), "blindtransfer 31 201");
  EXPECT_EQ(m_tapi.PendingTransferDelay(), 0u);
  // Takes the manual clock out again so that the tests after this one do not run on a clock that
  // stands still.
  win::InstallClock(nullptr);
}

TEST(NormalizeNumberTest, KoreanNumbersForSeoul) {
  struct Case {
    const char* number;
    const char* area;
    const char* normalised;
  };
  // In area 2 a number loses its own area code, "0212345678" becoming "12345678", while area 31
  // keeps "021234567" whole. A missing leading zero is put back for another area: "312345678"
  // becomes "0312345678". Numbers beginning with 00 and plain seven-digit numbers come out
  // unchanged.
  const Case cases[] = {
      {"0212345678", "2", "12345678"},   {"022200123", "2", "22200123"},
      {"021234567", "2", "1234567"},     {"021234567", "31", "021234567"},
      {"031234567", "2", "31234567"},    {"312345678", "2", "0312345678"},
      {"212345678", "2", "12345678"},    {"22001234", "2", "22001234"},
      {"21234567", "2", "1234567"},      {"21234567", "31", "021234567"},
      {"0049301234", "2", "0049301234"}, {"0312345678", "2", "0312345678"},
      {"1234567", "2", "1234567"},
  };
  for (const Case& c : cases) {
    // NormalizeNumber rewrites its argument in place, so each row works on a copy and the original
    // remains for the failure message.
    std::string number = c.number;
    CTAPILine::NormalizeNumber(number, c.area);
    EXPECT_EQ(number, c.normalised) << c.number << " in area " << c.area;
  }
}

}  // namespace

namespace {

TEST_F(CallStateTest, GarbageCallsAreClearedWhenTheirStateNoLongerMatchesTheirView) {
  struct Case {
    DWORD tapiState;
    DWORD entryState;
    UINT viewId;
    BOOL kept;
  };
  // A call is kept when both the state TAPI reports and the state in the entry suit the view: 164
  // goes with offering, 165 with on hold and 130 with connected. The second and third rows each
  // put one of the two states wrong, so checking one side alone would not pass.
  const Case cases[] = {
      {LINECALLSTATE_OFFERING, LINECALLSTATE_OFFERING, 164, TRUE},
      {LINECALLSTATE_ONHOLD, LINECALLSTATE_OFFERING, 164, FALSE},
      {LINECALLSTATE_OFFERING, LINECALLSTATE_ONHOLD, 164, FALSE},
      {LINECALLSTATE_ONHOLD, LINECALLSTATE_ONHOLD, 165, TRUE},
      {LINECALLSTATE_CONNECTED, LINECALLSTATE_ONHOLD, 165, FALSE},
      {LINECALLSTATE_CONNECTED, LINECALLSTATE_CONNECTED, 130, TRUE},
      {LINECALLSTATE_BUSY, LINECALLSTATE_CONNECTED, 130, FALSE},
  };
  // Raised before use, so the seven rows become calls 51 to 57 with numbers 2451 to 2457. The
  // check on 2456 near the end relies on this: it is the sixth row, the connected call that is
  // kept.
  int id = 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(id);
    const std::string number = "24" + std::to_string(++id);
    Script("call id=" + std::to_string(id) + " line=0 caller=" + number);
    Script("state id=" + std::to_string(id) + " state=" + std::to_string(c.tapiState));
    Until([&] { return ByNumber(number) >= 0; }, "the call gets an entry");
    const int index = ByNumber(number);
    // Overwrites what the event stored, to stage an entry that has fallen out of step with the
    // service.
    m_tapi.m_Calls[static_cast<std::size_t>(index)].dwState = c.entryState;
    EXPECT_EQ(m_tapi.ClearGarbageCall(index, c.viewId), c.kept);
    EXPECT_EQ(ByNumber(number) >= 0, static_cast<bool>(c.kept));
  }
  EXPECT_FALSE(m_tapi.ClearGarbageCall(-1, 164));
  EXPECT_FALSE(m_tapi.ClearGarbageCall(KTR_MAX_CALLS - 1, 164)) << "a free entry";

  // A call the service no longer knows is garbage whatever its view.
  const int gone = m_tapi.AllocCallSlot();
  // A made-up handle, above 1 so that the entry counts as in use, but one the service never gave
  // out. Asking for its status must fail, and that failure alone is enough to clear the entry.
  m_tapi.m_Calls[static_cast<std::size_t>(gone)].hCall = 0x7777;
  m_tapi.m_Calls[static_cast<std::size_t>(gone)].strNumber = "2499";
  m_tapi.m_Calls[static_cast<std::size_t>(gone)].dwState = LINECALLSTATE_CONNECTED;
  m_tapi.CurrentFlag = gone;
  EXPECT_FALSE(m_tapi.ClearGarbageCall(gone, 130));
  // Clearing the current call must not leave CurrentFlag on a free entry. It moves to another
  // connected call when there is one.
  EXPECT_EQ(m_tapi.CurrentFlag, ByNumber("2456"))
      << "the connected call that was kept is current now";
  // A call cleared as garbage still gets its call-log row, like one that ended normally.
  EXPECT_EQ(m_windows.document.m_logged.back().strNumber, "2499");
}

}  // namespace

// A station's lamp is monitored: its events name the line, so a burst is handled without asking
// tapisrv per event, and no state of the burst is lost; the origin of a call still listed after
// the burst is read once and recolours its connected lamp.
TEST_F(CallStateTest, ABurstOnAMonitoredLineKeepsEveryStateAndReadsTheOriginAfterIt) {
  LINERECORD& station = m_tapi.m_pLines[kStation];
  // Marks the station as one whose lamp is watched; set by hand, since no group is loaded here.
  station.bGroupMember = 1;
  Script("call id=31 line=1 origin=4 trunk=3 caller=0312345");
  Script("state id=31 state=2");
  Script("state id=31 state=256");
  Script("call id=32 line=1 origin=2 caller=202");
  Script("state id=32 state=2");
  Script("state id=32 state=1");
  // Left to queue up, so that one dispatch takes the burst as one batch.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  // Counts just the lamp messages for the station's line, so that other messages sent to the frame
  // do not disturb the total.
  auto lampChanges = [&] {
    return std::count_if(
        m_windows.frame.m_sent.begin(), m_windows.frame.m_sent.end(),
        [](const Message& m) { return m.message == WMUSER_CALL_STATE && m.lParam == kStation; });
  };
  Until([&] { return lampChanges() >= 5; },
        "every state of the burst and the origin reach the lamp");
  // The wait above ends at five or more; this check makes it exact. Call 31 gives offering and
  // connected, call 32 offering and idle, and the origin of call 31 gives the fifth.
  EXPECT_EQ(lampChanges(), 5) << "four states and the connected call's origin, nothing twice";
  // The last event of the burst was the idle of call 32. The lamp must follow the calls still on
  // the line, not the latest event.
  EXPECT_EQ(station.dwLampState, LINECALLSTATE_CONNECTED);
  ASSERT_EQ(station.pCallList->CountState(LINECALLSTATE_CONNECTED), 1);
  EXPECT_EQ(station.pCallList->CountState(LINECALLSTATE_OFFERING), 0) << "the idle call is gone";
  EXPECT_EQ(station.pCallList->GetConnectedOrigin(), 2u) << "external, read after the burst";
  // Matches closings of any call, so a size of one also shows that the connected call 31 has not
  // been closed.
  Until([] { return ProviderLog("closecall").size() == 1; }, "the idle call is deallocated");
  EXPECT_TRUE(m_tapi.m_pLines[kOperator].pCallList->IsEmpty()) << "nothing reached the operator";

  Script("state id=31 state=1");
  Until([&] { return station.pCallList->IsEmpty(); }, "the last call ends");
  EXPECT_EQ(station.dwLampState, LINECALLSTATE_IDLE);
}
