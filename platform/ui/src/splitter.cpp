/*
 * Divides a window into a row or a column of cells and keeps their sizes by rules of its own
 * instead of the toolkit's. The parallel vectors m_cells, m_current and m_panes hold, for each
 * cell, the wished sizes, the size last laid out and the window inside. CreateStatic must come
 * first, since it builds the cells that CreateView and a nested splitter fill. Resizing, showing
 * and dragging a bar all end in ApplyLayout, which asks LayoutSplitterCells for the sizes and
 * hands them to the widget.
 */
#include "ui/splitter.h"

#include <QMainWindow>
#include <QResizeEvent>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

namespace ui {

// Cells take their ideal size in order and the last takes what is left, whatever its ideal. A cell
// whose ideal is below its minimum gets 0. Space too small for a cell's minimum goes to an earlier
// one: for length 300, ideals 100 and 150 and a last minimum of 80, the 50 left over go to the
// second cell, giving 100, 200, 0.
std::vector<int> LayoutSplitterCells(int length, const std::vector<SplitterCell>& cells) {
  std::vector<int> sizes(cells.size(), 0);
  int left = std::max(length, 0);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const bool last = i + 1 == cells.size();
    const int wanted = last ? left : (cells[i].ideal < cells[i].min ? 0 : cells[i].ideal);
    const int given = std::min(wanted, left);
    left -= given;
    if (i > 0 && given > 0 && given < cells[i].min) {
      // Hidden cells are passed over, so with sizes 100 and 0 before it, the third cell's
      // remainder goes to the first.
      std::size_t shown = i - 1;
      while (shown > 0 && sizes[shown] == 0) --shown;
      sizes[shown] += given;
    } else {
      sizes[i] = given;
    }
  }
  return sizes;
}

}  // namespace ui

// The toolkit's splitter laid out by the cells' ideal sizes: on every resize, and after the
// operator moved a bar (a cell dragged below its minimum is hidden).
class CSplitterWnd::Widget : public QSplitter {
 public:
  Widget(CSplitterWnd& owner, Qt::Orientation orientation)
      : QSplitter(orientation), m_owner(owner) {
    setChildrenCollapsible(true);
    setOpaqueResize(true);
    // The dragged sizes must be read before the layout runs, because ApplyLayout overwrites them
    // with sizes computed from the ideals.
    connect(this, &QSplitter::splitterMoved, this, [this] {
      m_owner.TakeCurrentSizes();
      m_owner.ApplyLayout();
    });
  }

  QWidget* AddCell() {
    auto* cell = new QWidget;
    auto* layout = new QVBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    addWidget(cell);
    return cell;
  }

  // The bars take room that no cell can have: 610 pixels with three cells and bars of 5 leave 600.
  int Length() const {
    const int extent = orientation() == Qt::Vertical ? height() : width();
    return extent - std::max(count() - 1, 0) * handleWidth();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QSplitter::resizeEvent(event);
    m_owner.ApplyLayout();
  }
  // ApplyLayout does nothing while the splitter is hidden, so sizes set before the first show take
  // effect here.
  void showEvent(QShowEvent* event) override {
    QSplitter::showEvent(event);
    m_owner.ApplyLayout();
  }

 private:
  CSplitterWnd& m_owner;
};

CSplitterWnd::CSplitterWnd() = default;
// The widget calls back into this object, so it is destroyed here, while the members it uses still
// exist.
CSplitterWnd::~CSplitterWnd() { DestroyWindow(); }

// Only a single row or a single column is accepted, and an object that already has a window is
// refused.
BOOL CSplitterWnd::Build(CFrameWnd* frame, int rows, int cols) {
  if (GetSafeHwnd() || rows < 1 || cols < 1 || (rows > 1 && cols > 1)) return FALSE;
  if (!CreateEx(nullptr, std::string(), nullptr)) return FALSE;
  m_pFrame = frame;
  m_nRows = rows;
  m_nCols = cols;
  const int count = std::max(rows, cols);
  m_cells.assign(count, {});
  m_current.assign(count, 0);
  m_panes.assign(count, nullptr);
  m_pSplitter = new Widget(*this, Vertical() ? Qt::Vertical : Qt::Horizontal);
  for (int i = 0; i < count; ++i) m_pSplitter->AddCell();
  AttachWidget(m_pSplitter);
  return TRUE;
}

BOOL CSplitterWnd::CreateStatic(CFrameWnd* parent, int rows, int cols, UINT id) {
  auto* window = parent ? dynamic_cast<QMainWindow*>(parent->GetWidget()) : nullptr;
  // Build comes last in the test because it changes the object; a call refused for its parent or
  // id leaves it untouched.
  if (!window || id != AFX_IDW_PANE_FIRST || !Build(parent, rows, cols)) return FALSE;
  window->setCentralWidget(m_pSplitter);
  return TRUE;
}

BOOL CSplitterWnd::CreateStatic(CSplitterWnd* parent, int row, int col, int rows, int cols) {
  if (!parent || parent->CellIndex(row, col) < 0) return FALSE;
  const int cell = parent->CellIndex(row, col);
  if (parent->m_panes[cell] || !Build(parent->m_pFrame, rows, cols)) return FALSE;
  parent->m_pSplitter->widget(cell)->layout()->addWidget(m_pSplitter);
  // The nested splitter counts as the cell's pane, so GetPane returns it and CreateView refuses
  // that cell.
  parent->m_panes[cell] = this;
  return TRUE;
}

BOOL CSplitterWnd::CreateView(int row, int col, CWnd* view, int width, int height) {
  const int cell = CellIndex(row, col);
  if (cell < 0 || m_panes[cell] || !view || !view->GetWidget()) return FALSE;
  m_pSplitter->widget(cell)->layout()->addWidget(view->GetWidget());
  m_panes[cell] = view;
  // Only the size along the splitter matters; the other one follows from the splitter's own
  // extent.
  m_cells[cell].ideal = Vertical() ? height : width;
  m_current[cell] = m_cells[cell].ideal;
  return TRUE;
}

int CSplitterWnd::CellIndex(int row, int col) const {
  if (row < 0 || col < 0 || row >= m_nRows || col >= m_nCols) return -1;
  return Vertical() ? row : col;
}

CWnd* CSplitterWnd::GetPane(int row, int col) const {
  const int cell = CellIndex(row, col);
  return cell < 0 ? nullptr : m_panes[cell];
}

void CSplitterWnd::SetRowInfo(int row, int ideal, int min) {
  if (!Vertical() || CellIndex(row, 0) < 0) return;
  m_cells[row] = {ideal, min};
  m_current[row] = ideal;
  // Zero makes the next ApplyLayout take the new ideals as the base for sharing. Nothing moves on
  // screen until that layout runs.
  m_nShareLength = 0;
}

void CSplitterWnd::GetRowInfo(int row, int& cur, int& min) const {
  cur = min = 0;
  if (!Vertical() || CellIndex(row, 0) < 0) return;
  cur = m_current[row];
  min = m_cells[row].min;
}

void CSplitterWnd::SetColumnInfo(int col, int ideal, int min) {
  if (Vertical() || CellIndex(0, col) < 0) return;
  m_cells[col] = {ideal, min};
  m_current[col] = ideal;
  m_nShareLength = 0;
}

void CSplitterWnd::GetColumnInfo(int col, int& cur, int& min) const {
  cur = min = 0;
  if (Vertical() || CellIndex(0, col) < 0) return;
  cur = m_current[col];
  min = m_cells[col].min;
}

void CSplitterWnd::RecalcLayout() { ApplyLayout(); }

void CSplitterWnd::ApplyLayout() {
  // Until the splitter has been given its size there is nothing to lay out, and the cells
  // keep their ideal sizes as their current ones.
  if (!m_pSplitter || !m_pSplitter->isVisible()) return;
  const int length = m_pSplitter->Length();
  if (m_bShareResize && m_nShareLength == 0) {
    // The ideal sizes are taken as meant for the first length that holds them all; a layout
    // before that (a splitter not yet given its size) leaves them as they are.
    long long wanted = m_cells.empty() ? 0 : m_cells.back().min;
    for (std::size_t i = 0; i + 1 < m_cells.size(); ++i) wanted += m_cells[i].ideal;
    if (length >= wanted) {
      m_shareIdeals.clear();
      for (const ui::SplitterCell& cell : m_cells) m_shareIdeals.push_back(cell.ideal);
      m_nShareLength = length;
    }
  }
  if (m_bShareResize && m_nShareLength > 0 && length > 0) {
    // Scaled from the sizes last set, so that shrinking and growing again gives them back.
    for (std::size_t i = 0; i + 1 < m_cells.size(); ++i) {
      // An ideal of 200 taken at length 800 becomes 100 at length 400 and 200 again at 800. The
      // product is formed in 64 bits, as it could overflow an int.
      const long long scaled = 1LL * m_shareIdeals[i] * length / m_nShareLength;
      m_cells[i].ideal = std::max(m_cells[i].min, static_cast<int>(scaled));
    }
  }
  m_current = ui::LayoutSplitterCells(length, m_cells);
  m_pSplitter->setSizes(QList<int>(m_current.begin(), m_current.end()));
}

void CSplitterWnd::TakeCurrentSizes() {
  const QList<int> sizes = m_pSplitter->sizes();
  // The last cell is left out because its ideal plays no part in the layout.
  for (int i = 0; i + 1 < static_cast<int>(m_cells.size()) && i < sizes.size(); ++i) {
    m_cells[i].ideal = sizes[i];
  }
  m_nShareLength = 0;
}

void CSplitterWnd::SetActivePane(int row, int col) {
  CWnd* pane = GetPane(row, col);
  if (!pane) return;
  if (QWidget* widget = pane->GetWidget()) widget->setFocus(Qt::OtherFocusReason);
  // A pane that is no view, such as a nested splitter, gets the focus but does not become the
  // frame's active view.
  if (auto* view = dynamic_cast<CView*>(pane); view && m_pFrame) m_pFrame->SetActiveView(view);
}
