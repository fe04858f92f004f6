#include "cell_store.h"

#include <algorithm>

namespace excel {

namespace {

template <class Items, class Key, class KeyOf>
auto LowerBound(Items& items, Key key, KeyOf keyOf) {
  // Appends are the common case: look at the end first.
  if (items.empty() || keyOf(items.back()) < key) return items.end();
  return std::lower_bound(items.begin(), items.end(), key,
                          [&](const auto& item, Key k) { return keyOf(item) < k; });
}

auto RowIndex = [](const CellStore::Row& row) { return row.index; };
auto CellColumn = [](const CellStore::Cell& cell) { return cell.column; };

}  // namespace

void CellStore::Set(std::uint32_t row, std::uint32_t column, Value value) {
  auto r = LowerBound(m_rows, row, RowIndex);
  bool rowExists = r != m_rows.end() && r->index == row;
  if (!rowExists) {
    if (value.IsEmpty()) return;
    r = m_rows.insert(r, Row{row, {}});
  }
  auto& cells = r->cells;
  auto c = LowerBound(cells, column, CellColumn);
  bool cellExists = c != cells.end() && c->column == column;
  if (value.IsEmpty()) {
    if (!cellExists) return;
    cells.erase(c);
    --m_cellCount;
    if (cells.empty()) m_rows.erase(r);
  } else if (cellExists) {
    c->value = std::move(value);
  } else {
    cells.insert(c, Cell{column, std::move(value)});
    ++m_cellCount;
  }
}

const Value* CellStore::Find(std::uint32_t row, std::uint32_t column) const {
  auto r = LowerBound(m_rows, row, RowIndex);
  if (r == m_rows.end() || r->index != row) return nullptr;
  auto c = LowerBound(r->cells, column, CellColumn);
  if (c == r->cells.end() || c->column != column) return nullptr;
  return &c->value;
}

std::optional<Bounds> CellStore::UsedBounds() const {
  if (m_rows.empty()) return std::nullopt;
  Bounds b{m_rows.front().index, m_rows.front().cells.front().column, m_rows.back().index,
           m_rows.front().cells.back().column};
  for (const auto& row : m_rows) {
    b.firstColumn = std::min(b.firstColumn, row.cells.front().column);
    b.lastColumn = std::max(b.lastColumn, row.cells.back().column);
  }
  return b;
}

}  // namespace excel
