// The line handler as the sink of the link's event handler, with frames from the test exchange:
// the device download registers lines, call events complete the pending requests of both
// parties once, and until the download is done nothing but device records is used.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>
#include <thread>

#include "exchange/test_exchange.h"
#include "link/event_handler.h"
#include "link/io_queue.h"
#include "link/link_state.h"
#include "provider/line_handler.h"
#include "recording_line.h"
#include "testing/loopback_link.h"

namespace {

using namespace std::chrono_literals;
using exchange::Bytes;
using routing_test::Completion;
using routing_test::Completions;
using routing_test::RecordingLinePtr;

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes B(std::initializer_list<int> values) {
  Bytes bytes;
  for (int v : values) bytes.push_back(static_cast<std::uint8_t>(v));
  return bytes;
}

// A device field: one digit per byte, unused bytes 0xFF.
Bytes Dev(std::string_view number) {
  Bytes field;
  for (char c : number) field.push_back(static_cast<std::uint8_t>(c - '0'));
  field.resize(4, 0xFF);
  return field;
}

// Letter, two bytes that are not read, the event's device and the line byte.
Bytes Header(char letter, std::string_view device) {
  return B({letter, 0xFF, 0xFF}) + Dev(device) + B({1});
}
Bytes DeviceRecord(std::string_view number, int type) { return Header('A', number) + B({type}); }
Bytes Initiated(std::string_view device) { return Header('I', device); }
Bytes Connected(std::string_view device, std::string_view other) {
  return Header('E', device) + Dev(other) + B({0});
}

class LineHandlerSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Handler().ResetDeviceTable();
    Handler().SetDeviceIDBase(0);
    Handler().SetCompletionProc(routing_test::RecordCompletion);
    routing_test::ClearCompletions();
    ASSERT_TRUE(m_link.Connect());
    link_test::LoopbackLink::BringUp(false);
    ASSERT_EQ(m_handler.Start(Handler()), 1);
  }

  // The handler leaves its loop once the queue's threads are stopped.
  void TearDown() override {
    m_handler.Stop();
    m_link.Close();
    EXPECT_TRUE(m_handler.Join(3000));
    Handler().ResetDeviceTable();
  }

  static KSPLineHandler& Handler() { return KSPLineHandler::Instance(); }

  void Send(const Bytes& payload) { ASSERT_TRUE(m_exchange.Send(payload)); }

  // A request on line that waits for the exchange.
  static void Pend(const RecordingLinePtr& line, DRV_REQUESTID id) {
    line->m_bArm = true;
    line->m_nStartResult = KSP_STEP_PENDING;
    HDRVCALL hdCall = 0;
    HDRVLINE hdLine = 0;
    ASSERT_EQ(line->LineOpen(0x10 + id, &hdLine, routing_test::IgnoreLineEvent), 0);
    ASSERT_EQ(TSPI_lineMakeCall(id, hdLine, 0x20 + id, &hdCall, u"209", 0, nullptr),
              static_cast<LONG>(id));
  }

  // Waits until the handler has taken every frame sent so far: the record of a new device is
  // the mark.
  void Sync(std::string_view mark) {
    Send(DeviceRecord(mark, exchange::kDigitalStation));
    for (int i = 0; i < 500 && !Handler().FindLineDeviceByNumber(std::string(mark)); ++i) {
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(Handler().FindLineDeviceByNumber(std::string(mark))) << mark;
  }

  link_test::LoopbackLink m_link;
  exchange::TestExchange& m_exchange = m_link.Exchange();
  KSPEventHandler m_handler;
};

TEST_F(LineHandlerSinkTest, BeforeTheDownloadIsDoneOnlyDeviceRecordsAreUsed) {
  const RecordingLinePtr line = routing_test::AddRecordingLine("202", 0);
  Pend(line, 1);
  Send(Initiated("202"));
  Send(DeviceRecord("203", exchange::kAnalogStation));
  Send(DeviceRecord("8001", exchange::kAnalogTrunk));
  Send(DeviceRecord("", 0));
  Send(Connected("202", "203"));
  ASSERT_TRUE(routing_test::WaitForCompletions(1, 5s));
  EXPECT_EQ(Completions(), (std::vector<Completion>{{1, 0}}));
  // The initiated event of the download phase never reached the line.
  EXPECT_EQ(line->Replies(), std::vector<KSPReplyCode>{51});
  ASSERT_TRUE(Handler().FindLineDeviceByNumber("203"));
  EXPECT_EQ(Handler().FindLineDeviceByNumber("8001")->GetTypeCode(), KSP_TYPE_ANALOG_TRUNK);
  EXPECT_EQ(Handler().m_nDownloadRecordCount.load(), 2);
  EXPECT_EQ(line->Status().m_dwOtherTypeCode, KSP_TYPE_ANALOG_STATION);

  // After the download a device record is an added device, announced to TAPI.
  Sync("204");
  EXPECT_EQ(Handler().m_nDownloadRecordCount.load(), 2);
}

TEST_F(LineHandlerSinkTest, ACallEventCompletesThePendingRequestsOfBothPartiesOnce) {
  Send(DeviceRecord("", 0));
  const RecordingLinePtr caller = routing_test::AddRecordingLine("202", 0);
  const RecordingLinePtr called = routing_test::AddRecordingLine("203", 1);
  Pend(caller, 1);
  Pend(called, 2);
  caller->m_continue = [](KSPReplyCode reply) {
    return reply == 50   ? KSP_STEP_KEEP_WAITING
           : reply == 51 ? KSP_STEP_DONE
                         : LINEERR_OPERATIONFAILED;
  };
  Send(Initiated("202"));
  Send(Connected("202", "203"));
  Send(Connected("202", "203"));
  Send(Initiated("203"));
  Sync("250");
  EXPECT_EQ(Completions(), (std::vector<Completion>{{1, 0}, {2, 0}}));
  EXPECT_EQ(caller->Replies(), (std::vector<KSPReplyCode>{50, 51}));
  EXPECT_EQ(called->Replies(), std::vector<KSPReplyCode>{51});
  EXPECT_FALSE(caller->HasPendingOperation());
  EXPECT_FALSE(called->HasPendingOperation());
}

// The held and on-hook events drive the pending request with their own reply codes.
TEST_F(LineHandlerSinkTest, HeldAndOnHookDriveThePendingRequestWithTheirCodes) {
  Send(DeviceRecord("", 0));
  const RecordingLinePtr line = routing_test::AddRecordingLine("202", 0);
  Pend(line, 1);
  line->m_continue = [](KSPReplyCode) { return KSP_STEP_KEEP_WAITING; };
  Send(Header('H', "202") + Dev("203") + B({1}));
  Send(Header('H', "202") + Dev("203") + B({0}));
  Send(Header('N', "202") + Dev("203") + B({0}));
  Sync("251");
  EXPECT_TRUE(Completions().empty());
  EXPECT_EQ(line->Replies(), (std::vector<KSPReplyCode>{53, 52, 57}));
  EXPECT_EQ(line->GetRequestID(), 1u);
}

}  // namespace
