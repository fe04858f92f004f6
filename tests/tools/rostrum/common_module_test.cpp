/*
 * Table-driven checks of the pure functions behind the report forms: formatting durations,
 * validating a report period and turning statistics values into text. The current time is passed
 * in as an argument, so no result depends on when the tests run.
 */
#include "rostrum/common_module.h"

#include <gtest/gtest.h>

#include "rostrum/forms.h"

namespace {

using rostrum::PeriodCheck;

// A time in March 2024, on the 5th unless told otherwise; day 6 serves for the midnight that
// follows.
QDateTime At(int hour, int minute, int second, int day = 5) {
  return QDateTime(QDate(2024, 3, day), QTime(hour, minute, second));
}

TEST(FormatSeconds, HoursMinutesSeconds) {
  // Hours are neither padded nor carried into days: 90061 is 25 hours, 1 minute and 1 second. The
  // last case is 833333 hours, or 2999998800 seconds, plus 1200 seconds, hence "833333:20:00".
  const struct {
    std::int64_t n;
    const char* text;
  } cases[] = {{0, "0:00:00"},
               {9, "0:00:09"},
               {10, "0:00:10"},
               {59, "0:00:59"},
               {60, "0:01:00"},
               {65, "0:01:05"},
               {599, "0:09:59"},
               {600, "0:10:00"},
               {3599, "0:59:59"},
               {3600, "1:00:00"},
               {90061, "25:01:01"},
               {360000, "100:00:00"},
               {3000000000LL, "833333:20:00"}};  // beyond 32 bits: a year's talk on a busy exchange
  for (const auto& c : cases) EXPECT_EQ(rostrum::CommonModule::FormatSeconds(c.n), c.text) << c.n;
}

TEST(PeriodCheck, MinutePrecision) {
  // The 30 seconds matter: a To of 12:00:59 is past this moment but within the same minute, and
  // must still be accepted.
  const QDateTime now = At(12, 0, 30);
  const struct {
    QDateTime from, to;
    PeriodCheck result;
  } cases[] = {
      {At(10, 0, 0), At(10, 0, 59), PeriodCheck::NotLater},     // same minute, seconds differ
      {At(10, 1, 0), At(10, 0, 0), PeriodCheck::NotLater},      // From after To
      {At(10, 0, 0), At(10, 1, 0), PeriodCheck::Accepted},      // one minute later
      {At(10, 0, 30), At(10, 1, 10), PeriodCheck::Accepted},    // 40 seconds apart, across a minute
      {At(10, 0, 0), At(12, 0, 59), PeriodCheck::Accepted},     // To in the current minute
      {At(10, 0, 0), At(12, 1, 0), PeriodCheck::LaterThanNow},  // To in the next minute
      {At(10, 0, 0), At(0, 0, 0, 6), PeriodCheck::LaterThanNow},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rostrum::ValidatePeriod(c.from, c.to, now), c.result)
        << c.from.toString().toStdString() << " - " << c.to.toString().toStdString();
  }
  EXPECT_EQ(rostrum::PeriodMessage(PeriodCheck::NotLater),
            "Invalid Time Input : To_Time not later than From_Time or Invalid Report Interval.");
  EXPECT_EQ(rostrum::PeriodMessage(PeriodCheck::LaterThanNow),
            "Invalid Time Input : To_Time is later than now.");
}

TEST(StatisticsText, DurationsRoundHalfToEvenAndNullsShowZero) {
  // The row decides the form: 0, 3 and 5 show durations, 1 a plain number. Ties go to the even
  // second, so 2.5 gives 2 while 3.5 gives 4. Rounding halves up would turn 2.5 into 3, and
  // cutting off the fraction would turn 2.6 into 2.
  const struct {
    std::size_t row;
    QVariant value;
    const char* text;
  } cases[] = {
      {0, QVariant(), "0:00:00"},
      {1, QVariant(), "0"},
      {3, 2.5, "0:00:02"},
      {3, 3.5, "0:00:04"},
      {3, 2.4, "0:00:02"},
      {5, 2.6, "0:00:03"},
      {1, 12.0, "12"},
      {0, 360000.0, "100:00:00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rostrum::StatisticsText(c.row, c.value).toStdString(), c.text) << c.row;
}

}  // namespace
