#pragma once
// Texts as the workbook files hold them.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace excel {

bool IsValidUtf8(std::string_view text);
std::size_t Utf16Length(std::string_view utf8);

// XML character data for a cell text. Characters XML cannot carry are written as _xHHHH_, and a
// literal "_xHHHH_" in the text gets its underscore escaped, so DecodeEscapes gives the text back.
void AppendXmlText(std::string& out, std::string_view text);
std::string DecodeEscapes(std::string_view text);

// The shortest text that reads back as the same double.
std::string FormatNumber(double number);
std::optional<double> ParseNumber(std::string_view text);

// "YYYY-MM-DD", "YYYY-MM-DDTHH:MM:SS" or "HH:MM:SS" as a 1900-system serial number.
std::optional<double> ParseDateSerial(std::string_view text);

}  // namespace excel
