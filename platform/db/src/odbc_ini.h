#pragma once
// Reads the data-source entries of the ODBC ini files directly. The driver manager and the
// installer library cache what they read for a while inside each process, so a data source that
// was just removed or pointed at another file would still open the old one through them.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace db {

// Where unixODBC keeps system and user data sources, as it tells: $ODBCSYSINI/odbc.ini or its
// built-in folder's; $ODBCINI, or .odbc.ini in the account's home folder (not $HOME's).
std::filesystem::path SystemIniFile();
std::filesystem::path UserIniFile();

// The entry's keys (upper case) and values, the user's entry first as the driver manager does.
std::optional<std::map<std::string, std::string>> ReadDataSource(const std::string& dsn);
std::optional<std::map<std::string, std::string>> ReadDataSource(const std::filesystem::path& file,
                                                                 const std::string& dsn);

}  // namespace db
