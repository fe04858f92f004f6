/*
 * Turns one statement of Jet SQL into text for SQLite. TranslateJet splits it into tokens,
 * rewrites literals in place, then reshapes the token list by verb: DELETE loses its star, SELECT
 * gives up its INTO clause, and CREATE TABLE gets new column definitions. The tokens are then
 * joined again. The steps share the token vector and a list of indexes of its non-blank tokens,
 * which holds only until tokens are added or removed. A failure leaves an error text in the
 * result, and ok is set as the last step. Date parsing and table-name quoting can also be called
 * on their own.
 */
#include "db/jet_sql.h"

#include <array>
#include <cctype>
#include <charconv>

#include "jet_tokens.h"

namespace db {

namespace {

constexpr std::size_t kMaxTextWidth = 255;  // Jet's widest TEXT column
constexpr std::size_t kMaxNameLength = 64;  // Jet's longest table name

bool IsSymbol(const Token& token, std::string_view text) {
  return token.kind == TokenKind::Symbol && token.text == text;
}

// The keyword must be given in capitals, since only the token is folded. A bracketed or quoted
// token never matches, so a column called [Primary] is not taken for a constraint.
bool IsWord(const Token& token, std::string_view upper) {
  return token.kind == TokenKind::Word && Upper(token.text) == upper;
}

bool IsName(const Token& token) {
  return token.kind == TokenKind::Word || token.kind == TokenKind::Bracket ||
         token.kind == TokenKind::Quoted;
}

// Indexes of the tokens that are not blanks.
std::vector<std::size_t> Significant(const std::vector<Token>& tokens) {
  // Replacing a token in place keeps these indexes valid; erasing or inserting one makes them
  // stale, and they must be built again.
  std::vector<std::size_t> indexes;
  for (std::size_t i = 0; i < tokens.size(); ++i)
    if (tokens[i].kind != TokenKind::Space) indexes.push_back(i);
  return indexes;
}

// ---- dates ----

int MonthFromName(std::string_view name) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
      "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
  const std::string upper = Upper(name);
  if (upper.size() < 3) return 0;
  // Accepts the full name or exactly its first three letters: Mar and March give 3, while Sept
  // gives 0, the value for no match.
  for (std::size_t i = 0; i < kMonths.size(); ++i)
    if (kMonths[i].substr(0, upper.size()) == upper && (upper.size() == 3 || upper == kMonths[i]))
      return static_cast<int>(i) + 1;
  return 0;
}

// At most four digits and no sign, so the value cannot exceed 9999 and the conversion needs no
// overflow check. On failure the target keeps its old value.
bool ToInt(std::string_view text, int* out) {
  if (text.empty() || text.size() > 4) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  std::from_chars(text.data(), text.data() + text.size(), *out);
  return true;
}

// Two-digit years as Jet reads them: 00 to 29 in this century, 30 to 99 in the last.
int FullYear(std::string_view text, int value) {
  // The number of digits decides, not the value: 05 becomes 2005, while 0099 stays 99.
  if (text.size() > 2) return value;
  return value < 30 ? 2000 + value : 1900 + value;
}

// Cuts at any one of the separator characters and drops empty pieces, so repeated blanks do no
// harm. The pieces are views into the text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    // The step past the last character acts as a final separator and closes the last piece.
    if (i < text.size() && separators.find(text[i]) == std::string_view::npos) continue;
    if (i > start) parts.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  return parts;
}

// Needs at least hours and minutes. Without AM or PM no range is checked here; ParseJetDate tests
// the finished value. The target may be partly filled when this fails.
bool ParseTime(std::vector<std::string_view> parts, DateTime* value) {
  // parts: "h:m[:s]" and an optional "AM"/"PM"
  std::string meridiem;
  if (parts.size() == 2) meridiem = Upper(parts[1]);
  if (parts.empty() || parts.size() > 2 ||
      (!meridiem.empty() && meridiem != "AM" && meridiem != "PM"))
    return false;
  const std::vector<std::string_view> fields = Split(parts[0], ":");
  if (fields.size() < 2 || fields.size() > 3 || !ToInt(fields[0], &value->hour) ||
      !ToInt(fields[1], &value->minute) ||
      (fields.size() == 3 && !ToInt(fields[2], &value->second)))
    return false;
  if (!meridiem.empty()) {
    if (value->hour < 1 || value->hour > 12) return false;
    // The remainder turns 12 into 0 before the half day is added: 12 AM gives 0, 12 PM gives 12
    // and 3 PM gives 15.
    value->hour = value->hour % 12 + (meridiem == "PM" ? 12 : 0);
  }
  return true;
}

// Takes exactly three fields, of which at most one may be a month name. Its number is stored in
// the same slot as a typed one, so the order of fields is decided afterwards.
bool ParseDate(const std::vector<std::string_view>& fields, DateTime* value) {
  if (fields.size() != 3) return false;
  int numbers[3] = {0, 0, 0};
  int nameAt = -1;
  for (int i = 0; i < 3; ++i) {
    if (ToInt(fields[i], &numbers[i])) continue;
    if (nameAt >= 0 || (numbers[i] = MonthFromName(fields[i])) == 0) return false;
    nameAt = i;
  }
  // A four-character first field means the year leads; a name in the middle means the day leads.
  // For 05-Mar-2024 the slots hold 5, 3 and 2024, read as day, month and year.
  if (fields[0].size() == 4 || nameAt == 1) {
    // 2024-03-05, 2024-Mar-05, 05-Mar-2024
    const bool yearFirst = fields[0].size() == 4;
    value->year = yearFirst ? numbers[0] : FullYear(fields[2], numbers[2]);
    value->month = numbers[1];
    value->day = yearFirst ? numbers[2] : numbers[0];
    return nameAt < 0 || nameAt == 1;
  }
  if (nameAt == 2) return false;
  // 3/5/2024 and Mar 5 2024: month first
  value->month = numbers[0];
  value->day = numbers[1];
  value->year = FullYear(fields[2], numbers[2]);
  return true;
}

// Strips the one-character delimiter at each end. The temporary string lives until the parse
// returns, so the views made from it stay valid during the call.
std::optional<std::string> TranslateDate(const Token& token) {
  const std::optional<DateTime> value = ParseJetDate(token.text.substr(1, token.text.size() - 2));
  if (!value) return std::nullopt;
  return QuoteText(value->ToText());
}

// ---- CREATE TABLE ----

enum class JetType { Other, Text, Memo, Counter, YesNo };

struct MappedType {
  JetType kind = JetType::Other;
  std::string declared;
  int width = 0;  // Text only
};

// Failure shows only as a non-empty error, which is how TranslateColumn detects it, so the error
// must be empty on entry. TEXT(50) gives VARCHAR(50) with width 50; TEXT alone gets 255.
MappedType MapType(const std::string& upper, const std::vector<std::string>& args,
                   std::string* error) {
  static const std::array<std::string_view, 8> kText = {
      "TEXT", "CHAR", "VARCHAR", "CHARACTER", "NCHAR", "NVARCHAR", "STRING", "ALPHANUMERIC"};
  for (std::string_view name : kText) {
    if (upper != name) continue;
    int width = static_cast<int>(kMaxTextWidth);
    if (!args.empty() &&
        (!ToInt(args[0], &width) || width < 1 || width > static_cast<int>(kMaxTextWidth))) {
      *error = "text width out of range";
      return {};
    }
    return {JetType::Text, "VARCHAR(" + std::to_string(width) + ")", width};
  }
  struct Plain {
    std::string_view jet;
    JetType kind;
    std::string_view declared;
  };
  // The kind tells TranslateColumn which clauses to add. Counter types have no declaration here
  // because TranslateColumn supplies it once the whole definition is read.
  static const std::array<Plain, 31> kPlain = {{
      {"MEMO", JetType::Memo, "TEXT"},           {"LONGTEXT", JetType::Memo, "TEXT"},
      {"LONGCHAR", JetType::Memo, "TEXT"},       {"NOTE", JetType::Memo, "TEXT"},
      {"NTEXT", JetType::Memo, "TEXT"},          {"COUNTER", JetType::Counter, ""},
      {"AUTOINCREMENT", JetType::Counter, ""},   {"IDENTITY", JetType::Counter, ""},
      {"YESNO", JetType::YesNo, "INTEGER"},      {"BIT", JetType::YesNo, "INTEGER"},
      {"LOGICAL", JetType::YesNo, "INTEGER"},    {"BOOLEAN", JetType::YesNo, "INTEGER"},
      {"BYTE", JetType::Other, "TINYINT"},       {"TINYINT", JetType::Other, "TINYINT"},
      {"SHORT", JetType::Other, "SMALLINT"},     {"SMALLINT", JetType::Other, "SMALLINT"},
      {"LONG", JetType::Other, "INTEGER"},       {"INT", JetType::Other, "INTEGER"},
      {"INTEGER", JetType::Other, "INTEGER"},    {"SINGLE", JetType::Other, "REAL"},
      {"REAL", JetType::Other, "REAL"},          {"DOUBLE", JetType::Other, "DOUBLE"},
      {"FLOAT", JetType::Other, "DOUBLE"},       {"CURRENCY", JetType::Other, "NUMERIC"},
      {"MONEY", JetType::Other, "NUMERIC"},      {"DATETIME", JetType::Other, "DATETIME"},
      {"DATE", JetType::Other, "DATETIME"},      {"TIME", JetType::Other, "DATETIME"},
      {"TIMESTAMP", JetType::Other, "DATETIME"}, {"LONGBINARY", JetType::Other, "BLOB"},
      {"OLEOBJECT", JetType::Other, "BLOB"},
  }};
  for (const Plain& plain : kPlain)
    if (upper == plain.jet) return {plain.kind, std::string(plain.declared), 0};
  if (upper == "DECIMAL" || upper == "NUMERIC") {
    std::string declared = "NUMERIC";
    if (!args.empty()) declared += "(" + args[0] + (args.size() > 1 ? "," + args[1] : "") + ")";
    return {JetType::Other, declared, 0};
  }
  if (upper == "BINARY" || upper == "VARBINARY") return {JetType::Other, "BLOB", 0};
  // An unknown type name passes through in capitals with at most two arguments, instead of being
  // refused.
  std::string declared = upper;
  if (!args.empty()) declared += "(" + args[0] + (args.size() > 1 ? "," + args[1] : "") + ")";
  return {JetType::Other, declared, 0};
}

// Joins the words of a column definition with single blanks.
std::string JoinWords(const std::vector<const Token*>& words) {
  std::string text;
  for (const Token* token : words) {
    if (!text.empty() && !IsSymbol(*token, ")") && !IsSymbol(*token, ",") && text.back() != '(')
      text += ' ';
    text += token->text;
  }
  return text;
}

// Reads a name, a type with optional arguments, then the remaining clauses. A table constraint has
// no type, so it is recognised by its first word and copied before those checks.
bool TranslateColumn(const std::vector<Token>& item, std::string* out, std::string* error) {
  std::vector<const Token*> words;
  for (const Token& token : item)
    if (token.kind != TokenKind::Space) words.push_back(&token);
  if (words.empty()) {
    *error = "empty column definition";
    return false;
  }
  static const std::array<std::string_view, 5> kTableConstraints = {"CONSTRAINT", "PRIMARY",
                                                                    "UNIQUE", "FOREIGN", "CHECK"};
  for (std::string_view word : kTableConstraints)
    if (IsWord(*words[0], word)) {
      *out = JoinWords(words);
      return true;
    }
  if (!IsName(*words[0]) || words.size() < 2 || words[1]->kind != TokenKind::Word) {
    *error = "column definition without a type";
    return false;
  }
  // The bracketed form is for use inside the CHECK expression, where a bare name that is also a
  // keyword could be misread.
  const std::string column =
      words[0]->kind == TokenKind::Word ? "[" + words[0]->text + "]" : words[0]->text;
  std::size_t next = 2;
  std::vector<std::string> args;
  // Moves the shared position past an argument list, if there is one. A missing list is a success
  // that adds nothing; running out of words before the closing parenthesis is a failure.
  auto readArgs = [&](std::vector<std::string>* into) {
    if (next >= words.size() || !IsSymbol(*words[next], "(")) return true;
    for (++next; next < words.size() && !IsSymbol(*words[next], ")"); ++next)
      if (!IsSymbol(*words[next], ",")) into->push_back(words[next]->text);
    if (next >= words.size()) return false;
    ++next;
    return true;
  };
  if (!readArgs(&args)) {
    *error = "unbalanced parentheses in a column definition";
    return false;
  }
  MappedType type = MapType(Upper(words[1]->text), args, error);
  if (!error->empty()) return false;

  std::vector<const Token*> rest;
  bool hasDefault = false;
  for (; next < words.size(); ++next) {
    const Token& word = *words[next];
    if (IsWord(word, "WITH") && next + 1 < words.size() &&
        (IsWord(*words[next + 1], "COMPRESSION") || IsWord(*words[next + 1], "COMP"))) {
      ++next;  // Jet's storage hint; SQLite keeps UTF-8 anyway
      continue;
    }
    // The counter word may follow another type, as in LONG IDENTITY(1,1), and then replaces it.
    // The seed is read just to skip it. The step back afterwards offsets the loop's own increment,
    // so the next word is not lost.
    if (IsWord(word, "AUTOINCREMENT") || IsWord(word, "IDENTITY")) {
      type = {JetType::Counter, "", 0};
      ++next;
      std::vector<std::string> seed;
      if (!readArgs(&seed)) {
        *error = "unbalanced parentheses in a column definition";
        return false;
      }
      --next;
      continue;
    }
    hasDefault = hasDefault || IsWord(word, "DEFAULT");
    rest.push_back(&word);
  }
  if (type.kind == JetType::Counter) {
    // The counter is the row id; a PRIMARY KEY of its own would be a second one.
    std::vector<const Token*> kept;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      if (IsWord(*rest[i], "PRIMARY") && i + 1 < rest.size() && IsWord(*rest[i + 1], "KEY")) {
        ++i;
        continue;
      }
      kept.push_back(rest[i]);
    }
    rest = kept;
    // SQLite accepts AUTOINCREMENT only on a column declared exactly INTEGER PRIMARY KEY. It also
    // keeps the ids of deleted rows from being used again.
    type.declared = "INTEGER PRIMARY KEY AUTOINCREMENT";
  }
  std::string text = words[0]->text + " " + type.declared;
  if (!rest.empty()) text += " " + JoinWords(rest);
  switch (type.kind) {
    // SQLite does not enforce the width in VARCHAR(n), so a CHECK does; a null passes it. Name
    // TEXT(50) NOT NULL becomes Name VARCHAR(50) NOT NULL COLLATE NOCASE CHECK(length([Name]) <=
    // 50).
    case JetType::Text:
      text += " COLLATE NOCASE CHECK(length(" + column + ") <= " + std::to_string(type.width) + ")";
      break;
    case JetType::Memo: text += " COLLATE NOCASE"; break;
    case JetType::YesNo:
      // A row inserted without this column then holds 0 instead of null. A default given in the
      // statement is kept.
      if (!hasDefault) text += " DEFAULT 0";
      break;
    default: break;
  }
  *out = text;
  return true;
}

// Rewrites the column list of CREATE TABLE name (...) in place; sig[2] is the table's name.
bool TranslateCreateTable(std::vector<Token>* tokens, const std::vector<std::size_t>& sig,
                          std::string* error) {
  // Position of the table name among the non-blank tokens: 2 after CREATE TABLE, or 5 when IF NOT
  // EXISTS stands between. The list must open right after it.
  std::size_t open = 2;
  if (sig.size() > 5 && IsWord((*tokens)[sig[2]], "IF")) open = 5;  // IF NOT EXISTS name
  ++open;
  if (open >= sig.size() || !IsSymbol((*tokens)[sig[open]], "("))
    return true;  // CREATE TABLE AS, ...
  const std::size_t first = sig[open] + 1;
  std::vector<std::string> columns;
  std::vector<Token> item;
  // The opening parenthesis is already passed. Commas split columns at depth 1 only, so the one in
  // DECIMAL(10,2), at depth 2, stays within its column.
  int depth = 1;
  std::size_t i = first;
  for (; i < tokens->size(); ++i) {
    const Token& token = (*tokens)[i];
    if (IsSymbol(token, "(")) ++depth;
    if (IsSymbol(token, ")") && --depth == 0) break;
    if (depth == 1 && IsSymbol(token, ",")) {
      columns.emplace_back();
      if (!TranslateColumn(item, &columns.back(), error)) return false;
      item.clear();
      continue;
    }
    item.push_back(token);
  }
  if (i == tokens->size()) {
    *error = "unbalanced parentheses";
    return false;
  }
  // The last column ends at the closing parenthesis, not at a comma. A trailing comma leaves an
  // empty item here, which is refused.
  columns.emplace_back();
  if (!TranslateColumn(item, &columns.back(), error)) return false;
  std::string list;
  for (const std::string& column : columns) list += (list.empty() ? "" : ", ") + column;
  tokens->erase(tokens->begin() + static_cast<std::ptrdiff_t>(first),
                tokens->begin() + static_cast<std::ptrdiff_t>(i));
  // The whole list goes in as a single token, so the caller's indexes no longer match the tokens
  // after this.
  tokens->insert(tokens->begin() + static_cast<std::ptrdiff_t>(first),
                 Token{TokenKind::Word, list});
  return true;
}

// SELECT ... INTO target FROM ...: takes the INTO clause out.
void TakeSelectInto(std::vector<Token>* tokens, Translation* result) {
  std::vector<std::size_t> sig = Significant(*tokens);
  int depth = 0;
  // Only words outside parentheses count, and the search ends at the first outer FROM, so a
  // subquery is left alone.
  for (std::size_t s = 1; s + 1 < sig.size(); ++s) {
    const Token& token = (*tokens)[sig[s]];
    if (IsSymbol(token, "(")) ++depth;
    if (IsSymbol(token, ")")) --depth;
    if (depth != 0) continue;
    if (IsWord(token, "FROM")) return;
    if (!IsWord(token, "INTO") || !IsName((*tokens)[sig[s + 1]])) continue;
    result->intoTable = BareName((*tokens)[sig[s + 1]]);
    // Drops the blank before INTO as well.
    const std::size_t from =
        sig[s] > 0 && (*tokens)[sig[s] - 1].kind == TokenKind::Space ? sig[s] - 1 : sig[s];
    tokens->erase(tokens->begin() + static_cast<std::ptrdiff_t>(from),
                  tokens->begin() + static_cast<std::ptrdiff_t>(sig[s + 1] + 1));
    // The erase made the old indexes stale. SELECT * INTO Copy FROM Orders is now SELECT * FROM
    // Orders, four tokens, so copySource becomes Orders. A WHERE clause or a column list leaves it
    // unset.
    sig = Significant(*tokens);
    if (sig.size() == 4 && IsSymbol((*tokens)[sig[1]], "*") && IsWord((*tokens)[sig[2]], "FROM") &&
        IsName((*tokens)[sig[3]]))
      result->copySource = BareName((*tokens)[sig[3]]);
    return;
  }
}

}  // namespace

// The first piece with a colon starts the time, and what precedes it is the date. Mar 5, 2024 3:05
// PM splits into five pieces with the time at index 3. Either half may be missing and then keeps
// the DateTime defaults.
std::optional<DateTime> ParseJetDate(std::string_view text) {
  std::vector<std::string_view> parts = Split(text, " ,");
  if (parts.empty()) return std::nullopt;
  DateTime value;
  std::size_t timeAt = parts.size();
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (parts[i].find(':') != std::string_view::npos) {
      timeAt = i;
      break;
    }
  if (timeAt < parts.size() &&
      !ParseTime(std::vector<std::string_view>(parts.begin() + static_cast<std::ptrdiff_t>(timeAt),
                                               parts.end()),
                 &value))
    return std::nullopt;
  if (timeAt > 0) {
    std::vector<std::string_view> fields;
    // Splitting again makes 3/5/2024, one piece, and Mar 5 2024, three pieces, both arrive as
    // three fields.
    for (std::size_t i = 0; i < timeAt; ++i)
      for (std::string_view field : Split(parts[i], "-/")) fields.push_back(field);
    if (!ParseDate(fields, &value)) return std::nullopt;
  }
  if (!value.IsValid()) return std::nullopt;
  return value;
}

// Doubles each single quote so that it does not end the literal: O'Brien becomes 'O''Brien'.
std::string QuoteText(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

bool IsValidTableName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    // A closing bracket would end the quoted form that QuoteTableName builds.
    if (c == ']' || u < 0x20 || u == 0x7F) return false;
  }
  const std::string upper = Upper(name);
  // Names starting with SQLITE_ are reserved by SQLite, and MSYS marks Jet's system tables; both
  // are refused in any letter case.
  return upper.rfind("SQLITE_", 0) != 0 && upper.rfind("MSYS", 0) != 0;
}

std::optional<std::string> QuoteTableName(std::string_view name) {
  if (!IsValidTableName(name)) return std::nullopt;
  return "[" + std::string(name) + "]";
}

Translation TranslateJet(std::string_view jetSql) {
  Translation result;
  std::vector<Token> tokens;
  if (!Tokenize(jetSql, &tokens, &result.error)) return result;

  // One statement only; a closing ';' is allowed.
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (!IsSymbol(tokens[i], ";")) continue;
    for (std::size_t j = i + 1; j < tokens.size(); ++j)
      if (tokens[j].kind != TokenKind::Space) {
        result.error = "characters found after the end of the statement";
        return result;
      }
    // Drops the semicolon and any blanks after it. The indexes are built after this, so none
    // points past the end.
    tokens.resize(i);
    break;
  }
  std::vector<std::size_t> sig = Significant(tokens);
  if (sig.empty()) {
    result.error = "empty statement";
    return result;
  }
  // Tokens are replaced one for one, which keeps the indexes usable for the verb steps below.
  for (std::size_t s = 0; s < sig.size(); ++s) {
    Token& token = tokens[sig[s]];
    if (token.kind == TokenKind::Date) {
      const std::optional<std::string> date = TranslateDate(token);
      if (!date) {
        result.error = "invalid date literal " + token.text;
        return result;
      }
      token = {TokenKind::Text, *date};
    } else if (token.kind == TokenKind::Quoted) {
      // Jet reads double quotes as text, while SQLite would take them for a name first.
      token = {TokenKind::Text, QuoteText(BareName(token))};
    } else if (token.kind == TokenKind::Word) {
      const std::string upper = Upper(token.text);
      // NO is left alone before ACTION, since ON DELETE NO ACTION is a foreign-key rule and not a
      // truth value.
      const bool action = s + 1 < sig.size() && IsWord(tokens[sig[s + 1]], "ACTION");
      if (upper == "TRUE" || upper == "YES") token = {TokenKind::Number, "1"};
      if (upper == "FALSE" || (upper == "NO" && !action)) token = {TokenKind::Number, "0"};
    }
  }
  const std::string verb = Upper(tokens[sig[0]].text);
  // SQLite's DELETE takes no star. One following blank goes with it, so DELETE * FROM t becomes
  // DELETE FROM t.
  if (verb == "DELETE" && sig.size() > 1 && IsSymbol(tokens[sig[1]], "*")) {
    const std::size_t end =
        sig[1] + 1 < tokens.size() && tokens[sig[1] + 1].kind == TokenKind::Space ? sig[1] + 2
                                                                                  : sig[1] + 1;
    tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(sig[1]),
                 tokens.begin() + static_cast<std::ptrdiff_t>(end));
  } else if (verb == "SELECT") {
    TakeSelectInto(&tokens, &result);
  } else if (verb == "CREATE" && sig.size() > 2 && IsWord(tokens[sig[1]], "TABLE")) {
    if (!TranslateCreateTable(&tokens, sig, &result.error)) return result;
  }
  result.sql = JoinTokens(tokens);
  result.ok = true;
  return result;
}

}  // namespace db
