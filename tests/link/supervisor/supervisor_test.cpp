#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "exchange/test_exchange.h"
#include "link/io_queue.h"
#include "link/link_state.h"
#include "link/service_controller.h"
#include "poll.h"
#include "win/clock.h"

namespace {

using exchange::Bytes;
using exchange::Device;
using exchange::TestExchange;
using namespace std::chrono_literals;
using transport_test::PollUntil;

const Bytes kAlive{0x02, 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                   0x00, 'R', 0x0B, 0x17, 0x03, 0x01, 0x01};
const Bytes kKeepAlive{0x02, 'u', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// The switch-version query about the device with these four digit bytes.
Bytes VersionQuery(std::uint8_t d0, std::uint8_t d1, std::uint8_t d2, std::uint8_t d3) {
  return {0x02, 'Q', 0xFF, 0xFF, d0, d1, d2, d3, 0x00, 'i'};
}

// The line handler as the supervisor sees it: records each call, the test time it came at and
// whether the link socket was still there.
class RecordingSink : public KSPServiceSink {
 public:
  struct Call {
    std::string name;
    std::uint64_t atMs;
    bool socketOpen;
  };

  void SendLineCloseToAllLines() override { Record("close lines"); }
  void ResetDeviceTable() override { Record("reset devices"); }
  std::string FirstStationNumber() const override {
    std::lock_guard lock(m_lock);
    return m_firstStation;
  }

  void SetFirstStation(std::string number) {
    std::lock_guard lock(m_lock);
    m_firstStation = std::move(number);
  }
  std::vector<Call> Calls() const {
    std::lock_guard lock(m_lock);
    return m_calls;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const Call& call : Calls()) names.push_back(call.name);
    return names;
  }

 private:
  void Record(const char* name) {
    std::lock_guard lock(m_lock);
    m_calls.push_back({name, win::CurrentClock().NowMs(), gpTSPSocket.load() != nullptr});
  }

  mutable std::mutex m_lock;
  std::string m_firstStation = "200";
  std::vector<Call> m_calls;
};

// Stands in for the event handler: counts the downloaded devices, ends the download on the
// device record of type 0 and takes the switch-version answer.
class DownloadReader {
 public:
  DownloadReader() {
    m_thread = std::thread([this] {
      while (!m_stop.load()) {
        const std::vector<BYTE> block = gKSPIOQueue.Read();
        if (block.size() < 2 + 9) continue;
        const BYTE* payload = block.data() + 2;
        if (payload[0] == 'A' && payload[8] == 0) {
          gbDownloadDone.store(1);
          gEventDeviceListDone.Set();
        } else if (payload[0] == 'A') {
          ++m_devices;
        } else if (payload[0] == 'Q' && payload[8] == 'k') {
          gEventSwitchVersionDone.Set();
        }
      }
    });
  }
  // The queue's kill event must be set (StopThreads) for the read to return.
  void Join() {
    m_stop.store(true);
    if (m_thread.joinable()) m_thread.join();
  }
  ~DownloadReader() { Join(); }
  int Devices() const { return m_devices.load(); }

 private:
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_devices{0};
  std::thread m_thread;
};

// A connected link with its reader and writer, the exchange answering the start, and a manual
// clock, as the provider leaves things before it starts the supervisor.
class Supervisor : public ::testing::Test {
 protected:
  void SetUp() override {
    win::InstallClock(m_clock);
    m_exchange.SetDevices({{"200", exchange::kDigitalStation, 1},
                           {"201", exchange::kAnalogStation, 1},
                           {"500", exchange::kVoiceMailPort, 2},
                           {"700", exchange::kAnalogTrunk, 1}});
    m_exchange.AnswerLinkCommands();
    m_exchange.SetFrameObserver([this](const Bytes& payload) {
      std::lock_guard lock(m_timesLock);
      m_receivedAtMs.push_back(m_clock->NowMs());
      (void)payload;
    });
    ASSERT_TRUE(m_exchange.Start());
    ConnectLink();
  }

  void TearDown() override {
    gKSPServiceController.Stop();
    StopLinkThreads();
    m_exchange.Stop();
    win::InstallClock(nullptr);
  }

  void ConnectLink() {
    auto socket = std::make_shared<TSPSocket>();
    ASSERT_EQ(socket->Connect("127.0.0.1", m_exchange.Port(), SOCK_STREAM), 1);
    gpTSPSocket.store(socket);
    ASSERT_TRUE(m_exchange.WaitForClient(3s));
    gKSPIOQueue.StartThreads();
    m_reader = std::make_unique<DownloadReader>();
  }

  void StopLinkThreads() {
    gKSPIOQueue.StopThreads();
    if (m_reader) m_reader->Join();
    m_reader.reset();
    KSPCloseLinkSocket();
  }

  // Lets the supervisor's timed wait (and any other of count waiters) begin, then moves time.
  void AdvanceWhenWaiting(std::uint64_t ms, std::size_t count = 1) {
    ASSERT_TRUE(m_clock->WaitForWaiters(count, 3000));
    m_clock->Advance(ms);
  }

  // Start until the system data are ready: the pause after closing the lines, then the exchange
  // answers the alive command and the version query at once.
  void StartToService() {
    ASSERT_TRUE(gKSPServiceController.Start(m_sink));
    AdvanceWhenWaiting(KSP_LINE_CLOSE_PAUSE_MS);
    ASSERT_TRUE(PollUntil([] { return gEventSystemDataReady.IsSet(); }));
  }

  // Until count frames have arrived and their arrival times are noted.
  bool WaitForFrames(std::size_t count) {
    return m_exchange.WaitForReceived(count, 3s) && PollUntil([&] {
             std::lock_guard lock(m_timesLock);
             return m_receivedAtMs.size() >= count;
           });
  }

  // Moves time on in steps until done; the link threads may hold timed waits of their own, so
  // the supervisor's wait is not told apart from theirs.
  bool AdvanceUntil(const std::function<bool()>& done, std::uint64_t stepMs) {
    for (int step = 0; step < 40; ++step) {
      if (PollUntil(done, 20ms)) return true;
      m_clock->WaitForWaiters(1, 1000);
      m_clock->Advance(stepMs);
    }
    return PollUntil(done);
  }

  std::uint64_t ReceivedAt(std::size_t index) {
    std::lock_guard lock(m_timesLock);
    return m_receivedAtMs.at(index);
  }

  // True when the exchange has received nothing past count after a short real-time wait.
  bool StaysAt(std::size_t count) {
    std::this_thread::sleep_for(50ms);
    return m_exchange.Received().size() == count;
  }

  std::shared_ptr<win::ManualClock> m_clock = std::make_shared<win::ManualClock>();
  TestExchange m_exchange;
  RecordingSink m_sink;
  std::unique_ptr<DownloadReader> m_reader;
  std::mutex m_timesLock;
  std::vector<std::uint64_t> m_receivedAtMs;
};

TEST_F(Supervisor, SendsAliveThenVersionQueryThenKeepAlivesTenSecondsApart) {
  const std::uint64_t start = m_clock->NowMs();
  StartToService();
  EXPECT_EQ(m_reader->Devices(), 4);
  EXPECT_FALSE(gEventDownloadFailed.IsSet());
  ASSERT_TRUE(WaitForFrames(2));

  // Supervisor and watchdog wait; one millisecond short of the interval nothing goes out.
  AdvanceWhenWaiting(KSP_KEEP_ALIVE_INTERVAL_MS - 1, 2);
  EXPECT_TRUE(StaysAt(2));
  m_clock->Advance(1);
  ASSERT_TRUE(WaitForFrames(3));
  for (int i = 0; i < 3; ++i) {
    AdvanceWhenWaiting(KSP_KEEP_ALIVE_INTERVAL_MS, 2);
    ASSERT_TRUE(WaitForFrames(4 + i));
  }

  const std::vector<Bytes> received = m_exchange.Received();
  ASSERT_EQ(received.size(), 6u);
  EXPECT_EQ(received[0], kAlive);
  EXPECT_EQ(received[1], VersionQuery(0x02, 0x00, 0x00, 0xFF));  // the first station, 200
  const std::uint64_t ready = start + KSP_LINE_CLOSE_PAUSE_MS;
  EXPECT_EQ(ReceivedAt(0), ready);
  EXPECT_EQ(ReceivedAt(1), ready);
  for (std::size_t i = 2; i < received.size(); ++i) {
    EXPECT_EQ(received[i], kKeepAlive) << i;
    EXPECT_EQ(ReceivedAt(i), ready + (i - 1) * KSP_KEEP_ALIVE_INTERVAL_MS) << i;
  }
  // The heartbeat answers kept the watchdog quiet all along.
  EXPECT_EQ(gbLinkUp.load(), 1);
  EXPECT_TRUE(gKSPServiceController.IsRunning());
  EXPECT_EQ(m_sink.Names(), (std::vector<std::string>{"close lines", "reset devices"}));
}

TEST_F(Supervisor, KeepAliveOnlyWhileTheDownloadIsDone) {
  StartToService();
  ASSERT_TRUE(WaitForFrames(2));
  gbDownloadDone.store(0);
  AdvanceWhenWaiting(KSP_KEEP_ALIVE_INTERVAL_MS, 2);
  ASSERT_TRUE(m_clock->WaitForWaiters(2, 3000));
  EXPECT_TRUE(StaysAt(2));
  gbDownloadDone.store(1);
  AdvanceWhenWaiting(KSP_KEEP_ALIVE_INTERVAL_MS, 2);
  ASSERT_TRUE(WaitForFrames(3));
  EXPECT_EQ(m_exchange.Received()[2], kKeepAlive);
}

TEST_F(Supervisor, SilenceClosesTheLinesThenTheSocketAndEnds) {
  StartToService();
  ASSERT_TRUE(WaitForFrames(2));
  m_exchange.SetSilent(true);
  const std::uint64_t silentFrom = m_clock->NowMs();
  AdvanceWhenWaiting(KSP_SANITY_TIMEOUT_MS, 2);
  ASSERT_TRUE(PollUntil([&] { return m_sink.Calls().size() == 3; }));
  // The device table stays until the pause has passed on the clock.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(m_sink.Calls().size(), 3u);
  EXPECT_TRUE(gKSPServiceController.IsRunning());
  ASSERT_TRUE(
      AdvanceUntil([] { return gKSPServiceController.HasEnded(); }, KSP_LINE_CLOSE_PAUSE_MS));

  const std::vector<RecordingSink::Call> calls = m_sink.Calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[2].name, "close lines");
  EXPECT_EQ(calls[2].atMs, silentFrom + KSP_SANITY_TIMEOUT_MS);
  EXPECT_TRUE(calls[2].socketOpen);
  EXPECT_EQ(calls[3].name, "reset devices");
  EXPECT_GE(calls[3].atMs, calls[2].atMs + KSP_LINE_CLOSE_PAUSE_MS);
  EXPECT_TRUE(calls[3].socketOpen);
  EXPECT_EQ(gpTSPSocket.load(), nullptr);
  EXPECT_TRUE(m_exchange.WaitForClientGone(3s));
  EXPECT_FALSE(gKSPServiceController.IsRunning());
  EXPECT_EQ(gbLinkUp.load(), 0);
  EXPECT_FALSE(gEventLinkAvailable.IsSet());
  // The start had completed: the failure is no download failure.
  EXPECT_FALSE(gEventDownloadFailed.IsSet());
  // No reconnect: nothing more arrives however long one waits.
  const std::size_t count = m_exchange.Received().size();
  m_clock->Advance(10 * KSP_KEEP_ALIVE_INTERVAL_MS);
  EXPECT_TRUE(StaysAt(count));
  EXPECT_EQ(m_exchange.Connections(), 1);
}

TEST_F(Supervisor, ExchangeDroppingTheLinkEndsItWithinOneInterval) {
  StartToService();
  ASSERT_TRUE(WaitForFrames(2));
  m_exchange.Reset();
  ASSERT_EQ(m_exchange.LastClientEnd(), "reset by exchange");
  // The next keep-alive cannot be sent: the writer drops the link and the socket.
  AdvanceWhenWaiting(KSP_KEEP_ALIVE_INTERVAL_MS, 2);
  ASSERT_TRUE(PollUntil([] { return gbLinkUp.load() == 0 && gpTSPSocket.load() == nullptr; }));
  // The supervisor notices at its next pass, closes the lines and ends for want of a socket.
  const std::uint64_t failedAt = m_clock->NowMs();
  ASSERT_TRUE(AdvanceUntil([&] { return m_sink.Calls().size() == 3; }, KSP_LINE_CLOSE_PAUSE_MS));
  EXPECT_LE(m_sink.Calls()[2].atMs, failedAt + KSP_KEEP_ALIVE_INTERVAL_MS);
  ASSERT_TRUE(
      AdvanceUntil([] { return gKSPServiceController.HasEnded(); }, KSP_LINE_CLOSE_PAUSE_MS));
  EXPECT_EQ(m_sink.Names(), (std::vector<std::string>{"close lines", "reset devices", "close lines",
                                                      "reset devices"}));
  EXPECT_FALSE(gKSPServiceController.IsRunning());
  EXPECT_FALSE(gEventDownloadFailed.IsSet());
}

TEST_F(Supervisor, NoDeviceListWithinTwentySecondsFailsTheStart) {
  m_exchange.OnCommand('a', [](TestExchange&, const Bytes&) {});
  ASSERT_TRUE(gKSPServiceController.Start(m_sink));
  AdvanceWhenWaiting(KSP_LINE_CLOSE_PAUSE_MS);
  ASSERT_TRUE(WaitForFrames(1));
  AdvanceWhenWaiting(KSP_DEVICE_LIST_WAIT_MS - 1);
  EXPECT_FALSE(gEventDownloadFailed.IsSet());
  m_clock->Advance(1);
  ASSERT_TRUE(PollUntil([] { return gEventDownloadFailed.IsSet(); }));
  ASSERT_TRUE(PollUntil([] { return gKSPServiceController.HasEnded(); }));
  EXPECT_FALSE(gEventSystemDataReady.IsSet());
  EXPECT_FALSE(gKSPServiceController.IsRunning());
  // Neither the version query nor a keep-alive followed.
  m_clock->Advance(KSP_KEEP_ALIVE_INTERVAL_MS);
  EXPECT_TRUE(StaysAt(1));
  EXPECT_EQ(m_exchange.Received()[0], kAlive);
}

TEST_F(Supervisor, MissingVersionAnswerStillCompletesTheStartAskingDevice201) {
  m_exchange.SetSwitchVersion(std::nullopt);
  m_sink.SetFirstStation("");
  ASSERT_TRUE(gKSPServiceController.Start(m_sink));
  AdvanceWhenWaiting(KSP_LINE_CLOSE_PAUSE_MS);
  ASSERT_TRUE(WaitForFrames(2));
  EXPECT_EQ(m_exchange.Received()[1], VersionQuery(0x02, 0x00, 0x01, 0xFF));
  AdvanceWhenWaiting(KSP_SWITCH_VERSION_WAIT_MS - 1);
  EXPECT_FALSE(gEventSystemDataReady.IsSet());
  m_clock->Advance(1);
  ASSERT_TRUE(PollUntil([] { return gEventSystemDataReady.IsSet(); }));
  AdvanceWhenWaiting(KSP_KEEP_ALIVE_INTERVAL_MS, 2);
  ASSERT_TRUE(WaitForFrames(3));
  EXPECT_EQ(m_exchange.Received()[2], kKeepAlive);
}

TEST_F(Supervisor, StopDuringTheStartEndsAtOnceAndFailsTheStart) {
  m_exchange.OnCommand('a', [](TestExchange&, const Bytes&) {});
  ASSERT_TRUE(gKSPServiceController.Start(m_sink));
  AdvanceWhenWaiting(KSP_LINE_CLOSE_PAUSE_MS);
  ASSERT_TRUE(WaitForFrames(1));
  ASSERT_TRUE(m_clock->WaitForWaiters(1, 3000));
  EXPECT_EQ(gKSPServiceController.Stop(), 1);
  EXPECT_TRUE(gKSPServiceController.HasEnded());
  EXPECT_TRUE(gEventDownloadFailed.IsSet());
  EXPECT_EQ(gbLinkUp.load(), 0);
}

TEST_F(Supervisor, WithoutASocketItClosesTheLinesAndEnds) {
  StopLinkThreads();
  m_exchange.Stop();  // nothing listens on the port any more: a connection is refused
  auto socket = std::make_shared<TSPSocket>();
  EXPECT_EQ(socket->Connect("127.0.0.1", m_exchange.Port(), SOCK_STREAM), -1);
  gKSPIOQueue.StartThreads();
  ASSERT_TRUE(gKSPServiceController.Start(m_sink));
  AdvanceWhenWaiting(KSP_LINE_CLOSE_PAUSE_MS);
  ASSERT_TRUE(PollUntil([] { return gKSPServiceController.HasEnded(); }));
  EXPECT_EQ(m_sink.Names(), (std::vector<std::string>{"close lines", "reset devices"}));
  EXPECT_TRUE(gEventDownloadFailed.IsSet());
  EXPECT_FALSE(gEventSystemDataReady.IsSet());
  EXPECT_EQ(gbLinkUp.load(), 0);
}

TEST_F(Supervisor, StartStopStartBeginsFromACleanState) {
  StartToService();
  ASSERT_TRUE(WaitForFrames(2));
  EXPECT_FALSE(gKSPServiceController.Start(m_sink));  // refused while running
  EXPECT_EQ(gKSPServiceController.Stop(), 1);
  EXPECT_TRUE(gKSPServiceController.HasEnded());
  StopLinkThreads();
  // Leftovers a second start must not take for its own.
  gEventLinkFail.Set();
  gbDownloadDone.store(1);
  ConnectLink();

  ASSERT_TRUE(gKSPServiceController.Start(m_sink));
  EXPECT_FALSE(gEventSystemDataReady.IsSet());
  AdvanceWhenWaiting(KSP_LINE_CLOSE_PAUSE_MS);
  ASSERT_TRUE(PollUntil([] { return gEventSystemDataReady.IsSet(); }));
  ASSERT_TRUE(WaitForFrames(4));
  const std::vector<Bytes> received = m_exchange.Received();
  EXPECT_EQ(received[2], kAlive);
  EXPECT_EQ(received[3], VersionQuery(0x02, 0x00, 0x00, 0xFF));
  EXPECT_EQ(m_reader->Devices(), 4);
  // In service again: the keep-alive goes out, and the stale link failure closed nothing.
  AdvanceWhenWaiting(KSP_KEEP_ALIVE_INTERVAL_MS, 2);
  ASSERT_TRUE(WaitForFrames(5));
  EXPECT_EQ(m_exchange.Received()[4], kKeepAlive);
  EXPECT_EQ(m_sink.Calls().size(), 4u);
  EXPECT_TRUE(gKSPServiceController.IsRunning());
}

}  // namespace
