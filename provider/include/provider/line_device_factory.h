#pragma once
// The line-device class of each device type code of the exchange's device records.
#include <optional>
#include <string>

#include "provider/tapi_line_device.h"

struct KSPDeviceKind {
  DWORD m_dwTypeCode;  // the stored (normalised) type code
  int m_bStation;      // 1 for stations and the voice-mail port, 0 for trunks
  const char* m_pszText;
};

// Empty for a record type that makes no line device.
std::optional<KSPDeviceKind> KSPDeviceKindOf(int recordType);

// Null for such a record type.
KSPTapiLineDevicePtr KSPCreateLineDevice(const KSPLineOwner& owner, int recordType,
                                         std::string deviceNumber, int sequence, int tenant);
