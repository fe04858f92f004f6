#include "testing/db_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "testing/temp_root.h"

namespace db_test {

std::filesystem::path NewDatabase(const std::string& name) {
  const std::filesystem::path file = testing_support::TempRoot() / name;
  // The root lasts the whole process: an earlier test's file of that name goes first.
  std::filesystem::remove(file);
  db::Connection connection;
  EXPECT_EQ(connection.OpenFile(file, true), db::S_OK) << connection.LastError();
  // SQLite writes the file with its first table.
  EXPECT_EQ(connection.Execute("CREATE TABLE [__created] (x LONG)"), db::S_OK)
      << connection.LastError();
  EXPECT_EQ(connection.Execute("DROP TABLE [__created]"), db::S_OK) << connection.LastError();
  return file;
}

void OpenNewDatabase(db::Connection& connection, const std::string& name) {
  ASSERT_EQ(connection.OpenFile(NewDatabase(name)), db::S_OK) << connection.LastError();
}

std::string ListedDataSources() {
  std::string output;
  FILE* pipe = popen("odbcinst -q -s 2>&1", "r");
  if (!pipe) return output;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  pclose(pipe);
  return output;
}

}  // namespace db_test
