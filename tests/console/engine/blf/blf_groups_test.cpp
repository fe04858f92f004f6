/*
 * Tests the BLF group list against real tables: how it is built and ordered, how groups are
 * created, renamed and deleted, and how loading one marks its members. A group is a table in the
 * BLF file, so most tests create tables first and then call LoadBLFGroupList, without which the
 * list does not know them. Results are read from the list, the tables, the recorded view calls and
 * the boxes shown.
 */
#include <gtest/gtest.h>

#include "blf_fixture.h"
#include "console/messages.h"
#include "win/debug.h"
#include "win/registry.h"

namespace {

using blf_test::BLFTest;
using blf_test::ViewCall;

using Names = std::vector<std::string>;

// The New BLF Group dialog: OK with the name typed.
class NewGroupUi : public console_test::RecordingUi {
 public:
  // The base class records the dialog first. The name has to be handed over before IDOK is
  // returned, because the caller goes on with it at once; with nothing typed the dialog counts as
  // cancelled.
  INT_PTR ShowDialog(UINT dialogId) override {
    RecordingUi::ShowDialog(dialogId);
    if (!m_typed.empty()) m_pGroups->SetNewGroupName(m_typed);
    return m_typed.empty() ? IDCANCEL : IDOK;
  }
  CBLFGroups* m_pGroups = nullptr;
  std::string m_typed;
};

class GroupTest : public BLFTest {
 protected:
  // m_groups already exists with the context of the base class; changing pUi here works because
  // the pointer is read when a box or dialog is shown.
  GroupTest() {
    m_ui.m_pGroups = &m_groups;
    m_context.pUi = &m_ui;
  }
  // Takes the whole path of the command, with the limit check, the dialog and the name check.
  void NewGroup(const std::string& name) {
    m_ui.m_typed = name;
    m_groups.OnNewGroup();
  }
  // Creates only the table. The group is not in the list until the next LoadBLFGroupList.
  void CreateGroup(const std::string& name) {
    RunBLF("CREATE TABLE [" + name + "] (tel TEXT(50), [type] BYTE)");
  }
  NewGroupUi m_ui;
};

TEST_F(GroupTest, ListOrderWithDefaultsUserOutgoingAndStationGroups) {
  // Created out of order on purpose. "*total station" repeats a built-in name in other case and
  // must not be listed twice.
  for (const char* name : {"zeta", "Alpha", "^Ext", "beta", "*1", "*total station", "*Custom"})
    CreateGroup(name);
  RunConfig(
      "INSERT INTO StnGroup (Tel, [Name], [Use], [Checked]) VALUES ('1', 'Desk', TRUE, TRUE)");
  m_groups.SetLastSelectedGroup("gone");
  ASSERT_EQ(m_groups.LoadBLFGroupList(), S_OK);
  // The built-in groups lead, then the other names with a star, then those with ^, then user
  // groups sorted without regard to case. Table "*1" is shown as "*1 Desk", with the name from
  // StnGroup.
  EXPECT_EQ(m_groups.GetGroupNames(),
            (Names{"*Total Station", "*Total Trunk", "*DTDS", "*Speed", "*1 Desk", "*Custom",
                   "^Ext", "Alpha", "beta", "zeta"}));
  EXPECT_EQ(m_groups.GetDefaultGroupCount(), 4);
  EXPECT_EQ(m_groups.GetGroupCount(), 10);
  // The selected group "gone" does not exist, so the load falls back to the first built-in one.
  EXPECT_EQ(m_groups.LastSelectedGroup(), "*Total Station");

  // [*speed] carries one built-in group, so losing it only lowers the count from 4 to 3. Without
  // [*total] there is no list at all and the load fails.
  RunBLF("DROP TABLE [*speed]");
  ASSERT_EQ(m_groups.LoadBLFGroupList(), S_OK);
  EXPECT_EQ(m_groups.GetDefaultGroupCount(), 3);
  RunBLF("DROP TABLE [*total]");
  EXPECT_EQ(m_groups.LoadBLFGroupList(), E_FAIL);
  m_context.pBLFSession = nullptr;
  EXPECT_EQ(m_groups.LoadBLFGroupList(), E_FAIL);
}

TEST_F(GroupTest, EveryTableIsListedPastTheOld150) {
  {
    // The statements run on the session's own connection, since only those belong to this
    // transaction. It is committed and gone before the list is loaded.
    db::Transaction t(m_blf.Connection());
    for (int i = 0; i < 160; ++i)
      ASSERT_EQ(m_blf.Execute("CREATE TABLE [g" + std::to_string(1000 + i) +
                              "] (tel TEXT(50), [type] BYTE)"),
                S_OK);
    // These forty tables have no [type] column and are not counted as groups: 4 built-in and 160
    // created make 164.
    for (int i = 0; i < 40; ++i)
      ASSERT_EQ(m_blf.Execute("CREATE TABLE [*" + std::to_string(100 + i) + "] (tel TEXT(50))"),
                S_OK);
    ASSERT_EQ(t.Commit(), S_OK);
  }
  ASSERT_EQ(m_groups.LoadBLFGroupList(), S_OK);
  EXPECT_EQ(m_groups.GetGroupCount(), 164);
  EXPECT_EQ(m_groups.GetGroupNames().back(), "g1159");
}

TEST_F(GroupTest, NewGroupUpToTheHundredth) {
  {
    db::Transaction t(m_blf.Connection());
    // 95 tables and the 4 built-in groups give 99, one below the limit.
    for (int i = 0; i < 95; ++i)
      ASSERT_EQ(m_blf.Execute("CREATE TABLE [g" + std::to_string(100 + i) +
                              "] (tel TEXT(50), [type] BYTE)"),
                S_OK);
    ASSERT_EQ(t.Commit(), S_OK);
  }
  ASSERT_EQ(m_groups.LoadBLFGroupList(), S_OK);
  ASSERT_EQ(m_groups.GetGroupCount(), 99);
  NewGroup("Hundredth");
  EXPECT_EQ(m_groups.GetGroupCount(), 100);
  EXPECT_EQ(m_groups.LastSelectedGroup(), "Hundredth");
  // The message carries 99, which is the zero-based place of the new group: it sorts after g194 at
  // the end of a list of 100.
  EXPECT_EQ(m_views.calls,
            (std::vector<ViewCall>{{"groups " + std::to_string(WMUSER_GROUP_NEW), 0, 99}}));
  EXPECT_EQ(Column("SELECT tel FROM [Hundredth]"), Names{}) << "the table is there";
  // At 100 groups the limit is checked before the dialog opens, so only a box is added to what was
  // shown.
  NewGroup("More");
  EXPECT_EQ(m_ui.m_shown.back(), "box 10158");
  EXPECT_FALSE(m_groups.IsBLFGroup("More"));
  EXPECT_EQ(m_ui.m_shown.size(), 2u) << "no dialog at the limit";
}

TEST_F(GroupTest, NewGroupNamesAreCheckedAndQuoted) {
  ASSERT_EQ(m_groups.LoadBLFGroupList(), S_OK);
  // An opening bracket and an apostrophe are allowed, because neither ends a name quoted in
  // brackets.
  NewGroup("O'Hara [east");
  EXPECT_TRUE(m_groups.IsBLFGroup("o'hara [EAST"));
  RunBLF("INSERT INTO [O'Hara [east] (tel, [type]) VALUES ('1', 0)");
  // A closing bracket would end the quoted name early, a leading * or ^ belongs to built-in and
  // outgoing groups, a tab is a control character, and the last name is already taken.
  for (const char* refused : {"a]b", "*Mine", "^Mine", "tab\there", "O'Hara [east"}) {
    m_ui.m_shown.clear();
    const int count = m_groups.GetGroupCount();
    NewGroup(refused);
    EXPECT_EQ(m_ui.m_shown, (Names{"dialog 294", "box 10074"})) << refused;
    EXPECT_EQ(m_groups.GetGroupCount(), count) << refused;
  }
  EXPECT_EQ(Column("SELECT tel FROM [O'Hara [east]"), Names{"1"})
      << "the existing group kept its rows";
}

TEST_F(GroupTest, RenameChangesTableAndListTogether) {
  CreateGroup("Sales");
  CreateGroup("Support");
  RunBLF("INSERT INTO [Sales] (tel, [type]) VALUES ('2001', 0)");
  ASSERT_EQ(m_groups.LoadBLFGroupList(), S_OK);
  const Names before = m_groups.GetGroupNames();
  // Support exists, and names are compared without case, so "support" is a clash. This and the
  // next three calls must leave the list, tables and views as they were.
  EXPECT_TRUE(FAILED(m_groups.RenameBLFGroup("Sales", "support")));
  EXPECT_EQ(m_groups.RenameBLFGroup("Sales", "*Speed"), BLF_NEW_NAME_REFUSED);
  EXPECT_EQ(m_groups.RenameBLFGroup("Nope", "Other"), BLF_OLD_NAME_MISSING);
  EXPECT_EQ(m_groups.RenameBLFGroup("*DTDS", "Other"), E_FAIL)
      << "a device table is not a group to rename";
  EXPECT_EQ(m_groups.GetGroupNames(), before);
  EXPECT_EQ(Column("SELECT tel FROM [Sales]"), Names{"2001"});
  EXPECT_EQ(Column("SELECT tel FROM [*DTDS]"), Names{});
  EXPECT_TRUE(m_views.calls.empty());

  // The new name is sorted in before Support, the count stays at 6, the rows move with the table,
  // and the renamed group becomes the last selected one.
  EXPECT_EQ(m_groups.RenameBLFGroup("Sales", "Accounts"), S_OK);
  EXPECT_EQ(m_groups.GetGroupNames(),
            (Names{"*Total Station", "*Total Trunk", "*DTDS", "*Speed", "Accounts", "Support"}));
  EXPECT_EQ(m_groups.GetGroupCount(), 6);
  EXPECT_EQ(m_groups.LastSelectedGroup(), "Accounts");
  EXPECT_EQ(Column("SELECT tel FROM [Accounts]"), Names{"2001"});
  EXPECT_EQ(m_views.calls, (std::vector<ViewCall>{{"did 0 Sales>Accounts"}}));
}

TEST_F(GroupTest, DeleteDropsOnlyUserAndOutgoingGroups) {
  CreateGroup("Sales");
  CreateGroup("^Ext");
  ASSERT_EQ(m_groups.LoadBLFGroupList(), S_OK);
  EXPECT_EQ(m_groups.DeleteBLFGroup("*Speed"), E_FAIL);
  EXPECT_EQ(m_groups.DeleteBLFGroup(""), E_FAIL);
  EXPECT_EQ(m_groups.DeleteBLFGroup("Unknown"), E_FAIL);
  EXPECT_TRUE(m_views.calls.empty()) << "the DID queue hears only of groups that went";
  // The group is found without regard to case, and the views get the name as the caller wrote it,
  // here "sales".
  EXPECT_EQ(m_groups.DeleteBLFGroup("sales"), S_OK);
  EXPECT_EQ(m_groups.DeleteBLFGroup("^Ext"), S_OK);
  EXPECT_EQ(m_groups.GetGroupNames(), (Names{"*Total Station", "*Total Trunk", "*DTDS", "*Speed"}));
  EXPECT_EQ(m_groups.GetGroupCount(), 4);
  EXPECT_EQ(m_views.calls, (std::vector<ViewCall>{{"did 1 sales>"}, {"did 1 ^Ext>"}}));
  // Asks the database's own catalogue, so the table itself must be gone and not just its list
  // entry.
  EXPECT_EQ(Column("SELECT name FROM sqlite_master WHERE name='Sales'"), Names{});
}

TEST_F(GroupTest, LoadMarksMembersByMode) {
  // Types 2, 1 and 12 count as stations and type 4 as a trunk. The third line has no number and
  // must not be marked in any case below.
  SetLines({{"2001", 2}, {"2002", 1}, {"", 2}, {"9001", 4}, {"2003", 12}});
  LineAt(1).dtdsKey = 200;
  LineAt(4).dtdsKey = 201;
  for (const char* tel : {"501", "502"}) {
    auto record = std::make_unique<CSpeedDialRecord>();
    record->strTel = tel;
    m_speedDials.AddTail(std::move(record));
  }
  CreateGroup("Mixed");
  RunBLF("INSERT INTO [Mixed] (tel, [type]) VALUES ('2002', 0)");
  RunBLF("INSERT INTO [Mixed] (tel, [type]) VALUES (' 9001 ', 0)");
  RunBLF("INSERT INTO [Mixed] (tel, [type]) VALUES ('502', 1)");
  // Type 7 is neither a line nor a speed dial, and 4444 below has no line; both rows are passed
  // over.
  RunBLF("INSERT INTO [Mixed] (tel, [type]) VALUES ('501', 7)");
  RunBLF("INSERT INTO [Mixed] (tel, [type]) VALUES ('4444', 0)");
  RunBLF("CREATE TABLE [*7] (tel TEXT(20), [type] BYTE)");
  RunBLF("INSERT INTO [*7] (tel, [type]) VALUES ('2003', 0)");
  RunConfig(
      "INSERT INTO StnGroup (Tel, [Name], [Use], [Checked]) VALUES ('7', 'Night desk', TRUE, "
      "TRUE)");
  ASSERT_EQ(m_groups.LoadBLFGroupList(), S_OK);
  const auto members = [&] {
    std::string marks;
    for (int i = 0; i < 5; ++i) marks += LineAt(i).bGroupMember ? '1' : '0';
    marks += '|';
    for (const auto& record : m_speedDials) marks += record->bGroupMember ? '1' : '0';
    return marks;
  };
  struct Case {
    int mode;
    const char* group;
    int count;
    const char* marks;
  };
  // Mode 1 marks the speed dials whatever the group is called. "*Total" returns 5, the number of
  // lines, although only four are marked. "*7 Night desk" leads back to table [*7], and "*DTDS"
  // takes the lines that have a key, 2002 and 2003.
  const Case cases[] = {
      {1, "Mixed", 2, "00000|11"},
      {0, "*Total", 5, "11011|00"},
      {0, "*Total Station", 3, "11001|00"},
      {0, "*Total Trunk", 1, "00010|00"},
      {0, "Mixed", 3, "01010|01"},
      {0, "*7 Night desk", 1, "00001|00"},
      {2, "*DTDS", 2, "01001|00"},
      {2, "mixed", 3, "01010|01"},
      {0, "Unknown", BLF_NOT_A_GROUP, "00000|00"},
  };
  // The cases share the same records, so each also shows that the marks of the one before were
  // cleared; the unknown group ends with none.
  for (const Case& c : cases) {
    EXPECT_EQ(m_groups.LoadBLFGroup(c.mode, c.group), c.count) << c.mode << " " << c.group;
    EXPECT_EQ(members(), c.marks) << c.mode << " " << c.group;
  }
  m_groups.SetLastSelectedGroup("Mixed");
  EXPECT_EQ(m_groups.LoadBLFGroup(0, ""), 3) << "an empty name is the last selected group";
}

TEST_F(GroupTest, CopyAddsEachLampOnceAndRemoveTakesTheShownGroupsRow) {
  SetLines({{"2001", 2}, {"", 2}});
  auto record = std::make_unique<CSpeedDialRecord>();
  record->strTel = "501";
  CSpeedDialRecord* speed = m_speedDials.AddTail(std::move(record));
  CreateGroup("Team");
  ASSERT_EQ(m_groups.LoadBLFGroupList(), S_OK);
  // Four selected lamps: a line, a speed dial, a line without a number and a lamp of a kind that
  // cannot be copied. Only the first two can be added.
  m_views.rows = {{BLF_LAMP_LINE, 0, nullptr},
                  {BLF_LAMP_SPEED, -1, speed},
                  {BLF_LAMP_LINE, 1, nullptr},
                  {2, -1, nullptr}};
  win::DebugCapture capture;
  EXPECT_EQ(m_groups.CopyDevices("Team", 0, 4), 2);
  // The same two lamps again: both are found in the group, so nothing is added.
  EXPECT_EQ(m_groups.CopyDevices("Team", 0, 2), 0);
  EXPECT_TRUE(capture.Contains("[CCastrelDoc::CopyDevices] ignored: already there"));
  EXPECT_TRUE(capture.Contains("[CCastrelDoc::CopyDevices] ignored: tel is null"));
  EXPECT_TRUE(capture.Contains("[CCastrelDoc::CopyDevices] ignored: invalid device type"));
  EXPECT_EQ(Column("SELECT tel FROM [Team] ORDER BY tel"), (Names{"2001", "501"}));
  EXPECT_EQ(m_groups.CopyDevices("", 0, 4), 0);

  m_groups.SetLastSelectedGroup("Team");
  LineAt(0).bGroupMember = 1;
  // The row is taken from the group selected last, and the line's mark goes with it. Index 5
  // further down is refused, as there are only two lines.
  EXPECT_EQ(m_groups.RemoveDeviceFromGroup(0), S_OK);
  EXPECT_EQ(LineAt(0).bGroupMember, 0u);
  EXPECT_EQ(Column("SELECT tel FROM [Team]"), Names{"501"});
  EXPECT_EQ(m_groups.RemoveDeviceFromGroup(5), E_INVALIDARG);
}

TEST_F(GroupTest, OutgoingGroupsGoWithoutTouchingCounters) {
  CreateGroup("^Ext");
  CreateGroup("^Int");
  CreateGroup("Team");
  ASSERT_EQ(m_groups.LoadBLFGroupList(), S_OK);
  m_groups.RemoveOutgoingGroup();
  EXPECT_EQ(m_groups.GetGroupNames().back(), "Team");
  // The count is left at 7, four built-in and three created, even though the outgoing groups were
  // removed.
  EXPECT_EQ(m_groups.GetGroupCount(), 7);
  EXPECT_EQ(m_views.calls, (std::vector<ViewCall>{{"LoadGroupList"}}));
  // No outgoing group is left to remove, so the views are not told a second time.
  m_groups.RemoveOutgoingGroup();
  EXPECT_EQ(m_views.calls.size(), 1u);
}

TEST_F(GroupTest, SortCriterionChangesOnlyWhenStored) {
  m_groups.RestoreSettings("*Total Station", 0);
  // The setter does not create a missing registry key. The write fails, and the value in memory
  // must then stay 0 to agree with what is stored.
  EXPECT_NE(m_groups.SetSortingCriterion(1), ERROR_SUCCESS) << "no BLF key yet";
  EXPECT_EQ(m_groups.GetSortingCriterion(), 0u);
  // Writing the value creates the key, so the same call succeeds from here on and changes both the
  // registry and memory.
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE,
                                 "Software\\Korvane Electronics\\Orlen Desk\\BLF", "Sort On", 0));
  EXPECT_EQ(m_groups.SetSortingCriterion(1), ERROR_SUCCESS);
  EXPECT_EQ(m_groups.GetSortingCriterion(), 1u);
  DWORD stored = 0;
  ASSERT_TRUE(win::RegReadDword(
      HKEY_LOCAL_MACHINE, "Software\\Korvane Electronics\\Orlen Desk\\BLF", "Sort On", &stored));
  EXPECT_EQ(stored, 1u);
}

}  // namespace
