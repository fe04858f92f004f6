/*
 * Copies phone-book tables from the database into a workbook, one new worksheet per table. For
 * each table a sheet is added and named, the headings go into row 1, and the query's rows follow
 * in batches from row 2. SELECT list, headings and sheet columns share the order of
 * PhoneBookFields(), so an index means the same field in each. The first failure ends the run;
 * saving the workbook is left to the caller.
 */
#include "gristmill/export_engine.h"

#include <cstdio>

#include "db/jet_sql.h"

namespace gristmill {

namespace {

constexpr UINT IDS_NO_WORKSHEETS = 10064;
constexpr UINT IDS_NO_WORKSHEET_RANGE = 10067;
// Excel's limit for a sheet name.
constexpr std::size_t kMaxSheetNameChars = 31;

std::string SelectStatement(const std::string& quotedTable) {
  std::string columns;
  for (const PhoneBookField& field : PhoneBookFields())
    columns += std::string(columns.empty() ? "" : ", ") + field.column;
  return "SELECT " + columns + " FROM " + quotedTable;
}

// Characters of a UTF-8 text (continuation bytes are not counted).
std::size_t CharCount(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

// The cut falls before the first byte of character number chars + 1, so no multi-byte character is
// split.
std::string CutToChars(std::string_view text, std::size_t chars) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == chars)
      return std::string(text.substr(0, i));
  }
  return std::string(text);
}

// Rows 'firstRow' on of the sheet, columns A to X.
excel::Status WriteRows(excel::Worksheet& sheet, std::size_t firstRow,
                        const excel::ValueArray& rows) {
  const auto range =
      sheet.Range("A" + std::to_string(firstRow), "X" + std::to_string(firstRow + rows.Rows() - 1));
  if (!range) return range.status;
  return range.value.SetValue(rows);
}

ExportResult ExportTable(db::Connection& connection, excel::Worksheets& worksheets,
                         const std::string& table,
                         const std::array<std::string, kFieldCount>& headings) {
  const std::optional<std::string> quoted = db::QuoteTableName(table);
  if (!quoted) return {kExportSelectFailed, 0};
  const auto added = worksheets.Add();
  if (!added) return {db::E_FAIL, IDS_NO_WORKSHEETS};
  excel::Worksheet& sheet = *added.value;
  SYSTEMTIME now;
  GetLocalTime(&now);
  // A name Excel refuses leaves the sheet its own "SheetN".
  sheet.SetName(ExportSheetName(table, now));

  excel::ValueArray header(1, kFieldCount);
  for (std::size_t k = 0; k < kFieldCount; ++k)
    header.Set(1, k + 1, excel::Value::Text(headings[k]));
  if (WriteRows(sheet, 1, header) != excel::Status::Ok) return {db::E_FAIL, IDS_NO_WORKSHEET_RANGE};

  std::size_t written = 0;
  excel::ValueArray batch(kExportBatchRows, kFieldCount);
  std::size_t inBatch = 0;
  bool writeFailed = false;
  // Only the inBatch filled rows are copied out and written, so a short last batch makes a range
  // of its own size. With nothing pending it succeeds without touching the sheet.
  const auto flush = [&] {
    if (inBatch == 0) return true;
    excel::ValueArray rows(inBatch, kFieldCount);
    for (std::size_t r = 1; r <= inBatch; ++r)
      for (std::size_t c = 1; c <= kFieldCount; ++c) rows.Set(r, c, batch.At(r, c));
    // Row 1 holds the headings, so with 0 rows written the batch starts at row 2.
    if (WriteRows(sheet, written + 2, rows) != excel::Status::Ok) return false;
    written += inBatch;
    inBatch = 0;
    batch = excel::ValueArray(kExportBatchRows, kFieldCount);
    return true;
  };
  db::QueryOptions options;
  options.batchSize = kExportBatchRows;
  const db::HRESULT hr =
      connection.Query(SelectStatement(*quoted), {}, options, [&](const db::Row& row) {
        ++inBatch;
        for (std::size_t c = 0; c < kFieldCount && c < row.ColumnCount(); ++c) {
          // A NULL or empty column is an empty cell; everything else goes in as text.
          std::string text = row.IsNull(c) ? std::string() : row.Text(c);
          if (!text.empty()) batch.Set(inBatch, c + 1, excel::Value::Text(std::move(text)));
        }
        if (inBatch < kExportBatchRows) return true;
        writeFailed = !flush();
        return !writeFailed;
      });
  // Tested before hr, because a failed write also stops the query.
  if (writeFailed) return {db::E_FAIL, IDS_NO_WORKSHEET_RANGE};
  // kExportSelectFailed is kept for a query that delivered no row; after that the query's own code
  // is returned.
  if (db::FAILED(hr)) return {written == 0 && inBatch == 0 ? kExportSelectFailed : hr, 0};
  if (!flush()) return {db::E_FAIL, IDS_NO_WORKSHEET_RANGE};
  return {};
}

}  // namespace

std::string ExportSheetName(std::string_view table, const SYSTEMTIME& time) {
  char stamp[40];
  // The stamp has 16 to 18 characters, as milliseconds are not padded. With 16, an 18-character
  // table name makes 34, over 31, and is cut to its first 15; the stamp itself stays whole.
  std::snprintf(stamp, sizeof stamp, "_%04u%02u%02u%02u%02u%02u%u", time.wYear, time.wMonth,
                time.wDay, time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
  const std::size_t suffix = CharCount(stamp);
  std::string name(table);
  if (CharCount(name) + suffix > kMaxSheetNameChars)
    name = CutToChars(name, kMaxSheetNameChars - suffix);
  return name + stamp;
}

ExportResult ExportTables(db::Connection& connection, excel::Worksheets& worksheets,
                          const std::vector<std::string>& tables,
                          const std::array<std::string, kFieldCount>& headings) {
  for (const std::string& table : tables) {
    const ExportResult result = ExportTable(connection, worksheets, table, headings);
    // Sheets already added stay in the workbook when a later table fails.
    if (db::FAILED(result.hr)) return result;
  }
  return {};
}

}  // namespace gristmill
