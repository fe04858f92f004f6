// The exchange's answer to a line's call-status query, in-process: which of the line's calls go
// idle, which keep their state and which released call takes the exchange's new leg.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "provider/line_handler.h"
#include "testing/recorder.h"

namespace {

using provider_test::LineMessage;

constexpr int kDigitalStation = 2;
constexpr int kAnalogTrunk = 4;
// The position in this list gives the line handle: 200 is opened as 0x100, 201 as 0x101 and so on
// up to 700 as 0x104. The calls under test are all on 200; the other numbers serve as parties, and
// 700 is the trunk.
const char* const kNumbers[] = {"200", "201", "202", "203", "700"};
constexpr HTAPILINE kLine200 = 0x100;

KSPLineHandler& Handler() { return KSPLineHandler::Instance(); }
KSPTapiLineDevicePtr Line(const std::string& number) {
  return Handler().FindLineDeviceByNumber(number);
}

// The tests use two settings: system 13 at 5.20 as the new exchange and system 5 at 2.10 as the
// older one. They differ in what an answer of zero calls is taken to mean.
KSPSwitchInfo Exchange(int systemID, int major, int minor) {
  KSPSwitchInfo info;
  info.m_nSystemID = systemID;
  info.m_nMajorVersion = major;
  info.m_nMinorVersion = minor;
  return info;
}

// Fills in the decoded record directly, so no bytes are parsed here. The destination is the other
// party as 200 sees it, and the device is the line that the answer is about.
KSPVRXQueryResponseEvent Answer(int calls, int stateCode, const std::string& destination,
                                const std::string& device = "200") {
  KSPVRXQueryResponseEvent event;
  event.m_number.m_strText = device;
  event.m_nSubCode = 'Y';
  event.m_nCalls = calls;
  event.m_nCallState = stateCode;
  event.m_strDestination = destination;
  return event;
}

// One call to create on 200: its other party and the state it is put in.
struct CallSetup {
  const char* party;
  DWORD state;
};

class CallStatusTest : public ::testing::Test {
 protected:
  // The tests call this again for each row of their tables. It starts by resetting the device
  // table, so the lines and calls of the row before are gone without a TearDown in between.
  void SetUp() override {
    Handler().ResetDeviceTable();
    Handler().SetDeviceIDBase(0);
    Handler().SetSwitchInfo(Exchange(13, 5, 20));
    for (HTAPILINE i = 0; i < std::size(kNumbers); ++i) {
      const std::string number = kNumbers[i];
      Handler().AddLineDevice(number, number == "700" ? kAnalogTrunk : kDigitalStation, 1);
      HDRVLINE hdLine = 0;
      ASSERT_EQ(Line(number)->LineOpen(kLine200 + i, &hdLine, provider_test::RecordLineEvent), 0);
    }
  }
  void TearDown() override {
    Handler().ResetDeviceTable();
    Handler().SetSwitchInfo({});
  }

  // Calls on 200 in the given states, then the query that the answer is for.
  std::vector<KSPTapiCallPtr> Prepare(const std::vector<CallSetup>& setups) {
    const KSPTapiLineDevicePtr line = Line("200");
    std::vector<KSPTapiCallPtr> calls;
    for (const CallSetup& setup : setups) {
      KSPTapiCallPtr call = line->MakeNewCall();
      call->Update([&](KSPCallFields& c) { c.m_strOtherParty = setup.party; });
      line->SendNSetCallState(call, setup.state, 0);
      calls.push_back(call);
    }
    // The query is outstanding (sending it would leave a command behind in the queue).
    line->UpdateStatus([&](KSPStationStatus& s) { s.m_bCallStatusQuery = 1; });
    // Making the calls has left messages behind. Emptying both recorders here means that whatever
    // a test finds later was caused by the answer.
    provider_test::TakeCommands();
    provider_test::Clear();
    return calls;
  }

  static DWORD LastInfoMask() {
    DWORD mask = 0;
    for (const LineMessage& m : provider_test::Messages()) {
      if (m.htLine == kLine200 && m.dwMsg == LINE_CALLINFO) mask = static_cast<DWORD>(m.dwParam1);
    }
    return mask;
  }
};

}  // namespace

TEST_F(CallStatusTest, TheAnswerIdlesWhatTheExchangeNoLongerHasAndKeepsTheRest) {
  constexpr DWORD kConnected = LINECALLSTATE_CONNECTED, kIdle = LINECALLSTATE_IDLE,
                  kReleased = LINECALLSTATE_DISCONNECTED, kHeld = LINECALLSTATE_ONHOLD,
                  kTransferHeld = LINECALLSTATE_ONHOLDPENDTRANSFER;
  // With zero calls reported, a new exchange is believed and everything goes idle. An older one is
  // believed only if the line shows no hold: a held or transfer-held call keeps the whole line as
  // it is, the connected call included. With calls reported, the destination decides: for "201" in
  // state 4 the connected call to 201 stays and the released one goes, even if both have party
  // 201. If no call has the reported party, as with "203", all go idle, although the exchange
  // counts two.
  const struct {
    const char* name;
    bool olderExchange;
    std::vector<CallSetup> calls;
    int exchangeCalls, stateCode;
    const char* destination;
    std::vector<DWORD> after;
  } cases[] = {
      {"no call at a new exchange",
       false,
       {{"201", kHeld}, {"202", kConnected}},
       0,
       0,
       "",
       {kIdle, kIdle}},
      {"no call at an older exchange that shows a hold",
       true,
       {{"201", kConnected}, {"202", kHeld}},
       0,
       0,
       "",
       {kConnected, kHeld}},
      {"no call at an older exchange that shows a transfer hold",
       true,
       {{"201", kTransferHeld}, {"202", kConnected}},
       0,
       0,
       "",
       {kTransferHeld, kConnected}},
      {"no call at an older exchange without a hold",
       true,
       {{"201", kConnected}},
       0,
       0,
       "",
       {kIdle}},
      {"a call released at the exchange", false, {{"201", kConnected}}, 1, 8, "201", {kConnected}},
      {"the active party matches, the released call goes",
       false,
       {{"201", kConnected}, {"202", kReleased}},
       1,
       4,
       "201",
       {kConnected, kIdle}},
      {"the released call goes, not the other with its party",
       false,
       {{"201", kConnected}, {"201", kReleased}},
       1,
       4,
       "201",
       {kConnected, kIdle}},
      {"the active party is none of the line's",
       false,
       {{"201", kConnected}, {"202", kHeld}},
       2,
       4,
       "203",
       {kIdle, kIdle}},
      {"a ringback without a transfer hold reuses nothing",
       false,
       {{"202", kReleased}},
       1,
       2,
       "203",
       {kIdle}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // Has to come after SetUp, which sets the new exchange again for each row.
    if (c.olderExchange) Handler().SetSwitchInfo(Exchange(5, 2, 10));
    const std::vector<KSPTapiCallPtr> calls = Prepare(c.calls);
    // The return value 1 means that the answer was taken, also in the rows where no call changes.
    EXPECT_EQ(
        Handler().ProcessDeviceCallStatusEvent(Answer(c.exchangeCalls, c.stateCode, c.destination)),
        1);
    for (std::size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i]->GetCallState(), c.after[i]) << "call " << i;
    }
    // The flag is cleared in each row, whether or not calls went idle, so that the line can ask
    // again.
    EXPECT_EQ(Line("200")->Status().m_bCallStatusQuery, 0);
    // Idling calls while the answer is taken asks no new question.
    EXPECT_TRUE(provider_test::TakeCommands().empty());
  }
}

TEST_F(CallStatusTest, AReleasedCallTakesTheNewLegTheExchangeReports) {
  // The mask holds TAPI's LINECALLINFOSTATE bits for what changed. A trunk adds 0x4000: 0x14300
  // against 0x10300 for the transfer legs, and 0x1C300 against 0x18300 for the offered calls. The
  // direction decides the parties: on a leg ringing out the destination is the called number and
  // the caller is empty, while on an offered call the destination is the caller and 200 is called.
  const struct {
    const char* name;
    std::vector<CallSetup> calls;
    int stateCode;
    const char* destination;
    DWORD state, origin, mask;
    const char* caller;
    const char* called;
    const char* trunk;
  } cases[] = {
      {"transfer leg ringing a station",
       {{"201", LINECALLSTATE_ONHOLDPENDTRANSFER}, {"202", LINECALLSTATE_DISCONNECTED}},
       2,
       "203",
       LINECALLSTATE_RINGBACK,
       LINECALLORIGIN_OUTBOUND,
       0x10300,
       "",
       "203",
       ""},
      {"transfer leg out through a trunk",
       {{"201", LINECALLSTATE_ONHOLDPENDTRANSFER}, {"202", LINECALLSTATE_DISCONNECTED}},
       2,
       "700",
       LINECALLSTATE_RINGBACK,
       LINECALLORIGIN_OUTBOUND,
       0x14300,
       "",
       "700",
       "700"},
      {"a station offering",
       {{"202", LINECALLSTATE_DISCONNECTED}},
       3,
       "203",
       LINECALLSTATE_OFFERING,
       LINECALLORIGIN_INTERNAL,
       0x18300,
       "203",
       "200",
       ""},
      {"a trunk offering",
       {{"202", LINECALLSTATE_DISCONNECTED}},
       3,
       "700",
       LINECALLSTATE_OFFERING,
       LINECALLORIGIN_EXTERNAL,
       0x1C300,
       "700",
       "200",
       "700"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const std::vector<KSPTapiCallPtr> calls = Prepare(c.calls);
    // Each row lists its released call last, and that is the one to be taken over.
    const KSPTapiCallPtr& reused = calls.back();
    // Plants the old caller 202, so that the check below proves it was replaced by the new caller
    // or, on a transfer leg, removed.
    reused->Update([&](KSPCallFields& c) { c.SetParty(KSPCallParty::Caller, "202"); });
    // The count matches the calls on the line: two with a transfer hold and one without.
    Handler().ProcessDeviceCallStatusEvent(Answer(calls.size(), c.stateCode, c.destination));
    EXPECT_EQ(reused->GetCallState(), c.state);
    // A ringing leg has no mode; an offered call is offered in one.
    EXPECT_EQ(reused->GetCallMode(),
              c.state == LINECALLSTATE_OFFERING ? DWORD{LINEOFFERINGMODE_ACTIVE} : 0u);
    EXPECT_EQ(reused->GetOtherParty(), c.destination);
    EXPECT_EQ(reused->Get(&KSPCallFields::m_dwOrigin), c.origin);
    EXPECT_EQ(reused->Get(&KSPCallFields::m_dwReason), DWORD{LINECALLREASON_DIRECT});
    EXPECT_EQ(reused->Snapshot().Party(KSPCallParty::Caller).m_strNumber, c.caller);
    EXPECT_EQ(reused->Snapshot().Party(KSPCallParty::Called).m_strNumber, c.called);
    EXPECT_EQ(reused->Get(&KSPCallFields::m_strTrunk), c.trunk);
    EXPECT_EQ(LastInfoMask(), c.mask);
    // The rest of the line stays as it was.
    if (calls.size() > 1) {
      EXPECT_EQ(calls[0]->GetCallState(), DWORD{LINECALLSTATE_ONHOLDPENDTRANSFER});
    }
  }
}

// Two ways for an answer to be refused with 0: the line has no query outstanding, or the number,
// here 999, belongs to no line. The call at 200 stays connected, although an answer of zero calls
// would otherwise make it idle.
TEST_F(CallStatusTest, AnAnswerWithoutAQueryOrForAnotherLineChangesNothing) {
  const std::vector<KSPTapiCallPtr> calls = Prepare({{"201", LINECALLSTATE_CONNECTED}});
  Line("200")->UpdateStatus([&](KSPStationStatus& s) { s.m_bCallStatusQuery = 0; });
  EXPECT_EQ(Handler().ProcessDeviceCallStatusEvent(Answer(0, 0, "")), 0);
  EXPECT_EQ(Handler().ProcessDeviceCallStatusEvent(Answer(0, 0, "", "999")), 0);
  EXPECT_EQ(calls[0]->GetCallState(), DWORD{LINECALLSTATE_CONNECTED});
  EXPECT_TRUE(provider_test::Messages().empty());
}
