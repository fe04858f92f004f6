/*
 * Registers ODBC data sources with SQLConfigDataSource, opens them by name through db::Connection
 * and removes them again. Results are checked from two sides: the entry in the ini file and
 * whether an open succeeds. The attribute lists come from the Attributes helper. The tests work on
 * ini files found through environment variables, and these belong to the whole process, so a
 * change made by one test can reach code that runs after it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/installer.h"
#include "testing/db_fixture.h"
#include "testing/temp_root.h"
#include "win/debug.h"

namespace {

// Builds the list format of the ODBC installer: each entry ends with a NUL and an empty entry ends
// the list, so "A" and "f" give DSN=A, NUL, DBQ=f, NUL, NUL. The NULs are added as characters
// because appending the literal "\0" would add nothing. An empty file leaves DBQ out, which is how
// a removal names its source.
std::string Attributes(const std::string& dsn, const std::string& file) {
  std::string list = "DSN=" + dsn;
  list += '\0';
  if (!file.empty()) {
    list += "DBQ=" + file;
    list += '\0';
  }
  list += '\0';
  return list;
}

TEST(DataSource, AccessDriverDataSourceIsAddedOpenedAndRemoved) {
  // Nothing below can work without the SQLite driver, so the test stops here if it is not found.
  ASSERT_FALSE(db::SqliteDriverPath().empty());
  const auto file = db_test::NewDatabase("blf.mdb");
  // The source is registered under the Access driver's name although SQLite does the work. The
  // temporary list lives until the full call has ended, so passing its c_str() is fine.
  ASSERT_TRUE(db::SQLConfigDataSource(nullptr, ODBC_ADD_SYS_DSN, db::kAccessDriverName,
                                      Attributes("Test BLF", file.string()).c_str()));
  EXPECT_NE(db_test::ListedDataSources().find("[Test BLF]"), std::string::npos)
      << db_test::ListedDataSources();
  {
    // The block closes this connection before its data source is removed.
    db::Connection c;
    ASSERT_EQ(c.OpenDataSource("Test BLF"), db::S_OK) << c.LastError();
    EXPECT_EQ(c.Execute("CREATE TABLE [*total] (tel TEXT(50))"), db::S_OK);
  }
  ASSERT_TRUE(db::SQLConfigDataSource(nullptr, ODBC_REMOVE_SYS_DSN, db::kAccessDriverName,
                                      Attributes("Test BLF", "").c_str()));
  EXPECT_EQ(db_test::ListedDataSources().find("[Test BLF]"), std::string::npos);
  // A new connection object, so the failure can come only from the missing entry and not from an
  // earlier state.
  db::Connection c;
  EXPECT_TRUE(db::FAILED(c.OpenDataSource("Test BLF")));
}

TEST(DataSource, DriverIsFoundWhetherOrNotTheSystemRegisteredIt) {
  // Taken before the ini file below is written. The result must be the path of an existing file,
  // not just a library name.
  const std::string unregistered = db::SqliteDriverPath();
  ASSERT_TRUE(std::filesystem::is_regular_file(unregistered)) << unregistered;
  // Debian registers the driver by its bare library name.
  std::ofstream(std::filesystem::path(std::getenv("ODBCSYSINI")) / "odbcinst.ini")
      << "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=libsqlite3odbc.so\n";
  // The temporary stream above has already been destroyed, so the entry is on disk by now. The
  // bare name in it must be resolved to a real file and not handed back as it stands.
  EXPECT_EQ(std::filesystem::path(db::SqliteDriverPath()).filename(), "libsqlite3odbc.so");
  EXPECT_TRUE(std::filesystem::is_regular_file(db::SqliteDriverPath()));
}

// Adding a source does not require its database to exist, but opening it does, and the failed open
// must not create the file.
TEST(DataSource, MissingDatabaseFileDoesNotOpen) {
  const auto file = testing_support::TempRoot() / "gone.mdb";
  ASSERT_TRUE(db::SQLConfigDataSource(nullptr, ODBC_ADD_SYS_DSN, db::kAccessDriverName,
                                      Attributes("Gone", file.string()).c_str()));
  db::Connection c;
  EXPECT_TRUE(db::FAILED(c.OpenDataSource("Gone")));
  EXPECT_FALSE(std::filesystem::exists(file));
  // Removes the entry by name alone, without a driver name or an attribute list.
  EXPECT_TRUE(db::SQLRemoveDSNFromIni("Gone"));
  EXPECT_EQ(db_test::ListedDataSources().find("[Gone]"), std::string::npos);
}

// The same name points first to one file and then to another within one process. An entry
// remembered from the first open would lead to the old file, so both the removal and the new path
// must take effect immediately.
TEST(DataSource, ReaddedSourceOpensItsNewFileAtOnce) {
  const auto first = db_test::NewDatabase("first.mdb");
  const auto second = db_test::NewDatabase("second.mdb");
  {
    // Marks the second file with a table, written by opening the file directly. The table list
    // then tells which of the two files the data source reached.
    db::Connection c;
    ASSERT_EQ(c.OpenFile(second), db::S_OK);
    ASSERT_EQ(c.Execute("CREATE TABLE [only in second] (x LONG)"), db::S_OK);
  }
  // Connects anew on each call, so no open handle can hide a change of the entry.
  const auto tablesVia = [](const std::string& dsn) {
    db::Connection c;
    std::vector<std::string> names;
    EXPECT_EQ(c.OpenDataSource(dsn), db::S_OK) << c.LastError();
    EXPECT_EQ(c.ListTables(&names), db::S_OK);
    return names;
  };
  ASSERT_TRUE(db::SQLConfigDataSource(nullptr, ODBC_ADD_SYS_DSN, db::kAccessDriverName,
                                      Attributes("Moving", first.string()).c_str()));
  EXPECT_EQ(tablesVia("Moving"), std::vector<std::string>{});
  ASSERT_TRUE(db::SQLConfigDataSource(nullptr, ODBC_REMOVE_SYS_DSN, db::kAccessDriverName,
                                      Attributes("Moving", "").c_str()));
  db::Connection removed;
  EXPECT_TRUE(db::FAILED(removed.OpenDataSource("Moving")));
  ASSERT_TRUE(db::SQLConfigDataSource(nullptr, ODBC_ADD_SYS_DSN, db::kAccessDriverName,
                                      Attributes("Moving", second.string()).c_str()));
  EXPECT_EQ(tablesVia("Moving"), std::vector<std::string>{"only in second"});
}

TEST(DataSource, EntriesThatWouldBreakTheIniFileAreRefused) {
  const std::string file = db_test::NewDatabase("x.mdb").string();
  // Each list has one fault: a bracket that would end the section header early, no name, no file,
  // a line break that would start a section of its own, and a name of 40 characters where ODBC
  // allows 32.
  for (const std::string& attributes :
       {Attributes("Bad]Name", file), Attributes("", file), Attributes("Name", ""),
        Attributes("Name", file + "\n[Injected]\nDriver=/tmp/evil.so"),
        Attributes(std::string(40, 'n'), file)})
    EXPECT_FALSE(db::SQLConfigDataSource(nullptr, ODBC_ADD_SYS_DSN, db::kAccessDriverName,
                                         attributes.c_str()))
        << attributes;
  // The refusal must come before anything is written, so no part of the list may show up.
  EXPECT_EQ(db_test::ListedDataSources().find("Injected"), std::string::npos);
  EXPECT_FALSE(db::SQLConfigDataSource(nullptr, ODBC_ADD_SYS_DSN, db::kAccessDriverName, nullptr));
}

}  // namespace

// A normal user cannot write the system odbc.ini; the data source then lives in the user's file,
// where it is found, opened and removed as if it were a system one.
TEST(DataSource, SystemDataSourceFallsBackToTheUserFileWhenTheSystemFileIsNotWritable) {
  const auto systemFolder = testing_support::MakeTempDir("odbc-system");
  std::filesystem::create_directory(systemFolder / "odbc.ini");  // not writable, even for root
  const auto userFile = testing_support::TempRoot() / "user-odbc.ini";
  // Both variables have to be set before the installer call, which finds its files through them.
  // The final 1 replaces a value that is already set.
  setenv("ODBCSYSINI", systemFolder.c_str(), 1);
  setenv("ODBCINI", userFile.c_str(), 1);

  const auto file = db_test::NewDatabase("config.mdb");
  // Created before the call, since the message about the fallback is written during it.
  win::DebugCapture debug;
  ASSERT_TRUE(db::SQLConfigDataSource(nullptr, ODBC_ADD_SYS_DSN, db::kAccessDriverName,
                                      Attributes("Test Config", file.string()).c_str()));
  EXPECT_TRUE(debug.Contains("\"Test Config\" is added for this user")) << debug.Text();
  // Reads the user's file directly, which proves where the entry went and not merely that it can
  // be found.
  std::ifstream user(userFile);
  const std::string text((std::istreambuf_iterator<char>(user)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("[Test Config]"), std::string::npos) << text;
  {
    db::Connection c;
    EXPECT_EQ(c.OpenDataSource("Test Config"), db::S_OK) << c.LastError();
  }
  // The caller still asks for a system source. The removal has to look in the user's file too, or
  // the entry would stay there.
  ASSERT_TRUE(db::SQLConfigDataSource(nullptr, ODBC_REMOVE_SYS_DSN, db::kAccessDriverName,
                                      Attributes("Test Config", "").c_str()));
  // Uses a new stream, because the first one has been read to its end and holds the state from
  // before the removal.
  std::ifstream after(userFile);
  const std::string left((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>());
  EXPECT_EQ(left.find("[Test Config]"), std::string::npos) << left;
}
