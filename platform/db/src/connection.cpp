/*
 * Runs translated Jet SQL on SQLite through ODBC. The public Connection methods check that the
 * connection is open and translate the text, then pass it to Connection::Impl, which binds
 * parameters, executes, fetches in batches and keeps the last error message. Prepared statements
 * and their connection point at each other, so closing or destroying either one detaches the
 * other. Transactions are a stack of savepoints counted in Impl, and SELECT INTO uses the same
 * stack to create and fill a table as one step.
 */
#include "db/connection.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "db/installer.h"
#include "db/jet_sql.h"
#include "jet_tokens.h"
#include "odbc_ini.h"
#include "odbc_support.h"

namespace db {

namespace {

constexpr std::size_t kMaxColumnWidth = 65536;  // Jet's longest memo
constexpr std::size_t kBytesPerCharacter = 4;   // UTF-8
// Bound buffers of one batch; a wide row (memo columns) is fetched in smaller batches instead.
constexpr std::size_t kMaxBatchBytes = 8u << 20;

// The ODBC column types are reduced to these three: whole numbers and bits are read as 64-bit
// integers, real and decimal types as doubles, and everything else, dates included, as text.
enum class Kind { Int, Double, Text };

// What a bound parameter needs beside the caller's value until the statement ran. Texts are
// bound where they stand in the caller's Params, without a copy.
struct ParamBuffer {
  std::int64_t integer = 0;
  double real = 0;
  char date[20] = {};  // "YYYY-MM-DD HH:MM:SS"
  SQLLEN indicator = 0;
};

// Owns one statement handle. A failed allocation leaves the handle null, which Run reports;
// freeing it in the destructor also ends an open cursor, so Fetch can return from any point.
class Statement {
 public:
  explicit Statement(SQLHDBC connection) { SQLAllocHandle(SQL_HANDLE_STMT, connection, &m_handle); }
  ~Statement() {
    if (m_handle != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, m_handle);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  SQLHSTMT Handle() const { return m_handle; }

 private:
  SQLHSTMT m_handle = SQL_NULL_HSTMT;
};

// Sorts a driver message by SQLite's wording or by an SQLSTATE followed by a colon. The first
// match wins, so the order matters: a message with both "no such table" and "42000:" gives
// DB_E_NOTABLE and not the general syntax code.
HRESULT CodeFor(const std::string& message) {
  auto has = [&](std::string_view text) { return message.find(text) != std::string::npos; };
  if (has("constraint failed") || has("23000:")) return DB_E_INTEGRITYVIOLATION;
  if (has("no such table") || has("42S02:")) return DB_E_NOTABLE;
  if (has("already exists") || has("42S01:")) return DB_E_DUPLICATETABLEID;
  if (has("syntax error") || has("no such column") || has("42000:")) return DB_E_ERRORSINCOMMAND;
  return E_FAIL;
}

// Returns the byte length of the first so many characters. UTF-8 continuation bytes have the form
// 10xxxxxx and are not counted, so a character is never split. With a limit of 2, a one-byte
// letter followed by a two-byte letter gives 3.
std::size_t Utf8Prefix(std::string_view text, std::size_t characters) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (count++ == characters) break;
  }
  return i;
}

// Tells whether the first token that is not space is INSERT, UPDATE or DELETE. Finish reports a
// row count for these verbs and 0 for other statements.
bool IsDml(std::string_view sql) {
  std::vector<Token> tokens;
  std::string error;
  if (!Tokenize(sql, &tokens, &error)) return false;
  for (const Token& token : tokens) {
    if (token.kind == TokenKind::Space) continue;
    const std::string verb = Upper(token.text);
    return verb == "INSERT" || verb == "UPDATE" || verb == "DELETE";
  }
  return false;
}

// CREATE TABLE statement text with the table's name replaced.
std::optional<std::string> RenameInDdl(std::string_view ddl, const std::string& quotedName) {
  std::vector<Token> tokens;
  std::string error;
  if (!Tokenize(ddl, &tokens, &error)) return std::nullopt;
  int words = 0;
  // Skips the first two words and an optional IF NOT EXISTS, then replaces the next token: "CREATE
  // TABLE Old (a)" with "[New]" becomes "CREATE TABLE [New] (a)". The kind test keeps a bracketed
  // table name such as [IF] from being skipped as a keyword.
  for (Token& token : tokens) {
    if (token.kind == TokenKind::Space) continue;
    ++words;
    // CREATE TABLE [IF NOT EXISTS] name
    if (words <= 2 || (token.kind == TokenKind::Word &&
                       (Upper(token.text) == "IF" || Upper(token.text) == "NOT" ||
                        Upper(token.text) == "EXISTS")))
      continue;
    token = {TokenKind::Bracket, quotedName};
    return JoinTokens(tokens);
  }
  return std::nullopt;
}

}  // namespace

// One array per column for a whole batch: row r starts at data[r * elementSize] and has its length
// or NULL mark in indicators[r]. Fetch binds these arrays to the driver, so they must not be
// resized while rows are being fetched.
struct Row::Column {
  std::string name;
  Kind kind = Kind::Text;
  std::size_t width = 0;        // characters kept of a text
  std::size_t elementSize = 0;  // bytes per row in data
  SQLSMALLINT cType = SQL_C_CHAR;
  std::vector<char> data;
  std::vector<SQLLEN> indicators;
};

std::size_t Row::ColumnCount() const { return m_columns.size(); }

const std::string& Row::ColumnName(std::size_t column) const { return m_columns.at(column).name; }

bool Row::IsNull(std::size_t column) const {
  return m_columns.at(column).indicators[m_index] == SQL_NULL_DATA;
}

std::string Row::Text(std::size_t column) const {
  const Column& c = m_columns.at(column);
  if (IsNull(column)) return {};
  const char* value = c.data.data() + m_index * c.elementSize;
  switch (c.kind) {
    case Kind::Int: return std::to_string(*reinterpret_cast<const std::int64_t*>(value));
    case Kind::Double: {
      char text[32];
      // to_chars gives the shortest text that reads back as the same double, such as "0.1", and
      // does not depend on the locale.
      const auto end =
          std::to_chars(text, text + sizeof text, *reinterpret_cast<const double*>(value)).ptr;
      return std::string(text, end);
    }
    case Kind::Text: break;
  }
  const SQLLEN length = c.indicators[m_index];
  // For a text that did not fit, the driver reports the full length, not what it stored. With
  // width 10 the buffer has 41 bytes, so a length of 100 is limited to 40. A negative length means
  // the size is unknown, and the terminating zero decides.
  const std::size_t bytes = length == SQL_NO_TOTAL || length < 0
                                ? std::strlen(value)
                                : std::min(static_cast<std::size_t>(length), c.elementSize - 1);
  const std::string_view text(value, bytes);
  // The buffer allows four bytes for each character, so it can hold more characters than the width
  // when they are shorter; the cut to the width is made here.
  return std::string(text.substr(0, Utf8Prefix(text, c.width)));
}

std::int64_t Row::Int(std::size_t column) const {
  const Column& c = m_columns.at(column);
  if (IsNull(column)) return 0;
  const char* value = c.data.data() + m_index * c.elementSize;
  if (c.kind == Kind::Int) return *reinterpret_cast<const std::int64_t*>(value);
  // The fraction is dropped toward zero: 2.9 gives 2 and -2.9 gives -2.
  if (c.kind == Kind::Double)
    return static_cast<std::int64_t>(*reinterpret_cast<const double*>(value));
  // Reads the leading number of the text, after the cut to the column's width; a text without one
  // gives 0.
  return std::strtoll(Text(column).c_str(), nullptr, 10);
}

double Row::Double(std::size_t column) const {
  const Column& c = m_columns.at(column);
  if (IsNull(column)) return 0;
  const char* value = c.data.data() + m_index * c.elementSize;
  if (c.kind == Kind::Double) return *reinterpret_cast<const double*>(value);
  if (c.kind == Kind::Int)
    return static_cast<double>(*reinterpret_cast<const std::int64_t*>(value));
  return std::strtod(Text(column).c_str(), nullptr);
}

// Owner and handle are set together by a successful Prepare and cleared together by Release or by
// the connection's Close. While they are set, the owner's list holds a raw pointer to this object,
// so it must not move in memory.
struct PreparedStatement::Impl {
  ~Impl() { Release(); }
  void Release();

  Connection::Impl* owner = nullptr;  // null when not prepared or the connection closed
  SQLHSTMT handle = SQL_NULL_HSTMT;
  SQLSMALLINT parameters = 0;
  bool dml = false;
  std::vector<ParamBuffer> buffers;  // reused by every run
};

// The state behind a Connection. A null dbc means closed. The savepoint count is also the number
// for the next savepoint's name: with two open they are hl0 and hl1, and the next is hl2.
struct Connection::Impl {
  SQLHDBC dbc = SQL_NULL_HDBC;
  std::string lastError;
  int savepoints = 0;
  std::vector<PreparedStatement::Impl*> prepared;  // freed before the connection is

  // Stores the message and hands the code back, so a caller can record and return a failure in one
  // expression.
  HRESULT Fail(HRESULT code, std::string message) {
    lastError = std::move(message);
    return code;
  }

  // Must run before the statement handle is freed or used again, because the driver keeps the
  // diagnostics on the handle.
  HRESULT StatementFailed(SQLHSTMT statement) {
    std::string message = Diagnostics(SQL_HANDLE_STMT, statement);
    const HRESULT code = CodeFor(message);
    return Fail(code, std::move(message));
  }

  HRESULT Connect(const std::function<SQLRETURN(SQLHDBC)>& connect) {
    // Opening again replaces the old connection: its prepared statements are detached and its
    // savepoint count starts again at 0.
    Close();
    if (Environment() == SQL_NULL_HENV) return Fail(E_FAIL, "no ODBC environment");
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, Environment(), &dbc))) {
      dbc = SQL_NULL_HDBC;
      return Fail(E_OUTOFMEMORY, "no ODBC connection handle");
    }
    if (!Succeeded(connect(dbc))) {
      // The message has to be read before the handle is freed. Setting dbc back to null then makes
      // IsOpen false after a failed open.
      lastError = Diagnostics(SQL_HANDLE_DBC, dbc);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
      dbc = SQL_NULL_HDBC;
      return E_FAIL;
    }
    lastError.clear();
    return S_OK;
  }

  // Builds a connection string such as "DRIVER=...;Database=/data/a.db;NoCreat=1;Timeout=5000;". A
  // path or timeout refused here never reaches Connect, so a connection that was already open
  // stays open.
  HRESULT ConnectDriver(const std::string& driver, const std::string& file, bool mustExist,
                        const std::string& timeout) {
    // The connection string has no escape for these.
    if (file.empty() || file.find_first_of(";{}") != std::string::npos ||
        timeout.find_first_not_of("0123456789") != std::string::npos)
      return Fail(E_INVALIDARG, "unusable database path: " + file);
    std::string text = "DRIVER=" + driver + ";Database=" + file +
                       ";NoCreat=" + (mustExist ? "1" : "0") + ";Timeout=" + timeout + ";";
    return Connect([&](SQLHDBC handle) {
      SQLCHAR out[1024];
      SQLSMALLINT outLength = 0;
      return SQLDriverConnect(handle, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS,
                              out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT);
    });
  }

  void Close() {
    if (dbc == SQL_NULL_HDBC) return;
    // Statement handles must go before their connection. Clearing handle and owner leaves the
    // PreparedStatement objects usable: they report that they are not prepared, and their own
    // Release finds nothing to free.
    for (PreparedStatement::Impl* statement : prepared) {
      SQLFreeHandle(SQL_HANDLE_STMT, statement->handle);
      statement->handle = SQL_NULL_HSTMT;
      statement->owner = nullptr;
    }
    prepared.clear();
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    dbc = SQL_NULL_HDBC;
    savepoints = 0;
  }

  // Binds each value to its "?" in order. The driver keeps the addresses and reads them when the
  // statement executes, so params and buffers must both live, unmoved, until then.
  HRESULT Bind(SQLHSTMT statement, const Params& params, std::vector<ParamBuffer>* buffers) {
    // Sized once before the loop; growing it later would move buffers whose addresses are already
    // bound.
    buffers->resize(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
      ParamBuffer& b = (*buffers)[i];
      SQLSMALLINT cType = SQL_C_CHAR;
      SQLSMALLINT sqlType = SQL_VARCHAR;
      SQLPOINTER data = nullptr;
      std::size_t textBytes = 0;
      b.indicator = 0;
      if (std::holds_alternative<Null>(params[i])) {
        // A NULL is sent as a text type with no data; the indicator alone marks it.
        b.indicator = SQL_NULL_DATA;
      } else if (const auto* integer = std::get_if<std::int64_t>(&params[i])) {
        b.integer = *integer;
      } else if (const auto* flag = std::get_if<bool>(&params[i])) {
        b.integer = *flag ? 1 : 0;
      } else if (const auto* real = std::get_if<double>(&params[i])) {
        b.real = *real;
      } else if (const auto* date = std::get_if<DateTime>(&params[i])) {
        if (!date->IsValid()) return Fail(E_INVALIDARG, "invalid date parameter");
        const std::string text = date->ToText();
        // The 19 characters are copied without a terminating zero; the indicator carries the
        // length.
        textBytes = text.copy(b.date, sizeof b.date);
        data = b.date;
      } else {
        const std::string& text = std::get<std::string>(params[i]);
        textBytes = text.size();
        data = const_cast<char*>(text.data());
      }
      if (std::holds_alternative<std::int64_t>(params[i]) ||
          std::holds_alternative<bool>(params[i])) {
        cType = SQL_C_SBIGINT;
        sqlType = SQL_BIGINT;
        data = &b.integer;
      } else if (std::holds_alternative<double>(params[i])) {
        cType = SQL_C_DOUBLE;
        sqlType = SQL_DOUBLE;
        data = &b.real;
      } else if (data != nullptr) {
        // The explicit byte length lets a text contain zero bytes and be bound from where it
        // stands.
        b.indicator = static_cast<SQLLEN>(textBytes);
      }
      // An empty text would give a size of 0, which ODBC can refuse as an invalid precision.
      const SQLULEN size = std::max<SQLULEN>(1, textBytes);
      if (!Succeeded(SQLBindParameter(statement, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT,
                                      cType, sqlType, size, 0, data, static_cast<SQLLEN>(textBytes),
                                      &b.indicator)))
        return StatementFailed(statement);
    }
    return S_OK;
  }

  // Runs SQLite text as it stands.
  HRESULT Run(const std::string& sql, const Params& params, LONG* rowsAffected,
              Statement* statement) {
    // Callers build their Statement before this test, so on a closed connection its handle is null
    // as well. Testing dbc first gives DB_E_NOTCONNECTED instead of an out-of-memory code.
    if (dbc == SQL_NULL_HDBC) return Fail(DB_E_NOTCONNECTED, "the connection is not open");
    if (statement->Handle() == SQL_NULL_HSTMT)
      return Fail(E_OUTOFMEMORY, "no ODBC statement handle");
    std::vector<ParamBuffer> buffers;
    if (const HRESULT hr = Bind(statement->Handle(), params, &buffers); FAILED(hr)) return hr;
    const SQLRETURN rc = SQLExecDirect(
        statement->Handle(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    // The text is tokenized for its verb only when the caller wants a count.
    return Finish(statement->Handle(), rc, rowsAffected && IsDml(sql), rowsAffected);
  }

  HRESULT Finish(SQLHSTMT statement, SQLRETURN rc, bool dml, LONG* rowsAffected) {
    // SQL_NO_DATA is how ODBC reports an UPDATE or DELETE that matched no row; it counts as
    // success with 0 rows.
    if (!Succeeded(rc) && rc != SQL_NO_DATA) return StatementFailed(statement);
    if (rowsAffected) {
      SQLLEN count = 0;
      if (rc == SQL_NO_DATA || !Succeeded(SQLRowCount(statement, &count)) || count < 0) count = 0;
      *rowsAffected = dml ? static_cast<LONG>(count) : 0;
    }
    lastError.clear();
    return S_OK;
  }

  HRESULT Prepare(const std::string& sql, PreparedStatement::Impl* prepared);
  HRESULT RunPrepared(PreparedStatement::Impl* prepared, const Params& params, LONG* rowsAffected);

  // Runs one statement on a handle of its own, which is freed on return. Use the four-argument
  // form when the result set is still needed, as Fetch does.
  HRESULT Run(const std::string& sql, const Params& params = {}, LONG* rowsAffected = nullptr) {
    Statement statement(dbc);
    return Run(sql, params, rowsAffected, &statement);
  }

  // Runs a query and passes its rows to onRow. The order is fixed: execute, describe the columns,
  // size the batch from their widths, bind the buffers, then fetch. Each SQLFetch overwrites the
  // buffers of the batch before it, which is why a Row must not be kept.
  HRESULT Fetch(const std::string& sql, const Params& params, const QueryOptions& options,
                const RowHandler& onRow) {
    Statement statement(dbc);
    if (const HRESULT hr = Run(sql, params, nullptr, &statement); FAILED(hr)) return hr;
    const SQLHSTMT h = statement.Handle();
    SQLSMALLINT count = 0;
    if (!Succeeded(SQLNumResultCols(h, &count))) return StatementFailed(h);
    if (count <= 0) return Fail(DB_E_ERRORSINCOMMAND, "the statement returns no rows");
    std::vector<Row::Column> columns(static_cast<std::size_t>(count));
    std::size_t rowBytes = 0;
    for (SQLUSMALLINT i = 0; i < columns.size(); ++i) {
      Row::Column& c = columns[i];
      SQLCHAR name[256] = {};
      SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      if (!Succeeded(SQLDescribeCol(h, i + 1, name, sizeof name, &nameLength, &type, &size, &digits,
                                    &nullable)))
        return StatementFailed(h);
      c.name = reinterpret_cast<const char*>(name);
      switch (type) {
        case SQL_INTEGER:
        case SQL_SMALLINT:
        case SQL_TINYINT:
        case SQL_BIGINT:
        case SQL_BIT:
          c.kind = Kind::Int;
          c.elementSize = sizeof(std::int64_t);
          c.cType = SQL_C_SBIGINT;
          break;
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_NUMERIC:
        case SQL_DECIMAL:
          c.kind = Kind::Double;
          c.elementSize = sizeof(double);
          c.cType = SQL_C_DOUBLE;
          break;
        default: {
          const std::size_t given = i < options.widths.size() ? options.widths[i] : 0;
          c.kind = Kind::Text;
          // A width from the caller wins over the driver's size. The clamp turns a reported size
          // of 0 into 1 and limits very large ones, so the buffer size below stays bounded.
          c.width = std::clamp<std::size_t>(given ? given : size, 1, kMaxColumnWidth);
          c.elementSize = c.width * kBytesPerCharacter + 1;
          break;
        }
      }
      rowBytes += c.elementSize;
    }
    // Takes the requested batch unless its buffers would pass the byte limit. One memo column of
    // 65536 characters needs 262145 bytes per row, so 8388608 / 262145 allows 31 rows even if 100
    // were asked for. At least one row is always fetched.
    const std::size_t batch = std::clamp<std::size_t>(
        options.batchSize, 1, std::max<std::size_t>(1, kMaxBatchBytes / rowBytes));
    for (SQLUSMALLINT i = 0; i < columns.size(); ++i) {
      Row::Column& c = columns[i];
      c.data.assign(c.elementSize * batch, 0);
      c.indicators.assign(batch, 0);
      if (!Succeeded(SQLBindCol(h, i + 1, c.cType, c.data.data(),
                                static_cast<SQLLEN>(c.elementSize), c.indicators.data())))
        return StatementFailed(h);
    }
    SQLULEN fetched = 0;
    // The driver fills in one status per row of the batch, so this needs as many entries as the
    // row array size set below.
    std::vector<SQLUSMALLINT> status(batch, SQL_ROW_SUCCESS);
    if (!Succeeded(
            SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(batch), 0)) ||
        !Succeeded(SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0)) ||
        !Succeeded(SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0)))
      return StatementFailed(h);
    HRESULT result = S_OK;
    for (;;) {
      const SQLRETURN rc = SQLFetch(h);
      if (rc == SQL_NO_DATA) break;
      if (!Succeeded(rc) && rc != SQL_ERROR) return StatementFailed(h);
      // With a row array, SQL_ERROR can come together with rows that were read. It ends the query
      // when no row came; otherwise the status of each row decides.
      if (rc == SQL_ERROR && fetched == 0) return StatementFailed(h);
      for (std::size_t r = 0; r < fetched; ++r) {
        if (status[r] == SQL_ROW_ERROR) {
          // A row that cannot be read is left out; the others still come.
          result = DB_S_ERRORSOCCURRED;
          continue;
        }
        if (status[r] == SQL_ROW_NOROW) continue;
        // A stop asked for by the handler is no failure; the result still tells whether an earlier
        // row had to be left out.
        if (!onRow(Row(columns, r))) return result;
      }
      // A batch that is not full was the last one, which saves a further SQLFetch.
      if (fetched < batch) break;
    }
    return result;
  }

  // Opens a savepoint named after the current depth. The count rises only after success, so a
  // failed begin leaves nothing to undo.
  HRESULT Begin() {
    if (const HRESULT hr = Run("SAVEPOINT hl" + std::to_string(savepoints)); FAILED(hr)) return hr;
    ++savepoints;
    return S_OK;
  }

  HRESULT Commit() {
    if (savepoints == 0) return Fail(E_FAIL, "no transaction to commit");
    // Releases the innermost savepoint. Its changes become part of the enclosing one, or permanent
    // when it was the outermost. If the release fails the count stays, and Rollback can still be
    // called.
    if (const HRESULT hr = Run("RELEASE hl" + std::to_string(savepoints - 1)); FAILED(hr))
      return hr;
    --savepoints;
    return S_OK;
  }

  HRESULT Rollback() {
    if (savepoints == 0) return Fail(E_FAIL, "no transaction to roll back");
    const std::string name = "hl" + std::to_string(savepoints - 1);
    // ROLLBACK TO undoes the changes but leaves the savepoint itself open, so a RELEASE must
    // follow to remove it. The level is counted as closed even if one of the two fails, and the
    // first error is the one returned.
    const HRESULT hr = Run("ROLLBACK TO " + name);
    const HRESULT released = Run("RELEASE " + name);
    --savepoints;
    return FAILED(hr) ? hr : released;
  }

  // Gets the CREATE TABLE text that SQLite keeps for a table, matching its name without regard to
  // case. One row is enough, so the handler stops at the first; the width is the maximum so that a
  // long definition is not cut at the column's own size.
  HRESULT TableDdl(const std::string& name, std::string* ddl) {
    bool found = false;
    QueryOptions options{1, {kMaxColumnWidth}};
    const HRESULT hr =
        Fetch("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE",
              {name}, options, [&](const Row& row) {
                *ddl = row.Text(0);
                found = true;
                return false;
              });
    if (FAILED(hr)) return hr;
    return found ? S_OK : Fail(DB_E_NOTABLE, "no such table: " + name);
  }

  HRESULT Exists(const std::string& name, bool* exists) {
    *exists = false;
    return Fetch(
        "SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND name = ? COLLATE NOCASE",
        {name}, {1, {}}, [&](const Row&) {
          *exists = true;
          return false;
        });
  }

  // SELECT ... INTO: a new table of the same columns, filled in one step.
  HRESULT SelectInto(const Translation& t, LONG* rowsAffected) {
    const std::optional<std::string> target = QuoteTableName(t.intoTable);
    if (!target) return Fail(E_INVALIDARG, "invalid table name");
    bool exists = false;
    if (const HRESULT hr = Exists(t.intoTable, &exists); FAILED(hr)) return hr;
    if (exists) return Fail(DB_E_DUPLICATETABLEID, "table " + t.intoTable + " already exists");
    if (const HRESULT hr = Begin(); FAILED(hr)) return hr;
    const HRESULT hr = CopyInto(t, *target, rowsAffected);
    if (FAILED(hr)) {
      // Rollback runs statements of its own that clear or replace lastError, so the message of the
      // real failure is saved first and put back afterwards.
      const std::string error = lastError;
      Rollback();
      return Fail(hr, error);
    }
    return Commit();
  }

  // Creates and fills the target in one of two ways. A plain copy of one table reuses the source's
  // definition, so widths and collations are kept; other SELECTs let SQLite derive the columns.
  // The caller holds a savepoint open, which removes a half-made table on failure.
  HRESULT CopyInto(const Translation& t, const std::string& target, LONG* rowsAffected) {
    if (t.copySource.empty()) {
      // Columns come from the expressions; declared widths and collations do not carry over.
      if (const HRESULT hr = Run("CREATE TABLE " + target + " AS " + t.sql); FAILED(hr)) return hr;
      // CREATE TABLE AS is no INSERT, so Finish would report 0 rows; the new table is counted
      // instead.
      return rowsAffected ? Fetch("SELECT count(*) FROM " + target, {}, {1, {}},
                                  [&](const Row& row) {
                                    *rowsAffected = static_cast<LONG>(row.Int(0));
                                    return false;
                                  })
                          : S_OK;
    }
    const std::optional<std::string> source = QuoteTableName(t.copySource);
    if (!source) return Fail(E_INVALIDARG, "invalid table name");
    std::string ddl;
    if (const HRESULT hr = TableDdl(t.copySource, &ddl); FAILED(hr)) return hr;
    const std::optional<std::string> created = RenameInDdl(ddl, target);
    if (!created) return Fail(E_FAIL, "unreadable definition of " + t.copySource);
    if (const HRESULT hr = Run(*created); FAILED(hr)) return hr;
    // SELECT * fills the columns by position, which fits because the target was made from the
    // source's own definition.
    return Run("INSERT INTO " + target + " SELECT * FROM " + *source, {}, rowsAffected);
  }
};

void PreparedStatement::Impl::Release() {
  // Leaves the owner's list first, so that a later Close does not reach a statement that no longer
  // exists.
  if (owner != nullptr) std::erase(owner->prepared, this);
  if (handle != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, handle);
  owner = nullptr;
  handle = SQL_NULL_HSTMT;
}

// Compiles the text on a new handle and links the statement to this connection as the last step; a
// failure frees the handle and leaves the statement unprepared. The caller must have released an
// earlier preparation, or the statement would stand in the list twice.
HRESULT Connection::Impl::Prepare(const std::string& sql, PreparedStatement::Impl* statement) {
  SQLHSTMT handle = SQL_NULL_HSTMT;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &handle)))
    return Fail(E_OUTOFMEMORY, "no ODBC statement handle");
  SQLSMALLINT columns = 0;
  HRESULT hr = S_OK;
  if (!Succeeded(SQLPrepare(handle, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                            SQL_NTS)) ||
      !Succeeded(SQLNumParams(handle, &statement->parameters)) ||
      !Succeeded(SQLNumResultCols(handle, &columns)))
    hr = StatementFailed(handle);
  else if (columns > 0)
    hr = Fail(DB_E_ERRORSINCOMMAND, "a statement that returns rows is run with Query");
  if (FAILED(hr)) {
    SQLFreeHandle(SQL_HANDLE_STMT, handle);
    return hr;
  }
  statement->owner = this;
  statement->handle = handle;
  statement->dml = IsDml(sql);
  prepared.push_back(statement);
  lastError.clear();
  return S_OK;
}

HRESULT Connection::Impl::RunPrepared(PreparedStatement::Impl* statement, const Params& params,
                                      LONG* rowsAffected) {
  // Checked here because a missing value would otherwise leave its parameter bound to an address
  // from an earlier run.
  if (params.size() != static_cast<std::size_t>(statement->parameters))
    return Fail(E_INVALIDARG, "the statement takes " + std::to_string(statement->parameters) +
                                  " values, not " + std::to_string(params.size()));
  // Values are bound anew on each run: texts are bound in the caller's Params, whose addresses
  // differ from one call to the next.
  if (const HRESULT hr = Bind(statement->handle, params, &statement->buffers); FAILED(hr))
    return hr;
  return Finish(statement->handle, SQLExecute(statement->handle), statement->dml, rowsAffected);
}

Connection::Connection() : m_impl(std::make_unique<Impl>()) {}
Connection::~Connection() { m_impl->Close(); }

// Opens a data source in one of two ways. An entry on the SQLite driver is read here and becomes a
// full connection string; any other goes to the ODBC driver manager by name. A name that is not
// found leaves the current connection as it was.
HRESULT Connection::OpenDataSource(const std::string& dsn) {
  const auto entry = ReadDataSource(dsn);
  if (!entry) return m_impl->Fail(E_FAIL, "data source not found: " + dsn);
  // Missing keys take defaults: without NOCREAT the database file must already exist, and without
  // TIMEOUT the value is 5000.
  const auto value = [&](const char* key, const char* otherwise) {
    const auto found = entry->find(key);
    return found == entry->end() ? std::string(otherwise) : found->second;
  };
  // Entries on the SQLite driver are opened from what the file says now.
  if (const std::string driver = value("DRIVER", "");
      !driver.empty() && driver == SqliteDriverPath())
    return m_impl->ConnectDriver(driver, value("DATABASE", ""), value("NOCREAT", "1") != "0",
                                 value("TIMEOUT", "5000"));
  // User name and password are passed as empty texts.
  return m_impl->Connect([&](SQLHDBC dbc) {
    return SQLConnect(dbc, reinterpret_cast<SQLCHAR*>(const_cast<char*>(dsn.c_str())), SQL_NTS,
                      reinterpret_cast<SQLCHAR*>(const_cast<char*>("")), SQL_NTS,
                      reinterpret_cast<SQLCHAR*>(const_cast<char*>("")), SQL_NTS);
  });
}

HRESULT Connection::OpenFile(const std::filesystem::path& file, bool create) {
  const std::string driver = SqliteDriverPath();
  if (driver.empty()) return m_impl->Fail(E_FAIL, "the SQLite ODBC driver is not installed");
  return m_impl->ConnectDriver(driver, file.string(), !create, "5000");
}

void Connection::Close() { m_impl->Close(); }
bool Connection::IsOpen() const { return m_impl->dbc != SQL_NULL_HDBC; }

// Translates and runs one statement. SELECT INTO takes a path of its own because it needs several
// statements in a savepoint, and those have no place for the caller's parameters.
HRESULT Connection::Execute(std::string_view jetSql, const Params& params, LONG* rowsAffected) {
  if (rowsAffected) *rowsAffected = 0;
  if (!IsOpen()) return m_impl->Fail(DB_E_NOTCONNECTED, "the connection is not open");
  const Translation t = TranslateJet(jetSql);
  if (!t.ok) return m_impl->Fail(DB_E_ERRORSINCOMMAND, t.error);
  if (!t.intoTable.empty()) {
    if (!params.empty()) return m_impl->Fail(E_INVALIDARG, "SELECT INTO takes no parameters");
    return m_impl->SelectInto(t, rowsAffected);
  }
  return m_impl->Run(t.sql, params, rowsAffected);
}

HRESULT Connection::Prepare(std::string_view jetSql, PreparedStatement* statement) {
  // The old preparation goes before any check, so after a failed call the statement is unprepared
  // and does not still hold its former text.
  statement->m_impl->Release();
  if (!IsOpen()) return m_impl->Fail(DB_E_NOTCONNECTED, "the connection is not open");
  const Translation t = TranslateJet(jetSql);
  if (!t.ok) return m_impl->Fail(DB_E_ERRORSINCOMMAND, t.error);
  if (!t.intoTable.empty())
    return m_impl->Fail(DB_E_ERRORSINCOMMAND, "SELECT INTO is not prepared");
  return m_impl->Prepare(t.sql, statement->m_impl.get());
}

HRESULT Connection::Query(std::string_view jetSql, const Params& params,
                          const QueryOptions& options, const RowHandler& onRow) {
  if (!IsOpen()) return m_impl->Fail(DB_E_NOTCONNECTED, "the connection is not open");
  const Translation t = TranslateJet(jetSql);
  if (!t.ok) return m_impl->Fail(DB_E_ERRORSINCOMMAND, t.error);
  if (!t.intoTable.empty())
    return m_impl->Fail(DB_E_ERRORSINCOMMAND, "SELECT INTO returns no rows");
  return m_impl->Fetch(t.sql, params, options, onRow);
}

HRESULT Connection::ListTables(std::vector<std::string>* names) {
  // The names are added to what the vector already holds. In the query "_" is a LIKE wildcard, so
  // it is escaped to match just the literal prefix "sqlite_".
  if (!IsOpen()) return m_impl->Fail(DB_E_NOTCONNECTED, "the connection is not open");
  return m_impl->Fetch(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE "
      "'\\' "
      "ORDER BY name COLLATE NOCASE",
      {}, {150, {255}}, [&](const Row& row) {
        names->push_back(row.Text(0));
        return true;
      });
}

HRESULT Connection::TableExists(std::string_view name, bool* exists) {
  *exists = false;
  if (!IsOpen()) return m_impl->Fail(DB_E_NOTCONNECTED, "the connection is not open");
  return m_impl->Exists(std::string(name), exists);
}

// Builds Jet text and sends it through Execute, so the translator maps the types. A Text column
// "Name" of width 40 that is not nullable gives "[Name] TEXT(40) NOT NULL". Column names have to
// pass the same check as table names.
HRESULT Connection::CreateTable(std::string_view name, const std::vector<ColumnDef>& columns) {
  const std::optional<std::string> table = QuoteTableName(name);
  if (!table || columns.empty())
    return m_impl->Fail(E_INVALIDARG, "invalid table name or no columns");
  std::string sql = "CREATE TABLE " + *table + " (";
  for (const ColumnDef& column : columns) {
    const std::optional<std::string> quoted = QuoteTableName(column.name);
    if (!quoted) return m_impl->Fail(E_INVALIDARG, "invalid column name");
    // Indexed by the value of ColumnType, so the order must match the enum: Text is 0, Integer is
    // 3 ("SHORT") and YesNo is 8.
    static constexpr const char* kTypes[] = {"TEXT",    "MEMO",   "BYTE",     "SHORT", "LONG",
                                             "COUNTER", "DOUBLE", "DATETIME", "YESNO"};
    // The address comparison finds the first column, which takes no comma before it.
    sql += (&column == &columns.front() ? "" : ", ") + *quoted + " " +
           kTypes[static_cast<int>(column.type)];
    if (column.type == ColumnType::Text) sql += "(" + std::to_string(column.width) + ")";
    if (!column.nullable && column.type != ColumnType::Counter) sql += " NOT NULL";
  }
  return Execute(sql + ")");
}

// These need no check for an open connection: Run makes it for Begin, and after Close the
// savepoint count is 0, which Commit and Rollback refuse.
HRESULT Connection::BeginTransaction() { return m_impl->Begin(); }
HRESULT Connection::Commit() { return m_impl->Commit(); }
HRESULT Connection::Rollback() { return m_impl->Rollback(); }
const std::string& Connection::LastError() const { return m_impl->lastError; }

PreparedStatement::PreparedStatement() : m_impl(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete; destroying Impl releases the handle and leaves the
// connection's list.
PreparedStatement::~PreparedStatement() = default;

bool PreparedStatement::IsPrepared() const { return m_impl->owner != nullptr; }

HRESULT PreparedStatement::Execute(const Params& params, LONG* rowsAffected) {
  if (rowsAffected) *rowsAffected = 0;
  // Without its connection there is nowhere to keep a message.
  if (m_impl->owner == nullptr) return DB_E_NOTCONNECTED;
  return m_impl->owner->RunPrepared(m_impl.get(), params, rowsAffected);
}

Transaction::Transaction(Connection& connection)
    : m_connection(connection), m_begin(connection.BeginTransaction()) {}

Transaction::~Transaction() {
  // A transaction that failed to begin has no savepoint of its own. Rolling back here regardless
  // would undo the innermost one still open, which belongs to an enclosing transaction.
  if (!m_done && SUCCEEDED(m_begin)) m_connection.Rollback();
}

HRESULT Transaction::Commit() {
  if (FAILED(m_begin)) return m_begin;
  // A second Commit is stopped here, since it would release an enclosing savepoint.
  if (m_done) return E_FAIL;
  m_done = true;
  return m_connection.Commit();
}

}  // namespace db
