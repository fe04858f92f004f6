/*
 * Reads and writes registry values under HKLM for the option pages. COptionValues takes a snapshot
 * of a key's values at construction, and Read copies from it; COptionKey holds an open handle
 * until it is destroyed. A failed open shows only in IsOpen, so Write needs that test first, while
 * WriteAll makes it itself.
 */
#include "windows/options/option_page.h"

#include "console/helpers.h"
#include "win/dialog_codes.h"

COptionValues::COptionValues(const std::string& keyPath)
    : m_bRead(win::RegReadValues(HKEY_LOCAL_MACHINE, keyPath, &m_values) == ERROR_SUCCESS) {}

bool COptionValues::Read(const char* name, DWORD* member) const {
  DWORD value = 0;
  if (!m_values.GetDword(name, &value)) return false;
  *member = value;
  return true;
}

// Text of 50 bytes is accepted and 51 is refused, leaving the member as it was.
bool COptionValues::Read(const char* name, std::string* member) const {
  std::string text;
  if (!m_values.GetString(name, &text)) return false;
  if (text.size() > OPTION_MAX_TEXT) return false;
  *member = text;
  return true;
}

COptionKey::COptionKey(const std::string& keyPath, Mode mode) : m_path(keyPath) {
  HKEY key = nullptr;
  const LONG result =
      mode == CreateMissing
          ? RegCreateKeyEx(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS, nullptr, &key, nullptr)
          : RegOpenKeyEx(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_ALL_ACCESS, &key);
  if (result == ERROR_SUCCESS) m_key = key;
}

COptionKey::~COptionKey() {
  if (m_key) RegCloseKey(m_key);
}

LONG COptionKey::Write(const char* name, DWORD value) const {
  return RegSetValueEx(m_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value);
}

LONG COptionKey::Write(const char* name, const std::string& text) const {
  // REG_SZ data counts the terminating zero, so "123" is written as 4 bytes.
  return RegSetValueEx(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1));
}

void COptionKey::WriteAll(const std::vector<std::pair<const char*, DWORD>>& values,
                          const OptionBoxes& boxes) const {
  std::string failed;
  // A key that did not open fails for each value, so the one box then lists them all.
  for (const auto& [name, value] : values)
    if (!m_key || Write(name, value) != ERROR_SUCCESS) failed += "\n" + m_path + "\\" + name;
  // Which settings were not stored, so that the operator knows what to set again.
  if (!failed.empty()) boxes(OptionBox{0, MB_OK, {}, OPTION_NOT_APPLIED + failed});
}

std::string OrlenKey(const char* name) { return std::string(ORLEN_DESK_KEY) + "\\" + name; }
