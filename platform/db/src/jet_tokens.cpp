/*
 * Splits a statement into tokens and puts them back together. Tokenize picks a token's kind from
 * its first character, finds its end and goes on from there, so the token texts laid end to end
 * are the input again, blanks included. JoinTokens returns that text, adding a space only where
 * two tokens would otherwise form a comment opener. BareName and Upper turn a name token into a
 * form that can be compared.
 */
#include "jet_tokens.h"

#include <cctype>

namespace db {

namespace {

// Bytes from 0x80 up count as letters, so a UTF-8 name stays one Word. A $ may continue a word but
// not start one.
bool IsWordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool IsWordPart(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The end of a token that runs to the closing character; quotes may be doubled inside.
std::size_t EndOfEnclosed(std::string_view sql, std::size_t start, char close, bool doubling) {
  // For 'it''s' with doubling, the quote at index 3 is followed by another, so both are skipped;
  // the quote at 6 closes and 7 is returned. Without doubling the first closing character ends the
  // token.
  for (std::size_t i = start + 1; i < sql.size(); ++i) {
    if (sql[i] != close) continue;
    if (doubling && i + 1 < sql.size() && sql[i + 1] == close) {
      ++i;
      continue;
    }
    return i + 1;
  }
  return std::string_view::npos;
}

std::size_t EndOfNumber(std::string_view sql, std::size_t i) {
  while (i < sql.size() && IsDigit(sql[i])) ++i;
  if (i < sql.size() && sql[i] == '.') {
    ++i;
    while (i < sql.size() && IsDigit(sql[i])) ++i;
  }
  if (i < sql.size() && (sql[i] == 'e' || sql[i] == 'E')) {
    // The exponent is taken only when a digit follows it: 1.5e-3 is one number, while in 12em the
    // number ends after 12 and em becomes a Word.
    std::size_t j = i + 1;
    if (j < sql.size() && (sql[j] == '+' || sql[j] == '-')) ++j;
    if (j < sql.size() && IsDigit(sql[j])) {
      i = j;
      while (i < sql.size() && IsDigit(sql[i])) ++i;
    }
  }
  return i;
}

}  // namespace

bool Tokenize(std::string_view sql, std::vector<Token>* tokens, std::string* error) {
  tokens->clear();
  std::size_t i = 0;
  while (i < sql.size()) {
    const unsigned char c = static_cast<unsigned char>(sql[i]);
    // Starting one past i means a token holds at least one character, so the loop always advances
    // and JoinTokens may call front() on its text.
    std::size_t end = i + 1;
    TokenKind kind = TokenKind::Symbol;
    if (std::isspace(c)) {
      kind = TokenKind::Space;
      while (end < sql.size() && std::isspace(static_cast<unsigned char>(sql[end]))) ++end;
    } else if (IsWordStart(c)) {
      kind = TokenKind::Word;
      while (end < sql.size() && IsWordPart(static_cast<unsigned char>(sql[end]))) ++end;
    } else if (IsDigit(sql[i]) || (c == '.' && i + 1 < sql.size() && IsDigit(sql[i + 1]))) {
      kind = TokenKind::Number;
      end = EndOfNumber(sql, i);
    } else if (c == '\'' || c == '"' || c == '[' || c == '#') {
      kind = c == '\''  ? TokenKind::Text
             : c == '"' ? TokenKind::Quoted
             : c == '[' ? TokenKind::Bracket
                        : TokenKind::Date;
      end = EndOfEnclosed(sql, i, c == '[' ? ']' : static_cast<char>(c), c == '\'' || c == '"');
      if (end == std::string_view::npos) {
        *error = c == '['   ? "unterminated bracketed name"
                 : c == '#' ? "unterminated date literal"
                            : "unterminated text";
        // The tokens read before the unterminated one stay in the vector, so the result is usable
        // only after true.
        return false;
      }
    } else if (i + 1 < sql.size()) {
      const std::string_view pair = sql.substr(i, 2);
      // Any other symbol is taken one character at a time, so "--" arrives as two tokens.
      if (pair == "<>" || pair == "<=" || pair == ">=" || pair == "!=" || pair == "||") end = i + 2;
    }
    tokens->push_back({kind, std::string(sql.substr(i, end - i))});
    i = end;
  }
  return true;
}

std::string JoinTokens(const std::vector<Token>& tokens) {
  std::string sql;
  for (const Token& token : tokens) {
    // Jet has no comments: "--" and "/*" are operators there, never the start of a comment.
    if (!sql.empty() && ((sql.back() == '-' && token.text.front() == '-') ||
                         (sql.back() == '/' && token.text.front() == '*')))
      sql += ' ';
    sql += token.text;
  }
  return sql;
}

std::string BareName(const Token& token) {
  if (token.kind == TokenKind::Bracket) return token.text.substr(1, token.text.size() - 2);
  if (token.kind != TokenKind::Quoted) return token.text;
  std::string name;
  // The loop leaves out the outer quotes and skips the second of a doubled pair, so "a""b" gives
  // a"b.
  for (std::size_t i = 1; i + 1 < token.text.size(); ++i) {
    name += token.text[i];
    if (token.text[i] == '"') ++i;
  }
  return name;
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  // The cast keeps bytes above 0x7F from reaching toupper as negative values, for which it is
  // undefined.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

}  // namespace db
