#pragma once
// The device-specific part of a line's address status: a 332-byte header that mirrors the
// station's status, followed by the data block that the header's data flag names. The header's
// first 280 bytes are the standing status; bytes 280 to 331 belong to the data block waiting for
// its one read.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "win/types.h"

inline constexpr DWORD KDF_FLAG_LOGIN = 1;
inline constexpr DWORD KDF_FLAG_STN_INFO = 2;
inline constexpr DWORD KDF_FLAG_STN_SPDDIAL = 3;
inline constexpr DWORD KDF_FLAG_KEYPROG = 4;
inline constexpr DWORD KDF_FLAG_PMSG = 5;
inline constexpr DWORD KDF_FLAG_DCONFGRP = 6;
inline constexpr DWORD KDF_FLAG_ALL_EXEC_STS = 7;
inline constexpr DWORD KDF_FLAG_EXEC_STS = 8;
inline constexpr DWORD KDF_FLAG_STNGRP_DOWNLOAD = 10;
inline constexpr DWORD KDF_FLAG_STNGRP_UPDATE = 11;
inline constexpr DWORD KDF_FLAG_SPDDIAL_DOWNLOAD = 12;
inline constexpr DWORD KDF_FLAG_SPDDIAL_UPDATE = 13;
inline constexpr DWORD KDF_FLAG_DID_DOWNLOAD = 14;
inline constexpr DWORD KDF_FLAG_DID_UPDATE = 15;
inline constexpr DWORD KDF_FLAG_CLI_DOWNLOAD = 16;
inline constexpr DWORD KDF_FLAG_CLI_UPDATE = 17;
inline constexpr DWORD KDF_FLAG_IM_RESPONSE = 21;
inline constexpr DWORD KDF_FLAG_IM_EVENT = 22;
inline constexpr DWORD KDF_FLAG_STNGRP_LST = 23;
inline constexpr DWORD KDF_FLAG_VL_REGISTER = 24;
inline constexpr DWORD KDF_FLAG_SPECIFIC_STNGRP = 25;
inline constexpr DWORD KDF_FLAG_ORBIT_PARK = 26;
inline constexpr DWORD KDF_FLAG_STN_INFO_V2 = 27;
inline constexpr DWORD KDF_FLAG_STN_SPDDIAL_V2 = 28;
inline constexpr DWORD KDF_FLAG_KEYPROG_V2 = 29;
inline constexpr DWORD KDF_FLAG_STATUS_SNAPSHOT = 30;
inline constexpr DWORD KDF_FLAG_LAST = KDF_FLAG_STATUS_SNAPSHOT;

// Header offsets of the standing status.
inline constexpr int KSP_AS_MW_COUNT = 0;
inline constexpr int KSP_AS_MW_SENDERS = 4;
inline constexpr int KSP_AS_MW_SENDER_SLOTS = 5;
inline constexpr int KSP_AS_NUMBER_SLOT = 6;  // a number of at most 5 characters and its zero
inline constexpr int KSP_AS_VACANT_NUMBER = 36;
inline constexpr int KSP_AS_VACANT_TEXT_SIZE = 18;
inline constexpr int KSP_AS_CALLBACKS = 58;
inline constexpr int KSP_AS_CALLBACK_SLOTS = 30;
inline constexpr int KSP_AS_CALLBACK_COUNT = 240;
inline constexpr int KSP_AS_VM_COUNT = 264;
inline constexpr int KSP_AS_VM_AUTO_ANSWER = 268;
inline constexpr int KSP_AS_DAY_NIGHT = 272;
inline constexpr int KSP_AS_VM_RECORD = 276;
// Header offsets of the data block's fields (the data flag and the key page are in
// tapi_line_device.h).
inline constexpr int KSP_AS_STN_SPDDIAL_COUNT = 284;
inline constexpr int KSP_AS_KEYPROG_COUNT = 292;
inline constexpr int KSP_AS_PMSG_COUNT = 296;
inline constexpr int KSP_AS_DCONFGRP_COUNT = 300;  // also the orbit park count
inline constexpr int KSP_AS_EXEC_STS_COUNT = 304;
inline constexpr int KSP_AS_STNGRP_COUNT = 308;   // also the group update's sub-type
inline constexpr int KSP_AS_SPDDIAL_COUNT = 312;  // also the speed-dial update's kind
inline constexpr int KSP_AS_DID_COUNT = 316;
inline constexpr int KSP_AS_CLI_COUNT = 320;
inline constexpr int KSP_AS_RESULT = 324;
inline constexpr int KSP_AS_IM_LENGTH = 328;
// The data block's fields start with the data flag (KSP_AS_DATA_FLAG).
inline constexpr int KSP_AS_DATA_FIELDS = 280;
inline constexpr int KSP_AS_DATA_FIELDS_SIZE = 332 - KSP_AS_DATA_FIELDS;

// Record and block sizes of the data flags.
inline constexpr DWORD KSP_LOGIN_BLOCK = 32;
inline constexpr DWORD KSP_STN_INFO_BLOCK = 64;
inline constexpr DWORD KSP_STN_INFO_V2_BLOCK = 70;
inline constexpr DWORD KSP_STN_SPDDIAL_RECORD = 26;
inline constexpr DWORD KSP_STN_SPDDIAL_V2_RECORD = 32;
inline constexpr DWORD KSP_KEYPROG_RECORD = 26;
inline constexpr DWORD KSP_KEYPROG_V2_RECORD = 30;
inline constexpr DWORD KSP_PMSG_RECORD = 22;
inline constexpr DWORD KSP_DCONFGRP_RECORD = 62;
inline constexpr DWORD KSP_EXEC_STS_RECORD = 36;
inline constexpr DWORD KSP_GROUP_RECORD = 215;
inline constexpr DWORD KSP_GROUP_UPDATE_BLOCK = 20;
inline constexpr DWORD KSP_GROUP_LIST_RECORD = 15;
inline constexpr DWORD KSP_SPDDIAL_RECORD = 43;
inline constexpr DWORD KSP_DID_RECORD = 52;
inline constexpr DWORD KSP_CLI_RECORD = 30;
inline constexpr DWORD KSP_ORBIT_RECORD = 46;
inline constexpr DWORD KSP_SNAPSHOT_BLOCK = 100;

using KSPAddressHeader = std::array<BYTE, 332>;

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
