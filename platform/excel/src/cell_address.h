#pragma once
// A1-style cell addresses.
#include <cstdint>
#include <string>
#include <string_view>

#include "excel/value.h"

namespace excel {

struct CellAddress {
  std::uint32_t row;     // 1-based
  std::uint32_t column;  // 1-based
};

// "A1", "$B$7", "xfd1048576". BadAddress for text that is not an address, PastSheet for one
// beyond the last row or column.
Result<CellAddress> ParseCellAddress(std::string_view text);
std::string ColumnName(std::uint32_t column);
std::string CellName(std::uint32_t row, std::uint32_t column);

}  // namespace excel
