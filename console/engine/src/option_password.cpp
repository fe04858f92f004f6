/*
 * Keeps the option password in one HKLM value and checks what is typed against it. ReadStored
 * accepts three forms: an argon2 hash, clear text, and a protected binary blob. Matches compares
 * without regard to case in either form, and CheckOptionPassword turns a clear or protected
 * password into a hash once it has been typed correctly.
 */
#include "console/option_password.h"

#include <sodium.h>

#include <optional>
#include <vector>

#include "console/helpers.h"
#include "win/protect.h"
#include "win/registry.h"

namespace {

constexpr const char* kHashPrefix = "$argon2";

// Hashes are made and checked on this lower-case form, so "Secret" and "SECRET" match the same
// hash. Only A to Z change, and both sides must fold alike or stored hashes stop matching.
std::string Folded(const std::string& text) {
  std::string folded = text;
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

// The stored value: a hash, or an earlier installation's password in clear.
struct Stored {
  bool hashed = false;
  std::string text;
};

Stored ReadStored() {
  std::string text;
  if (win::RegReadString(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, OPTION_PASSWORD_VALUE, &text)) {
    if (text.starts_with(kHashPrefix)) return {true, text};
    return {false, TrimBlanks(text)};
  }
  std::vector<BYTE> blob;
  if (win::RegReadBinary(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, OPTION_PASSWORD_VALUE, &blob)) {
    std::optional<std::string> secret = win::UnprotectSecret(blob);
    if (secret) return {false, TrimBlanks(*secret)};
    // Not readable with this machine's key: nothing typed can match it.
    return {true, {}};
  }
  // Neither form present: not hashed and empty, which IsOptionPasswordStored reports as no
  // password.
  return {};
}

bool Matches(const Stored& stored, const std::string& entered) {
  if (!stored.hashed) return EqualNoCase(stored.text, entered);
  // Empty text marked as hashed is the unreadable blob from ReadStored. sodium_init gives 1 when
  // already initialised, so only a negative result is a failure.
  if (stored.text.empty() || sodium_init() < 0) return false;
  std::string folded = Folded(entered);
  const bool match =
      crypto_pwhash_str_verify(stored.text.c_str(), folded.data(), folded.size()) == 0;
  sodium_memzero(folded.data(), folded.size());
  return match;
}

}  // namespace

BOOL IsOptionPasswordStored() {
  const Stored stored = ReadStored();
  // An unreadable blob still counts as a stored password.
  return stored.hashed || !stored.text.empty();
}

BOOL MatchOptionPassword(const std::string& entered) { return Matches(ReadStored(), entered); }

BOOL CheckOptionPassword(const std::string& entered) {
  const Stored stored = ReadStored();
  if (!Matches(stored, entered)) return FALSE;
  // The result is ignored: a failed rewrite must not refuse a correct entry, and the old form
  // stays for the next check.
  if (!stored.hashed && !stored.text.empty()) StoreOptionPassword(stored.text);
  return TRUE;
}

LONG StoreOptionPassword(const std::string& password) {
  HKEY key = nullptr;
  LONG result = RegOpenKeyEx(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, 0, KEY_ALL_ACCESS, &key);
  if (result != ERROR_SUCCESS) return result;
  std::string hash;
  // An empty password is written as empty text and not hashed, since a hash of it would count as a
  // stored password.
  if (!password.empty()) {
    std::string folded = Folded(password);
    char out[crypto_pwhash_STRBYTES];
    const bool made =
        sodium_init() >= 0 &&
        crypto_pwhash_str(out, folded.data(), folded.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) == 0;
    sodium_memzero(folded.data(), folded.size());
    // Without a hash the old value stays untouched.
    if (!made) {
      RegCloseKey(key);
      return ERROR_ACCESS_DENIED;
    }
    hash = out;
  }
  result = RegSetValueEx(key, OPTION_PASSWORD_VALUE, 0, REG_SZ,
                         reinterpret_cast<const BYTE*>(hash.c_str()),
                         static_cast<DWORD>(hash.size() + 1));
  RegCloseKey(key);
  return result;
}
