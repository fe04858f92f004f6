#pragma once
// Device and trunk numbers as the exchange writes them.
#include <string_view>

// The highest number the line handler's direct index holds.
inline constexpr int KSP_MAX_INDEXED_NUMBER = 9999;

// The value of a number text that is a plain decimal from 1 to 9999 (written back with "%d" it
// gives the same text), else 0. So "123" is 123, while "0123", "12345", "*1" and "" are 0.
// Inline: every event asks it of its parties several times.
inline int KSPIndexedNumber(std::string_view text) {
  // Only the plain form: one to four digits without a leading zero.
  if (text.empty() || text.size() > 4 || text.front() == '0') return 0;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}
