#include "console/helpers.h"

#include <spawn.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <vector>

#include "child_reaper.h"
#include "console/trace_log.h"
#include "registry_key.h"
#include "tapi/tapi.h"
#include "win/protect.h"
#include "win/registry.h"

extern char** environ;

namespace {

DWORD ReadDword(const char* path, const char* valueName) {
  CRegistryKey key(path, KEY_QUERY_VALUE);
  if (key.Result() != ERROR_SUCCESS) return 0;
  DWORD type = 0, value = 0, size = sizeof value;
  if (RegQueryValueEx(key.Get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(&value),
                      &size) != ERROR_SUCCESS ||
      type != REG_DWORD)
    return 0;
  return value;
}

// The REG_SZ value as stored, or false when the key or value is missing or too long.
bool ReadText(const char* path, const char* valueName, std::string* out) {
  CRegistryKey key(path, KEY_QUERY_VALUE);
  return key.Result() == ERROR_SUCCESS && key.ReadText(valueName, out) == ERROR_SUCCESS;
}

LONG WriteDword(const char* path, const char* valueName, DWORD value) {
  CRegistryKey key(path, KEY_ALL_ACCESS);
  if (key.Result() != ERROR_SUCCESS) return key.Result();
  return RegSetValueEx(key.Get(), valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value);
}

// One colour component: a decimal number of 0..255, else nothing.
bool ParseComponent(const std::string& text, BYTE* out) {
  const std::string number = TrimBlanks(text);
  unsigned value = 0;
  const char* end = number.data() + number.size();
  auto [ptr, ec] = std::from_chars(number.data(), end, value);
  if (ec != std::errc() || ptr != end || number.empty() || value > 255) return false;
  *out = static_cast<BYTE>(value);
  return true;
}

// A digit code as its dial character, or 0 for a code that ends the text.
char DigitChar(unsigned code) {
  if (code <= 9) return static_cast<char>('0' + code);
  if (code == 10) return '*';
  if (code == 11) return '#';
  return 0;
}

}  // namespace

int MessageBoxFromIds(IConsoleUi& ui, IConsoleWindow* owner, UINT textId, UINT type) {
  if (!owner || !owner->HasWindow()) return 0;
  return ui.MessageBox(textId, type);
}

DWORD ReadOptionDword(const char* valueName) { return ReadDword(ORLEN_OPTION_KEY, valueName); }

std::string ReadOptionString(const char* valueName) {
  std::string text;
  return ReadText(ORLEN_OPTION_KEY, valueName, &text) ? TrimBlanks(text) : std::string();
}

LONG WriteOptionDword(const char* valueName, DWORD value) {
  return WriteDword(ORLEN_OPTION_KEY, valueName, value);
}

DWORD ReadSystemDword(const char* valueName) { return ReadDword(ORLEN_SYSTEM_KEY, valueName); }

LONG WriteSystemDword(const char* valueName, DWORD value) {
  return WriteDword(ORLEN_SYSTEM_KEY, valueName, value);
}

int ReadWinPosColour(const char* valueName, BYTE rgb[3]) {
  std::string text;
  if (!ReadText(ORLEN_WINPOS_KEY, valueName, &text)) return 1;
  text = TrimBlanks(text);
  const auto first = text.find(',');
  if (first == std::string::npos) return 1;
  const auto second = text.find(',', first + 1);
  if (second == std::string::npos || second + 1 >= text.size()) return 1;
  ParseComponent(text.substr(0, first), &rgb[0]);
  ParseComponent(text.substr(first + 1, second - first - 1), &rgb[1]);
  ParseComponent(text.substr(second + 1), &rgb[2]);
  return 0;
}

LONG WriteWinPosString(const char* valueName, const std::string& text) {
  CRegistryKey key(ORLEN_WINPOS_KEY, KEY_ALL_ACCESS);
  return key.Result() != ERROR_SUCCESS ? key.Result() : key.WriteText(valueName, text);
}

std::string ReadStationPassword() {
  std::vector<BYTE> blob;
  if (!win::RegReadBinary(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Stn Password", &blob)) return {};
  std::optional<std::string> secret = win::UnprotectSecret(blob);
  if (!secret || secret->size() >= ORLEN_MAX_TEXT) return {};
  return *secret;
}

std::string BcdToDialString(const BYTE* bytes, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    for (unsigned nibble : {unsigned{bytes[i]} >> 4, unsigned{bytes[i]} & 0x0F}) {
      const char c = DigitChar(nibble);
      if (!c) return text;
      text.push_back(c);
    }
  }
  return text;
}

std::string DigitsToString(const BYTE* codes, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const char c = DigitChar(codes[i]);
    if (!c) break;
    text.push_back(c);
  }
  return text;
}

UINT CallStateToTextId(DWORD state, int* icon) {
  struct Row {
    DWORD state;
    UINT textId;
    int icon;
  };
  static constexpr Row kRows[] = {
      {LINECALLSTATE_IDLE, 10259, 0},
      {LINECALLSTATE_OFFERING, 10260, 1},
      {LINECALLSTATE_DIALTONE, 10251, 2},
      {LINECALLSTATE_DIALING, 10252, 2},
      {LINECALLSTATE_RINGBACK, 10253, 3},
      {LINECALLSTATE_CONNECTED, 10254, 4},
      {0x1000100, 10255, 4},
      {LINECALLSTATE_BUSY, 10256, 5},
      {LINECALLSTATE_CONFERENCED, 10262, 6},
      {LINECALLSTATE_ONHOLD, 10257, 7},
      {LINECALLSTATE_ONHOLDPENDCONF, 10261, 7},
      {LINECALLSTATE_ONHOLDPENDTRANSFER, 10258, 7},
      {LINECALLSTATE_DISCONNECTED, 10263, 8},
  };
  for (const Row& row : kRows) {
    if (row.state == state) {
      *icon = row.icon;
      return row.textId;
    }
  }
  *icon = 9;
  return 10264;
}

void CallStateToTextId(IConsoleUi& ui, DWORD state, std::string* text, int* icon) {
  *text = ui.LoadString(CallStateToTextId(state, icon));
}

bool LaunchProgram(const std::string& fileName) {
  std::string folder;
  if (!ReadText(ORLEN_PATH_KEY, "Path", &folder)) return false;
  folder = TrimBlanks(folder);
  if (folder.empty()) return false;
  // Only a program of the install folder itself: no other folder, no way out of it.
  if (fileName.empty() || fileName.find('/') != std::string::npos || fileName == "." ||
      fileName == "..")
    return false;
  const std::string program = (std::filesystem::path(folder) / fileName).string();
  if (program.size() >= ORLEN_MAX_TEXT) return false;

  pid_t pid = 0;
  if (StartProgramIn(folder, program, &pid) != 0) {
    TraceLog("[LaunchProgram] %s not started", program.c_str());
    return false;
  }
  console_detail::ReapWhenEnded(pid);
  return true;
}

int StartProgramIn(const std::string& folder, const std::string& program, pid_t* pid) {
  posix_spawn_file_actions_t actions;
  if (const int error = posix_spawn_file_actions_init(&actions); error != 0) return error;
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // No handle of the caller's goes to the program.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  std::string argv0 = program;
  char* argv[] = {argv0.data(), nullptr};
  const int error = posix_spawn(pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

BOOL IsGroupTableName(const std::string& name) {
  if (name.empty() || name[0] != '*') return FALSE;
  for (std::size_t i = 1; i < name.size(); ++i) {
    const char c = name[i];
    if (i >= 2 && (c == ' ' || c == '*' || c == '#')) return TRUE;
    if (!std::isdigit(static_cast<unsigned char>(c))) return FALSE;
  }
  return TRUE;
}

std::string TrimBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string FormatText(std::string text, std::initializer_list<std::string> args) {
  auto arg = args.begin();
  for (std::size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", at)) {
    const std::string value = arg != args.end() ? *arg++ : std::string();
    text.replace(at, 2, value);
    at += value.size();
  }
  return text;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}
