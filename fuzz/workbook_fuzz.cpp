// Arbitrary bytes as a workbook file, opened the way Gristmill opens one (the kind told apart
// by the first bytes, so a corpus of one kind stays on its reader), and every sheet read whole.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "excel/excel.h"
#include "fuzz_root.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const auto path = fuzz_support::WriteFile(
      FUZZ_WORKBOOK_NAME, std::string_view(reinterpret_cast<const char*>(data), size));
  excel::ReadLimits limits;
  limits.maxPartBytes = 16u << 20;
  limits.maxPackageBytes = 64u << 20;
  limits.maxXlsCells = 1u << 20;
  limits.maxRangeCells = 1u << 20;
  limits.xlsReaderSeconds = 10;
  excel::Application app(limits);
  auto book = app.Workbooks().Open(path);
  if (!book) return 0;
  auto& sheets = book.value->Worksheets();
  for (std::int32_t i = 1; i <= sheets.Count(); ++i) {
    auto sheet = sheets.Item(i);
    if (!sheet) __builtin_trap();  // every sheet that Count reports is there
    auto values = sheet.value->UsedRange().Value();
    (void)values;
  }
  return 0;
}
