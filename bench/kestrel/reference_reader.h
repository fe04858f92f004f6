#pragma once
// The reference for event intake: the least work an event needs. Frames come through a loopback
// socket as they come to the link's reader, and every field of each connected event is read into
// one fixed record: no allocation, no queue, no dispatch. Written once as the yardstick and left
// alone; the intake is what gets faster.
#include <cstddef>
#include <cstdint>

#include "bench_support.h"

namespace bench {

// Every field of a connected event ('E'): letter, two unread bytes, device field, line byte, the
// other party's device field and the barge-in byte.
struct ReferenceRecord {
  std::uint8_t letter = 0;
  std::uint8_t unread[2] = {};
  std::int32_t device = 0;
  std::int32_t line = 0;
  std::int32_t other = 0;
  std::int32_t bargeIn = 0;
};

// Frames per second: one thread writes count frames of payload, this one reads what the socket
// has, cuts the frames and reads each into the record. *check sums the fields, so that none is
// left unread.
double ReferenceReaderFramesPerSecond(const Bytes& payload, std::size_t count,
                                      std::uint64_t* check);

}  // namespace bench
