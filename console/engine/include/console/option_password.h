#pragma once
// The option password (Option "Option Password"): kept only as a salted hash and compared as
// one. Passwords compare without regard to ASCII letter case, so the hash is made of the
// lower-cased text. A value left by an earlier installation (the text itself, or its protected
// form) is still accepted and is replaced by the hash once it matched.
#include <string>

#include "win/types.h"

inline constexpr const char* OPTION_PASSWORD_VALUE = "Option Password";

// TRUE when a non-empty password is stored, in whatever form.
BOOL IsOptionPasswordStored();
// TRUE when entered is the stored password; with none stored only the empty text matches.
// Stores nothing.
BOOL MatchOptionPassword(const std::string& entered);
// MatchOptionPassword, and an earlier installation's value that matched is replaced by the hash.
BOOL CheckOptionPassword(const std::string& entered);
// Stores the hash of password (none for an empty one). The registry's result, 0 when written;
// ERROR_ACCESS_DENIED when no hash could be made. The key is opened, never created.
LONG StoreOptionPassword(const std::string& password);
