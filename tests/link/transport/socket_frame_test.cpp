/*
 * Checks the socket and the framing above it over real loopback connections, and the frame dump on
 * plain buffers. A frame is a two-byte length, high byte first, followed by the payload; the tests
 * choose where the stream is cut or ended and compare what comes out. ReadVRXFrame takes one frame
 * per call, while VRXFrareReader keeps what is left over between receives. Many outcomes show only
 * in the trace, so a DebugCapture is made before the call whose text is checked.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "exchange/test_exchange.h"
#include "link/frame.h"
#include "link/frame_reader.h"
#include "link/socket.h"
#include "poll.h"
#include "win/debug.h"

namespace {

using exchange::Bytes;
using exchange::Delivery;
using exchange::TestExchange;
using namespace std::chrono_literals;
using transport_test::PollUntil;

// A loopback port with nothing listening on it.
unsigned FreePort() {
  // The address keeps port 0, so bind picks a free port and getsockname tells which. Nothing ever
  // listens on it, and closing the socket gives it back, so a connection there is refused.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(s);
  return ntohs(address.sin_port);
}

// Fills the payload with a pattern in which any 256 neighbouring bytes differ, because 37 is odd:
// bytes 1, 2 and 3 are 48, 85 and 122. A lost, doubled or shifted piece therefore shows in a
// comparison. The first byte is then overwritten with the letter, so n must be at least 1.
Bytes Payload(std::size_t n, std::uint8_t first = 'E') {
  Bytes payload(n);
  for (std::size_t i = 0; i < n; ++i) payload[i] = static_cast<std::uint8_t>(i * 37 + 11);
  payload[0] = first;
  return payload;
}

// Gives each test a fresh exchange with one connected client. The socket is declared after the
// exchange and so is destroyed before it.
class LinkSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_exchange.Start());
    ASSERT_EQ(m_socket.Initialize(), 1);
    ASSERT_EQ(m_socket.Connect("127.0.0.1", m_exchange.Port(), SOCK_STREAM), 1);
    // Connect succeeds as soon as the system completes the handshake; without this wait a test
    // could send before the exchange has its client.
    ASSERT_TRUE(m_exchange.WaitForClient(3s));
  }

  // Reads one frame from the fixture's socket, with the sign-of-life event shared by all reads of
  // the test. A test that wants to see a later read set it must reset it first.
  VRXReadResult Read(std::vector<BYTE>* block) {
    return ReadVRXFrame(m_socket, m_signOfLife, block);
  }

  TestExchange m_exchange;
  TSPSocket m_socket;
  win::Event m_signOfLife{false, false};
};

TEST(LinkSocketConnect, TracesTheServerAndTheLocalAddress) {
  TestExchange pbx;
  ASSERT_TRUE(pbx.Start());
  win::DebugCapture debug;
  TSPSocket socket;
  ASSERT_EQ(socket.Connect("127.0.0.1", pbx.Port(), SOCK_STREAM), 1);
  EXPECT_TRUE(debug.Contains(">>> TSP Connection created with Server [127.0.0.1 - " +
                             std::to_string(pbx.Port()) + "], Protocol[TCP], IP Type[IPv4]."));
  // The local port is the system's choice, so the match stops just before it.
  EXPECT_TRUE(debug.Contains(">>> TSP is using the local address [127.0.0.1 - "));
}

TEST(LinkSocketConnect, FailsWhenTheAddressRefusesAndAnEmptyHostMeansLocalhost) {
  win::DebugCapture debug;
  TSPSocket socket;
  const unsigned port = FreePort();
  EXPECT_EQ(socket.Connect("", port, SOCK_STREAM), -1);
  EXPECT_TRUE(debug.Contains("connection to localhost[Name : "));
  // The number is built from the constant, so the expected text follows the platform's value.
  EXPECT_TRUE(debug.Contains("failed.[ErrorCode " + std::to_string(ECONNREFUSED)));
  EXPECT_FALSE(socket.IsConnected());
}

TEST(LinkSocketConnect, AnUnresolvableHostFails) {
  win::DebugCapture debug;
  TSPSocket socket;
  // The .invalid domain is reserved and never resolves, so this fails at the name lookup, before
  // any connection is tried.
  EXPECT_EQ(socket.Connect("no-such-host.invalid", 5002, SOCK_STREAM), -1);
  EXPECT_TRUE(
      debug.Contains(">>> ERROR REPORT : getaddrinfo(no-such-host.invalid - 5002) failed."));
}

TEST_F(LinkSocket, ReadsFramesHoweverTheyAreCut) {
  struct Case {
    const char* name;
    Delivery delivery;
    const char* trace;  // expected once the frame is cut
  };
  // The pauses keep the pieces apart, so that the reader meets an incomplete length or payload and
  // has to read again. Uncut delivery has no such trace to look for.
  const Case cases[] = {
      {"whole", {}, nullptr},
      {"length in two writes",
       {Delivery::Kind::SplitLength, 1, 30ms},
       "[ERROR] just read 1 for the length field."},
      {"payload byte by byte",
       {Delivery::Kind::Segmented, 1, 1ms},
       "[ERROR] the message to be read is still remained"},
      {"payload in 50-byte writes", {Delivery::Kind::Segmented, 50, 20ms}, "remained : "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    win::DebugCapture debug;
    // The longest payload still accepted, which also tests the upper limit from the inside.
    const Bytes payload = Payload(VRX_MAX_RECEIVED_PAYLOAD);
    // Sending with pauses takes time, so it runs beside the read; otherwise all pieces would be
    // waiting before the first receive.
    std::thread sender([&] { m_exchange.Send(payload, c.delivery); });
    std::vector<BYTE> block;
    EXPECT_EQ(Read(&block), VRXReadResult::Frame);
    sender.join();
    // The block holds the whole frame, length bytes included.
    EXPECT_EQ(block, TestExchange::Frame(payload));
    if (c.trace) {
      EXPECT_TRUE(debug.Contains(c.trace));
    }
  }
}

// A refused length is read past, payload and all, so the next frame arrives intact.
TEST_F(LinkSocket, RefusesLengthsOf0And400AndReadsOn) {
  const Bytes good = Payload(20, 'D');
  // The stream is 00 00, then 01 90 with 400 bytes, then 00 14 with 20 bytes. If the 400 bytes
  // were not read past, the next two of them would be taken for a length.
  Bytes stream = {0x00, 0x00};
  const Bytes tooLong = TestExchange::Frame(Payload(400));
  stream.insert(stream.end(), tooLong.begin(), tooLong.end());
  const Bytes goodFrame = TestExchange::Frame(good);
  stream.insert(stream.end(), goodFrame.begin(), goodFrame.end());
  win::DebugCapture debug;
  ASSERT_TRUE(m_exchange.SendRaw(stream));
  std::vector<BYTE> block;
  EXPECT_EQ(Read(&block), VRXReadResult::Refused);
  // A refused frame still proves that the peer is alive, so it sets the event too.
  EXPECT_TRUE(m_signOfLife.IsSet());
  EXPECT_TRUE(debug.Contains(">>> [ERROR] message length[0] is too big or small. ignore it."));
  // Cleared so that the next check can only pass if the second refusal sets it again.
  m_signOfLife.Reset();
  EXPECT_EQ(Read(&block), VRXReadResult::Refused);
  EXPECT_TRUE(m_signOfLife.IsSet());
  EXPECT_TRUE(debug.Contains(">>> [ERROR] message length[400] is too big or small. ignore it."));
  EXPECT_EQ(Read(&block), VRXReadResult::Frame);
  EXPECT_EQ(block, goodFrame);
}

// The link's reader cuts whole frames from what each receive brought, wherever the network cut
// the stream: inside a length, inside a payload, inside the payload of a refused length.
TEST_F(LinkSocket, TheBufferedReaderCutsFramesWhereverTheStreamIsCut) {
  const Bytes first = TestExchange::Frame(Payload(20, 'D'));
  const Bytes refused = TestExchange::Frame(Payload(400));
  const Bytes last = TestExchange::Frame(Payload(VRX_MAX_RECEIVED_PAYLOAD, 'E'));
  Bytes stream = first;
  stream.insert(stream.end(), refused.begin(), refused.end());
  stream.insert(stream.end(), last.begin(), last.end());
  struct Case {
    const char* name;
    std::vector<std::size_t> cuts;  // offsets where a new write begins
  };
  // The frames are 22 and 402 bytes long, so the refused one starts at 22 and the last at 424.
  // Cuts at 1, 23 and 425 fall between the two bytes of each length; 10, 222 and 524 fall inside
  // each payload. The cuts must rise, since the sender slices from one to the next.
  const std::size_t refusedAt = first.size(), lastAt = first.size() + refused.size();
  const Case cases[] = {
      {"in one write", {}},
      {"inside each length", {1, refusedAt + 1, lastAt + 1}},
      {"inside each payload", {10, refusedAt + 200, lastAt + 100}},
      {"at every frame", {refusedAt, lastAt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new reader for each case, because it carries unfinished bytes from one receive to the
    // next.
    VRXFrameReader reader;
    std::vector<std::vector<BYTE>> frames;
    int refusedCount = 0;
    std::thread sender([&] {
      std::size_t from = 0;
      for (std::size_t cut : c.cuts) {
        m_exchange.SendRaw(Bytes(stream.begin() + from, stream.begin() + cut));
        std::this_thread::sleep_for(20ms);  // so that the reader sees each write on its own
        from = cut;
      }
      m_exchange.SendRaw(Bytes(stream.begin() + from, stream.end()));
    });
    // A receive that completes no frame also answers Frame: with a cut at 1, the first may bring a
    // single byte. Hence the loop goes by the frames collected, and 20 receives bound it. The
    // refused frame lies between the two good ones, so it has been counted by the time both are
    // there.
    for (int i = 0; i < 20 && frames.size() < 2; ++i)
      ASSERT_EQ(reader.Receive(m_socket, &frames, &refusedCount), VRXReadResult::Frame);
    sender.join();
    EXPECT_EQ(frames, (std::vector<std::vector<BYTE>>{first, last}));
    EXPECT_EQ(refusedCount, 1);
  }
}

TEST_F(LinkSocket, EndsWhenThePeerClosesOrResets) {
  struct Case {
    const char* name;
    Bytes before;  // sent ahead of the end
    bool reset;
    const char* trace;
  };
  // The third case announces 16 bytes (00 10) and delivers two; the fourth delivers half a length.
  // Both must end the read rather than yield a partial frame. The 104 is ECONNRESET on Linux.
  const Case cases[] = {
      {"closed between frames", {}, false, ">>> [ERROR] the current socket is gracefully closed."},
      {"reset between frames",
       {},
       true,
       ">>> [ERROR] Socket Receive Function is returned as a error code[104"},
      {"closed inside a payload",
       {0x00, 0x10, 'E', 1},
       false,
       ">>> [ERROR] recv() returns 0 because its socket connection has been gracefully closed"},
      {"closed inside a length",
       {0x00},
       false,
       "[ERROR] just read 1 for the length field. it should read 1 byte again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case ends its connection, so it needs its own exchange and socket; only the event comes
    // from the fixture.
    TestExchange pbx;
    ASSERT_TRUE(pbx.Start());
    TSPSocket socket;
    ASSERT_EQ(socket.Connect("127.0.0.1", pbx.Port(), SOCK_STREAM), 1);
    ASSERT_TRUE(pbx.WaitForClient(3s));
    // Bytes written before an orderly close arrive ahead of its end.
    if (!c.before.empty()) {
      ASSERT_TRUE(pbx.SendRaw(c.before));
    }
    // The end comes before the read starts. What was sent ahead of a close stays queued, so the
    // read meets the bytes first and then the end.
    c.reset ? pbx.Reset() : pbx.Close();
    win::DebugCapture debug;
    std::vector<BYTE> block;
    EXPECT_EQ(ReadVRXFrame(socket, m_signOfLife, &block), VRXReadResult::Ended);
    EXPECT_TRUE(debug.Contains(c.trace)) << debug.Text();
  }
}

TEST_F(LinkSocket, CloseResetsTheConnectionAndWakesABlockedReceive) {
  std::vector<BYTE> block;
  // Starts as a value the test does not expect, so Ended can only come from the reader thread.
  VRXReadResult result = VRXReadResult::Frame;
  std::thread reader([&] { result = Read(&block); });
  std::this_thread::sleep_for(50ms);  // let the reader block in its receive
  m_socket.Close();
  // The join comes before the check, as result is a plain variable written by the other thread.
  reader.join();
  EXPECT_EQ(result, VRXReadResult::Ended);
  ASSERT_TRUE(m_exchange.WaitForClientGone(3s));
  // The exchange saw a reset from the client, not an orderly close; a reset it makes itself is
  // recorded as "reset by exchange".
  EXPECT_EQ(m_exchange.LastClientEnd(), "reset");
  // Length 9 followed by nine payload bytes: a well-formed frame, so only the closed socket can
  // make the send fail.
  const BYTE keepAlive[] = {0, 9, 2, 'u', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
  EXPECT_EQ(m_socket.Send(keepAlive, sizeof keepAlive), -1);
}

// Far more than the socket buffers hold in one call: Send completes only by writing on.
TEST_F(LinkSocket, SendsEveryByte) {
  // 12000 frames of 302 bytes make 3,624,000 bytes in a single Send.
  constexpr int kFrames = 12000;
  Bytes stream;
  for (int i = 0; i < kFrames; ++i) {
    Bytes payload = Payload(300, 0x02);
    // The frame's index goes in low byte first, the reverse of the length: 11999 is stored as DF
    // 2E and read back below as 223 + 46 * 256.
    payload[1] = static_cast<std::uint8_t>(i & 0xFF);
    payload[2] = static_cast<std::uint8_t>(i >> 8);
    const Bytes frame = TestExchange::Frame(payload);
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  EXPECT_EQ(m_socket.Send(stream.data(), static_cast<int>(stream.size())),
            static_cast<int>(stream.size()));
  ASSERT_TRUE(m_exchange.WaitForReceived(kFrames, 10s));
  const std::vector<Bytes> received = m_exchange.Received();
  EXPECT_EQ(received.back()[1] + received.back()[2] * 256, kFrames - 1);
}

TEST(VRXFrameDump, ShowsTheFrameLeavingPasscodesAndQuietFramesOut) {
  struct Case {
    const char* name;
    int direction;
    Bytes payload;
    std::string expected;  // empty: not dumped
  };
  // Station lock: passcode at payload bytes 10..13.
  const Bytes lock = {0x02, 'K',  0xFF, 0xFF, 0x02, 0x00, 0x01, 0xFF,
                      0x00, 0x01, 0x07, 0x03, 0x09, 0x05, 0x0E};
  // Programming-service login (message id 3 at byte 10): passcode at bytes 20..23.
  Bytes login(24, 0x00);
  // Only the bytes that matter to the dump are set; the 0x44 just before the passcode must still
  // be shown.
  login[0] = 0x02;
  login[1] = 'i';
  login[10] = 3;
  login[19] = 0x44;
  login[20] = 0x07;
  login[21] = 0x03;
  login[22] = 0x09;
  login[23] = 0x05;
  std::string loginText = "[KESTREL] ==>> [26] 'i' ";
  // Starts at 2, since byte 0 is left out of the dump and byte 1 is the quoted letter, and stops
  // before the passcode at 20. The 26 above is the 24 payload bytes plus the two of the length.
  for (int i = 2; i < 20; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", login[i]);
    loginText += hex;
  }
  // A sent payload has its letter at byte 1, behind the 0x02, and a received one at byte 0. The
  // 'm' mark shifts likewise: byte 9 when sent, byte 8 when received. The station lock's dump goes
  // from byte 9 (01) straight to byte 14 (0E), yet its bracketed length still counts the hidden
  // bytes.
  const Case cases[] = {
      {"command",
       VRX_DIRECTION_SENT,
       {0x02, 'F', 0xFF, 0xFF, 0x02, 0x00, 0x01, 0xFF, 0x00},
       "[KESTREL] ==>> [11] 'F' FF FF 02 00 01 FF 00 "},
      {"station lock", VRX_DIRECTION_SENT, lock,
       "[KESTREL] ==>> [17] 'K' FF FF 02 00 01 FF 00 01 0E "},
      {"login", VRX_DIRECTION_SENT, login, loginText},
      {"keep-alive", VRX_DIRECTION_SENT, {0x02, 'u', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, ""},
      {"alive",
       VRX_DIRECTION_SENT,
       {0x02, 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x52},
       ""},
      {"sent 'm' mark", VRX_DIRECTION_SENT, {0x02, 'Q', 0, 0, 0, 0, 0, 0, 0, 'm', 1}, ""},
      {"event",
       VRX_DIRECTION_RECEIVED,
       {'E', 0x00, 0x00, 0x02, 0x00, 0x01, 0x0F, 0x00, 0x10},
       "[KESTREL] <<== [11] 'E' 00 00 02 00 01 0F 00 10 "},
      {"received keep-alive", VRX_DIRECTION_RECEIVED, {'u', 0, 0, 0, 0, 0, 0, 0}, ""},
      {"received alive", VRX_DIRECTION_RECEIVED, {'a', 0, 0, 0, 0, 0, 0, 0, 0}, ""},
      {"received 'm' mark", VRX_DIRECTION_RECEIVED, {'Q', 0, 0, 0, 0, 0, 0, 0, 'm'}, ""},
      {"short event", VRX_DIRECTION_RECEIVED, {'Z'}, "[KESTREL] <<== [3] 'Z' "},
      {"zero letter", VRX_DIRECTION_RECEIVED, {0x00, 0x01}, "[KESTREL] <<== [4] '01 "},
  };
  std::string reused;  // one buffer through every case, as the reader keeps it
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes frame = TestExchange::Frame(c.payload);
    // An exact-size copy, so that a read past the frame is caught by the sanitizers.
    const std::unique_ptr<BYTE[]> exact(new BYTE[frame.size()]);
    std::copy(frame.begin(), frame.end(), exact.get());
    EXPECT_EQ(VRXFrameDumpText(exact.get(), static_cast<int>(frame.size()), c.direction),
              c.expected);
    // The buffer still holds the previous case's text, so each call has to replace it. A quiet
    // frame must leave it empty: the keep-alive comes right after the login, whose text would
    // otherwise remain.
    VRXFrameDumpText(exact.get(), static_cast<int>(frame.size()), c.direction, &reused);
    EXPECT_EQ(reused, c.expected);
  }
}

}  // namespace
