/*
 * Converts text between UTF-16, UTF-8 and a one-byte encoding by way of single code points. Each
 * public conversion pairs a reader, which takes one code point and moves the position, with an
 * appender, which encodes it for the output; Convert runs the pair until the input ends. Malformed
 * input does not stop a conversion: it turns into the replacement character, or a question mark in
 * one-byte output.
 */
#include "win/text.h"

namespace win {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Reads one code point of UTF-16; a lone surrogate reads as the replacement character.
char32_t NextUtf16(std::u16string_view text, std::size_t& pos) {
  const char32_t unit = text[pos++];
  if (IsHighSurrogate(unit)) {
    if (pos < text.size() && IsLowSurrogate(text[pos])) {
      const char32_t low = text[pos++];
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    return kReplacement;
  }
  return IsLowSurrogate(unit) ? kReplacement : unit;
}

// Reads one code point of UTF-8. Each byte that cannot start or continue a well-formed
// sequence (overlong, surrogate, above U+10FFFF, truncated) reads as one replacement character.
char32_t NextUtf8(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  // C0 and C1 could only begin overlong forms, and F5 and above would exceed U+10FFFF, so those
  // leads go to the last branch.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    minimum = 0x10000;
  } else {
    ++pos;
    return kReplacement;
  }
  // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
  std::size_t i = 1;
  for (; i < length; ++i) {
    if (pos + i >= text.size() || (byte(pos + i) & 0xC0) != 0x80) break;
    value = (value << 6) | (byte(pos + i) & 0x3F);
  }
  // The minimum exposes overlong forms: E0 80 80 decodes to 0, below 0x800. Only the lead is
  // skipped, so a text cut off after E2 82 gives two replacement characters.
  if (i < length || value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++pos;  // resynchronise on the next byte
    return kReplacement;
  }
  pos += length;
  return value;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    // The reverse of NextUtf16: 0x1F600 leaves 0xF600, whose upper bits 0x3D and lower bits 0x200
    // give D83D DE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

char32_t NextAnsi(std::string_view text, std::size_t& pos) {
  // The byte value is the code point, as in Latin-1, so 0xE9 reads as U+00E9. The cast stops bytes
  // from 0x80 up turning negative.
  return static_cast<unsigned char>(text[pos++]);
}

void AppendAnsi(std::string& out, char32_t cp) {
  // The replacement character is above 0xFF too, so malformed input also ends up as a question
  // mark.
  out.push_back(cp <= 0xFF ? static_cast<char>(cp) : '?');
}

template <typename Out, typename In, typename Next, typename Append>
Out Convert(In text, Next next, Append append) {
  Out out;
  out.reserve(text.size());
  // The loop has no step of its own: it ends because each reader moves pos by at least one. The
  // reserve is only a first guess, as the output may need more units than the input.
  for (std::size_t pos = 0; pos < text.size();) append(out, next(text, pos));
  return out;
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  return Convert<std::string>(text, NextUtf16, AppendUtf8);
}
std::u16string Utf8ToUtf16(std::string_view text) {
  return Convert<std::u16string>(text, NextUtf8, AppendUtf16);
}
std::string Utf16ToAnsi(std::u16string_view text) {
  return Convert<std::string>(text, NextUtf16, AppendAnsi);
}
std::u16string AnsiToUtf16(std::string_view text) {
  return Convert<std::u16string>(text, NextAnsi, AppendUtf16);
}
std::string AnsiToUtf8(std::string_view text) {
  return Convert<std::string>(text, NextAnsi, AppendUtf8);
}
std::string Utf8ToAnsi(std::string_view text) {
  return Convert<std::string>(text, NextUtf8, AppendAnsi);
}

std::size_t WcsLen(const WCHAR* text) {
  // Null counts as empty text. The result is in code units, so a surrogate pair counts as two.
  if (!text) return 0;
  std::size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

}  // namespace win
