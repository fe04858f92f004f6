/*
 * Checks calendar dates and converts them to and from the fixed text form YYYY-MM-DD HH:MM:SS.
 * Parsing reads the digits by position and then applies the same IsValid check that callers can
 * use, so text such as 2023-02-29 is refused.
 */
#include "db/value.h"

#include <charconv>
#include <cstdio>

namespace db {

namespace {

// Century years are leap years only when divisible by 400: 2000 is, 1900 is not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be 1 to 12 as it indexes the table; IsValid tests it before calling here.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool ReadNumber(std::string_view text, std::size_t pos, std::size_t digits, int* out) {
  if (pos + digits > text.size()) return false;
  // Checking for digits first rejects signs and blanks, and leaves from_chars nothing to fail on
  // at these short lengths.
  for (std::size_t i = pos; i < pos + digits; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  std::from_chars(text.data() + pos, text.data() + pos + digits, *out);
  return true;
}

}  // namespace

bool DateTime::IsValid() const {
  return year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month) && hour >= 0 && hour <= 23 && minute >= 0 &&
         minute <= 59 && second >= 0 && second <= 59;
}

std::string DateTime::ToText() const {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute,
                second);
  return text;
}

std::optional<DateTime> ParseDateTimeText(std::string_view text) {
  DateTime value;
  // With 10 characters only the date is read and the time fields keep their initial values; 19
  // characters must include the time.
  if (!(text.size() == 10 || text.size() == 19)) return std::nullopt;
  if (!ReadNumber(text, 0, 4, &value.year) || text[4] != '-' ||
      !ReadNumber(text, 5, 2, &value.month) || text[7] != '-' ||
      !ReadNumber(text, 8, 2, &value.day))
    return std::nullopt;
  if (text.size() == 19 && (text[10] != ' ' || !ReadNumber(text, 11, 2, &value.hour) ||
                            text[13] != ':' || !ReadNumber(text, 14, 2, &value.minute) ||
                            text[16] != ':' || !ReadNumber(text, 17, 2, &value.second)))
    return std::nullopt;
  if (!value.IsValid()) return std::nullopt;
  return value;
}

}  // namespace db
