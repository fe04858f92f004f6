#pragma once
// The keys and values of one registry root in memory, and their text form. Key paths are
// relative to the root ("Software\\Classes\\x"); the root itself has the empty path and always
// exists. Names are compared without regard to ASCII case and keep the case first written.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace win::detail {

struct RegValue {
  std::string name;  // empty for the default value
  DWORD type = 0;
  std::vector<BYTE> data;
};

struct RegKeyData {
  std::string path;              // as first written
  std::vector<RegValue> values;  // in the order they were first set
};

// ASCII lower case, the form names are compared in.
std::string FoldName(std::string_view name);

// A key path with empty names (doubled, leading or trailing backslashes) dropped; false when a
// name holds a control character, which a section name of the text form cannot carry.
bool CanonicalPath(std::string_view path, std::string* out);

class RegistryTree {
 public:
  // Loads the text form. Lines it does not understand are skipped; returns false when there
  // were any, so that a writer can keep the original aside before replacing it.
  bool Parse(std::string_view text);

  // The text form of the key at under and everything below it. Each section is named
  // namePrefix + the key's path after under (namePrefix ends in '\\' when under is the root).
  std::string Write(std::string_view under, std::string_view namePrefix) const;

  bool KeyExists(std::string_view path) const;             // true for the root
  const RegKeyData* FindKey(std::string_view path) const;  // null for the root
  RegKeyData* FindKey(std::string_view path);
  // Creates the key (never the root: path is not empty) and any missing parent; created tells
  // whether the key itself was new.
  RegKeyData& CreateKey(std::string_view path, bool* created);
  // Names of the direct subkeys, sorted without regard to case.
  std::vector<std::string> SubKeyNames(std::string_view path) const;
  bool HasSubKeys(std::string_view path) const;
  void DeleteTree(std::string_view path);  // the key and all below it

  static const RegValue* FindValue(const RegKeyData& key, std::string_view name);
  static void SetValue(RegKeyData& key, RegValue value);
  static bool DeleteValue(RegKeyData& key, std::string_view name);

 private:
  std::map<std::string, RegKeyData> m_keys;  // by folded path; the root is not stored
};

}  // namespace win::detail
