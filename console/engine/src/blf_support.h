#pragma once
// Helpers of the BLF data and caller lists. Statements: values are bound, table names bracketed
// after the database layer's check, and each statement can be logged as it would read with its
// values in place. Lines: found by address.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/db_session.h"
#include "db/value.h"

class CTAPILine;
struct LINERECORD;

namespace blf_support {

// before + "[table]" + after; nullopt for a name that cannot stand in a statement.
std::optional<std::string> WithTable(std::string_view before, std::string_view table,
                                     std::string_view after);

// The statement with each "?" replaced by its value, quoted as SQL text would have it.
std::string LogText(std::string_view sql, const db::Params& params);

// Runs it on the session (E_FAIL without one) and logs failures as "<label> <statement>".
HRESULT Execute(CDBSession* session, std::string_view sql, const db::Params& params,
                const char* failureLabel, LONG* rowsAffected = nullptr);

bool IsOpen(const CDBSession* session);

// The first line from the first line index whose address equals tel ignoring case; -1 when none.
int FindLineByAddress(const CTAPILine* tapi, const std::string& tel);
// The text with ASCII letters in lower case, the key of lookups that ignore case.
std::string Lower(std::string text);
// The line record of a valid line index; null for any other.
LINERECORD* LineAt(CTAPILine* tapi, int lineIndex);
// The valid line indexes [first, end) of the line records.
std::pair<int, int> LineRange(const CTAPILine* tapi);

}  // namespace blf_support
