#pragma once
// libfreexl allocates every sheet's cells from the sheet's DIMENSION record before reading any of
// them, so a file of a few kilobytes can claim gigabytes. This reads the compound file's workbook
// stream on its own, adds up the claimed cells and refuses a file over the cap before libfreexl
// sees it. It also refuses what is known to lead libfreexl astray: a directory name longer than
// its entry, a record that runs past its stream, and encrypted workbooks (whose open leaks).
#include <cstdint>
#include <string_view>

#include "excel/value.h"

namespace excel {

// TooLarge over the cap, Damaged when the compound file or its records cannot be followed,
// Protected for an encrypted package or workbook, NotWorkbook when it holds no workbook stream.
Status CheckXlsCellCount(std::string_view file, std::uint64_t maxCells);

}  // namespace excel
