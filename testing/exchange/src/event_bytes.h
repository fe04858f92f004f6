#pragma once
// The byte forms the exchange's events share: device fields, digit strings and the header.
#include <algorithm>
#include <string>

#include "exchange/test_exchange.h"

namespace exchange {

inline constexpr std::size_t kDeviceBytes = 4;

// One digit per byte: 0x00..0x09, '*' 0x0A, '#' 0x0B; anything else ends the number.
inline std::uint8_t DigitCode(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c == '*') return 0x0A;
  if (c == '#') return 0x0B;
  return 0xFF;
}

// A device field: up to four digits, unused bytes 0xFF.
inline Bytes DeviceField(const std::string& number) {
  Bytes field(kDeviceBytes, 0xFF);
  for (std::size_t i = 0; i < std::min(number.size(), kDeviceBytes); ++i)
    field[i] = DigitCode(number[i]);
  return field;
}

// The number in the device field at offset of a payload.
inline std::string DeviceNumber(const Bytes& payload, std::size_t offset) {
  std::string number;
  for (std::size_t i = offset; i < offset + kDeviceBytes && i < payload.size(); ++i) {
    const std::uint8_t code = payload[i];
    if (code <= 9) number += static_cast<char>('0' + code);
    if (code == 0x0A) number += '*';
    if (code == 0x0B) number += '#';
  }
  return number;
}

// Letter, two unread bytes, the device field and the line byte.
inline Bytes EventHeader(char letter, const Bytes& device, std::uint8_t line) {
  Bytes payload{static_cast<std::uint8_t>(letter), 0x00, 0x00};
  for (std::size_t i = 0; i < kDeviceBytes; ++i)
    payload.push_back(i < device.size() ? device[i] : 0xFF);
  payload.push_back(line);
  return payload;
}

}  // namespace exchange
