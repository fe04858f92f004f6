#pragma once
// Bounds-checked reads of one event payload. Nothing outside [0, length) is ever touched: a byte
// past the end reads as 0, a device field past the end as unused digits, and strings and blocks
// are cut to the bytes present.
#include <algorithm>
#include <string>
#include <vector>

#include "link/event_decoders.h"
#include "win/types.h"

class KSPEventReader {
 public:
  // Bytes 0..7: letter, two unread bytes, device field, line byte.
  static constexpr int kHeaderLength = 8;
  // Strings keep at most this many characters.
  static constexpr int kStringCap = 32;

  KSPEventReader(const BYTE* payload, int length)
      : m_payload(payload), m_nLength(payload != nullptr && length > 0 ? length : 0) {}

  int Length() const { return m_nLength; }
  bool Has(int count) const { return m_nLength >= count; }

  // The number of the count bytes at offset that are present.
  int Present(int offset, int count) const {
    if (offset < 0 || count <= 0 || offset >= m_nLength) return 0;
    return std::min(count, m_nLength - offset);
  }

  BYTE Byte(int offset) const { return Present(offset, 1) ? m_payload[offset] : 0; }
  int Signed(int offset) const { return static_cast<signed char>(Byte(offset)); }
  int Word(int offset) const { return Byte(offset) * 256 + Byte(offset + 1); }

  KSPDeviceNumber Device(int offset) const {
    KSPDeviceNumber number;
    DeviceInto(offset, number);
    return number;
  }
  void DeviceInto(int offset, KSPDeviceNumber& number) const {
    if (Present(offset, 4) == 4) return DecodeDeviceNumberInto(m_payload + offset, number);
    BYTE field[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    std::copy_n(Data(offset), Present(offset, 4), field);
    DecodeDeviceNumberInto(field, number);
  }

  std::vector<BYTE> Block(int offset, int count) const {
    const BYTE* start = Data(offset);
    return std::vector<BYTE>(start, start + Present(offset, count));
  }

  // Digit bytes decoded, without a cap of their own.
  std::string Digits(int offset, int count, KSPDigitForm form = KSPDigitForm::Number) const {
    return DecodeDigits(Data(offset), Present(offset, count), form);
  }

  // A length-prefixed digits string of the given declared length, cut to kStringCap.
  std::string CappedDigits(int offset, int declared) const {
    return Digits(offset, std::min(declared, kStringCap));
  }

  // A length-prefixed string that holds digits when its first byte is 0x00..0x0B and characters
  // otherwise (ending at a zero byte, blanks trimmed at both ends), cut to kStringCap.
  std::string CappedDigitsOrText(int offset, int declared) const {
    const int count = Present(offset, std::min(declared, kStringCap));
    if (count == 0) return {};
    if (Byte(offset) <= 0x0B) return Digits(offset, count);
    const BYTE* start = Data(offset);
    std::string text(start, std::find(start, start + count, 0));
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
  }

 private:
  const BYTE* Data(int offset) const { return Present(offset, 1) ? m_payload + offset : m_payload; }

  const BYTE* m_payload;
  int m_nLength;
};

// A string's length byte: signed, 0 or less meaning none.
inline int StringLength(const KSPEventReader& reader, int offset) {
  return std::max(reader.Signed(offset), 0);
}

// Empties the record and fills its header; false when the payload holds fewer than minimum bytes
// (never fewer than the header).
template <typename Record>
bool Start(Record& record, const KSPEventReader& reader, int minimum) {
  record = Record{};
  if (!reader.Has(std::max(minimum, KSPEventReader::kHeaderLength))) return false;
  reader.DeviceInto(3, record.m_number);
  record.m_nLine = reader.Signed(7);
  return true;
}
