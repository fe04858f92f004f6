#pragma once
// Frames between libtapi and tapisrv over the Unix socket. A frame is a kind, a sequence number,
// a list of numbers and a list of byte strings (structures travel as their bytes).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tapi::wire {

enum Kind : std::uint32_t {
  kResponse = 1,  // answer to the request with the same sequence number; n[0] is the result
  kEvent = 2,     // n = hDevice, message, instance, param 1..3, then any returned call handles
  kRequest = 3,   // n[0] is the function, then its arguments
};

struct Frame {
  std::uint32_t kind = 0;
  std::uint32_t seq = 0;
  std::vector<std::uint64_t> n;
  std::vector<std::string> b;
};

// Writes the whole frame (MSG_NOSIGNAL, retried until every byte is out); false on failure.
bool SendFrame(int fd, const Frame& frame);
// The frame as it travels, appended to out; several frames in one buffer go out in one write.
void AppendFrame(std::string& out, const Frame& frame);
// Writes all of bytes, as SendFrame does.
bool SendBytes(int fd, const std::string& bytes);
// Reads one frame; nullopt when the peer closed, the socket failed or the frame is malformed.
std::optional<Frame> ReceiveFrame(int fd);

// A frame read in two steps, so that a reader can refuse one by its announced size before it
// holds any of it: the head is the size and the kind and sequence number that start the body.
struct FrameHead {
  std::uint32_t size = 0;  // of the body, kind and sequence number included
  std::uint32_t kind = 0;
  std::uint32_t seq = 0;
  // When the whole frame must have arrived; the epoch for no limit.
  std::chrono::steady_clock::time_point due{};
};
// Waits for a frame as long as it takes; once its first byte is in, the frame must arrive whole
// within the given time (zero: no limit), or the read fails.
std::optional<FrameHead> ReceiveHead(
    int fd, std::chrono::milliseconds wholeWithin = std::chrono::milliseconds(0));
// The rest of the frame, kept as it arrives rather than all at once.
std::optional<Frame> ReceiveBody(int fd, const FrameHead& head);
// Reads the rest of the frame and drops it; false when the socket failed first.
bool SkipBody(int fd, const FrameHead& head);
// Frames as they arrive on a stream: one read takes whatever the socket holds, however many
// frames that is, and they are then taken one by one without another system call.
class FrameReader {
 public:
  // Reads what the socket holds (waiting for it unless it is non-blocking); false when the peer
  // closed or the socket failed.
  bool Fill(int fd);
  // The next whole frame read; nullopt when none is whole yet or the stream went bad (Failed).
  std::optional<Frame> Next();
  bool Failed() const { return m_failed; }

 private:
  std::string m_data;
  std::size_t m_pos = 0;
  bool m_failed = false;
};

// The frame of a head and its body (what follows the kind and sequence number); nullopt when
// the body is malformed.
std::optional<Frame> DecodeBody(const FrameHead& head, std::string_view body);

// An event carries at least hDevice, the message, the instance and the three parameters.
bool ValidEvent(const Frame& frame);

// Structures travel without the zero bytes that end them: the reader fills those back in up to
// its structure's size, so the answer is only as large as what the provider wrote.
void TrimStructure(std::string& bytes);
// Writes a structure that travelled into the caller's structure of total bytes: what came (as
// far as it fits), then zeros, with dwTotalSize kept.
void FillStructure(void* structure, std::uint32_t total, const std::string& bytes);

std::filesystem::path SocketPath();

}  // namespace tapi::wire
