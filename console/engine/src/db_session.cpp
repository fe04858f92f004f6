/*
 * Finds where a kind of database is stored and lists the tables of an open session. Both path
 * lookups go through the kind's row in DB_SOURCES: one reads the configured path from the
 * registry, the other joins the row's file name to the data folder. A kind without a row gives an
 * empty result.
 */
#include "console/db_session.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "console/trace_log.h"
#include "win/paths.h"
#include "win/registry.h"

namespace {

// The cap counts names as read, before the filter: 160 phone-book tables with 3 hidden ones among
// the first 150 give 147 names.
constexpr std::size_t kTableListBatch = 150;

const DBSourceInfo* SourceOf(BYTE kind) {
  for (const DBSourceInfo& source : DB_SOURCES)
    if (source.kind == kind) return &source;
  return nullptr;
}

// A station-group table: "*" and then digits up to the end or to the first " ", "*" or "#";
// "*" alone counts too.
bool IsStationGroupTable(std::string_view name) {
  // "*", "*12" and "*12 Sales" match, while "*total" fails at its second character and "*1a" at
  // its third.
  if (name.empty() || name[0] != '*') return false;
  if (name.size() == 1) return true;
  if (!std::isdigit(static_cast<unsigned char>(name[1]))) return false;
  for (std::size_t i = 2; i < name.size(); ++i) {
    if (name[i] == ' ' || name[i] == '*' || name[i] == '#') return true;
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // A plain char may be negative for codes above 127, which tolower does not accept,
           // hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool IsHiddenPhoneBookTable(std::string_view name) {
  return EqualsNoCase(name, "__FindResults") || EqualsNoCase(name, "__Private") ||
         EqualsNoCase(name, "__ACCOUNTS");
}

}  // namespace

std::string ReadDBPath(BYTE kind) {
  const DBSourceInfo* source = SourceOf(kind);
  std::string path;
  if (!source || !win::RegReadString(HKEY_LOCAL_MACHINE,
                                     std::string(CONSOLE_REGISTRY_KEY) + "\\" + source->registryKey,
                                     "DBPath", &path))
    return {};
  return path;
}

std::filesystem::path DefaultDBPath(BYTE kind) {
  const DBSourceInfo* source = SourceOf(kind);
  return source ? win::DataFolder() / source->defaultFile : std::filesystem::path();
}

// Appends to the caller's list without clearing it, and adds nothing when it returns
// DBLIST_FAILED. Kinds other than BLF and phone book return 0 with no names.
int CDBSession::ListTables(std::list<std::string>& names) {
  if (!IsOpen()) return DBLIST_FAILED;
  std::vector<std::string> tables;
  if (FAILED(Connection().ListTables(&tables))) return DBLIST_FAILED;
  // The BLF group list must see every group table; a cut list would drop groups unseen.
  if (m_nKind != DBSESSION_BLF && tables.size() > kTableListBatch) tables.resize(kTableListBatch);
  for (const std::string& table : tables) {
    if (m_nKind == DBSESSION_BLF && !IsStationGroupTable(table)) names.push_back(table);
    if (m_nKind == DBSESSION_PHONEBOOK && !IsHiddenPhoneBookTable(table)) names.push_back(table);
  }
  return 0;
}

void CDBSession::Trace(const std::string& text) { TraceLog("%s", text.c_str()); }
