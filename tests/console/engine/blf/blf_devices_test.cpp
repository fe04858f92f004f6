/*
 * Runs the device class against real BLF database files and checks both sides of an operation: the
 * table rows and the line records or speed dial list in memory. A test seeds rows with RunBLF,
 * fills the lines or the list, calls m_devices and reads the rows back with Column, whose separate
 * connection sees only what was committed. Messages to the views are compared as recorded calls.
 * Several tests go on from the state their earlier steps left, so the order of steps matters.
 */
#include <gtest/gtest.h>

#include "blf_fixture.h"
#include "console/helpers.h"
#include "console/messages.h"
#include "win/debug.h"
#include "win/registry.h"

namespace {

using blf_test::BLFTest;
using blf_test::ViewCall;

using Names = std::vector<std::string>;

// ViewCall compares the parameters as well as the text, so these three match only messages posted
// with a wParam and lParam of zero.
const ViewCall kReload{"blf " + std::to_string(WMUSER_BLF_RELOAD)};
const ViewCall kNameChanged{"blf " + std::to_string(WMUSER_DEVICE_NAME)};
const ViewCall kGroupChanged{"blf " + std::to_string(WMUSER_BLF_GROUP_CHANGED)};

// Adds to the list in memory only; a test that needs the row in [*speed] has to insert it as well.
// The list takes ownership, so the returned pointer is good only while the record stays in it.
CSpeedDialRecord* AddRecord(CSpeedDialList& list, const std::string& tel, BYTE kind,
                            const std::string& name = "") {
  auto record = std::make_unique<CSpeedDialRecord>();
  record->strTel = tel;
  record->kind = kind;
  record->strName = name;
  return list.AddTail(std::move(record));
}

// Gives the list in its own order as one string, such as "100:Later 200:Alpha", so that one
// comparison covers order, numbers and names. A record without a name still shows its colon, as in
// "100:".
std::string Tels(const CSpeedDialList& list) {
  std::string tels;
  for (const auto& record : list)
    tels += (tels.empty() ? "" : " ") + record->strTel + ":" + record->strName;
  return tels;
}

// The seeded rows cover three cases: 2001 has a line and a name, 2002 has a line but an empty
// name, and 2999 has no line and must go.
TEST_F(BLFTest, SyncTakesNamesInsertsMissingAndSweepsStaleRows) {
  RunBLF(
      "INSERT INTO [*total] (tel, name, [note], devtype, valid) VALUES ('2001', '  Reception ', "
      "'Front desk', 1, 1)");
  RunBLF("INSERT INTO [*total] (tel, name, [note], devtype, valid) VALUES ('2002', '', 'n', 1, 1)");
  RunBLF(
      "INSERT INTO [*total] (tel, name, [note], devtype, valid) VALUES ('2999', 'Removed', '', 1, "
      "1)");
  // 2001 and 2002 go from devtype 1 in the table to the 2 of their lines. 2003 has no row yet and
  // gets one, and the line without a number adds nothing.
  SetLines({{"2001", 2, "TAPI name"},
            {"2002", 2, "Exchange name"},
            {"2003", 12},
            {"", 2},
            {"2003", 12}});
  EXPECT_EQ(m_devices.SyncTotalTable(), 0) << m_blf.LastError();
  // The table's name arrives without its surrounding blanks and wins over the line's own "TAPI
  // name".
  EXPECT_EQ(LineAt(0).strLineName, "Reception");
  EXPECT_EQ(LineAt(0).bNamedFromTable, 1u);
  EXPECT_EQ(LineAt(0).strNote, "Front desk");
  EXPECT_EQ(LineAt(1).strLineName, "Exchange name")
      << "an empty name in the table keeps the line's";
  EXPECT_EQ(LineAt(1).bNamedFromTable, 0u);
  // Two lines of one number share one row.
  EXPECT_EQ(Column("SELECT tel || '/' || devtype || '/' || valid FROM [*total] ORDER BY tel"),
            (Names{"2001/2/1", "2002/2/1", "2003/12/1"}));
}

TEST_F(BLFTest, FailedSyncSweepsNothing) {
  RunBLF("DROP TABLE [*total]");
  // A table the SELECT cannot read: the marks are undone and no row goes.
  RunBLF("CREATE TABLE [*total] (tel TEXT(50), name TEXT(50), devtype BYTE, valid LONG)");
  // The new table lacks [note]. 2999 has no line, so a sync that got as far as its sweep would
  // delete it; finding it with valid still 1 shows that neither marks nor sweep were kept.
  RunBLF("INSERT INTO [*total] (tel, name, devtype, valid) VALUES ('2999', 'Removed', 1, 1)");
  SetLines({{"2001", 2}});
  EXPECT_EQ(m_devices.SyncTotalTable(), BLF_READ_EXECUTE_FAILED);
  EXPECT_EQ(Column("SELECT tel || '/' || valid FROM [*total]"), Names{"2999/1"});
  // The context is read at the call, so clearing the session here is enough to test the case
  // without a database.
  m_context.pBLFSession = nullptr;
  EXPECT_EQ(m_devices.SyncTotalTable(), E_FAIL);
}

TEST_F(BLFTest, SpeedDialsLoadInSortOrderWithoutDuplicates) {
  RunBLF("INSERT INTO [*speed] (tel, name, [note], spdtype) VALUES ('300', 'Zulu', 'z', 0)");
  RunBLF("INSERT INTO [*speed] (tel, name, [note], spdtype) VALUES ('100', '', '', 1)");
  RunBLF("INSERT INTO [*speed] (tel, name, [note], spdtype) VALUES ('200', 'Alpha', '', 2)");
  // A second row for 100 must not give a second record, but its name does reach the record already
  // there.
  RunBLF("INSERT INTO [*speed] (tel, name, [note], spdtype) VALUES ('100', 'Later', '', 0)");
  RunBLF(
      "INSERT INTO [*Outgoing] (tel, name, [note], spdtype, tblname) VALUES ('400', 'Out', '', 3, "
      "' Ext ')");
  // 200 is in [*speed] too, so this row must neither add a record nor replace the name Alpha.
  RunBLF(
      "INSERT INTO [*Outgoing] (tel, name, [note], spdtype, tblname) VALUES ('200', 'Dup', '', 3, "
      "'Ext')");
  EXPECT_EQ(m_devices.LoadSpeedDials(0), 0);
  EXPECT_EQ(Tels(m_speedDials), "100:Later 200:Alpha 300:Zulu");
  EXPECT_TRUE(m_exchange.asked.empty()) << "no exchange lists without Option \"Speed Dial\"";
  // With 3 the outgoing entries come in too, and only 400 is new to the list. Its tblname is
  // stored as ' Ext ' and arrives trimmed.
  EXPECT_EQ(m_devices.LoadSpeedDials(3), 0);
  EXPECT_EQ(Tels(m_speedDials), "100:Later 200:Alpha 300:Zulu 400:Out");
  const CSpeedDialRecord* outgoing = m_speedDials.FindByTel("400");
  EXPECT_EQ(outgoing->kind, BLF_LAMP_OUTGOING);
  EXPECT_EQ(outgoing->strTableName, "Ext");

  // Emptied so that the next order comes from the load itself and not from records already in
  // place.
  m_speedDials.DeleteAll();
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Speed Dial", 1));
  // Criterion 1 sorts by name, so the rows come as 100 without a name, 200 Alpha, 100 Later, 300
  // Zulu. The third finds 100 listed and only updates its name, which is why 100 stays first
  // although Later sorts after Alpha.
  m_groups.RestoreSettings("*Speed", 1);
  EXPECT_EQ(m_devices.LoadSpeedDials(0), 0);
  EXPECT_EQ(Tels(m_speedDials), "100:Later 200:Alpha 300:Zulu") << "by name: the empty name first";
  EXPECT_EQ(m_exchange.asked, (Names{"system speed dials", "station speed dials"}));
  m_context.pBLFSession = nullptr;
  EXPECT_EQ(m_devices.LoadSpeedDials(3), BLF_READ_EXECUTE_FAILED);
}

TEST_F(BLFTest, DTDSKeysAreSavedWholeAndLoadedBack) {
  SetLines({{"2001", 2, "Reception"}, {"2002", 2}, {"2003", 2, "Sales"}, {"2004", 2}});
  // No line has this number. The save replaces the whole table, so the row must be gone
  // afterwards.
  RunBLF("INSERT INTO [*DTDS] (tel, name, prg) VALUES ('9999', 'old', 200)");
  LineAt(0).dtdsKey = 200;
  LineAt(2).dtdsKey = 201;
  LineAt(3).dtdsKey = 17;
  EXPECT_EQ(m_devices.SaveDTDSTable(), S_OK);
  EXPECT_EQ(Column("SELECT tel || '/' || name || '/' || prg FROM [*DTDS] ORDER BY tel"),
            (Names{"2001/Reception/200", "2003/Sales/201"}));

  // A key that cannot be written keeps the table as it was.
  LineAt(1).dtdsKey = 200;
  // Sixty characters do not fit the TEXT(50) name column, so this row fails. The rows saved before
  // must survive, which means that emptying the table and refilling it succeed or fail together.
  LineAt(1).strLineName = std::string(60, 'n');
  EXPECT_TRUE(FAILED(m_devices.SaveDTDSTable()));
  EXPECT_EQ(Column("SELECT tel FROM [*DTDS] ORDER BY tel"), (Names{"2001", "2003"}));

  RunBLF("UPDATE [*DTDS] SET name='Desk' WHERE tel='2001'");
  RunBLF("INSERT INTO [*DTDS] (tel, name, prg) VALUES ('2004', 'Named here', 201)");
  EXPECT_EQ(m_devices.LoadDTDSKeys(TRUE), 0);
  EXPECT_EQ(LineAt(0).dtdsKey, 200);
  EXPECT_EQ(LineAt(1).dtdsKey, 0) << "every key is cleared first";
  EXPECT_EQ(LineAt(3).dtdsKey, 201);
  EXPECT_EQ(LineAt(0).strLineName, "Reception") << "a line with a name keeps it";
  EXPECT_EQ(LineAt(3).strLineName, "Named here");

  // From the exchange: the keys it sets are saved.
  m_exchange.answer = 1;
  // FALSE asks the exchange. A nonzero answer ends the load before the save, so the three rows
  // stay.
  EXPECT_EQ(m_devices.LoadDTDSKeys(FALSE), E_FAIL);
  EXPECT_EQ(Column("SELECT tel FROM [*DTDS] ORDER BY tel"), (Names{"2001", "2003", "2004"}));
  m_exchange.answer = 0;
  LineAt(1).strLineName.clear();
  // The lines held 200 and 201 from the table load. They are cleared before the exchange is asked,
  // so with no key set by it the save writes an empty table.
  EXPECT_EQ(m_devices.LoadDTDSKeys(FALSE), S_OK);
  EXPECT_EQ(Column("SELECT tel FROM [*DTDS]"), Names{}) << "the scripted exchange set no key";
}

TEST_F(BLFTest, DeviceNamesAndNotesWithQuotes) {
  RunBLF("INSERT INTO [*total] (tel, name, [note], devtype, valid) VALUES ('2001', '', '', 2, 1)");
  RunBLF("CREATE TABLE [Team] (tel TEXT(50), [type] BYTE)");
  SetLines({{"2001", 2}});
  // With a user group selected, adding a device also writes its group row, where type 0 stands for
  // a line.
  m_groups.SetLastSelectedGroup("Team");
  EXPECT_EQ(m_devices.AddNewDevice(0, "O'Hara", "it's \"here\""), S_OK);
  EXPECT_EQ(LineAt(0).strLineName, "O'Hara");
  EXPECT_EQ(LineAt(0).bNamedFromTable, 1u);
  EXPECT_EQ(LineAt(0).bGroupMember, 1u);
  EXPECT_EQ(Column("SELECT name || '|' || [note] FROM [*total]"), Names{"O'Hara|it's \"here\""});
  EXPECT_EQ(Column("SELECT tel || '/' || type FROM [Team]"), Names{"2001/0"});

  m_groups.SetLastSelectedGroup("*Total Station");
  EXPECT_EQ(m_devices.AddNewDevice(0, "o'hara", "IT'S \"HERE\""), S_OK)
      << "same text ignoring case: no statement";
  // An empty name is a valid edit: it clears the line's name and the mark that says the name came
  // from the table.
  EXPECT_EQ(m_devices.EditDevice(0, "", "gone"), S_OK);
  EXPECT_EQ(LineAt(0).bNamedFromTable, 0u);
  EXPECT_EQ(m_devices.EditDeviceName(0, "From exchange", ""), S_OK);
  EXPECT_EQ(LineAt(0).strLineName, "") << "only the table changes";
  EXPECT_EQ(Column("SELECT name FROM [*total]"), Names{"From exchange"});
  // Four successful calls give exactly these three messages in this order; an extra or missing one
  // fails the comparison.
  EXPECT_EQ(m_views.calls, (std::vector<ViewCall>{kReload, kReload, kNameChanged}));
  // One character too many for TEXT(50). The database is written before the line record, so the
  // old note is still there and the empty one was not taken over.
  EXPECT_TRUE(FAILED(m_devices.EditDevice(0, std::string(51, 'x'), "")));
  EXPECT_EQ(LineAt(0).strNote, "gone") << "a failed write leaves the line";
  // There is one line, so index 7 must be refused before any record is touched.
  EXPECT_EQ(m_devices.EditDevice(7, "x", ""), E_INVALIDARG);
}

TEST_F(BLFTest, AddAndEditSpeedDials) {
  RunBLF("CREATE TABLE [Team] (tel TEXT(50), [type] BYTE)");
  m_groups.SetLastSelectedGroup("Team");
  // A null record means that the caller has none for this number. The call then creates the list
  // record, the [*speed] row and the group row, which has type 1 for a speed dial.
  EXPECT_EQ(m_devices.AddNewSpeedDial(nullptr, "0311", "Bank", "", 0, TRUE), S_OK);
  CSpeedDialRecord* bank = m_speedDials.FindByTel("0311");
  ASSERT_TRUE(bank);
  EXPECT_EQ(bank->bGroupMember, 1u);
  // The refusal comes before any write: the group keeps one row and the name stays Bank, not
  // Other.
  EXPECT_EQ(m_devices.AddNewSpeedDial(bank, "0311", "Other", "", 0, TRUE), BLF_ALREADY_IN_GROUP);
  EXPECT_EQ(Column("SELECT tel || '/' || type FROM [Team]"), Names{"0311/1"});
  EXPECT_EQ(bank->strName, "Bank");

  // A group row that cannot be written takes the lamp back out.
  m_groups.SetLastSelectedGroup("NoSuchGroup");
  // The group has no table, so the last of the writes fails. Neither the record nor the [*speed]
  // row for 0322 may remain.
  EXPECT_TRUE(FAILED(m_devices.AddNewSpeedDial(nullptr, "0322", "Shop", "", 0, TRUE)));
  EXPECT_FALSE(m_speedDials.FindByTel("0322"));
  EXPECT_EQ(Column("SELECT tel FROM [*speed]"), Names{"0311"});

  // The exchange's list upgrades an own entry's kind, and an outgoing entry of the number
  // follows a rename.
  RunBLF(
      "INSERT INTO [*Outgoing] (tel, name, [note], spdtype, tblname) VALUES ('0311', 'Bank', '', "
      "3, 'Ext')");
  // The record is found by its number. BANK equals Bank when case is ignored, so the kind is what
  // changes here, from 0 to 2.
  EXPECT_EQ(m_devices.EditSpeedDial(nullptr, "0311", "BANK", "", 2, FALSE), S_OK);
  EXPECT_EQ(bank->kind, BLF_LAMP_SYSTEM_SPEED);
  // The name and note are taken, but the kind passed in is not: the entry is no longer of kind 0,
  // so the table still shows 2.
  EXPECT_EQ(m_devices.EditSpeedDial(bank, "0311", "Bank North", "note", 1, TRUE), S_OK);
  EXPECT_EQ(bank->kind, BLF_LAMP_SYSTEM_SPEED) << "only an own entry changes its kind";
  EXPECT_EQ(Column("SELECT name || '/' || [note] || '/' || spdtype FROM [*speed]"),
            Names{"Bank North/note/2"});
  EXPECT_EQ(Column("SELECT name FROM [*Outgoing]"), Names{"Bank North"});
  EXPECT_EQ(m_devices.EditSpeedDial(bank, "9999", "x", "", 0, TRUE), S_OK)
      << "a position of another number is no record";
  EXPECT_EQ(m_views.calls.back(), kNameChanged);

  // Turns entries of kind 2 back into kind 0, in the list and in the table.
  m_devices.UpdateSpeedDialKind(2, 0);
  EXPECT_EQ(bank->kind, 0);
  EXPECT_EQ(Column("SELECT spdtype FROM [*speed]"), Names{"0"});
}

// Puts the number 0311 into five tables at once, so that a test can tell from the remaining rows
// how far a delete reached.
class DeleteLampTest : public BLFTest {
 protected:
  DeleteLampTest() {
    for (const char* table : {"Team", "Staff", "^Ext"})
      RunBLF(std::string("CREATE TABLE [") + table + "] (tel TEXT(50), [type] BYTE)");
    RunBLF("INSERT INTO [*speed] (tel, name, [note], spdtype) VALUES ('0311', 'Bank', '', 0)");
    RunBLF(
        "INSERT INTO [*Outgoing] (tel, name, [note], spdtype, tblname) VALUES ('0311', 'Bank', '', "
        "3, 'Ext')");
    RunBLF("INSERT INTO [Team] (tel, [type]) VALUES ('0311', 1)");
    // The same number as a line, type 0. Deleting the speed dial must match on type as well as
    // number, or this row would go too.
    RunBLF("INSERT INTO [Team] (tel, [type]) VALUES ('0311', 0)");
    RunBLF("INSERT INTO [Staff] (tel, [type]) VALUES ('0311', 1)");
    RunBLF("INSERT INTO [^Ext] (tel, [type]) VALUES ('0311', 3)");
    // Loaded after the tables are created, because the group list is built from the tables that
    // exist at that moment.
    EXPECT_EQ(m_groups.LoadBLFGroupList(), S_OK);
    m_bank = AddRecord(m_speedDials, "0311", 0, "Bank");
    m_bank->bGroupMember = 1;
  }
  // Lists each remaining row as table and number in a fixed table order. Team starts with two rows
  // and so appears twice until one goes.
  Names Rows() {
    Names rows;
    for (const char* table : {"*speed", "*Outgoing", "Team", "Staff", "^Ext"})
      for (const std::string& row : Column(std::string("SELECT tel FROM [") + table + "]"))
        rows.push_back(table + (":" + row));
    return rows;
  }
  // Points into m_speedDials, which owns the record, so it must not be used after a delete that
  // takes the lamp out of the list.
  CSpeedDialRecord* m_bank = nullptr;
};

TEST_F(DeleteLampTest, WithAUserGroupShownOnlyItsRowGoes) {
  m_groups.SetLastSelectedGroup("Team");
  EXPECT_EQ(m_devices.DeleteLamp(m_bank, "0311"), S_OK);
  EXPECT_EQ(m_bank->bGroupMember, 0u);
  EXPECT_EQ(Rows(),
            (Names{"*speed:0311", "*Outgoing:0311", "Team:0311", "Staff:0311", "^Ext:0311"}))
      << "the line row of the same number stays";
  EXPECT_EQ(m_devices.DeleteLamp(nullptr, "5555"), S_OK) << "an unknown lamp";
  // An outgoing group behaves like a user group: its own row goes, while the [*Outgoing] entry and
  // the list record stay.
  m_groups.SetLastSelectedGroup("^Ext");
  EXPECT_EQ(m_devices.DeleteLamp(nullptr, "0311"), S_OK);
  EXPECT_EQ(Rows(), (Names{"*speed:0311", "*Outgoing:0311", "Team:0311", "Staff:0311"}));
  EXPECT_EQ(m_speedDials.GetCount(), 1);
}

// Deleting from the speed dial list itself removes the entry, the outgoing entry and the speed
// dial rows in the groups, and then the record.
TEST_F(DeleteLampTest, WithSpeedShownTheLampGoesEverywhere) {
  m_groups.SetLastSelectedGroup("*speed");
  EXPECT_EQ(m_devices.DeleteLamp(m_bank, "0311"), S_OK);
  EXPECT_EQ(Rows(), Names{"Team:0311"}) << "only the line row of the same number stays";
  EXPECT_EQ(m_speedDials.GetCount(), 0);
  // A number the table no longer has stays in the list.
  AddRecord(m_speedDials, "0322", 0);
  EXPECT_EQ(m_devices.DeleteLamp(nullptr, "0322"), S_OK);
  EXPECT_EQ(m_speedDials.GetCount(), 1);
}

TEST_F(BLFTest, OutgoingReloadRebuildsTheGroups) {
  RunBLF("CREATE TABLE [^Ext] (tel TEXT(50), [type] BYTE)");
  RunBLF(
      "INSERT INTO [*Outgoing] (tel, name, [note], spdtype, tblname) VALUES ('400', 'New', '', 3, "
      "'Ext')");
  ASSERT_EQ(m_groups.LoadBLFGroupList(), S_OK);
  AddRecord(m_speedDials, "100", 0);
  // An outgoing record with no row in [*Outgoing]. The reload must drop it, while 100, which is
  // not outgoing, has to stay.
  AddRecord(m_speedDials, "300", BLF_LAMP_OUTGOING, "Old");
  m_devices.ReloadOutgoingList();
  EXPECT_EQ(Tels(m_speedDials), "100: 400:New");
  EXPECT_EQ(m_views.calls, (std::vector<ViewCall>{{"LoadGroupList"}, kGroupChanged}));

  // Without the source table the reload ends with no outgoing records and no outgoing group
  // instead of keeping the old ones, and the views are told all the same.
  RunBLF("DROP TABLE [*Outgoing]");
  m_views.calls.clear();
  m_devices.ReloadOutgoingList();
  EXPECT_EQ(Tels(m_speedDials), "100:");
  EXPECT_FALSE(m_groups.IsBLFGroup("^Ext"));
  EXPECT_EQ(m_views.calls, (std::vector<ViewCall>{{"LoadGroupList"}, kGroupChanged}));
}

}  // namespace
