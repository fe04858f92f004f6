#pragma once
// The readers and writers of Console's registry settings: the Option, System and WinPos values
// by name (console/option_names.h), and the protected station passcode.
#include <string>

#include "console/option_names.h"
#include "win/types.h"

// Registry texts are read into buffers of this many characters, the terminating zero included;
// a longer value reads as missing.
inline constexpr DWORD ORLEN_MAX_TEXT = 260;

DWORD ReadOptionDword(const char* valueName);
// Trimmed of blanks at both ends; empty when missing.
std::string ReadOptionString(const char* valueName);
// The registry's result: 0 when written.
LONG WriteOptionDword(const char* valueName, DWORD value);
DWORD ReadSystemDword(const char* valueName);
LONG WriteSystemDword(const char* valueName, DWORD value);
// "red,green,blue" into rgb: 0 when read and parsed, 1 with rgb untouched otherwise. A number
// outside 0..255 leaves its byte as it was.
int ReadWinPosColour(const char* valueName, BYTE rgb[3]);
LONG WriteWinPosString(const char* valueName, const std::string& text);
// The station passcode, kept in protected form; empty when none is stored or it cannot be
// decoded. Never log it.
std::string ReadStationPassword();
