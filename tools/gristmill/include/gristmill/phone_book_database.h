#pragma once
// The phone-book database the wizard works on, reached through a temporary ODBC data source that
// lives from a successful open until this object goes, whichever way the program ends.
#include <string>
#include <vector>

#include "db/connection.h"
#include "win/types.h"

namespace gristmill {

inline constexpr const char* kDataSourceName = "Korvane Gristmill";

// Results of OpenPhoneBook besides 0.
inline constexpr int kNoPhoneBookFile = -1;
inline constexpr UINT IDS_DSN_FAILED = 10071;
inline constexpr UINT IDS_CONNECT_FAILED = 10040;

class PhoneBookDatabase {
 public:
  PhoneBookDatabase() = default;
  ~PhoneBookDatabase();
  PhoneBookDatabase(const PhoneBookDatabase&) = delete;
  PhoneBookDatabase& operator=(const PhoneBookDatabase&) = delete;

  // 0 = open and listed, kNoPhoneBookFile for an empty path, else the string id to show.
  int OpenPhoneBook(const std::string& path);
  // Closes the connection and removes the data source; safe to call again.
  void Close();

  static bool AddDataSource(const std::string& path);
  static bool RemoveDataSource();

  db::Connection& Connection() { return m_connection; }
  const std::vector<std::string>& Tables() const { return m_tables; }
  // Every table of the database, those kept out of the list included: names a new table cannot
  // take.
  const std::vector<std::string>& TakenNames() const { return m_taken; }

 private:
  db::Connection m_connection;
  std::vector<std::string> m_tables;
  std::vector<std::string> m_taken;
};

// The phone-book tables the pages offer: every table of the database but those the programs keep
// for themselves ("__FindResults", "__Private", "__ACCOUNTS", in any letter case).
std::vector<std::string> ListPhoneBookTables(db::Connection& connection);

// 0 when a new table may take the name, else the string id of the refusal: 10042 empty,
// 10044 an existing table, 10053 a reserved name (strings 10045 to 10052).
UINT CheckNewTableName(const std::string& name, const std::vector<std::string>& tables);

}  // namespace gristmill
