// The call events in the line handler, in-process: which call information each handler reports
// changed, how a failed event's reason ends the call, and events that fit no call or no line.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "provider/line_handler.h"
#include "testing/recorder.h"

namespace {

using provider_test::LineMessage;

// Device types that SetUp passes to AddLineDevice: 700 is registered as the analog trunk, the
// other numbers as digital stations.
constexpr int kDigitalStation = 2;
constexpr int kAnalogTrunk = 4;
// The position in this array decides a line's TAPI handle (see HtLineOf), so the numbers must stay
// distinct. A new entry is registered and opened by SetUp without further changes, as a digital
// station.
const char* const kNumbers[] = {"200", "201", "202", "203", "204", "700"};

// The handler is a process-wide singleton, so its device table outlives a test. That is why the
// fixture resets it both before and after.
KSPLineHandler& Handler() { return KSPLineHandler::Instance(); }

// Derives the handle from the array index: "200" gives 0x100, "203" gives 0x103 and "700" gives
// 0x105. An unlisted number gives 0, which no opened line uses. The handle belongs to the number a
// line was opened under, so it still identifies a line that was renumbered afterwards.
HTAPILINE HtLineOf(const std::string& number) {
  for (HTAPILINE i = 0; i < std::size(kNumbers); ++i) {
    if (number == kNumbers[i]) return 0x100 + i;
  }
  return 0;
}

// Sets the text alone; the other members of the device number keep whatever their defaults are.
KSPDeviceNumber Number(const std::string& text) {
  KSPDeviceNumber number;
  number.m_strText = text;
  return number;
}

// The events as the link decodes them.
void Delivered(const std::string& calling, const std::string& alerting, int reason = 4,
               const std::string& forwarding = {}, const std::string& ani = {}) {
  // With the default reason 4 this is a normal delivery. One event concerns two lines: the calling
  // one gets a ringback call and the alerting one an offered call. The handler's result is dropped
  // here, so a test that needs it builds the event itself.
  KSPVRXDeliveredEvent e;
  e.m_number = Number(calling);
  e.m_alerting = Number(alerting);
  e.m_forwarding = Number(forwarding);
  e.m_strANIDigits = ani;
  e.m_nCallReason = reason;
  Handler().ProcessDeliveredEvent(e);
}

// Shared by the connected, held, retrieved and on-hook events. The value matters for held events
// here: 0 holds the call at once, while 1 marks a hold that waits for the next on-hook.
KSPVRXPartyEvent Party(const std::string& device, const std::string& other, int value = 0) {
  KSPVRXPartyEvent e;
  e.m_number = Number(device);
  e.m_other = Number(other);
  e.m_nValue = value;
  return e;
}

void Connected(const std::string& calling, const std::string& answering) {
  Handler().ProcessConnectedEvent(Party(calling, answering));
}

void Initiated(const std::string& device) {
  KSPVRXEvent e;
  e.m_number = Number(device);
  Handler().ProcessInitiatedEvent(e);
}

// Returns the handler's result, which is 0 when the device is unknown. The other party may be left
// out, as when a call is rejected before a destination matters.
int Failed(const std::string& device, int reason, const std::string& other = {}) {
  KSPVRXFailedEvent e;
  e.m_number = Number(device);
  e.m_nReason = reason;
  e.m_other = Number(other);
  return Handler().ProcessFailedEvent(e);
}

// Each test feeds decoded events to the singleton handler and then looks at two things: the calls
// kept by the line devices, and the messages the recorder collected from the line callback. SetUp
// registers and opens every number so that those messages have somewhere to go. Messages are
// matched to lines by the handle given at open, whereas calls are reached through the line's
// current number; the two differ once a line is renumbered.
class CallHandlersTest : public ::testing::Test {
 protected:
  // Table-driven tests also call this directly at the start of a case, so it has to bring back the
  // full starting state by itself: an empty device table, fresh lines, and an empty recorder.
  void SetUp() override {
    Handler().ResetDeviceTable();
    Handler().SetDeviceIDBase(0);
    Handler().SetCompletionProc(provider_test::RecordCompletion);
    for (const char* number : kNumbers) {
      Handler().AddLineDevice(number, std::string(number) == "700" ? kAnalogTrunk : kDigitalStation,
                              1);
      HDRVLINE hdLine = 0;
      // The open supplies both the handle and the callback that later messages carry; HtLineOf
      // must give the same handle here as in MessagesOf, or the recorded messages could not be
      // assigned to a line.
      ASSERT_EQ(Line(number)->LineOpen(HtLineOf(number), &hdLine, provider_test::RecordLineEvent),
                0);
    }
    // Cleared last, so that anything sent while registering and opening the lines is not counted
    // by a test.
    provider_test::Clear();
  }
  void TearDown() override { Handler().ResetDeviceTable(); }

  static KSPTapiLineDevicePtr Line(const std::string& number) {
    return Handler().FindLineDeviceByNumber(number);
  }

  // The messages one line got since the last Clear.
  static std::vector<LineMessage> MessagesOf(const std::string& number) {
    std::vector<LineMessage> mine;
    for (const LineMessage& m : provider_test::Messages()) {
      if (m.htLine == HtLineOf(number)) mine.push_back(m);
    }
    return mine;
  }

  // The last LINE_CALLINFO mask of a line, 0 when it got none.
  static DWORD LastMask(const std::string& number) {
    DWORD mask = 0;
    for (const LineMessage& m : MessagesOf(number)) {
      // Later masks overwrite earlier ones. When a case sends several events, the result therefore
      // describes the final LINE_CALLINFO and not the union of all of them.
      if (m.dwMsg == LINE_CALLINFO) mask = static_cast<DWORD>(m.dwParam1);
    }
    return mask;
  }

  static int Count(const std::string& number, DWORD message) {
    int count = 0;
    for (const LineMessage& m : MessagesOf(number)) count += m.dwMsg == message ? 1 : 0;
    return count;
  }

  // The line's first call's state and mode.
  static std::pair<DWORD, DWORD> StateOf(const std::string& number, std::size_t index = 0) {
    const auto calls = Line(number)->Calls().Snapshot();
    // A missing call gives state 0, which differs from LINECALLSTATE_IDLE (1). A test can thus
    // tell a call that has gone from one that is still listed as idle.
    if (index >= calls.size()) return {0, 0};
    return {calls[index]->GetCallState(), calls[index]->GetCallMode()};
  }
};

}  // namespace

// The masks are compared for equality, so a case fails on an extra bit as well as on a missing
// one. A handler that starts to change another field needs its row updated.
TEST_F(CallHandlersTest, EachHandlerReportsTheFieldsItChanged) {
  constexpr DWORD kOrigin = LINECALLINFOSTATE_ORIGIN, kReason = LINECALLINFOSTATE_REASON,
                  kTrunk = LINECALLINFOSTATE_TRUNK, kCaller = LINECALLINFOSTATE_CALLERID,
                  kCalled = LINECALLINFOSTATE_CALLEDID, kConnected = LINECALLINFOSTATE_CONNECTEDID,
                  kRedirection = LINECALLINFOSTATE_REDIRECTIONID,
                  kRedirecting = LINECALLINFOSTATE_REDIRECTINGID;
  const struct {
    const char* name;
    std::function<void()> events;
    const char* line;
    DWORD state;
    DWORD mask;
  } cases[] = {
      {"ringback at the caller", [] { Delivered("201", "200"); }, "201", LINECALLSTATE_RINGBACK,
       kConnected | kReason | kOrigin | kCalled},
      {"internal offering", [] { Delivered("201", "200"); }, "200", LINECALLSTATE_OFFERING,
       kConnected | kCaller | kCalled | kOrigin},
      {"external offering", [] { Delivered("700", "200", 4, {}, "5550123"); }, "200",
       LINECALLSTATE_OFFERING, kConnected | kCaller | kCalled | kOrigin | kTrunk},
      {"forwarded offering", [] { Delivered("201", "200", 6, "202"); }, "200",
       LINECALLSTATE_OFFERING,
       kConnected | kReason | kRedirection | kRedirecting | kCaller | kCalled | kOrigin},
      {"forwarded ringback", [] { Delivered("201", "200", 6, "202"); }, "201",
       LINECALLSTATE_RINGBACK,
       kConnected | kReason | kOrigin | kCalled | kRedirection | kRedirecting},
      {"answered",
       [] {
         // The delivered event already gave 200 its call with caller, called party and origin, so
         // answering changes the connected party alone. In the next row the call is created by the
         // connected event, and the mask carries those fields too.
         Delivered("201", "200");
         Connected("201", "200");
       },
       "200", LINECALLSTATE_CONNECTED, kConnected},
      {"answered, a new call for the answering party", [] { Connected("201", "200"); }, "200",
       LINECALLSTATE_CONNECTED, kCaller | kCalled | kReason | kOrigin | kConnected},
      {"recall of a held call",
       [] {
         Delivered("201", "200");
         Connected("201", "200");
         // The recall needs a held call to return to. With it in place, reason 9 reuses that call,
         // and just the redirecting party and the reason are reported as changed.
         Handler().ProcessHeldEvent(Party("200", "201", 0));
         Delivered("201", "200", 9);
       },
       "200", LINECALLSTATE_OFFERING, kRedirecting | kReason},
      {"seized trunk",
       [] {
         // The initiated event gives 200 a call without a destination. The network-reached event
         // then supplies the trunk (700) and the dialled digits, which is where the trunk and
         // called-party bits come from.
         Initiated("200");
         KSPVRXDivertedEvent e;
         e.m_number = Number("200");
         e.m_second = Number("700");
         e.m_strDigits = "5550123";
         Handler().ProcessNetworkReachedEvent(e);
       },
       "200", LINECALLSTATE_CONNECTED, kConnected | kTrunk | kReason | kOrigin | kCalled},
      {"busy party",
       [] {
         // The busy event needs a dialled call to act on, so the station goes off first with an
         // initiated event.
         Initiated("200");
         KSPVRXBusyEvent e;
         e.m_number = Number("200");
         e.m_second = Number("202");
         Handler().ProcessBusyEvent(e);
       },
       "200", LINECALLSTATE_BUSY, kConnected | kCalled | kOrigin},
      {"callback offered",
       [] {
         // No earlier event is needed: the callback event itself makes the offered call on 200.
         KSPVRXCallbackEvent e;
         e.m_number = Number("200");
         e.m_other = Number("202");
         Handler().ProcessCallbackEvent(e);
       },
       "200", LINECALLSTATE_OFFERING, kConnected | kReason | kOrigin},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts every row with new lines and an empty recorder; otherwise StateOf would return the
    // first call of an earlier row.
    SetUp();
    // The events run after SetUp, which is why the rows store functions rather than being executed
    // while the table is built.
    c.events();
    EXPECT_EQ(StateOf(c.line).first, c.state);
    EXPECT_EQ(LastMask(c.line), c.mask);
  }
}

TEST_F(CallHandlersTest, ACallWaitingIsCampedOnAndAHeldCallRecallsWithoutANewCall) {
  Delivered("201", "200");
  Connected("201", "200");
  // 200 is already talking to 201, so this second caller waits behind a connected call, which is
  // what makes the reason CAMPEDON.
  Delivered("202", "200");
  // The snapshot keeps pointers to the calls themselves. After the recall below, calls[0] shows
  // whether that same call object went back to offering.
  const auto calls = Line("200")->Calls().Snapshot();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1]->Get(&KSPCallFields::m_dwReason), DWORD{LINECALLREASON_CAMPEDON});

  // The held party rings the holding station again: the same call, reason REMINDER.
  Handler().ProcessHeldEvent(Party("200", "201", 0));
  // Drops the announcements of the first two calls, so the zero count of LINE_NEWCALL refers to
  // the recall alone.
  provider_test::Clear();
  Delivered("201", "200", 9);
  EXPECT_EQ(Count("200", LINE_NEWCALL), 0);
  EXPECT_EQ(calls[0]->GetCallState(), DWORD{LINECALLSTATE_OFFERING});
  EXPECT_EQ(calls[0]->Get(&KSPCallFields::m_dwReason), DWORD{LINECALLREASON_REMINDER});
}

// A failed event either ends the dialled call, leaves it disconnected or busy with a mode that
// tells why, or puts it in dial tone. Reason 6 is the one row that also takes the line out of
// service.
TEST_F(CallHandlersTest, AFailedEventEndsTheDialledCallByItsReason) {
  const struct {
    int reason;
    DWORD state;  // of the dialled call afterwards (0: it is gone)
    DWORD mode;
    bool inService;
  } cases[] = {
      {0, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_BADADDRESS, true},
      {1, LINECALLSTATE_IDLE, 0, true},
      {2, LINECALLSTATE_BUSY, LINEBUSYMODE_STATION, true},
      {3, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_DONOTDISTURB, true},
      {4, LINECALLSTATE_DIALTONE, LINEDIALTONEMODE_INTERNAL, true},
      {5, LINECALLSTATE_IDLE, 0, true},
      {6, LINECALLSTATE_IDLE, 0, false},
      {7, LINECALLSTATE_DIALTONE, LINEDIALTONEMODE_INTERNAL, true},
      {8, LINECALLSTATE_IDLE, 0, true},
      {16, LINECALLSTATE_IDLE, 0, true},
      {17, LINECALLSTATE_DIALTONE, LINEDIALTONEMODE_INTERNAL, true},
      {-1, LINECALLSTATE_DIALTONE, LINEDIALTONEMODE_INTERNAL, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    SetUp();
    Initiated("200");
    Failed("200", c.reason, "202");
    const auto [state, mode] = StateOf("200");
    EXPECT_EQ(state, c.state);
    EXPECT_EQ(mode, c.mode);
    // The flag is an integer, so it is compared with 1 before being matched with the expected
    // bool.
    EXPECT_EQ(Line("200")->Status().m_bInService == 1, c.inService);
  }
  // The rejected and the dropped-at-once calls went through DISCONNECTED on the way.
  SetUp();
  Initiated("200");
  provider_test::Clear();
  Failed("200", 1);
  const auto messages = MessagesOf("200");
  // The table above sees just the final state. The recorder shows the way there: reason 1 sends
  // DISCONNECTED with mode REJECT first and IDLE second, so an application can learn why the call
  // ended.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].dwParam1, DWORD_PTR{LINECALLSTATE_DISCONNECTED});
  EXPECT_EQ(messages[0].dwParam2, DWORD_PTR{LINEDISCONNECTMODE_REJECT});
  EXPECT_EQ(messages[1].dwParam1, DWORD_PTR{LINECALLSTATE_IDLE});
}

// Reasons 12 and 15 fall back to 4, the normal delivery. Reasons 3 and 16 keep their number but
// get the text "Unknown", so the number and the text have to be checked separately.
TEST_F(CallHandlersTest, DeliveredReasonsMapToTheFiveKindsOrNormal) {
  const struct {
    int reason;
    int mapped;
    const char* text;
  } cases[] = {{3, 3, "Unknown"},
               {4, 4, "Normal Delivered"},
               {5, 5, "Delivered by Forward All"},
               {8, 8, "TRAF Recall Delivered"},
               {9, 9, "Hold Recall Delivered"},
               {12, 4, "Normal Delivered"},
               {15, 4, "Normal Delivered"},
               {16, 16, "Unknown"}};
  for (const auto& c : cases) {
    // Starts as null so that a mapping which leaves the text unset fails the comparison below.
    const char* text = nullptr;
    EXPECT_EQ(KSPMapDeliveredReason(c.reason, &text), c.mapped) << c.reason;
    EXPECT_STREQ(text, c.text) << c.reason;
  }
}

TEST_F(CallHandlersTest, EventsThatFitNoCallOrNoLineChangeNothing) {
  // Unknown devices and parties: nothing for any line.
  Delivered("990", "991");
  Connected("990", "991");
  Handler().ProcessOnHookEvent(Party("990", "991"));
  // Here the station exists but has no call with 991, a different miss from the unknown device 990
  // above.
  Handler().ProcessHeldEvent(Party("200", "991", 1));
  Handler().ProcessRetrievedEvent(Party("200", "991"));
  EXPECT_EQ(Failed("990", 0), 0);
  KSPVRXTransferEvent transfer;
  transfer.m_number = Number("990");
  Handler().ProcessTransferEvent(transfer);
  // An event without a device number must also find no line.
  Handler().ProcessConferenceEvent(KSPVRXEvent{});
  EXPECT_TRUE(provider_test::Messages().empty());
  for (const char* number : kNumbers) EXPECT_EQ(Line(number)->GetCallCount(), 0) << number;

  // An on-hook twice: the second finds the call idle already and sends nothing more.
  Delivered("201", "200");
  Connected("201", "200");
  Handler().ProcessOnHookEvent(Party("200", "201"));
  Handler().ProcessOnHookEvent(Party("200", "201"));
  EXPECT_EQ(StateOf("200").first, DWORD{LINECALLSTATE_IDLE});
  // The party that did not hang up stays DISCONNECTED; the station that went on-hook is already
  // IDLE.
  EXPECT_EQ(StateOf("201").first, DWORD{LINECALLSTATE_DISCONNECTED});
  // One message each for offering, connected and idle. A fourth would mean that the repeated
  // on-hook reported the idle state again.
  EXPECT_EQ(Count("200", LINE_CALLSTATE), 3);
}

// Events can arrive out of order. The connected event creates the calls for both parties, and the
// delivered event must then recognise them by their parties instead of adding new ones.
TEST_F(CallHandlersTest, AConnectedEventBeforeItsDeliveredEventStillGivesBothPartiesACall) {
  Connected("201", "200");
  EXPECT_EQ(StateOf("200").first, DWORD{LINECALLSTATE_CONNECTED});
  EXPECT_EQ(StateOf("201").first, DWORD{LINECALLSTATE_CONNECTED});
  // The late delivered event does not make second calls.
  Delivered("201", "200");
  EXPECT_EQ(Line("200")->GetCallCount(), 1);
  EXPECT_EQ(Line("201")->GetCallCount(), 1);
}

TEST_F(CallHandlersTest, AnOutOfServiceLineGetsNoOfferingButTheCallerStillRings) {
  // Sets the flag directly, without an event, so that the line keeps its place in the device table
  // and is still found by number.
  Line("200")->UpdateStatus([&](KSPStationStatus& s) { s.m_bInService = 0; });
  EXPECT_EQ(
      [] {
        // Built by hand because Delivered drops the handler's result. That result is 0 here even
        // though the caller's line does get its ringback call.
        KSPVRXDeliveredEvent e;
        e.m_number = Number("201");
        e.m_alerting = Number("200");
        e.m_nCallReason = 4;
        return Handler().ProcessDeliveredEvent(e);
      }(),
      0);
  EXPECT_EQ(Line("200")->GetCallCount(), 0);
  EXPECT_EQ(StateOf("201").first, DWORD{LINECALLSTATE_RINGBACK});
}

TEST_F(CallHandlersTest, ATransferBeforeItsDeliveredEventIsKeptForLater) {
  Delivered("201", "200");
  Connected("201", "200");
  Handler().ProcessHeldEvent(Party("200", "201", 0));
  KSPVRXTransferEvent transfer;
  // Names the held party 201 and the destination 202, but 200 has no call with 202 at this point.
  // KSP_TRANSFER_KEEP tells the caller to keep the event, and the held call stays as it was.
  transfer.m_number = Number("200");
  transfer.m_held = Number("201");
  transfer.m_activeDestination = Number("202");
  // The consultation call does not exist yet: nothing of the transfer happens now.
  EXPECT_EQ(Handler().ProcessTransferEvent(transfer), KSP_TRANSFER_KEEP);
  EXPECT_EQ(StateOf("200").first, DWORD{LINECALLSTATE_ONHOLDPENDTRANSFER});
}

TEST_F(CallHandlersTest, AConferenceJoinsTheConnectedAndHeldCallsButNotAnOfferingOne) {
  // 200 holds 201, talks to 202 and has 700 ringing.
  Delivered("201", "200");
  Connected("201", "200");
  Handler().ProcessHeldEvent(Party("200", "201", 0));
  Delivered("200", "202");
  Connected("200", "202");
  Delivered("700", "200");
  provider_test::Clear();
  KSPVRXEvent conference;
  conference.m_number = Number("200");
  EXPECT_EQ(Handler().ProcessConferenceEvent(conference), 1);
  // The members are the calls with 201 and 202. The conference call itself is not counted; it is a
  // further call on the line, found under the party number KSP_CONFERENCE_CALL_PARTY.
  EXPECT_EQ(Line("200")->CountConferencedCalls(), 2);
  const KSPTapiCallPtr master = Line("200")->FindCallByNumber(KSP_CONFERENCE_CALL_PARTY);
  ASSERT_TRUE(master);
  EXPECT_EQ(master->GetCallState(), DWORD{LINECALLSTATE_CONNECTED});
  EXPECT_EQ(master->Get(&KSPCallFields::m_dwOrigin), DWORD{LINECALLORIGIN_CONFERENCE});
  // The offering trunk call is no member.
  EXPECT_EQ(Line("200")->FindCallByNumber("700")->GetCallState(), DWORD{LINECALLSTATE_OFFERING});
  // 201 was the held party, so joining the conference must bring its own call back to active mode.
  EXPECT_EQ(StateOf("201"),
            (std::pair<DWORD, DWORD>{LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE}));
}

TEST_F(CallHandlersTest, AGroupTransferRelabelsTheCallerForEveryRingingMember) {
  Delivered("201", "200");
  Connected("201", "200");
  Handler().ProcessHeldEvent(Party("200", "201", 0));
  // 200 now has four calls: the held one with 201 and three ringing ones, one per group member.
  for (const char* member : {"202", "203", "204"}) Delivered("200", member);
  ASSERT_EQ(Line("200")->CountRingbackCalls(), 3);
  // Neither the held party nor a destination is given, so the handler has to take both from the
  // calls on 200's line.
  KSPVRXTransferEvent transfer;
  transfer.m_number = Number("200");
  EXPECT_EQ(Handler().ProcessTransferEvent(transfer), 1);

  // The caller rings all three, each a call of its own, all transferred by 200.
  const auto calls = Line("201")->Calls().Snapshot();
  // The caller had one call before the transfer and now has one per ringing member, in the order
  // in which the members were rung.
  ASSERT_EQ(calls.size(), 3u);
  const std::string members[] = {"202", "203", "204"};
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(calls[i]->GetOtherParty(), members[i]);
    EXPECT_EQ(calls[i]->GetCallState(), DWORD{LINECALLSTATE_RINGBACK});
    EXPECT_EQ(calls[i]->Get(&KSPCallFields::m_dwReason), DWORD{LINECALLREASON_TRANSFER});
    EXPECT_EQ(calls[i]->Snapshot().Party(KSPCallParty::Redirecting).m_strNumber, "200");
  }
  // Each member's offered call is now from the caller, and the transferring line is done.
  for (const char* member : {"202", "203", "204"}) {
    // The offered call is looked up by 201, not 200: the member's call must have taken over the
    // original caller as its other party.
    const KSPTapiCallPtr offered = Line(member)->FindCallByNumber("201");
    ASSERT_TRUE(offered) << member;
    EXPECT_EQ(offered->GetCallState(), DWORD{LINECALLSTATE_OFFERING});
  }
  for (const KSPTapiCallPtr& call : Line("200")->Calls().Snapshot()) {
    EXPECT_EQ(call->GetCallState(), DWORD{LINECALLSTATE_IDLE});
  }
}

TEST_F(CallHandlersTest, AnSHoldCompletesOnTheNextOnHookUnlessTheCallIsNoLongerConnected) {
  Delivered("201", "200");
  Connected("201", "200");
  // Value 1 only pends the hold. The holding station still shows its call as connected, while the
  // held party's mode already changes to ACTIVEHELD.
  Handler().ProcessHeldEvent(Party("200", "201", 1));
  EXPECT_EQ(StateOf("200").first, DWORD{LINECALLSTATE_CONNECTED});
  EXPECT_EQ(StateOf("201").second, DWORD{LINECONNECTEDMODE_ACTIVEHELD});
  // With a hold pending, going on-hook completes the hold instead of ending the call. The
  // station's call becomes ONHOLD and the party on the other side stays connected.
  Handler().ProcessOnHookEvent(Party("200", "200"));
  EXPECT_EQ(StateOf("200").first, DWORD{LINECALLSTATE_ONHOLD});
  EXPECT_EQ(StateOf("201").first, DWORD{LINECALLSTATE_CONNECTED});

  // Pended again on a call that is held by then: the check leaves the flag for later.
  const KSPTapiLineDevicePtr line = Line("200");
  // Restores the pending flag and number by hand. The call with 201 is ONHOLD by now, so
  // CheckPendedHeldCall finds no connected call to hold and must keep the flag at 1.
  line->UpdateStatus([&](KSPStationStatus& s) {
    s.m_bPendedSHold = 1;
    s.m_strPendedSHoldNumber = "201";
  });
  line->CheckPendedHeldCall();
  EXPECT_EQ(line->Status().m_bPendedSHold, 1);
}

TEST_F(CallHandlersTest, ARedirectReachesAnOfferedCallOnlyWhileTheTargetExpectsIt) {
  for (const int expecting : {0, 1}) {
    SCOPED_TRACE(expecting);
    SetUp();
    // 201 rings 200 with its own caller number; the redirect rings 203 for it too.
    Delivered("201", "200", 4, {}, "7001");
    // 203's call is offered with 201 as its caller, while 200's call has 7001 from the ANI digits.
    // The different numbers show below whether the redirect passed the caller on.
    Delivered("201", "203");
    Line("203")->UpdateStatus([&](KSPStationStatus& s) { s.m_bRedirectInProgress = expecting; });
    KSPVRXDivertedEvent redirect;
    redirect.m_number = Number("200");
    redirect.m_second = Number("203");
    redirect.m_third = Number("201");
    redirect.m_nReason = 0;
    // The result is 1 and 200's call ends in both rounds; the flag on the target decides only if
    // the caller number is carried over. With 0 the offered call keeps 201, with 1 it takes 7001.
    EXPECT_EQ(Handler().ProcessDivertedEvent(redirect), 1);
    EXPECT_EQ(StateOf("200").first, DWORD{LINECALLSTATE_IDLE});
    const KSPTapiCallPtr offered = Line("203")->FindCallByState(LINECALLSTATE_OFFERING);
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->Snapshot().Party(KSPCallParty::Caller).m_strNumber,
              expecting ? "7001" : "201");
  }
}

TEST_F(CallHandlersTest, TheSecondRecallOfATrunkCallToTheOperatorRingsAsACallOfItsOwn) {
  const KSPTapiLineDevicePtr trunk = Line("700");
  // Builds the ringing trunk call without events: the other party is set, the call is added to the
  // line, and then the state is sent.
  const auto ringing = std::make_shared<KSPTapiCall>();
  ringing->Update([&](KSPCallFields& c) { c.m_strOtherParty = "202"; });
  trunk->AddCall(ringing);
  trunk->SendNSetCallState(ringing, LINECALLSTATE_RINGBACK, 0);
  std::vector<std::string> numbers;
  // The first recall reports the party that was ringing, 202, in the list and tags the existing
  // call as a recall to the operator.
  EXPECT_EQ(trunk->UpdateRecall2OperatorOnTrunk("200", numbers), 1);
  EXPECT_EQ(numbers, std::vector<std::string>{"202"});
  EXPECT_EQ(ringing->Get(&KSPCallFields::m_strTag), KSP_LABEL_RECALL_TO_OPERATOR);
  numbers.clear();
  // The second recall returns 0 and no numbers, yet the trunk ends up with two ringback calls. The
  // first one still belongs to operator 200, so the recall to 201 did not overwrite it.
  EXPECT_EQ(trunk->UpdateRecall2OperatorOnTrunk("201", numbers), 0);
  EXPECT_TRUE(numbers.empty());
  EXPECT_EQ(trunk->CountRingbackCalls(), 2);
  EXPECT_EQ(ringing->GetOtherParty(), "200");
}

TEST_F(CallHandlersTest, ADeletedDeviceNumberTakesTheLineOutOfServiceOnce) {
  Delivered("201", "200");
  // The new number is left unset, which the handler takes as a deletion; with a new number the
  // same event renumbers the line.
  KSPVRXDeviceModifiedEvent deleted;
  deleted.m_number = Number("200");
  EXPECT_EQ(Handler().ProcessDeviceModifiedEvent(deleted), 1);
  EXPECT_EQ(Line("200")->Status().m_bInService, 0);
  EXPECT_EQ(StateOf("200").first, DWORD{LINECALLSTATE_IDLE});
  EXPECT_EQ(Count("200", LINE_LINEDEVSTATE), 1);
  // Removed again: already out of service, nothing more is sent.
  KSPVRXEvent removed;
  removed.m_number = Number("200");
  // Goes through a different handler than the deletion above, so both must check the service flag
  // before they report a change.
  Handler().ProcessDeviceRemovedEvent(removed);
  EXPECT_EQ(Count("200", LINE_LINEDEVSTATE), 1);
}

// Returns 1 when a line with the device number was found and changed, and 0 when there is none.
int Modified(const std::string& device, const std::string& newNumber) {
  KSPVRXDeviceModifiedEvent e;
  e.m_number = Number(device);
  e.m_newNumber = Number(newNumber);
  return Handler().ProcessDeviceModifiedEvent(e);
}

TEST_F(CallHandlersTest, ARenumberedLineIsFoundByItsNewNumberOnly) {
  // An indexed number and one past the index take different paths through the finds.
  for (const std::string newNumber : {"250", "12345"}) {
    SCOPED_TRACE(newNumber);
    SetUp();
    // Keeps the line itself, so the lookup by the new number can be checked to return the same
    // object and not a replacement.
    const KSPTapiLineDevicePtr line = Line("203");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(Modified("203", newNumber), 1);
    EXPECT_EQ(Line(newNumber), line);
    EXPECT_EQ(Line("203"), nullptr);
    EXPECT_EQ(line->GetDeviceNumber(), newNumber);
    EXPECT_EQ(line->GetLineName(), "VRX Line " + newNumber);
    // Still asks for "203": the messages carry the handle from the open, which renumbering does
    // not change. The address change has to come before the line change.
    const std::vector<LineMessage> sent = MessagesOf("203");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].dwMsg, DWORD{LINE_ADDRESSSTATE});
    EXPECT_EQ(sent[0].dwParam2, DWORD_PTR{LINEADDRESSSTATE_CAPSCHANGE});
    EXPECT_EQ(sent[1].dwMsg, DWORD{LINE_LINEDEVSTATE});
    EXPECT_EQ(sent[1].dwParam1, DWORD_PTR{LINEDEVSTATE_CAPSCHANGE});

    // Events for the old number no longer reach the line; the new number's do.
    provider_test::Clear();
    EXPECT_EQ(Modified("203", "260"), 0);
    // For an existing line this would be a deletion. The old number must match nothing, and the
    // service flag checked below proves that the renumbered line was left alone.
    EXPECT_EQ(Modified("203", ""), 0);
    Delivered("201", "203");
    EXPECT_TRUE(MessagesOf("203").empty());
    EXPECT_EQ(line->GetDeviceNumber(), newNumber);
    EXPECT_EQ(line->Status().m_bInService, 1);
    Delivered("201", newNumber);
    // Counted under the old number's handle, although the call was delivered to the new number.
    EXPECT_EQ(Count("203", LINE_NEWCALL), 1);
    TearDown();
  }
}

namespace {

// A telephony service that never writes its call handle for LINE_NEWCALL.
std::vector<DWORD> gUnansweredMessages;
// For LINE_NEWCALL, TAPI is expected to write its call handle to the address in the second
// parameter. This callback just records the message, so the provider sees no handle. The record is
// global because a plain function pointer cannot carry state.
void NeverWritesTheHandle(HTAPILINE, HTAPICALL, DWORD message, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  gUnansweredMessages.push_back(message);
}

}  // namespace

TEST_F(CallHandlersTest, AnAnnouncementTapiNeverAnswersIsRepeatedABoundedNumberOfTimes) {
  const KSPTapiLineDevicePtr line = Line("201");
  // SetUp opened the line with the recorder's callback, so it is closed and opened again under the
  // same handle with the silent one.
  line->LineClose();
  HDRVLINE hdLine = 0;
  ASSERT_EQ(line->LineOpen(HtLineOf("201"), &hdLine, NeverWritesTheHandle), 0);
  gUnansweredMessages.clear();
  line->CreateTransferredCall("200", {}, "202", LINECALLSTATE_RINGBACK);
  int announcements = 0;
  for (const DWORD message : gUnansweredMessages) announcements += message == LINE_NEWCALL ? 1 : 0;
  // The limit is ten announcements in total for one call. A change to the provider's retry limit
  // has to be matched here.
  EXPECT_EQ(announcements, 10);
  // The call is kept and reported all the same.
  EXPECT_EQ(StateOf("201").first, DWORD{LINECALLSTATE_RINGBACK});
  EXPECT_EQ(gUnansweredMessages.back(), DWORD{LINE_CALLINFO});
}

TEST_F(CallHandlersTest, WhenTheMasterOfAConferenceOfFourLeavesTheFirstStationHostsTheOthers) {
  Delivered("201", "200");
  Connected("201", "200");
  Handler().ProcessHeldEvent(Party("200", "201", 0));
  Delivered("200", "202");
  Connected("200", "202");
  KSPVRXEvent conference;
  conference.m_number = Number("200");
  Handler().ProcessConferenceEvent(conference);
  Delivered("200", "203");
  Connected("200", "203");
  // The second conference event adds 203 to the existing conference, which raises the member count
  // from two to three.
  Handler().ProcessConferenceEvent(conference);
  ASSERT_EQ(Line("200")->CountConferencedCalls(), 3);

  // The master leaves while three members remain. 201, the first to have joined, takes over: its
  // line gets the conference call and a conferenced call for each of the other two.
  Handler().ProcessOnHookEvent(Party("200", "200"));
  const KSPTapiLineDevicePtr master = Line("201");
  const KSPTapiCallPtr hosted = master->FindCallByNumber(KSP_CONFERENCE_CALL_PARTY);
  ASSERT_TRUE(hosted);
  EXPECT_EQ(hosted->GetCallState(), DWORD{LINECALLSTATE_CONNECTED});
  for (const char* member : {"202", "203"}) {
    SCOPED_TRACE(member);
    const KSPTapiCallPtr copy = master->FindCallByNumber(member);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetCallState(), DWORD{LINECALLSTATE_CONFERENCED});
    // Each member's own call now names the new master.
    const KSPTapiCallPtr own = Line(member)->FindCallByState(LINECALLSTATE_CONNECTED);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->GetOtherParty(), "201");
  }
  // The call with the old master is over: idle, and no longer found by its party.
  EXPECT_EQ(master->FindCallByNumber("200"), nullptr);
  // The old call is still on the line, but the search by party passes over it, so it has to be
  // fetched by its idle state.
  const KSPTapiCallPtr over = master->FindCallByState(LINECALLSTATE_IDLE);
  ASSERT_TRUE(over);
  EXPECT_EQ(over->GetOtherParty(), "200");
}
