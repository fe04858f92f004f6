#pragma once
// The form in which harborline-xlsread hands a workbook back: a status and, for a workbook read
// whole, its sheets with their cells in row order. Little-endian, lengths before contents.
#include <string>
#include <string_view>

#include "book_data.h"
#include "excel/excel.h"

namespace excel {

std::string EncodeXlsReply(const Result<BookData>& book);
// Damaged for a reply that is cut short, out of order or past the limits.
Result<BookData> DecodeXlsReply(std::string_view reply, const ReadLimits& limits);

}  // namespace excel
