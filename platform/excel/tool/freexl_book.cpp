/*
 * Copies a whole .xls workbook out of libfreexl into a BookData. ReadWithFreeXl opens the file,
 * turns away a password-protected one, then walks the sheets in order and passes their cells
 * through CellValue into one CellStore per sheet. The first failure ends the read with a status
 * and an empty result, so a caller gets no partly read book.
 */
#include "freexl_book.h"

#include <freexl.h>

#include "text_form.h"

namespace excel {

namespace {

// Codes without a case of their own, such as read errors and broken records, count as damage.
Status FromFreeXl(int code) {
  switch (code) {
    case FREEXL_OK: return Status::Ok;
    case FREEXL_FILE_NOT_FOUND: return Status::FileNotFound;
    case FREEXL_INSUFFICIENT_MEMORY: return Status::TooLarge;
    // A compound file that holds no workbook (a document of another program).
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE: return Status::NotWorkbook;
    default: return Status::Damaged;
  }
}

// Closes the workbook on every way out of ReadWithFreeXl. Keep it a single local: a copy would
// close the same handle twice.
struct Handle {
  const void* xls = nullptr;
  ~Handle() {
    if (xls != nullptr) freexl_close(xls);
  }
};

// Reads from the sheet last selected on the handle, with row and column counted from 0.
Result<Value> CellValue(const void* xls, unsigned row, unsigned short column) {
  FreeXL_CellValue cell;
  if (int rc = freexl_get_cell_value(xls, row, column, &cell); rc != FREEXL_OK) {
    return {FromFreeXl(rc), {}};
  }
  switch (cell.type) {
    case FREEXL_CELL_INT: return {Status::Ok, Value::Number(cell.value.int_value)};
    case FREEXL_CELL_DOUBLE: return {Status::Ok, Value::Number(cell.value.double_value)};
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT: return {Status::Ok, Value::Text(cell.value.text_value)};
    // libfreexl hands dates and times over as text, so they are parsed back into a serial number.
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME: {
      auto serial = ParseDateSerial(cell.value.text_value);
      if (!serial) return {Status::Damaged, {}};
      return {Status::Ok, Value::Date(*serial)};
    }
    // A null cell ends here and becomes an empty value, not an error.
    default: return {Status::Ok, Value()};
  }
}

}  // namespace

Result<BookData> ReadWithFreeXl(const char* path) {
  Handle handle;
  if (int rc = freexl_open(path, &handle.xls); rc != FREEXL_OK) {
    return {FromFreeXl(rc), {}};
  }
  unsigned int info = 0;
  if (freexl_get_info(handle.xls, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
      info == FREEXL_BIFF_OBFUSCATED) {
    return {Status::Protected, {}};
  }
  unsigned int sheetCount = 0;
  if (int rc = freexl_get_info(handle.xls, FREEXL_BIFF_SHEET_COUNT, &sheetCount); rc != FREEXL_OK) {
    return {FromFreeXl(rc), {}};
  }

  BookData book;
  for (unsigned short index = 0; index < sheetCount; ++index) {
    const char* name = nullptr;
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (int rc = freexl_get_worksheet_name(handle.xls, index, &name); rc != FREEXL_OK) {
      return {FromFreeXl(rc), {}};
    }
    if (int rc = freexl_select_active_worksheet(handle.xls, index); rc != FREEXL_OK) {
      return {FromFreeXl(rc), {}};
    }
    if (int rc = freexl_worksheet_dimensions(handle.xls, &rows, &columns); rc != FREEXL_OK) {
      return {FromFreeXl(rc), {}};
    }
    // Checked before the loops, so sizes claimed by a damaged file cannot drive them past the
    // sheet limits.
    if (rows > kMaxRows || columns > kMaxColumns) return {Status::Damaged, {}};
    auto cells = std::make_unique<CellStore>();
    for (unsigned row = 0; row < rows; ++row) {
      for (unsigned short column = 0; column < columns; ++column) {
        auto value = CellValue(handle.xls, row, column);
        if (!value) return {value.status, {}};
        // The store counts from 1: libfreexl's cell (0, 0) is stored at (1, 1).
        cells->Set(row + 1, column + 1u, std::move(value.value));
      }
    }
    book.sheets.push_back({name != nullptr ? name : "", std::move(cells)});
  }
  if (book.sheets.empty()) return {Status::Damaged, {}};
  return {Status::Ok, std::move(book)};
}

}  // namespace excel
