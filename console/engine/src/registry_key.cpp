/*
 * Reads a REG_SZ value into a fixed buffer; longer data fails, and another type counts as not
 * found.
 */
#include "registry_key.h"

#include <cstring>

LONG CRegistryKey::ReadText(const char* valueName, std::string* out) const {
  char buffer[ORLEN_MAX_TEXT] = {};
  DWORD type = 0, size = sizeof buffer;
  const LONG result =
      RegQueryValueEx(m_key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  if (result != ERROR_SUCCESS) return result;
  if (type != REG_SZ) return ERROR_FILE_NOT_FOUND;
  // A REG_SZ may be stored without its closing zero, so the length is bounded by the buffer.
  out->assign(buffer, strnlen(buffer, sizeof buffer));
  return ERROR_SUCCESS;
}
