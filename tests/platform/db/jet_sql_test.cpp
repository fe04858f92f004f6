/*
 * Checks the translation from Jet SQL to SQLite as pure text, with no database involved.
 * TranslateJet is given statements and its output is compared character by character, so even a
 * change of spacing fails a test. Further tests cover the target and source names it reports for
 * SELECT INTO, the input it refuses, and the helpers that parse dates and quote text and table
 * names.
 */
#include <gtest/gtest.h>

#include "db/jet_sql.h"

namespace {

// An input and the exact text expected for it. The date test uses it as well, with the normalised
// timestamp in the second field.
struct Case {
  const char* jet;
  const char* sqlite;
};

TEST(JetSql, RewritesOutsideLiteralsOnly) {
  // Keywords and date marks change only in plain statement text, never inside quotes or brackets.
  // Double-quoted text becomes a single-quoted literal with its apostrophe doubled, because SQLite
  // reads double quotes as a name. In 5--3 a space is put in, since two dashes would start a
  // comment, and a closing semicolon is dropped.
  const Case cases[] = {
      {"INSERT INTO [Log] (startTime, isInbound) VALUES (#2024-Mar-05 14:03:09#, TRUE)",
       "INSERT INTO [Log] (startTime, isInbound) VALUES ('2024-03-05 14:03:09', 1)"},
      {"SELECT * FROM [StnGroup] WHERE [Use] = YES AND [Checked] = no",
       "SELECT * FROM [StnGroup] WHERE [Use] = 1 AND [Checked] = 0"},
      {"Delete * FROM [*Outgoing] WHERE tblname = 'a'",
       "Delete FROM [*Outgoing] WHERE tblname = 'a'"},
      {"SELECT 'TRUE #1/2/2000# [x' FROM [*total]", "SELECT 'TRUE #1/2/2000# [x' FROM [*total]"},
      {"SELECT [TRUE], [#x#] FROM [^Ext list]", "SELECT [TRUE], [#x#] FROM [^Ext list]"},
      {"UPDATE t SET name = 'O''Brien' WHERE x = FALSE;",
       "UPDATE t SET name = 'O''Brien' WHERE x = 0"},
      {"SELECT \"it's\" FROM t", "SELECT 'it''s' FROM t"},
      {"SELECT 5--3 FROM t", "SELECT 5- -3 FROM t"},
  };
  for (const Case& c : cases) {
    const db::Translation t = db::TranslateJet(c.jet);
    // Stops at the first statement that is refused, as there would be no translated text to
    // compare.
    ASSERT_TRUE(t.ok) << c.jet << ": " << t.error;
    EXPECT_EQ(t.sql, c.sqlite) << c.jet;
  }
}

TEST(JetSql, CreateTableMapsTypesAndEnforcesWidths) {
  // SQLite does not enforce a declared width, so a CHECK on the length does it. TEXT without a
  // width gets 255. Counters become INTEGER PRIMARY KEY AUTOINCREMENT because SQLite accepts
  // AUTOINCREMENT on no other kind of column, and a PRIMARY KEY already written is not repeated.
  const Case cases[] = {
      {"CREATE TABLE [*12] (tel TEXT (20),  [type] BYTE)",
       "CREATE TABLE [*12] (tel VARCHAR(20) COLLATE NOCASE CHECK(length([tel]) <= 20), [type] "
       "TINYINT)"},
      {"CREATE TABLE [p] (seq COUNTER, name CHAR(50) NULL, n LONG, d DATETIME, f YESNO, m MEMO)",
       "CREATE TABLE [p] (seq INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(50) NULL COLLATE "
       "NOCASE "
       "CHECK(length([name]) <= 50), n INTEGER, d DATETIME, f INTEGER DEFAULT 0, m TEXT COLLATE "
       "NOCASE)"},
      {"CREATE TABLE t ([my col] TEXT WITH COMPRESSION NOT NULL, k LONG AUTOINCREMENT(1, 1) "
       "PRIMARY KEY)",
       "CREATE TABLE t ([my col] VARCHAR(255) NOT NULL COLLATE NOCASE CHECK(length([my col]) <= "
       "255), "
       "k INTEGER PRIMARY KEY AUTOINCREMENT)"},
  };
  for (const Case& c : cases) {
    const db::Translation t = db::TranslateJet(c.jet);
    ASSERT_TRUE(t.ok) << c.jet << ": " << t.error;
    EXPECT_EQ(t.sql, c.sqlite) << c.jet;
  }
}

TEST(JetSql, SelectIntoNamesTargetAndPlainCopySource) {
  // The INTO part is taken out of the SQL and its name is returned without brackets. copySource is
  // filled for this plain copy of a whole table.
  db::Translation t = db::TranslateJet("SELECT * INTO [*new grp] FROM [*old]");
  ASSERT_TRUE(t.ok);
  EXPECT_EQ(t.intoTable, "*new grp");
  EXPECT_EQ(t.copySource, "*old");
  EXPECT_EQ(t.sql, "SELECT * FROM [*old]");

  t = db::TranslateJet("SELECT tel, name INTO [x] FROM [*total] WHERE devtype = 1");
  ASSERT_TRUE(t.ok);
  EXPECT_EQ(t.intoTable, "x");
  // With a column list and a WHERE the result is no longer a copy of the table, so no copy source
  // is named.
  EXPECT_EQ(t.copySource, "");
  EXPECT_EQ(t.sql, "SELECT tel, name FROM [*total] WHERE devtype = 1");

  // This INTO belongs to an INSERT and must not be taken for the target of a SELECT INTO.
  t = db::TranslateJet("INSERT INTO [x] SELECT * FROM [y]");
  EXPECT_EQ(t.intoTable, "");
}

TEST(JetSql, RefusesWhatJetRefuses) {
  // Covers an open quote and an open bracket, month 13, a second statement, widths outside 1 to
  // 255, blank text and 29 February in a year that is not a leap year. Each must also give an
  // error message.
  for (const char* bad : {"SELECT 'open", "SELECT [open FROM t", "SELECT #2024-13-01# FROM t",
                          "DELETE FROM t; DROP TABLE u", "CREATE TABLE t (a TEXT(256))",
                          "CREATE TABLE t (a TEXT(0))", "   ", "SELECT #2023-02-29#"}) {
    const db::Translation t = db::TranslateJet(bad);
    EXPECT_FALSE(t.ok) << bad;
    EXPECT_FALSE(t.error.empty()) << bad;
  }
}

TEST(JetSql, DateLiteralForms) {
  // Numbers with slashes are month first, so 3/5/2024 is 5 March. At 12:00:01 AM the hour is 0,
  // 2:03 PM is 14:03, and the year 99 means 1999. A time alone falls on 1899-12-30, day zero of
  // OLE dates.
  const Case cases[] = {
      {"2024-03-05 14:03:09", "2024-03-05 14:03:09"},
      {"2024-Mar-05 14:03:09", "2024-03-05 14:03:09"},
      {"3/5/2024", "2024-03-05 00:00:00"},
      {"05-March-2024 2:03 PM", "2024-03-05 14:03:00"},
      {"Mar 5, 2024 12:00:01 AM", "2024-03-05 00:00:01"},
      {"1/2/99", "1999-01-02 00:00:00"},
      {"2024-02-29", "2024-02-29 00:00:00"},
      {"14:03:09", "1899-12-30 14:03:09"},
  };
  for (const Case& c : cases) {
    const std::optional<db::DateTime> date = db::ParseJetDate(c.jet);
    ASSERT_TRUE(date) << c.jet;
    EXPECT_EQ(date->ToText(), c.sqlite) << c.jet;
  }
  // 13/1/2024 is refused rather than read as day first, and hour 24 is not taken as the next
  // midnight.
  for (const char* bad :
       {"", "2024-Foo-05", "13/1/2024", "2024-03-05 24:00", "2024-03-05 1:00 XM", "1:2:3:4"})
    EXPECT_FALSE(db::ParseJetDate(bad)) << bad;
}

TEST(JetSql, TextQuotingAndTableNames) {
  EXPECT_EQ(db::QuoteText("O'Brien"), "'O''Brien'");
  // Each of the two quotes is doubled and a pair is put around them, which makes six.
  EXPECT_EQ(db::QuoteText("''"), "''''''");
  EXPECT_EQ(db::QuoteTableName("*Total Station"), "[*Total Station]");
  // MySys is close to the reserved MSys prefix but must pass, so the check may not be too broad.
  for (const char* good : {"*total", "^Ext_1", "__Private", "a b", "MySys"})
    EXPECT_TRUE(db::IsValidTableName(good)) << good;
  // The length is given for the name with a NUL inside, because the string would otherwise end at
  // the "a". The last name has 65 characters, one more than Jet allows, and the reserved prefixes
  // are caught in either case.
  for (std::string bad :
       {std::string(""), std::string("a]b"), std::string("x\ny"), std::string("a\0b", 3),
        std::string("sqlite_master"), std::string("SQLITE_sequence"), std::string("MSysObjects"),
        std::string(65, 'a')}) {
    EXPECT_FALSE(db::IsValidTableName(bad)) << bad;
    // A bad name yields no quoted text at all, so a caller cannot put it into a statement by
    // mistake.
    EXPECT_FALSE(db::QuoteTableName(bad)) << bad;
  }
}

}  // namespace
