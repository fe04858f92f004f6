/*
 * Reads the payload of one event into the record type for its kind. Each Parse wraps the payload
 * in a KSPEventReader, lets Start check it against the length that the kind needs, and then takes
 * the fields from their offsets. Strings sit behind the fixed part, which holds their lengths, so
 * an offset behind a string depends on the lengths before it. A return of 1 means a usable record
 * and 0 a refused one, whose fields must not be used.
 */
#include "link/event.h"

#include "event_reader.h"

int KSPVRXEvent::Parse(const BYTE* payload, int length) {
  return Start(*this, KSPEventReader(payload, length), KSPEventReader::kHeaderLength) ? 1 : 0;
}

int KSPVRXPartyEvent::Parse(const BYTE* payload, int length) {
  const KSPEventReader reader(payload, length);
  const BYTE letter = reader.Byte(0);
  // The letter decides the length: 'E', 'H' and 'N' have a value in byte 12 and need 13 bytes, the
  // other letters end with the device in bytes 8 to 11.
  const bool withValue = letter == 'E' || letter == 'H' || letter == 'N';
  if (!Start(*this, reader, withValue ? 13 : 12)) return 0;
  reader.DeviceInto(8, m_other);
  if (letter == 'E') m_nValue = reader.Byte(12);
  if (letter == 'H' || letter == 'N') m_nValue = reader.Signed(12);
  return 1;
}

int KSPVRXFailedEvent::Parse(const BYTE* payload, int length) {
  const KSPEventReader reader(payload, length);
  if (!Start(*this, reader, 13)) return 0;
  m_nReason = reader.Signed(8);
  m_other = reader.Device(9);
  return 1;
}

int KSPVRXDivertedEvent::Parse(const BYTE* payload, int length) {
  const KSPEventReader reader(payload, length);
  // 'W' has its digits in the middle, so what follows them moves: with a count of 3 the digits are
  // bytes 13 to 15, the reason is byte 16 and the third device starts at 17. The other layout is
  // fixed, with the reason last.
  if (reader.Byte(0) == 'W') {
    if (!Start(*this, reader, 13)) return 0;
    m_second = reader.Device(8);
    const int count = StringLength(reader, 12);
    m_strDigits = reader.CappedDigits(13, count);
    m_nReason = reader.Byte(13 + count);
    m_third = reader.Device(14 + count);
    return 1;
  }
  if (!Start(*this, reader, 17)) return 0;
  m_second = reader.Device(8);
  m_third = reader.Device(12);
  m_nReason = reader.Signed(16);
  return 1;
}

int KSPVRXDeliveredEvent::Parse(const BYTE* payload, int length) {
  const KSPEventReader reader(payload, length);
  if (!Start(*this, reader, 20)) return 0;
  m_alerting = reader.Device(8);
  m_forwarding = reader.Device(12);
  // The four strings follow each other from byte 20, with their lengths in bytes 16 to 19. Lengths
  // of 4, 0, 10 and 0 put the two reasons at bytes 34 and 35. The offset moves by the length read,
  // not by the size of the stored text, which may be shorter.
  int offset = 20;
  const int dnisDigits = StringLength(reader, 16);
  m_strDNISDigits = reader.CappedDigitsOrText(offset, dnisDigits);
  offset += dnisDigits;
  const int dnisName = StringLength(reader, 17);
  m_strDNISName = reader.CappedDigits(offset, dnisName);
  offset += dnisName;
  const int aniDigits = StringLength(reader, 18);
  m_strANIDigits = reader.CappedDigitsOrText(offset, aniDigits);
  offset += aniDigits;
  const int aniName = StringLength(reader, 19);
  m_strANIName = reader.CappedDigits(offset, aniName);
  offset += aniName;
  m_nCallReason = reader.Byte(offset);
  m_nGroupReason = reader.Byte(offset + 1);
  // The device is read only behind a non-zero group reason; otherwise the member stays as Start
  // left it.
  if (m_nGroupReason != 0) m_groupDevice = reader.Device(offset + 2);
  return 1;
}

int KSPVRXTransferEvent::Parse(const BYTE* payload, int length) {
  const KSPEventReader reader(payload, length);
  // A payload that ends with the header is a valid transfer without details. It gives an empty
  // record and still returns 1, so it goes on to the handler.
  if (reader.Length() <= KSPEventReader::kHeaderLength) {
    *this = {};
    return 1;
  }
  if (!Start(*this, reader, 20)) return 0;
  m_held = reader.Device(8);
  m_activeDestination = reader.Device(12);
  m_nMode = reader.Byte(16);
  const int ani = StringLength(reader, 17);
  m_strANI = reader.CappedDigitsOrText(20, ani);
  // The second string starts where the first ends: with 4 ANI digits it is at byte 24.
  m_strDNIS = reader.CappedDigitsOrText(20 + ani, StringLength(reader, 18));
  return 1;
}

int KSPVRXBusyEvent::Parse(const BYTE* payload, int length) {
  const KSPEventReader reader(payload, length);
  if (!Start(*this, reader, 21)) return 0;
  m_second = reader.Device(8);
  m_nForwardType = reader.Byte(12);
  m_third = reader.Device(13);
  int offset = 21;
  const int called = StringLength(reader, 17);
  m_strCalledDigits = reader.CappedDigitsOrText(offset, called);
  offset += called;
  const int name = StringLength(reader, 18);
  m_strCalledName = reader.CappedDigits(offset, name);
  offset += name;
  const int third = StringLength(reader, 19);
  m_strString3 = reader.CappedDigitsOrText(offset, third);
  offset += third;
  const int fourth = StringLength(reader, 20);
  m_strString4 = reader.CappedDigits(offset, fourth);
  offset += fourth;
  // The reason sits five bytes behind the strings.
  const int reasonOffset = offset + 5;
  // With four empty strings the reason is byte 26. A payload that ends before it is still accepted
  // and gives 16, so the value 16 does not show whether the byte was there.
  m_nBusyReason = reader.Present(reasonOffset, 1) ? reader.Byte(reasonOffset) : 16;
  return 1;
}

int KSPVRXDNISEvent::Parse(const BYTE* payload, int length) {
  const KSPEventReader reader(payload, length);
  if (!Start(*this, reader, 13)) return 0;
  m_trunk = reader.Device(8);
  const int count = reader.Byte(12);
  // A count above 32, or digits that the payload does not hold, refuse the whole event.
  if (count >= 33 || !reader.Has(13 + count)) return 0;
  m_strDNIS = reader.Digits(13, count);
  // Cuts at the first character outside the set, so "12A4" becomes "12". If there is none, the
  // search gives npos and the minimum keeps the full size.
  m_strDNIS.resize(std::min(m_strDNIS.find_first_not_of("0123456789*#"), m_strDNIS.size()));
  const int second = reader.Signed(13 + count);
  if (second >= 33) return 0;
  // The second number is optional. If it is absent, does not fit or decodes to fewer characters
  // than its count, the caller ID stays empty and the event is still accepted.
  if (second >= 1 && second <= 31 && reader.Has(14 + count + second)) {
    std::string digits = reader.Digits(14 + count, second);
    if (static_cast<int>(digits.size()) == second) m_strCallerID = std::move(digits);
  }
  return 1;
}

int KSPVRXDeviceEvent::Parse(const BYTE* payload, int length) {
  const KSPEventReader reader(payload, length);
  if (!Start(*this, reader, 9)) return 0;
  m_nDeviceType = reader.Byte(8);
  return 1;
}

int KSPVRXCallbackSetEvent::Parse(const BYTE* payload, int length) {
  const KSPEventReader reader(payload, length);
  if (!Start(*this, reader, 13)) return 0;
  m_nOption = reader.Signed(8);
  m_other = reader.Device(9);
  return 1;
}

int KSPVRXCallbackEvent::Parse(const BYTE* payload, int length) {
  const KSPEventReader reader(payload, length);
  if (!Start(*this, reader, 12)) return 0;
  m_other = reader.Device(8);
  return 1;
}

int KSPVRXDTMFEvent::Parse(const BYTE* payload, int length) {
  const KSPEventReader reader(payload, length);
  if (!Start(*this, reader, 9)) return 0;
  const int option = reader.Byte(8);
  // Options 0 to 3 are kept; 4 and above become -1.
  m_nOption = option > 3 ? -1 : option;
  return 1;
}

int KSPVRXStationLockEvent::Parse(const BYTE* payload, int length) {
  const KSPEventReader reader(payload, length);
  if (!Start(*this, reader, 13)) return 0;
  m_nLockState = reader.Byte(8);
  m_device = reader.Device(9);
  return 1;
}

int KSPVRXVacantStationMessageEvent::Parse(const BYTE* payload, int length) {
  const KSPEventReader reader(payload, length);
  if (!Start(*this, reader, 10)) return 0;
  // Stored one higher than sent: 0 becomes 1, and 0xFF wraps to 0 through the cast.
  m_byMessage = static_cast<BYTE>(reader.Byte(8) + 1);
  m_strText = reader.Digits(10, std::min(StringLength(reader, 9), kMaxText));
  return 1;
}

int KSPVRXParkedEvent::Parse(const BYTE* payload, int length) {
  const KSPEventReader reader(payload, length);
  if (!Start(*this, reader, 13)) return 0;
  m_other = reader.Device(8);
  const BYTE zone = reader.Byte(12);
  // 5 becomes '5', while 0x0A and 0x0B are the codes of '*' and '#'.
  m_chPageZone = zone == 0x0A ? '*' : zone == 0x0B ? '#' : static_cast<char>(zone + 0x30);
  return 1;
}

int KSPVRXDeviceModifiedEvent::Parse(const BYTE* payload, int length) {
  const KSPEventReader reader(payload, length);
  if (!Start(*this, reader, 12)) return 0;
  m_newNumber = reader.Device(8);
  return 1;
}

int KSPVRXDirectedParkedEvent::Parse(const BYTE* payload, int length) {
  const KSPEventReader reader(payload, length);
  if (!Start(*this, reader, 16)) return 0;
  m_second = reader.Device(8);
  m_third = reader.Device(12);
  return 1;
}

int KSPVRXRegisterToVLEvent::Parse(const BYTE* payload, int length) {
  const KSPEventReader reader(payload, length);
  if (!Start(*this, reader, 9)) return 0;
  m_nResult = reader.Byte(8);
  return 1;
}

int KSPVRXIMResponseEvent::Parse(const BYTE* payload, int length) {
  const KSPEventReader reader(payload, length);
  if (!Start(*this, reader, 9)) return 0;
  m_nLine = reader.Byte(7);
  m_nResult = reader.Byte(8);
  return 1;
}

int KSPVRXIMEvent::Parse(const BYTE* payload, int length) {
  const KSPEventReader reader(payload, length);
  if (!Start(*this, reader, 15)) return 0;
  m_nLine = reader.Byte(7);
  m_nKind = reader.Byte(8);
  m_other = reader.Device(9);
  // The length in bytes 13 and 14 is capped at kMaxText first and then at what the payload really
  // holds.
  m_nTextLength = reader.Present(15, std::min(reader.Word(13), kMaxText));
  // The block starts at the kind in byte 8, so seven bytes come before the text: a text of 5 gives
  // a block of 12, with the text at index 7.
  m_vecData = reader.Block(8, m_nTextLength + 7);
  return 1;
}

int KSPVRXConfiraInfoDownloadEvent::Parse(const BYTE* payload, int length) {
  const KSPEventReader reader(payload, length);
  if (!Start(*this, reader, 20)) return 0;
  // A value of 0 also stands for a text that is no plain decimal, and the packed number in bytes
  // 18 and 19 is then used: 0x20 0x14 gives 2014. The direct read needs the 20 bytes that Start
  // has just checked.
  if (m_number.m_nValue == 0) m_number = DecodePackedDeviceNumber(payload + 18);
  m_nBlockType = reader.Byte(9);
  m_nMessageId = reader.Byte(10);
  m_nFirstSegment = reader.Byte(13);
  m_nSegmentMarker = reader.Byte(15);
  m_nValue = reader.Word(16);
  m_vecBody = reader.Block(20, reader.Byte(14));
  return 1;
}
