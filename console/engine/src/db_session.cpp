#include "console/db_session.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "console/trace_log.h"
#include "db/installer.h"
#include "db/jet_sql.h"
#include "db/result.h"
#include "win/paths.h"
#include "win/registry.h"
#include "win/text.h"

namespace {

constexpr std::size_t kTableListBatch = 150;

const DBSourceInfo* SourceOf(BYTE kind) {
  for (const DBSourceInfo& source : DB_SOURCES)
    if (source.kind == kind) return &source;
  return nullptr;
}

// A station-group table: "*" and then digits up to the end or to the first " ", "*" or "#";
// "*" alone counts too.
bool IsStationGroupTable(std::string_view name) {
  if (name.empty() || name[0] != '*') return false;
  if (name.size() == 1) return true;
  if (!std::isdigit(static_cast<unsigned char>(name[1]))) return false;
  for (std::size_t i = 2; i < name.size(); ++i) {
    if (name[i] == ' ' || name[i] == '*' || name[i] == '#') return true;
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool IsHiddenPhoneBookTable(std::string_view name) {
  return EqualsNoCase(name, "__FindResults") || EqualsNoCase(name, "__Private") || EqualsNoCase(name, "__ACCOUNTS");
}

std::string Trim(std::string text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && blank(text[start])) ++start;
  return text.substr(start);
}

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

std::string ReadDBPath(BYTE kind) {
  const DBSourceInfo* source = SourceOf(kind);
  std::string path;
  if (!source ||
      !win::RegReadString(HKEY_LOCAL_MACHINE, std::string(CONSOLE_REGISTRY_KEY) + "\\" + source->registryKey,
                          "DBPath", &path))
    return {};
  return path;
}

std::filesystem::path DefaultDBPath(BYTE kind) {
  const DBSourceInfo* source = SourceOf(kind);
  return source ? win::DataFolder() / source->defaultFile : std::filesystem::path();
}

std::string CDBRow::Text(std::size_t column, std::size_t width, bool trim) const {
  std::string text = win::Utf8ToAnsi(m_row.Text(column));
  if (text.size() > width) text.resize(width);
  return trim ? Trim(std::move(text)) : text;
}

BYTE CDBRow::Byte(std::size_t column) const { return static_cast<BYTE>(m_row.Int(column) & 0xFF); }

LONG CDBRow::Long(std::size_t column) const { return static_cast<LONG>(m_row.Int(column)); }

CDBSession::CDBSession(BYTE kind) : m_pConnection(std::make_unique<db::Connection>()), m_nKind(kind) {}

CDBSession::~CDBSession() { Close(); }

BOOL CDBSession::AddDSN(const std::string& path, const std::string& dsnName) {
  if (path.empty()) return FALSE;
  const std::string attributes = AttributeList({"DSN=" + dsnName, "DBQ=" + path});
  return db::SQLConfigDataSource(nullptr, ODBC_ADD_SYS_DSN, db::kAccessDriverName, attributes.c_str());
}

BOOL CDBSession::RemoveDSN(const std::string& dsnName) {
  const std::string attributes = AttributeList({"DSN=" + dsnName});
  return db::SQLConfigDataSource(nullptr, ODBC_REMOVE_SYS_DSN, db::kAccessDriverName, attributes.c_str());
}

int CDBSession::Open(const std::string& dsnName) {
  Close();
  if (db::SqliteDriverPath().empty()) return DBOPEN_NO_PROVIDER;
  const HRESULT hr = m_pConnection->OpenDataSource(dsnName);
  if (hr == E_OUTOFMEMORY) return DBOPEN_CREATE_FAILED;
  return FAILED(hr) ? DBOPEN_INIT_FAILED : DBOPEN_OK;
}

void CDBSession::Close() { m_pConnection->Close(); }

bool CDBSession::IsOpen() const { return m_pConnection->IsOpen(); }

HRESULT CDBSession::Execute(std::string_view sqlText, LONG* rowsAffected) {
  return Execute(sqlText, {}, rowsAffected);
}

HRESULT CDBSession::Execute(std::string_view sqlText, const db::Params& params, LONG* rowsAffected) {
  if (rowsAffected) *rowsAffected = 0;
  if (!IsOpen()) return E_FAIL;
  return m_pConnection->Execute(sqlText, params, rowsAffected);
}

int CDBSession::Select(std::string_view sqlText, std::size_t batchSize, const CDBRowReader& onRow) {
  return Select(sqlText, {}, batchSize, onRow);
}

int CDBSession::Select(std::string_view sqlText, const db::Params& params, std::size_t batchSize,
                       const CDBRowReader& onRow) {
  if (!IsOpen()) return DBSELECT_EXECUTE_FAILED;
  if (!db::TranslateJet(sqlText).ok) return DBSELECT_BAD_TEXT;
  const HRESULT hr = m_pConnection->Query(sqlText, params, {batchSize, {}}, [&](const db::Row& row) {
    onRow(CDBRow(row));
    return true;
  });
  if (hr == db::DB_S_ERRORSOCCURRED) return DBSELECT_ROW_FAILED;
  return FAILED(hr) ? DBSELECT_EXECUTE_FAILED : 0;
}

int CDBSession::DropTable(const std::string& tableName) {
  if (tableName.empty()) return 0;
  const std::optional<std::string> table = db::QuoteTableName(tableName);
  if (!table) return E_INVALIDARG;
  Execute("DROP TABLE " + *table);
  return 0;
}

HRESULT CDBSession::RenameTable(const std::string& oldName, const std::string& newName) {
  const std::optional<std::string> from = db::QuoteTableName(oldName);
  const std::optional<std::string> to = db::QuoteTableName(newName);
  if (!from || !to) return E_INVALIDARG;
  if (!IsOpen()) return E_FAIL;
  bool exists = false;
  if (const HRESULT hr = m_pConnection->TableExists(newName, &exists); FAILED(hr)) return hr;
  if (exists) return E_FAIL;
  const std::string copy = "SELECT * INTO " + *to + " FROM " + *from;
  TraceLog("%s", copy.c_str());
  // Copy and drop together: a failure anywhere leaves the old table and no half copy.
  db::Transaction transaction(*m_pConnection);
  if (FAILED(transaction.Status())) return transaction.Status();
  if (const HRESULT hr = m_pConnection->Execute(copy); FAILED(hr)) return hr;
  if (const HRESULT hr = m_pConnection->Execute("DROP TABLE " + *from); FAILED(hr)) return hr;
  return transaction.Commit();
}

HRESULT CDBSession::RowExists(std::string_view sqlText, BOOL* exists) { return RowExists(sqlText, {}, exists); }

HRESULT CDBSession::RowExists(std::string_view sqlText, const db::Params& params, BOOL* exists) {
  *exists = FALSE;
  if (!IsOpen()) return E_FAIL;
  BOOL found = FALSE;
  const HRESULT hr = m_pConnection->Query(sqlText, params, {1, {}}, [&](const db::Row&) {
    found = TRUE;
    return false;
  });
  if (FAILED(hr)) return hr;
  *exists = found;
  return S_OK;
}

int CDBSession::ListTables(std::list<std::string>& names) {
  if (!IsOpen()) return DBLIST_FAILED;
  std::vector<std::string> tables;
  if (FAILED(m_pConnection->ListTables(&tables))) return DBLIST_FAILED;
  if (tables.size() > kTableListBatch) tables.resize(kTableListBatch);
  for (const std::string& table : tables) {
    if (m_nKind == DBSESSION_BLF && !IsStationGroupTable(table)) names.push_back(table);
    if (m_nKind == DBSESSION_PHONEBOOK && !IsHiddenPhoneBookTable(table)) names.push_back(table);
  }
  return 0;
}
