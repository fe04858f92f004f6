/*
 * Offers table, row and data-source operations on one owned connection, with results as plain
 * codes or HRESULTs. Data sources are added and removed through the ODBC installer, which needs no
 * open session. Statements need a successful Open first: Execute, RowExists and RenameTable
 * otherwise return E_FAIL and Select its own code. Rows reach the caller through a callback,
 * wrapped in a SessionRow that converts column values to ANSI text, bytes or longs.
 */
#include "db/session.h"

#include <optional>

#include "db/installer.h"
#include "db/jet_sql.h"
#include "db/result.h"
#include "debug_note.h"
#include "win/text.h"

namespace db {

namespace {

std::string Trim(std::string text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && blank(text[start])) ++start;
  return text.substr(start);
}

// Builds the list form the ODBC installer expects: entries each ended by a null and one more null
// after the last, as in DSN=a\0DBQ=b\0\0. The string holds embedded nulls, so its length must not
// be taken with strlen.
std::string AttributeList(std::initializer_list<std::string> entries) {
  std::string list;
  for (const std::string& entry : entries) {
    list += entry;
    list += '\0';
  }
  list += '\0';
  return list;
}

}  // namespace

std::string SessionRow::Text(std::size_t column, std::size_t width, bool trim) const {
  // The width is counted in bytes of the converted ANSI text, not of the UTF-8 source, and the cut
  // comes before trimming, so leading blanks use up width.
  std::string text = win::Utf8ToAnsi(m_row.Text(column));
  if (text.size() > width) text.resize(width);
  return trim ? Trim(std::move(text)) : text;
}

BYTE SessionRow::Byte(std::size_t column) const {
  // Keeps the low eight bits only: 300 becomes 44.
  return static_cast<BYTE>(m_row.Int(column) & 0xFF);
}

LONG SessionRow::Long(std::size_t column) const { return static_cast<LONG>(m_row.Int(column)); }

Session::Session() : m_pConnection(std::make_unique<db::Connection>()) {}

Session::~Session() { Close(); }

BOOL Session::AddDSN(const std::string& path, const std::string& dsnName) {
  if (path.empty()) return FALSE;
  const std::string attributes = AttributeList({"DSN=" + dsnName, "DBQ=" + path});
  return SQLConfigDataSource(nullptr, ODBC_ADD_SYS_DSN, kAccessDriverName, attributes.c_str());
}

BOOL Session::RemoveDSN(const std::string& dsnName) {
  const std::string attributes = AttributeList({"DSN=" + dsnName});
  return SQLConfigDataSource(nullptr, ODBC_REMOVE_SYS_DSN, kAccessDriverName, attributes.c_str());
}

int Session::Open(const std::string& dsnName) {
  // Any earlier connection is dropped first, so a failed Open does not leave the previous data
  // source open.
  Close();
  if (SqliteDriverPath().empty()) return DBOPEN_NO_PROVIDER;
  const HRESULT hr = m_pConnection->OpenDataSource(dsnName);
  if (hr == E_OUTOFMEMORY) return DBOPEN_CREATE_FAILED;
  return FAILED(hr) ? DBOPEN_INIT_FAILED : DBOPEN_OK;
}

void Session::Close() { m_pConnection->Close(); }

bool Session::IsOpen() const { return m_pConnection->IsOpen(); }

HRESULT Session::Execute(std::string_view sqlText, LONG* rowsAffected) {
  return Execute(sqlText, {}, rowsAffected);
}

HRESULT Session::Execute(std::string_view sqlText, const Params& params, LONG* rowsAffected) {
  // Set before the open check, so a closed session reports 0 rows rather than the caller's old
  // value.
  if (rowsAffected) *rowsAffected = 0;
  if (!IsOpen()) return E_FAIL;
  return m_pConnection->Execute(sqlText, params, rowsAffected);
}

int Session::Select(std::string_view sqlText, std::size_t batchSize,
                    const SessionRowReader& onRow) {
  return Select(sqlText, {}, batchSize, onRow);
}

int Session::Select(std::string_view sqlText, const Params& params, std::size_t batchSize,
                    const SessionRowReader& onRow) {
  if (!IsOpen()) return DBSELECT_EXECUTE_FAILED;
  // The translation is made only to give untranslatable text its own code; its output is dropped
  // and Query gets the original text.
  if (!TranslateJet(sqlText).ok) return DBSELECT_BAD_TEXT;
  const HRESULT hr = m_pConnection->Query(sqlText, params, {batchSize, {}}, [&](const Row& row) {
    onRow(SessionRow(row));
    return true;
  });
  // DB_S_ERRORSOCCURRED is a success code that FAILED does not catch, so it has to be tested
  // before the line below.
  if (hr == DB_S_ERRORSOCCURRED) return DBSELECT_ROW_FAILED;
  return FAILED(hr) ? DBSELECT_EXECUTE_FAILED : 0;
}

int Session::DropTable(const std::string& tableName) {
  if (tableName.empty()) return 0;
  // The name becomes part of the statement text, so one that cannot be quoted is refused before
  // any SQL is built.
  const std::optional<std::string> table = QuoteTableName(tableName);
  if (!table) return E_INVALIDARG;
  Execute("DROP TABLE " + *table);
  return 0;
}

HRESULT Session::RenameTable(const std::string& oldName, const std::string& newName) {
  const std::optional<std::string> from = QuoteTableName(oldName);
  const std::optional<std::string> to = QuoteTableName(newName);
  if (!from || !to) return E_INVALIDARG;
  if (!IsOpen()) return E_FAIL;
  bool exists = false;
  // The lookup takes the plain name, while the statements use the quoted one. An existing target
  // ends the rename before anything is copied.
  if (const HRESULT hr = m_pConnection->TableExists(newName, &exists); FAILED(hr)) return hr;
  if (exists) return E_FAIL;
  const std::string copy = "SELECT * INTO " + *to + " FROM " + *from;
  Trace(copy);
  // Copy and drop together: a failure anywhere leaves the old table and no half copy.
  Transaction transaction(*m_pConnection);
  if (FAILED(transaction.Status())) return transaction.Status();
  if (const HRESULT hr = m_pConnection->Execute(copy); FAILED(hr)) return hr;
  // The drop comes after the copy has succeeded, since the old table is the only source of the
  // rows.
  if (const HRESULT hr = m_pConnection->Execute("DROP TABLE " + *from); FAILED(hr)) return hr;
  return transaction.Commit();
}

HRESULT Session::RowExists(std::string_view sqlText, BOOL* exists) {
  return RowExists(sqlText, {}, exists);
}

HRESULT Session::RowExists(std::string_view sqlText, const Params& params, BOOL* exists) {
  *exists = FALSE;
  if (!IsOpen()) return E_FAIL;
  BOOL found = FALSE;
  // One row answers the question, so the batch size is 1 and the callback returns false to stop
  // there.
  const HRESULT hr = m_pConnection->Query(sqlText, params, {1, {}}, [&](const Row&) {
    found = TRUE;
    return false;
  });
  // On failure *exists stays FALSE, so the HRESULT must be checked to tell an error from no match.
  if (FAILED(hr)) return hr;
  *exists = found;
  return S_OK;
}

void Session::Trace(const std::string& text) { DebugNote(text); }

}  // namespace db
