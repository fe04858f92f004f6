/*
 * Builds the events that describe the exchange itself and registers the commands that ask for
 * them: the device list, the switch version and the heartbeat. Each handler makes its payload on
 * EventHeader and sends it through the exchange it is given, so nothing is kept here between
 * commands.
 */
#include <algorithm>

#include "event_bytes.h"
#include "exchange/test_exchange.h"

namespace exchange {

namespace {

constexpr std::size_t kVersionRecordBytes = 20;
constexpr std::size_t kCountryBytes = 12;

// Packs the last two decimal digits into one byte: 12 becomes 0x12, and 123 becomes 0x23.
std::uint8_t Bcd(int value) {
  return static_cast<std::uint8_t>((value / 10 % 10) << 4 | value % 10);
}

}  // namespace

Bytes DeviceEvent(const Device& device) {
  Bytes payload = EventHeader('A', DeviceField(device.number), device.tenant);
  payload.push_back(static_cast<std::uint8_t>(device.type));
  return payload;
}

// Ends the list: the device field is all 0xFF and the type 0.
Bytes DeviceListEndEvent() {
  Bytes payload = EventHeader('A', {}, 0);
  payload.push_back(0x00);
  return payload;
}

Bytes SwitchVersionEvent(const Bytes& device, const SwitchVersion& version) {
  Bytes payload = EventHeader('Q', device, 0);
  payload.push_back('k');
  Bytes record(kVersionRecordBytes, 0x00);
  record[0] = version.systemId;
  record[2] = Bcd(version.major);
  record[3] = Bcd(version.minor);
  record[4] = static_cast<std::uint8_t>(version.year - 2000);
  record[5] = Bcd(version.month);
  // Unlike its neighbours the year is plain binary, counted from 2000: 2024 gives 24, or 0x18.
  record[6] = Bcd(version.day);
  // The country fills bytes 7 to 18 at most, so byte 19 stays zero; a shorter one is padded with
  // zeros.
  std::copy_n(version.country.begin(), std::min(version.country.size(), kCountryBytes),
              record.begin() + 7);
  payload.insert(payload.end(), record.begin(), record.end());
  return payload;
}

Bytes HeartbeatEvent() { return EventHeader('u', {}, 0); }

void TestExchange::AnswerLinkCommands() {
  OnCommand('a', [](TestExchange& self, const Bytes&) {
    for (const Device& device : self.Devices()) self.Send(DeviceEvent(device));
    self.Send(DeviceListEndEvent());
  });
  OnCommand('Q', [](TestExchange& self, const Bytes& query) {
    // Command: 0x02, 'Q', two filler bytes, the device field at 4, the line byte, the sub-code.
    if (query.size() < 10 || query[9] != 'i') return;
    const std::optional<SwitchVersion> version = self.CurrentSwitchVersion();
    // Without a current version the query goes unanswered.
    if (version)
      self.Send(SwitchVersionEvent(Bytes(query.begin() + 4, query.begin() + 8), *version));
  });
  OnCommand('u', [](TestExchange& self, const Bytes&) { self.Send(HeartbeatEvent()); });
}

}  // namespace exchange
