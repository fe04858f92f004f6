/*
 * Builds two new database files, registers them as data sources and opens the sessions on them,
 * then connects the context to the sessions, line, views and exchange. Tables and sources must
 * exist before the sessions open. SQL from the tests reaches the same files through short-lived
 * connections.
 */
#include "blf_fixture.h"

#include "db/connection.h"
#include "testing/db_fixture.h"

namespace blf_test {

// m_tapi takes addresses inside m_windows, so m_windows has to stay declared before it in the
// class.
BLFTest::BLFTest() : m_tapi(&m_windows.document, m_windows.ui) {
  m_windows.document.m_pTapi = &m_tapi;
  m_blfFile = db_test::NewDatabase("BLF.mdb").string();
  m_configFile = db_test::NewDatabase("Config.mdb").string();
  RunBLF(
      "CREATE TABLE [*total] (tel TEXT(50), name TEXT(50), [note] TEXT(250), devtype BYTE, valid "
      "LONG)");
  RunBLF("CREATE TABLE [*DTDS] (tel TEXT(50), [name] TEXT(50), prg BYTE)");
  RunBLF("CREATE TABLE [*speed] (tel TEXT(50), name TEXT(50), [note] TEXT(250), spdtype BYTE)");
  RunBLF(
      "CREATE TABLE [*Outgoing] (tel CHAR(50) NULL, name CHAR(50) NULL, [note] CHAR(50) NULL, "
      "spdtype BYTE, "
      "tblname CHAR(50) NULL)");
  RunConfig("CREATE TABLE BlockedCid (tel TEXT(50))");
  RunConfig("CREATE TABLE UrgentCid (Tel TEXT(50))");
  RunConfig("CREATE TABLE StnGroup (Tel TEXT(20), [Name] TEXT(50), [Use] YESNO, [Checked] YESNO)");
  RunConfig("CREATE TABLE CLI (info TEXT(20), [name] TEXT(30))");
  EXPECT_TRUE(CDBSession::AddDSN(m_blfFile, "OrlenDesk BLF"));
  EXPECT_TRUE(CDBSession::AddDSN(m_configFile, "OrlenDesk Config"));
  EXPECT_EQ(m_blf.Open("OrlenDesk BLF"), DBOPEN_OK) << m_blf.LastError();
  EXPECT_EQ(m_config.Open("OrlenDesk Config"), DBOPEN_OK) << m_config.LastError();
  // The group and device objects were constructed on m_context before this body ran. They use its
  // pointers when called, so a test can replace or clear one later.
  m_context = {&m_blf, &m_config, &m_tapi, &m_windows.ui, &m_views, &m_exchange};
}

BLFTest::~BLFTest() { m_speedDials.DeleteAll(); }

// A failed assertion leaves only this function; the calling test is marked as failed but goes on.
void BLFTest::Run(const std::string& file, const std::string& sql) {
  db::Connection connection;
  ASSERT_EQ(connection.OpenFile(file), db::S_OK) << connection.LastError();
  ASSERT_EQ(connection.Execute(sql), db::S_OK) << sql << ": " << connection.LastError();
}

// Reads the BLF file only. A failed query also returns an empty list, but it has already failed
// the test.
std::vector<std::string> BLFTest::Column(const std::string& sql) {
  std::vector<std::string> values;
  db::Connection connection;
  EXPECT_EQ(connection.OpenFile(m_blfFile), db::S_OK);
  EXPECT_EQ(connection.Query(sql, {}, {},
                             [&](const db::Row& row) {
                               values.push_back(row.Text(0));
                               return true;
                             }),
            db::S_OK)
      << sql << ": " << connection.LastError();
  return values;
}

// Sets three fields and leaves the others as they were. The end index is one past the last line,
// so five lines give the range 0 to 5.
void BLFTest::SetLines(const std::vector<Line>& lines) {
  m_tapi.m_pLines.resize(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    m_tapi.m_pLines[i].strAddress = lines[i].address;
    m_tapi.m_pLines[i].devType = lines[i].devType;
    m_tapi.m_pLines[i].strLineName = lines[i].name;
  }
  m_tapi.m_nFirstLine = 0;
  m_tapi.m_nLineEnd = static_cast<DWORD>(lines.size());
}

}  // namespace blf_test
