/*
 * Allocates, measures and frees BSTRs. One malloc block holds the length in bytes, the UTF-16 text
 * and a closing zero, and callers get a pointer to the text. Freeing and measuring step back over
 * the prefix through PrefixOf, so they need the exact pointer that the allocation returned.
 */
#include <cstdlib>
#include <cstring>
#include <limits>

#include "com/oleauto.h"
#include "win/text.h"

namespace {

// The length prefix sits right before the text the BSTR points at.
constexpr std::size_t kPrefix = sizeof(DWORD);

DWORD* PrefixOf(BSTR text) {
  return reinterpret_cast<DWORD*>(reinterpret_cast<BYTE*>(text) - kPrefix);
}

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* pch, UINT len) {
  // Keeps prefix, text and closing zero together within a DWORD, so the byte length stored below
  // is never cut short.
  if (len > (std::numeric_limits<DWORD>::max() - kPrefix) / sizeof(OLECHAR) - 1) return nullptr;
  const std::size_t bytes = std::size_t{len} * sizeof(OLECHAR);
  auto* block = static_cast<BYTE*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
  if (!block) return nullptr;
  const DWORD byteLength = static_cast<DWORD>(bytes);
  std::memcpy(block, &byteLength, kPrefix);
  auto* text = reinterpret_cast<BSTR>(block + kPrefix);
  if (pch) std::memcpy(text, pch, bytes);
  text[len] = u'\0';
  return text;
}

BSTR SysAllocString(const OLECHAR* psz) {
  if (!psz) return nullptr;
  return SysAllocStringLen(psz, static_cast<UINT>(win::WcsLen(psz)));
}

void SysFreeString(BSTR bstrString) {
  if (bstrString) std::free(PrefixOf(bstrString));
}

UINT SysStringByteLen(BSTR bstr) {
  if (!bstr) return 0;
  DWORD byteLength = 0;
  std::memcpy(&byteLength, PrefixOf(bstr), kPrefix);
  return byteLength;
}

UINT SysStringLen(BSTR pbstr) { return SysStringByteLen(pbstr) / sizeof(OLECHAR); }

namespace com {

BSTR AllocBstr(std::string_view utf8) {
  const std::u16string text = win::Utf8ToUtf16(utf8);
  return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

std::string BstrToUtf8(BSTR text) {
  // A null BSTR measures 0, so the empty literal only gives the view a valid pointer.
  return win::Utf16ToUtf8(std::u16string_view(text ? text : u"", SysStringLen(text)));
}

}  // namespace com
