// The event handler thread on a real link: frames from the test exchange through the reader
// thread and the input queue to the sink, the download phase, the length filter and the stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event_frames.h"
#include "exchange/test_exchange.h"
#include "link/event_handler.h"
#include "link/io_queue.h"
#include "link/link_state.h"
#include "link/start_events.h"
#include "recording_sink.h"
#include "testing/loopback_link.h"
#include "win/debug.h"

namespace {

using namespace event_frames;
using namespace std::chrono_literals;
using event_handler_test::RecordingSink;
using exchange::TestExchange;

using Calls = std::vector<std::string>;

// The link as the supervisor brings it up, with the event handler reading from it.
class LinkedHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_link.Connect());
    link_test::LoopbackLink::BringUp(false);
    ASSERT_EQ(m_handler.Start(m_sink), 1);
  }

  // The handler leaves its loop once the queue's threads are stopped.
  void TearDown() override {
    m_handler.Stop();
    m_link.Close();
    EXPECT_TRUE(m_handler.Join(3000));
  }

  void Send(const Bytes& payload) {
    ASSERT_TRUE(m_exchange.Send(exchange::Bytes(payload.begin(), payload.end())));
  }

  static Bytes Delivered(const char* calling) {
    return Header('D', calling) + Dev("202") + Dev("") + B({0, 0, 0, 0, 4, 0});
  }
  static Bytes Device(const char* number, int type) { return Header('A', number) + B({type}); }

  static std::string DeliveredCall(const char* calling) {
    return std::string("ProcessDeliveredEvent('") + calling + "', alerting='202', callReason=4)";
  }

  link_test::LoopbackLink m_link;
  TestExchange& m_exchange = m_link.Exchange();
  RecordingSink m_sink;
  KSPEventHandler m_handler;
};

// Before the end of the device list only device records count; events are dropped. The record
// of device type 0 ends the download, and the next event is dispatched.
TEST_F(LinkedHandler, HandlesOnlyDeviceRecordsUntilTheDownloadIsDone) {
  win::DebugCapture debug;
  Send(Delivered("201"));
  Send(Device("201", 1));
  Send(Device("", 1));
  Send(Put(Query('D', 10), 9, B({1})));
  Send(Device("0205", 2));
  Send(Device("", 0));
  Send(Delivered("203"));
  ASSERT_TRUE(m_sink.WaitForCalls(5)) << ::testing::PrintToString(m_sink.Calls());
  EXPECT_EQ(m_sink.Calls(), (Calls{"AddLineDevice('201', 1, 3)", "IncrementDownloadRecordCount()",
                                   "AddLineDevice('0205', 2, 3)", "IncrementDownloadRecordCount()",
                                   DeliveredCall("203")}));
  EXPECT_EQ(gbDownloadDone.load(), 1);
  EXPECT_TRUE(gEventDeviceListDone.IsSet());
  EXPECT_TRUE(debug.Contains(">>> Device Download Completed"));

  // A lost link clears the flag: from then on device records are download records again.
  gbDownloadDone.store(0);
  Send(Delivered("204"));
  Send(Device("260", 4));
  ASSERT_TRUE(m_sink.WaitForCalls(7));
  const Calls calls = m_sink.Calls();
  EXPECT_EQ(Calls(calls.begin() + 5, calls.end()),
            (Calls{"AddLineDevice('260', 4, 3)", "IncrementDownloadRecordCount()"}));
}

TEST_F(LinkedHandler, RefusesPayloadsShorterThanEightBytes) {
  gbDownloadDone.store(1);
  win::DebugCapture debug;
  const Bytes header = Header('I');
  Send(Bytes(header.begin(), header.begin() + 7));
  Send(Header('I', "202"));
  ASSERT_TRUE(m_sink.WaitForCalls(1));
  EXPECT_EQ(m_sink.Calls(), Calls{"ProcessInitiatedEvent('202')"});
  EXPECT_TRUE(
      debug.Contains(">>> ERROR REPORT : the Message Length[7] is less than the minimum "
                     "length or too big. This Event will be ignored!!!"))
      << debug.Text();
}

// The thread leaves its loop once the running flag is clear and the queue's read returns.
TEST_F(LinkedHandler, EndsWhenStoppedAndTheQueueIsKilled) {
  win::DebugCapture debug;
  m_handler.Stop();
  gKSPIOQueue.StopThreads();
  ASSERT_TRUE(m_handler.Join(3000));
  EXPECT_EQ(m_handler.IsRunning(), 0);
  EXPECT_TRUE(debug.Contains(">>> Terminating Event Handler Thread <<<"));
  EXPECT_TRUE(debug.Contains(">>> Event Handler Thread Terminated"));
}

class HandlerLifecycle : public ::testing::Test {
 protected:
  RecordingSink m_sink;
  KSPEventHandler m_handler;
};

// A stop that comes before the new thread has run its first line is not lost, the start clears
// the enumeration's two result events, and a second start in the same process runs again.
TEST_F(HandlerLifecycle, StartsClearStopsAndStartsAgain) {
  for (int round = 0; round < 2; ++round) {
    gEventSystemDataReady.Set();
    gEventDownloadFailed.Set();
    gKSPIOQueue.StartThreads();
    ASSERT_EQ(m_handler.Start(m_sink), 1);
    EXPECT_FALSE(gEventSystemDataReady.IsSet());
    EXPECT_FALSE(gEventDownloadFailed.IsSet());
    EXPECT_EQ(m_handler.Stop(), 1);
    gKSPIOQueue.StopThreads();
    ASSERT_TRUE(m_handler.Join(3000)) << "round " << round;
    EXPECT_EQ(m_handler.IsRunning(), 0);
  }
}

}  // namespace
