#pragma once
// Real phone-book and BLF database files in the test root, with the registry values that point
// Wrenfield at them and a dialing location (country 82, area 2, outside access 9).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"

namespace wrenfield_test {

struct Contact {
  std::optional<std::string> office;  // office1no
  std::optional<std::string> mobile;
  std::string name, title, company;
};

struct OutgoingRow {
  std::string tel, name, note;
  int spdtype;
  std::string tblname;
  bool operator==(const OutgoingRow&) const = default;
};

class Databases {
 public:
  Databases();
  // A phone-book table of the one layout, holding the contacts.
  void AddPhoneBookTable(const std::string& table, const std::vector<Contact>& contacts);
  void Exec(db::Connection& connection, const std::string& sql);
  // Straight to the BLF file, past the database layer (a trigger that makes a write fail).
  void ExecRaw(const std::string& sql);

  std::vector<OutgoingRow> Outgoing();  // every [*Outgoing] row, in rowid order
  std::vector<std::string> GroupMembers(const std::string& group);  // "tel/type", in rowid order
  std::vector<std::string> BlfTables();

  db::Connection phoneBook;
  db::Connection blf;
  std::filesystem::path phoneBookFile, blfFile;
};

}  // namespace wrenfield_test
