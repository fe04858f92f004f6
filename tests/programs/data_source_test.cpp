// A user data source that unixODBC's own tool adds opens through the system's lookup when HOME
// names another folder than the account's home (sudo -E, containers). The account's home is a
// folder of the test, by nss_wrapper's stand-in for the password database.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "db/installer.h"
#include "process.h"
#include "testing/db_fixture.h"
#include "testing/temp_root.h"

namespace {

using namespace programs_test;

TEST(DataSourceLookup, FindsTheUserDataSourceWhereUnixOdbcWroteItWhateverHomeSays) {
  if (std::string(NSS_WRAPPER_LIBRARY).empty()) GTEST_SKIP() << "libnss-wrapper is not installed";
  const auto account = testing_support::MakeTempDir("account");
  const auto elsewhere = testing_support::MakeTempDir("elsewhere");
  const auto passwd = testing_support::TempRoot() / "passwd";
  const auto group = testing_support::TempRoot() / "group";
  std::ofstream(passwd) << "operator:x:" << getuid() << ":" << getgid()
                        << ":Operator:" << account.string() << ":/bin/sh\n";
  std::ofstream(group) << "operator:x:" << getgid() << ":\n";
  const EnvChanges env = {
      {"ODBCINI", std::nullopt},
      {"HOME", elsewhere.string()},
      {"LD_PRELOAD", NSS_WRAPPER_LIBRARY},
      {"NSS_WRAPPER_PASSWD", passwd.string()},
      {"NSS_WRAPPER_GROUP", group.string()},
      // The sanitizers' runtime would insist on coming first.
      {"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"},
  };

  const auto database = db_test::NewDatabase("config.mdb");
  const auto entry = testing_support::TempRoot() / "entry.ini";
  std::ofstream(entry) << "[OrlenDesk Config]\nDriver=" << db::SqliteDriverPath()
                       << "\nDatabase=" << database.string() << "\n";
  const auto added = RunProgram("/usr/bin/odbcinst", {"-i", "-s", "-h", "-f", entry.string()}, env);
  ASSERT_EQ(added.exitCode, 0) << added.out << added.err;
  ASSERT_NE(ReadFile(account / ".odbc.ini").find("[OrlenDesk Config]"), std::string::npos);
  ASSERT_FALSE(std::filesystem::exists(elsewhere / ".odbc.ini"));

  const auto opened = RunProgram(DSN_OPEN, {"OrlenDesk Config"}, env);
  EXPECT_EQ(opened.exitCode, 0) << opened.err;
}

}  // namespace
