#pragma once
// Frames between libtapi and tapisrv over the Unix socket. A frame is a kind, a sequence number,
// a list of numbers and a list of byte strings (structures travel as their bytes).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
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
// Reads one frame; nullopt when the peer closed, the socket failed or the frame is malformed.
std::optional<Frame> ReceiveFrame(int fd);

// A frame read in two steps, so that a reader can refuse one by its announced size before it
// holds any of it: the head is the size and the kind and sequence number that start the body.
struct FrameHead {
  std::uint32_t size = 0;  // of the body, kind and sequence number included
  std::uint32_t kind = 0;
  std::uint32_t seq = 0;
};
std::optional<FrameHead> ReceiveHead(int fd);
// The rest of the frame, kept as it arrives rather than all at once.
std::optional<Frame> ReceiveBody(int fd, const FrameHead& head);
// Reads the rest of the frame and drops it; false when the socket failed first.
bool SkipBody(int fd, const FrameHead& head);

std::filesystem::path SocketPath();

}  // namespace tapi::wire
