/*
 * Checks a report period and turns seconds into text for display. The check itself is a pure
 * function that takes the current time as an argument; CheckPeriod feeds it the clock and shows
 * the message for a refusal.
 */
#include "rostrum/common_module.h"

#include "ui/message_box.h"

namespace rostrum {
namespace {

// Minutes of the wall clock since a fixed day, so that the difference of two values is the
// number of minute boundaries between them.
std::int64_t MinuteIndex(const QDateTime& value) {
  const QTime time = value.time();
  return value.date().toJulianDay() * 1440 + time.hour() * 60 + time.minute();
}

std::string TwoDigits(std::int64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

PeriodCheck ValidatePeriod(const QDateTime& from, const QDateTime& to, const QDateTime& now) {
  // Seconds don't count: 10:00:05 to 10:00:50 is refused as the same minute, while 10:00:59 to
  // 10:01:00 passes. This test comes first, so a reversed period in the future is reported as
  // NotLater.
  if (MinuteIndex(to) - MinuteIndex(from) <= 0) return PeriodCheck::NotLater;
  // An end within the current minute is accepted, even if its seconds are ahead of the clock.
  if (MinuteIndex(to) > MinuteIndex(now)) return PeriodCheck::LaterThanNow;
  return PeriodCheck::Accepted;
}

std::string PeriodMessage(PeriodCheck check) {
  switch (check) {
    case PeriodCheck::NotLater:
      return "Invalid Time Input : To_Time not later than From_Time or Invalid Report Interval.";
    case PeriodCheck::LaterThanNow: return "Invalid Time Input : To_Time is later than now.";
    case PeriodCheck::Accepted: break;
  }
  return {};
}

namespace CommonModule {

bool CheckPeriod(const QDateTime& from, const QDateTime& to) {
  const PeriodCheck check = ValidatePeriod(from, to, QDateTime::currentDateTime());
  if (check == PeriodCheck::Accepted) return false;
  MessageBox(nullptr, PeriodMessage(check), "Sorry", MB_OK | MB_ICONINFORMATION);
  return true;
}

std::string FormatSeconds(std::int64_t n) {
  if (n < 10) return "0:00:0" + std::to_string(n);
  if (n < 60) return "0:00:" + std::to_string(n);
  if (n < 3600) return "0:" + TwoDigits(n / 60) + ":" + TwoDigits(n % 60);
  // Hours are not wrapped into days: 3661 gives "1:01:01" and 90000 gives "25:00:00".
  return std::to_string(n / 3600) + ":" + TwoDigits(n % 3600 / 60) + ":" + TwoDigits(n % 60);
}

}  // namespace CommonModule
}  // namespace rostrum
