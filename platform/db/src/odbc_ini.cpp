#include "odbc_ini.h"

#include <cstdlib>
#include <fstream>

#include "jet_tokens.h"

// unixODBC's folder of the system ini files ($ODBCSYSINI or its built-in /etc); exported by
// libodbcinst but declared only in a header that cannot be combined with odbcinst.h.
extern "C" char* odbcinst_system_file_path(char* buffer);

namespace db {

namespace {

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

std::filesystem::path SystemIniFile() {
  char folder[4096] = "";
  return std::filesystem::path(odbcinst_system_file_path(folder)) / "odbc.ini";
}

std::filesystem::path UserIniFile() {
  if (const char* configured = std::getenv("ODBCINI"); configured && *configured) return configured;
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".odbc.ini";
  return {};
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
