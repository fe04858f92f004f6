#pragma once
// Reads the data-source entries of the ODBC ini files directly. The driver manager and the
// installer library cache what they read for a while inside each process, so a data source that
// was just removed or pointed at another file would still open the old one through them.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace db {

std::filesystem::path SystemIniFile();  // $ODBCSYSINI/odbc.ini, or the built-in folder's
std::filesystem::path UserIniFile();    // $ODBCINI, or ~/.odbc.ini

// The entry's keys (upper case) and values, the user's entry first as the driver manager does.
std::optional<std::map<std::string, std::string>> ReadDataSource(const std::string& dsn);
std::optional<std::map<std::string, std::string>> ReadDataSource(const std::filesystem::path& file,
                                                                 const std::string& dsn);

}  // namespace db
