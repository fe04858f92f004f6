#include "gristmill/import_engine.h"

#include <cstdio>
#include <ctime>

#include "db/jet_sql.h"
#include "larkmoor/phone_book_table.h"
#include "tapi/tapi.h"
#include "win/registry.h"

namespace gristmill {

namespace {

constexpr std::size_t kMatchFieldCount = kExternalNumberFields.size();
constexpr std::size_t kMaxModifierBytes = 255;

std::string Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// Rows go in a few at a time: preparing the statement costs more than writing a row. Each row
// binds 32 values, which keeps a statement below the driver's 999 parameters.
constexpr std::size_t kRowsPerStatement = 30;

std::string InsertStatement(const std::string& quotedTable, std::size_t rows) {
  // The selectors primaryoffice, addresstype and primaryE are always 10, tablename always empty.
  std::string statement =
      "INSERT INTO " + quotedTable +
      " (name, company, department, title, office1no, office2no, directno, otherno, "
      "internalno, primaryoffice, office1extn, office2extn, otherextn, home1no, home2no, fax1, "
      "fax2, mobile, pager, hstreet, cstreet, otherAddr, addresstype, email1, email2, "
      "webaddress, primaryE, office1no_mr, office2no_mr, directno_mr, otherno_mr, home1no_mr, "
      "home2no_mr, tablename, modifiedDate, modifiedBy) VALUES ";
  for (std::size_t row = 0; row < rows; ++row)
    statement +=
        std::string(row == 0 ? "" : ", ") +
        "(?, ?, ?, ?, ?, ?, ?, ?, ?, 10, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 10, ?, ?, ?, 10, "
        "?, ?, ?, ?, ?, ?, '', ?, ?)";
  return statement;
}

db::DateTime LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

// The 30 values of one sheet row: the 24 fields, then the six match copies. False for a row
// without name and company, which is skipped.
bool ComposeRow(const excel::ValueArray& values, std::size_t row, const ImportRequest& request,
                const std::string& placeholder, std::array<std::string, kFieldCount>* fields,
                std::array<std::string, kMatchFieldCount>* matches) {
  for (std::size_t k = 0; k < kFieldCount; ++k) {
    const int column = request.columnMap[k];
    (*fields)[k] = column > 0 ? CellText(values.At(row, static_cast<std::size_t>(column))) : "";
  }
  if ((*fields)[0].empty() && (*fields)[1].empty()) return false;
  // office1no to pager
  for (std::size_t k = 4; k <= 17; ++k) (*fields)[k] = RemoveBlanks((*fields)[k]);
  for (std::size_t m = 0; m < kMatchFieldCount; ++m) {
    std::string& number = (*fields)[kExternalNumberFields[m]];
    // The match copy is taken before a missing number gets its placeholder, so it stays empty.
    (*matches)[m] = MatchCopy(number);
    if (number.empty()) number = placeholder;
  }
  return true;
}

}  // namespace

ImportContext ReadImportContext() {
  ImportContext context;
  if (win::RegReadString(HKEY_CURRENT_USER, kUserInfoKey, "AddrNum", &context.modifier) &&
      context.modifier.size() > kMaxModifierBytes)
    context.modifier.resize(kMaxModifierBytes);
  char country[16] = {};
  char city[16] = {};
  if (tapiGetLocationInfo(country, city) == 0) {
    context.country = country;
    context.city = city;
  }
  return context;
}

std::string CellText(const excel::Value& cell) {
  switch (cell.Type()) {
    case excel::ValueType::Number: {
      char text[400];
      std::snprintf(text, sizeof text, "%20.0f", cell.AsNumber().value);
      return Trim(text);
    }
    case excel::ValueType::Text: return Trim(cell.TextView());
    default: return {};
  }
}

std::string RemoveBlanks(std::string_view number) {
  std::string out;
  for (char c : number)
    if (c != ' ' && c != '\t') out += c;
  return out;
}

std::string MatchCopy(std::string_view number) {
  std::string out;
  for (char c : number)
    if (c != '-') out += c;
  return out;
}

std::string NumberPlaceholder(std::string_view country, std::string_view city) {
  return std::string(country) + "-" + std::string(city) + "-";
}

ImportResult ImportRows(db::Connection& connection, const excel::ValueArray& values,
                        const ImportRequest& request, const ImportContext& context) {
  ImportResult result;
  const std::optional<std::string> quoted = db::QuoteTableName(request.table);
  if (!quoted) {
    result.hr = db::E_INVALIDARG;
    result.tableCreateFailed = request.newTable;
    return result;
  }
  db::Transaction transaction(connection);
  if (db::FAILED(transaction.Status())) {
    result.hr = transaction.Status();
    return result;
  }
  if (request.newTable) {
    result.hr = connection.Execute(*PhoneBookTable::CreateStatement(request.table));
    if (db::FAILED(result.hr)) {
      result.tableCreateFailed = true;
      return result;
    }
  }

  // The full statement is prepared once; a shorter last group goes in on its own.
  db::PreparedStatement fullStatement;
  result.hr = connection.Prepare(InsertStatement(*quoted, kRowsPerStatement), &fullStatement);
  if (db::FAILED(result.hr)) return result;
  const std::string placeholder = NumberPlaceholder(context.country, context.city);
  std::array<std::string, kFieldCount> fields;
  std::array<std::string, kMatchFieldCount> matches;
  db::Params params;
  std::size_t pending = 0;
  std::size_t written = 0;
  const auto flush = [&] {
    if (pending == 0) return db::S_OK;
    const db::HRESULT hr = pending == kRowsPerStatement
                               ? fullStatement.Execute(params)
                               : connection.Execute(InsertStatement(*quoted, pending), params);
    written += pending;
    pending = 0;
    params.clear();
    return hr;
  };
  for (std::size_t row = request.headerRow ? 2 : 1; row <= values.Rows(); ++row) {
    if (!ComposeRow(values, row, request, placeholder, &fields, &matches)) continue;
    params.insert(params.end(), fields.begin(), fields.end());
    params.insert(params.end(), matches.begin(), matches.end());
    params.emplace_back(LocalNow());
    params.emplace_back(context.modifier);
    if (++pending < kRowsPerStatement) continue;
    result.hr = flush();
    if (db::FAILED(result.hr)) return result;
  }
  result.hr = flush();
  if (db::FAILED(result.hr)) return result;
  result.hr = transaction.Commit();
  if (db::SUCCEEDED(result.hr)) result.rowsWritten = written;
  return result;
}

}  // namespace gristmill
