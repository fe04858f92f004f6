#include "reference_reader.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// A device field: up to four digit bytes (0..9), 0xFF for an unused digit; -1 without a digit.
std::int32_t DeviceNumber(const std::uint8_t* field) {
  std::int32_t value = 0;
  bool any = false;
  for (int i = 0; i < 4; ++i) {
    if (field[i] > 9) continue;
    value = value * 10 + field[i];
    any = true;
  }
  return any ? value : -1;
}

void Read(const std::uint8_t* payload, std::size_t length, ReferenceRecord* record) {
  std::uint8_t bytes[16] = {};
  std::memcpy(bytes, payload, length < sizeof bytes ? length : sizeof bytes);
  record->letter = bytes[0];
  record->unread[0] = bytes[1];
  record->unread[1] = bytes[2];
  record->device = DeviceNumber(bytes + 3);
  record->line = static_cast<std::int8_t>(bytes[7]);
  record->other = DeviceNumber(bytes + 8);
  record->bargeIn = bytes[12];
}

}  // namespace

double ReferenceReaderFramesPerSecond(const Bytes& payload, std::size_t count,
                                      std::uint64_t* check) {
  std::uint16_t port = 0;
  const int listener = Listen(&port);
  if (listener < 0) return 0;
  const int writer = ConnectLoopback(port);
  const int reader = AcceptOne(listener);
  ::close(listener);
  const auto began = Clock::now();
  std::thread sender([&] { SendFrames(writer, payload, count); });
  std::vector<std::uint8_t> buffer(64 * 1024);
  std::size_t held = 0;
  std::size_t frames = 0;
  std::uint64_t sum = 0;
  ReferenceRecord record;
  while (frames < count) {
    const ssize_t rc = ::recv(reader, buffer.data() + held, buffer.size() - held, 0);
    if (rc <= 0) break;
    held += static_cast<std::size_t>(rc);
    std::size_t at = 0;
    while (held - at >= 2) {
      const std::size_t n = buffer[at] * 256u + buffer[at + 1];
      if (held - at < n + 2) break;
      Read(buffer.data() + at + 2, n, &record);
      sum +=
          record.letter + record.unread[0] + record.unread[1] +
          static_cast<std::uint64_t>(record.device + record.line + record.other + record.bargeIn);
      at += n + 2;
      ++frames;
    }
    std::memmove(buffer.data(), buffer.data() + at, held - at);
    held -= at;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  sender.join();
  ::close(writer);
  ::close(reader);
  *check = sum;
  return static_cast<double>(frames) / seconds;
}

}  // namespace bench
