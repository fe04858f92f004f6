#pragma once
// Decoders for the digit encodings of the exchange: one digit per byte (0x00..0x09, '*' 0x0A,
// '#' 0x0B, 0x0F or 0xFF ends the number) and the packed form with one digit per nibble.
#include <string>

#include "win/types.h"

// A decoded device number: its text and its value. The value is -1 when the field is empty and
// 0 when the text is not a plain decimal (a leading zero, '*' or '#').
struct KSPDeviceNumber {
  std::string m_strText;
  int m_nValue = -1;
};

// What a digit text does with a byte that is no digit, '*' or '#'.
enum class KSPDigitForm {
  Number,  // 0x0F or 0xFF ends the text, any other byte is kept as it is
  Entry,   // the byte is left out (the number entries of callback and sender lists)
};

// The text of count digit bytes: 0x00..0x09 become '0'..'9', 0x0A '*', 0x0B '#'; other bytes as
// form says. The bytes are left untouched.
std::string DecodeDigits(const BYTE* bytes, int count, KSPDigitForm form = KSPDigitForm::Number);

// The 4-byte device field at field.
KSPDeviceNumber DecodeDeviceNumber(const BYTE* field);
// The same into number, whose text keeps its room (every event decodes one or two).
void DecodeDeviceNumberInto(const BYTE* field, KSPDeviceNumber& number);

// The 2-byte packed device field at field, high nibble of the first byte first.
KSPDeviceNumber DecodePackedDeviceNumber(const BYTE* field);
