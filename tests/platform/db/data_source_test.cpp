#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/installer.h"
#include "db_fixture.h"
#include "testing/temp_root.h"

namespace {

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
  ASSERT_FALSE(db::SqliteDriverPath().empty());
  const auto file = db_test::NewDatabase("blf.mdb");
  ASSERT_TRUE(db::SQLConfigDataSource(nullptr, ODBC_ADD_SYS_DSN, db::kAccessDriverName,
                                      Attributes("Test BLF", file.string()).c_str()));
  EXPECT_NE(db_test::ListedDataSources().find("[Test BLF]"), std::string::npos) << db_test::ListedDataSources();
  {
    db::Connection c;
    ASSERT_EQ(c.OpenDataSource("Test BLF"), db::S_OK) << c.LastError();
    EXPECT_EQ(c.Execute("CREATE TABLE [*total] (tel TEXT(50))"), db::S_OK);
  }
  ASSERT_TRUE(db::SQLConfigDataSource(nullptr, ODBC_REMOVE_SYS_DSN, db::kAccessDriverName,
                                      Attributes("Test BLF", "").c_str()));
  EXPECT_EQ(db_test::ListedDataSources().find("[Test BLF]"), std::string::npos);
  db::Connection c;
  EXPECT_TRUE(db::FAILED(c.OpenDataSource("Test BLF")));
}

TEST(DataSource, DriverIsFoundWhetherOrNotTheSystemRegisteredIt) {
  const std::string unregistered = db::SqliteDriverPath();
  ASSERT_TRUE(std::filesystem::is_regular_file(unregistered)) << unregistered;
  // Debian registers the driver by its bare library name.
  std::ofstream(std::filesystem::path(std::getenv("ODBCSYSINI")) / "odbcinst.ini")
      << "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=libsqlite3odbc.so\n";
  EXPECT_EQ(std::filesystem::path(db::SqliteDriverPath()).filename(), "libsqlite3odbc.so");
  EXPECT_TRUE(std::filesystem::is_regular_file(db::SqliteDriverPath()));
}

TEST(DataSource, MissingDatabaseFileDoesNotOpen) {
  const auto file = testing_support::TempRoot() / "gone.mdb";
  ASSERT_TRUE(db::SQLConfigDataSource(nullptr, ODBC_ADD_SYS_DSN, db::kAccessDriverName,
                                      Attributes("Gone", file.string()).c_str()));
  db::Connection c;
  EXPECT_TRUE(db::FAILED(c.OpenDataSource("Gone")));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(db::SQLRemoveDSNFromIni("Gone"));
  EXPECT_EQ(db_test::ListedDataSources().find("[Gone]"), std::string::npos);
}

TEST(DataSource, ReaddedSourceOpensItsNewFileAtOnce) {
  const auto first = db_test::NewDatabase("first.mdb");
  const auto second = db_test::NewDatabase("second.mdb");
  {
    db::Connection c;
    ASSERT_EQ(c.OpenFile(second), db::S_OK);
    ASSERT_EQ(c.Execute("CREATE TABLE [only in second] (x LONG)"), db::S_OK);
  }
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
  ASSERT_TRUE(db::SQLConfigDataSource(nullptr, ODBC_REMOVE_SYS_DSN, db::kAccessDriverName, Attributes("Moving", "").c_str()));
  db::Connection removed;
  EXPECT_TRUE(db::FAILED(removed.OpenDataSource("Moving")));
  ASSERT_TRUE(db::SQLConfigDataSource(nullptr, ODBC_ADD_SYS_DSN, db::kAccessDriverName,
                                      Attributes("Moving", second.string()).c_str()));
  EXPECT_EQ(tablesVia("Moving"), std::vector<std::string>{"only in second"});
}

TEST(DataSource, EntriesThatWouldBreakTheIniFileAreRefused) {
  const std::string file = db_test::NewDatabase("x.mdb").string();
  for (const std::string& attributes :
       {Attributes("Bad]Name", file), Attributes("", file), Attributes("Name", ""),
        Attributes("Name", file + "\n[Injected]\nDriver=/tmp/evil.so"), Attributes(std::string(40, 'n'), file)})
    EXPECT_FALSE(db::SQLConfigDataSource(nullptr, ODBC_ADD_SYS_DSN, db::kAccessDriverName, attributes.c_str()))
        << attributes;
  EXPECT_EQ(db_test::ListedDataSources().find("Injected"), std::string::npos);
  EXPECT_FALSE(db::SQLConfigDataSource(nullptr, ODBC_ADD_SYS_DSN, db::kAccessDriverName, nullptr));
}

}  // namespace
