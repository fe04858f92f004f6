/*
 * Keeps a sheet's cells in sorted rows of sorted cells and finds each place by binary search. No
 * row is left empty: FindOrAdd makes a row together with its first cell, and Set drops a row with
 * its last one. A cell may hold an index into the shared texts until ResolveShared puts the text
 * in its place; before that, Find shows it as an empty value.
 */
#include "cell_store.h"

#include <algorithm>

namespace excel {

namespace {

// Gives the first item whose key is not below the one asked for, or the end. The caller still has
// to compare the key, since the item may be a later one.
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

CellStore::Cell& CellStore::FindOrAdd(std::uint32_t row, std::uint32_t column) {
  auto r = LowerBound(m_rows, row, RowIndex);
  // Inserting at the found place keeps the rows sorted, which every later search needs.
  if (r == m_rows.end() || r->index != row) r = m_rows.insert(r, Row{row, {}});
  auto& cells = r->cells;
  auto c = LowerBound(cells, column, CellColumn);
  if (c != cells.end() && c->column == column) return *c;
  ++m_cellCount;
  return *cells.insert(c, Cell{column, kNoSharedText, Value()});
}

void CellStore::Set(std::uint32_t row, std::uint32_t column, Value value) {
  if (!value.IsEmpty()) {
    Cell& cell = FindOrAdd(row, column);
    // Drops a pending shared index; otherwise ResolveShared would overwrite the new value.
    cell.sharedText = kNoSharedText;
    cell.value = std::move(value);
    return;
  }
  auto r = LowerBound(m_rows, row, RowIndex);
  if (r == m_rows.end() || r->index != row) return;
  auto& cells = r->cells;
  auto c = LowerBound(cells, column, CellColumn);
  if (c == cells.end() || c->column != column) return;
  cells.erase(c);
  --m_cellCount;
  // UsedBounds takes front() and back() of each row, so an empty row must not stay.
  if (cells.empty()) m_rows.erase(r);
}

void CellStore::SetShared(std::uint32_t row, std::uint32_t column, std::uint32_t index) {
  Cell& cell = FindOrAdd(row, column);
  cell.sharedText = index;
  cell.value = Value();
}

void CellStore::Append(CellStore&& later) {
  if (later.m_rows.empty()) return;
  // Strictly below: if both stores hold a part of the same row, the cells must be merged one by
  // one.
  if (m_rows.empty() || m_rows.back().index < later.m_rows.front().index) {
    m_rows.insert(m_rows.end(), std::make_move_iterator(later.m_rows.begin()),
                  std::make_move_iterator(later.m_rows.end()));
    m_cellCount += later.m_cellCount;
  } else {
    for (Row& row : later.m_rows) {
      for (Cell& cell : row.cells) {
        // A pending cell has an empty value, which Set would take as a removal.
        if (cell.sharedText != kNoSharedText)
          SetShared(row.index, cell.column, cell.sharedText);
        else
          Set(row.index, cell.column, std::move(cell.value));
      }
    }
  }
  later.m_rows.clear();
  later.m_cellCount = 0;
}

bool CellStore::ResolveShared(const std::vector<std::string>& texts) {
  for (Row& row : m_rows) {
    for (Cell& cell : row.cells) {
      if (cell.sharedText == kNoSharedText) continue;
      if (cell.sharedText >= texts.size()) return false;
      cell.value = Value::Text(texts[cell.sharedText]);
      cell.sharedText = kNoSharedText;
    }
  }
  return true;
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
  // Row order gives the first and last row at once, but the outermost columns may lie in any row.
  for (const auto& row : m_rows) {
    b.firstColumn = std::min(b.firstColumn, row.cells.front().column);
    b.lastColumn = std::max(b.lastColumn, row.cells.back().column);
  }
  return b;
}

}  // namespace excel
