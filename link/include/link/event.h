#pragma once
// The event records of the exchange link: one record per received event payload, decoded from
// the bytes the exchange sent.
//
// Every payload starts with the common header: byte 0 the event letter, bytes 3..6 the event's
// device, byte 7 the line byte. The payload comes from outside: no parse reads outside the
// length it is given. A payload shorter than the fixed part of its layout is refused; strings,
// counted entries and records are cut to the bytes present; a single field that follows such a
// variable part reads as 0 (an empty device) when the payload ends before it.
//
// Length-prefixed strings keep at most 32 characters, but the next field is found behind the
// length the exchange declared, so a longer string does not shift the fields after it.
#include <array>
#include <string>
#include <variant>
#include <vector>

#include "link/event_decoders.h"
#include "win/types.h"

// The base record: the event's device and line byte. A record starts empty; each Parse empties
// the whole record first and answers 1, or 0 when it refuses the payload.
struct KSPVRXEvent {
  KSPDeviceNumber m_number;  // bytes 3..6
  int m_nLine = 0;           // byte 7, signed ('7' and '8': unsigned)

  // 'I', 'C', 'd': nothing beyond the header; 0 when the payload is shorter than 8 bytes.
  int Parse(const BYTE* payload, int length);
};

// 'c', 'R', 'r', 'h', 'E', 'H', 'N'.
struct KSPVRXPartyEvent : KSPVRXEvent {
  KSPDeviceNumber m_other;  // 8
  int m_nValue = 0;         // 12: 'E' the barge-in byte, 'H' the hold type, 'N' the reason

  int Parse(const BYTE* payload, int length);
};

// 'F'.
struct KSPVRXFailedEvent : KSPVRXEvent {
  int m_nReason = 0;        // 8, signed
  KSPDeviceNumber m_other;  // 9

  int Parse(const BYTE* payload, int length);
};

// 'V' (diverted) and 'W' (network reached).
struct KSPVRXDivertedEvent : KSPVRXEvent {
  KSPDeviceNumber m_second;  // 'V' the target device; 'W' the trunk
  KSPDeviceNumber m_third;   // 'V' the calling device; 'W' the trunk group
  std::string m_strDigits;   // 'W' the dialled digits
  int m_nReason = 0;         // 'V' the divert reason (signed); 'W' the group reason

  int Parse(const BYTE* payload, int length);
};

// 'D': the event's device is the calling device.
struct KSPVRXDeliveredEvent : KSPVRXEvent {
  KSPDeviceNumber m_alerting;
  KSPDeviceNumber m_forwarding;
  std::string m_strDNISDigits;
  std::string m_strDNISName;
  std::string m_strANIDigits;
  std::string m_strANIName;
  int m_nCallReason = 0;
  int m_nGroupReason = 0;
  KSPDeviceNumber m_groupDevice;  // empty unless the group reason is not 0

  int Parse(const BYTE* payload, int length);
};

// 'T': the event's device is the transferring device. A payload of 8 bytes or fewer gives an
// empty record.
struct KSPVRXTransferEvent : KSPVRXEvent {
  KSPDeviceNumber m_held;
  KSPDeviceNumber m_activeDestination;
  int m_nMode = 0;
  std::string m_strANI;
  std::string m_strDNIS;

  int Parse(const BYTE* payload, int length);
};

// 'Y'.
struct KSPVRXBusyEvent : KSPVRXEvent {
  KSPDeviceNumber m_second;  // the busy party
  KSPDeviceNumber m_third;   // the forwarding device
  int m_nForwardType = 0;    // 12
  std::string m_strCalledDigits;
  std::string m_strCalledName;
  std::string m_strString3;
  std::string m_strString4;
  int m_nBusyReason = 16;  // the trailing byte; 16 when the payload ends before it

  int Parse(const BYTE* payload, int length);
};

// 'S'. Parse answers 0 for a malformed event.
struct KSPVRXDNISEvent : KSPVRXEvent {
  KSPDeviceNumber m_trunk;
  std::string m_strDNIS;
  std::string m_strCallerID;  // the second digit string

  int Parse(const BYTE* payload, int length);
};

// 'A': device type 0 ends the device list.
struct KSPVRXDeviceEvent : KSPVRXEvent {
  int m_nDeviceType = 0;

  int Parse(const BYTE* payload, int length);
};

// 'B'.
struct KSPVRXCallbackSetEvent : KSPVRXEvent {
  int m_nOption = 0;        // 8, signed; 1 sets, anything else resets
  KSPDeviceNumber m_other;  // 9

  int Parse(const BYTE* payload, int length);
};

// 'b'.
struct KSPVRXCallbackEvent : KSPVRXEvent {
  KSPDeviceNumber m_other;

  int Parse(const BYTE* payload, int length);
};

// 'M'.
struct KSPVRXDTMFEvent : KSPVRXEvent {
  int m_nOption = 0;  // 0..3, or -1 for any larger value

  int Parse(const BYTE* payload, int length);
};

// 'K'.
struct KSPVRXStationLockEvent : KSPVRXEvent {
  int m_nLockState = 0;
  KSPDeviceNumber m_device;

  int Parse(const BYTE* payload, int length);
};

// 'X'.
struct KSPVRXVacantStationMessageEvent : KSPVRXEvent {
  static constexpr int kMaxText = 35;
  BYTE m_byMessage = 0;   // the message byte plus 1 (0xFF gives 0)
  std::string m_strText;  // at most kMaxText characters

  int Parse(const BYTE* payload, int length);
};

// 'P'.
struct KSPVRXParkedEvent : KSPVRXEvent {
  KSPDeviceNumber m_other;
  char m_chPageZone = 0;

  int Parse(const BYTE* payload, int length);
};

// 'm': the new number is empty when the device's number was deleted.
struct KSPVRXDeviceModifiedEvent : KSPVRXEvent {
  KSPDeviceNumber m_newNumber;

  int Parse(const BYTE* payload, int length);
};

// 'p': the event's device is the parking device.
struct KSPVRXDirectedParkedEvent : KSPVRXEvent {
  KSPDeviceNumber m_second;  // the park target
  KSPDeviceNumber m_third;   // the parked party

  int Parse(const BYTE* payload, int length);
};

// '9'.
struct KSPVRXRegisterToVLEvent : KSPVRXEvent {
  int m_nResult = 0;

  int Parse(const BYTE* payload, int length);
};

// '7'.
struct KSPVRXIMResponseEvent : KSPVRXEvent {
  int m_nResult = 0;

  int Parse(const BYTE* payload, int length);
};

// '8': an instant message.
struct KSPVRXIMEvent : KSPVRXEvent {
  static constexpr int kMaxText = 200;
  int m_nKind = 0;
  KSPDeviceNumber m_other;
  int m_nTextLength = 0;        // at most kMaxText and the text bytes present
  std::vector<BYTE> m_vecData;  // the raw bytes from offset 8: kind, device, length, text

  int Parse(const BYTE* payload, int length);
};

// The station status snapshot of 'Q'/'z'. Its status bytes are named by their payload offset;
// what they mean belongs to the line handler that consumes them.
struct KSPVRXStatusSnapshot {
  static constexpr int kExtraSize = 100;
  int m_nStatus9 = 0;
  int m_nValue10 = 0;                 // 10..11, big-endian
  std::array<int, 4> m_anStatus12{};  // 12..15
  KSPDeviceNumber m_device16;
  BYTE m_byByte20 = 0;        // the byte plus 1
  std::string m_strDigits21;  // 16 digit bytes
  int m_nStatus37 = 0;
  std::string m_strDigits39;                // count at 38, at most 22 digits
  std::vector<std::string> m_vecSenders;    // message-waiting senders, at most 5
  std::vector<std::string> m_vecCallbacks;  // callbacks, at most 10
  std::string m_strName;                    // eleven blanks when the exchange reports no names
  bool m_bLockStatePresent = false;
  int m_nLockState = 0;  // 134
  bool m_bExtraPresent = false;
  std::array<BYTE, kExtraSize> m_abyExtra{};  // 0xFF-filled, then bytes 135..230
};

// 'Q': a query response; byte 8 is the sub-code, which decides the fields that are filled.
struct KSPVRXQueryResponseEvent : KSPVRXEvent {
  int m_nSubCode = 0;
  // 'B' callback texts (at most 30), 'M' sender texts (at most 5)
  std::vector<std::string> m_vecTexts;
  // 'D', 'Q', 'N' the state; 'w' the mode
  int m_nState = 0;
  // 'Z' the voice-mail count
  int m_nCount = 0;
  // 'F' the forward type
  int m_nForwardType = 0;
  // 'F' the destination (device, then "-" and the digits); 'W' the forward-all destination;
  // 'Y' the active destination
  std::string m_strDestination;
  // 'Y' the number of calls at the exchange and the call state code
  int m_nCalls = 0;
  int m_nCallState = 0;
  // 'i' the station name
  std::string m_strName;
  // 'G', 'O', 'o', 'T', 'E' the index (0 ends a download)
  int m_nIndex = 0;
  // 'G', 'h' the member count (byte 30); 'c' the record count
  int m_nMemberCount = 0;
  // 'G' the member sequence and 'h' the more-segments marker (byte 31); 'c' byte 11
  int m_nMoreSegments = 0;
  // 'g', 'o' the update kind
  int m_nUpdateKind = 0;
  // 'c' the sub-type
  int m_nSubType = 0;
  // 'p' the record-present and more-records markers
  int m_nRecordPresent = 0;
  int m_nMoreRecords = 0;
  // 'k' the switch version (20 bytes), 'G'/'h' segment (62), 'g' block (20), 'c' block (90),
  // 'O'/'o' speed-dial record (43, converted), 'T' DID record, 'E' CLI record (30), 'p' orbit
  // record (46, converted); empty when the event carries none
  std::vector<BYTE> m_vecBlock;
  // 'z'
  KSPVRXStatusSnapshot m_snapshot;

  int Parse(const BYTE* payload, int length);
};

// 'i': a programming-service answer.
struct KSPVRXConfiraInfoDownloadEvent : KSPVRXEvent {
  int m_nBlockType = 0;         // 9; only 0x09 is handled
  int m_nMessageId = 0;         // 10
  int m_nFirstSegment = 0;      // 13; 1 marks the first segment
  int m_nSegmentMarker = 0;     // 15; 0 more follow, 0xE0 the last
  int m_nValue = 0;             // 16..17, big-endian (the port of the login answer)
  std::vector<BYTE> m_vecBody;  // from 20, the body length at 14 cut to the bytes present

  int Parse(const BYTE* payload, int length);
};

// Speed-dial record conversion of 'Q'/'O' and 'Q'/'o' (43 bytes) and orbit record conversion of
// 'Q'/'p' (46 bytes), in place; shorter records convert the bytes they have.
void ConvertSpeedDialRecord(std::vector<BYTE>& record);
void ConvertOrbitRecord(std::vector<BYTE>& record);

// One decoded event.
using KSPVRXEventRecord =
    std::variant<KSPVRXEvent, KSPVRXPartyEvent, KSPVRXFailedEvent, KSPVRXDivertedEvent,
                 KSPVRXDeliveredEvent, KSPVRXTransferEvent, KSPVRXBusyEvent, KSPVRXDNISEvent,
                 KSPVRXDeviceEvent, KSPVRXCallbackSetEvent, KSPVRXCallbackEvent, KSPVRXDTMFEvent,
                 KSPVRXStationLockEvent, KSPVRXVacantStationMessageEvent, KSPVRXParkedEvent,
                 KSPVRXDeviceModifiedEvent, KSPVRXDirectedParkedEvent, KSPVRXRegisterToVLEvent,
                 KSPVRXIMResponseEvent, KSPVRXIMEvent, KSPVRXQueryResponseEvent,
                 KSPVRXConfiraInfoDownloadEvent>;

enum class KSPEventDecode {
  Decoded,    // m_record holds the record of the letter
  NoRecord,   // a known event without a record: '0', 'U', 'Z', 'a', 'u', 0xFF, 0x98
  Undefined,  // an event letter the link does not know
  Refused,    // shorter than the fixed part of its layout, or a malformed 'S' event
};

struct KSPDecodedEvent {
  KSPEventDecode m_result = KSPEventDecode::Refused;
  BYTE m_byLetter = 0;  // payload byte 0 (0 for an empty payload)
  KSPVRXEventRecord m_record;
};

// Decodes one received event payload (the frame without its two length bytes) by its letter.
KSPDecodedEvent KSPDecodeEvent(const BYTE* payload, int length);
// The same into decoded, whose record's room is used again when it holds the same kind.
void KSPDecodeEventInto(const BYTE* payload, int length, KSPDecodedEvent& decoded);
