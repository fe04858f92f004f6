#pragma once
// Handles and messages of the ODBC driver manager, shared by the connection and the installer.
#include <sql.h>
#include <sqlext.h>

#include <string>

namespace db {

// The process's one ODBC environment (version 3), or SQL_NULL_HENV when it cannot be made.
SQLHENV Environment();

// The driver's diagnostic records of a handle, joined.
std::string Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

inline bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

}  // namespace db
