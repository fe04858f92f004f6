#pragma once
// The main frame's size and split positions: the ten WinPos values, their defaults, and the
// ideal and minimum size each splitter row or column gets from them.
#include <array>

#include "win/types.h"

// The frame's smallest size; the operator cannot make it smaller.
inline constexpr int FRAME_MIN_WIDTH = 1024;
inline constexpr int FRAME_MIN_HEIGHT = 768;

struct CFrameSizes {
  int cx = 1024;  // frame width
  int cy = 768;   // frame height
  int h0 = 50;    // info board row
  int h1 = 330;   // incoming row
  int h2 = 120;   // buttons row
  int h3 = 235;   // call row (active and held)
  int h4 = 55;    // find bar row
  int w0 = 340;   // left column
  int w1 = 350;   // active column
  int w2 = 100;   // groups column
  bool operator==(const CFrameSizes&) const = default;
};

// The splitters of the frame, each a single row of columns or column of rows.
enum class FrameSplitter { H, V, L, R, Call, HBLF, VBLF };

// One row or column whose size the frame sets: which splitter, which cell, how big.
struct CFrameCellSize {
  FrameSplitter splitter;
  int index;
  int ideal;
  int min;
};

class CFrameLayout {
 public:
  // The WinPos values as stored; a value that is missing or not 4 bytes long keeps its
  // default, and all of them do when the key cannot be opened.
  static CFrameSizes Load();
  // Writes the ten values in the order cx, cy, h0, h1, h2, h3, h4, w0, w1, w2 when the key
  // exists; it is never created. False when nothing was saved.
  static bool Save(const CFrameSizes& sizes);

  // The ideal and minimum of every row and column the frame sets, in the order it sets them.
  // The DID queue row and the held column get what the frame's size leaves, 0 when nothing.
  static std::array<CFrameCellSize, 10> CellSizes(const CFrameSizes& sizes);
};
