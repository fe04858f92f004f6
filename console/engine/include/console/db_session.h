#pragma once
// One of Console's four database connections: registers and removes its ODBC data source, opens
// it, runs statements and offers the few table operations the document needs.
//
// Statement text rules: a text value stands between single quotes with each embedded quote
// doubled (db::QuoteText), numbers as plain decimals, times as #YYYY-MM-DD HH:MM:SS#, table names
// between brackets; a table name with "]" is never put into a statement. Values typed by the
// operator can instead go in as bound parameters ("?").
#include <cstddef>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "db/connection.h"
#include "db/value.h"
#include "win/types.h"

// Session kinds; the kind only changes what ListTables returns.
inline constexpr BYTE DBSESSION_CONFIG = 0;
inline constexpr BYTE DBSESSION_BLF = 1;
inline constexpr BYTE DBSESSION_PHONEBOOK = 2;
inline constexpr BYTE DBSESSION_CALLLOG = 3;

// Results of CDBSession::Open.
inline constexpr int DBOPEN_OK = 0;
inline constexpr int DBOPEN_NO_PROVIDER = -12;  // the database driver is not installed
inline constexpr int DBOPEN_CREATE_FAILED = -2;  // no connection handle
inline constexpr int DBOPEN_INIT_FAILED = -3;    // the data source did not open

// Results of CDBSession::Select and ListTables.
inline constexpr int DBSELECT_BAD_TEXT = -3;      // the statement was refused
inline constexpr int DBSELECT_EXECUTE_FAILED = -999;
inline constexpr int DBSELECT_ROW_FAILED = -6;    // some rows could not be read; the others came
inline constexpr int DBLIST_FAILED = -7;          // the table list could not be read

// Fixed data of each of Console's databases.
struct DBSourceInfo {
  BYTE kind;
  const char* dataSource;  // ODBC system data source
  const char* registryKey;  // under HKLM "Software\Korvane Electronics\Orlen Desk", value "DBPath"
  const char* defaultFile;  // file name of the database in the data folder
};
inline constexpr DBSourceInfo DB_SOURCES[] = {
    {DBSESSION_CONFIG, "OrlenDesk Config", "DID", "Config.mdb"},
    {DBSESSION_BLF, "OrlenDesk BLF", "BLF", "BLF.mdb"},
    {DBSESSION_PHONEBOOK, "OrlenDesk Phone Book", "PBook", "Pbook.mdb"},
    {DBSESSION_CALLLOG, "OrlenDesk Call Log", "Log", "CallLog.mdb"},
};
inline constexpr const char* CONSOLE_REGISTRY_KEY = "Software\\Korvane Electronics\\Orlen Desk";

// The "DBPath" value of the kind's key (HKLM), empty when the key or value is missing.
std::string ReadDBPath(BYTE kind);
// Where the kind's database lives when nothing else is configured: the data folder.
std::filesystem::path DefaultDBPath(BYTE kind);

// One row handed to a Select reader; valid during the call only.
class CDBRow {
 public:
  explicit CDBRow(const db::Row& row) : m_row(row) {}

  std::size_t ColumnCount() const { return m_row.ColumnCount(); }
  bool IsNull(std::size_t column) const { return m_row.IsNull(column); }
  // The text in the ANSI code page, cut to width characters, blanks trimmed at both ends when
  // trim is set.
  std::string Text(std::size_t column, std::size_t width, bool trim = true) const;
  BYTE Byte(std::size_t column) const;  // the value's first byte
  LONG Long(std::size_t column) const;

 private:
  const db::Row& m_row;
};

using CDBRowReader = std::function<void(const CDBRow&)>;

class CDBSession {
 public:
  explicit CDBSession(BYTE kind);
  virtual ~CDBSession();
  CDBSession(const CDBSession&) = delete;
  CDBSession& operator=(const CDBSession&) = delete;

  // Registers the system data source dsnName on the database file path; FALSE for an empty path.
  static BOOL AddDSN(const std::string& path, const std::string& dsnName);
  static BOOL RemoveDSN(const std::string& dsnName);

  int Open(const std::string& dsnName);  // DBOPEN_...
  void Close();
  bool IsOpen() const;
  BYTE Kind() const { return m_nKind; }

  // A statement that returns no rows; rowsAffected may be null. E_FAIL when not open.
  HRESULT Execute(std::string_view sqlText, LONG* rowsAffected = nullptr);
  HRESULT Execute(std::string_view sqlText, const db::Params& params, LONG* rowsAffected = nullptr);

  // Runs a SELECT and hands every row to onRow, fetched batchSize rows at a time.
  // 0, or DBSELECT_... .
  int Select(std::string_view sqlText, std::size_t batchSize, const CDBRowReader& onRow);
  int Select(std::string_view sqlText, const db::Params& params, std::size_t batchSize,
             const CDBRowReader& onRow);

  // 0 whether or not the table was there; E_INVALIDARG for a name that cannot be used.
  int DropTable(const std::string& tableName);
  // Copies oldName to newName and drops oldName, as one step. E_FAIL when newName exists.
  HRESULT RenameTable(const std::string& oldName, const std::string& newName);
  // *exists = 1 when the SELECT returns a row.
  HRESULT RowExists(std::string_view sqlText, BOOL* exists);
  HRESULT RowExists(std::string_view sqlText, const db::Params& params, BOOL* exists);
  // Appends the user tables that this kind of session lists (at most 150).
  int ListTables(std::list<std::string>& names);

  // For transactions and the other calls of the database layer.
  db::Connection& Connection() { return *m_pConnection; }
  const std::string& LastError() const { return m_pConnection->LastError(); }

 private:
  std::unique_ptr<db::Connection> m_pConnection;
  BYTE m_nKind;
};
