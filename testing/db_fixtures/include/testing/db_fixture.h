#pragma once
// Databases for the tests: real SQLite files in the test's own root, reached through unixODBC.
#include <filesystem>
#include <string>

#include "db/connection.h"

namespace db_test {

// A new empty database file in the test root, in place of any earlier file of that name.
std::filesystem::path NewDatabase(const std::string& name);

// Opens a new database into connection, failing the test when it does not open.
void OpenNewDatabase(db::Connection& connection, const std::string& name);

// The data sources that `odbcinst -q -s` lists, as its output.
std::string ListedDataSources();

}  // namespace db_test
