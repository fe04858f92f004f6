#pragma once
// A workbook read with libfreexl. Only harborline-xlsread links the library: a fault in it ends
// that program, never the one that asked for the file.
#include "book_data.h"
#include "excel/excel.h"

namespace excel {

Result<BookData> ReadWithFreeXl(const char* path);

}  // namespace excel
