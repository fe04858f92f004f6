#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include "exchange/test_exchange.h"
#include "link/frame.h"
#include "link/frame_reader.h"
#include "link/io_queue.h"
#include "link/link_state.h"
#include "poll.h"
#include "testing/loopback_link.h"
#include "win/clock.h"
#include "win/debug.h"

namespace {

using exchange::Bytes;
using exchange::TestExchange;
using namespace std::chrono_literals;
using transport_test::PollUntil;

Bytes Command(char letter, std::size_t n = 11) {
  Bytes payload(n, 0xFF);
  payload[0] = 0x02;
  payload[1] = static_cast<std::uint8_t>(letter);
  return payload;
}

Bytes Event(char letter, std::size_t n = 12) {
  Bytes payload(n, 0x00);
  payload[0] = static_cast<std::uint8_t>(letter);
  return payload;
}

void Write(const Bytes& payload) {
  gKSPIOQueue.Write(payload.data(), static_cast<int>(payload.size()));
}

bool LinkLost() { return gbLinkUp.load() == 0 && !gEventLinkAvailable.IsSet(); }

// The link as the supervisor brings it up: connected socket, flags up, reader and writer running.
// The clock is manual, so that the 50 s watchdog runs on test time.
class LinkThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    win::InstallClock(m_clock);
    ASSERT_TRUE(m_link.Connect());
  }

  void TearDown() override {
    EXPECT_EQ(m_link.Close(), 1);
    win::InstallClock(nullptr);
  }

  // Commands written before this are dropped. The flush comes before the link is made available:
  // after it, the writer could send one of them first.
  void BringLinkUp() {
    gKSPIOQueue.Flush();
    link_test::LoopbackLink::BringUp(true);
  }

  // Starts the watchdog and waits until it is in its timed wait.
  void StartWatchdog() {
    gKSPIOQueue.StartSanityThread();
    ASSERT_TRUE(m_clock->WaitForWaiters(1, 3000));
  }

  std::shared_ptr<win::ManualClock> m_clock = std::make_shared<win::ManualClock>();
  link_test::LoopbackLink m_link;
  TestExchange& m_exchange = m_link.Exchange();
};

TEST_F(LinkThreads, CarriesFramesBothWaysInOrder) {
  BringLinkUp();
  const Bytes first = Command('F'), second = Command('S', 300);
  Write(first);
  Write(second);
  ASSERT_TRUE(m_exchange.WaitForReceived(2, 3s));
  EXPECT_EQ(m_exchange.Received(), (std::vector<Bytes>{first, second}));

  // Two events in one burst come out of Read one by one, in arrival order.
  const Bytes a = Event('D'), b = Event('E', 399);
  Bytes burst = TestExchange::Frame(a);
  const Bytes frameB = TestExchange::Frame(b);
  burst.insert(burst.end(), frameB.begin(), frameB.end());
  ASSERT_TRUE(m_exchange.SendRaw(burst));
  ASSERT_TRUE(PollUntil([] { return gKSPIOQueue.InputCount() == 2; }));
  EXPECT_EQ(gKSPIOQueue.Read(), TestExchange::Frame(a));
  EXPECT_EQ(gKSPIOQueue.Read(), frameB);
  EXPECT_EQ(gKSPIOQueue.InputCount(), 0u);
}

// A reader ahead of the event handler stops at the input limit and reads on once there is room:
// nothing is dropped and the order holds.
TEST_F(LinkThreads, TheReaderWaitsAtTheInputLimitAndLosesNothing) {
  BringLinkUp();
  // The limit is looked at after each receive, which may bring this many frames.
  const std::size_t perReceive =
      VRXFrameReader::kReceiveSize / TestExchange::Frame(Event('E')).size();
  const std::size_t kExtra = 3 * perReceive;
  Bytes stream;
  for (std::size_t i = 0; i < KSP_INPUT_LIMIT + kExtra; ++i) {
    Bytes payload = Event('E');
    payload[1] = static_cast<std::uint8_t>(i >> 8);
    payload[2] = static_cast<std::uint8_t>(i & 0xFF);
    const Bytes frame = TestExchange::Frame(payload);
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  ASSERT_TRUE(m_exchange.SendRaw(stream));
  ASSERT_TRUE(PollUntil([] { return gKSPIOQueue.InputCount() >= KSP_INPUT_LIMIT; }));
  std::this_thread::sleep_for(20ms);  // a reader that did not wait would go on past the limit
  EXPECT_LE(gKSPIOQueue.InputCount(), KSP_INPUT_LIMIT + perReceive);
  std::vector<std::vector<BYTE>> all, batch;
  while (all.size() < KSP_INPUT_LIMIT + kExtra && gKSPIOQueue.ReadAll(&batch))
    all.insert(all.end(), batch.begin(), batch.end());
  ASSERT_EQ(all.size(), KSP_INPUT_LIMIT + kExtra);
  for (std::size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i][3] * 256u + all[i][4], i) << i;
}

TEST_F(LinkThreads, ACommandWrittenBeforeTheLinkIsUpIsNeverSent) {
  Write(Command('F'));
  EXPECT_EQ(gKSPIOQueue.SnapshotOutput().size(), 1u);
  BringLinkUp();
  const Bytes after = Command('u', 9);
  Write(after);
  // The writer sends in order: an earlier command that went out would come first.
  ASSERT_TRUE(m_exchange.WaitForReceived(1, 3s));
  EXPECT_EQ(m_exchange.Received(), std::vector<Bytes>{after});
}

TEST_F(LinkThreads, AFailedSendDropsTheLinkAndEveryQueuedCommand) {
  BringLinkUp();
  win::DebugCapture debug;
  m_exchange.Reset();
  // The reader sees the reset first and ends; the next send then fails.
  ASSERT_TRUE(PollUntil(
      [&] { return debug.Contains("Socket Receive Function is returned as a error code"); }));
  Write(Command('F'));
  ASSERT_TRUE(PollUntil([] { return gpTSPSocket.load() == nullptr; }));
  EXPECT_TRUE(debug.Contains(
      ">>> ERROR REPORT : Unable to send the message. CTI Link Lost!!!. Check the CTI Link!!!"));
  EXPECT_TRUE(LinkLost());
  EXPECT_EQ(gbDownloadDone.load(), 0);
  EXPECT_TRUE(gKSPIOQueue.SnapshotOutput().empty());
  // Later commands wait for a link that does not come back; nothing is sent again.
  Write(Command('S'));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(gKSPIOQueue.SnapshotOutput().size(), 1u);
  EXPECT_TRUE(m_exchange.Received().empty());
}

TEST_F(LinkThreads, FiftySecondsOfSilenceLoseTheLink) {
  BringLinkUp();
  StartWatchdog();
  win::DebugCapture debug;
  m_clock->Advance(KSP_SANITY_TIMEOUT_MS - 1);
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(LinkLost());
  EXPECT_FALSE(gEventLinkFail.IsSet());
  m_clock->Advance(1);
  ASSERT_TRUE(PollUntil([] { return gEventLinkFail.IsSet(); }));
  EXPECT_TRUE(LinkLost());
  EXPECT_EQ(gbDownloadDone.load(), 0);
  EXPECT_TRUE(debug.Contains(">>> ERROR REPORT : Sanity Checker detected the no message timeout."));
}

// Any frame, even one with a refused length, starts the 50 seconds again.
TEST_F(LinkThreads, EveryFrameRestartsTheSilenceWatch) {
  const Bytes signsOfLife[] = {TestExchange::Frame(Event('u', 8)), Bytes{0x00, 0x00}};
  BringLinkUp();
  StartWatchdog();
  for (const Bytes& sign : signsOfLife) {
    m_clock->Advance(30000);
    win::DebugCapture debug;
    ASSERT_TRUE(m_exchange.SendRaw(sign));
    ASSERT_TRUE(PollUntil(
        [&] { return gKSPIOQueue.InputCount() > 0 || debug.Contains("is too big or small"); }));
    gKSPIOQueue.Flush();
    std::this_thread::sleep_for(20ms);  // the watchdog takes the sign and waits anew
    ASSERT_TRUE(m_clock->WaitForWaiters(1, 3000));
  }
  m_clock->Advance(KSP_SANITY_TIMEOUT_MS - 1);
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(LinkLost());
  m_clock->Advance(1);
  EXPECT_TRUE(PollUntil([] { return gEventLinkFail.IsSet(); }));
}

// The reader ends when the exchange goes; the watchdog then declares the loss.
class LinkLossOnPeerEnd : public LinkThreads, public ::testing::WithParamInterface<bool> {};

TEST_P(LinkLossOnPeerEnd, EndsTheReaderAndTheWatchdogLosesTheLink) {
  const bool reset = GetParam();
  BringLinkUp();
  StartWatchdog();
  win::DebugCapture debug;
  reset ? m_exchange.Reset() : m_exchange.Close();
  ASSERT_TRUE(PollUntil([&] {
    return debug.Contains(reset ? ">>> [ERROR] Socket Receive Function is returned as a error code"
                                : ">>> [ERROR] the current socket is gracefully closed.");
  }));
  EXPECT_FALSE(LinkLost());
  m_clock->Advance(KSP_SANITY_TIMEOUT_MS);
  EXPECT_TRUE(PollUntil([] { return gEventLinkFail.IsSet(); }));
  EXPECT_TRUE(LinkLost());
}

INSTANTIATE_TEST_SUITE_P(CloseAndReset, LinkLossOnPeerEnd, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Reset" : "Close"; });

TEST_F(LinkThreads, StopThreadsEndsEveryThreadAndReadThenAnswersNothing) {
  BringLinkUp();
  StartWatchdog();
  win::DebugCapture debug;
  // Reader in a receive, writer and watchdog waiting: all end when asked.
  EXPECT_EQ(gKSPIOQueue.StopThreads(), 1);
  for (const char* line : {">>> Reader Thread Kill : m_EventReadClose Wait Success",
                           ">>> Writer Thread Kill : m_EventWriteClose Wait Success",
                           ">>> Sanity Thread Kill : m_EventSanityClose Wait Success"})
    EXPECT_TRUE(debug.Contains(line)) << line;
  EXPECT_TRUE(gKSPIOQueue.Read().empty());
  EXPECT_TRUE(gKSPIOQueue.Read().empty());
  EXPECT_TRUE(debug.Contains(">>> IOQueue::Read() Function Terminated by Thread Kill Request"));
}

TEST_F(LinkThreads, StopThreadsEndsThreadsThatWaitForALinkThatNeverCame) {
  win::DebugCapture debug;
  EXPECT_EQ(gKSPIOQueue.StopThreads(), 1);
  EXPECT_TRUE(debug.Contains(">>> Terminating ReadSocketThread"));
  EXPECT_TRUE(debug.Contains(">>> Terminating WriteSocketThread"));
  EXPECT_FALSE(debug.Contains("Kill : FALSE"));
}

TEST_F(LinkThreads, TheDumpOfAStationLockNeverShowsThePasscode) {
  BringLinkUp();
  win::DebugCapture debug;
  Bytes lock = Command('K', 15);
  const BYTE passcode[] = {0x07, 0x03, 0x09, 0x05};
  std::copy(std::begin(passcode), std::end(passcode), lock.begin() + 10);
  Write(lock);
  ASSERT_TRUE(m_exchange.WaitForReceived(1, 3s));
  EXPECT_EQ(m_exchange.Received()[0], lock);
  ASSERT_TRUE(PollUntil([&] { return debug.Contains(">>> [KESTREL] ==>> [17] 'K' "); }));
  EXPECT_TRUE(debug.Contains(">>> [KESTREL] ==>> [17] 'K' FF FF FF FF FF FF FF FF FF "));
  EXPECT_FALSE(debug.Contains("07 03 09 05"));
}

TEST(KSPIOQueueWrite, IgnoresEmptyPayloadsAndAlwaysAnswers1) {
  KSPIOQueue queue;
  const BYTE zeroFirst[] = {0x00, 'F'};
  const BYTE command[] = {0x02, 'F', 0xFF};
  EXPECT_EQ(queue.Write(nullptr, 3), 1);
  EXPECT_EQ(queue.Write(zeroFirst, 2), 1);
  EXPECT_EQ(queue.Write(command, 0), 1);
  EXPECT_EQ(queue.Write(command, 3), 1);
  EXPECT_EQ(queue.Write(command, 2), 1);
  EXPECT_EQ(queue.SnapshotOutput(),
            (std::vector<std::vector<BYTE>>{{0x02, 'F', 0xFF}, {0x02, 'F'}}));
  queue.Flush();
  EXPECT_TRUE(queue.SnapshotOutput().empty());
}

// The supervisor stops the watchdog on a link loss while the provider's shut-down stops every
// thread; both change the same thread objects.
// Commands written while the peer reads nothing fill the socket: those the socket takes at once
// go out on the writing thread, the rest (and what is left of one it took in part) through the
// writer thread. The peer still gets every frame whole and in order.
TEST(KSPIOQueueWrite, CommandsThatFillTheSocketArriveWholeAndInOrder) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  const int small = 4096;  // a small receive buffer fills early
  setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  auto socket = std::make_shared<TSPSocket>();
  ASSERT_EQ(socket->Connect("127.0.0.1", ntohs(address.sin_port), SOCK_STREAM), 1);
  const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ::close(listener);
  ASSERT_GE(peer, 0);

  gKSPIOQueue.Flush();
  gpTSPSocket.store(socket);
  gKSPIOQueue.StartThreads();
  gbLinkUp.store(1);
  gEventLinkAvailable.Set();
  constexpr int kCommands = 20000;
  constexpr std::size_t kSize = 200;
  std::thread writer([] {
    for (int i = 0; i < kCommands; ++i) {
      Bytes payload = Command('M', kSize);
      payload[2] = static_cast<std::uint8_t>(i >> 8);
      payload[3] = static_cast<std::uint8_t>(i & 0xFF);
      Write(payload);
    }
  });
  // Read only once the writes are done or stuck on a full socket.
  std::this_thread::sleep_for(200ms);
  std::vector<std::uint8_t> bytes;
  const std::size_t expected = kCommands * (kSize + VRX_LENGTH_BYTES);
  std::uint8_t buffer[65536];
  const auto limit = std::chrono::steady_clock::now() + 20s;
  while (bytes.size() < expected && std::chrono::steady_clock::now() < limit) {
    pollfd ready{peer, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  writer.join();
  gbLinkUp.store(0);
  gEventLinkAvailable.Reset();
  gKSPIOQueue.StopThreads();
  KSPCloseLinkSocket();
  ::close(peer);

  ASSERT_EQ(bytes.size(), expected);
  for (int i = 0; i < kCommands; ++i) {
    const std::uint8_t* frame = bytes.data() + static_cast<std::size_t>(i) * (kSize + 2);
    ASSERT_EQ(frame[0] * 256 + frame[1], static_cast<int>(kSize)) << "frame " << i;
    ASSERT_EQ(frame[3], 'M') << "frame " << i;
    ASSERT_EQ(frame[4] * 256 + frame[5], i & 0xFFFF) << "frame " << i;
  }
}

TEST(KSPIOQueueThreads, TheWatchdogMayBeStoppedWhileEveryThreadIsStopped) {
  KSPIOQueue queue;
  std::thread supervisor([&] {
    for (int round = 0; round < 200; ++round) {
      queue.StartSanityThread();
      queue.StopSanityThread();
    }
  });
  for (int round = 0; round < 200; ++round) EXPECT_EQ(queue.StopThreads(), 1);
  supervisor.join();
  EXPECT_EQ(queue.StopThreads(), 1);
}

}  // namespace
