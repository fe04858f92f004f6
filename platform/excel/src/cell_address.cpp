/*
 * Turns A1-style texts into 1-based row and column numbers and back. Column letters count in base
 * 26 with digits 1 to 26 and no zero.
 */
#include "cell_address.h"

#include "excel/excel.h"

namespace excel {

Result<CellAddress> ParseCellAddress(std::string_view text) {
  std::size_t i = 0;
  auto skipDollar = [&] {
    if (i < text.size() && text[i] == '$') ++i;
  };
  skipDollar();
  std::uint64_t column = 0;
  std::size_t letters = 0;
  for (; i < text.size(); ++i, ++letters) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    // Stops growing once over the limit, so a long run of letters cannot overflow and still ends
    // as PastSheet; the row below does the same.
    if (column <= kMaxColumns) column = column * 26 + static_cast<std::uint64_t>(c - 'A' + 1);
  }
  skipDollar();
  std::uint64_t row = 0;
  std::size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    if (row <= kMaxRows) row = row * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  if (letters == 0 || digits == 0 || i != text.size() || row == 0) {
    return {Status::BadAddress, {}};
  }
  if (column > kMaxColumns || row > kMaxRows) return {Status::PastSheet, {}};
  return {Status::Ok, {static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column)}};
}

std::string ColumnName(std::uint32_t column) {
  std::string name;
  // The shift by one stands for the missing zero: 28 gives 27 % 26 = 1, 'B', then 27 / 26 = 1,
  // 'A', so "AB".
  for (; column > 0; column = (column - 1) / 26) {
    name.insert(name.begin(), static_cast<char>('A' + (column - 1) % 26));
  }
  return name;
}

std::string CellName(std::uint32_t row, std::uint32_t column) {
  return ColumnName(column) + std::to_string(row);
}

}  // namespace excel
