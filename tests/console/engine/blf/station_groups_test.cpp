/*
 * Checks how the list of groups changes with the rows of StnGroup, with notices from the exchange
 * and with show or hide requests. Four built-in entries come first and the station groups follow
 * from index 4, each written as a star, the number and, if there is one, the name. The tests read
 * the list back, and also the recorded view calls, the questions put to the exchange and the
 * group's member table, since one change can touch several of these.
 */
#include <gtest/gtest.h>

#include "blf_fixture.h"
#include "console/messages.h"

namespace {

using blf_test::BLFTest;
using blf_test::ViewCall;

class StationGroupTest : public BLFTest {
 protected:
  // The rows must exist before the load at the end. Only 2001 and 2002 qualify, being both in use
  // and checked; 2003 and 2004 each fail one of the two, and 200 is a prefix of 2001 that a loose
  // search would confuse with it.
  StationGroupTest() {
    RunConfig(
        "INSERT INTO StnGroup (Tel, [Name], [Use], [Checked]) VALUES ('2001', 'Sales  ', TRUE, "
        "TRUE)");
    RunConfig(
        "INSERT INTO StnGroup (Tel, [Name], [Use], [Checked]) VALUES ('2002', '', TRUE, TRUE)");
    RunConfig(
        "INSERT INTO StnGroup (Tel, [Name], [Use], [Checked]) VALUES ('2003', 'Gone', FALSE, "
        "TRUE)");
    RunConfig(
        "INSERT INTO StnGroup (Tel, [Name], [Use], [Checked]) VALUES ('2004', 'Unchecked', TRUE, "
        "FALSE)");
    RunConfig(
        "INSERT INTO StnGroup (Tel, [Name], [Use], [Checked]) VALUES ('200', 'Two hundred', TRUE, "
        "FALSE)");
    RunBLF("CREATE TABLE [*2001] (tel TEXT(20), [type] BYTE)");
    EXPECT_EQ(m_groups.LoadBLFGroupList(), S_OK);
  }
};

TEST_F(StationGroupTest, CheckedGroupsAreListedAndFoundByNumber) {
  EXPECT_EQ(m_groups.GetGroupNames(),
            (std::vector<std::string>{"*Total Station", "*Total Trunk", "*DTDS", "*Speed",
                                      "*2001 Sales", "*2002"}));
  EXPECT_EQ(m_groups.GetGroupCount(), 6);
  EXPECT_EQ(m_groups.GetDefaultGroupCount(), 4);
  EXPECT_EQ(m_groups.FindStationGroupName("2001"), 4);
  EXPECT_EQ(m_groups.FindStationGroupName("200"), -1) << "2001 is not group 200";
  EXPECT_EQ(m_groups.FindStationGroupName("2002"), 5);
  EXPECT_EQ(m_groups.FindStationGroupName(""), -1);
  // Reloading replaces the entries, the count follows.
  EXPECT_EQ(m_groups.LoadCheckedStationGroupList(), 0);
  EXPECT_EQ(m_groups.GetGroupCount(), 6);
  // Only the four built-in entries are left: 6 - 2 = 4.
  m_groups.RemoveStationGroupNames();
  EXPECT_EQ(m_groups.GetGroupCount(), 4);
}

TEST_F(StationGroupTest, ShowAsksTheExchangeAndHideTellsTheView) {
  m_exchange.answer = 1;
  EXPECT_EQ(m_groups.ShowStationGroup(TRUE, "2004", "Unchecked"), 0);
  EXPECT_FALSE(m_groups.IsBLFGroup("*2004 Unchecked"))
      << "a group the exchange cannot describe is not shown";
  m_exchange.answer = 0;
  EXPECT_EQ(m_groups.ShowStationGroup(TRUE, "2004", "Unchecked "), 0);
  EXPECT_EQ(m_groups.GetBLFGroupIndex("*2004 Unchecked"), 6);
  // The refused request and the accepted one each asked once.
  EXPECT_EQ(m_exchange.asked, (std::vector<std::string>{"group 2004", "group 2004"}));
  EXPECT_EQ(m_groups.GetGroupCount(), 7);
  EXPECT_EQ(m_groups.ShowStationGroup(TRUE, "2004", "Unchecked"), 0);
  EXPECT_EQ(m_exchange.asked.size(), 2u) << "an entry already listed is left alone";

  EXPECT_EQ(m_groups.ShowStationGroup(FALSE, "2001", "Sales"), 0);
  EXPECT_FALSE(m_groups.IsBLFGroup("*2001 Sales"));
  EXPECT_EQ(m_groups.GetGroupCount(), 6);
  // The last value is the group's index: 6 for the one appended, 4 for the one hidden, taken
  // before its removal. The refused and the repeated request told the views nothing.
  EXPECT_EQ(m_views.calls,
            (std::vector<ViewCall>{{"groups " + std::to_string(WMUSER_GROUP_NEW), 1, 6},
                                   {"sent " + std::to_string(WMUSER_STATION_GROUP_HIDDEN), 0, 4}}));
}

TEST_F(StationGroupTest, ExchangeChangesReachListAndTables) {
  m_groups.SetLastSelectedGroup("*2001 Sales");
  m_groups.AddToStationGroup(STNGRP_MEMBER_ADDED, "2001", "", "3101");
  m_groups.AddToStationGroup(STNGRP_MEMBER_ADDED, "2001", "", "3102");
  m_groups.AddToStationGroup(STNGRP_MEMBER_REMOVED, "2001", "", "3101");
  m_groups.AddToStationGroup(STNGRP_MEMBER_ADDED, "2001", "", "");
  EXPECT_EQ(Column("SELECT tel FROM [*2001]"), std::vector<std::string>{"3102"});
  const ViewCall changed{"blf " + std::to_string(WMUSER_BLF_GROUP_CHANGED)};
  // Four notices, three calls: the one without a member number reaches neither table nor view.
  EXPECT_EQ(m_views.calls, (std::vector<ViewCall>{changed, changed, changed}));

  m_groups.AddToStationGroup(STNGRP_RENAMED, "2001", "Sales East ", "");
  EXPECT_EQ(m_groups.GetGroupNames()[4], "*2001 Sales East");
  EXPECT_EQ(m_views.calls.back(), ViewCall{"LoadGroupList"});

  // A deleted group goes by its number; the notice carries no name.
  m_groups.AddToStationGroup(STNGRP_DELETED, "2002", "", "");
  EXPECT_FALSE(m_groups.IsBLFGroup("*2002"));

  // Created: only a group not listed is marked in use again.
  RunConfig("UPDATE StnGroup SET [Use]=FALSE WHERE Tel='2001'");
  m_groups.AddToStationGroup(STNGRP_CREATED, "2001", "", "");
  m_groups.AddToStationGroup(STNGRP_CREATED, "2003", "", "");
  // The reload reads the table, so it shows what the created notices wrote there; the name Gone
  // comes from the stored row.
  m_groups.RemoveStationGroupNames();
  ASSERT_EQ(m_groups.LoadCheckedStationGroupList(), 0);
  EXPECT_EQ(m_groups.GetGroupNames().back(), "*2003 Gone");
  EXPECT_FALSE(m_groups.IsBLFGroup("*2001 Sales"))
      << "a created notice for a listed group changed nothing";
}

}  // namespace
