/*
 * Checks the way from a phone-book table to an outgoing group, one stage at a time. The naming and
 * number rules are tested alone first, then CollectEntries turns table rows into entries, and
 * RewriteGroup stores these both in the shared [*Outgoing] table and in a table named after the
 * group. The build tests use fresh files and a dialing location from Databases, which decides how
 * numbers are translated. Much of the rest concerns failures: what is skipped, what stops the run,
 * and what must be undone.
 */
#include "wrenfield/outgoing_group.h"

#include <gtest/gtest.h>

#include "wrenfield_fixture.h"

using namespace wrenfield;
using wrenfield_test::Contact;
using wrenfield_test::Databases;
using wrenfield_test::OutgoingRow;

// Two underscores count only at the very start; a single one, or a pair further in, stays. The
// caret is added in every case.
TEST(OutgoingNames, GroupNameDropsOnlyALeadingDoubleUnderscore) {
  EXPECT_EQ(GroupNameFor("__Private"), "^Private");
  EXPECT_EQ(GroupNameFor("Business"), "^Business");
  EXPECT_EQ(GroupNameFor("_x"), "^_x");
  EXPECT_EQ(GroupNameFor("a__b"), "^a__b");
}

// The first dash ends the country code, the second ends the area code, and later dashes are
// dropped: 82-31-555-12-34 gives +82(31)5551234. Text without a dash passes through unchanged,
// while a missing subscriber part gives an empty result.
TEST(OutgoingNames, CanonicalAddress) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"82-2-555-1234", "+82(2)5551234"},
      {"  82-31-555-12-34 ", "+82(31)5551234"},
      {"82-2-5551234", "+82(2)5551234"},
      {"82-2-", ""},  // the phone book's empty number
      {"82-2", ""},   // a single dash
      {"5551234", "5551234"},
      {"   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ToCanonicalAddress(c.in), c.out) << c.in;
}

// The separator appears only when both parts have text.
TEST(OutgoingNames, NoteJoinsTitleAndCompany) {
  EXPECT_EQ(MakeNote("Manager", "Acme"), "Manager, Acme");
  EXPECT_EQ(MakeNote("Manager", ""), "Manager");
  EXPECT_EQ(MakeNote("", "Acme"), "Acme");
  EXPECT_EQ(MakeNote("", ""), "");
}

TEST(OutgoingRegistry, OutsideAccessOfTheCurrentLocation) {
  Databases dbs;
  // CurrentID is 1 in the fixture, so the value comes from the Location1 key.
  EXPECT_EQ(OutsideAccess(), "9");
  EXPECT_EQ(PhoneBookPath(), dbs.phoneBookFile.string());
}

namespace {

// Uses the real translator and the registry's outside-access digits. The check is an EXPECT
// because gtest's ASSERT macros cannot be used in a function that returns a value.
Collection Collect(Databases& dbs, const std::string& table) {
  Collection collected;
  std::string error;
  EXPECT_TRUE(
      CollectEntries(dbs.phoneBook, table, OutsideAccess(), TapiTranslator(), &collected, &error))
      << error;
  return collected;
}

// Drops the report, and the error too unless the caller passes a string. Tests that look at
// skipped entries or a create failure call RewriteGroup directly.
bool Rewrite(Databases& dbs, const std::string& group, const std::vector<OutgoingEntry>& entries,
             std::string* error = nullptr) {
  RewriteReport report;
  std::string ignored;
  return RewriteGroup(dbs.blf, group, entries, &report, error ? error : &ignored);
}

// Of these four contacts only three numbers are usable: two office numbers and Kim's mobile. A
// mobile made of dashes alone counts as no number, and the blanks around Lee and Clerk must be
// trimmed.
const std::vector<Contact> kBusiness = {
    {"82-2-555-1234", "010-1234-5678", "Kim", "Manager", "Acme"},
    {"82-2-", std::nullopt, "O'Brien", "", "Beta"},  // no office number, Null mobile
    {"82-31-777-8888", "---", " Lee ", " Clerk ", ""},
    {std::nullopt, "", "Park", "", ""},
};

}  // namespace

TEST(OutgoingBuild, ATableBecomesEntriesAndItsGroup) {
  Databases dbs;
  dbs.AddPhoneBookTable("Business", kBusiness);
  const Collection collected = Collect(dbs, "Business");
  ASSERT_TRUE(collected.hasRows);
  std::string error;
  ASSERT_TRUE(Rewrite(dbs, "^Business", collected.entries, &error)) << error;

  // Office numbers first (local one translated, another area with the long-distance prefix),
  // then the mobile numbers behind the outside-access digits.
  const std::vector<OutgoingRow> expected = {
      {"5551234", "Kim", "Manager, Acme", 3, "^Business"},
      {"0317778888", "Lee", "Clerk", 3, "^Business"},
      {"901012345678", "Kim", "Manager, Acme", 3, "^Business"},
  };
  // Kim appears twice, once for each number. Lee's area 31 differs from the location's 2, so the
  // number becomes 0, 31 and 7778888 joined. O'Brien and Park have no number and leave no row.
  EXPECT_EQ(dbs.Outgoing(), expected);
  EXPECT_EQ(dbs.GroupMembers("^Business"),
            (std::vector<std::string>{"5551234/3", "0317778888/3", "901012345678/3"}));
}

TEST(OutgoingBuild, QuotesInNamesAndGroupsStayIntact) {
  Databases dbs;
  // The apostrophe occurs in the table name, the contact name and the title, and so in the group
  // name. Any of them pasted unescaped into a quoted SQL text would end that text early.
  dbs.AddPhoneBookTable("__O'Neil's", {{std::nullopt, "010-1", "O'Brien", "Boss's", ""}});
  const Collection collected = Collect(dbs, "__O'Neil's");
  ASSERT_TRUE(Rewrite(dbs, GroupNameFor("__O'Neil's"), collected.entries));
  EXPECT_EQ(dbs.Outgoing(),
            (std::vector<OutgoingRow>{{"90101", "O'Brien", "Boss's", 3, "^O'Neil's"}}));
  EXPECT_EQ(dbs.GroupMembers("^O'Neil's"), (std::vector<std::string>{"90101/3"}));
}

// An empty table and a table whose rows give no number both yield no entries; hasRows is what
// tells them apart.
TEST(OutgoingBuild, RowsWithoutNumbersStillCountAsATable) {
  Databases dbs;
  dbs.AddPhoneBookTable("Empty", {});
  dbs.AddPhoneBookTable("Blank", {{"82-2-", "", "Nobody", "", ""}});
  EXPECT_FALSE(Collect(dbs, "Empty").hasRows);
  const Collection blank = Collect(dbs, "Blank");
  EXPECT_TRUE(blank.hasRows);
  EXPECT_TRUE(blank.entries.empty());
}

TEST(OutgoingBuild, ATableWithoutTheNumberColumnsIsAnError) {
  Databases dbs;
  // The table has a name column but neither office1no nor mobile, so reading it has to fail with a
  // text instead of passing for an empty table.
  dbs.Exec(dbs.phoneBook, "CREATE TABLE Odd (name CHAR(50))");
  Collection collected;
  std::string error;
  EXPECT_FALSE(CollectEntries(dbs.phoneBook, "Odd", "9", TapiTranslator(), &collected, &error));
  EXPECT_FALSE(error.empty());
}

TEST(OutgoingBuild, AFailedTranslationEndsTheCollection) {
  Databases dbs;
  dbs.AddPhoneBookTable("Business", kBusiness);
  Collection collected;
  std::string error;
  // A failed translation differs from a refused number: it stops the whole collection, and the
  // translator's own text reaches the caller unchanged.
  const Translator failing = [](const std::string&, std::string*, std::string* why) {
    *why = "no location";
    return Translation::kFailed;
  };
  EXPECT_FALSE(CollectEntries(dbs.phoneBook, "Business", "9", failing, &collected, &error));
  EXPECT_EQ(error, "no location");
}

// An office number stored with its own "+" is refused by the translation: that entry alone is
// left out with its reason, and the rest of the table still becomes the group.
TEST(OutgoingBuild, AnOfficeNumberTheTranslationRefusesIsLeftOutAlone) {
  Databases dbs;
  std::vector<Contact> contacts = kBusiness;
  // Goes in front of the others, so entries can follow only if the refusal did not stop the loop.
  contacts.insert(contacts.begin(), {"+82-2-555-9999", std::nullopt, "Plus", "", ""});
  dbs.AddPhoneBookTable("Business", contacts);
  const Collection collected = Collect(dbs, "Business");
  ASSERT_EQ(collected.skipped.size(), 1u);
  // The text before the first dash is already +82, and the canonical form adds its own plus, hence
  // the doubled sign in the reason.
  EXPECT_NE(collected.skipped[0].find("++82(2)5559999"), std::string::npos) << collected.skipped[0];
  EXPECT_NE(collected.skipped[0].find("Plus"), std::string::npos) << collected.skipped[0];
  // The same three entries that the table gives without the added contact.
  ASSERT_EQ(collected.entries.size(), 3u);
  EXPECT_EQ(collected.entries[0].tel, "5551234");
}

TEST(OutgoingBuild, ASecondRunReplacesTheGroupAndLeavesOtherGroupsAlone) {
  Databases dbs;
  ASSERT_TRUE(Rewrite(dbs, "^Other", {{"111", "Other", ""}}));
  // Two old rows, so the next run must remove more rows than it writes.
  ASSERT_TRUE(Rewrite(dbs, "^Business", {{"222", "Old", ""}, {"333", "Old", ""}}));
  ASSERT_TRUE(Rewrite(dbs, "^Business", {{"444", "New", "n"}}));
  // [*Outgoing] is shared by all groups, so a rewrite may delete only the rows whose tblname is
  // its own group.
  EXPECT_EQ(dbs.Outgoing(), (std::vector<OutgoingRow>{{"111", "Other", "", 3, "^Other"},
                                                      {"444", "New", "n", 3, "^Business"}}));
  EXPECT_EQ(dbs.GroupMembers("^Business"), (std::vector<std::string>{"444/3"}));
  EXPECT_EQ(dbs.GroupMembers("^Other"), (std::vector<std::string>{"111/3"}));
}

TEST(OutgoingBuild, AFailureInTheMiddleLeavesBothTablesAsBefore) {
  Databases dbs;
  // Has to run before the trigger is created, since this first run creates the [*Outgoing] table
  // the trigger is attached to.
  ASSERT_TRUE(Rewrite(dbs, "^Business", {{"222", "Old", ""}}));
  // The engine refuses the second new entry, after the old group was dropped and one entry written.
  dbs.ExecRaw(
      "CREATE TRIGGER refuse BEFORE INSERT ON [*Outgoing] WHEN NEW.tel = '555' "
      "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
  std::string error;
  EXPECT_FALSE(Rewrite(dbs, "^Business", {{"444", "New", ""}, {"555", "Bad", ""}}, &error));
  EXPECT_NE(error.find("refused by the test"), std::string::npos) << error;
  // 444 had been accepted before 555 failed, so its absence and the return of 222 show that the
  // whole rewrite is undone as one unit.
  EXPECT_EQ(dbs.Outgoing(), (std::vector<OutgoingRow>{{"222", "Old", "", 3, "^Business"}}));
  EXPECT_EQ(dbs.GroupMembers("^Business"), (std::vector<std::string>{"222/3"}));
}

TEST(OutgoingBuild, AFailedFirstRunLeavesNoTablesBehind) {
  Databases dbs;
  dbs.Exec(dbs.blf, "CREATE VIEW [^Shadow] AS SELECT 1 AS tel");  // a group name that is taken
  std::string error;
  EXPECT_FALSE(Rewrite(dbs, "^Shadow", {{"1", "A", ""}}, &error));
  EXPECT_FALSE(error.empty());
  const auto tables = dbs.BlfTables();
  // The run fails on the group's own table, and an [*Outgoing] created in the same run must go
  // with it. Only that name is counted, so the view made above does not matter.
  EXPECT_EQ(std::count(tables.begin(), tables.end(), "*Outgoing"), 0);
}

TEST(OutgoingBuild, TooLongEntriesAreLeftOutAndTheRestWritten) {
  Databases dbs;
  // One character over the 50 that a text column holds; the second entry's note has exactly 50 and
  // must pass. The call still succeeds and names the skipped number in the report.
  const std::string longNote(51, 'n');
  RewriteReport report;
  std::string error;
  ASSERT_TRUE(RewriteGroup(dbs.blf, "^Business",
                           {{"111", "A", longNote}, {"222", "B", std::string(50, 'x')}}, &report,
                           &error))
      << error;
  ASSERT_EQ(report.skipped.size(), 1u);
  EXPECT_NE(report.skipped[0].find("111"), std::string::npos);
  EXPECT_EQ(dbs.GroupMembers("^Business"), (std::vector<std::string>{"222/3"}));
}

TEST(OutgoingBuild, GroupNamesTheTableRulesRefuseWriteNothing) {
  Databases dbs;
  // The first name is 65 characters long with its caret. The second holds a closing bracket, which
  // would end a bracketed table name early.
  for (const std::string& bad : {"^" + std::string(64, 'a'), std::string("^a]b")}) {
    std::string error;
    EXPECT_FALSE(Rewrite(dbs, bad, {{"1", "A", ""}}, &error)) << bad;
    EXPECT_FALSE(error.empty());
  }
  // Not even [*Outgoing] exists, so a refused name leaves no trace in the file.
  EXPECT_TRUE(dbs.BlfTables().empty());
}

TEST(OutgoingBuild, AnOutgoingTableInAnotherCaseTakesTheRowsAfterAWarning) {
  Databases dbs;
  // SQLite ignores letter case in table names, so creating [*Outgoing] beside this table fails,
  // while inserts under that spelling still reach it. The failure is therefore only reported, and
  // the run succeeds.
  dbs.Exec(dbs.blf,
           "CREATE TABLE [*OUTGOING] (tel CHAR(50) NULL, name CHAR(50) NULL, [note] CHAR(50) "
           "NULL, spdtype BYTE, tblname CHAR(50) NULL)");
  RewriteReport report;
  std::string error;
  ASSERT_TRUE(RewriteGroup(dbs.blf, "^B", {{"1", "A", ""}}, &report, &error)) << error;
  EXPECT_FALSE(report.createFailure.empty());
  EXPECT_EQ(dbs.Outgoing(), (std::vector<OutgoingRow>{{"1", "A", "", 3, "^B"}}));
}

// Relies on no window of Console's class existing while it runs.
TEST(OutgoingNotify, NoConsoleMeansNothingSent) { EXPECT_FALSE(NotifyConsole()); }
