#include "provider/number_text.h"

int KSPIndexedNumber(std::string_view text) {
  // Only the plain form: one to four digits without a leading zero (every event asks this of
  // both its parties, so no parser is called).
  if (text.empty() || text.size() > 4 || text.front() == '0') return 0;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}
