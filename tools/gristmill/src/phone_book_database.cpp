/*
 * Points an ODBC data source at a database file, connects through it and reads the table names.
 * OpenPhoneBook keeps two lists: m_taken with each table found, and m_tables without the names in
 * KeptByThePrograms. Close empties both, closes the connection and then removes the data source;
 * the destructor runs it too, so it has to tolerate a second call.
 */
#include "gristmill/phone_book_database.h"

#include <strings.h>

#include <filesystem>

#include "db/installer.h"
#include "ui/strings.h"
#include "win/debug.h"

namespace gristmill {

namespace {

bool SameName(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool KeptByThePrograms(const std::string& table) {
  for (const char* kept : {"__FindResults", "__Private", "__ACCOUNTS"})
    if (SameName(table, kept)) return true;
  return false;
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  // The last search can't fail, since a non-blank character was found above. For "  a b\t", first
  // is 2 and the last is 4, giving 4 - 2 + 1 = 3 characters: "a b".
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

PhoneBookDatabase::~PhoneBookDatabase() { Close(); }

bool PhoneBookDatabase::AddDataSource(const std::string& path) {
  if (path.empty()) return false;
  // The installer reads a list of null-terminated pairs ended by an extra null. The nulls are
  // appended as single characters because inside a literal they would cut the text short.
  std::string attributes =
      std::string("DSN=") + kDataSourceName + '\0' + "DBQ=" + path + '\0' + '\0';
  return db::SQLConfigDataSource(nullptr, ODBC_ADD_DSN, db::kAccessDriverName,
                                 attributes.c_str()) != 0;
}

bool PhoneBookDatabase::RemoveDataSource() {
  const std::string attributes = std::string("DSN=") + kDataSourceName + '\0' + '\0';
  return db::SQLConfigDataSource(nullptr, ODBC_REMOVE_DSN, db::kAccessDriverName,
                                 attributes.c_str()) != 0;
}

int PhoneBookDatabase::OpenPhoneBook(const std::string& path) {
  const std::string file = Trimmed(path);
  if (file.empty()) return kNoPhoneBookFile;
  if (!AddDataSource(file)) return static_cast<int>(IDS_DSN_FAILED);
  // The driver would make an empty database of a missing file, and opens any file lazily: the
  // first look at the tables tells whether it is a database at all.
  if (!std::filesystem::is_regular_file(file) ||
      db::FAILED(m_connection.OpenDataSource(kDataSourceName)) ||
      db::FAILED(m_connection.ListTables(&m_taken)))
    return static_cast<int>(IDS_CONNECT_FAILED);
  m_tables = ListPhoneBookTables(m_connection);
  return 0;
}

void PhoneBookDatabase::Close() {
  m_tables.clear();
  m_taken.clear();
  m_connection.Close();
  // Also when nothing was added: a data source left by an earlier run goes too.
  RemoveDataSource();
}

std::vector<std::string> ListPhoneBookTables(db::Connection& connection) {
  std::vector<std::string> all;
  std::vector<std::string> listed;
  // A failed listing returns an empty vector, just like a database that holds only kept tables.
  if (db::FAILED(connection.ListTables(&all))) return listed;
  std::string trace;
  for (const std::string& name : all) {
    trace += name + ": ";
    if (!KeptByThePrograms(name)) listed.push_back(name);
  }
  OutputDebugString((trace + "\n").c_str());
  return listed;
}

UINT CheckNewTableName(const std::string& name, const std::vector<std::string>& tables) {
  if (name.empty()) return 10042;
  // Only names in the given list count as taken, and case is ignored: "Clients" clashes with
  // "clients".
  for (const std::string& table : tables)
    if (SameName(table, name)) return 10044;
  // Both ends are included, so eight loaded strings are refused as names, all with the same
  // result, 10053.
  for (UINT id = 10045; id <= 10052; ++id)
    if (SameName(ui::LoadString(id), name)) return 10053;
  return 0;
}

}  // namespace gristmill
