#pragma once
// Device tables for the test exchange, read from text: one device per line,
//   NUMBER TYPE [TENANT] [# comment]
// and a word that begins with "#" starts a comment (so does it at the start of a line: a number
// may hold "#", but not begin with it). NUMBER is one to four characters of "0123456789*#"; TYPE is
// a device type code or one of the names analog-station, digital-station, voice-mail, analog-trunk,
// isdn-trunk, isdn-station, wireless-station; TENANT is 0 to 255 (0 when left out).
#include <istream>
#include <string>
#include <vector>

#include "exchange/test_exchange.h"

namespace exchange {

// An empty text when every line was read, else the first fault ("line 3: ..."); devices then
// holds nothing.
std::string ReadDeviceList(std::istream& text, std::vector<Device>* devices);

// A small office: operator and staff stations of two tenants, voice-mail ports and trunks.
std::vector<Device> DemoDevices();

}  // namespace exchange
