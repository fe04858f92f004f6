/*
 * Builds, runs and logs the statements of the BLF code and finds line records by index or address.
 * Execute() sends the SQL and its values to the session separately and uses LogText() only to
 * describe a failure. The line lookups all go through LineRange(), so they share one set of
 * bounds.
 */
#include "blf_support.h"

#include <algorithm>
#include <cctype>
#include <variant>

#include "console/helpers.h"
#include "console/tapi_line.h"
#include "console/trace_log.h"
#include "db/jet_sql.h"

namespace blf_support {

std::optional<std::string> WithTable(std::string_view before, std::string_view table,
                                     std::string_view after) {
  const std::optional<std::string> quoted = db::QuoteTableName(table);
  if (!quoted) return std::nullopt;
  std::string sql(before);
  sql += *quoted;
  sql += after;
  return sql;
}

std::string LogText(std::string_view sql, const db::Params& params) {
  std::string text;
  std::size_t next = 0;
  for (const char c : sql) {
    // A "?" with no value left stays as it is, so too short a parameter list shows in the log.
    if (c != '?' || next >= params.size()) {
      text += c;
      continue;
    }
    const db::Value& value = params[next++];
    if (const auto* s = std::get_if<std::string>(&value)) {
      text += db::QuoteText(*s);
    } else if (const auto* n = std::get_if<std::int64_t>(&value)) {
      text += std::to_string(*n);
    } else if (const auto* b = std::get_if<bool>(&value)) {
      text += *b ? "TRUE" : "FALSE";
    } else {
      text += "NULL";
    }
  }
  return text;
}

HRESULT Execute(CDBSession* session, std::string_view sql, const db::Params& params,
                const char* failureLabel, LONG* rowsAffected) {
  // Zeroed first, so the caller reads 0 even without a session.
  if (rowsAffected) *rowsAffected = 0;
  if (!session) return E_FAIL;
  const HRESULT hr = session->Execute(sql, params, rowsAffected);
  if (FAILED(hr) && failureLabel) TraceLog("%s %s", failureLabel, LogText(sql, params).c_str());
  return hr;
}

bool IsOpen(const CDBSession* session) { return session && session->IsOpen(); }

std::string Lower(std::string text) {
  // Through unsigned char, because std::tolower() is undefined for negative values.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::pair<int, int> LineRange(const CTAPILine* tapi) {
  if (!tapi) return {0, 0};
  // Clamped at both ends: first 2, line end 10 and 6 records give [2, 6), while first 8 gives the
  // empty [8, 8).
  const int first = std::max(tapi->GetFirstLineIndex(), 0);
  return {first,
          std::max(first, std::min(tapi->GetLineEnd(), static_cast<int>(tapi->m_pLines.size())))};
}

LINERECORD* LineAt(CTAPILine* tapi, int lineIndex) {
  const auto [first, end] = LineRange(tapi);
  return lineIndex >= first && lineIndex < end ? &tapi->m_pLines[lineIndex] : nullptr;
}

int FindLineByAddress(const CTAPILine* tapi, const std::string& tel) {
  const auto [first, end] = LineRange(tapi);
  for (int i = first; i < end; ++i)
    if (EqualNoCase(tapi->m_pLines[i].strAddress, tel)) return i;
  return -1;
}

}  // namespace blf_support
