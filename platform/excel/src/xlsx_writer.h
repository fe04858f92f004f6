#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "cell_store.h"

namespace excel {

struct SheetView {
  std::string name;
  const CellStore* cells;
};

// Writes the sheets as an Office Open XML package. The file is replaced only once the new one is
// complete; on failure the old file stays as it was.
Status WriteXlsx(const std::filesystem::path& path, const std::vector<SheetView>& sheets,
                 std::size_t active);

}  // namespace excel
