#pragma once
// The work behind Ravelin's exports. The installer and telephony functions are looked up by name
// at run time; the overloads that take them let a caller supply its own.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tapi/tapi.h"

namespace ravelin {

inline constexpr const char* kLogFileName = "_MORVEN.LOG";
inline constexpr const char* kLogSection = "ODBC Remove";
// Values of the log file are read up to this many characters.
inline constexpr std::size_t kMaxLogValueLength = 259;
inline constexpr const char* kProviderFileName = "kestrel.tsp";
inline constexpr const char* kOdbcInstallerLibrary = "libodbcinst.so.2";
inline constexpr const char* kTelephonyLibrary = "libtapi.so";

// UninstInitialize for a given command line (arguments[0] is the program).
int Initialize(const std::vector<std::string>& arguments, HWND hwndOwner);

// The arguments of this process, from /proc/self/cmdline.
std::vector<std::string> ProcessArguments();

// The folder of the library named by the "-c" argument, ending with its '/'. Empty when there is
// no "-c" argument, or when its text names no folder.
std::optional<std::filesystem::path> GetExtensionFolder(const std::vector<std::string>& arguments);
// Everything up to and including the last '/', and the rest.
std::pair<std::string, std::string> SplitPathAtLastSlash(const std::string& path);

// The ODBC installer's removal functions (unixODBC's), and its configuration mode, through which
// a data source is removed from the user's and from the system's odbc.ini.
struct OdbcInstaller {
  BOOL (*SQLRemoveTranslator)(const char* translator, DWORD* usageCount);
  BOOL (*SQLRemoveDriver)(const char* driver, BOOL removeDsn, DWORD* usageCount);
  BOOL (*SQLRemoveDriverManager)(DWORD* usageCount);
  BOOL (*SQLRemoveDSNFromIni)(const char* dsn);
  BOOL (*SQLSetConfigMode)(WORD mode);
};

// Loads the ODBC installer and runs the removals that the log file lists.
void RemoveOdbcEntries(const std::filesystem::path& logFile);
void RemoveOdbcEntries(const std::filesystem::path& logFile, const OdbcInstaller& installer);

struct TelephonyFunctions {
  LONG (*lineGetProviderList)(DWORD apiVersion, LPLINEPROVIDERLIST list);
  LONG (*lineRemoveProvider)(DWORD permanentProviderId, HWND owner);
};

// Removes the first provider whose file name (without its folder) is "kestrel.tsp", in any case.
// 0 when it was removed or is not listed, else the TAPI error.
LONG RemoveTelephonyProvider(HWND hwndOwner);
LONG RemoveTelephonyProvider(HWND hwndOwner, const TelephonyFunctions& telephony);

}  // namespace ravelin
