#pragma once
// One connection to a database through ODBC: opened by data source name or by file, runs Jet SQL
// (translated, see db/jet_sql.h) with bound parameters, fetches rows in batches, lists and creates
// tables, and nests transactions. Results are HRESULT-like codes (db/result.h); nothing throws.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/result.h"
#include "db/value.h"

namespace db {

// One fetched row. Valid only during the handler call that received it.
class Row {
 public:
  struct Column;  // the batch buffer of one result column

  Row(const std::vector<Column>& columns, std::size_t index) : m_columns(columns), m_index(index) {}

  std::size_t ColumnCount() const;
  const std::string& ColumnName(std::size_t column) const;
  bool IsNull(std::size_t column) const;
  // Text columns hold at most the width the query gave for them (characters, UTF-8).
  std::string Text(std::size_t column) const;
  std::int64_t Int(std::size_t column) const;  // 0 for NULL or a text that is not a number
  double Double(std::size_t column) const;

 private:
  const std::vector<Column>& m_columns;
  std::size_t m_index;
};

// Returns false to stop fetching.
using RowHandler = std::function<bool(const Row&)>;

struct QueryOptions {
  std::size_t batchSize = 100;
  // Text width per result column, in characters; a missing or 0 entry takes the column's own size.
  std::vector<std::size_t> widths;
};

enum class ColumnType { Text, Memo, Byte, Integer, Long, Counter, Double, DateTime, YesNo };

struct ColumnDef {
  std::string name;
  ColumnType type = ColumnType::Text;
  std::size_t width = 255;  // Text only
  bool nullable = true;
};

class PreparedStatement;

class Connection {
 public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // By a data source registered with SQLConfigDataSource (db/installer.h).
  HRESULT OpenDataSource(const std::string& dsn);
  // The database file itself; a missing file is an error unless create is set.
  HRESULT OpenFile(const std::filesystem::path& file, bool create = false);
  void Close();
  bool IsOpen() const;

  // A statement that returns no rows. rowsAffected (may be null) gets the count of changed rows.
  HRESULT Execute(std::string_view jetSql, const Params& params = {}, LONG* rowsAffected = nullptr);
  // A statement that returns no rows, translated and prepared once for many runs (any earlier
  // preparation of *statement is let go).
  HRESULT Prepare(std::string_view jetSql, PreparedStatement* statement);
  // A statement that returns rows; each fetched row goes to onRow in fetch order.
  HRESULT Query(std::string_view jetSql, const Params& params, const QueryOptions& options,
                const RowHandler& onRow);

  // User tables (no engine tables), sorted by name without regard to case.
  HRESULT ListTables(std::vector<std::string>* names);
  HRESULT TableExists(std::string_view name, bool* exists);
  HRESULT CreateTable(std::string_view name, const std::vector<ColumnDef>& columns);

  // Transactions nest; an inner rollback undoes only the inner part.
  HRESULT BeginTransaction();
  HRESULT Commit();
  HRESULT Rollback();

  // The driver's message for the last failure, or why the layer refused the call.
  const std::string& LastError() const;

 private:
  friend class PreparedStatement;
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// A statement prepared by Connection::Prepare, run again with new values each time: the way to
// write many rows of one shape. It belongs to its connection; once that closes, Execute gives
// DB_E_NOTCONNECTED. Failures leave their message in the connection's LastError.
class PreparedStatement {
 public:
  PreparedStatement();
  ~PreparedStatement();
  PreparedStatement(const PreparedStatement&) = delete;
  PreparedStatement& operator=(const PreparedStatement&) = delete;

  bool IsPrepared() const;
  // One value for each "?" of the statement; rowsAffected as for Connection::Execute.
  HRESULT Execute(const Params& params, LONG* rowsAffected = nullptr);

 private:
  friend class Connection;
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// Rolls back on destruction unless committed.
class Transaction {
 public:
  explicit Transaction(Connection& connection);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  HRESULT Status() const { return m_begin; }  // the result of beginning it
  HRESULT Commit();

 private:
  Connection& m_connection;
  HRESULT m_begin;
  bool m_done = false;
};

}  // namespace db
