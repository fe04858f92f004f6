/*
 * Checks the database session against real files: registering and opening data sources, running
 * statements, reading rows in batches, and listing, renaming and dropping tables. A data source
 * name must be registered for a file before a session can open it, and SessionTest does both for a
 * new file, then creates the tables a test needs. The kind given to a session decides which tables
 * its listing hides. Failures are checked along with what they leave behind, such as an unchanged
 * table list or a cleared result.
 */
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "console/db_session.h"
#include "db/connection.h"
#include "db/jet_sql.h"
#include "testing/db_fixture.h"
#include "testing/temp_root.h"
#include "win/paths.h"
#include "win/registry.h"

namespace {

// The brackets make this match a whole section name, so a source whose name merely contains dsn
// doesn't count.
bool Listed(const std::string& dsn) {
  return db_test::ListedDataSources().find("[" + dsn + "]") != std::string::npos;
}

std::string NewDatabaseFile(const std::string& name) { return db_test::NewDatabase(name).string(); }

// Fetches in batches of 2, so a result of three or more rows also crosses a batch boundary. A
// failed query is reported with its text and returns whatever rows were read.
std::vector<std::string> Texts(CDBSession& s, const std::string& sql, std::size_t width = 50) {
  std::vector<std::string> texts;
  EXPECT_EQ(s.Select(sql, 2, [&](const CDBRow& row) { texts.push_back(row.Text(0, width)); }), 0)
      << sql << ": " << s.LastError();
  return texts;
}

class SessionTest : public ::testing::Test {
 protected:
  // Registers the same source name again for a new file each time. The counter keeps file names
  // apart, so a test that calls this twice gets an empty second database.
  void OpenAs(BYTE kind) {
    m_session = std::make_unique<CDBSession>(kind);
    ASSERT_TRUE(CDBSession::AddDSN(NewDatabaseFile("session" + std::to_string(++m_files) + ".mdb"),
                                   "Test Session"));
    ASSERT_EQ(m_session->Open("Test Session"), DBOPEN_OK) << m_session->LastError();
  }
  void Run(const std::string& sql) {
    ASSERT_EQ(m_session->Execute(sql), S_OK) << sql << ": " << m_session->LastError();
  }
  // Starts the list with a marker to prove that ListTables appends. Had it cleared the list,
  // pop_front would take off the first real table and the caller's comparison would fail.
  std::list<std::string> Tables() {
    std::list<std::string> names{"kept"};
    EXPECT_EQ(m_session->ListTables(names), 0);
    names.pop_front();
    return names;
  }
  std::unique_ptr<CDBSession> m_session;
  int m_files = 0;
};

TEST(DBSession, ConsoleDataSourcesAreAddedAndRemoved) {
  for (const DBSourceInfo& source : DB_SOURCES) {
    CDBSession session(source.kind);
    ASSERT_TRUE(CDBSession::AddDSN(NewDatabaseFile(source.defaultFile), source.dataSource))
        << source.dataSource;
    EXPECT_EQ(session.Open(source.dataSource), DBOPEN_OK) << session.LastError();
    EXPECT_TRUE(session.IsOpen());
  }
  for (const DBSourceInfo& source : DB_SOURCES) {
    EXPECT_TRUE(Listed(source.dataSource)) << db_test::ListedDataSources();
  }
  for (const DBSourceInfo& source : DB_SOURCES) {
    // The call log source is left registered on purpose, to show that removing the other three
    // does not touch it.
    if (source.kind != DBSESSION_CALLLOG) {
      EXPECT_TRUE(CDBSession::RemoveDSN(source.dataSource));
    }
  }
  EXPECT_FALSE(Listed("OrlenDesk Config"));
  EXPECT_FALSE(Listed("OrlenDesk BLF"));
  EXPECT_FALSE(Listed("OrlenDesk Phone Book"));
  EXPECT_TRUE(Listed("OrlenDesk Call Log"));
}

TEST(DBSession, OpenAndAddFailures) {
  EXPECT_FALSE(CDBSession::AddDSN("", "OrlenDesk Config"));
  EXPECT_FALSE(Listed("OrlenDesk Config"));
  CDBSession session(DBSESSION_CONFIG);
  EXPECT_EQ(session.Open("No Such Source"), DBOPEN_INIT_FAILED);
  // With no open connection, statements report E_FAIL.
  EXPECT_EQ(session.Execute("DELETE FROM CLI"), E_FAIL);
  // Preset to TRUE so that the FALSE below can only come from RowExists, which clears its result
  // even when it fails.
  BOOL exists = TRUE;
  EXPECT_EQ(session.RowExists("SELECT * FROM CLI", &exists), E_FAIL);
  EXPECT_FALSE(exists);
  // A registered source whose file is missing does not open, and no file appears.
  const auto missing = testing_support::TempRoot() / "missing.mdb";
  ASSERT_TRUE(CDBSession::AddDSN(missing.string(), "OrlenDesk BLF"));
  EXPECT_EQ(session.Open("OrlenDesk BLF"), DBOPEN_INIT_FAILED);
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(DBSession, DatabasePathsComeFromTheRegistry) {
  // With nothing in the registry the path is empty. The later check on the config kind shows that
  // a path stored for one kind isn't returned for another.
  EXPECT_EQ(ReadDBPath(DBSESSION_BLF), "");
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE,
                                  "SOFTWARE\\Korvane Electronics\\Orlen Desk\\BLF", "DBPath",
                                  "/data/BLF.mdb"));
  EXPECT_EQ(ReadDBPath(DBSESSION_BLF), "/data/BLF.mdb");
  EXPECT_EQ(ReadDBPath(DBSESSION_CONFIG), "");
  EXPECT_EQ(DefaultDBPath(DBSESSION_PHONEBOOK), win::DataFolder() / "Pbook.mdb");
}

TEST_F(SessionTest, QuotedNameIsStoredAndFound) {
  OpenAs(DBSESSION_PHONEBOOK);
  Run("CREATE TABLE [Contacts] ([name] TEXT(50), company TEXT(50))");
  // QuoteText has to double the apostrophe, giving 'O''Brien', or the literal would end after the
  // O. The company gets spaces on both sides for the trimming checks below.
  Run("INSERT INTO [Contacts] ([name], company) VALUES (" + db::QuoteText("O'Brien") +
      ", '  Acme  ')");
  // The lower-case literal still finds the row, so text comparison ignores case, while the stored
  // spelling comes back unchanged.
  EXPECT_EQ(Texts(*m_session, "SELECT [name] FROM [Contacts] WHERE [name] = 'o''brien'"),
            std::vector<std::string>{"O'Brien"});
  EXPECT_EQ(Texts(*m_session, "SELECT company FROM [Contacts]"), std::vector<std::string>{"Acme"});
  // The width applies before trimming: the first 4 characters of the stored text are two spaces
  // and "Ac", which leaves "Ac".
  EXPECT_EQ(Texts(*m_session, "SELECT company FROM [Contacts]", 4), std::vector<std::string>{"Ac"});
  BOOL exists = FALSE;
  // A bound parameter needs no doubled apostrophe. The pattern matches the 'B in O'Brien, again
  // regardless of case.
  EXPECT_EQ(m_session->RowExists("SELECT * FROM [Contacts] WHERE [name] LIKE ?",
                                 {std::string("%'b%")}, &exists),
            S_OK);
  EXPECT_TRUE(exists);
  // Finding no row is a success with exists set to FALSE, whereas a missing table, checked next,
  // is a failure.
  EXPECT_EQ(m_session->RowExists("SELECT * FROM [Contacts] WHERE [name] = 'OBrien'", &exists),
            S_OK);
  EXPECT_FALSE(exists);
  EXPECT_TRUE(FAILED(m_session->RowExists("SELECT * FROM [Nowhere]", &exists)));
}

TEST_F(SessionTest, TooLongValueIsRefusedLikeJet) {
  OpenAs(DBSESSION_CALLLOG);
  Run("CREATE TABLE [Log] (startTime DATETIME, telNo TEXT(20), isInbound YESNO, talkTime LONG)");
  // telNo is TEXT(20), so this value of 20 characters just fits. The next insert has 21 and must
  // be refused whole, not cut short.
  const std::string ok =
      "INSERT INTO [Log] (startTime, telNo, isInbound, talkTime) VALUES (#2024-Mar-05 14:03:09#, "
      "'" +
      std::string(20, '1') + "', TRUE, 3)";
  Run(ok);
  EXPECT_EQ(m_session->Execute("INSERT INTO [Log] (telNo) VALUES ('" + std::string(21, '1') + "')"),
            db::DB_E_INTEGRITYVIOLATION);
  std::vector<std::string> rows;
  // The literal #3/5/2024# is month first, 5 March. Read as 3 May it would lie after the stored
  // row and the result would be empty. The row also shows that a true YESNO reads as byte 1.
  EXPECT_EQ(m_session->Select(
                "SELECT startTime, isInbound, talkTime FROM [Log] WHERE startTime >= #3/5/2024#", 2,
                [&](const CDBRow& row) {
                  rows.push_back(row.Text(0, 50) + "|" + std::to_string(row.Byte(1)) + "|" +
                                 std::to_string(row.Long(2)));
                }),
            0);
  EXPECT_EQ(rows, std::vector<std::string>{"2024-03-05 14:03:09|1|3"});
}

TEST_F(SessionTest, DeleteReportsRowsAffected) {
  OpenAs(DBSESSION_BLF);
  Run("CREATE TABLE [*speed] (tel TEXT(50), spdtype BYTE)");
  // The remainder gives types 0, 1, 0, 1, so the delete for type 1 hits two rows.
  for (int i = 0; i < 4; ++i)
    Run("INSERT INTO [*speed] (tel, spdtype) VALUES ('" + std::to_string(i) + "', " +
        std::to_string(i % 2) + ")");
  LONG rows = -1;
  EXPECT_EQ(m_session->Execute("DELETE FROM [*speed] WHERE spdtype = 1", &rows), S_OK);
  EXPECT_EQ(rows, 2);
  // Matching nothing is still S_OK, with the count overwritten by 0.
  EXPECT_EQ(m_session->Execute("DELETE FROM [*speed] WHERE tel = '9'", &rows), S_OK);
  EXPECT_EQ(rows, 0);
}

TEST_F(SessionTest, SelectInBatchesReturnsEveryRowOnce) {
  OpenAs(DBSESSION_BLF);
  Run("CREATE TABLE [*total] (tel TEXT(50), devtype BYTE)");
  {
    // Groups the 2501 inserts into one commit instead of one for each row. The block ends the
    // transaction object before the rows are read.
    db::Transaction t(m_session->Connection());
    for (int i = 0; i < 2501; ++i)
      Run("INSERT INTO [*total] (tel, devtype) VALUES ('" + std::to_string(i) + "', 1)");
    ASSERT_EQ(t.Commit(), S_OK);
  }
  // 2501 rows in batches of 1000 make two full batches and one of 501, so the boundaries and a
  // partial last batch are both covered. A skipped row leaves a 0 and a repeated one a 2, and
  // either lowers the count of ones.
  std::vector<int> seen(2501, 0);
  EXPECT_EQ(m_session->Select("SELECT tel FROM [*total]", 1000,
                              [&](const CDBRow& row) { ++seen.at(std::stoi(row.Text(0, 50))); }),
            0);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 2501);
  // The two failures have different codes: a misspelled keyword fails on execution, while an
  // unclosed quote is reported as bad text.
  EXPECT_EQ(m_session->Select("SELEC tel", 10, [](const CDBRow&) {}), DBSELECT_EXECUTE_FAILED);
  EXPECT_EQ(m_session->Select("SELECT 'open", 10, [](const CDBRow&) {}), DBSELECT_BAD_TEXT);
}

TEST_F(SessionTest, RenameRefusesAnExistingTargetAndLosesNothing) {
  OpenAs(DBSESSION_BLF);
  Run("CREATE TABLE [Group A] (tel TEXT(50), [type] BYTE)");
  Run("INSERT INTO [Group A] (tel, [type]) VALUES ('100', 0)");
  Run("CREATE TABLE [Group B] (tel TEXT(50), [type] BYTE)");
  Run("INSERT INTO [Group B] (tel, [type]) VALUES ('200', 1)");
  // The target differs from the existing Group B in case alone and must still be refused. Both
  // tables keep their own row, so neither was overwritten or merged.
  EXPECT_EQ(m_session->RenameTable("Group A", "group b"), E_FAIL);
  EXPECT_EQ(Texts(*m_session, "SELECT tel FROM [Group A]"), std::vector<std::string>{"100"});
  EXPECT_EQ(Texts(*m_session, "SELECT tel FROM [Group B]"), std::vector<std::string>{"200"});

  EXPECT_EQ(m_session->RenameTable("Group A", "Group C"), S_OK) << m_session->LastError();
  EXPECT_EQ(Texts(*m_session, "SELECT tel FROM [group c] WHERE [type] = 0"),
            std::vector<std::string>{"100"});
  EXPECT_EQ(Tables(), (std::list<std::string>{"Group B", "Group C"}));
  // The copy keeps the column rules.
  EXPECT_EQ(
      m_session->Execute("INSERT INTO [Group C] (tel) VALUES ('" + std::string(51, '1') + "')"),
      db::DB_E_INTEGRITYVIOLATION);

  // A failed copy leaves the old table and no half-made new one.
  EXPECT_TRUE(FAILED(m_session->RenameTable("No Such Group", "Group D")));
  EXPECT_EQ(Tables(), (std::list<std::string>{"Group B", "Group C"}));
  // A closing bracket is refused in either name, new or old, and the table list stays as it was.
  EXPECT_EQ(m_session->RenameTable("Group B", "Bad]Name"), E_INVALIDARG);
  EXPECT_EQ(m_session->RenameTable("Bad]Name", "Group E"), E_INVALIDARG);
  EXPECT_EQ(Tables(), (std::list<std::string>{"Group B", "Group C"}));
}

TEST_F(SessionTest, DropTableRefusesABracketInTheName) {
  OpenAs(DBSESSION_BLF);
  Run("CREATE TABLE [x] (tel TEXT(50))");
  // Inside brackets this name would end at its own "]" and the rest would run as a second
  // statement. It is refused before anything is dropped, so table x is still listed.
  EXPECT_EQ(m_session->DropTable("x]; DROP TABLE [x"), E_INVALIDARG);
  EXPECT_EQ(Tables(), std::list<std::string>{"x"});
  // A missing table and an empty name both count as success, so a caller may drop without checking
  // first. The drop of "X" then removes x, as names ignore case.
  EXPECT_EQ(m_session->DropTable("not there"), 0);
  EXPECT_EQ(m_session->DropTable(""), 0);
  EXPECT_EQ(m_session->DropTable("X"), 0);
  EXPECT_EQ(Tables(), std::list<std::string>{});
}

TEST_F(SessionTest, BlfListHidesStationGroupTables) {
  OpenAs(DBSESSION_BLF);
  for (const char* table :
       {"*total", "*Outgoing", "*", "*123", "*12 Sales", "*7#", "*1a", "^Ext", "Friends"})
    Run(std::string("CREATE TABLE [") + table + "] (tel TEXT(50))");
  // A star alone or followed by a number is hidden, also with " Sales" or "#" after the digits,
  // but "*1a" stays because a letter follows directly. The expected order is alphabetical without
  // regard to case, not the order of creation.
  EXPECT_EQ(Tables(), (std::list<std::string>{"*1a", "*Outgoing", "*total", "^Ext", "Friends"}));
}

TEST_F(SessionTest, PhoneBookListHidesPrivateTables) {
  OpenAs(DBSESSION_PHONEBOOK);
  for (const char* table : {"__findresults", "__PRIVATE", "__Accounts", "__Privates", "Staff"})
    Run(std::string("CREATE TABLE [") + table + "] (tel TEXT(50))");
  // The hidden names are matched whole: "__PRIVATE" disappears while "__Privates", one letter
  // longer, is listed.
  EXPECT_EQ(Tables(), (std::list<std::string>{"__Privates", "Staff"}));
}

TEST_F(SessionTest, PhoneBookListStopsAt150Tables) {
  OpenAs(DBSESSION_PHONEBOOK);
  {
    db::Transaction t(m_session->Connection());
    // One table more than the limit, so the 151st shows that the listing stops without an error.
    for (int i = 0; i < 151; ++i)
      Run("CREATE TABLE [t" + std::to_string(1000 + i) + "] (tel TEXT(20))");
    ASSERT_EQ(t.Commit(), S_OK);
  }
  EXPECT_EQ(Tables().size(), 150u);
}

// A table exists in both databases, so the empty list comes from the session's kind and not from
// an empty file.
TEST_F(SessionTest, ConfigAndCallLogListNothing) {
  for (BYTE kind : {DBSESSION_CONFIG, DBSESSION_CALLLOG}) {
    OpenAs(kind);
    Run("CREATE TABLE [CLI] (info TEXT(14))");
    EXPECT_EQ(Tables(), std::list<std::string>{});
    m_session.reset();
  }
}

}  // namespace
