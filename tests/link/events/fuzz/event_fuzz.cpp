// Feeds arbitrary payloads to the event decoder. The input is copied into a buffer of exactly its
// size so that any read past the payload is caught.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "link/event.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1024) return 0;
  const std::vector<BYTE> payload(data, data + size);
  const KSPDecodedEvent event =
      KSPDecodeEvent(payload.empty() ? nullptr : payload.data(), static_cast<int>(payload.size()));
  // A decoded record never holds more bytes than the payload brought.
  if (const auto* im = std::get_if<KSPVRXIMEvent>(&event.m_record)) {
    if (im->m_vecData.size() > size) __builtin_trap();
  }
  if (const auto* q = std::get_if<KSPVRXQueryResponseEvent>(&event.m_record)) {
    if (q->m_vecBlock.size() > size) __builtin_trap();
  }
  if (const auto* i = std::get_if<KSPVRXConfiraInfoDownloadEvent>(&event.m_record)) {
    if (i->m_vecBody.size() > size) __builtin_trap();
  }
  return 0;
}
