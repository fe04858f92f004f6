#pragma once
// The import: the rows of a sheet range become rows of a phone-book table, with every telephone
// number in the form Console searches (blanks removed, a match copy without dashes, and the
// dialling location's country and area code in place of a missing external number).
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "db/connection.h"
#include "excel/value.h"
#include "gristmill/phone_book_fields.h"

namespace gristmill {

// Where the operator's station number lives (written by the telephony provider's link).
inline constexpr const char* kUserInfoKey = "Software\\Korvane Electronics\\Parlant\\UserInfo";

// What one run takes from its surroundings; every text may be empty.
struct ImportContext {
  std::string modifier;  // the importing operator's station number ("AddrNum")
  std::string country;   // country code of the current dialling location
  std::string city;      // its area code
};

// "AddrNum" of the current user's key, and the current dialling location.
ImportContext ReadImportContext();

struct ImportRequest {
  std::string table;
  bool newTable = false;   // create the table first
  bool headerRow = false;  // the range's first row holds titles
  // For each field, the 1-based column of the range that feeds it; 0 = none.
  std::array<int, kFieldCount> columnMap{};
};

struct ImportResult {
  db::HRESULT hr = db::S_OK;
  std::size_t rowsWritten = 0;  // committed rows; 0 after any failure
  bool tableCreateFailed = false;
};

// One transaction: a failing statement or table creation leaves the database as it was.
ImportResult ImportRows(db::Connection& connection, const excel::ValueArray& values,
                        const ImportRequest& request, const ImportContext& context);

// A cell as the import reads it: a number printed whole ("%20.0f"), a text as it is, any other
// type empty; blanks trimmed at both ends.
std::string CellText(const excel::Value& cell);
// Every blank and tab taken out.
std::string RemoveBlanks(std::string_view number);
// The number with every '-' taken out.
std::string MatchCopy(std::string_view number);
// What a missing external number is stored as: "C-A-".
std::string NumberPlaceholder(std::string_view country, std::string_view city);

}  // namespace gristmill
