#pragma once
// Static splitters: a fixed row of columns or column of rows, one pane per cell, with bars the
// operator drags. Each row (column) has an ideal size, which the layout gives it while there is
// room, and a minimum below which it is hidden; the last one takes what is left.
#include <vector>

#include "ui/app.h"

// The id of a frame's client pane.
inline constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;

namespace ui {

struct SplitterCell {
  int ideal = 0;
  int min = 0;
};

// The sizes of the cells along a splitter of the given length (bars left out): every cell but
// the last gets its ideal size, or 0 when that is below its minimum; the last takes the rest.
// When the length runs out a cell gets what remains, and a cell after the first that would be
// smaller than its minimum is hidden, its share going to the nearest shown cell before it.
std::vector<int> LayoutSplitterCells(int length, const std::vector<SplitterCell>& cells);

}  // namespace ui

class CSplitterWnd : public CWnd {
 public:
  CSplitterWnd();
  ~CSplitterWnd() override;

  // A splitter filling the frame's client area (rows or cols must be 1).
  BOOL CreateStatic(CFrameWnd* parent, int rows, int cols, UINT id = AFX_IDW_PANE_FIRST);
  // A splitter in the cell (row, col) of another one.
  BOOL CreateStatic(CSplitterWnd* parent, int row, int col, int rows, int cols);
  // Puts a created view (or any window with a widget) into an empty cell. The initial size is
  // its ideal size along the splitter until SetRowInfo/SetColumnInfo say otherwise.
  BOOL CreateView(int row, int col, CWnd* view, int width, int height);

  int GetRowCount() const { return m_nRows; }
  int GetColumnCount() const { return m_nCols; }
  // The window in the cell: a view or a splitter; null for an empty or invalid cell.
  CWnd* GetPane(int row, int col) const;
  UINT IdFromRowCol(int row, int col) const { return AFX_IDW_PANE_FIRST + row * 16 + col; }

  void SetRowInfo(int row, int ideal, int min);
  // The row's current size and its minimum.
  void GetRowInfo(int row, int& cur, int& min) const;
  void SetColumnInfo(int col, int ideal, int min);
  void GetColumnInfo(int col, int& cur, int& min) const;

  // Lays the cells out again from their ideal sizes.
  void RecalcLayout();
  // When the splitter grows or shrinks, every cell does in proportion, instead of the last
  // cell taking all the difference.
  void SetShareResize(bool share) { m_bShareResize = share; }
  // Gives the pane the focus; a view pane becomes the frame's active view.
  void SetActivePane(int row, int col);

  CFrameWnd* GetParentFrame() const { return m_pFrame; }

 private:
  class Widget;
  friend class Widget;
  bool Vertical() const { return m_nRows > 1; }
  int CellIndex(int row, int col) const;
  BOOL Build(CFrameWnd* frame, int rows, int cols);
  // The operator moved a bar: what the cells have now becomes their ideal size.
  void TakeCurrentSizes();
  void ApplyLayout();

  CFrameWnd* m_pFrame = nullptr;
  int m_nRows = 0;
  int m_nCols = 0;
  std::vector<ui::SplitterCell> m_cells;
  std::vector<int> m_current;
  std::vector<CWnd*> m_panes;
  Widget* m_pSplitter = nullptr;
  bool m_bShareResize = false;
  // With shared resizes: the cells' ideal sizes as last set or dragged, and the splitter's
  // length then (0 until the next layout).
  std::vector<int> m_shareIdeals;
  int m_nShareLength = 0;
};
