/*
 * Takes one db::Session through its whole life in a single test: register a data source, open it,
 * write and read a row, rename the table, close, and remove the source. Each step needs the one
 * before it, so the setup steps use ASSERT and stop the test when they fail.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/session.h"
#include "testing/db_fixture.h"
#include "win/debug.h"

namespace {

// The session as a program without a log of its own uses it: its data source, rows cut to the
// caller's width, and the rename's table copy in the debugger output.
TEST(Session, WorksOnItsOwnDataSourceAndTracesToTheDebugger) {
  ASSERT_TRUE(db::Session::AddDSN(db_test::NewDatabase("tool.mdb").string(), "Tool Source"));
  db::Session session;
  ASSERT_EQ(session.Open("Tool Source"), DBOPEN_OK) << session.LastError();
  ASSERT_EQ(session.Execute("CREATE TABLE [Names] (name TEXT(20), n LONG)"), S_OK);
  // The spaces around the name are there for the two reads below, which treat them differently.
  ASSERT_EQ(session.Execute("INSERT INTO [Names] VALUES (?, 300)", {std::string("  Ann Lee  ")}),
            S_OK)
      << session.LastError();

  std::vector<std::string> texts;
  LONG number = 0;
  EXPECT_EQ(session.Select("SELECT name, n FROM [Names]", 10,
                           [&](const db::SessionRow& row) {
                             // The same column is read twice. By default the surrounding spaces
                             // are trimmed, giving "Ann Lee"; with false they stay, and the cut to
                             // 5 characters keeps two spaces and "Ann".
                             texts.push_back(row.Text(0, 20));
                             texts.push_back(row.Text(0, 5, false));
                             number = row.Long(1);
                           }),
            0);
  EXPECT_EQ(texts, (std::vector<std::string>{"Ann Lee", "  Ann"}));
  EXPECT_EQ(number, 300);

  // Starts just before the rename, so earlier statements cannot supply the expected line.
  win::DebugCapture debug;
  ASSERT_EQ(session.RenameTable("Names", "People"), S_OK) << session.LastError();
  EXPECT_TRUE(debug.Contains("SELECT * INTO [People] FROM [Names]")) << debug.Text();
  BOOL exists = FALSE;
  // The row must be found under the new name, which shows that the data moved along and not only
  // the table's columns.
  EXPECT_EQ(session.RowExists("SELECT * FROM [People]", &exists), S_OK);
  EXPECT_TRUE(exists);

  session.Close();
  EXPECT_EQ(session.Execute("DELETE * FROM [People]"), E_FAIL) << "a closed session runs nothing";
  EXPECT_TRUE(db::Session::RemoveDSN("Tool Source"));
  // With the entry removed the name leads nowhere, and this has its own result code instead of a
  // general failure.
  EXPECT_EQ(session.Open("Tool Source"), DBOPEN_INIT_FAILED);
}

}  // namespace
