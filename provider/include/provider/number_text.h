#pragma once
// Device and trunk numbers as the exchange writes them.
#include <string_view>

// The highest number the line handler's direct index holds.
inline constexpr int KSP_MAX_INDEXED_NUMBER = 9999;

// The value of a number text that is a plain decimal from 1 to 9999 (written back with "%d" it
// gives the same text), else 0. So "123" is 123, while "0123", "12345", "*1" and "" are 0.
int KSPIndexedNumber(std::string_view text);
