/*
 * Converts cell contents to and from the text used in workbook XML, and checks and measures UTF-8.
 * AppendXmlText and DecodeEscapes belong together: characters that XML cannot carry are written as
 * "_xHHHH_", and a text that already looks like that has its first underscore escaped, so decoding
 * gives the original back. Numbers and dates are read strictly, with nullopt for text that does
 * not fit.
 */
#include "text_form.h"

#include <charconv>
#include <cstdint>
#include <cstdio>

namespace excel {

bool IsValidUtf8(std::string_view text) {
  // The smallest code for each number of continuation bytes. A lower one is an overlong form: C0
  // 80 decodes to 0, below 0x80, and is refused.
  static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    if (c >= 0x80) {
      if ((c >> 5) == 0x6)
        extra = 1;
      else if ((c >> 4) == 0xE)
        extra = 2;
      else if ((c >> 3) == 0x1E)
        extra = 3;
      else
        return false;
    }
    // Refuses a sequence cut off by the end of the text, so the loop below stays inside it.
    if (text.size() - i <= extra) return false;
    // The mask keeps the lead byte's payload: 5, 4 or 3 bits for 1, 2 or 3 further bytes. E2 82 AC
    // starts with 2, goes on to 0x82 and ends as 0x20AC.
    std::uint32_t code = extra == 0 ? c : c & (0x3Fu >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    if (code < kMin[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::size_t Utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (unsigned char c : utf8) {
    // Counts lead bytes only. A four-byte sequence lies above U+FFFF and takes a surrogate pair,
    // hence two units. The text must be valid UTF-8.
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

namespace {

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "_xHHHH_" at position i.
bool IsEscapeAt(std::string_view text, std::size_t i) {
  if (i + 7 > text.size() || text[i] != '_' || (text[i + 1] != 'x' && text[i + 1] != 'X') ||
      text[i + 6] != '_') {
    return false;
  }
  for (std::size_t k = 2; k < 6; ++k) {
    if (!IsHex(text[i + k])) return false;
  }
  return true;
}

// Three bytes are enough, since four hex digits end at FFFF. The caller keeps surrogates out.
void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

void AppendXmlText(std::string& out, std::string_view text) {
  auto escape = [&out](unsigned code) {
    // Exactly "_xFFFF_" and its terminating zero, so a code must not exceed four hex digits.
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "_x%04X_", code);
    out += buffer;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '"': out += "&quot;"; continue;
      case '\r': out += "&#13;"; continue;  // a bare CR would be read back as a line feed
      default: break;
    }
    auto u = static_cast<unsigned char>(c);
    // A literal "_x0041_" becomes "_x005F_x0041_": decoding turns the first seven characters into
    // "_" and copies the rest as it stands.
    if ((u < 0x20 && c != '\t' && c != '\n') || IsEscapeAt(text, i)) {
      escape(u);
    } else if (text.substr(i, 2) == "\xEF\xBF" && i + 2 < text.size() &&
               (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) {
      // U+FFFE and U+FFFF are no XML characters either.
      escape(text[i + 2] == '\xBE' ? 0xFFFE : 0xFFFF);
      i += 2;
    } else {
      out += c;
    }
  }
}

std::string DecodeEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!IsEscapeAt(text, i)) {
      out += text[i];
      continue;
    }
    std::uint32_t code = 0;
    std::from_chars(text.data() + i + 2, text.data() + i + 6, code, 16);
    if (code >= 0xD800 && code <= 0xDFFF) {
      out += text[i];  // half of a pair: keep the text as it stands
      continue;
    }
    AppendUtf8(out, code);
    // Six here and one from the loop pass the seven characters of the escape.
    i += 6;
  }
  return out;
}

// Gives the shortest text that reads back as the same double, whatever the locale; 32 characters
// hold any of them.
std::string FormatNumber(double number) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
  return std::string(buffer, ec == std::errc() ? end : buffer);
}

// from_chars takes neither leading blanks nor a plus sign, so they are removed first. The whole
// rest must be a number: "12a" gives nullopt.
std::optional<double> ParseNumber(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '+')) text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  double number = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return number;
}

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian calendar).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so that a leap day is the last day of its year; January and February
  // belong to the year before.
  y -= m <= 2;
  std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  auto yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March: January is month 10 here, so 1 January gives 1532 / 5 = 306.
  unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

// Takes a date, a date with a time, or a time alone, which counts from day 0: "06:00:00" gives
// 0.25.
std::optional<double> ParseDateSerial(std::string_view text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double s = 0;
  std::string copy(text);
  bool hasDate = text.size() >= 10 && text[4] == '-';
  double days = 0;
  if (hasDate) {
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2d", &y, &mo, &d) != 3 || mo < 1 || mo > 12 || d < 1 ||
        d > 31) {
      return std::nullopt;
    }
    // Serial 1 is 1900-01-01; the system counts a 29 February 1900 that never was, so every
    // date from March 1900 on is one day later than the calendar gives.
    days = static_cast<double>(DaysFromCivil(y, mo, d) - DaysFromCivil(1899, 12, 31));
    // 28 February 1900 is day 59 and stays; 1 March is day 60 and becomes 61.
    if (days >= 60) days += 1;
    copy.erase(0, text.size() > 10 && (text[10] == 'T' || text[10] == ' ') ? 11 : 10);
  }
  if (!copy.empty()) {
    // Seconds may reach 60, for a leap second.
    if (std::sscanf(copy.c_str(), "%2d:%2d:%lf", &h, &mi, &s) != 3 || h > 23 || mi > 59 ||
        s >= 61) {
      return std::nullopt;
    }
  }
  return days + (h * 3600 + mi * 60 + s) / 86400.0;
}

}  // namespace excel
