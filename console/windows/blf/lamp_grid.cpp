/*
 * Does the arithmetic of a grid of equal cards filled row by row. Positions are not stored but
 * derived from the index and the client width, so calls that must agree need the same width.
 * CardRect works in unscrolled coordinates, and HitTest adds the scroll offset to get there.
 */
#include "windows/blf/lamp_grid.h"

#include <algorithm>

namespace {

constexpr UINT VK_LEFT = 37;
constexpr UINT VK_UP = 38;
constexpr UINT VK_RIGHT = 39;
constexpr UINT VK_DOWN = 40;
// Room the scroll sizes leave beyond the cards.
constexpr int kScrollMargin = 20;

}  // namespace

void CLampGrid::SetCardSize(int width, int height) {
  m_nCardWidth = width;
  m_nCardHeight = height;
}

// At least 1, so callers can divide by it even when the window is narrower than a card.
int CLampGrid::Columns(int clientWidth) const { return std::max(clientWidth / CardWidth(), 1); }

CLampRect CLampGrid::CardRect(int index, int clientWidth) const {
  const int columns = Columns(clientWidth);
  return {CardWidth() * (index % columns), CardHeight() * (index / columns), CardWidth(),
          CardHeight()};
}

CLampScrollSize CLampGrid::ScrollSize(int count, int clientWidth) const {
  const int columns = Columns(clientWidth);
  return {CardWidth() * columns + kScrollMargin,
          (std::max(count, 0) / columns + 1) * CardHeight() + kScrollMargin};
}

// Scrolls only as far as needed. With cards 50 high, scrollY 60 and a client height of 200, rows 2
// to 4 are wholly visible: row 1 gives 50, row 5 gives 300 - 200 = 100, and row 3 leaves 60.
int CLampGrid::ScrollToShow(int index, int scrollY, int clientWidth, int clientHeight) const {
  const int h = CardHeight();
  const int row = index / Columns(clientWidth);
  const int firstWhole = scrollY / h + (scrollY % h > 0 ? 1 : 0);
  const int pastLast = (clientHeight + scrollY) / h;
  if (row < firstWhole) return row * h;
  if (row >= pastLast) return std::max((row + 1) * h - clientHeight, 0);
  return scrollY;
}

int CLampGrid::Arrow(UINT key, int index, int lampCount, int rowCount, int clientWidth) const {
  if (index < 0 || index >= rowCount) return -1;
  const int columns = Columns(clientWidth);
  const int rows = lampCount / columns + (lampCount % columns > 0 ? 1 : 0);
  const int column = index % columns;
  const int row = index / columns;
  int next = -1;
  if (key == VK_LEFT && column >= 1) next = index - 1;
  if (key == VK_UP && row >= 1) next = index - columns;
  if (key == VK_RIGHT && column < columns - 1) next = index + 1;
  if (key == VK_DOWN && row < rows - 1) next = index + columns;
  // Catches a short last row: with 10 cards in 4 columns, Down from 7 gives 11, so -1.
  return next >= 0 && next < rowCount ? next : -1;
}

CLampHit CLampGrid::HitTest(int x, int y, int scrollX, int scrollY, int clientWidth,
                            int lampCount) const {
  const int column = (x + scrollX) / CardWidth();
  const int row = (y + scrollY) / CardHeight();
  // Not raised to 1 here: a window narrower than a card skips the right-edge test.
  const int columns = clientWidth / CardWidth();
  if (columns >= 1 && (column + 1) * CardWidth() > clientWidth) return {LampHit::RightOfColumns};
  const int index = columns >= 1 ? columns * row + column : row + column;
  if (index < 0 || index >= lampCount) return {LampHit::PastLastCard};
  return {LampHit::Card, index};
}
