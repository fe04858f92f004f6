#pragma once
// Hex fixtures for the command tests.
#include <string>
#include <string_view>
#include <vector>

#include "link/command.h"
#include "win/types.h"

namespace commands_test {

// "02 48 FF FF|02 00 01 FF|07|01 02" -> bytes; blanks and '|' only separate the fields.
std::vector<BYTE> Hex(std::string_view text);

// n copies of one byte, for long runs in expected payloads.
std::string Run(int n, std::string_view hexByte);

inline std::vector<BYTE> Sent(const KSPVRXCommand& command) {
  return {command.Payload(), command.Payload() + command.Length()};
}

}  // namespace commands_test
