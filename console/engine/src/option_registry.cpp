/*
 * Reads and writes the console's settings in three registry keys: options, system values and
 * window positions. The readers turn failures into plain defaults such as 0 or empty text, while
 * the writers return the registry's error code. Each call opens its key through CRegistryKey and
 * closes it on return, so no handle is shared.
 */
#include "console/option_registry.h"

#include <charconv>
#include <vector>

#include "console/helpers.h"
#include "registry_key.h"
#include "win/protect.h"
#include "win/registry.h"

namespace {

// A missing key, a missing value and a value of another type all give 0, so callers cannot tell
// them from a stored 0.
DWORD ReadDword(const char* path, const char* valueName) {
  CRegistryKey key(path, KEY_QUERY_VALUE);
  if (key.Result() != ERROR_SUCCESS) return 0;
  // On input size is the room in value; data larger than a DWORD makes the query fail.
  DWORD type = 0, value = 0, size = sizeof value;
  if (RegQueryValueEx(key.Get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(&value),
                      &size) != ERROR_SUCCESS ||
      type != REG_DWORD)
    return 0;
  return value;
}

// The REG_SZ value as stored, or false when the key or value is missing or too long.
bool ReadText(const char* path, const char* valueName, std::string* out) {
  CRegistryKey key(path, KEY_QUERY_VALUE);
  return key.Result() == ERROR_SUCCESS && key.ReadText(valueName, out) == ERROR_SUCCESS;
}

LONG WriteDword(const char* path, const char* valueName, DWORD value) {
  // Opening does not create the key, so a missing one is returned as an error.
  CRegistryKey key(path, KEY_ALL_ACCESS);
  if (key.Result() != ERROR_SUCCESS) return key.Result();
  return RegSetValueEx(key.Get(), valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value);
}

// One colour component: a decimal number of 0..255, else nothing.
bool ParseComponent(const std::string& text, BYTE* out) {
  const std::string number = TrimBlanks(text);
  unsigned value = 0;
  const char* end = number.data() + number.size();
  auto [ptr, ec] = std::from_chars(number.data(), end, value);
  // The whole text must be digits: "12x" stops before the end, "-1" does not parse as unsigned,
  // and 256 is over the range.
  if (ec != std::errc() || ptr != end || number.empty() || value > 255) return false;
  *out = static_cast<BYTE>(value);
  return true;
}

}  // namespace

DWORD ReadOptionDword(const char* valueName) { return ReadDword(ORLEN_OPTION_KEY, valueName); }

std::string ReadOptionString(const char* valueName) {
  std::string text;
  return ReadText(ORLEN_OPTION_KEY, valueName, &text) ? TrimBlanks(text) : std::string();
}

LONG WriteOptionDword(const char* valueName, DWORD value) {
  return WriteDword(ORLEN_OPTION_KEY, valueName, value);
}

DWORD ReadSystemDword(const char* valueName) { return ReadDword(ORLEN_SYSTEM_KEY, valueName); }

LONG WriteSystemDword(const char* valueName, DWORD value) {
  return WriteDword(ORLEN_SYSTEM_KEY, valueName, value);
}

// Reads "r,g,b" and returns 0, or 1 when the value is missing or lacks its two commas or the text
// after them.
int ReadWinPosColour(const char* valueName, BYTE rgb[3]) {
  std::string text;
  if (!ReadText(ORLEN_WINPOS_KEY, valueName, &text)) return 1;
  text = TrimBlanks(text);
  const auto first = text.find(',');
  if (first == std::string::npos) return 1;
  const auto second = text.find(',', first + 1);
  if (second == std::string::npos || second + 1 >= text.size()) return 1;
  // A component that does not parse leaves its byte as the caller set it: "10,x,30" changes rgb[0]
  // and rgb[2] and still returns 0. Callers should fill rgb with defaults first.
  ParseComponent(text.substr(0, first), &rgb[0]);
  ParseComponent(text.substr(first + 1, second - first - 1), &rgb[1]);
  ParseComponent(text.substr(second + 1), &rgb[2]);
  return 0;
}

LONG WriteWinPosString(const char* valueName, const std::string& text) {
  CRegistryKey key(ORLEN_WINPOS_KEY, KEY_ALL_ACCESS);
  return key.Result() != ERROR_SUCCESS ? key.Result() : key.WriteText(valueName, text);
}

// Empty when the value is missing, cannot be unprotected, or has ORLEN_MAX_TEXT characters or
// more. Unlike the option strings it is not trimmed.
std::string ReadStationPassword() {
  std::vector<BYTE> blob;
  if (!win::RegReadBinary(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, OPT_STN_PASSWORD, &blob)) return {};
  std::optional<std::string> secret = win::UnprotectSecret(blob);
  if (!secret || secret->size() >= ORLEN_MAX_TEXT) return {};
  return *secret;
}
