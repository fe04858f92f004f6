/*
 * Turns a text list of devices, one to a line, into Device records, and also supplies a built-in
 * demo list. ReadDeviceList hands its lines one by one to ReadLine, which splits off the words,
 * checks number, type and tenant in that order and appends a device only when the whole line is
 * good. A fault travels back as a text, where empty means success, and the first one ends the
 * reading.
 */
#include "exchange/device_list.h"

#include <charconv>
#include <sstream>
#include <utility>

namespace exchange {

namespace {

const std::pair<const char*, int> kTypeNames[] = {
    {"analog-station", kAnalogStation},
    {"digital-station", kDigitalStation},
    {"voice-mail", kVoiceMailPort},
    {"analog-trunk", kAnalogTrunk},
    {"isdn-trunk", kIsdnTrunk},
    {"isdn-station", kIsdnStation},
    {"wireless-station", kWirelessStation},
};

// The whole text must be a number from 0 to 255: "12x" stops before the end and "256" is out of
// range, so both fail. The value may be written even then, so it counts only on true.
bool ReadByte(const std::string& text, int* value) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, *value);
  return error == std::errc() && at == end && *value >= 0 && *value <= 255;
}

bool ReadType(const std::string& text, int* type) {
  for (const auto& [name, code] : kTypeNames) {
    if (text == name) {
      *type = code;
      return true;
    }
  }
  return ReadByte(text, type);
}

bool IsDeviceNumber(const std::string& text) {
  return !text.empty() && text.size() <= 4 &&
         text.find_first_not_of("0123456789*#") == std::string::npos;
}

// An empty text when the line held a device or nothing.
std::string ReadLine(const std::string& line, std::vector<Device>* devices) {
  std::istringstream in(line);
  std::vector<std::string> words;
  // A word that begins with '#' starts a comment, so '#' can stand inside a device number here but
  // not first.
  for (std::string word; in >> word && word[0] != '#';) words.push_back(word);
  if (words.empty()) return {};
  const std::string& number = words[0];
  if (!IsDeviceNumber(number)) return "bad device number '" + number + "'";
  Device device{number, 0, 0};
  // Type 0 is refused because the end event of the device list carries 0 in the type's place.
  if (words.size() < 2 || !ReadType(words[1], &device.type) || device.type == 0)
    return "bad device type for " + number;
  if (words.size() >= 3) {
    int tenant = 0;
    if (!ReadByte(words[2], &tenant)) return "bad tenant for " + number;
    device.tenant = static_cast<std::uint8_t>(tenant);
  }
  if (words.size() > 3) return "unexpected '" + words[3] + "' after " + number;
  devices->push_back(device);
  return {};
}

}  // namespace

std::string ReadDeviceList(std::istream& text, std::vector<Device>* devices) {
  devices->clear();
  std::string line;
  for (int number = 1; std::getline(text, line); ++number) {
    if (std::string fault = ReadLine(line, devices); !fault.empty()) {
      devices->clear();
      return "line " + std::to_string(number) + ": " + fault;
    }
  }
  return {};
}

std::vector<Device> DemoDevices() {
  return {
      {"200", kDigitalStation, 1}, {"201", kDigitalStation, 1},  {"202", kDigitalStation, 1},
      {"203", kAnalogStation, 1},  {"204", kWirelessStation, 1}, {"205", kIsdnStation, 1},
      {"300", kDigitalStation, 2}, {"301", kAnalogStation, 2},   {"500", kVoiceMailPort, 1},
      {"501", kVoiceMailPort, 1},  {"700", kAnalogTrunk, 1},     {"701", kAnalogTrunk, 1},
      {"710", kIsdnTrunk, 1},      {"711", kIsdnTrunk, 2},
  };
}

}  // namespace exchange
