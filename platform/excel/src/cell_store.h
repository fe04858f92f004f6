#pragma once
// The cells of one sheet, kept sparse: rows in order, each with its non-empty cells in order.
// Files are read and ranges written row by row, so the usual Set is an append.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "excel/value.h"

namespace excel {

struct Bounds {
  std::uint32_t firstRow, firstColumn, lastRow, lastColumn;
};

class CellStore {
 public:
  static constexpr std::uint32_t kNoSharedText = UINT32_MAX;

  struct Cell {
    std::uint32_t column;
    // A reader's shared text not yet looked up (the value is empty until ResolveShared).
    std::uint32_t sharedText = kNoSharedText;
    Value value;
  };
  struct Row {
    std::uint32_t index;
    std::vector<Cell> cells;
  };

  // An empty value removes the cell.
  void Set(std::uint32_t row, std::uint32_t column, Value value);
  // A cell that will hold texts[index] of ResolveShared: a sheet can be read before its
  // workbook's shared texts are.
  void SetShared(std::uint32_t row, std::uint32_t column, std::uint32_t index);
  // The cells of a store read after this one, as if Set one by one in their order.
  void Append(CellStore&& later);
  // False when an index is past the texts; the cells already resolved keep their text.
  bool ResolveShared(const std::vector<std::string>& texts);
  const Value* Find(std::uint32_t row, std::uint32_t column) const;
  std::optional<Bounds> UsedBounds() const;
  const std::vector<Row>& Rows() const { return m_rows; }

  // Calls visit(row, column, value) for every cell inside the bounds, in row order.
  template <class Visit>
  void ForEachIn(const Bounds& b, Visit visit) const {
    auto r = std::lower_bound(m_rows.begin(), m_rows.end(), b.firstRow,
                              [](const Row& row, std::uint32_t i) { return row.index < i; });
    for (; r != m_rows.end() && r->index <= b.lastRow; ++r) {
      auto c = std::lower_bound(r->cells.begin(), r->cells.end(), b.firstColumn,
                                [](const Cell& cell, std::uint32_t i) { return cell.column < i; });
      for (; c != r->cells.end() && c->column <= b.lastColumn; ++c) {
        visit(r->index, c->column, c->value);
      }
    }
  }
  std::uint64_t CellCount() const { return m_cellCount; }

 private:
  Cell& FindOrAdd(std::uint32_t row, std::uint32_t column);

  std::vector<Row> m_rows;
  std::uint64_t m_cellCount = 0;
};

}  // namespace excel
