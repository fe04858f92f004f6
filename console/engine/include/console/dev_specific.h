#pragma once
// Console's side of KESTREL's device-specific channel: the request block, the data flags and
// header offsets of the address status, the bounded view of one status read, the busy guard
// and the adapter through which the BLF data asks the exchange.
#include <optional>
#include <string>

#include "console/blf_context.h"
#include "console/status_pane_ids.h"
#include "console/string_ids.h"
#include "console/tapi_line.h"
#include "win/types.h"

// Data flags of the address status.
inline constexpr DWORD KDF_FLAG_LOGIN = 1;
inline constexpr DWORD KDF_FLAG_STN_INFO = 2;
inline constexpr DWORD KDF_FLAG_STN_SPDDIAL = 3;
inline constexpr DWORD KDF_FLAG_KEYPROG = 4;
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

// Offsets in the 332-byte header that comes first in the device-specific part.
inline constexpr DWORD VRX_HEADER_SIZE = 332;
inline constexpr int VRX_MW_COUNT = 0;
inline constexpr int VRX_MW_SENDERS = 4;
inline constexpr int VRX_NUMBER_FIELD = 6;
inline constexpr int VRX_VACANT_NUMBER = 36;
inline constexpr int VRX_VACANT_TEXT = 40;
inline constexpr int VRX_VACANT_TEXT_SIZE = 18;
inline constexpr int VRX_CALLBACKS = 58;
inline constexpr int VRX_CALLBACK_COUNT = 240;
inline constexpr int VRX_LOCK = 249;
inline constexpr int VRX_STATION_NAME = 250;
inline constexpr int VRX_STATION_NAME_SIZE = 12;
inline constexpr int VRX_VM_COUNT = 264;
inline constexpr int VRX_RING_PLAN = 272;
inline constexpr int VRX_RECORDING = 276;
inline constexpr int VRX_DATA_FLAG = 280;
inline constexpr int VRX_STN_SPDDIAL_COUNT = 284;
inline constexpr int VRX_KEYPROG_COUNT = 292;
inline constexpr int VRX_ORBIT_COUNT = 300;
inline constexpr int VRX_STNGRP_COUNT = 308;   // also the group update's sub-type
inline constexpr int VRX_SPDDIAL_COUNT = 312;  // also the speed-dial update's change kind
inline constexpr int VRX_DID_COUNT = 316;
inline constexpr int VRX_CLI_COUNT = 320;
inline constexpr int VRX_RESULT = 324;

// Record sizes of the data blocks.
inline constexpr DWORD VRX_KEYPROG_RECORD = 26;
inline constexpr DWORD VRX_KEYPROG_V2_RECORD = 30;
inline constexpr DWORD VRX_STN_SPDDIAL_RECORD = 26;
inline constexpr DWORD VRX_STN_SPDDIAL_V2_RECORD = 32;
inline constexpr DWORD VRX_STN_INFO_BLOCK = 64;
inline constexpr DWORD VRX_STN_INFO_V2_BLOCK = 70;
inline constexpr DWORD VRX_SPDDIAL_RECORD = 43;
inline constexpr DWORD VRX_DID_RECORD = 52;
inline constexpr DWORD VRX_CLI_RECORD = 30;
inline constexpr DWORD VRX_GROUP_LIST_RECORD = 15;
inline constexpr DWORD VRX_GROUP_RECORD = 215;
inline constexpr DWORD VRX_GROUP_UPDATE_BLOCK = 20;
inline constexpr DWORD VRX_ORBIT_RECORD = 46;
inline constexpr DWORD VRX_IM_BLOCK = 207;

// The request block: "VRX", the letter, its parameters.
inline constexpr DWORD VRX_REQUEST_SIZE = 300;
inline constexpr DWORD VRX_NORMAL_WAIT = 5;
inline constexpr DWORD VRX_LONG_WAIT = 120;
inline constexpr DWORD VRX_FIRST_STATUS_SIZE = 1064;
inline constexpr DWORD VRX_GROUP_LIST_STATUS_SIZE = 1596;
// The longest instant-message text: the whole block stays within what KESTREL accepts.
inline constexpr std::size_t VRX_IM_TEXT_MAX = 277;

// Parts of CTAPILine::ReadAddressStatus.
inline constexpr int VRX_READ_ALL = 0;
inline constexpr int VRX_READ_FORWARD = 1;
inline constexpr int VRX_READ_DEVSPECIFIC = 2;
inline constexpr int VRX_READ_IM = 4;

// Status-bar panes and their texts.
inline constexpr WPARAM VRX_PANE_RECORDING = ID_INDICATOR_REC;
inline constexpr WPARAM VRX_PANE_CALLBACKS = ID_INDICATOR_CBK;
inline constexpr WPARAM VRX_PANE_MSG_WAITING = ID_INDICATOR_MSG;
inline constexpr WPARAM VRX_PANE_VOICE_MAIL = ID_INDICATOR_VM;
inline constexpr WPARAM VRX_PANE_DND = ID_INDICATOR_DND;
inline constexpr WPARAM VRX_PANE_RING_PLAN = ID_INDICATOR_CRL;
inline constexpr LPARAM IDB_RECORD = 612;
inline constexpr LPARAM IDB_STOP_RECORDING = 628;

// One address-status read of a line. Every field and record is read through it, bounded by the
// part the service filled and by the device-specific part's size.
class CAddressStatus {
 public:
  explicit CAddressStatus(DWORD firstSize = VRX_FIRST_STATUS_SIZE) : m_buffer(firstSize) {}

  CTapiBuffer& Buffer() { return m_buffer; }
  const LINEADDRESSSTATUS& Status() { return *m_buffer.As<LINEADDRESSSTATUS>(); }
  // Takes the header and the data block from a filled buffer; false when there is no header
  // (none given, or one that does not fit in what was filled).
  bool Parse();
  bool HasHeader() const { return m_bHeader; }
  DWORD HeaderDword(int offset) const;
  BYTE HeaderByte(int offset) const { return m_header[static_cast<std::size_t>(offset)]; }
  // The NUL-ended text of a header field, untrimmed.
  std::string HeaderText(int offset, int size) const;
  DWORD DataFlag() const { return m_bHeader ? HeaderDword(VRX_DATA_FLAG) : 0; }
  DWORD BlockSize() const { return m_dwBlockSize; }
  // True when count records of size bytes lie inside the block.
  bool HasRecords(DWORD count, DWORD size) const;
  // Record index of size bytes; only for records that HasRecords allowed.
  const BYTE* Record(DWORD index, DWORD size) const { return Block() + index * size; }
  const BYTE* Block() const;

 private:
  CTapiBuffer m_buffer;
  bool m_bHeader = false;
  std::array<BYTE, VRX_HEADER_SIZE> m_header{};
  DWORD m_dwBlockOffset = 0;
  DWORD m_dwBlockSize = 0;
};

// The request's letter and option bytes (head), then text and its terminating zero; nullopt,
// logged, when they do not fit the letter's parameter area of area bytes.
std::optional<std::string> VRXParams(const std::string& head, const std::string& text,
                                     std::size_t area);

// The NUL-ended text of a record field, trimmed of blanks.
std::string VRXFieldText(const BYTE* record, int offset, int size);

// Marks a line busy with a request whose reply is read from its address status, for as long as
// it lives: the unsolicited read of that line waits until the reply has been taken.
class CDevSpecificBusy {
 public:
  CDevSpecificBusy(CTAPILine& tapi, int line);
  ~CDevSpecificBusy();
  CDevSpecificBusy(const CDevSpecificBusy&) = delete;
  CDevSpecificBusy& operator=(const CDevSpecificBusy&) = delete;

 private:
  CTAPILine& m_tapi;
  int m_nLine;
};

// The BLF data's requests, served by the session's device-specific requests.
class CDevSpecificExchange : public IBLFExchange {
 public:
  explicit CDevSpecificExchange(CTAPILine& tapi) : m_tapi(tapi) {}
  int RequestSystemSpeedDials() override;
  int RequestStationSpeedDials() override;
  int RequestKeyProgram() override;
  int RequestStationGroupInfo(const std::string& groupNumber) override;

 private:
  CTAPILine& m_tapi;
};
