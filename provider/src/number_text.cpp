#include "provider/number_text.h"

#include <charconv>
#include <string>

int KSPIndexedNumber(std::string_view text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  if (value < 1 || value > KSP_MAX_INDEXED_NUMBER) return 0;
  // Only the plain form: from_chars took every character and the value is positive, so a
  // leading zero is all that could differ from the number's own text.
  if (text.front() == '0') return 0;
  return static_cast<int>(value);
}
