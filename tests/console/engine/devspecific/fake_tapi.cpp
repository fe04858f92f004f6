/*
 * Builds address status images and serves them to the engine from one shared state, in place of
 * two TAPI calls. A test composes an image with DevSpecific and StatusImage and stores it under a
 * line handle; lineGetAddressStatus then copies it out, while lineDevSpecific records what was
 * sent and returns the next queued result. The state lasts as long as the process, so it has to be
 * cleared between tests.
 */
#include "fake_tapi.h"

#include <algorithm>
#include <cstring>

namespace fake_tapi {

State& Fake() {
  static State state;
  return state;
}

// The vector must already reach past offset + 4; nothing here makes it grow.
void PutDword(std::vector<BYTE>& bytes, std::size_t offset, DWORD value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

void PutText(std::vector<BYTE>& bytes, std::size_t offset, const std::string& text) {
  std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

std::vector<BYTE> DevSpecific(DWORD flag, const std::vector<BYTE>& block) {
  std::vector<BYTE> bytes(332, 0);
  PutDword(bytes, 280, flag);
  bytes.insert(bytes.end(), block.begin(), block.end());
  return bytes;
}

std::vector<BYTE> StatusImage(const std::vector<BYTE>& devSpecific,
                              const std::vector<ForwardEntry>& forwards) {
  std::vector<BYTE> image(sizeof(LINEADDRESSSTATUS), 0);
  auto* status = reinterpret_cast<LINEADDRESSSTATUS*>(image.data());
  status->dwForwardNumEntries = static_cast<DWORD>(forwards.size());
  status->dwForwardOffset = static_cast<DWORD>(image.size());
  status->dwForwardSize = static_cast<DWORD>(forwards.size() * sizeof(LINEFORWARD));
  // Room for all entries is made before any destination is appended, so the offsets noted in the
  // loop stay valid.
  image.resize(image.size() + status->dwForwardSize);
  for (std::size_t i = 0; i < forwards.size(); ++i) {
    LINEFORWARD entry{};
    entry.dwForwardMode = forwards[i].mode;
    if (!forwards[i].dest.empty()) {
      entry.dwDestAddressOffset = static_cast<DWORD>(image.size());
      // The size includes the closing zero: "202" takes 4 bytes.
      entry.dwDestAddressSize = static_cast<DWORD>(forwards[i].dest.size() + 1);
      image.insert(image.end(), forwards[i].dest.begin(), forwards[i].dest.end());
      image.push_back(0);
    }
    std::memcpy(image.data() + sizeof(LINEADDRESSSTATUS) + i * sizeof entry, &entry, sizeof entry);
  }
  // The appends may have moved the vector's storage, so the pointer has to be taken afresh.
  status = reinterpret_cast<LINEADDRESSSTATUS*>(image.data());
  if (!devSpecific.empty()) {
    status->dwDevSpecificOffset = static_cast<DWORD>(image.size());
    status->dwDevSpecificSize = static_cast<DWORD>(devSpecific.size());
    image.insert(image.end(), devSpecific.begin(), devSpecific.end());
    status = reinterpret_cast<LINEADDRESSSTATUS*>(image.data());
  }
  status->dwNeededSize = status->dwUsedSize = static_cast<DWORD>(image.size());
  return image;
}

}  // namespace fake_tapi

using fake_tapi::Fake;

extern "C" LONG lineDevSpecific(HLINE hLine, DWORD, HCALL, LPVOID lpParams, DWORD dwSize) {
  const BYTE* bytes = static_cast<const BYTE*>(lpParams);
  Fake().requests.push_back({hLine, std::vector<BYTE>(bytes, bytes + dwSize)});
  if (Fake().results.empty()) return 0;
  const LONG result = Fake().results.front();
  Fake().results.pop_front();
  return result;
}

extern "C" LONG lineGetAddressStatus(HLINE hLine, DWORD, LPLINEADDRESSSTATUS lpAddressStatus) {
  ++Fake().reads[hLine];
  auto& images = Fake().statuses[hLine];
  if (images.empty()) return LINEERR_OPERATIONFAILED;
  const std::vector<BYTE>& image = images.front();
  const DWORD total = lpAddressStatus->dwTotalSize;
  if (total < sizeof(LINEADDRESSSTATUS)) return LINEERR_STRUCTURETOOSMALL;
  // Too small a buffer is no error: the caller gets 0 and the size needed, and the image stays
  // queued for its second try.
  if (total < image.size()) {
    std::memset(reinterpret_cast<BYTE*>(lpAddressStatus) + sizeof(DWORD), 0,
                sizeof(LINEADDRESSSTATUS) - sizeof(DWORD));
    lpAddressStatus->dwNeededSize = static_cast<DWORD>(image.size());
    lpAddressStatus->dwUsedSize = sizeof(LINEADDRESSSTATUS);
    return 0;
  }
  // The copy starts behind dwTotalSize, which belongs to the caller.
  std::memcpy(reinterpret_cast<BYTE*>(lpAddressStatus) + sizeof(DWORD),
              image.data() + sizeof(DWORD), image.size() - sizeof(DWORD));
  if (images.size() > 1) images.pop_front();
  return 0;
}
