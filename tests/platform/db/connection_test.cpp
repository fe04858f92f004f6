/*
 * Drives db::Connection against real database files with Jet-style SQL, checking both the returned
 * codes and the data read back. Nearly all tests use a fixture that opens a database before the
 * test body. They build tables with Execute and read them through Column or Query, while the two
 * plain TESTs manage connections of their own. Within a test the statements depend on each other:
 * later expectations count on the rows that earlier ones left and on refused ones having written
 * nothing.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <set>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/jet_sql.h"
#include "testing/db_fixture.h"
#include "testing/temp_root.h"

namespace {

using db::S_OK;

// Gathers the first column of each row as text, in the order the rows arrive. A failed query is
// reported with EXPECT rather than ASSERT, so the test goes on and gets whatever was gathered up
// to then. Pass an ORDER BY when the expected list depends on an order other than insertion.
std::vector<std::string> Column(db::Connection& c, const std::string& sql,
                                const db::Params& params = {}, db::QueryOptions options = {}) {
  std::vector<std::string> values;
  EXPECT_EQ(c.Query(sql, params, options,
                    [&](const db::Row& row) {
                      values.push_back(row.Text(0));
                      return true;
                    }),
            S_OK)
      << sql << ": " << c.LastError();
  return values;
}

// GoogleTest builds a new fixture object for each test, so m_db never carries over. The file name
// is the same each time, and tests reuse table names such as [p], [t], [w] and [Log] with a plain
// CREATE TABLE, so they rely on OpenNewDatabase starting from an empty file.
class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override { db_test::OpenNewDatabase(m_db, "test.mdb"); }
  db::Connection m_db;
};

TEST(Connection, MissingFileIsAnErrorUnlessCreated) {
  const auto file = testing_support::TempRoot() / "missing.mdb";
  db::Connection c;
  // SQLite creates a missing file when it opens one, so the connection layer has to refuse first.
  // The checks below make sure that the failed open left neither an open connection nor an empty
  // file behind.
  EXPECT_TRUE(db::FAILED(c.OpenFile(file)));
  EXPECT_FALSE(c.IsOpen());
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(c.Execute("DELETE FROM t"), db::DB_E_NOTCONNECTED);
  // A semicolon separates the parts of an ODBC connection string. Pasted in unchanged, this path
  // would add a second Database entry pointing at another file, so the open has to fail.
  EXPECT_TRUE(db::FAILED(c.OpenFile("/tmp/a;Database=/etc/x.db")));
}

// Tries each width at its limit: 14 characters fit TEXT(14) and 15 are refused with an integrity
// error, where a silent cut would lose data.
TEST_F(ConnectionTest, TooLongTextIsRefusedAndNothingIsCut) {
  ASSERT_EQ(m_db.Execute("CREATE TABLE [CLI] ([info] TEXT(14), [name] CHAR(16) NULL)"), S_OK)
      << m_db.LastError();
  EXPECT_EQ(m_db.Execute("INSERT INTO [CLI] ([info], [name]) VALUES ('12345678901234', 'x')"),
            S_OK);
  EXPECT_EQ(m_db.Execute("INSERT INTO [CLI] ([info], [name]) VALUES ('123456789012345', 'x')"),
            db::DB_E_INTEGRITYVIOLATION);
  // A bound value meets the same limit as a literal: 17 characters do not fit CHAR(16). The short
  // info value leaves the name as the only cause.
  EXPECT_EQ(m_db.Execute("INSERT INTO [CLI] ([info], [name]) VALUES (?, ?)",
                         {std::string("1"), std::string(17, 'n')}),
            db::DB_E_INTEGRITYVIOLATION);
  // Width counts characters, not UTF-8 bytes.
  EXPECT_EQ(m_db.Execute("INSERT INTO [CLI] ([info]) VALUES (?)", {std::string("ääääääääääääää")}),
            S_OK)
      << m_db.LastError();
  // Only the two accepted rows are there, so each refused INSERT wrote nothing at all, not even
  // its valid column.
  EXPECT_EQ(Column(m_db, "SELECT [info] FROM [CLI]"),
            (std::vector<std::string>{"12345678901234", "ääääääääääääää"}));
}

// The table is created as [*Total] and then reached in three spellings. Values compare without
// case too, because the translation gives text columns the NOCASE collation, so 'ALPHA' finds
// 'Alpha'.
TEST_F(ConnectionTest, NamesAndTextCompareWithoutCase) {
  ASSERT_EQ(m_db.Execute("CREATE TABLE [*Total] (tel TEXT(20), name TEXT(50), devtype BYTE)"),
            S_OK);
  ASSERT_EQ(m_db.Execute("INSERT INTO [*total] (tel, name, devtype) VALUES ('100', 'bravo', 1)"),
            S_OK);
  ASSERT_EQ(m_db.Execute("INSERT INTO [*TOTAL] (tel, name, devtype) VALUES ('101', 'Alpha', '2')"),
            S_OK);
  EXPECT_EQ(Column(m_db, "SELECT tel FROM [*total] WHERE name = 'ALPHA'"),
            std::vector<std::string>{"101"});
  EXPECT_EQ(Column(m_db, "SELECT name FROM [*Total] ORDER BY name"),
            (std::vector<std::string>{"Alpha", "bravo"}));
  // The second row gave devtype as the text '2'. A BYTE column is declared TINYINT, to which
  // SQLite gives integer affinity, so the value is stored as the number 2 and matches here.
  EXPECT_EQ(Column(m_db, "SELECT tel FROM [*Total] WHERE devtype = 2"),
            std::vector<std::string>{"101"});
}

TEST_F(ConnectionTest, QuotesAndBoundValuesAreStoredAsTheyAre) {
  ASSERT_EQ(m_db.Execute("CREATE TABLE [p] (name TEXT(50))"), S_OK);
  // QuoteText supplies the outer quotes as well as doubling the inner one, so the call site adds
  // none.
  ASSERT_EQ(m_db.Execute("INSERT INTO [p] (name) VALUES (" + db::QuoteText("O'Brien") + ")"), S_OK);
  // Spliced into the statement, this text would close the literal and drop the table. Bound to a
  // marker it is plain data, and the lookup below must return it unchanged.
  const std::string hostile = "x'); DROP TABLE [p]; --";
  ASSERT_EQ(m_db.Execute("INSERT INTO [p] (name) VALUES (?)", {hostile}), S_OK) << m_db.LastError();
  EXPECT_EQ(Column(m_db, "SELECT name FROM [p] WHERE name = 'O''Brien'"),
            std::vector<std::string>{"O'Brien"});
  EXPECT_EQ(Column(m_db, "SELECT name FROM [p] WHERE name = ?", {hostile}),
            std::vector<std::string>{hostile});
  // The pattern is bound like any other value and uses the SQL wildcard %. SQLite's LIKE ignores
  // the case of ASCII letters, so brien finds O'Brien.
  EXPECT_EQ(Column(m_db, "SELECT name FROM [p] WHERE name LIKE ?", {std::string("%brien%")}),
            std::vector<std::string>{"O'Brien"});
}

// Dates are stored as text of fixed width, year first, so comparing the text also compares the
// times. Literals and bound values must therefore end up in exactly the same form, or sorting and
// range filters would go wrong.
TEST_F(ConnectionTest, DatesRoundTripAndCompareInTimeOrder) {
  ASSERT_EQ(m_db.Execute("CREATE TABLE [Log] (startTime DATETIME, isInbound YESNO, talkTime LONG)"),
            S_OK);
  ASSERT_EQ(m_db.Execute("INSERT INTO [Log] (startTime, isInbound, talkTime) VALUES (#2024-Mar-05 "
                         "14:03:09#, TRUE, 5)"),
            S_OK);
  const db::DateTime bound{2024, 12, 31, 23, 59, 58};
  ASSERT_EQ(m_db.Execute("INSERT INTO [Log] (startTime, isInbound, talkTime) VALUES (?, ?, ?)",
                         {bound, true, std::int64_t{7}}),
            S_OK)
      << m_db.LastError();
  // The slash form is month first, so this is 2 January 2023, at midnight because no time is
  // given. isInbound is left out on purpose and is checked below.
  ASSERT_EQ(m_db.Execute("INSERT INTO [Log] (startTime, talkTime) VALUES (#1/2/2023#, 9)"), S_OK);
  EXPECT_EQ(Column(m_db, "SELECT startTime FROM [Log] ORDER BY startTime"),
            (std::vector<std::string>{"2023-01-02 00:00:00", "2024-03-05 14:03:09",
                                      "2024-12-31 23:59:58"}));
  // The literal has no time and means midnight, so the call at 14:03:09 on that same day is
  // included. YES has to match both the literal TRUE and the bound true.
  EXPECT_EQ(
      Column(m_db,
             "SELECT talkTime FROM [Log] WHERE startTime >= #2024-03-05# AND isInbound = YES"),
      (std::vector<std::string>{"5", "7"}));
  // The bound equals the start time of the first row to the second. The comparison is strict, so
  // that row is left out and only the 2023 one remains.
  EXPECT_EQ(Column(m_db, "SELECT talkTime FROM [Log] WHERE startTime < ?",
                   {db::DateTime{2024, 3, 5, 14, 3, 9}}),
            std::vector<std::string>{"9"});
  // The column was not named in the INSERT, yet it reads 0 and not NULL, because YESNO columns are
  // created with a default of 0.
  EXPECT_EQ(Column(m_db, "SELECT isInbound FROM [Log] WHERE talkTime = 9"),
            std::vector<std::string>{"0"});
  // Closes the circle: the stored text parses back into a DateTime equal to the one that was
  // bound.
  EXPECT_EQ(
      db::ParseDateTimeText(Column(m_db, "SELECT startTime FROM [Log] WHERE talkTime = 7").at(0)),
      bound);
}

TEST_F(ConnectionTest, RowsAffectedCountsChangedRowsOnly) {
  ASSERT_EQ(m_db.Execute("CREATE TABLE [g] (tel TEXT(50), [type] BYTE)"), S_OK);
  // The types alternate 0, 1, 0, 1, 0. The DELETE of type 1 therefore removes two rows, and the
  // later UPDATE without a WHERE touches the remaining three.
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(m_db.Execute("INSERT INTO [g] (tel, [type]) VALUES (?, ?)",
                           {std::to_string(i), std::int64_t{i % 2}}),
              S_OK);
  // Starts at a value no statement reports, so a count that was never written would show.
  db::LONG rows = -1;
  EXPECT_EQ(m_db.Execute("DELETE * FROM [g] WHERE [type] = 1", {}, &rows), S_OK);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(m_db.Execute("DELETE FROM [g] WHERE tel = 'none'", {}, &rows), S_OK);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(m_db.Execute("UPDATE [g] SET [type] = 3", {}, &rows), S_OK);
  EXPECT_EQ(rows, 3);
  // A CREATE TABLE changes no rows. The 3 left by the UPDATE must be replaced by 0, not reported
  // again.
  EXPECT_EQ(m_db.Execute("CREATE TABLE [h] (x LONG)", {}, &rows), S_OK);
  EXPECT_EQ(rows, 0);
}

TEST_F(ConnectionTest, BatchedSelectReturnsEveryRowOnce) {
  ASSERT_EQ(m_db.Execute("CREATE TABLE [n] (id LONG, tel TEXT(10))"), S_OK);
  // Not a multiple of 100 or 1000, so those batch sizes end with a partial batch of 5 rows. The
  // sizes 1 and 5000 cover fetching row by row and a batch larger than the table.
  constexpr int kRows = 1005;
  {
    // One transaction around all the inserts spares SQLite a commit to disk for each row. It has
    // to be committed before the block ends, or the destructor would roll the rows back.
    db::Transaction t(m_db);
    for (int i = 0; i < kRows; ++i)
      ASSERT_EQ(m_db.Execute("INSERT INTO [n] (id, tel) VALUES (?, ?)",
                             {std::int64_t{i}, std::to_string(i)}),
                S_OK);
    ASSERT_EQ(t.Commit(), S_OK);
  }
  for (std::size_t batch :
       {std::size_t{1}, std::size_t{100}, std::size_t{1000}, std::size_t{5000}}) {
    // A multiset keeps duplicates. Its size shows that 1005 rows came, and the size of the set
    // made from it shows that they all differ, so together they prove that no row was lost or
    // repeated.
    std::multiset<std::int64_t> ids;
    std::size_t mismatched = 0;
    ASSERT_EQ(m_db.Query("SELECT id, tel FROM [n]", {}, {batch, {}},
                         [&](const db::Row& row) {
                           ids.insert(row.Int(0));
                           // tel was written as the text of id, so any difference means that the
                           // columns of different rows were mixed within a batch.
                           mismatched += row.Text(1) != std::to_string(row.Int(0));
                           return true;
                         }),
              S_OK)
        << m_db.LastError();
    EXPECT_EQ(ids.size(), std::size_t{kRows}) << batch;
    EXPECT_EQ(std::set<std::int64_t>(ids.begin(), ids.end()).size(), std::size_t{kRows}) << batch;
    EXPECT_EQ(*ids.rbegin(), kRows - 1);
    EXPECT_EQ(mismatched, 0u);
  }
  // Returning false ends the query early, and this still counts as success. The callback returns
  // true for rows 1 and 2 and false for row 3, so the other rows of the batch of 10 are never
  // handed over.
  int seen = 0;
  EXPECT_EQ(
      m_db.Query("SELECT id FROM [n]", {}, {10, {}}, [&](const db::Row&) { return ++seen < 3; }),
      S_OK);
  EXPECT_EQ(seen, 3);
}

TEST_F(ConnectionTest, MemoColumnsInLargeBatchesComeWholeWithoutHugeBuffers) {
  ASSERT_EQ(m_db.Execute("CREATE TABLE [p] (id LONG, [note] MEMO, [more] MEMO)"), S_OK);
  constexpr int kRows = 40;
  // The notes grow from 0 to 19,500 characters, so the rows cover an empty memo as well as long
  // ones that must arrive in one piece.
  for (int i = 0; i < kRows; ++i)
    ASSERT_EQ(m_db.Execute("INSERT INTO [p] VALUES (?, ?, ?)",
                           {std::int64_t{i}, std::string(i * 500, 'n'), std::string("m")}),
              S_OK);
  // On Linux ru_maxrss is the highest resident size the process has reached, in KiB, and it never
  // falls. Taking it after the inserts leaves only the growth caused by the query, which may be at
  // most 128 MiB.
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  int rows = 0;
  std::size_t wrong = 0;
  // The BLF lists read 1000 rows a batch; a memo column is 64 Ki characters wide.
  ASSERT_EQ(m_db.Query("SELECT id, [note], [more] FROM [p] ORDER BY id", {}, {1000, {}},
                       [&](const db::Row& row) {
                         // rows doubles as the expected id, which works because of the ORDER BY
                         // and because it is raised only after the comparison. Mismatches are
                         // counted, so a fault gives one failure instead of many huge strings.
                         wrong += row.Int(0) != rows ||
                                  row.Text(1) != std::string(rows * 500, 'n') || row.Text(2) != "m";
                         ++rows;
                         return true;
                       }),
            S_OK)
      << m_db.LastError();
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_EQ(rows, kRows);
  EXPECT_EQ(wrong, 0u);
  // Buffers for 1000 rows of two memo columns would take half a gigabyte.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 128 * 1024) << "KiB";
}

TEST_F(ConnectionTest, TextIsCutToTheCallersWidth) {
  ASSERT_EQ(m_db.Execute("CREATE TABLE [w] (a TEXT(20), b TEXT(20), n LONG)"), S_OK);
  ASSERT_EQ(m_db.Execute("INSERT INTO [w] VALUES ('abcdef', 'äöüß', NULL)"), S_OK);
  std::vector<std::string> texts;
  bool null = false;
  // The options are a batch of 2 rows and widths of 3 and 2 characters for the first two columns.
  // The third column has no width and is read only for its NULL.
  ASSERT_EQ(m_db.Query("SELECT a, b, n FROM [w]", {}, {2, {3, 2}},
                       [&](const db::Row& row) {
                         texts = {row.Text(0), row.Text(1)};
                         null = row.IsNull(2);
                         return true;
                       }),
            S_OK);
  // Widths count characters, as the column limits do: the two letters kept from the second text
  // take four bytes in UTF-8. A cut by bytes would have left only one.
  EXPECT_EQ(texts, (std::vector<std::string>{"abc", "äö"}));
  EXPECT_TRUE(null);
}

TEST_F(ConnectionTest, TransactionsNestAndRollBack) {
  ASSERT_EQ(m_db.Execute("CREATE TABLE [t] (v LONG)"), S_OK);
  {
    db::Transaction outer(m_db);
    ASSERT_EQ(m_db.Execute("INSERT INTO [t] VALUES (1)"), S_OK);
    {
      // Ends without Commit, so its destructor undoes the insert of 2 alone. The insert of 1
      // belongs to the outer transaction and survives until that one commits.
      db::Transaction inner(m_db);
      ASSERT_EQ(m_db.Execute("INSERT INTO [t] VALUES (2)"), S_OK);
    }  // rolled back
    ASSERT_EQ(outer.Commit(), S_OK);
  }
  {
    // The outermost level follows the same rule: leaving the block without Commit drops the insert
    // of 3.
    db::Transaction dropped(m_db);
    ASSERT_EQ(m_db.Execute("INSERT INTO [t] VALUES (3)"), S_OK);
  }
  EXPECT_EQ(Column(m_db, "SELECT v FROM [t]"), std::vector<std::string>{"1"});
  // With no transaction open both calls fail. This also shows that the blocks above left no level
  // open behind them.
  EXPECT_EQ(m_db.Commit(), db::E_FAIL);
  EXPECT_EQ(m_db.Rollback(), db::E_FAIL);
}

// SELECT INTO has to give a copy that behaves like its source. A table made from the query result
// alone would lose the width checks and the case-insensitive comparison, so both are tried on the
// copy.
TEST_F(ConnectionTest, SelectIntoCopiesColumnsRowsAndRules) {
  ASSERT_EQ(m_db.Execute("CREATE TABLE [*old] (seq COUNTER, tel TEXT(4))"), S_OK);
  ASSERT_EQ(m_db.Execute("INSERT INTO [*old] (tel) VALUES ('Ab')"), S_OK);
  ASSERT_EQ(m_db.Execute("INSERT INTO [*old] (tel) VALUES ('cd')"), S_OK);
  db::LONG rows = 0;
  ASSERT_EQ(m_db.Execute("SELECT * INTO [*new one] FROM [*OLD]", {}, &rows), S_OK)
      << m_db.LastError();
  EXPECT_EQ(rows, 2);
  // Five characters against the TEXT(4) of the source: the width rule came along with the columns.
  EXPECT_EQ(m_db.Execute("INSERT INTO [*new one] (tel) VALUES ('12345')"),
            db::DB_E_INTEGRITYVIOLATION);
  // The stored text is 'Ab', so finding it as 'AB' shows that the collation was copied, and seq 1
  // shows that counter values are kept rather than lost.
  EXPECT_EQ(Column(m_db, "SELECT seq FROM [*new one] WHERE tel = 'AB'"),
            std::vector<std::string>{"1"});
  // The target exists in another spelling, and names compare without case, so this is a duplicate
  // and not a second table.
  EXPECT_EQ(m_db.Execute("SELECT * INTO [*New One] FROM [*old]"), db::DB_E_DUPLICATETABLEID);
  EXPECT_EQ(m_db.Execute("SELECT * INTO [x] FROM [nothere]"), db::DB_E_NOTABLE);
  // A source created with IF NOT EXISTS must pass on its rules as well; the two-character limit is
  // tried on the copy.
  ASSERT_EQ(m_db.Execute("CREATE TABLE IF NOT EXISTS [maybe] (tel TEXT(2))"), S_OK);
  ASSERT_EQ(m_db.Execute("SELECT * INTO [maybe copy] FROM [maybe]"), S_OK) << m_db.LastError();
  EXPECT_EQ(m_db.Execute("INSERT INTO [maybe copy] (tel) VALUES ('123')"),
            db::DB_E_INTEGRITYVIOLATION);
  // A copy with a column list and a filter also works, and the count covers just the rows that
  // were selected.
  ASSERT_EQ(m_db.Execute("SELECT tel INTO [part] FROM [*old] WHERE seq = 2", {}, &rows), S_OK)
      << m_db.LastError();
  EXPECT_EQ(rows, 1);
  // Starts as true so that only a real answer can make it false. The failed copy into [x] above
  // must not have left an empty table.
  bool exists = true;
  EXPECT_EQ(m_db.TableExists("X", &exists), S_OK);
  EXPECT_FALSE(exists);
}

TEST_F(ConnectionTest, ListsUserTablesOnly) {
  ASSERT_EQ(
      m_db.CreateTable("b", {{"seq", db::ColumnType::Counter}, {"name", db::ColumnType::Text, 10}}),
      S_OK)
      << m_db.LastError();
  ASSERT_EQ(m_db.CreateTable("A table", {{"flag", db::ColumnType::YesNo}}), S_OK);
  ASSERT_EQ(m_db.Execute("INSERT INTO [b] (name) VALUES ('x')"), S_OK);  // fills sqlite_sequence
  std::vector<std::string> names;
  ASSERT_EQ(m_db.ListTables(&names), S_OK);
  // The list is sorted by name rather than by creation, since [b] was made first. The bookkeeping
  // table that SQLite keeps for counters is not in it.
  EXPECT_EQ(names, (std::vector<std::string>{"A table", "b"}));
  // Three refusals: a closing bracket would end the quoted name early, the sqlite_ prefix is
  // reserved by SQLite, and B is already there as b.
  EXPECT_EQ(m_db.CreateTable("bad]name", {{"x", db::ColumnType::Long}}), db::E_INVALIDARG);
  EXPECT_EQ(m_db.CreateTable("sqlite_x", {{"x", db::ColumnType::Long}}), db::E_INVALIDARG);
  EXPECT_EQ(m_db.CreateTable("B", {{"x", db::ColumnType::Long}}), db::DB_E_DUPLICATETABLEID);
}

// Runs longer statements with their mixed habits: bare and bracketed names, lower-case keywords,
// line breaks inside the text and a closing semicolon.
TEST_F(ConnectionTest, StatementsOfTheToolsRunAsWritten) {
  const std::string phoneBook =
      "CREATE TABLE [Staff] (seq COUNTER, name CHAR(50) NULL, company CHAR(50) NULL, title "
      "CHAR(40) NULL, "
      "office1no CHAR(20) NULL, primaryoffice LONG,office1extn CHAR(10) NULL, picture CHAR(255) "
      "NULL, "
      "tablename CHAR(30) NULL, modifiedDate DATETIME, modifiedBy CHAR(20) NULL)";
  ASSERT_EQ(m_db.Execute(phoneBook), S_OK) << m_db.LastError();
  ASSERT_EQ(
      m_db.Execute(
          "INSERT INTO [Staff] (name, company, office1no, primaryoffice, tablename, modifiedDate, "
          "modifiedBy) VALUES ('Ann', 'Acme', '1-2-345', 10, '', #2024-03-05 14:03:09#, '201')"),
      S_OK)
      << m_db.LastError();
  ASSERT_EQ(
      m_db.Execute(
          "CREATE TABLE [*Outgoing] (tel CHAR(50) NULL, name CHAR(50) NULL, [note] CHAR(50) NULL, "
          "spdtype BYTE, tblname CHAR(50) NULL)"),
      S_OK);
  ASSERT_EQ(m_db.Execute("CREATE TABLE [^Staff] (tel CHAR(50) NULL, type BYTE)"), S_OK);
  ASSERT_EQ(m_db.Execute("INSERT INTO [*Outgoing] (tel, name, [note], spdtype, tblname) VALUES "
                         "('12345','Ann','Acme', 3, '^Staff')"),
            S_OK);
  ASSERT_EQ(m_db.Execute("INSERT INTO [^Staff] (tel, type) VALUES ('12345', 3)"), S_OK);
  EXPECT_EQ(Column(m_db, "SELECT office1no as tel, name, title, company FROM [Staff]"),
            std::vector<std::string>{"1-2-345"});
  EXPECT_EQ(Column(m_db, "SELECT seq FROM [STAFF]"), std::vector<std::string>{"1"});
  db::LONG rows = 0;
  // The stored value is '^Staff', so this DELETE matches only because text compares without case.
  // The star after Delete is Jet's form and has to be dropped for SQLite.
  EXPECT_EQ(m_db.Execute("Delete * FROM [*Outgoing] WHERE tblname = '^staff'", {}, &rows), S_OK);
  EXPECT_EQ(rows, 1);

  ASSERT_EQ(
      m_db.Execute(
          "CREATE TABLE [Log] (startTime DATETIME, endTime DATETIME, status LONG, isInbound YESNO, "
          "inQTime LONG, talkTime LONG)"),
      S_OK);
  // Row i falls on day i of March with a queue time of i * 10 and a talk time of i * 60. Only the
  // third row is not inbound.
  for (int i = 1; i <= 3; ++i)
    ASSERT_EQ(m_db.Execute("INSERT INTO [Log] VALUES (#2024-03-0" + std::to_string(i) +
                           " 10:00:00#, #2024-03-0" + std::to_string(i) + " 10:05:00#, 2, " +
                           (i < 3 ? "TRUE" : "FALSE") + ", " + std::to_string(i * 10) + ", " +
                           std::to_string(i * 60) + ")"),
              S_OK);
  std::vector<std::string> figures;
  // The range ends on 2 March, so only the talk times 60 and 120 count: sum 180, count 2, maximum
  // 120, average 90. The table name Log is also used as a qualifier, and the aliases contain
  // spaces.
  ASSERT_EQ(
      m_db.Query(
          "SELECT SUM(talkTime) AS [Total Talk Time], COUNT(talkTime) AS [Talk Count], "
          "MAX(talkTime) AS [Max Talk Time], AVG(talkTime) AS [Average Talk Time]\r\nFROM Log\r\n"
          "WHERE (status=2) AND (Log.startTime >= ?) AND (Log.endTime <= ?);",
          {db::DateTime{2024, 3, 1, 0, 0, 0}, db::DateTime{2024, 3, 2, 23, 59, 59}}, {},
          [&](const db::Row& row) {
            // Column names must come back as the aliases without brackets. std::to_string prints a
            // double with six decimals, which gives the zeros in the expected texts.
            for (std::size_t i = 0; i < row.ColumnCount(); ++i)
              figures.push_back(row.ColumnName(i) + "=" + std::to_string(row.Double(i)));
            return true;
          }),
      S_OK)
      << m_db.LastError();
  EXPECT_EQ(figures,
            (std::vector<std::string>{"Total Talk Time=180.000000", "Talk Count=2.000000",
                                      "Max Talk Time=120.000000", "Average Talk Time=90.000000"}));
  // The inbound rows have queue times 10 and 20; the third row's 30 is filtered out. The column is
  // spelled inQtime here but was created as inQTime.
  EXPECT_EQ(
      Column(m_db, "SELECT Max(inQtime) AS [Max Queuing Time] FROM Log WHERE (isInbound = TRUE)"),
      std::vector<std::string>{"20"});
}

TEST_F(ConnectionTest, RefusedTextRunsNothing) {
  ASSERT_EQ(m_db.Execute("CREATE TABLE [t] (v LONG)"), S_OK);
  // Text after the semicolon makes the whole command an error, so the DROP must not run. The table
  // is looked up at the end to prove it.
  EXPECT_EQ(m_db.Execute("INSERT INTO [t] VALUES (1); DROP TABLE [t]"), db::DB_E_ERRORSINCOMMAND);
  EXPECT_FALSE(m_db.LastError().empty());
  EXPECT_EQ(m_db.Execute("SELEC 1"), db::DB_E_ERRORSINCOMMAND);
  // A missing table has a code of its own, so callers can tell it from a statement that cannot be
  // understood.
  EXPECT_EQ(m_db.Execute("DELETE FROM [gone]"), db::DB_E_NOTABLE);
  bool exists = false;
  EXPECT_EQ(m_db.TableExists("t", &exists), S_OK);
  EXPECT_TRUE(exists);
}

}  // namespace

// One statement is prepared once and run with several sets of values. The n column numbers the
// runs, so the final SELECT shows which of them wrote a row: 1 and 3 did, 2 and 4 did not.
TEST_F(ConnectionTest, PreparedStatementRunsAgainWithNewValues) {
  ASSERT_EQ(m_db.Execute("CREATE TABLE [w] (tel TEXT(5), startTime DATETIME, n LONG)"), S_OK);
  db::PreparedStatement insert;
  EXPECT_FALSE(insert.IsPrepared());
  ASSERT_EQ(m_db.Prepare("INSERT INTO [w] (tel, startTime, n) VALUES (?, ?, ?)", &insert), S_OK)
      << m_db.LastError();
  db::LONG rows = -1;
  EXPECT_EQ(insert.Execute({std::string("100"), db::DateTime{2024, 1, 2, 3, 4, 5}, std::int64_t{1}},
                           &rows),
            S_OK)
      << m_db.LastError();
  EXPECT_EQ(rows, 1);
  // A refused value leaves the statement usable, and nothing of that run is written.
  EXPECT_EQ(insert.Execute({std::string("123456"), db::Null{}, std::int64_t{2}}),
            db::DB_E_INTEGRITYVIOLATION);
  EXPECT_EQ(insert.Execute({std::string("x'y"), db::Null{}, std::int64_t{3}}), S_OK);
  // One value for three markers is refused; the count has to match.
  EXPECT_EQ(insert.Execute({std::string("1")}), db::E_INVALIDARG);
  // 30 February does not exist, so the bound date is refused as an argument.
  EXPECT_EQ(insert.Execute({db::DateTime{2024, 2, 30}, db::Null{}, std::int64_t{4}}),
            db::E_INVALIDARG);
  // In SQL, joining text with NULL gives NULL, which would blank the whole line; ifnull turns the
  // missing date of run 3 into nothing between the two bars.
  EXPECT_EQ(
      Column(m_db, "SELECT tel || '|' || ifnull(startTime, '') || '|' || n FROM [w] ORDER BY n"),
      (std::vector<std::string>{"100|2024-01-02 03:04:05|1", "x'y||3"}));

  db::PreparedStatement select;
  // Neither a SELECT nor a SELECT INTO can be prepared this way. The failed calls leave the object
  // unprepared, and running it then reports that it is not connected.
  EXPECT_EQ(m_db.Prepare("SELECT tel FROM [w]", &select), db::DB_E_ERRORSINCOMMAND);
  EXPECT_EQ(m_db.Prepare("SELECT * INTO [w2] FROM [w]", &select), db::DB_E_ERRORSINCOMMAND);
  EXPECT_FALSE(select.IsPrepared());
  EXPECT_EQ(select.Execute({}), db::DB_E_NOTCONNECTED);
  // The driver may find a missing table on preparing or only on running.
  db::PreparedStatement missing;
  db::HRESULT hr = m_db.Prepare("INSERT INTO [none] (a) VALUES (?)", &missing);
  if (hr == S_OK) hr = missing.Execute({std::int64_t{1}});
  EXPECT_EQ(hr, db::DB_E_NOTABLE) << m_db.LastError();
}

// A statement may outlive its connection but must stop working with it. insert is declared outside
// the block so that it is still there once the connection is destroyed.
TEST(Connection, PreparedStatementEndsWithItsConnection) {
  db::PreparedStatement insert;
  {
    db::Connection c;
    db_test::OpenNewDatabase(c, "prepared.mdb");
    ASSERT_EQ(c.Execute("CREATE TABLE [t] (v LONG)"), S_OK);
    ASSERT_EQ(c.Prepare("INSERT INTO [t] (v) VALUES (?)", &insert), S_OK);
    // Still prepared when Close is called and destroyed only at the end of the block, after the
    // connection has been reopened. Its late destruction must not disturb the new session.
    db::PreparedStatement closedFirst;
    ASSERT_EQ(c.Prepare("DELETE FROM [t]", &closedFirst), S_OK);
    c.Close();
    EXPECT_FALSE(insert.IsPrepared());
    EXPECT_EQ(insert.Execute({std::int64_t{1}}), db::DB_E_NOTCONNECTED);
    // Reopening does not revive old statements, so the same object is prepared again. Only the 2
    // is found below, as the run with 1 was refused while the connection was closed.
    ASSERT_EQ(c.OpenFile(testing_support::TempRoot() / "prepared.mdb"), S_OK);
    ASSERT_EQ(c.Prepare("INSERT INTO [t] (v) VALUES (?)", &insert), S_OK);
    EXPECT_EQ(insert.Execute({std::int64_t{2}}), S_OK);
    EXPECT_EQ(Column(c, "SELECT v FROM [t]"), std::vector<std::string>{"2"});
  }
  // The connection is gone before the statement.
  EXPECT_EQ(insert.Execute({std::int64_t{3}}), db::DB_E_NOTCONNECTED);
}
