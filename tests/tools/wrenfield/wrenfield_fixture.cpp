/*
 * Sets up the surroundings the tests run in and gives them short ways to fill and read the
 * databases. The constructor creates and opens both files, then points the registry at them, so
 * code that finds its files through the registry works on the same data as the open connections.
 * The writing helpers prepare phone-book tables or faults, and the reading helpers return plain
 * values that a test can compare directly. Database errors are reported as test failures with the
 * engine's message where there is one.
 */
#include "wrenfield_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "larkmoor/phone_book_table.h"
#include "testing/db_fixture.h"
#include "win/registry.h"
#include "wrenfield/outgoing_group.h"

namespace wrenfield_test {

namespace {
// Keeps a missing number (Null) apart from an empty one, so tests can store both kinds.
db::Value Opt(const std::optional<std::string>& text) {
  return text ? db::Value(*text) : db::Value(db::Null{});
}
}  // namespace

Databases::Databases() {
  phoneBookFile = db_test::NewDatabase("Pbook.mdb");
  blfFile = db_test::NewDatabase("BLF.mdb");
  // EXPECT is used throughout because gtest's ASSERT macros cannot be used in a constructor; a
  // failed step is reported, but the test still goes on.
  EXPECT_EQ(phoneBook.OpenFile(phoneBookFile), S_OK);
  EXPECT_EQ(blf.OpenFile(blfFile), S_OK);
  EXPECT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, wrenfield::kPhoneBookKey, "DBPath",
                                  phoneBookFile.string()));
  EXPECT_TRUE(
      win::RegWriteString(HKEY_LOCAL_MACHINE, wrenfield::kBlfKey, "DBPath", blfFile.string()));
  const std::string locations = wrenfield::kLocationsKey;
  // Selects the Location1 key written below. With country 82 and area 2, a number such as
  // 82-2-555-1234 counts as local.
  EXPECT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, locations, "CurrentID", 1));
  EXPECT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, locations + "\\Location1", "Name", "Office"));
  EXPECT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, locations + "\\Location1", "Country", 82));
  EXPECT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, locations + "\\Location1", "AreaCode", "2"));
  EXPECT_TRUE(
      win::RegWriteString(HKEY_LOCAL_MACHINE, locations + "\\Location1", "OutsideAccess", "9"));
}

void Databases::AddPhoneBookTable(const std::string& table, const std::vector<Contact>& contacts) {
  const auto create = PhoneBookTable::CreateStatement(table);
  // There is no statement when the layout's rules refuse the table name.
  ASSERT_TRUE(create.has_value());
  Exec(phoneBook, *create);
  // The contact values are bound as parameters, so apostrophes in them need no escaping. A table
  // name cannot be bound and is placed in brackets instead.
  for (const Contact& c : contacts)
    ASSERT_EQ(
        phoneBook.Execute("INSERT INTO [" + table +
                              "] (office1no, mobile, name, title, company) VALUES (?,?,?,?,?)",
                          {Opt(c.office), Opt(c.mobile), c.name, c.title, c.company}),
        S_OK)
        << phoneBook.LastError();
}

void Databases::Exec(db::Connection& connection, const std::string& sql) {
  ASSERT_EQ(connection.Execute(sql), S_OK) << sql << ": " << connection.LastError();
}

// Opens a second connection of its own to the file, beside the one in blf.
void Databases::ExecRaw(const std::string& sql) {
  sqlite3* file = nullptr;
  ASSERT_EQ(sqlite3_open(blfFile.c_str(), &file), SQLITE_OK);
  char* message = nullptr;
  const int rc = sqlite3_exec(file, sql.c_str(), nullptr, nullptr, &message);
  // The message is copied so that it can be freed and the file closed before the assertion, which
  // may return early.
  const std::string why = message ? message : "";
  sqlite3_free(message);
  sqlite3_close(file);
  ASSERT_EQ(rc, SQLITE_OK) << why;
}

std::vector<OutgoingRow> Databases::Outgoing() {
  std::vector<OutgoingRow> rows;
  // The rowid order shows the order in which rows were inserted, and the tests compare it. A
  // missing table fails the test and gives an empty list.
  EXPECT_EQ(blf.Query("SELECT tel, name, [note], spdtype, tblname FROM [*Outgoing] ORDER BY rowid",
                      {}, {},
                      [&](const db::Row& r) {
                        rows.push_back({r.Text(0), r.Text(1), r.Text(2), static_cast<int>(r.Int(3)),
                                        r.Text(4)});
                        return true;
                      }),
            S_OK)
      << blf.LastError();
  return rows;
}

std::vector<std::string> Databases::GroupMembers(const std::string& group) {
  std::vector<std::string> rows;
  // The brackets are needed because group names start with a caret and may hold apostrophes. A row
  // with number 5551234 and type 3 becomes 5551234/3.
  EXPECT_EQ(blf.Query("SELECT tel, type FROM [" + group + "] ORDER BY rowid", {}, {},
                      [&](const db::Row& r) {
                        rows.push_back(r.Text(0) + "/" + std::to_string(r.Int(1)));
                        return true;
                      }),
            S_OK)
      << blf.LastError();
  return rows;
}

// A new BLF file has no tables, so an empty result proves that a build created none.
std::vector<std::string> Databases::BlfTables() {
  std::vector<std::string> names;
  EXPECT_EQ(blf.ListTables(&names), S_OK);
  return names;
}

}  // namespace wrenfield_test
