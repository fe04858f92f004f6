#pragma once
// A key of HKLM opened for one call and closed again at its end.
#include <string>

#include "console/helpers.h"
#include "win/registry.h"

class CRegistryKey {
 public:
  CRegistryKey(const char* path, REGSAM sam) {
    m_result = RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, sam, &m_key);
  }
  ~CRegistryKey() {
    if (m_result == ERROR_SUCCESS) RegCloseKey(m_key);
  }
  CRegistryKey(const CRegistryKey&) = delete;
  CRegistryKey& operator=(const CRegistryKey&) = delete;

  // The result of opening it.
  LONG Result() const { return m_result; }
  HKEY Get() const { return m_key; }
  // A REG_SZ value as stored, read into a buffer of ORLEN_MAX_TEXT characters.
  LONG ReadText(const char* valueName, std::string* out) const;
  LONG WriteText(const char* valueName, const std::string& text) const {
    return RegSetValueEx(m_key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>(text.size() + 1));
  }

 private:
  HKEY m_key = nullptr;
  LONG m_result;
};
