#include "link/event.h"

namespace {

template <typename Record>
KSPDecodedEvent Decode(KSPDecodedEvent decoded, const BYTE* payload, int length) {
  Record record;
  if (record.Parse(payload, length) == 0) {
    decoded.m_result = KSPEventDecode::Refused;
    return decoded;
  }
  decoded.m_result = KSPEventDecode::Decoded;
  decoded.m_record = std::move(record);
  return decoded;
}

}  // namespace

KSPDecodedEvent KSPDecodeEvent(const BYTE* payload, int length) {
  KSPDecodedEvent decoded;
  if (payload == nullptr || length < 1) return decoded;
  decoded.m_byLetter = payload[0];
  switch (decoded.m_byLetter) {
    case '0':
    case 'U':
    case 'Z':
    case 'a':
    case 'u':
    case 0xFF:
    case 0x98:
      decoded.m_result = length < 8 ? KSPEventDecode::Refused : KSPEventDecode::NoRecord;
      return decoded;
    case 'I':
    case 'C':
    case 'd': return Decode<KSPVRXEvent>(std::move(decoded), payload, length);
    case 'c':
    case 'R':
    case 'r':
    case 'h':
    case 'E':
    case 'H':
    case 'N': return Decode<KSPVRXPartyEvent>(std::move(decoded), payload, length);
    case 'F': return Decode<KSPVRXFailedEvent>(std::move(decoded), payload, length);
    case 'V':
    case 'W': return Decode<KSPVRXDivertedEvent>(std::move(decoded), payload, length);
    case 'D': return Decode<KSPVRXDeliveredEvent>(std::move(decoded), payload, length);
    case 'T': return Decode<KSPVRXTransferEvent>(std::move(decoded), payload, length);
    case 'Y': return Decode<KSPVRXBusyEvent>(std::move(decoded), payload, length);
    case 'S': return Decode<KSPVRXDNISEvent>(std::move(decoded), payload, length);
    case 'A': return Decode<KSPVRXDeviceEvent>(std::move(decoded), payload, length);
    case 'B': return Decode<KSPVRXCallbackSetEvent>(std::move(decoded), payload, length);
    case 'b': return Decode<KSPVRXCallbackEvent>(std::move(decoded), payload, length);
    case 'M': return Decode<KSPVRXDTMFEvent>(std::move(decoded), payload, length);
    case 'K': return Decode<KSPVRXStationLockEvent>(std::move(decoded), payload, length);
    case 'X': return Decode<KSPVRXVacantStationMessageEvent>(std::move(decoded), payload, length);
    case 'P': return Decode<KSPVRXParkedEvent>(std::move(decoded), payload, length);
    case 'm': return Decode<KSPVRXDeviceModifiedEvent>(std::move(decoded), payload, length);
    case 'p': return Decode<KSPVRXDirectedParkedEvent>(std::move(decoded), payload, length);
    case '9': return Decode<KSPVRXRegisterToVLEvent>(std::move(decoded), payload, length);
    case '7': return Decode<KSPVRXIMResponseEvent>(std::move(decoded), payload, length);
    case '8': return Decode<KSPVRXIMEvent>(std::move(decoded), payload, length);
    case 'Q': return Decode<KSPVRXQueryResponseEvent>(std::move(decoded), payload, length);
    case 'i': return Decode<KSPVRXConfiraInfoDownloadEvent>(std::move(decoded), payload, length);
    default: decoded.m_result = KSPEventDecode::Undefined; return decoded;
  }
}
