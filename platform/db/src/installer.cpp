#include "db/installer.h"

#include <odbcinst.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>
#include <vector>

#include "debug_note.h"
#include "jet_tokens.h"
#include "odbc_ini.h"

namespace db {

namespace {

// The installer's configuration mode is process-wide state.
std::mutex gConfigMode;

constexpr std::size_t kMaxDsnLength = 32;  // ODBC's limit for data-source names

struct ConfigModeScope {
  explicit ConfigModeScope(UWORD mode) : lock(gConfigMode) { ::SQLSetConfigMode(mode); }
  ~ConfigModeScope() { ::SQLSetConfigMode(ODBC_BOTH_DSN); }
  std::lock_guard<std::mutex> lock;
};

bool IsAccessDriver(const char* driver) {
  return driver && Upper(driver) == Upper(kAccessDriverName);
}

// Characters that ODBC does not allow in a data-source name, and control characters, which
// would break the ini file.
bool IsValidDsn(std::string_view dsn) {
  if (dsn.empty() || dsn.size() > kMaxDsnLength) return false;
  for (char c : dsn)
    if (static_cast<unsigned char>(c) < 0x20 ||
        std::string_view("[]{}(),;?*=!@\\").find(c) != std::string_view::npos)
      return false;
  return true;
}

bool HasControlCharacter(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

// "KEY=value\0...\0\0" into its pairs; keys are compared without regard to case.
std::string Attribute(const char* attributes, std::string_view key) {
  for (const char* entry = attributes; entry && *entry;
       entry += std::string_view(entry).size() + 1) {
    const std::string_view pair(entry);
    const std::size_t equals = pair.find('=');
    if (equals != std::string_view::npos && Upper(pair.substr(0, equals)) == Upper(key))
      return std::string(pair.substr(equals + 1));
  }
  return {};
}

UWORD ModeFor(WORD request) {
  return request >= ODBC_ADD_SYS_DSN ? ODBC_SYSTEM_DSN : ODBC_USER_DSN;
}

bool DsnExists(const std::string& dsn, UWORD mode) {
  return ReadDataSource(mode == ODBC_SYSTEM_DSN ? SystemIniFile() : UserIniFile(), dsn).has_value();
}

BOOL RemoveDsn(const std::string& dsn, UWORD mode) {
  if (!IsValidDsn(dsn)) return 0;
  // A system data source that had to be added for the user is removed from there.
  if (mode == ODBC_SYSTEM_DSN && !DsnExists(dsn, ODBC_SYSTEM_DSN) && DsnExists(dsn, ODBC_USER_DSN))
    mode = ODBC_USER_DSN;
  ConfigModeScope scope(mode);
  return ::SQLRemoveDSNFromIni(dsn.c_str());
}

// The installer writes only into an ini file that exists; opening it for appending both creates
// it and tells whether this user may write it.
bool EnsureIniFile(UWORD mode) {
  const std::filesystem::path file = mode == ODBC_SYSTEM_DSN ? SystemIniFile() : UserIniFile();
  if (file.empty()) return false;
  std::ofstream created(file, std::ios::app);
  return created.good();
}

// The system file is only writable by root. A normal user's "system" data source goes to the
// user's file instead, which every lookup (ours and the driver manager's) reads first.
bool EnsureIniFileFor(UWORD& mode, const std::string& dsn) {
  if (EnsureIniFile(mode)) return true;
  if (mode != ODBC_SYSTEM_DSN || !EnsureIniFile(ODBC_USER_DSN)) return false;
  const std::string note = "[db] " + SystemIniFile().string() +
                           " cannot be written; data source \"" + dsn + "\" is added for this user";
  DebugNote(note);
  mode = ODBC_USER_DSN;
  return true;
}

// The driver's own setup routine does not write the entry, so the entry is written directly.
BOOL AddAccessDsn(WORD request, const char* attributes) {
  const std::string dsn = Attribute(attributes, "DSN");
  const std::string file = Attribute(attributes, "DBQ");
  const std::string driver = SqliteDriverPath();
  if (!IsValidDsn(dsn) || file.empty() || HasControlCharacter(file) || driver.empty()) return 0;
  UWORD mode = ModeFor(request);
  if (!EnsureIniFileFor(mode, dsn)) return 0;
  ConfigModeScope scope(mode);
  const bool written =
      ::SQLWriteDSNToIni(dsn.c_str(), driver.c_str()) &&
      ::SQLWritePrivateProfileString(dsn.c_str(), "Description", kAccessDriverName, "odbc.ini") &&
      ::SQLWritePrivateProfileString(dsn.c_str(), "Database", file.c_str(), "odbc.ini") &&
      // Like the Access driver, a missing database file is an error, not a new empty database.
      ::SQLWritePrivateProfileString(dsn.c_str(), "NoCreat", "1", "odbc.ini") &&
      // Waits for a lock held by another program instead of failing at once.
      ::SQLWritePrivateProfileString(dsn.c_str(), "Timeout", "5000", "odbc.ini");
  if (!written) ::SQLRemoveDSNFromIni(dsn.c_str());
  return written;
}

}  // namespace

std::string SqliteDriverPath() {
  std::vector<std::filesystem::path> candidates;
  // The driver as the system registered it comes first; a bare library name is looked up in the
  // usual driver folders.
  std::string registered;
  if (const auto entry =
          ReadDataSource(SystemIniFile().parent_path() / "odbcinst.ini", "SQLite3")) {
    if (const auto driver = entry->find("DRIVER"); driver != entry->end())
      registered = driver->second;
  }
  if (std::filesystem::path(registered).is_absolute()) candidates.emplace_back(registered);
  if (const char* configured = HARBORLINE_SQLITE_ODBC_DRIVER; *configured)
    candidates.emplace_back(configured);
  const std::string library = registered.empty() || std::filesystem::path(registered).is_absolute()
                                  ? std::string("libsqlite3odbc.so")
                                  : std::filesystem::path(registered).filename().string();
  for (const char* folder :
       {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc", "/usr/lib64/odbc",
        "/usr/lib/odbc", "/usr/local/lib/odbc", "/usr/lib64", "/usr/lib"})
    candidates.push_back(std::filesystem::path(folder) / library);
  for (const std::filesystem::path& candidate : candidates) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate.string();
  }
  return {};
}

BOOL SQLConfigDataSource(void* parentWindow, WORD request, const char* driver,
                         const char* attributes) {
  if (!attributes) return 0;
  if (!IsAccessDriver(driver))
    return ::SQLConfigDataSource(static_cast<HWND>(parentWindow), request, driver, attributes);
  switch (request) {
    case ODBC_ADD_DSN:
    case ODBC_ADD_SYS_DSN:
    case ODBC_CONFIG_DSN:
    case ODBC_CONFIG_SYS_DSN: return AddAccessDsn(request, attributes);
    case ODBC_REMOVE_DSN:
    case ODBC_REMOVE_SYS_DSN: return RemoveDsn(Attribute(attributes, "DSN"), ModeFor(request));
    default: return 0;
  }
}

// As in both-modes configuration: the user's data source when there is one, else the system's.
BOOL SQLRemoveDSNFromIni(const char* dsn) {
  if (!dsn || !IsValidDsn(dsn)) return 0;
  return RemoveDsn(dsn, DsnExists(dsn, ODBC_USER_DSN) ? ODBC_USER_DSN : ODBC_SYSTEM_DSN);
}

}  // namespace db
