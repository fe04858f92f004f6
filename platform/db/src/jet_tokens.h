#pragma once
// The tokens of a statement, with quoted texts and bracketed names kept whole so that nothing is
// ever rewritten inside them.
#include <string>
#include <string_view>
#include <vector>

namespace db {

enum class TokenKind { Space, Word, Number, Text, Quoted, Bracket, Date, Symbol };

struct Token {
  TokenKind kind;
  std::string text;  // as written, with its quotes, brackets or #s
};

// False with *error set for an unterminated text, name or date.
bool Tokenize(std::string_view sql, std::vector<Token>* tokens, std::string* error);
std::string JoinTokens(const std::vector<Token>& tokens);

// The name a Word, Bracket or Quoted token stands for.
std::string BareName(const Token& token);
std::string Upper(std::string_view text);

}  // namespace db
