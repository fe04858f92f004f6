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
  // Decoded in place rather than through DecodeDigits: every event carries one, and four
  // characters fit the string without an allocation.
  char text[4];
  int size = 0;
  bool decoded = false;  // DecodeDigits would have given a text
  for (int i = 0; i < 4; ++i) {
    const BYTE b = field[i];
    if (b == 0x0F || b == 0xFF) break;
    decoded = true;
    char c;
    if (b <= 0x09) {
      c = static_cast<char>('0' + b);
    } else if (b == 0x0A || b == 0x0B) {
      c = b == 0x0A ? '*' : '#';
    } else if ((b >= '0' && b <= '9') || b == '*' || b == '#') {
      c = static_cast<char>(b);  // any other byte stands for itself
    } else {
      break;  // the text ends at one that is no digit, '*' or '#'
    }
    text[size++] = c;
  }
  KSPDeviceNumber number;
  if (!decoded) return number;
  number.m_strText.assign(text, static_cast<std::size_t>(size));
  // Only a text that reads back unchanged as a decimal has a value: "0201" and "2*1" give 0.
  int value = 0;
  bool plain = size > 0 && (text[0] != '0' || size == 1);
  for (int i = 0; plain && i < size; ++i) {
    plain = text[i] >= '0' && text[i] <= '9';
    value = value * 10 + (text[i] - '0');
  }
  number.m_nValue = plain ? value : 0;
  return number;
}

KSPDeviceNumber DecodePackedDeviceNumber(const BYTE* field) {
  const BYTE digits[4] = {static_cast<BYTE>(field[0] >> 4), static_cast<BYTE>(field[0] & 0x0F),
                          static_cast<BYTE>(field[1] >> 4), static_cast<BYTE>(field[1] & 0x0F)};
  return DecodeDeviceNumber(digits);
}
