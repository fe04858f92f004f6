#pragma once
// Device numbers as the exchange carries them in commands and events.
#include <array>
#include <string_view>

#include "win/types.h"

// A byte of a device field that holds no digit.
inline constexpr BYTE kVRXDigitUnused = 0xFF;

// The exchange's code of one dialling character: '0'..'9' as 0x00..0x09, '*' as 0x0A, '#' as 0x0B,
// kVRXDigitUnused for any other character.
BYTE VRXDigitCode(char c);

// The 4-byte device number: one digit code per byte from the first, kVRXDigitUnused after the
// number. Only the first four characters fit; a character without a code leaves its byte unused.
struct VRXDeviceField {
  std::array<BYTE, 4> m_bytes;

  static VRXDeviceField FromText(std::string_view number);
};

// The 2-byte form of a device field, one digit per nibble, high nibble first: digits 1 and 2 in the
// first byte, digits 3 and 4 in the second. An unused digit 2 turns the whole first byte to 0xFF,
// an unused digit 4 only the low nibble of the second.
struct VRXPackedDevice {
  std::array<BYTE, 2> m_bytes;

  static VRXPackedDevice FromField(const VRXDeviceField& field);
};
