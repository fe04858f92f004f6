#pragma once
// The keys and values of one registry root in memory, and their text form. Key paths are
// relative to the root ("Software\\Classes\\x"); the root itself has the empty path and always
// exists. Names are compared without regard to ASCII case and keep the case first written. Each
// key holds only its own name, so a tree costs memory and time in proportion to its text.
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/registry.h"

namespace win::detail {

// Windows' limits, which a file past them is refused for.
inline constexpr std::size_t kMaxKeyNameLength = 255;
inline constexpr std::size_t kMaxKeyDepth = 512;

// ASCII lower case, the form names are compared in.
std::string FoldName(std::string_view name);

// A key path with empty names (doubled, leading or trailing backslashes) dropped. Fails, saying
// why, when a name holds a control character (a section name of the text form cannot carry
// one), is longer than kMaxKeyNameLength, or the path is deeper than kMaxKeyDepth.
std::optional<std::string> CanonicalPath(std::string_view path, std::string* out);

struct RegKeyNode {
  std::string name;  // as first written; empty for the root
  RegValues values;
  std::map<std::string, std::unique_ptr<RegKeyNode>> subKeys;  // by folded name
};

// Where the text form could not be read, and why.
struct ParseProblem {
  std::size_t line = 0;  // 1 for the first line
  std::string what;
};

class RegistryTree {
 public:
  RegistryTree();

  // Loads the text form, stopping at the first line it cannot take.
  std::optional<ParseProblem> Parse(std::string_view text);

  // The text form of the key at under and everything below it. Each section is named
  // namePrefix + the key's path after under (namePrefix ends in '\\' when under is the root).
  std::string Write(std::string_view under, std::string_view namePrefix) const;

  // The key at a canonical path (the root for the empty path), or null. storedPath, when given,
  // gets the path in the case its names were first written.
  const RegKeyNode* FindKey(std::string_view path, std::string* storedPath = nullptr) const;
  RegKeyNode* FindKey(std::string_view path);
  // Creates the key at a canonical path and any missing parent; created tells whether the key
  // itself was new.
  RegKeyNode& CreateKey(std::string_view path, bool* created, std::string* storedPath = nullptr);
  // Names of the direct subkeys, sorted without regard to case.
  std::vector<std::string> SubKeyNames(std::string_view path) const;
  bool HasSubKeys(std::string_view path) const;
  void DeleteTree(std::string_view path);  // the key and all below it; the root keeps itself

 private:
  std::unique_ptr<RegKeyNode> m_root;
};

}  // namespace win::detail
