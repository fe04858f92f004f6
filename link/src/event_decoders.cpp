#include "link/event_decoders.h"

std::string DecodeDigits(const BYTE* bytes, int count, KSPDigitForm form) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const BYTE b = bytes[i];
    if (b <= 0x09) {
      text += static_cast<char>('0' + b);
    } else if (b == 0x0A) {
      text += '*';
    } else if (b == 0x0B) {
      text += '#';
    } else if (form == KSPDigitForm::Entry) {
      continue;
    } else if (b == 0x0F || b == 0xFF) {
      break;
    } else {
      text += static_cast<char>(b);
    }
  }
  return text;
}

KSPDeviceNumber DecodeDeviceNumber(const BYTE* field) {
  KSPDeviceNumber number;
  DecodeDeviceNumberInto(field, number);
  return number;
}

void DecodeDeviceNumberInto(const BYTE* field, KSPDeviceNumber& number) {
  // Decoded in place rather than through DecodeDigits, with the value worked out on the way.
  // 0x0F or 0xFF ends the text; so does any other byte that is no digit, '*' or '#', though a
  // text (perhaps empty) is then decoded.
  const BYTE first = field[0];
  if (first == 0x0F || first == 0xFF) {
    number.m_strText.clear();
    number.m_nValue = -1;
    return;
  }
  char text[4];
  int size = 0;
  int value = 0;
  bool plain = true;
  for (int i = 0; i < 4; ++i) {
    const BYTE b = field[i];
    char c;
    if (b <= 0x09) {
      c = static_cast<char>('0' + b);
    } else if (b >= '0' && b <= '9') {
      c = static_cast<char>(b);  // any other byte stands for itself
    } else if (b == 0x0A || b == '*') {
      c = '*';
    } else if (b == 0x0B || b == '#') {
      c = '#';
    } else {
      break;  // 0x0F, 0xFF or a byte that is no digit, '*' or '#'
    }
    plain = plain && c >= '0';  // not '*' or '#'
    value = value * 10 + (c - '0');
    text[size++] = c;
  }
  number.m_strText.assign(text, static_cast<std::size_t>(size));
  // Only a text that reads back unchanged as a decimal has a value: "0201" and "2*1" give 0.
  number.m_nValue = plain && size > 0 && (text[0] != '0' || size == 1) ? value : 0;
}

KSPDeviceNumber DecodePackedDeviceNumber(const BYTE* field) {
  const BYTE digits[4] = {static_cast<BYTE>(field[0] >> 4), static_cast<BYTE>(field[0] & 0x0F),
                          static_cast<BYTE>(field[1] >> 4), static_cast<BYTE>(field[1] & 0x0F)};
  return DecodeDeviceNumber(digits);
}
