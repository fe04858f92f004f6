/*
 * Turns the text of a device number into a field of one byte per digit, and packs the first four
 * digits of that field into two bytes.
 */
#include "link/device_field.h"

BYTE VRXDigitCode(char c) {
  if (c >= '0' && c <= '9') return static_cast<BYTE>(c - '0');
  if (c == '*') return 0x0A;
  if (c == '#') return 0x0B;
  return kVRXDigitUnused;
}

VRXDeviceField VRXDeviceField::FromText(std::string_view number) {
  VRXDeviceField field;
  field.m_bytes.fill(kVRXDigitUnused);
  for (std::size_t i = 0; i < field.m_bytes.size() && i < number.size(); ++i) {
    field.m_bytes[i] = VRXDigitCode(number[i]);
  }
  return field;
}

VRXPackedDevice VRXPackedDevice::FromField(const VRXDeviceField& field) {
  const auto& d = field.m_bytes;
  // "2014" becomes 0x20 and 0x14.
  return {{static_cast<BYTE>((d[0] << 4) | d[1]), static_cast<BYTE>((d[2] << 4) | (d[3] & 0x0F))}};
}
