#pragma once
// A database session over one connection: registers and removes its ODBC data source, opens it,
// runs statements and offers the few table operations the system's programs share.
//
// Statement text rules: a text value stands between single quotes with each embedded quote
// doubled (db::QuoteText), numbers as plain decimals, times as #YYYY-MM-DD HH:MM:SS#, table names
// between brackets; a table name with "]" is never put into a statement. Values typed by the
// user can instead go in as bound parameters ("?").
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "db/connection.h"
#include "db/value.h"
#include "win/types.h"

// Results of db::Session::Open.
inline constexpr int DBOPEN_OK = 0;
inline constexpr int DBOPEN_NO_PROVIDER = -12;   // the database driver is not installed
inline constexpr int DBOPEN_CREATE_FAILED = -2;  // no connection handle
inline constexpr int DBOPEN_INIT_FAILED = -3;    // the data source did not open

// Results of db::Session::Select.
inline constexpr int DBSELECT_BAD_TEXT = -3;  // the statement was refused
inline constexpr int DBSELECT_EXECUTE_FAILED = -999;
inline constexpr int DBSELECT_ROW_FAILED = -6;  // some rows could not be read; the others came

namespace db {

// One row handed to a Select reader; valid during the call only.
class SessionRow {
 public:
  explicit SessionRow(const Row& row) : m_row(row) {}

  std::size_t ColumnCount() const { return m_row.ColumnCount(); }
  bool IsNull(std::size_t column) const { return m_row.IsNull(column); }
  // The text in the ANSI code page, cut to width characters, blanks trimmed at both ends when
  // trim is set.
  std::string Text(std::size_t column, std::size_t width, bool trim = true) const;
  BYTE Byte(std::size_t column) const;  // the value's first byte
  LONG Long(std::size_t column) const;

 private:
  const Row& m_row;
};

using SessionRowReader = std::function<void(const SessionRow&)>;

class Session {
 public:
  Session();
  virtual ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Registers the system data source dsnName on the database file path; FALSE for an empty path.
  static BOOL AddDSN(const std::string& path, const std::string& dsnName);
  static BOOL RemoveDSN(const std::string& dsnName);

  int Open(const std::string& dsnName);  // DBOPEN_...
  void Close();
  bool IsOpen() const;

  // A statement that returns no rows; rowsAffected may be null. E_FAIL when not open.
  HRESULT Execute(std::string_view sqlText, LONG* rowsAffected = nullptr);
  HRESULT Execute(std::string_view sqlText, const Params& params, LONG* rowsAffected = nullptr);

  // Runs a SELECT and hands every row to onRow, fetched batchSize rows at a time.
  // 0, or DBSELECT_... .
  int Select(std::string_view sqlText, std::size_t batchSize, const SessionRowReader& onRow);
  int Select(std::string_view sqlText, const Params& params, std::size_t batchSize,
             const SessionRowReader& onRow);

  // 0 whether or not the table was there; E_INVALIDARG for a name that cannot be used.
  int DropTable(const std::string& tableName);
  // Copies oldName to newName and drops oldName, as one step. E_FAIL when newName exists.
  HRESULT RenameTable(const std::string& oldName, const std::string& newName);
  // *exists = 1 when the SELECT returns a row.
  HRESULT RowExists(std::string_view sqlText, BOOL* exists);
  HRESULT RowExists(std::string_view sqlText, const Params& params, BOOL* exists);

  // For transactions and the other calls of the database layer.
  db::Connection& Connection() { return *m_pConnection; }
  const std::string& LastError() const { return m_pConnection->LastError(); }

 protected:
  // Statements worth a trace line (the table copy of a rename). The debugger output; a program
  // with a log of its own sends them there.
  virtual void Trace(const std::string& text);

 private:
  std::unique_ptr<db::Connection> m_pConnection;
};

}  // namespace db
