#pragma once
// The addresses and digits TAPI passes as UTF-16 texts, as the exchange takes them.
#include <optional>
#include <string>

#include "win/types.h"

// Longest address text a request accepts, in characters.
inline constexpr std::size_t KSP_MAX_ADDRESS_CHARS = 60;

// The text in the ANSI code page (at most 127 bytes) reduced to 0-9, '*' and '#'; empty for a
// missing text, nothing for one longer than KSP_MAX_ADDRESS_CHARS.
std::optional<std::string> KSPAddressDigits(LPCWSTR text);
