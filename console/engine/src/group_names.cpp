/*
 * Recognises group table names by their leading asterisk and digits, as in "*12 Sales".
 */
#include "console/group_names.h"

#include <cctype>

BOOL IsGroupTableName(const std::string& name) {
  if (name.empty() || name[0] != '*') return FALSE;
  for (std::size_t i = 1; i < name.size(); ++i) {
    const char c = name[i];
    // A separator ends the check only from index 2, so "* Sales" fails for want of a digit.
    if (i >= 2 && (c == ' ' || c == '*' || c == '#')) return TRUE;
    if (!std::isdigit(static_cast<unsigned char>(c))) return FALSE;
  }
  return TRUE;
}
