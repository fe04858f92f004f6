#include <gtest/gtest.h>

#include "db/connection.h"
#include "larkmoor/phone_book_table.h"
#include "larkmoor_fixture.h"
#include "testing/db_fixture.h"

namespace {

// The wizard writes its tables by statement, the table service through the catalog; Console
// and the other tools read both alike.
TEST(PhoneBookTable, StatementAndCatalogFormsGiveTheSameColumns) {
  ASSERT_EQ(larkmoor_test::RegisterLarkmoor(), S_OK);
  const std::filesystem::path file = db_test::NewDatabase("Pbook.mdb");
  ASSERT_EQ(larkmoor_test::CreateLateBound(file.string(), "Business"), VARIANT_TRUE);
  db::Connection connection;
  ASSERT_EQ(connection.OpenFile(file), db::S_OK);
  const std::optional<std::string> statement = PhoneBookTable::CreateStatement("Personal");
  ASSERT_TRUE(statement);
  ASSERT_EQ(connection.Execute(*statement), db::S_OK) << connection.LastError() << "\n"
                                                      << *statement;

  const auto catalog = larkmoor_test::ReadColumns(file, "Business");
  EXPECT_EQ(catalog.size(), 44u);
  EXPECT_EQ(larkmoor_test::ReadColumns(file, "Personal"), catalog);
  // The wizard's rows: every column given, the counter left to the engine.
  EXPECT_EQ(connection.Execute("INSERT INTO [Personal] (tablename, modifiedDate, primaryE) "
                               "VALUES ('', #2024-03-05 14:03:09#, 10)"),
            db::S_OK)
      << connection.LastError();
}

TEST(PhoneBookTable, TheStatementRefusesANameItCannotBracket) {
  EXPECT_FALSE(PhoneBookTable::CreateStatement("Sta]ff"));
  EXPECT_FALSE(PhoneBookTable::CreateStatement(""));
  EXPECT_EQ(PhoneBookTable::CreateStatement("O'Brien")->substr(0, 37),
            "CREATE TABLE [O'Brien] (seq COUNTER, ");
}

}  // namespace
