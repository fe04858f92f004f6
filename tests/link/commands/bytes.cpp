/*
 * Converts readable hex text to bytes, two digits at a time, and builds repeated text whose
 * trailing blank Hex skips.
 */
#include "bytes.h"

#include <cstdlib>
#include <stdexcept>

namespace commands_test {

std::vector<BYTE> Hex(std::string_view text) {
  std::vector<BYTE> bytes;
  std::string digits;
  for (char c : text) {
    if (c == ' ' || c == '|') continue;
    digits += c;
    if (digits.size() == 2) {
      bytes.push_back(static_cast<BYTE>(std::strtoul(digits.c_str(), nullptr, 16)));
      digits.clear();
    }
  }
  // A digit without a partner means a mistyped fixture, so it is reported instead of being
  // dropped.
  if (!digits.empty()) throw std::invalid_argument("odd number of hex digits");
  return bytes;
}

std::string Run(int n, std::string_view hexByte) {
  std::string text;
  for (int i = 0; i < n; ++i) (text += hexByte) += ' ';
  return text;
}

}  // namespace commands_test
