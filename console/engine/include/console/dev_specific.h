#pragma once
// Console's side of KESTREL's device-specific channel: the request block, the bounded view of one
// status read, the busy guard and the adapter through which the BLF data asks the exchange. The
// data flags, header offsets, record sizes and letters are the contract's
// (contract/dev_specific.h).
#include <optional>
#include <string>

#include "console/blf_context.h"
#include "console/status_pane_ids.h"
#include "console/string_ids.h"
#include "console/tapi_line.h"
#include "contract/dev_specific.h"
#include "win/types.h"

// The request block: "VRX", the letter, its parameters.
inline constexpr DWORD VRX_REQUEST_SIZE = 300;
inline constexpr DWORD VRX_NORMAL_WAIT = 5;
inline constexpr DWORD VRX_LONG_WAIT = 120;
// A reply wait checks for its reply and its time-out at least this often.
inline constexpr DWORD VRX_WAIT_TURN_MS = 50;
inline constexpr DWORD VRX_FIRST_STATUS_SIZE = 1064;
inline constexpr DWORD VRX_GROUP_LIST_STATUS_SIZE = 1596;
// The longest instant-message text: the whole block ("VRX", the letter, the option, a target of
// four characters, the text and its zero) stays within what KESTREL accepts.
inline constexpr std::size_t VRX_IM_TEXT_MAX = KSP_DS_MAX_BLOCK - 10;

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
  DWORD DataFlag() const { return m_bHeader ? HeaderDword(KSP_AS_DATA_FLAG) : 0; }
  DWORD BlockSize() const { return m_dwBlockSize; }
  // True when count records of size bytes lie inside the block.
  bool HasRecords(DWORD count, DWORD size) const;
  // Record index of size bytes; only for records that HasRecords allowed.
  const BYTE* Record(DWORD index, DWORD size) const { return Block() + index * size; }
  const BYTE* Block() const;

 private:
  CTapiBuffer m_buffer;
  bool m_bHeader = false;
  std::array<BYTE, KSP_ADDRESS_STATUS_SIZE> m_header{};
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
