/*
 * Turns a numeric device record type into a line device object of the matching class. One table
 * gives the type code, the station flag and the display text for a record type; the factory looks
 * the record type up there and picks the class by the type code. The line handler reads the same
 * table for its trace text.
 */
#include "provider/line_device_factory.h"

#include "provider/station_device.h"
#include "provider/trunk_device.h"

// Several record types share one kind: 2, 14 and 18 all give a digital station. The middle field
// is 1 for stations and 0 for trunks. An unlisted number such as 6 gives nullopt, which the
// factory turns into a null device.
std::optional<KSPDeviceKind> KSPDeviceKindOf(int recordType) {
  switch (recordType) {
    case 1:
    case 17: return KSPDeviceKind{KSP_TYPE_ANALOG_STATION, 1, "Analog Station"};
    case 2:
    case 14:
    case 18: return KSPDeviceKind{KSP_TYPE_DIGITAL_STATION, 1, "Digital Station"};
    case 3: return KSPDeviceKind{KSP_TYPE_VOICE_MAIL_PORT, 1, "Voice Mail Port"};
    case 4: return KSPDeviceKind{KSP_TYPE_ANALOG_TRUNK, 0, "Analog Trunk"};
    case 5:
    case 16: return KSPDeviceKind{KSP_TYPE_ISDN_TRUNK, 0, "ISDN Trunk"};
    case 12: return KSPDeviceKind{KSP_TYPE_ISDN_STATION, 1, "ISDN Station"};
    case 13:
    case 15: return KSPDeviceKind{KSP_TYPE_WIRELESS_STATION, 1, "Wireless Station"};
    default: return std::nullopt;
  }
}

KSPTapiLineDevicePtr KSPCreateLineDevice(const KSPLineOwner& owner, int recordType,
                                         std::string deviceNumber, int sequence, int tenant) {
  const std::optional<KSPDeviceKind> kind = KSPDeviceKindOf(recordType);
  if (!kind) return nullptr;
  auto number = std::move(deviceNumber);
  const int station = kind->m_bStation;
  const DWORD type = kind->m_dwTypeCode;
  switch (type) {
    case KSP_TYPE_ANALOG_STATION:
      return std::make_shared<KSPAnalogStation>(owner, number, sequence, tenant, station, type);
    case KSP_TYPE_DIGITAL_STATION:
      return std::make_shared<KSPDigitalStation>(owner, number, sequence, tenant, station, type);
    case KSP_TYPE_VOICE_MAIL_PORT:
      return std::make_shared<KSPVoiceMailPort>(owner, number, sequence, tenant, station, type);
    case KSP_TYPE_ANALOG_TRUNK:
      return std::make_shared<KSPAnalogTrunk>(owner, number, sequence, tenant, station, type);
    case KSP_TYPE_ISDN_TRUNK:
      return std::make_shared<KSPIsdnTrunk>(owner, number, sequence, tenant, station, type);
    case KSP_TYPE_ISDN_STATION:
      return std::make_shared<KSPIsdnStation>(owner, number, sequence, tenant, station, type);
    // The wireless station is the one kind without its own case, so a kind added to
    // KSPDeviceKindOf needs a case here or it is built as wireless.
    default:
      return std::make_shared<KSPWirelessStation>(owner, number, sequence, tenant, station, type);
  }
}
