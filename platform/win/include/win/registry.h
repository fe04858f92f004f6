#pragma once
// The registry: a typed store of keys and values with the HKLM, HKCU and HKCR roots, key paths as
// on Windows ("SOFTWARE\\Korvane Electronics\\Orlen Desk\\Option"), names compared without regard
// to ASCII case. Each root is one text file; every change is a read-modify-write under a file lock
// with an atomic rename, so several processes can write at once without losing a value.
// HKCR is kept inside HKLM under "Software\\Classes", as on Windows.
// A root whose file is damaged (a line that cannot be read, a key name longer than 255
// characters, a key deeper than 512 levels), or that other users may write, is not used: every
// call on it fails (ERROR_BADDB, ERROR_ACCESS_DENIED), the file is never rewritten, and the
// problem is written to standard error once per process, with the file's name and line.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "win/types.h"

struct RegKey;
using HKEY = RegKey*;

extern const HKEY HKEY_CLASSES_ROOT;
extern const HKEY HKEY_CURRENT_USER;
extern const HKEY HKEY_LOCAL_MACHINE;

using REGSAM = DWORD;
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_BADDB = 1009;        // the root's file is damaged
inline constexpr LONG ERROR_KEY_DELETED = 1018;  // an open handle's key was deleted after opening

// The Win32 calls, narrow (ANSI) forms. REG_SZ data is stored with its terminating zero and
// returned with it; a too-small buffer gives ERROR_MORE_DATA with *cbData set to the size needed.
// A handle names a key path, not a copy: every call sees the store as it is now. A handle opened
// with a sam lacking the right for a call gets ERROR_ACCESS_DENIED (the roots allow everything).
// Subkeys enumerate sorted without regard to case, values in the order first set; a name buffer
// too small for the name and its zero gives ERROR_MORE_DATA. Class names and last-write times are
// not kept. Values cannot be set on HKLM or HKCU themselves, only on their keys. A key name longer
// than 255 characters, or a key more than 512 levels deep, is ERROR_INVALID_PARAMETER.
LONG RegOpenKeyEx(HKEY root, const char* subKey, DWORD options, REGSAM sam, HKEY* result);
LONG RegCreateKeyEx(HKEY root, const char* subKey, DWORD reserved, char* className, DWORD options,
                    REGSAM sam, void* security, HKEY* result, DWORD* disposition);
LONG RegCloseKey(HKEY key);
LONG RegQueryValueEx(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                     DWORD* cbData);
LONG RegSetValueEx(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data,
                   DWORD cbData);
LONG RegDeleteValue(HKEY key, const char* valueName);
LONG RegDeleteKey(HKEY root, const char* subKey);  // the key must have no subkeys
LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* cchName, DWORD* reserved,
                  char* className, DWORD* cchClass, void* lastWriteTime);
LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* cchName, DWORD* reserved, DWORD* type,
                  BYTE* data, DWORD* cbData);

namespace win {

struct RegValue {
  std::string name;  // empty for the default value
  DWORD type = REG_NONE;
  std::vector<BYTE> data;  // REG_SZ data ends in its zero
};

// The values of one key, in the order first set, names compared without regard to ASCII case.
class RegValues {
 public:
  const RegValue* Find(std::string_view name) const;
  void Set(RegValue value);
  bool Remove(std::string_view name);
  const std::vector<RegValue>& All() const { return m_values; }

  // Typed reads are false when the value is missing or of another type.
  bool GetString(std::string_view name, std::string* out) const;
  bool GetDword(std::string_view name, DWORD* out) const;
  void SetString(std::string_view name, const std::string& data);
  void SetDword(std::string_view name, DWORD data);

 private:
  std::vector<RegValue> m_values;
  std::unordered_map<std::string, std::size_t> m_index;  // folded name -> position in m_values
};

// All values of one key from a single read of the store. ERROR_FILE_NOT_FOUND when the key does
// not exist.
LONG RegReadValues(HKEY root, const std::string& key, RegValues* out);

// A read-modify-write of one key's values under the store's file lock, so that no other
// process's change comes between the read and the write. change sees the values as stored now
// (none when the key is missing); when it returns ERROR_SUCCESS what it left is written, creating
// the key. Returns change's result, or the store's error (nothing is changed then). change must
// not call the registry itself: the lock is held while it runs.
LONG RegUpdateValues(HKEY root, const std::string& key,
                     const std::function<LONG(RegValues& values)>& change);

// Convenience reads and writes for the system's own code. A value that is missing or of another
// type reads as nullopt-like false; an empty REG_SZ reads as an empty string (not missing).
bool RegReadString(HKEY root, const std::string& key, const std::string& value, std::string* out);
bool RegReadDword(HKEY root, const std::string& key, const std::string& value, DWORD* out);
bool RegReadBinary(HKEY root, const std::string& key, const std::string& value,
                   std::vector<BYTE>* out);
bool RegWriteString(HKEY root, const std::string& key, const std::string& value,
                    const std::string& data);
bool RegWriteDword(HKEY root, const std::string& key, const std::string& value, DWORD data);
bool RegWriteBinary(HKEY root, const std::string& key, const std::string& value,
                    const std::vector<BYTE>& data);
bool RegKeyExists(HKEY root, const std::string& key);
bool RegDeleteTree(HKEY root, const std::string& key);  // the key with all its subkeys and values

// The key and everything below it as text, sections named from the root
// ("[HKEY_LOCAL_MACHINE\\Software\\...]"), in the form the store files use.
// ERROR_FILE_NOT_FOUND when the key does not exist.
LONG RegExportText(HKEY root, const std::string& key, std::string* out);

}  // namespace win
