/*
 * Times the shared frame pump with a callback that decodes each frame into one record, reused for
 * the whole run, and adds its fields to a sum handed back through check.
 */
#include "reference_reader.h"

#include <cstring>

namespace bench {
namespace {

// A device field: up to four digit bytes (0..9), 0xFF for an unused digit; -1 without a digit.
std::int32_t DeviceNumber(const std::uint8_t* field) {
  std::int32_t value = 0;
  bool any = false;
  for (int i = 0; i < 4; ++i) {
    // A byte above 9 is skipped and does not end the number: 2, 0, 1, 0xFF gives 201.
    if (field[i] > 9) continue;
    value = value * 10 + field[i];
    any = true;
  }
  return any ? value : -1;
}

void Read(const std::uint8_t* payload, std::size_t length, ReferenceRecord* record) {
  std::uint8_t bytes[16] = {};
  // At most 16 bytes are copied and the rest stay zero, so the fixed offsets below can be read
  // even when the frame is shorter.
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
  std::uint64_t sum = 0;
  ReferenceRecord record;
  const double rate = PumpFrames(payload, count, [&](const std::uint8_t* frame, std::size_t n) {
    Read(frame, n, &record);
    sum += record.letter + record.unread[0] + record.unread[1] +
           static_cast<std::uint64_t>(record.device + record.line + record.other + record.bargeIn);
  });
  *check = sum;
  return rate;
}

}  // namespace bench
