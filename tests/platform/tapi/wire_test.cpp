// Frames on a stream: several in one read, one split across reads, and a stream gone bad.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "common/wire.h"

namespace {

using tapi::wire::Frame;

// Builds the same n for each seq, so a frame read back can be compared with a fresh Event(seq).
// With no bytes given, b stays empty instead of holding one empty string.
Frame Event(std::uint32_t seq, std::string bytes = {}) {
  Frame f;
  f.kind = tapi::wire::kEvent;
  f.seq = seq;
  f.n = {1, 2, 3, 4, 5, 6};
  if (!bytes.empty()) f.b.push_back(std::move(bytes));
  return f;
}

class WireStream : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, m_fds), 0); }
  void TearDown() override {
    close(m_fds[0]);
    close(m_fds[1]);
  }
  void Write(const std::string& bytes) { ASSERT_TRUE(tapi::wire::SendBytes(m_fds[1], bytes)); }

  int m_fds[2] = {-1, -1};
  tapi::wire::FrameReader m_reader;
};

TEST_F(WireStream, FramesThatArriveTogetherAreTakenFromOneRead) {
  std::string batch;
  for (std::uint32_t seq = 1; seq <= 3; ++seq) tapi::wire::AppendFrame(batch, Event(seq, "x"));
  std::string fourth;
  tapi::wire::AppendFrame(fourth, Event(4, std::string(200000, 'y')));  // larger than one read
  // Three whole frames and only the first ten bytes of the fourth, so one Fill has to yield three
  // frames and keep the remainder.
  Write(batch + fourth.substr(0, 10));

  ASSERT_TRUE(m_reader.Fill(m_fds[0]));
  for (std::uint32_t seq = 1; seq <= 3; ++seq) {
    auto f = m_reader.Next();
    ASSERT_TRUE(f) << seq;
    EXPECT_EQ(f->seq, seq);
    EXPECT_EQ(f->n, Event(seq).n);
    EXPECT_EQ(f->b, std::vector<std::string>{"x"});
  }
  EXPECT_FALSE(m_reader.Next()) << "the fourth is not whole yet";

  // A second thread writes the rest because about 200000 bytes may not fit in the socket's buffer.
  // Written from this thread, the send could block with nobody reading.
  std::thread rest([&] { Write(fourth.substr(10)); });
  std::optional<Frame> f;
  // Stops at the first whole frame, at a failed read or after 100 reads, so a frame that never
  // completes fails the test instead of looping on.
  for (int reads = 0; reads < 100 && !f && m_reader.Fill(m_fds[0]); ++reads) f = m_reader.Next();
  rest.join();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->seq, 4u);
  EXPECT_EQ(f->b.at(0).size(), 200000u);
  EXPECT_FALSE(m_reader.Failed());
}

TEST_F(WireStream, AMalformedOrOversizedFrameEndsTheStream) {
  const struct {
    const char* what;
    // Each string starts with a little-endian size: 0x7FFFFFFF, then 4, then 12. The last one does
    // have 12 bytes after it, but they end in a count of 65535 with nothing behind it. The
    // explicit lengths keep the zero bytes, at which a plain C string would end.
    std::string bytes;
  } cases[] = {
      {"a size past the limit", std::string("\xFF\xFF\xFF\x7F", 4) + std::string(8, '\0')},
      {"a size below the head", std::string("\x04\0\0\0", 4) + std::string(8, '\0')},
      {"a count past the body", std::string("\x0C\0\0\0", 4) + std::string(4, '\2') +
                                    std::string(4, '\0') + std::string("\xFF\xFF\0\0", 4)},
  };
  for (const auto& c : cases) {
    // A new reader for each case, so a failure or leftover bytes from one cannot reach the next.
    // The socket pair is shared.
    tapi::wire::FrameReader reader;
    std::string good;
    tapi::wire::AppendFrame(good, Event(1));
    Write(good + c.bytes);
    ASSERT_TRUE(reader.Fill(m_fds[0])) << c.what;
    EXPECT_TRUE(reader.Next()) << c.what << ": the frame before it";
    // Next also returns nothing for a frame that is merely incomplete; Failed tells the two apart.
    EXPECT_FALSE(reader.Next()) << c.what;
    EXPECT_TRUE(reader.Failed()) << c.what;
  }
}

TEST_F(WireStream, TheEndOfTheStreamIsAFailedRead) {
  close(m_fds[1]);
  // Keeps TearDown from closing the same descriptor number a second time.
  m_fds[1] = -1;
  EXPECT_FALSE(m_reader.Fill(m_fds[0]));
}

}  // namespace
