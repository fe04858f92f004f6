#pragma once
// Small stateless helpers that every part of Console uses: message boxes from string ids, the
// readers and writers of Console's registry settings, exchange digit codes as dial strings, the
// text and icon of a call state, the starter of programs in the install folder and the test for
// station-group table names.
#include <sys/types.h>

#include <initializer_list>
#include <string>

#include "console/console_ui.h"
#include "console/views.h"
#include "win/types.h"

inline constexpr const char* ORLEN_DESK_KEY = "SOFTWARE\\Korvane Electronics\\Orlen Desk";
inline constexpr const char* ORLEN_OPTION_KEY = "SOFTWARE\\Korvane Electronics\\Orlen Desk\\Option";
inline constexpr const char* ORLEN_SYSTEM_KEY = "Software\\Korvane Electronics\\Orlen Desk\\System";
inline constexpr const char* ORLEN_WINPOS_KEY = "Software\\Korvane Electronics\\Orlen Desk\\WinPos";
inline constexpr const char* ORLEN_PATH_KEY = "Software\\Korvane Electronics\\Orlen Desk\\Path";

// Registry texts are read into buffers of this many characters, the terminating zero included;
// a longer value reads as missing.
inline constexpr DWORD ORLEN_MAX_TEXT = 260;

// A message box over owner with the text of textId, captioned with the application title.
// 0, with nothing shown, when owner is not a window (yet).
int MessageBoxFromIds(IConsoleUi& ui, IConsoleWindow* owner, UINT textId, UINT type);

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

// Exchange digit codes: 0..9 the digits, 10 the star, 11 the hash. Packed two to a byte, high
// nibble first; the first other code ends the text.
std::string BcdToDialString(const BYTE* bytes, int count);
std::string DigitsToString(const BYTE* codes, int count);

// The string id and list icon of a call state.
UINT CallStateToTextId(DWORD state, int* icon);
// The same with the text loaded.
void CallStateToTextId(IConsoleUi& ui, DWORD state, std::string* text, int* icon);

// Starts fileName from the install folder (Path "Path") without a shell, in that folder, and
// does not wait for it (it is collected once it ends). Nothing is started without an install folder
// (blanks around it are dropped), for a name that leaves the folder, or for a path past
// ORLEN_MAX_TEXT. True when the program started.
bool LaunchProgram(const std::string& fileName);
// Starts program (a path) without a shell or arguments, in folder, with no descriptor of the
// caller's but the standard three. 0, or the error number.
int StartProgramIn(const std::string& folder, const std::string& program, pid_t* pid);

// A station-group table name: '*', then digits up to the first blank, '*' or '#' (from the
// third character on).
BOOL IsGroupTableName(const std::string& name);

// The text without blanks (spaces and tabs) at either end.
std::string TrimBlanks(const std::string& text);
// The text with each "%s" replaced by the next argument (missing ones by nothing); text from
// outside never acts as a format.
std::string FormatText(std::string text, std::initializer_list<std::string> args);
// Equal without regard to ASCII letter case.
bool EqualNoCase(const std::string& a, const std::string& b);
