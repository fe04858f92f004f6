#pragma once
// Shared pieces of KESTREL's benchmark programs: loopback sockets, the raw frame pump that is the
// reference for intake, the framed ping-pong that is the reference for requests, the process's
// memory figures and the one row format that scripts/bench collects.
#include <cstddef>
#include <cstdint>
#include <string>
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
// in large writes, this one reads what the socket has and cuts the frames from its buffer.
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

}  // namespace bench
