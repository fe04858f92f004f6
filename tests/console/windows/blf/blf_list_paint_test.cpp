// What the BLF list paints when lamps change in a full list: only the changed lamps, even when
// lamps far apart change in the same frame.
#include <gtest/gtest.h>

#include <QListView>
#include <functional>
#include <set>

#include "blf_view_fixture.h"
#include "console/messages.h"

namespace {

using blf_view_test::BLFScreen;

// The operator's line 200 and 240 stations 201..440 in one group, more than the list shows,
// shown and painted once.
CViewBLF& FullList(BLFScreen& screen) {
  std::vector<std::string> lines{"200"};
  for (int i = 1; i <= 240; ++i) lines.push_back(std::to_string(200 + i));
  screen.document.SetLines(lines);
  screen.document.m_groups["Sales"] = {lines.begin() + 1, lines.end()};
  CViewBLF& view = screen.Start();
  view.GetWidget()->show();
  QWidget* viewport = view.GetList().GetListView()->viewport();
  EXPECT_TRUE(ui_test::PumpUntil([&] { return viewport->isVisible(); }, 2000));
  ui_test::PumpUntil([] { return false; }, 50);
  return view;
}

// The rows painted while the list settles after lines changed state.
std::multiset<int> PaintsAfter(CViewBLF& view, const std::function<void()>& change,
                               std::size_t expected) {
  std::multiset<int> painted;
  view.GetList().SetPaintObserver([&](int row, LampState) { painted.insert(row); });
  change();
  ui_test::PumpUntil([&] { return painted.size() >= expected; }, 2000);
  // Anything else the same update would paint comes in the same pass; give it a moment.
  ui_test::PumpUntil([] { return false; }, 50);
  view.GetList().SetPaintObserver(nullptr);
  return painted;
}

TEST(BlfListPaint, ChangedLampsAreTheOnlyOnesPainted) {
  BLFScreen screen;
  CViewBLF& view = FullList(screen);
  QListView& list = *view.GetList().GetListView();
  // The last row fully shown: in a later column and lower than row 0.
  int far = -1;
  for (int row = 0; row < view.GetList().GetItemCount(); ++row)
    if (list.viewport()->rect().contains(view.GetList().GetItemRect(row))) far = row;
  ASSERT_GT(far, 5);
  ASSERT_GT(view.GetList().GetItemRect(far).left(), view.GetList().GetItemRect(1).right());

  const auto offering = [&](std::vector<int> lines) {
    return [&screen, &view, lines] {
      for (int line : lines) {
        screen.document.Line(line).dwLampState = LINECALLSTATE_OFFERING;
        view.SendMessage(WMUSER_CALL_STATE, 0, line);
      }
    };
  };
  EXPECT_EQ(PaintsAfter(view, offering({1}), 1), (std::multiset<int>{0}));
  // Line far+1 is row far: the rows are in line order.
  EXPECT_EQ(PaintsAfter(view, offering({2, far + 1}), 2), (std::multiset<int>{1, far}));
}

TEST(BlfListPaint, RowsUnderTwoDirtyRectanglesArePaintedOnce) {
  BLFScreen screen;
  CViewBLF& view = FullList(screen);
  QListView& list = *view.GetList().GetListView();
  // Two thin strips through the first row, across its first two columns: two rectangles over
  // the same two rows.
  const QRect first = view.GetList().GetItemRect(0);
  const int rows = list.viewport()->height() / first.height();
  ASSERT_EQ(view.GetList().GetItemRect(rows).top(), first.top());
  const QRect strip(first.left() + first.width() / 2, first.top() + 2, first.width(), 3);
  QRegion region(strip);
  region += strip.translated(0, 8);
  ASSERT_EQ(region.rectCount(), 2);
  EXPECT_EQ(PaintsAfter(
                view, [&] { list.viewport()->update(region); }, 2),
            (std::multiset<int>{0, rows}));
}

}  // namespace
