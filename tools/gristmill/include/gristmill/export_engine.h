#pragma once
// The export: each phone-book table gets a new sheet of the workbook, its first row the 24 field
// headings, its further rows the table's rows, written 100 rows to one range.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "excel/excel.h"
#include "gristmill/phone_book_fields.h"
#include "win/clock.h"

namespace gristmill {

inline constexpr db::HRESULT kExportSelectFailed = -26;
inline constexpr std::size_t kExportBatchRows = 100;

struct ExportResult {
  db::HRESULT hr = db::S_OK;
  UINT messageId = 0;  // the engine's own message shown before the caller's (10064, 10067), or 0
};

// The sheets are added in table order, each before the active one, so the last table comes first.
ExportResult ExportTables(db::Connection& connection, excel::Worksheets& worksheets,
                          const std::vector<std::string>& tables,
                          const std::array<std::string, kFieldCount>& headings);

// The table name, "_", the time as "%Y%m%d%H%M%S" and its milliseconds without leading zeros;
// the table name is cut so that the whole stays within the 31 characters a sheet name holds.
std::string ExportSheetName(std::string_view table, const SYSTEMTIME& time);

}  // namespace gristmill
