/*
 * Checks the two status bar functions that need no window: StatusPaneText turns a pane id and a
 * value into text, and HitTestStatusPanes turns a point into a pane id.
 */
#include "windows/frame/console_status_bar.h"

#include <gtest/gtest.h>

namespace {

TEST(StatusPanes, EachPaneValueGivesItsText) {
  struct Row {
    UINT pane;
    LPARAM value;
    const char* text;
  };
  // The panes read their value differently. MSG shows a count only above zero, so 12 gives text
  // while 0 and -3 give none; DND goes by two exact values; AVAIL has a text for zero too; CRL
  // changes its label from CRL to RP3 when the value is 3.
  const Row rows[] = {
      {ID_INDICATOR_MSG, 0, ""},
      {ID_INDICATOR_MSG, 12, "MSG(12)"},
      {ID_INDICATOR_MSG, -3, ""},
      {ID_INDICATOR_CBK, 3, "CBK(3)"},
      {ID_INDICATOR_VM, 1, "VM(1)"},
      {ID_INDICATOR_VM, 0, ""},
      {ID_INDICATOR_REC, 2, "REC"},
      {ID_INDICATOR_REC, 1, "REC"},
      {ID_INDICATOR_REC, 0, ""},
      {ID_INDICATOR_DND, 11031, "DND ON"},
      {ID_INDICATOR_DND, 11032, "DND OFF"},
      {ID_INDICATOR_AVAIL, 1, "AVAIL"},
      {ID_INDICATOR_AVAIL, 7, "AVAIL"},
      {ID_INDICATOR_AVAIL, 0, "UNAVAIL"},
      {ID_INDICATOR_CRL, 0, "CRL"},
      {ID_INDICATOR_CRL, 3, "RP3"},
      {59137, 1, ""},
      {0, 5, ""},
  };
  for (const Row& row : rows)
    EXPECT_EQ(StatusPaneText(row.pane, row.value), row.text) << row.pane << "," << row.value;
}

TEST(StatusPanes, ADoubleClickHitsTheFirstPaneThatHoldsThePoint) {
  const std::vector<StatusPaneRect> panes = {{0, QRect(0, 0, 100, 20)},
                                             {ID_INDICATOR_REC, QRect(100, 0, 30, 20)},
                                             {ID_INDICATOR_CBK, QRect(130, 0, 50, 20)}};
  EXPECT_EQ(HitTestStatusPanes(panes, QPoint(10, 5)), 0u) << "the message pane";
  // A QRect 100 wide from x 0 ends at x 99, so x 100 already belongs to the next pane.
  EXPECT_EQ(HitTestStatusPanes(panes, QPoint(100, 5)), ID_INDICATOR_REC);
  EXPECT_EQ(HitTestStatusPanes(panes, QPoint(150, 19)), ID_INDICATOR_CBK);
  EXPECT_EQ(HitTestStatusPanes(panes, QPoint(300, 5)), 0u) << "outside every pane";
  EXPECT_EQ(HitTestStatusPanes(panes, QPoint(150, 25)), 0u);
}

}  // namespace
