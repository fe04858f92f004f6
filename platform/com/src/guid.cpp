/*
 * Converts GUIDs to and from their braced text form. The com functions work on UTF-8 and hold the
 * format; CLSIDFromString and StringFromGUID2 wrap them for UTF-16 callers.
 */
#include <cctype>
#include <cstdio>

#include "com/objbase.h"
#include "win/text.h"

namespace com {

namespace {

// 32 hex digits, 4 dashes and 2 braces make 38.
constexpr std::size_t kGuidTextLength = 38;  // braces included, no zero

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const int lower = std::tolower(static_cast<unsigned char>(c));
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

// Reads count hex digits at text[at]; false unless all of them are digits.
bool ReadHex(std::string_view text, std::size_t at, std::size_t count, std::uint64_t* value) {
  *value = 0;
  // Each digit shifts the earlier ones up four bits: "1F" gives 1, then 1 * 16 + 15 = 31. The
  // caller has to make sure that at + count stays inside the text.
  for (std::size_t i = 0; i < count; ++i) {
    const int digit = HexValue(text[at + i]);
    if (digit < 0) return false;
    *value = *value << 4 | static_cast<std::uint64_t>(digit);
  }
  return true;
}

}  // namespace

std::string GuidToString(REFGUID guid) {
  char text[kGuidTextLength + 1];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1,
                guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

std::optional<GUID> GuidFromString(std::string_view text) {
  // The exact length is checked first, so the fixed offsets used below are all in range.
  if (text.size() != kGuidTextLength || text.front() != '{' || text.back() != '}') return {};
  for (std::size_t dash : {9, 14, 19, 24})
    if (text[dash] != '-') return {};
  GUID guid{};
  std::uint64_t value = 0;
  if (!ReadHex(text, 1, 8, &value)) return {};
  guid.Data1 = static_cast<DWORD>(value);
  if (!ReadHex(text, 10, 4, &value)) return {};
  guid.Data2 = static_cast<WORD>(value);
  if (!ReadHex(text, 15, 4, &value)) return {};
  guid.Data3 = static_cast<WORD>(value);
  // Offsets of the two-digit pairs. The step from 22 to 25 skips the dash at 24; the other pairs
  // follow each other directly.
  static constexpr std::size_t kByteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (std::size_t i = 0; i < 8; ++i) {
    if (!ReadHex(text, kByteAt[i], 2, &value)) return {};
    guid.Data4[i] = static_cast<BYTE>(value);
  }
  return guid;
}

}  // namespace com

HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid) {
  // A null output is refused before anything is written; after that, each failure leaves GUID_NULL
  // in it.
  if (!pclsid) return E_INVALIDARG;
  *pclsid = GUID_NULL;
  if (!lpsz) return CO_E_CLASSSTRING;
  const std::optional<GUID> guid = com::GuidFromString(win::Utf16ToUtf8(lpsz));
  if (!guid) return CO_E_CLASSSTRING;
  *pclsid = *guid;
  return S_OK;
}

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  const std::u16string text = win::Utf8ToUtf16(com::GuidToString(rguid));
  // The count includes the terminating zero, so a buffer needs 39 characters; a smaller one is
  // left untouched and gives 0.
  if (!lpsz || cchMax < static_cast<int>(text.size()) + 1) return 0;
  text.copy(lpsz, text.size());
  lpsz[text.size()] = u'\0';
  return static_cast<int>(text.size()) + 1;
}
