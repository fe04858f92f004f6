#pragma once
// Text conversion between UTF-16 (WCHAR), UTF-8 (Linux and Qt) and the ANSI code page, which is
// Windows-1252's Latin-1 range here: characters outside it become '?'.
#include <string>
#include <string_view>

#include "win/types.h"

namespace win {

using wstring16 = std::u16string;

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToAnsi(std::u16string_view text);
std::u16string AnsiToUtf16(std::string_view text);
std::string AnsiToUtf8(std::string_view text);
std::string Utf8ToAnsi(std::string_view text);

// Length of a NUL-terminated UTF-16 text.
std::size_t WcsLen(const WCHAR* text);

}  // namespace win
