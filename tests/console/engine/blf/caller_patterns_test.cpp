/*
 * Checks the matching rules of a number pattern list and the way such lists, and the list of
 * caller names, pass between memory and the configuration database. The match table needs no
 * database; the other tests put rows in through RunConfig, call a load or rewrite function, and
 * compare the list in memory. After a rewrite they load a second list from the table, so that what
 * was stored is checked apart from what the caller's list holds.
 */
#include <gtest/gtest.h>

#include "blf_fixture.h"
#include "console/caller_patterns.h"

namespace {

using blf_test::BLFTest;

TEST(NumberPatterns, MatchTable) {
  struct Case {
    const char* pattern;
    const char* number;
    bool match;
  };
  // A star before a digit runs to the first such digit and may skip nothing, so *5 takes 5; a star
  // at the end needs one more character, so 1* refuses 1. The whole number must be used up: 1#3
  // refuses 1234.
  const Case cases[] = {
      {"*", "1", true},        {"*", "98765", true},   {"#", "7", true},      {"#", "77", false},
      {"1#3", "123", true},    {"1#3", "1234", false}, {"*5", "12345", true}, {"*5", "5", true},
      {"*56", "55567", false},  // the first 5 is taken, then 5 is not 6
      {"1*", "1", false},      {"12*", "123", true},   {"*#4", "1234", true}, {"", "1", false},
      {"2001", "2001", true},  {"2001", "200", false}, {"abc", "ABC", false},
  };
  for (const Case& c : cases) {
    // A fresh list per case: a leftover * would match the numbers after it.
    CNumberPatternList list;
    list.AddTail(c.pattern);
    EXPECT_EQ(list.Match(c.number), c.match ? TRUE : FALSE) << c.pattern << " ~ " << c.number;
  }
  CNumberPatternList all;
  all.AddTail("*");
  EXPECT_FALSE(all.Match("")) << "an empty number is neither blocked nor urgent";
}

TEST_F(BLFTest, PatternListsLoadAppendedAndUntrimmed) {
  RunConfig("INSERT INTO BlockedCid (tel) VALUES (' 12* ')");
  RunConfig("INSERT INTO BlockedCid (tel) VALUES ('3#')");
  RunConfig("INSERT INTO UrgentCid (Tel) VALUES ('9*')");
  CNumberPatternList blocked, urgent;
  blocked.AddTail("kept");
  EXPECT_EQ(LoadBlockedCidList(&m_config, blocked), 0);
  EXPECT_EQ(LoadUrgentCidList(&m_config, urgent), 0);
  EXPECT_EQ(blocked.Patterns(), (std::vector<std::string>{"kept", " 12* ", "3#"}));
  EXPECT_EQ(urgent.Patterns(), std::vector<std::string>{"9*"});
  EXPECT_TRUE(urgent.Match("912"));

  CNumberPatternList none;
  EXPECT_EQ(LoadBlockedCidList(nullptr, none), E_FAIL);
  CDBSession closed(DBSESSION_CONFIG);
  EXPECT_EQ(LoadUrgentCidList(&closed, none), E_FAIL);
  EXPECT_TRUE(none.Patterns().empty());
}

TEST_F(BLFTest, RewriteTrimsAndSkipsEmptyPatterns) {
  RunConfig("INSERT INTO BlockedCid (tel) VALUES ('old')");
  CNumberPatternList blocked, urgent;
  blocked.AddTail("old");
  EXPECT_EQ(RewriteBlockedCidList(&m_config, {"  123  ", "", "   ", "4*"}, blocked), S_OK);
  EXPECT_EQ(blocked.Patterns(), (std::vector<std::string>{"123", "4*"}));
  // A bare apostrophe would end an SQL text literal, so this pattern must come back whole.
  EXPECT_EQ(RewriteUrgentCidList(&m_config, {"O'Neil*"}, urgent), S_OK);
  CNumberPatternList reread, rereadUrgent;
  ASSERT_EQ(LoadBlockedCidList(&m_config, reread), 0);
  ASSERT_EQ(LoadUrgentCidList(&m_config, rereadUrgent), 0);
  EXPECT_EQ(reread.Patterns(), (std::vector<std::string>{"123", "4*"}));
  EXPECT_EQ(rereadUrgent.Patterns(), std::vector<std::string>{"O'Neil*"});
}

TEST_F(BLFTest, FailedRewriteKeepsTheTable) {
  RunConfig("INSERT INTO BlockedCid (tel) VALUES ('old')");
  CNumberPatternList blocked;
  // Wider than the column: the insert fails after the delete ran.
  EXPECT_TRUE(FAILED(RewriteBlockedCidList(&m_config, {"5*", std::string(60, '1')}, blocked)));
  // The caller's list takes the new patterns even on failure, so it no longer agrees with the
  // table.
  EXPECT_EQ(blocked.Patterns(), (std::vector<std::string>{"5*", std::string(60, '1')}));
  CNumberPatternList reread;
  ASSERT_EQ(LoadBlockedCidList(&m_config, reread), 0);
  EXPECT_EQ(reread.Patterns(), std::vector<std::string>{"old"});
}

TEST_F(BLFTest, CLIListTakesRowsWithNumberAndName) {
  RunConfig("INSERT INTO CLI (info, [name]) VALUES (' 02* ', ' Head Office ')");
  RunConfig("INSERT INTO CLI (info, [name]) VALUES ('031*', '')");
  RunConfig("INSERT INTO CLI (info, [name]) VALUES ('', 'Nobody')");
  RunConfig(
      "INSERT INTO CLI (info, [name]) VALUES ('0123456789012345', 'A very long branch name')");
  CCLIList cli;
  ASSERT_EQ(LoadCLIList(&m_config, cli), 0);
  std::string name;
  EXPECT_TRUE(cli.Lookup("0212", &name));
  EXPECT_EQ(name, "Head Office");
  // 031* has no name and was not loaded, so nothing matches.
  EXPECT_FALSE(cli.Lookup("0319", &name));
  // Cut to 14 and 16 characters.
  EXPECT_TRUE(cli.Lookup("01234567890123", &name));
  EXPECT_EQ(name, "A very long bran");
  EXPECT_EQ(LoadCLIList(nullptr, cli), E_FAIL);
}

}  // namespace
