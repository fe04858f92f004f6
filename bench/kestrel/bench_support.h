#pragma once
// Shared pieces of KESTREL's benchmark programs: loopback sockets, the raw frame pump that is the
// reference for intake, the framed ping-pong that is the reference for requests, the process's
// memory figures and the one row format that scripts/bench collects.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace bench {

using Bytes = std::vector<std::uint8_t>;

// A socket listening on 127.0.0.1 at a free port; -1 on failure.
int Listen(std::uint16_t* port);
int ConnectLoopback(std::uint16_t port);
int AcceptOne(int listener);
// Writes every byte; false when the connection failed.
bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t size);

// Length bytes and payload.
Bytes Frame(const Bytes& payload);
// count frames of payload, back to back.
Bytes FrameRun(const Bytes& payload, std::size_t count);
// Writes count frames of payload in writes of about 64 kB from one reused buffer, so that a flood
// costs the sender no memory; false when the connection failed.
bool SendFrames(int fd, const Bytes& payload, std::size_t count);

// Frames per second through a loopback TCP connection: one thread writes count frames of payload
// in large writes, this one reads what the socket has and cuts the frames from its buffer,
// handing each frame's payload and length to take.
template <class Take>
double PumpFrames(const Bytes& payload, std::size_t count, Take take);
// The pump with nothing done to a frame but its cut.
double RawPumpFramesPerSecond(const Bytes& payload, std::size_t count);
// Round trips of one small frame over loopback, each answered by an echo thread; the median and
// 99th percentile in microseconds. With a rate, one round trip starts every 1/rate seconds, so
// that both ends sleep between them as a paced request's threads do.
struct Latency {
  double p50Us = 0;
  double p99Us = 0;
};
Latency PingPong(std::size_t rounds, int rate = 0);
Latency Percentiles(std::vector<double> samplesUs);

// Resident and peak resident memory of this process in kB (VmRSS, VmHWM), or of another by id.
long ResidentKb(int pid = 0);
long PeakResidentKb(int pid = 0);

// A temporary HARBORLINE_ROOT for the run, removed at exit.
std::string MakeTempRoot(const char* name);

// One row of scripts/bench's table: "ROW<TAB>name<TAB>figure<TAB>reference<TAB>ratio<TAB>target
// <TAB>PASS|FAIL|-".
void PrintRow(const std::string& name, const std::string& figure, const std::string& reference,
              const std::string& ratio, const std::string& target, const char* verdict);
std::string Format(const char* format, double value);

// The loopback pair of a pump: the sending and the receiving end, -1 each on failure.
struct LoopbackPair {
  int writer = -1;
  int reader = -1;
};
LoopbackPair OpenLoopbackPair();
void CloseLoopbackPair(const LoopbackPair& pair);
// One receive into buffer after the held bytes; the received count, 0 when the peer closed or
// the receive failed.
std::size_t ReceiveSome(int fd, std::vector<std::uint8_t>& buffer, std::size_t held);
double SecondsSince(std::chrono::steady_clock::time_point began);

template <class Take>
double PumpFrames(const Bytes& payload, std::size_t count, Take take) {
  const LoopbackPair pair = OpenLoopbackPair();
  if (pair.writer < 0 || pair.reader < 0) return 0;
  const auto began = std::chrono::steady_clock::now();
  std::thread sender([&] { SendFrames(pair.writer, payload, count); });
  std::vector<std::uint8_t> buffer(64 * 1024);
  std::size_t held = 0;
  std::size_t frames = 0;
  while (frames < count) {
    const std::size_t got = ReceiveSome(pair.reader, buffer, held);
    if (got == 0) break;
    held += got;
    std::size_t at = 0;
    while (held - at >= 2) {
      const std::size_t n = buffer[at] * 256u + buffer[at + 1];
      if (held - at < n + 2) break;
      take(buffer.data() + at + 2, n);
      at += n + 2;
      ++frames;
    }
    std::memmove(buffer.data(), buffer.data() + at, held - at);
    held -= at;
  }
  const double seconds = SecondsSince(began);
  sender.join();
  CloseLoopbackPair(pair);
  return static_cast<double>(frames) / seconds;
}

}  // namespace bench
