#pragma once
// The Jet SQL dialect of the system's statements, turned into SQLite's, and the helpers that
// compose statement text safely.
#include <optional>
#include <string>
#include <string_view>

#include "db/value.h"

namespace db {

struct Translation {
  bool ok = false;
  std::string error;  // why the text was refused, when !ok
  std::string sql;    // the statement for SQLite
  // SELECT ... INTO target ...: sql is the SELECT without its INTO clause.
  std::string intoTable;   // target name without brackets; empty for other statements
  std::string copySource;  // set when the statement is exactly SELECT * INTO target FROM source
};

// Rewrites one Jet statement: #date# literals, TRUE/FALSE/YES/NO, double-quoted texts, DELETE *,
// SELECT INTO, and in CREATE TABLE the Jet types (TEXT(n) and CHAR(n) widths enforced, COUNTER,
// BYTE, LONG, DATETIME, YESNO, ...) with text compared without regard to case. Never rewrites
// inside a quoted text or a bracketed name. More than one statement is refused.
Translation TranslateJet(std::string_view jetSql);

// A #...# date literal's inside ("2024-03-05 14:03:09", "2024-Mar-05 14:03:09", "3/5/2024 2:03
// PM").
std::optional<DateTime> ParseJetDate(std::string_view text);

// 'text' with each embedded quote doubled.
std::string QuoteText(std::string_view text);

// A name that may stand between brackets in a statement: not empty, at most 64 characters, no
// ']', no control character, and not one of the engines' own tables ("sqlite_...", "MSys...").
bool IsValidTableName(std::string_view name);

// "[name]", or nullopt when the name is not valid.
std::optional<std::string> QuoteTableName(std::string_view name);

}  // namespace db
