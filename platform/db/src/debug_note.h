#pragma once
// Debugger output for the database layer. The ODBC headers and the Windows core both define the
// Windows type names, so files that include ODBC reach the debug sink through this one.
#include <string>

namespace db {

void DebugNote(const std::string& text);

}  // namespace db
