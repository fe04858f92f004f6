#include "gristmill/import_engine.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <vector>

#include "db/jet_sql.h"
#include "larkmoor/phone_book_table.h"
#include "tapi/tapi.h"
#include "win/registry.h"

namespace gristmill {

namespace {

constexpr std::size_t kMatchFieldCount = kExternalNumberFields.size();
constexpr std::size_t kMaxModifierBytes = 255;

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The Assign forms write into a string that keeps its storage from row to row.
void AssignCellText(const excel::Value& cell, std::string* out) {
  switch (cell.Type()) {
    case excel::ValueType::Number: {
      // Digits only, as "%.0f" prints them: no blanks to trim.
      char text[400];
      char* end = std::to_chars(text, text + sizeof text, cell.AsNumber().value,
                                std::chars_format::fixed, 0)
                      .ptr;
      out->assign(text, end);
      return;
    }
    case excel::ValueType::Text: out->assign(Trim(cell.TextView())); return;
    default: out->clear();
  }
}

void EraseBlanks(std::string* number) {
  std::erase_if(*number, [](char c) { return c == ' ' || c == '\t'; });
}

void AssignMatchCopy(std::string_view number, std::string* out) {
  out->assign(number);
  std::erase(*out, '-');
}

// The time each row is stamped with, read from the clock once a second at most.
class RowClock {
 public:
  const db::DateTime& Now() {
    const std::time_t now = std::time(nullptr);
    if (now == m_last) return m_value;
    m_last = now;
    std::tm local{};
    localtime_r(&now, &local);
    m_value = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
               local.tm_hour,        local.tm_min,     local.tm_sec};
    return m_value;
  }

 private:
  std::time_t m_last = -1;
  db::DateTime m_value;
};

// The values of a row: the 24 fields, the six match copies, modifiedDate and modifiedBy.
constexpr std::size_t kMatchSlot = kFieldCount;
constexpr std::size_t kDateSlot = kMatchSlot + kMatchFieldCount;
constexpr std::size_t kModifierSlot = kDateSlot + 1;
constexpr std::size_t kValuesPerRow = kModifierSlot + 1;
using RowTexts = std::array<std::string, kDateSlot>;

// The parameters of one statement stay within SQLite's long-standing limit.
constexpr std::size_t kMaxParameters = 999;
// Past this, longer statements gain nothing.
constexpr std::size_t kMaxRowsPerStatement = 100;

// The 30 texts of one sheet row. False for a row without name and company, which is skipped.
bool ComposeRow(const excel::ValueArray& values, std::size_t row, const ImportRequest& request,
                const std::string& placeholder, RowTexts* texts) {
  RowTexts& text = *texts;
  for (std::size_t k = 0; k < kFieldCount; ++k) {
    const int column = request.columnMap[k];
    if (column > 0)
      AssignCellText(values.At(row, static_cast<std::size_t>(column)), &text[k]);
    else
      text[k].clear();
  }
  const bool named = !text[0].empty() || !text[1].empty();
  // office1no to pager
  for (std::size_t k = 4; k <= 17; ++k) EraseBlanks(&text[k]);
  for (std::size_t m = 0; m < kMatchFieldCount; ++m) {
    std::string& number = text[kExternalNumberFields[m]];
    // The match copy is taken before a missing number gets its placeholder, so it stays empty.
    AssignMatchCopy(number, &text[kMatchSlot + m]);
    if (number.empty()) number = placeholder;
  }
  return named;
}

// The INSERT of the import. A value that is the same in every row (a field without a column,
// its match copy, the operator) is bound once per statement; the others come row by row from a
// VALUES list. Short statements cost SQLite more to compile per row than writing it.
class InsertLayout {
 public:
  explicit InsertLayout(const ImportRequest& request) {
    for (std::size_t i = 0; i < kValuesPerRow; ++i)
      (Varies(request, i) ? m_varying : m_fixed).push_back(i);
    m_rowsPerStatement = std::clamp<std::size_t>(
        (kMaxParameters - m_fixed.size()) / m_varying.size(), 1, kMaxRowsPerStatement);
  }

  std::size_t RowsPerStatement() const { return m_rowsPerStatement; }
  std::size_t ParameterCount(std::size_t rows) const {
    return m_fixed.size() + rows * m_varying.size();
  }

  std::string Statement(const std::string& quotedTable, std::size_t rows) const {
    std::string columns;
    std::string selected;
    for (std::size_t i = 0, varying = 0; i < kValuesPerRow; ++i) {
      columns += ColumnName(i) + ", ";
      const bool fromRow = varying < m_varying.size() && m_varying[varying] == i;
      selected += fromRow ? "column" + std::to_string(++varying) + ", " : std::string("?, ");
    }
    std::string tuple = "(?";
    for (std::size_t i = 1; i < m_varying.size(); ++i) tuple += ", ?";
    tuple += ")";
    // The selectors primaryoffice, addresstype and primaryE are always 10, tablename always empty.
    std::string statement = "INSERT INTO " + quotedTable + " (" + columns +
                            "primaryoffice, addresstype, primaryE, tablename) SELECT " + selected +
                            "10, 10, 10, '' FROM (VALUES " + tuple;
    for (std::size_t row = 1; row < rows; ++row) statement += ", " + tuple;
    return statement + ")";
  }

  // Parameters for `rows` rows: the fixed values (from texts of a row without cells), then
  // room for each row's own.
  db::Params Parameters(std::size_t rows, const RowTexts& fixedTexts,
                        const std::string& modifier) const {
    db::Params params;
    params.reserve(ParameterCount(rows));
    for (std::size_t i : m_fixed) {
      if (i == kModifierSlot)
        params.emplace_back(modifier);
      else
        params.emplace_back(fixedTexts[i]);
    }
    for (std::size_t row = 0; row < rows; ++row)
      for (std::size_t i : m_varying)
        params.emplace_back(i == kDateSlot ? db::Value(db::DateTime{}) : db::Value(std::string()));
    return params;
  }

  // Puts one row's own values into its place (0-based) among params.
  void Fill(std::size_t row, const RowTexts& texts, const db::DateTime& now,
            db::Params* params) const {
    db::Value* slot = params->data() + m_fixed.size() + row * m_varying.size();
    for (std::size_t i : m_varying) {
      if (i == kDateSlot)
        *slot = now;
      else
        std::get<std::string>(*slot).assign(texts[i]);
      ++slot;
    }
  }

 private:
  static bool Varies(const ImportRequest& request, std::size_t i) {
    if (i < kFieldCount) return request.columnMap[i] > 0;
    if (i < kDateSlot) return request.columnMap[kExternalNumberFields[i - kMatchSlot]] > 0;
    return i == kDateSlot;
  }

  static std::string ColumnName(std::size_t i) {
    if (i < kFieldCount) return PhoneBookFields()[i].column;
    if (i < kDateSlot)
      return std::string(PhoneBookFields()[kExternalNumberFields[i - kMatchSlot]].column) + "_mr";
    return i == kDateSlot ? "modifiedDate" : "modifiedBy";
  }

  std::vector<std::size_t> m_varying;  // never empty: the date differs from row to row
  std::vector<std::size_t> m_fixed;
  std::size_t m_rowsPerStatement = 1;
};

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
  std::string text;
  AssignCellText(cell, &text);
  return text;
}

std::string RemoveBlanks(std::string_view number) {
  std::string out(number);
  EraseBlanks(&out);
  return out;
}

std::string MatchCopy(std::string_view number) {
  std::string out;
  AssignMatchCopy(number, &out);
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

  const InsertLayout layout(request);
  const std::size_t rowsPerStatement = layout.RowsPerStatement();
  const std::string placeholder = NumberPlaceholder(context.country, context.city);
  RowTexts texts;
  // Row 0 lies outside every sheet: its texts are those of the fields without a column.
  ComposeRow(values, 0, request, placeholder, &texts);
  db::Params params = layout.Parameters(rowsPerStatement, texts, context.modifier);
  // The full statement is prepared once; a shorter last group goes in on its own.
  db::PreparedStatement fullStatement;
  result.hr = connection.Prepare(layout.Statement(*quoted, rowsPerStatement), &fullStatement);
  if (db::FAILED(result.hr)) return result;
  RowClock clock;
  std::size_t pending = 0;
  std::size_t written = 0;
  const auto flush = [&] {
    if (pending == 0) return db::S_OK;
    db::HRESULT hr = db::S_OK;
    if (pending == rowsPerStatement) {
      hr = fullStatement.Execute(params);
    } else {
      params.resize(layout.ParameterCount(pending));
      hr = connection.Execute(layout.Statement(*quoted, pending), params);
    }
    written += pending;
    pending = 0;
    return hr;
  };
  for (std::size_t row = request.headerRow ? 2 : 1; row <= values.Rows(); ++row) {
    if (!ComposeRow(values, row, request, placeholder, &texts)) continue;
    layout.Fill(pending, texts, clock.Now(), &params);
    if (++pending < rowsPerStatement) continue;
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
