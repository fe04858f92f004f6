// Console's call handling end to end: the test exchange makes the calls happen and its stations
// act, KESTREL and tapisrv carry them, and Console's document in this process follows them with
// recording windows and writes its real call log.
#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "console/castrel_doc.h"
#include "console/messages.h"
#include "scripted_calls.h"
#include "testing/kestrel_chain.h"
#include "testing/recording_windows.h"
#include "win/debug.h"

namespace {

using console_test::Message;
using console_test::RecordingView;

constexpr const char* kDevices =
    "200 digital-station\n"
    "201 digital-station\n"
    "202 digital-station\n"
    "700 analog-trunk\n";
constexpr const char* kCaller = "01632960123";

// What the operator last did with a caller, as the diversion history would answer.
class TestDoc : public CCastrelDoc {
 public:
  using CCastrelDoc::CCastrelDoc;
  // Ignores the number asked about and answers with whatever the test put in m_nKind and
  // m_strTarget. A test that sets neither gets kind 0 and an empty target.
  int GetDiversionAction(const std::string&, std::string* target) override {
    *target = m_strTarget;
    return m_nKind;
  }
  void SetFrameTitle(const std::string& title) override { m_strFrameTitle = title; }
  int m_nKind = 0;
  std::string m_strTarget;
  std::string m_strFrameTitle;
};

// LogRows fills this by position in a braced list, so the members must stay in the order of its
// SELECT columns, with the two time columns folded into ordered at the end.
struct LogRow {
  std::string telNo, telName, xferTo, note;
  int status, inbound, external, inQTime, holdQTime, talkTime;
  bool ordered;  // startTime <= endTime, both "YYYY-MM-DD hh:mm:ss"
};

class ConsoleCallsEndToEnd : public ::testing::Test {
 protected:
  // Writes the settings and database paths before any test calls StartConsole, so they are in
  // place when the document is built. A failed ASSERT here skips the test body but not TearDown,
  // which therefore has to cope without a document.
  void SetUp() override {
    console_test::SetOption("Operator Tel", "200");
    const auto folder = testing_support::MakeTempDir("db");
    for (const DBSourceInfo& source : DB_SOURCES)
      ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE,
                                      std::string(CONSOLE_REGISTRY_KEY) + "\\" + source.registryKey,
                                      "DBPath", (folder / source.defaultFile).string()));
    // These texts feed the strings the tests compare. "%sRecall%s" with "Park " in front fits the
    // expected "Park Recall: Zone3", and the title pattern with 200 gives "Harborline Operator -
    // 200".
    m_windows.ui.m_strings = {{10046, "Conference Call"},
                              {10168, "%sRecall%s"},
                              {10172, "Hold "},
                              {10174, "Park "},
                              {10049, "%s Busy"},
                              {10058, "*Total Station"},
                              {10000, "Harborline Operator - %s"}};
    m_windows.frame.m_views.push_back(&m_active);
    m_windows.frame.m_views.push_back(&m_held);
    ASSERT_TRUE(m_chain.Start(kDevices));
  }

  // The line is shut down and the document destroyed while the chain still runs, and the chain is
  // stopped last. m_doc is null when a test ended before StartConsole built it.
  void TearDown() override {
    if (m_doc) {
      m_doc->GetTapiLine()->ShutDown(1);
      m_doc.reset();
    }
    EXPECT_EQ(m_chain.Stop(), 0) << "tapisrv stops KESTREL and ends";
  }

  // The document's start before the main frame exists, then call processing.
  void StartConsole() {
    SetMainFrame(nullptr);
    m_doc = std::make_unique<TestDoc>(m_windows.ui);
    SetMainFrame(&m_windows.frame);
    // The recording windows get the real line object here, which can't happen earlier because the
    // document creates it.
    m_windows.document.m_pTapi = Tapi();
    // Checked before calls are processed, since the helpers below go through the line object and
    // the call log session. Operator index 0 is station 200, the first device.
    ASSERT_EQ(m_doc->m_bTapiReady, 1u);
    ASSERT_NE(m_doc->m_pCallLogSession, nullptr);
    ASSERT_EQ(Tapi()->GetOperatorLineIndex(), 0);
    m_doc->StartCallProcessing();
  }

  CTAPILine* Tapi() { return m_doc->GetTapiLine(); }

  // An empty reply counts as success, and any other reply fails the test with the command shown.
  // The call returns without waiting for Console to notice the effect, so a test follows it with
  // Until before looking at Console's state.
  void Exchange(const std::string& command) {
    ASSERT_EQ(m_chain.Exchange().Command(command), "") << command;
  }
  // Console's state moves on as its events are dispatched here, so a condition has to be awaited
  // through this and not by sleeping. Callers assert the result to learn whether the condition was
  // met.
  bool Until(const std::function<bool()>& done) {
    return console_test::DispatchUntil(*Tapi(), done);
  }
  // Dispatches for a while, so that the call's times grow by at least a second.
  void Wait(std::chrono::milliseconds span) {
    // The deadline itself is the condition, so events arriving meanwhile are still handled. The
    // steady clock keeps the span right if the system time is changed.
    const auto end = std::chrono::steady_clock::now() + span;
    Until([&] { return std::chrono::steady_clock::now() >= end; });
  }

  // The entries in use, by their call index.
  std::vector<int> CallsInUse() {
    // A zero hCall marks a free entry. Calls keep their index while others end, so the used
    // entries may have gaps and the whole table is scanned.
    std::vector<int> used;
    for (int i = 0; i < KTR_MAX_CALLS; ++i)
      if (Tapi()->m_Calls[static_cast<std::size_t>(i)].hCall != 0) used.push_back(i);
    return used;
  }
  // Gives -1 for no call and also for two or more, so a wait built on it goes on until exactly one
  // call is left. InState accepts that -1 and answers false.
  int OnlyCall() {
    const std::vector<int> used = CallsInUse();
    return used.size() == 1 ? used[0] : -1;
  }
  // Does no range check, and a -1 would turn into a huge index. Tests assert that the index is not
  // negative before they come here.
  const CALLENTRY& Entry(int index) { return Tapi()->m_Calls[static_cast<std::size_t>(index)]; }
  // Tests hCall too, so that a state value sitting in a free entry can't pass for a live call.
  bool InState(int index, DWORD state) {
    return index >= 0 && Entry(index).hCall != 0 && Entry(index).dwState == state;
  }
  // An external call from the trunk that rings at the operator; its call index.
  int OfferExternalCall(const std::string& name = "Ann") {
    Exchange(std::string("call 700 200 caller=") + kCaller + " name=" + name + " did=8000");
    int index = -1;
    // Waits for the state and for a row in the waiting list, because tests look at both. The row
    // test looks at all rows recorded so far, so a test that offers a second call must clear
    // m_rows first or the wait can end before the new call is listed.
    Until([&] {
      index = OnlyCall();
      return InState(index, LINECALLSTATE_OFFERING) && !m_windows.view.m_rows.empty();
    });
    return index;
  }

  // The operator answers an external call and consults station 201, which answers.
  void ConsultStation201(int* caller, int* consult) {
    *caller = OfferExternalCall();
    ASSERT_GE(*caller, 0);
    Exchange("answer 200");
    ASSERT_TRUE(Until([&] { return InState(*caller, LINECALLSTATE_CONNECTED); }));
    Exchange("consult 200 201");
    // The consultation has no known index beforehand, so it is found as the entry in use that
    // isn't the caller's. The caller must also have reached the on-hold-pending-transfer state,
    // which shows that Console followed both halves of the step.
    ASSERT_TRUE(Until([&] {
      for (int index : CallsInUse())
        if (index != *caller) *consult = index;
      return InState(*caller, LINECALLSTATE_ONHOLDPENDTRANSFER) && *consult >= 0;
    }));
    Exchange("answer 201");
    ASSERT_TRUE(Until([&] { return InState(*consult, LINECALLSTATE_CONNECTED); }));
  }

  std::vector<LogRow> LogRows() {
    std::vector<LogRow> rows;
    m_doc->m_pCallLogSession->Select(
        "SELECT telNo, telName, xferTo, [note], status, isInbound, isExternal, inQTime, "
        "holdQTime, talkTime, startTime, endTime FROM [Log] ORDER BY startTime",
        100, [&](const CDBRow& row) {
          // std::stoi throws on empty text, so the numeric columns read through this must hold a
          // value in every row.
          auto number = [&](std::size_t column) { return std::stoi(row.Text(column, 20)); };
          // Comparing the two times as text gives their time order, because the fields are
          // zero-padded and run from year down to second.
          rows.push_back({row.Text(0, 100), row.Text(1, 100), row.Text(2, 100), row.Text(3, 250),
                          number(4), number(5), number(6), number(7), number(8), number(9),
                          row.Text(10, 30) <= row.Text(11, 30)});
        });
    return rows;
  }
  // Counts exact matches over the whole test, so an expected count of 1 also catches a message
  // posted twice.
  int Posted(const Message& message) const {
    const auto& posted = m_windows.frame.m_posted;
    return static_cast<int>(std::count(posted.begin(), posted.end(), message));
  }

  // Members are destroyed in reverse order, so the document goes first and the chain last. The
  // views take the address of m_windows.document, which is why m_windows stands before them.
  testing_support::KestrelChain m_chain;
  console_test::ConsoleWindows m_windows;
  RecordingView m_active{ConsoleView::Active, &m_windows.document};
  RecordingView m_held{ConsoleView::Held, &m_windows.document};
  std::unique_ptr<TestDoc> m_doc;
};

// The call log's times, each against what the test measured: the time a caller rang until
// answered or gone is inQTime, the time it waited on hold holdQTime, the rest talkTime.
class ConsoleCallLogTimes : public ConsoleCallsEndToEnd {
 protected:
  using Clock = std::chrono::steady_clock;
  // Rounds to the nearest second: 2499 ms gives 2 and 2500 ms gives 3.
  static int Seconds(Clock::duration span) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(span).count() / 1000.0 + 0.5);
  }
  // The log's whole seconds are each within a second of the measured span.
  static void ExpectSeconds(int logged, Clock::duration measured, const char* what) {
    // The tolerance of 1 covers rounding on both sides. A measured 2500 ms becomes 3, so a logged
    // 2, 3 or 4 passes.
    EXPECT_NEAR(logged, Seconds(measured), 1) << what;
  }
  // Waits until Console has no call in use, after which the tests read the finished rows. Being an
  // ASSERT in a helper, it needs ASSERT_NO_FATAL_FAILURE around the call to stop the test.
  void Ends() {
    ASSERT_TRUE(Until([&] { return CallsInUse().empty(); }));
  }
  // The external call the operator answers after it rang for ring; -1 when that failed.
  int AnsweredCall(std::chrono::milliseconds ring) {
    // The extra ringing starts after Console has listed the call, so the true ringing time is a
    // little longer than ring. The tests start their own clock before calling this and compare
    // with that.
    const int call = OfferExternalCall();
    if (call < 0) return -1;
    Wait(ring);
    Exchange("answer 200");
    return Until([&] { return InState(call, LINECALLSTATE_CONNECTED); }) ? call : -1;
  }
  // The one row the finished call left.
  LogRow OnlyRow() {
    // A wrong row count is reported but does not stop here, and an empty log yields a zeroed row,
    // so the caller never indexes an empty vector.
    const std::vector<LogRow> rows = LogRows();
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? LogRow{} : rows[0];
  }
  // Two and a half seconds leaves at least 2 whole seconds however the start and end are cut to
  // seconds, which the lower bounds of 2 in the tests rely on.
  static constexpr auto kRing = std::chrono::milliseconds(2500);
};

// The clock starts before the call is made and stops before the log is read, so the measured span
// encloses the ringing but not the database query.
TEST_F(ConsoleCallLogTimes, AnAbandonedCallLogsItsRingingTime) {
  StartConsole();
  const auto rings = Clock::now();
  ASSERT_GE(OfferExternalCall(), 0);
  Wait(kRing);
  Exchange("hangup 700");
  ASSERT_NO_FATAL_FAILURE(Ends());
  const auto ringing = Clock::now() - rings;
  const LogRow row = OnlyRow();
  EXPECT_EQ(row.status, 0) << "not answered";
  ExpectSeconds(row.inQTime, ringing, "inQTime");
  EXPECT_GE(row.inQTime, 2);
  EXPECT_EQ(row.holdQTime, 0);
  EXPECT_EQ(row.talkTime, 0);
}

// Splits one call into three stretches at the moments Console shows the change: ringing until
// answered, talk until held, hold until gone. The caller hangs up while still held, so the hold
// time must be closed by the end of the call and not by a retrieve.
TEST_F(ConsoleCallLogTimes, AHeldCallerWhoHangsUpLogsTheHoldTime) {
  StartConsole();
  const auto rings = Clock::now();
  const int call = AnsweredCall(std::chrono::milliseconds(0));
  ASSERT_GE(call, 0);
  const auto answered = Clock::now();
  Exchange("hold 200");
  ASSERT_TRUE(Until([&] { return InState(call, LINECALLSTATE_ONHOLD); }));
  const auto held = Clock::now();
  Wait(kRing);
  Exchange("hangup 700");
  ASSERT_NO_FATAL_FAILURE(Ends());
  const auto gone = Clock::now();
  const LogRow row = OnlyRow();
  EXPECT_EQ(row.status, 2) << "answered";
  ExpectSeconds(row.inQTime, answered - rings, "inQTime");
  ExpectSeconds(row.holdQTime, gone - held, "holdQTime");
  EXPECT_GE(row.holdQTime, 2);
  ExpectSeconds(row.talkTime, held - answered, "talkTime");
}

// Rings for kRing and talks for kRing, so both times are clearly above zero and a swap with
// holdQTime would show. Here the operator's station ends the call.
TEST_F(ConsoleCallLogTimes, AnAnsweredCallLogsRingingAndTalk) {
  StartConsole();
  const auto rings = Clock::now();
  ASSERT_GE(AnsweredCall(kRing), 0);
  const auto answered = Clock::now();
  Wait(kRing);
  Exchange("hangup 200");
  ASSERT_NO_FATAL_FAILURE(Ends());
  const auto gone = Clock::now();
  const LogRow row = OnlyRow();
  EXPECT_EQ(row.status, 2);
  ExpectSeconds(row.inQTime, answered - rings, "inQTime");
  EXPECT_EQ(row.holdQTime, 0);
  ExpectSeconds(row.talkTime, gone - answered, "talkTime");
}

TEST_F(ConsoleCallLogTimes, ATransferredCallLogsItsRingingAndNoHold) {
  StartConsole();
  const auto rings = Clock::now();
  int caller = -1, consult = -1;
  ASSERT_NO_FATAL_FAILURE(ConsultStation201(&caller, &consult));
  // Taken after station 201 has answered, so it lies later than the moment the caller was
  // answered. That makes it an upper limit for the ringing time, which is why inQTime is checked
  // with EXPECT_LE.
  const auto consulted = Clock::now();
  Wait(std::chrono::milliseconds(1500));
  Exchange("transfer 200");
  ASSERT_NO_FATAL_FAILURE(Ends());
  const auto transferred = Clock::now();
  const std::vector<LogRow> rows = LogRows();
  ASSERT_EQ(rows.size(), 2u) << "the caller's call and the consultation";
  for (const LogRow& row : rows) {
    EXPECT_EQ(row.status, 2);
    // Waiting for the transfer is neither ringing nor hold.
    EXPECT_EQ(row.holdQTime, 0) << row.telNo;
    if (row.external) {
      EXPECT_LE(row.inQTime, Seconds(consulted - rings) + 1) << "inQTime";
      // With no hold logged, ringing and talk must add up to the whole call. The time the caller
      // waits for the transfer therefore counts as talk.
      ExpectSeconds(row.talkTime + row.inQTime, transferred - rings, "the whole call");
    } else {
      EXPECT_EQ(row.inQTime, 0) << "the consultation never rang at the operator";
    }
  }
  // Console's calls have ended, but station 201 is still talking to the transferred caller in the
  // exchange.
  Exchange("hangup 201");
}

TEST_F(ConsoleCallsEndToEnd, AnExternalCallOfferedAnsweredAndDroppedLeavesOneLogRow) {
  StartConsole();
  const int call = OfferExternalCall();
  ASSERT_GE(call, 0);
  EXPECT_EQ(Entry(call).strNumber, kCaller);
  EXPECT_EQ(Entry(call).strName, "Ann");
  EXPECT_EQ(Entry(call).nOrigin, 2u);
  // The recording views keep a history of operations, not the current content. For call 0 the
  // entries read "set 0", "set 0 selected" and "delete 0", so a removed call shows as a last
  // "delete" entry and not as an empty list.
  const std::string set = "set " + std::to_string(call);
  // Listed once and refreshed as the call's information comes.
  for (const std::string& row : m_windows.view.m_rows) EXPECT_EQ(row, set);
  EXPECT_EQ(m_doc->GetOfferingCallCount(), 1);
  EXPECT_EQ(m_doc->GetCallOrigin(call), 2u);
  // Just over a second of ringing, so that the logged inQTime reaches at least 1. The wait after
  // the answer does the same for talkTime.
  Wait(std::chrono::milliseconds(1100));

  Exchange("answer 200");
  ASSERT_TRUE(Until([&] { return InState(call, LINECALLSTATE_CONNECTED); }));
  // On answering, the call moves between views: its last entry in the waiting list is the delete,
  // and its first in the active view is a selected row.
  EXPECT_EQ(m_windows.view.m_rows.back(), "delete " + std::to_string(call));
  EXPECT_EQ(m_active.m_rows.front(), set + " selected");
  EXPECT_EQ(Tapi()->GetConnectedCallIndex(), call);
  EXPECT_EQ(m_doc->GetOfferingCallCount(), 0);
  Wait(std::chrono::milliseconds(1100));

  Exchange("hangup 200");
  ASSERT_TRUE(Until([&] { return CallsInUse().empty(); }));
  const std::vector<LogRow> rows = LogRows();
  ASSERT_EQ(rows.size(), 1u);
  const LogRow& row = rows[0];
  EXPECT_EQ(row.telNo, kCaller);
  EXPECT_EQ(row.telName, "Ann");
  EXPECT_EQ(row.status, 2) << "answered";
  EXPECT_EQ(row.inbound, 1);
  EXPECT_EQ(row.external, 1);
  EXPECT_GE(row.inQTime, 1);
  EXPECT_EQ(row.holdQTime, 0);
  EXPECT_GE(row.talkTime, 1);
  EXPECT_TRUE(row.ordered);
  EXPECT_EQ(Tapi()->GetConnectedCallIndex(), -1);
  EXPECT_EQ(m_active.m_rows.back(), "delete " + std::to_string(call));
}

TEST_F(ConsoleCallsEndToEnd, ACallAnsweredElsewhereLeavesTheListAndIsLoggedUnanswered) {
  StartConsole();
  const int call = OfferExternalCall();
  ASSERT_GE(call, 0);
  // Station 201 takes the call that rings at 200. For Console the call simply ends without having
  // been connected, so the active view stays empty and the log shows status 0, the same as for an
  // abandoned call.
  Exchange("pickup 201 200");
  ASSERT_TRUE(Until([&] { return CallsInUse().empty(); }));
  EXPECT_EQ(m_windows.view.m_rows.back(), "delete " + std::to_string(call));
  EXPECT_TRUE(m_active.m_rows.empty());
  const std::vector<LogRow> rows = LogRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].status, 0);
  EXPECT_EQ(rows[0].talkTime, 0);
  Exchange("hangup 201");
}

TEST_F(ConsoleCallsEndToEnd, AConsultationTransferTogglesTheCaptionAndEndsBothCalls) {
  StartConsole();
  int caller = -1, consult = -1;
  ASSERT_NO_FATAL_FAILURE(ConsultStation201(&caller, &consult));
  // Despite its name, OHPTCallFlag holds the index of the caller waiting for the transfer, with -1
  // for none. ConsultCallFlag and ConfCallFlag also use -1 for none.
  EXPECT_EQ(Tapi()->OHPTCallFlag, caller);
  EXPECT_EQ(Posted({WMUSER_XFER_CAPTION, 11018, 629}), 1) << "the button toggles";

  Exchange("transfer 200");
  ASSERT_TRUE(Until([&] { return CallsInUse().empty(); }));
  // Must have been posted once by now: the first caption went out when the consultation began, and
  // this one belongs to its end.
  EXPECT_EQ(Posted({WMUSER_XFER_CAPTION, 11007, 605}), 1) << "the button transfers again";
  EXPECT_EQ(Tapi()->OHPTCallFlag, -1);
  EXPECT_EQ(Tapi()->ConsultCallFlag, -1);
  EXPECT_EQ(Tapi()->GetConnectedCallIndex(), -1);
  const std::vector<LogRow> rows = LogRows();
  ASSERT_EQ(rows.size(), 2u) << "the caller's call and the consultation";
  int externals = 0;
  for (const LogRow& row : rows) {
    EXPECT_EQ(row.status, 2);
    // external is 0 or 1, so a sum of 1 over the two rows shows that one is the trunk call and the
    // other the internal consultation.
    externals += row.external;
  }
  EXPECT_EQ(externals, 1);
  Exchange("hangup 201");
}

TEST_F(ConsoleCallsEndToEnd, AConferenceIsFollowedAndOnlyItsPartiesAreLogged) {
  StartConsole();
  int caller = -1, consult = -1;
  ASSERT_NO_FATAL_FAILURE(ConsultStation201(&caller, &consult));

  Exchange("conference 200");
  // The conference is a further entry beside the two parties, and its index is known once
  // ConfCallFlag leaves -1. The flag is read again after the wait because the local in the
  // condition is gone.
  ASSERT_TRUE(Until([&] {
    const int conf = Tapi()->ConfCallFlag;
    return conf >= 0 && InState(conf, LINECALLSTATE_CONNECTED);
  }));
  const int conf = Tapi()->ConfCallFlag;
  EXPECT_EQ(Entry(conf).strName, "Conference Call");
  EXPECT_EQ(Tapi()->GetConnectedCallIndex(), conf);
  // Searches the whole history, since the rows of the two parties are recorded in the same view
  // and the place of the conference among them isn't fixed.
  EXPECT_NE(std::find(m_active.m_rows.begin(), m_active.m_rows.end(),
                      "set " + std::to_string(conf) + " selected"),
            m_active.m_rows.end());

  Exchange("hangup 200");
  ASSERT_TRUE(Until([&] { return CallsInUse().empty(); }));
  EXPECT_EQ(Tapi()->ConfCallFlag, -1);
  const std::vector<LogRow> rows = LogRows();
  ASSERT_EQ(rows.size(), 2u) << "the caller and the consulted station, not the conference";
  for (const LogRow& row : rows) {
    EXPECT_NE(row.telName, "Conference Call");
    EXPECT_EQ(row.status, 2);
  }
}

TEST_F(ConsoleCallsEndToEnd, ABlockedCallerIsRedirectedWithoutEverBeingListed) {
  // Set before StartConsole so that the document finds it at start. Index 2 in the next check is
  // station 202, the third device.
  console_test::SetOption("Blk Calls To", "202");
  StartConsole();
  ASSERT_EQ(Tapi()->m_nBlkLine, 2);
  m_doc->m_BlockedList.AddTail(kCaller);
  win::DebugCapture capture;
  // OfferExternalCall can't be used here, as it waits for a row in the waiting list and this call
  // must never get one.
  Exchange(std::string("call 700 200 caller=") + kCaller + " name=Ann");
  // No call is in use before the call arrives either, so the log row is what proves that it came
  // and went. Both conditions together keep the wait from ending at once.
  ASSERT_TRUE(Until([&] { return LogRows().size() == 1 && CallsInUse().empty(); }))
      << capture.Text();
  EXPECT_TRUE(m_windows.view.m_rows.empty()) << "never shown as waiting";
  EXPECT_EQ(LogRows()[0].status, 0);
  EXPECT_FALSE(capture.Contains("lineRedirect")) << "the redirect succeeded";
  Exchange("answer 202");  // the call rings at the blocked calls' station
  Exchange("hangup 202");
}

TEST_F(ConsoleCallsEndToEnd, ARecallOfAParkedCallSaysWhereItWasParked) {
  struct Case {
    int kind;
    const char* target;
    const char* reason;
  };
  // The expected texts fix how a park target is shown: "03" becomes Zone3 and "000" becomes Zone0,
  // so leading zeros go but one digit stays. Kind 1 is a hold and shows its target 201 unchanged.
  const Case cases[] = {{4, "03", "Park Recall: Zone3"},
                        {5, "000", "Park Recall: Zone0"},
                        {1, "201", "Hold Recall: 201"}};
  StartConsole();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    m_doc->m_nKind = c.kind;
    m_doc->m_strTarget = c.target;
    // Rows left by the previous case would satisfy the wait in OfferExternalCall before the new
    // call is listed.
    m_windows.view.m_rows.clear();
    const int call = OfferExternalCall();
    ASSERT_GE(call, 0);
    Exchange("answer 200");
    ASSERT_TRUE(Until([&] { return InState(call, LINECALLSTATE_CONNECTED); }));
    Exchange("blind-transfer 200 202");
    ASSERT_TRUE(Until([&] { return CallsInUse().empty(); }));
    // Cleared again because the first offering has left rows, and the wait after the recall must
    // see the recalled call being listed.
    m_windows.view.m_rows.clear();
    Exchange("recall 200");
    int recalled = -1;
    ASSERT_TRUE(Until([&] {
      recalled = OnlyCall();
      return InState(recalled, LINECALLSTATE_OFFERING) && !m_windows.view.m_rows.empty();
    }));
    EXPECT_EQ(Entry(recalled).strReason, c.reason);
    // Ends the recalled call so that the next case starts with an empty call table, which OnlyCall
    // needs to find its call.
    Exchange("answer 200");
    Exchange("hangup 200");
    ASSERT_TRUE(Until([&] { return CallsInUse().empty(); }));
  }
}

// The exchange gives the operator's station a new number: the title shows it, as does the
// option Console finds its line by at the next start.
TEST_F(ConsoleCallsEndToEnd, TheTitleFollowsTheOperatorLinesNewNumber) {
  StartConsole();
  ASSERT_TRUE(m_doc->OnNewDocument());
  ASSERT_EQ(m_doc->GetTitle(), "Harborline Operator - 200");
  Exchange("renumber 200 210");
  ASSERT_TRUE(Until([&] { return Tapi()->m_pLines[0].strAddress == "210"; }));
  EXPECT_EQ(m_doc->GetTitle(), "Harborline Operator - 210");
  // rfind with position 0 tests for a prefix, so the frame title may carry more text after the
  // number.
  EXPECT_EQ(m_doc->m_strFrameTitle.rfind("Harborline Operator - 210", 0), 0u)
      << m_doc->m_strFrameTitle;
  std::string saved;
  // SetUp stored 200 under this option, so reading 210 shows that Console itself wrote the new
  // number back.
  ASSERT_TRUE(win::RegReadString(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Operator Tel", &saved));
  EXPECT_EQ(saved, "210");
}

}  // namespace
