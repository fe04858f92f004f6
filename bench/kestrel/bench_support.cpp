/*
 * Gives benchmarks loopback TCP connections, length-prefixed frames to send over them, latency and
 * memory figures, and tab-separated result rows. A frame is a two-byte length, high byte first,
 * followed by the payload; senders write whole frames, and the ping-pong reads the length before
 * the payload. Sockets are plain descriptors that the caller closes. Socket failures come back as
 * -1, false, 0 or an empty result, so callers have to check them.
 */
#include "bench_support.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// Without this, Nagle's algorithm could hold a small frame back until earlier data is
// acknowledged, and that wait would show up as latency.
void NoDelay(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// One recv may return only part of what was asked for, so it repeats until size bytes are in. End
// of stream and errors both give false.
bool ReadExactly(int fd, std::uint8_t* bytes, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t rc = ::recv(fd, bytes + got, size - got, 0);
    if (rc <= 0) return false;
    got += static_cast<std::size_t>(rc);
  }
  return true;
}

// A pid of 0 or less means this process. The key has to start the line, and atol skips the blanks
// and stops at the unit: "VmRSS:   5120 kB" gives 5120. The result is -1 when the process or the
// field is not found.
long StatusKb(int pid, const char* field) {
  const std::string path =
      pid > 0 ? "/proc/" + std::to_string(pid) + "/status" : "/proc/self/status";
  std::ifstream status(path);
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  return -1;
}

}  // namespace

// The address leaves the port at 0, so the kernel picks a free one and getsockname reads it back.
// The caller's port is written only on success.
int Listen(std::uint16_t* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 4) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

int ConnectLoopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  NoDelay(fd);
  return fd;
}

int AcceptOne(int listener) {
  const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0) NoDelay(fd);
  return fd;
}

// Repeats after short writes. MSG_NOSIGNAL turns a closed peer into a false result instead of a
// SIGPIPE that would end the process.
bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t size) {
  std::size_t sent = 0;
  while (sent < size) {
    const ssize_t rc = ::send(fd, bytes + sent, size - sent, MSG_NOSIGNAL);
    if (rc <= 0) return false;
    sent += static_cast<std::size_t>(rc);
  }
  return true;
}

// A payload of 300 bytes gets the prefix 0x01 0x2C. The length has 16 bits, so the payload must
// not exceed 65535 bytes.
Bytes Frame(const Bytes& payload) {
  Bytes frame{static_cast<std::uint8_t>(payload.size() >> 8),
              static_cast<std::uint8_t>(payload.size() & 0xFF)};
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

Bytes FrameRun(const Bytes& payload, std::size_t count) {
  const Bytes frame = Frame(payload);
  Bytes run;
  run.reserve(frame.size() * count);
  for (std::size_t i = 0; i < count; ++i) run.insert(run.end(), frame.begin(), frame.end());
  return run;
}

// Builds one chunk of about 64 KB and sends it repeatedly, to keep system calls few. With a
// 12-byte payload a frame is 14 bytes and a chunk holds 4681, so 10000 frames go out as 4681, 4681
// and 638; the last write is cut at a frame boundary.
bool SendFrames(int fd, const Bytes& payload, std::size_t count) {
  const std::size_t perChunk = std::max<std::size_t>(1, 64 * 1024 / (payload.size() + 2));
  const Bytes chunk = FrameRun(payload, perChunk);
  const std::size_t frameSize = payload.size() + 2;
  for (std::size_t sent = 0; sent < count; sent += perChunk) {
    const std::size_t frames = std::min(perChunk, count - sent);
    if (!WriteAll(fd, chunk.data(), frames * frameSize)) return false;
  }
  return true;
}

// The connection can complete in the listener's backlog before it is accepted, so one thread can
// do both in turn. Closing the listener leaves the accepted connection open.
LoopbackPair OpenLoopbackPair() {
  std::uint16_t port = 0;
  const int listener = Listen(&port);
  if (listener < 0) return {};
  LoopbackPair pair;
  pair.writer = ConnectLoopback(port);
  pair.reader = AcceptOne(listener);
  ::close(listener);
  return pair;
}

void CloseLoopbackPair(const LoopbackPair& pair) {
  if (pair.writer >= 0) ::close(pair.writer);
  if (pair.reader >= 0) ::close(pair.reader);
}

// Appends after the held bytes and returns how many arrived. There must be room left in the
// buffer, as a full one also returns 0, just like a closed connection.
std::size_t ReceiveSome(int fd, std::vector<std::uint8_t>& buffer, std::size_t held) {
  const ssize_t rc = ::recv(fd, buffer.data() + held, buffer.size() - held, 0);
  return rc > 0 ? static_cast<std::size_t>(rc) : 0;
}

double SecondsSince(std::chrono::steady_clock::time_point began) {
  return std::chrono::duration<double>(Clock::now() - began).count();
}

double RawPumpFramesPerSecond(const Bytes& payload, std::size_t count) {
  return PumpFrames(payload, count, [](const std::uint8_t*, std::size_t) {});
}

// Sorts its own copy, so the caller's samples keep their order. The index is q times the count,
// rounded down: of 10 samples, p50 is index 5 and p99 index 9.
Latency Percentiles(std::vector<double> samplesUs) {
  if (samplesUs.empty()) return {};
  std::sort(samplesUs.begin(), samplesUs.end());
  const auto at = [&](double q) {
    return samplesUs[std::min(samplesUs.size() - 1,
                              static_cast<std::size_t>(q * static_cast<double>(samplesUs.size())))];
  };
  return {at(0.50), at(0.99)};
}

Latency PingPong(std::size_t rounds, int rate) {
  std::uint16_t port = 0;
  const int listener = Listen(&port);
  if (listener < 0) return {};
  const int client = ConnectLoopback(port);
  const int server = AcceptOne(listener);
  ::close(listener);
  // A command-sized frame each way, read as length then payload, as the link does.
  const Bytes frame = Frame(Bytes(12, 0x41));
  std::thread echo([&] {
    std::uint8_t buffer[64];
    for (std::size_t i = 0; i < rounds; ++i) {
      if (!ReadExactly(server, buffer, 2)) return;
      const std::size_t n = buffer[0] * 256u + buffer[1];
      if (!ReadExactly(server, buffer + 2, n)) return;
      if (!WriteAll(server, buffer, n + 2)) return;
    }
  });
  std::vector<double> samples;
  samples.reserve(rounds);
  std::uint8_t answer[64];
  // A rate of 1000 gives a period of 1 ms; 0 or less sends each round as soon as the last is
  // answered.
  const auto period = std::chrono::nanoseconds(rate > 0 ? 1000000000 / rate : 0);
  auto next = Clock::now();
  for (std::size_t i = 0; i < rounds; ++i) {
    // The schedule advances by the period, not from the current time, so a slow round does not
    // shift the later ones. The clock is read after the sleep, which keeps the wait out of the
    // sample.
    if (rate > 0) std::this_thread::sleep_until(next += period);
    const auto began = Clock::now();
    if (!WriteAll(client, frame.data(), frame.size()) || !ReadExactly(client, answer, frame.size()))
      break;
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - began).count());
  }
  // The thread still uses the server descriptor, so it has to end before that is closed.
  echo.join();
  ::close(client);
  ::close(server);
  return Percentiles(std::move(samples));
}

long ResidentKb(int pid) { return StatusKb(pid, "VmRSS"); }
long PeakResidentKb(int pid) { return StatusKb(pid, "VmHWM"); }

std::string MakeTempRoot(const char* name) {
  std::string pattern = "/tmp/" + std::string(name) + "-XXXXXX";
  if (!mkdtemp(pattern.data())) return {};
  // Static, so that the exit handler can reach it without a capture; the handler is registered
  // later and therefore runs before the string is destroyed.
  static std::string root;
  root = pattern;
  setenv("HARBORLINE_ROOT", root.c_str(), 1);
  std::atexit([] { std::filesystem::remove_all(root); });
  return root;
}

void PrintRow(const std::string& name, const std::string& figure, const std::string& reference,
              const std::string& ratio, const std::string& target, const char* verdict) {
  std::printf("ROW\t%s\t%s\t%s\t%s\t%s\t%s\n", name.c_str(), figure.c_str(), reference.c_str(),
              ratio.c_str(), target.c_str(), verdict);
  std::fflush(stdout);
}

// The format must take exactly one double; text beyond 63 characters is cut.
std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace bench
