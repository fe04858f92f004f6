/*
 * Packs frames into bytes and reads them back from a stream socket. A sender appends frames to one
 * buffer and sends it whole. A receiver either takes a frame in steps, ReceiveHead and then
 * ReceiveBody or SkipBody, or lets FrameReader buffer what arrives and cut frames from it; both
 * ways end in DecodeBody, which checks every count and length against the bytes present. After a
 * failed read or send the stream may stand inside a frame, so the connection cannot be carried on.
 */
#include "common/wire.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "win/paths.h"

namespace tapi::wire {

namespace {

constexpr std::uint32_t kMaxFrame = 16u << 20;

// Numbers go out in the machine's own byte order, so both ends must share it.
void PutU32(std::string& out, std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }
void PutU64(std::string& out, std::uint64_t v) { out.append(reinterpret_cast<const char*>(&v), 8); }

using Clock = std::chrono::steady_clock;

// Reads size bytes; by the due time unless that is the epoch. What has arrived is taken without
// a wait, so that a limit costs a system call only when the peer is behind.
bool ReadAll(int fd, void* data, std::size_t size, Clock::time_point due = {}) {
  const bool limited = due != Clock::time_point{};
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t got = recv(fd, p, size, limited ? MSG_DONTWAIT : 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && limited && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Rounded up, so that a remaining 0.4 ms waits 1 ms instead of counting as expired. The wait
      // is worked out anew each time round, as the due time covers the whole read.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
      pollfd ready{fd, POLLIN, 0};
      const int r = left > 0 ? poll(&ready, 1, static_cast<int>(left)) : 0;
      if (r == 0 || (r < 0 && errno != EINTR)) return false;
      continue;
    }
    if (got <= 0) return false;
    p += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// Walks a body without reading past it. The position never exceeds the size, so the remaining
// length cannot wrap, and a failed take leaves the position where it was.
class Cursor {
 public:
  explicit Cursor(std::string_view data) : m_data(data) {}
  bool U32(std::uint32_t* v) { return Take(v, 4); }
  bool U64(std::uint64_t* v) { return Take(v, 8); }
  bool Bytes(std::string* out, std::uint32_t size) {
    if (m_data.size() - m_pos < size) return false;
    out->assign(m_data.substr(m_pos, size));
    m_pos += size;
    return true;
  }
  bool AtEnd() const { return m_pos == m_data.size(); }

 private:
  bool Take(void* v, std::size_t size) {
    if (m_data.size() - m_pos < size) return false;
    std::memcpy(v, m_data.data() + m_pos, size);
    m_pos += size;
    return true;
  }
  std::string_view m_data;
  std::size_t m_pos = 0;
};

}  // namespace

// Appends, so several frames can share one buffer. One number and one string of 3 bytes give 4+4
// for kind and sequence, 4+8 for the numbers and 4+4+3 for the strings: a size field of 31 and 35
// bytes in all.
void AppendFrame(std::string& out, const Frame& frame) {
  const std::size_t start = out.size();
  PutU32(out, 0);  // the body's size, filled in below
  PutU32(out, frame.kind);
  PutU32(out, frame.seq);
  PutU32(out, static_cast<std::uint32_t>(frame.n.size()));
  for (auto v : frame.n) PutU64(out, v);
  PutU32(out, static_cast<std::uint32_t>(frame.b.size()));
  for (const auto& s : frame.b) {
    PutU32(out, static_cast<std::uint32_t>(s.size()));
    out += s;
  }
  const auto size = static_cast<std::uint32_t>(out.size() - start - 4);
  std::memcpy(out.data() + start, &size, 4);
}

bool SendBytes(int fd, const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE would by default
    // end the process.
    ssize_t sent = send(fd, p, left, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    p += sent;
    left -= static_cast<std::size_t>(sent);
  }
  return true;
}

bool SendFrame(int fd, const Frame& frame) {
  std::string out;
  AppendFrame(out, frame);
  return SendBytes(fd, out);
}

namespace {

constexpr std::uint32_t kHeadSize = 8;  // kind and sequence number
constexpr std::size_t kChunk = 64u << 10;

}  // namespace

// The size is not held against kMaxFrame here; that is left to the caller, as ReceiveFrame does.
std::optional<FrameHead> ReceiveHead(int fd, std::chrono::milliseconds wholeWithin) {
  FrameHead head;
  // The frame's first bytes are awaited without a limit; the frame's time runs from them.
  char* size = reinterpret_cast<char*>(&head.size);
  ssize_t got;
  do {
    got = recv(fd, size, 4, 0);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return std::nullopt;
  if (wholeWithin.count() > 0) head.due = Clock::now() + wholeWithin;
  // Kind and sequence number in one read: every read is a system call on every frame.
  std::uint32_t kindAndSeq[2];
  // The first read may have brought only part of the size, so the rest is fetched before the size
  // is used. A size below kHeadSize is refused because the later subtraction would wrap.
  if (!ReadAll(fd, size + got, 4 - static_cast<std::size_t>(got), head.due) ||
      head.size < kHeadSize || !ReadAll(fd, kindAndSeq, sizeof kindAndSeq, head.due))
    return std::nullopt;
  head.kind = kindAndSeq[0];
  head.seq = kindAndSeq[1];
  return head;
}

std::optional<Frame> ReceiveBody(int fd, const FrameHead& head) {
  std::uint32_t size = head.size - kHeadSize;
  std::string body;
  // Memory grows with the bytes that arrive, not with the size announced: 150000 bytes are read as
  // 65536, 65536 and 18928.
  while (body.size() < size) {
    std::size_t at = body.size();
    std::size_t part = std::min<std::size_t>(kChunk, size - at);
    body.resize(at + part);
    if (!ReadAll(fd, body.data() + at, part, head.due)) return std::nullopt;
  }
  return DecodeBody(head, body);
}

std::optional<Frame> DecodeBody(const FrameHead& head, std::string_view body) {
  const std::size_t size = body.size();
  Cursor c(body);
  Frame f;
  f.kind = head.kind;
  f.seq = head.seq;
  std::uint32_t count = 0;
  // Each number takes 8 bytes, so a body of 100 bytes cannot hold more than 12. Checking first
  // keeps a false count from causing a huge allocation; strings are bounded likewise by their
  // 4-byte lengths.
  if (!c.U32(&count) || count > size / 8) return std::nullopt;
  f.n.resize(count);
  for (auto& v : f.n)
    if (!c.U64(&v)) return std::nullopt;
  if (!c.U32(&count) || count > size / 4) return std::nullopt;
  f.b.resize(count);
  for (auto& s : f.b) {
    std::uint32_t len = 0;
    if (!c.U32(&len) || !c.Bytes(&s, len)) return std::nullopt;
  }
  if (!c.AtEnd()) return std::nullopt;
  return f;
}

// Does one receive per call. Call it only after Next has found no whole frame and the reader has
// not failed: the room computed below assumes that the frame at m_pos is still incomplete.
bool FrameReader::Fill(int fd) {
  // What was taken goes before the buffer grows; a frame in progress gets the room it needs.
  if (m_pos == m_data.size()) {
    m_data.clear();
    if (m_data.capacity() > (1u << 20)) m_data.shrink_to_fit();
    m_pos = 0;
  } else if (m_pos > 0 && m_pos * 2 >= m_data.size()) {
    m_data.erase(0, m_pos);
    m_pos = 0;
  }
  std::size_t room = kChunk;
  if (m_data.size() - m_pos >= 4) {
    std::uint32_t size = 0;
    std::memcpy(&size, m_data.data() + m_pos, 4);
    if (size <= kMaxFrame) room = std::max<std::size_t>(room, m_pos + 4 + size - m_data.size());
  }
  const std::size_t at = m_data.size();
  m_data.resize(at + room);
  ssize_t got;
  do {
    got = recv(fd, m_data.data() + at, room, 0);
  } while (got < 0 && errno == EINTR);
  // Cut back to what arrived; on an error or a closed peer the buffer is as before.
  m_data.resize(at + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
  return got > 0;
}

// Nothing is returned both when more bytes are needed and when the stream is broken; m_failed
// tells the two apart and stays set.
std::optional<Frame> FrameReader::Next() {
  if (m_failed || m_data.size() - m_pos < 4 + kHeadSize) return std::nullopt;
  FrameHead head;
  std::uint32_t kindAndSeq[2];
  std::memcpy(&head.size, m_data.data() + m_pos, 4);
  if (head.size < kHeadSize || head.size > kMaxFrame) {
    m_failed = true;
    return std::nullopt;
  }
  if (m_data.size() - m_pos < 4 + std::size_t{head.size}) return std::nullopt;
  std::memcpy(kindAndSeq, m_data.data() + m_pos + 4, sizeof kindAndSeq);
  head.kind = kindAndSeq[0];
  head.seq = kindAndSeq[1];
  auto frame = DecodeBody(
      head, std::string_view(m_data).substr(m_pos + 4 + kHeadSize, head.size - kHeadSize));
  // Both parts of the frame are passed even if its body was bad. The size is at most kMaxFrame
  // here, so the sum cannot wrap.
  m_pos += 4 + head.size;
  if (!frame) m_failed = true;
  return frame;
}

// Reads the body away without storing it, which leaves the stream at the next frame.
bool SkipBody(int fd, const FrameHead& head) {
  char scrap[4096];
  for (std::uint32_t left = head.size - kHeadSize; left > 0;) {
    std::uint32_t part = std::min<std::uint32_t>(left, sizeof scrap);
    if (!ReadAll(fd, scrap, part, head.due)) return false;
    left -= part;
  }
  return true;
}

std::optional<Frame> ReceiveFrame(int fd) {
  auto head = ReceiveHead(fd);
  if (!head || head->size > kMaxFrame) return std::nullopt;
  return ReceiveBody(fd, *head);
}

// Six numbers at least, so n[0] to n[5] can be read without a further check.
bool ValidEvent(const Frame& frame) { return frame.kind == kEvent && frame.n.size() >= 6; }

// Trailing zeros need not travel, since FillStructure puts them back; a structure of zeros becomes
// an empty string.
void TrimStructure(std::string& bytes) {
  const auto last = bytes.find_last_not_of('\0');
  bytes.resize(last == std::string::npos ? 0 : last + 1);
}

// The target must have room for total bytes. With total 1000 and 60 bytes received, 60 are copied,
// 940 are zeroed and the first four then hold 1000, the size on this side. Bytes past total are
// dropped.
void FillStructure(void* structure, std::uint32_t total, const std::string& bytes) {
  auto* out = static_cast<char*>(structure);
  const std::size_t taken = std::min<std::size_t>(total, bytes.size());
  std::memcpy(out, bytes.data(), taken);
  std::memset(out + taken, 0, total - taken);
  if (total >= 4) std::memcpy(out, &total, 4);
}

std::filesystem::path SocketPath() { return win::RuntimeFolder() / "tapisrv.sock"; }

}  // namespace tapi::wire
