// The card grid's geometry: placing, scroll sizes, keeping a card in view, the arrow keys and
// finding the card under a drop.
#include <gtest/gtest.h>

#include "windows/blf/lamp_grid.h"

namespace {

constexpr UINT kLeft = 37, kUp = 38, kRight = 39, kDown = 40;

TEST(LampGrid, CardsFillRowsOfAsManyColumnsAsTheWidthTakes) {
  CLampGrid grid;
  // 250 pixels hold two cards of 110: five cards take rows 0 to 2.
  EXPECT_EQ(grid.Columns(250), 2);
  EXPECT_EQ(grid.CardRect(0, 250), (CLampRect{0, 0, 110, 42}));
  EXPECT_EQ(grid.CardRect(3, 250), (CLampRect{110, 42, 110, 42}));
  EXPECT_EQ(grid.CardRect(4, 250), (CLampRect{0, 84, 110, 42}));
  EXPECT_EQ(grid.ScrollSize(5, 250), (CLampScrollSize{240, 146}));
  // Narrower than one card: still one column.
  EXPECT_EQ(grid.Columns(60), 1);
  EXPECT_EQ(grid.CardRect(2, 60), (CLampRect{0, 84, 110, 42}));
  // A dragged size applies to every card; zero means the default again.
  grid.SetCardSize(150, 60);
  EXPECT_EQ(grid.CardRect(2, 310), (CLampRect{0, 60, 150, 60}));
  grid.SetCardSize(0, 0);
  EXPECT_EQ(grid.CardRect(1, 250), (CLampRect{110, 0, 110, 42}));
}

TEST(LampGrid, ScrollingShowsACardWholeWithTheLeastMove) {
  CLampGrid grid;  // 2 columns at 250, rows of 42, a client 100 high
  struct Case {
    int index, scrollY, expected;
  };
  const Case cases[] = {
      {0, 0, 0},    // in view
      {3, 0, 0},    // row 1 ends at 84, inside 100
      {4, 0, 26},   // row 2 ends at 126: to the bottom
      {0, 50, 0},   // row 0 partly above: to the top
      {2, 50, 42},  // row 1 begins at 42, above 50: to the top
      {5, 50, 50},  // row 2 from 84 to 126, inside 50..150
      {9, 0, 110},  // row 4 ends at 210
  };
  for (const Case& c : cases)
    EXPECT_EQ(grid.ScrollToShow(c.index, c.scrollY, 250, 100), c.expected)
        << c.index << "@" << c.scrollY;
}

TEST(LampGrid, ArrowsMoveInsideTheGridWithoutWrapping) {
  CLampGrid grid;
  struct Case {
    UINT key;
    int index, lamps, rows, width, expected;
  };
  const Case cases[] = {
      {kRight, 0, 5, 5, 250, 1}, {kRight, 1, 5, 5, 250, -1},  // no wrap at the row's end
      {kLeft, 2, 5, 5, 250, -1}, {kLeft, 3, 5, 5, 250, 2},
      {kUp, 1, 5, 5, 250, -1},   {kUp, 3, 5, 5, 250, 1},
      {kDown, 2, 5, 5, 250, 4},  {kDown, 3, 5, 5, 250, -1},  // 5 is no card
      {kDown, 4, 5, 5, 250, -1}, {kRight, 0, 3, 3, 60, -1},  // one column: Right never
      {kDown, 0, 3, 3, 60, 1},   {kDown, 7, 5, 5, 250, -1},  // an index past the rows
  };
  for (const Case& c : cases)
    EXPECT_EQ(grid.Arrow(c.key, c.index, c.lamps, c.rows, c.width), c.expected)
        << c.key << " from " << c.index;
}

TEST(LampGrid, ADropFindsItsCardOrNone) {
  CLampGrid grid;
  struct Case {
    int x, y, scrollY, width, lamps;
    LampHit kind;
    int index;
  };
  const Case cases[] = {
      {5, 5, 0, 250, 5, LampHit::Card, 0},
      {115, 50, 0, 250, 5, LampHit::Card, 3},
      {115, 10, 42, 250, 5, LampHit::Card, 3},           // scrolled by a row
      {230, 5, 0, 250, 5, LampHit::RightOfColumns, -1},  // right of the two columns
      {115, 90, 0, 250, 5, LampHit::PastLastCard, -1},   // place 5 of 5 cards
      {5, 50, 0, 60, 3, LampHit::Card, 1},               // no whole column: by the row
  };
  for (const Case& c : cases) {
    const CLampHit hit = grid.HitTest(c.x, c.y, 0, c.scrollY, c.width, c.lamps);
    EXPECT_EQ(hit.kind, c.kind) << c.x << "," << c.y;
    EXPECT_EQ(hit.index, c.index) << c.x << "," << c.y;
  }
}

}  // namespace
