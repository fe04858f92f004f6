#pragma once
// The ODBC installer calls the system uses. SQLConfigDataSource takes the Access driver's name
// and registers the data source on the SQLite driver that stands in for it; other driver names go
// to the ODBC installer unchanged.
#include <string>

#include "db/result.h"

#ifndef ODBC_ADD_DSN
#define ODBC_ADD_DSN 1
#define ODBC_CONFIG_DSN 2
#define ODBC_REMOVE_DSN 3
#define ODBC_ADD_SYS_DSN 4
#define ODBC_CONFIG_SYS_DSN 5
#define ODBC_REMOVE_SYS_DSN 6
#endif

namespace db {

inline constexpr const char* kAccessDriverName = "Microsoft Access Driver (*.mdb)";

// attributes: "KEY=value" entries, each ended by a NUL, the list ended by a second NUL. For the
// Access driver "DSN" names the data source and "DBQ" the database file. A name with characters
// that ODBC forbids in data-source names, or a value with control characters, is refused.
BOOL SQLConfigDataSource(void* parentWindow, WORD request, const char* driver,
                         const char* attributes);
BOOL SQLRemoveDSNFromIni(const char* dsn);

// The SQLite ODBC driver library, or empty when it is not installed.
std::string SqliteDriverPath();

}  // namespace db
