/*
 * Checks the eight figures of the statistics window against sums worked out separately in the
 * test. One test draws 300 random calls, applies the period and the rules for each figure in plain
 * C++, and compares the formatted results with the boxes after Run. The others cover an empty
 * period, a refused one, a missing call log and the placing of captions beside their boxes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <QLabel>

#include "rostrum/common_module.h"
#include "rostrum_fixture.h"

namespace rostrum_test {
namespace {

using Strings = std::vector<std::string>;

// Reads the boxes in row order: talk total, number of calls, longest and average talk, then
// longest and average for queue time and for hold time. The form must be a frmStat, as the result
// of the cast is used directly.
Strings Boxes(rostrum::PeriodForm* form) {
  auto* stat = dynamic_cast<rostrum::frmStat*>(form);
  Strings texts;
  for (std::size_t row = 0; row < 8; ++row) texts.push_back(stat->Box(row)->text().toStdString());
  return texts;
}

// Minute 545 becomes 09:05. The zero padding makes text order equal time order, which the
// comparisons with from and to rely on.
std::string Time(int minuteOfDay, int second) {
  char text[32];
  std::snprintf(text, sizeof text, "2024-03-05 %02d:%02d:%02d", minuteOfDay / 60, minuteOfDay % 60,
                second);
  return text;
}

class StatisticsTest : public RostrumTest {};

TEST_F(StatisticsTest, FiguresMatchSumsOverThePeriod) {
  // The seed is fixed, so a failure can be repeated with the same build. The expected figures are
  // summed from the drawn calls themselves and hold for whatever was drawn.
  std::mt19937 random(30);
  std::vector<Call> calls;
  for (int i = 0; i < 300; ++i) {
    Call c;
    const int startMinute = 8 * 60 + static_cast<int>(random() % 420);  // 08:00 to 14:59
    c.start = Time(startMinute, static_cast<int>(random() % 60));
    c.end = Time(std::min(startMinute + static_cast<int>(random() % 30), 23 * 60),
                 static_cast<int>(random() % 60));
    c.telNo = std::to_string(200 + i);
    c.status = static_cast<std::int32_t>(random() % 4);
    c.inbound = random() % 2;
    c.external = random() % 2;
    c.inQTime = static_cast<std::int32_t>(random() % 90);
    c.holdQTime = random() % 3 == 0 ? static_cast<std::int32_t>(random() % 200) : 0;
    c.talkTime = c.status == 2 ? static_cast<std::int32_t>(random() % 2000) : 0;
    calls.push_back(c);
  }
  MakeCallLog(calls);

  const std::string from = "2024-03-05 09:00:00", to = "2024-03-05 14:00:00";
  long long talkSum = 0, talkCount = 0, talkMax = 0, queueSum = 0, queueCount = 0, queueMax = 0,
            holdSum = 0, holdCount = 0, holdMax = 0;
  for (const Call& c : calls) {
    // A call counts when it lies wholly inside the period, with both limits included.
    if (c.start < from || c.end > to) continue;
    // Each group has its own basis: talk counts calls with status 2, queue time counts inbound
    // calls even when they waited 0 seconds, and hold time leaves out calls that were never held.
    // Mixing these up would change the averages but not the maxima.
    if (c.status == 2)
      talkSum += c.talkTime, ++talkCount, talkMax = std::max<long long>(talkMax, c.talkTime);
    if (c.inbound)
      queueSum += c.inQTime, ++queueCount, queueMax = std::max<long long>(queueMax, c.inQTime);
    if (c.holdQTime != 0)
      holdSum += c.holdQTime, ++holdCount, holdMax = std::max<long long>(holdMax, c.holdQTime);
  }
  // Enough calls in both groups make the comparison meaningful and keep average from dividing by
  // zero.
  ASSERT_GT(talkCount, 10);
  ASSERT_GT(holdCount, 10);
  const auto duration = [](long long seconds) {
    return rostrum::CommonModule::FormatSeconds(seconds);
  };
  // Averages to the nearest second, a half to the even one.
  const auto average = [&](long long sum, long long count) {
    // Compares twice the remainder with the count to stay in whole numbers. For 5 over 2, whole is
    // 2 and the half stays at the even 2; for 7 over 2, whole is 3 and goes up to 4.
    const long long whole = sum / count, twice = 2 * (sum % count);
    return duration(twice > count || (twice == count && whole % 2 == 1) ? whole + 1 : whole);
  };
  rostrum::PeriodForm* form = m_main->ShowChild("frmStat");
  Run(form, QDateTime::fromString(QString::fromStdString(from), "yyyy-MM-dd HH:mm:ss"),
      QDateTime::fromString(QString::fromStdString(to), "yyyy-MM-dd HH:mm:ss"));
  EXPECT_TRUE(m_messages.empty());
  EXPECT_EQ(Boxes(form),
            (Strings{duration(talkSum), std::to_string(talkCount), duration(talkMax),
                     average(talkSum, talkCount), duration(queueMax), average(queueSum, queueCount),
                     duration(holdMax), average(holdSum, holdCount)}));
}

TEST_F(StatisticsTest, PeriodWithoutCallsShowsZeros) {
  MakeCallLog({{"2024-03-05 09:00:00", "2024-03-05 09:05:00", "201", "", "", "", 2, true, true, 30,
                30, 240, "", ""}});
  rostrum::PeriodForm* form = m_main->ShowChild("frmStat");
  // Before the first Run the boxes are blank, which differs from the zeros shown for a period
  // without calls.
  EXPECT_EQ(Boxes(form), Strings(8, ""));
  Run(form, At(10, 0), At(11, 0));
  EXPECT_EQ(Boxes(form), (Strings{"0:00:00", "0", "0:00:00", "0:00:00", "0:00:00", "0:00:00",
                                  "0:00:00", "0:00:00"}));
  // From and To equal the call's own start and end, so both limits are inclusive. Its 240 seconds
  // appear as 0:04:00, and with a single call the average equals the maximum.
  Run(form, At(9, 0), At(9, 5));
  EXPECT_EQ(Boxes(form), (Strings{"0:04:00", "1", "0:04:00", "0:04:00", "0:00:30", "0:00:30",
                                  "0:00:30", "0:00:30"}));
  // A refused period keeps the figures.
  Run(form, At(9, 5), At(9, 0));
  EXPECT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(Boxes(form)[0], "0:04:00");
}

TEST_F(StatisticsTest, UnreachableLogIsToldAndKeepsTheBoxes) {
  rostrum::PeriodForm* form = m_main->ShowChild("frmStat");
  // No call log was made in this test, so Run has nothing to open and the boxes stay blank instead
  // of turning to zeros.
  Run(form, At(9, 0), At(10, 0));
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_messages[0].text.rfind(ui::LoadString(rostrum::IDS_NO_CALL_LOG), 0), 0u);
  EXPECT_EQ(Boxes(form), Strings(8, ""));
}

TEST_F(StatisticsTest, EveryCaptionShowsWholeBesideItsBox) {
  auto* form = dynamic_cast<rostrum::frmStat*>(m_main->ShowChild("frmStat"));
  ASSERT_NE(form, nullptr);
  for (std::size_t row = 0; row < 8; ++row) {
    const QLabel* label = form->lblFieldLabel(row);
    const QRect box = form->Box(row)->geometry();
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
        << label->text().toStdString();
    EXPECT_GE(label->x(), 0);
    // The caption's last pixel column must lie before the box's first one, so the two cannot
    // overlap.
    EXPECT_LT(label->geometry().right(), box.left()) << label->text().toStdString();
    EXPECT_TRUE(form->rect().contains(box)) << row;
  }
  // The captions stay right-aligned on one edge, as do the boxes.
  for (std::size_t row = 1; row < 8; ++row) {
    EXPECT_EQ(form->lblFieldLabel(row)->geometry().right(),
              form->lblFieldLabel(0)->geometry().right());
    EXPECT_EQ(form->Box(row)->x(), form->Box(0)->x());
  }
}

}  // namespace
}  // namespace rostrum_test
