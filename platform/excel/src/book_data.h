#pragma once
// A workbook as the file readers give it and the writer takes it.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "cell_store.h"

namespace excel {

struct SheetData {
  std::string name;
  std::unique_ptr<CellStore> cells;
};

struct BookData {
  std::vector<SheetData> sheets;
  std::size_t active = 0;  // 0-based
};

}  // namespace excel
