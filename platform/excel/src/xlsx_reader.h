/*
 * Declares the entry point that reads an .xlsx workbook within limits.
 */
#pragma once
#include <filesystem>

#include "book_data.h"
#include "excel/excel.h"

namespace excel {

Result<BookData> ReadXlsx(const std::filesystem::path& path, const ReadLimits& limits);

}  // namespace excel
