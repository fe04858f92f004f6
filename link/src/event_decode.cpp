/*
 * Chooses a record type by the first payload byte and parses the payload into the variant inside a
 * KSPDecodedEvent. KSPDecodeEvent returns a fresh result, while KSPDecodeEventInto fills one that
 * the caller can use again for event after event. m_result says what came of it, and for every
 * result but Decoded the variant holds an empty KSPVRXEvent.
 */
#include "link/event.h"

namespace {

// Parses into the event's own record, so a record is never moved; a refused one is left empty.
// A record of the same kind is parsed over (Parse starts from an empty record), so that a run of
// one event kind builds no record anew.
template <typename Record>
void Decode(KSPDecodedEvent& decoded, const BYTE* payload, int length) {
  Record* record = std::get_if<Record>(&decoded.m_record);
  if (record == nullptr) record = &decoded.m_record.template emplace<Record>();
  if (record->Parse(payload, length) != 0) {
    decoded.m_result = KSPEventDecode::Decoded;
    return;
  }
  decoded.m_result = KSPEventDecode::Refused;
  // This destroys the refused record, so the pointer above is dead from here on.
  decoded.m_record.template emplace<KSPVRXEvent>();
}

}  // namespace

KSPDecodedEvent KSPDecodeEvent(const BYTE* payload, int length) {
  KSPDecodedEvent decoded;
  KSPDecodeEventInto(payload, length, decoded);
  return decoded;
}

void KSPDecodeEventInto(const BYTE* payload, int length, KSPDecodedEvent& decoded) {
  // The object may still hold the previous event, so result and letter are set before the first
  // return.
  decoded.m_result = KSPEventDecode::Refused;
  decoded.m_byLetter = 0;
  if (payload == nullptr || length < 1) {
    decoded.m_record.emplace<KSPVRXEvent>();
    return;
  }
  decoded.m_byLetter = payload[0];
  switch (decoded.m_byLetter) {
    case '0':
    case 'U':
    case 'Z':
    case 'a':
    case 'u':
    case 0xFF:
    case 0x98:
      // These letters have no record, and whoever handles them reads the raw payload. The minimum
      // of 8 is what lets HandleLineInfoEvent read bytes 3 to 7 without a check of its own.
      decoded.m_result = length < 8 ? KSPEventDecode::Refused : KSPEventDecode::NoRecord;
      decoded.m_record.emplace<KSPVRXEvent>();
      return;
    case 'I':
    case 'C':
    // The type given here must be the one that KSPEventHandler::HandleDecodedEvent asks for under
    // the same letter, or its std::get throws std::bad_variant_access. A new letter needs a case
    // in both switches.
    case 'd': Decode<KSPVRXEvent>(decoded, payload, length); break;
    case 'c':
    case 'R':
    case 'r':
    case 'h':
    case 'E':
    case 'H':
    case 'N': Decode<KSPVRXPartyEvent>(decoded, payload, length); break;
    case 'F': Decode<KSPVRXFailedEvent>(decoded, payload, length); break;
    case 'V':
    case 'W': Decode<KSPVRXDivertedEvent>(decoded, payload, length); break;
    case 'D': Decode<KSPVRXDeliveredEvent>(decoded, payload, length); break;
    case 'T': Decode<KSPVRXTransferEvent>(decoded, payload, length); break;
    case 'Y': Decode<KSPVRXBusyEvent>(decoded, payload, length); break;
    case 'S': Decode<KSPVRXDNISEvent>(decoded, payload, length); break;
    case 'A': Decode<KSPVRXDeviceEvent>(decoded, payload, length); break;
    case 'B': Decode<KSPVRXCallbackSetEvent>(decoded, payload, length); break;
    case 'b': Decode<KSPVRXCallbackEvent>(decoded, payload, length); break;
    case 'M': Decode<KSPVRXDTMFEvent>(decoded, payload, length); break;
    case 'K': Decode<KSPVRXStationLockEvent>(decoded, payload, length); break;
    case 'X': Decode<KSPVRXVacantStationMessageEvent>(decoded, payload, length); break;
    case 'P': Decode<KSPVRXParkedEvent>(decoded, payload, length); break;
    case 'm': Decode<KSPVRXDeviceModifiedEvent>(decoded, payload, length); break;
    case 'p': Decode<KSPVRXDirectedParkedEvent>(decoded, payload, length); break;
    case '9': Decode<KSPVRXRegisterToVLEvent>(decoded, payload, length); break;
    case '7': Decode<KSPVRXIMResponseEvent>(decoded, payload, length); break;
    case '8': Decode<KSPVRXIMEvent>(decoded, payload, length); break;
    case 'Q': Decode<KSPVRXQueryResponseEvent>(decoded, payload, length); break;
    case 'i': Decode<KSPVRXConfiraInfoDownloadEvent>(decoded, payload, length); break;
    default:
      // Kept apart from Refused so that the handler can trace an unknown letter differently from a
      // known event that is malformed.
      decoded.m_result = KSPEventDecode::Undefined;
      decoded.m_record.emplace<KSPVRXEvent>();
      break;
  }
}
