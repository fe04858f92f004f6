#include "odbc_ini.h"

#include <climits>
#include <fstream>

#include "jet_tokens.h"

// The files unixODBC's installer itself reads and writes for system and user data sources
// ($ODBCSYSINI/odbc.ini or its built-in folder's; $ODBCINI, or .odbc.ini in the account's home
// folder, whatever $HOME says). Exported by libodbcinst but declared only in a header that cannot
// be combined with odbcinst.h; the buffer holds a path of the system's length.
extern "C" int _odbcinst_SystemINI(char* fileName, int verify);
extern "C" int _odbcinst_UserINI(char* fileName, int verify);

namespace db {

namespace {

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

std::filesystem::path SystemIniFile() {
  char file[PATH_MAX + 1] = "";
  return _odbcinst_SystemINI(file, 0) ? std::filesystem::path(file) : std::filesystem::path();
}

std::filesystem::path UserIniFile() {
  char file[PATH_MAX + 1] = "";
  return _odbcinst_UserINI(file, 0) ? std::filesystem::path(file) : std::filesystem::path();
}

std::optional<std::map<std::string, std::string>> ReadDataSource(const std::filesystem::path& file,
                                                                 const std::string& dsn) {
  std::ifstream in(file);
  std::optional<std::map<std::string, std::string>> entry;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    line = Trimmed(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      if (entry) break;
      inside = Upper(line.substr(1, line.size() - 2)) == Upper(dsn);
      if (inside) entry.emplace();
      continue;
    }
    const std::size_t equals = line.find('=');
    if (inside && equals != std::string::npos)
      (*entry)[Upper(Trimmed(line.substr(0, equals)))] = Trimmed(line.substr(equals + 1));
  }
  return entry;
}

std::optional<std::map<std::string, std::string>> ReadDataSource(const std::string& dsn) {
  if (auto entry = ReadDataSource(UserIniFile(), dsn)) return entry;
  return ReadDataSource(SystemIniFile(), dsn);
}

}  // namespace db
