#include "console/dial_digits.h"

namespace {

// A digit code as its dial character, or 0 for a code that ends the text.
char DigitChar(unsigned code) {
  if (code <= 9) return static_cast<char>('0' + code);
  if (code == 10) return '*';
  if (code == 11) return '#';
  return 0;
}

}  // namespace

std::string BcdToDialString(const BYTE* bytes, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    for (unsigned nibble : {unsigned{bytes[i]} >> 4, unsigned{bytes[i]} & 0x0F}) {
      const char c = DigitChar(nibble);
      if (!c) return text;
      text.push_back(c);
    }
  }
  return text;
}

std::string DigitsToString(const BYTE* codes, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const char c = DigitChar(codes[i]);
    if (!c) break;
    text.push_back(c);
  }
  return text;
}
