// The test exchange answers the call-status queries from its calls over a loopback link: the
// answer reads back as the link decodes it, and the query after a drop gets its answer, so the
// line may ask again.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "exchange/call_model.h"
#include "link/event_handler.h"
#include "provider/line_handler.h"
#include "testing/loopback_link.h"
#include "testing/recorder.h"

namespace {

using namespace std::chrono_literals;

KSPLineHandler& Handler() { return KSPLineHandler::Instance(); }
// Gives a null pointer until the line exists, which the fixture uses to wait for the lines to be
// added.
KSPTapiLineDevicePtr Line(const std::string& number) {
  return Handler().FindLineDeviceByNumber(number);
}

// Polls up to 300 times with 10 ms between, so about 3 seconds, and looks once more after the last
// sleep. The events cross the link and are handled outside the test's own flow, so their effects
// can't be checked straight after sending.
bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 300; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

// The state of the line's last call, or 0 when it has none. No TAPI call state is 0, so a missing
// call is not mistaken for an idle one.
DWORD StateOf(const std::string& number) {
  const auto calls = Line(number)->Calls().Snapshot();
  return calls.empty() ? 0 : calls.back()->GetCallState();
}

}  // namespace

// Needs no link: the status taken from the model is encoded as an event and parsed again in the
// same thread.
TEST(ExchangeCallStatus, AConsultationReadsBackAsEachPartySeesIt) {
  exchange::TestExchange pbx;
  pbx.SetDevices({{"200", exchange::kDigitalStation},
                  {"201", exchange::kDigitalStation},
                  {"202", exchange::kDigitalStation}});
  exchange::CallModel calls(pbx);
  ASSERT_EQ(calls.Call("201", "200"), "");
  ASSERT_EQ(calls.Answer("200"), "");
  ASSERT_EQ(calls.Consult("200", "202"), "");
  // One consultation seen from each end. 200 has two calls, and the status describes the ringing
  // one to 202, not the held one to 201. 201 still counts as connected to 200 although it is held.
  // 203 is not among the devices and gets zero calls and an empty destination.
  const struct {
    const char* device;
    int calls, stateCode;
    const char* destination;
  } cases[] = {{"200", 2, exchange::kCallStatusRingback, "202"},
               {"201", 1, exchange::kCallStatusConnected, "200"},
               {"202", 1, exchange::kCallStatusOffering, "200"},
               {"203", 0, 0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    const exchange::Bytes payload =
        exchange::DeviceCallStatusEvent(c.device, calls.StatusOf(c.device));
    KSPVRXQueryResponseEvent event;
    ASSERT_EQ(event.Parse(payload.data(), static_cast<int>(payload.size())), 1);
    EXPECT_EQ(event.m_nSubCode, 'Y');
    EXPECT_EQ(event.m_number.m_strText, c.device);
    EXPECT_EQ(event.m_nCalls, c.calls);
    EXPECT_EQ(event.m_nCallState, c.stateCode);
    EXPECT_EQ(event.m_strDestination, c.destination);
  }
  // The consultation given up, 200 is left holding 201.
  ASSERT_EQ(calls.Hangup("200"), "");
  // With the ringing leg gone, the held call is the only one left, so the status now describes it:
  // one call, holding, with 201. 202 has none.
  const exchange::CallStatus holding = calls.StatusOf("200");
  EXPECT_EQ(holding.calls, 1);
  EXPECT_EQ(holding.stateCode, exchange::kCallStatusHolding);
  EXPECT_EQ(holding.destination, "201");
  EXPECT_EQ(calls.StatusOf("202").calls, 0);
}

class CallStatusLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Handler().ResetDeviceTable();
    Handler().SetDeviceIDBase(0);
    KSPSwitchInfo newExchange;
    newExchange.m_nSystemID = 13;
    Handler().SetSwitchInfo(newExchange);
    m_calls.AnswerCallStatusQueries();
    ASSERT_TRUE(m_link.Connect());
    link_test::LoopbackLink::BringUp(false);
    ASSERT_EQ(m_handler.Start(Handler()), 1);
    for (const char* number : {"200", "201"}) {
      ASSERT_TRUE(m_exchange.Send(exchange::DeviceEvent({number, exchange::kDigitalStation})));
    }
    ASSERT_TRUE(m_exchange.Send(exchange::DeviceListEndEvent()));
    // The lines are created from the device events just sent, so opening them has to wait until
    // both can be found.
    ASSERT_TRUE(WaitFor([] { return Line("200") && Line("201"); }));
    // 200 is opened with handle 0x100 and 201 with 0x101. The lines have to be open, because an
    // open line keeps its idle call and that is what leads to the query.
    HTAPILINE htLine = 0x100;
    for (const char* number : {"200", "201"}) {
      HDRVLINE hdLine = 0;
      ASSERT_EQ(Line(number)->LineOpen(htLine++, &hdLine, provider_test::RecordLineEvent), 0);
    }
  }
  // The handler is told to stop and the link is closed before the join, which waits at most 3000
  // ms. The device table is reset only after that, so the handler does not lose its lines while it
  // is still working on them.
  void TearDown() override {
    m_handler.Stop();
    m_link.Close();
    EXPECT_TRUE(m_handler.Join(3000));
    Handler().ResetDeviceTable();
    Handler().SetSwitchInfo({});
  }

  // Those of 200.
  int CallStatusQueries() const {
    int count = 0;
    for (const exchange::Bytes& payload : m_exchange.Received()) {
      // The number is matched as the digit values 2, 0, 0 followed by 0xFF, not as characters. The
      // size is tested first, and the && below keeps the reads of bytes 1 and 9 behind it, so a
      // short payload is skipped without being read past its end.
      const bool of200 = payload.size() > 9 && payload[4] == 2 && payload[5] == 0 &&
                         payload[6] == 0 && payload[7] == 0xFF;
      count += of200 && payload[1] == 'Q' && payload[9] == 'Y' ? 1 : 0;
    }
    return count;
  }

  // The query went out and its answer has been taken.
  void ExpectAnsweredQuery(int count) {
    // The order matters: the flag is also 0 before a query is made, so waiting for it alone could
    // succeed at once. The count is the total since the link came up, not the number for this
    // drop.
    EXPECT_TRUE(WaitFor([&] { return CallStatusQueries() == count; }));
    EXPECT_TRUE(WaitFor([] { return Line("200")->Status().m_bCallStatusQuery == 0; }));
  }

  link_test::LoopbackLink m_link;
  // m_link has to be declared first and m_calls after m_exchange, since members are initialised in
  // the order of declaration and each of these refers to the one before.
  exchange::TestExchange& m_exchange = m_link.Exchange();
  exchange::CallModel m_calls{m_exchange};
  KSPEventHandler m_handler;
};

TEST_F(CallStatusLinkTest, EachDropsQueryIsAnsweredSoTheNextDropAsksAgain) {
  // Queries sent while the fixture brought the lines up are left out by counting from here.
  const int before = CallStatusQueries();
  // The second round is the real check: it gets its query only if the first answer cleared the
  // outstanding flag.
  for (int drop = 1; drop <= 2; ++drop) {
    SCOPED_TRACE(drop);
    ASSERT_EQ(m_calls.Call("201", "200"), "");
    ASSERT_EQ(m_calls.Answer("200"), "");
    ASSERT_TRUE(WaitFor([] { return StateOf("200") == LINECALLSTATE_CONNECTED; }));
    // The station's idle call stays with the open line, so the drop asks for the call status;
    // the exchange has no call at 200 any more.
    ASSERT_EQ(m_calls.Hangup("200"), "");
    ExpectAnsweredQuery(before + drop);
    EXPECT_EQ(StateOf("200"), DWORD{LINECALLSTATE_IDLE});
    // 201 still has its released call at the exchange and must hang up too, so that the next round
    // can call from it again.
    ASSERT_EQ(m_calls.Hangup("201"), "");
    ASSERT_TRUE(WaitFor([] { return StateOf("201") == LINECALLSTATE_IDLE; }));
    // TAPI lets go of the idle calls, as an application does.
    for (const char* number : {"200", "201"}) {
      for (const KSPTapiCallPtr& call : Line(number)->Calls().Snapshot()) {
        // Without this the idle calls would stay on the open lines and pile up from round to
        // round.
        Line(number)->LineCloseCall(call->GetHandle());
      }
    }
  }
}
