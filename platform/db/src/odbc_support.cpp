/*
 * Creates the ODBC environment on first use and turns a handle's diagnostic records into one line
 * of text.
 */
#include "odbc_support.h"

namespace db {

SQLHENV Environment() {
  // Initialised once, even with several threads calling; a failed attempt is kept too and not
  // retried.
  static const SQLHENV environment = [] {
    SQLHENV handle = SQL_NULL_HENV;
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle)))
      return SQLHENV{SQL_NULL_HENV};
    SQLSetEnvAttr(handle, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    return SQLHENV{handle};
  }();
  return environment;
}

std::string Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
  std::string text;
  // Records are numbered from 1, and the first number without a record ends the loop.
  for (SQLSMALLINT record = 1;; ++record) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[1024] = {};
    SQLSMALLINT length = 0;
    if (!Succeeded(SQLGetDiagRec(handleType, handle, record, state, &native, message,
                                 sizeof message, &length)))
      break;
    if (!text.empty()) text += "; ";
    text += reinterpret_cast<const char*>(state);
    text += ": ";
    text += reinterpret_cast<const char*>(message);
  }
  return text;
}

}  // namespace db
