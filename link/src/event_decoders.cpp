#include "link/event_decoders.h"

#include <charconv>
#include <string_view>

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
  number.m_strText = DecodeDigits(field, 4);
  if (number.m_strText.empty()) return number;
  const std::size_t end = number.m_strText.find_first_not_of("0123456789*#");
  if (end != std::string::npos) number.m_strText.resize(end);
  // Only a text that reads back unchanged as a decimal has a value: "0201" and "2*1" give 0.
  const std::string_view text = number.m_strText;
  int value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  const bool plain = ec == std::errc() && ptr == text.data() + text.size() &&
                     std::to_string(value) == text;
  number.m_nValue = plain ? value : 0;
  return number;
}

KSPDeviceNumber DecodePackedDeviceNumber(const BYTE* field) {
  const BYTE digits[4] = {static_cast<BYTE>(field[0] >> 4), static_cast<BYTE>(field[0] & 0x0F),
                          static_cast<BYTE>(field[1] >> 4), static_cast<BYTE>(field[1] & 0x0F)};
  return DecodeDeviceNumber(digits);
}
