#pragma once
// The provider's side of the device-specific part of a line's address status: the header a line
// keeps and the data blocks waiting for their read. The flags, offsets and record sizes are the
// contract's (contract/dev_specific.h).
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "contract/dev_specific.h"
#include "win/types.h"

using KSPAddressHeader = std::array<BYTE, KSP_ADDRESS_STATUS_SIZE>;

inline DWORD KSPGetDword(const BYTE* bytes, int offset) {
  DWORD value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}
inline void KSPPutDword(BYTE* bytes, int offset, DWORD value) {
  std::memcpy(bytes + offset, &value, sizeof value);
}

// Zero-fills a text slot of the header and writes at most size - 1 characters of text into it.
void KSPPutSlotText(KSPAddressHeader& header, int offset, int size, const std::string& text);

// One data block with the header fields that describe it (bytes 280 to 331 of the header).
struct KSPAddressData {
  std::array<BYTE, KSP_AS_DATA_FIELDS_SIZE> m_Fields{};
  std::vector<BYTE> m_Block;
  // The answer to a request (read before unsolicited data) rather than data the exchange sent
  // by itself.
  bool m_bRequested = false;

  // The flag alone: the key page reads -1, every count 0, no block.
  explicit KSPAddressData(DWORD dataFlag);
  DWORD DataFlag() const { return Field(KSP_AS_DATA_FIELDS); }
  void SetField(int headerOffset, DWORD value) {
    KSPPutDword(m_Fields.data(), headerOffset - KSP_AS_DATA_FIELDS, value);
  }
  DWORD Field(int headerOffset) const {
    return KSPGetDword(m_Fields.data(), headerOffset - KSP_AS_DATA_FIELDS);
  }
  // A zero-filled block of size bytes holding the first bytes of data that fit.
  void SetBlock(const BYTE* data, std::size_t length, std::size_t size);
};

// The size of the data block that the data fields of a header describe (0 for a flag without a
// block or one above the last); snapshotBlock says whether the snapshot's extra block is held.
DWORD KSPDataBlockSize(const BYTE* header, bool snapshotBlock);
