/*
 * Checks what is done with an OPTIONCHANGES once the pages have filled it in. StoreCidLists
 * rewrites the caller tables whose flags are set and brings the pattern lists in memory into line,
 * while OptionSetupViews turns the flags into the numbers to post to the views. In both, the flags
 * decide and not the contents of the lists.
 */
#include "console/option_changes.h"

#include "console/caller_patterns.h"
#include "options_fixture.h"

namespace options_test {
namespace {

TEST_F(ConfigDatabaseTest, OnlyTheChangedListsReplaceTheirTables) {
  OPTIONCHANGES lists;
  // blockedCids stays empty while its flag is set, so both the table and the list in memory must
  // end up empty.
  lists.m_bBlockedCidChanged = 1;  // every entry removed
  lists.urgentCids = {"555"};      // not flagged: not stored
  CNumberPatternList blocked, urgent;
  blocked.AddTail("1*");
  urgent.AddTail("9##");
  EXPECT_EQ(StoreCidLists(lists, &m_config, blocked, urgent), 0);
  EXPECT_TRUE(Column("SELECT tel FROM BlockedCid").empty());
  EXPECT_TRUE(blocked.Patterns().empty());
  EXPECT_EQ(Column("SELECT Tel FROM UrgentCid"), std::vector<std::string>{"9##"});
  EXPECT_EQ(urgent.Patterns(), std::vector<std::string>{"9##"});
}

TEST_F(ConfigDatabaseTest, AFailedRewriteIsReportedAndKeepsTheOldRows) {
  OPTIONCHANGES lists;
  lists.m_bBlockedCidChanged = lists.m_bUrgentCidChanged = 1;
  // Entries are trimmed and blank ones dropped, so a single row "555" is expected.
  lists.blockedCids = {" 555 ", ""};
  // Fifty digits and nine more characters make 59, too long for the TEXT(50) column. The insert
  // fails, and the old "9##" must still be there although a rewrite replaces the rows.
  lists.urgentCids = {"12345678901234567890123456789012345678901234567890-too-long"};
  CNumberPatternList blocked, urgent;
  EXPECT_NE(StoreCidLists(lists, &m_config, blocked, urgent), 0);
  // Each table succeeds or fails by itself: the blocked list is stored even though the call
  // reports the urgent list's failure.
  EXPECT_EQ(Column("SELECT tel FROM BlockedCid"), std::vector<std::string>{"555"});
  EXPECT_EQ(Column("SELECT Tel FROM UrgentCid"), std::vector<std::string>{"9##"});
}

TEST(OptionSetupViews, FlagToPostTable) {
  struct Case {
    const char* name;
    void (*set)(OPTIONCHANGES&);
    std::vector<UINT> views;
  };
  const Case cases[] = {
      {"none", [](OPTIONCHANGES&) {}, {}},
      {"toolbar", [](OPTIONCHANGES& c) { c.m_bToolbarChanged = 1; }, {132}},
      {"columns, all views",
       [](OPTIONCHANGES& c) {
         c.m_bColumnsChanged = c.m_bActiveColumnsChanged = c.m_bIncomingColumnsChanged =
             c.m_bHeldColumnsChanged = 1;
       },
       {130, 164, 165}},
      {"display", [](OPTIONCHANGES& c) { c.m_bDisplayChanged = 1; }, {167}},
      {"display with BLF type",
       [](OPTIONCHANGES& c) { c.m_bDisplayChanged = c.m_bBlfTypeChanged = 1; },
       {134, 167}},
      {"function key", [](OPTIONCHANGES& c) { c.m_bFunctionKeyChanged = 1; }, {385}},
      {"pages without a post",
       [](OPTIONCHANGES& c) {
         c.m_bGeneralChanged = c.m_bKeyTelephoneChanged = c.m_bContactInfoChanged =
             c.m_bCallControlChanged = c.m_bColorChanged = c.m_bAdvancedChanged =
                 c.m_bStationGroupChanged = c.m_bBlockedCidChanged = c.m_bUrgentCidChanged = 1;
       },
       {}},
  };
  for (const Case& c : cases) {
    OPTIONCHANGES changes;
    c.set(changes);
    // Comparing vectors also compares their order, so a new case must list its numbers as the
    // function returns them; those here ascend, as in 134 before 167.
    EXPECT_EQ(OptionSetupViews(changes), c.views) << c.name;
  }
}

}  // namespace
}  // namespace options_test
