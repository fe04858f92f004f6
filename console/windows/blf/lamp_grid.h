#pragma once
// The card grid's geometry: equal cards laid out row by row in as many columns as the client
// width takes, the scroll sizes, keeping a card in view, moving the selection with the arrow
// keys and finding the card under a point. Plain arithmetic; the view moves the windows.
#include "win/types.h"

// The grid never holds more cards than this.
inline constexpr int LAMP_CARD_SLOTS = 100;
inline constexpr int LAMP_CARD_WIDTH = 110;
inline constexpr int LAMP_CARD_HEIGHT = 42;

struct CLampRect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const CLampRect&) const = default;
};

struct CLampScrollSize {
  int width = 0, height = 0;
  bool operator==(const CLampScrollSize&) const = default;
};

// Where a drop landed: a card, right of the last column, or past the last card.
enum class LampHit { Card, RightOfColumns, PastLastCard };
struct CLampHit {
  LampHit kind = LampHit::Card;
  int index = -1;
};

class CLampGrid {
 public:
  // A zero size counts as the default.
  void SetCardSize(int width, int height);
  int CardWidth() const { return m_nCardWidth > 0 ? m_nCardWidth : LAMP_CARD_WIDTH; }
  int CardHeight() const { return m_nCardHeight > 0 ? m_nCardHeight : LAMP_CARD_HEIGHT; }

  // At least one.
  int Columns(int clientWidth) const;
  CLampRect CardRect(int index, int clientWidth) const;
  CLampScrollSize ScrollSize(int count, int clientWidth) const;
  // The vertical scroll position that shows the card whole, scrolling as little as possible.
  int ScrollToShow(int index, int scrollY, int clientWidth, int clientHeight) const;
  // The index an arrow key (VK_LEFT..VK_DOWN) moves to from index, or -1 when it may not move;
  // lampCount sets the number of rows, rowCount the indexes that exist.
  int Arrow(UINT key, int index, int lampCount, int rowCount, int clientWidth) const;
  // The card under a point of the client area.
  CLampHit HitTest(int x, int y, int scrollX, int scrollY, int clientWidth, int lampCount) const;

 private:
  int m_nCardWidth = LAMP_CARD_WIDTH;
  int m_nCardHeight = LAMP_CARD_HEIGHT;
};
