// The replies Console reads from the operator's status after a request: the programming
// service, the system tables, station groups and instant messages, and the feature requests'
// own rules. Every count is checked against the block before anything is stored.
#include "console/helpers.h"
#include "console/messages.h"
#include "console/speed_dials.h"
#include "devspecific_fixture.h"
#include "win/registry.h"

namespace devspecific_test {
namespace {

using fake_tapi::DevSpecific;
using fake_tapi::PutDword;

// The count goes into the header field that the reply in question uses, and it is not derived from
// the block. A test can therefore claim more records than it supplies.
std::vector<BYTE> Counted(DWORD flag, int countOffset, DWORD count,
                          const std::vector<BYTE>& block) {
  std::vector<BYTE> status = DevSpecific(flag, block);
  PutDword(status, static_cast<std::size_t>(countOffset), count);
  return status;
}

TEST_F(DevSpecificTest, KeyProgramsSetTheKeysOfTheirStationsOnly) {
  m_tapi.m_bLoggedIn = 1;
  // A key record has 26 bytes, with the station number at 8, the key type at 12 and the name at
  // 14.
  std::vector<BYTE> records = Join({Record(26, {{8, "202"}, {14, "Sales"}}),
                                    Record(26, {{8, "203"}}), Record(26, {{8, "999"}})});
  // Three cases in one reply: type 200 on a known station is stored, type 199 is not, and type 201
  // belongs to station 999, which is no line here.
  records[12] = 200;
  records[26 + 12] = 199;
  records[52 + 12] = 201;
  SetStatus(kOperator, Counted(KDF_FLAG_KEYPROG, KSP_AS_KEYPROG_COUNT, 3, records));
  EXPECT_EQ(m_tapi.ProcDevSpecificKeyProgram(), 0);
  EXPECT_EQ(LineAt(1).dtdsKey, 200);
  EXPECT_EQ(LineAt(2).dtdsKey, 0) << "key type 199";
  EXPECT_TRUE(m_log.Contains("tel=202, name='Sales'"));

  // The key is reset so that a partial result would show. Four records need 104 bytes and the
  // block has 78, so the reply is refused before the first record is stored.
  LineAt(1).dtdsKey = 0;
  SetStatus(kOperator, Counted(KDF_FLAG_KEYPROG, KSP_AS_KEYPROG_COUNT, 4, records));
  EXPECT_EQ(m_tapi.ProcDevSpecificKeyProgram(), 1) << "four records in the space of three";
  EXPECT_EQ(LineAt(1).dtdsKey, 0);
  EXPECT_EQ(m_windows.ui.m_shown, std::vector<std::string>{"box 10030"});
}

TEST_F(DevSpecificTest, StationInformationTakesTheNameOfItsFlagsLength) {
  m_tapi.m_bLoggedIn = 1;
  // With this flag the name starts at 13 and has 11 bytes. The 16 letters supplied run on past the
  // field, and the result stops at "K".
  SetStatus(kStation, DevSpecific(KDF_FLAG_STN_INFO, Record(64, {{13, "ABCDEFGHIJKLMNOP"}})));
  EXPECT_EQ(m_tapi.ReqDevSpecificStationInfo(1, ""), "ABCDEFGHIJK");
  // The second form starts the name at 14 and gives it 16 bytes. The leading blank uses one of
  // them, so 15 letters are left after trimming.
  SetStatus(kStation, DevSpecific(KDF_FLAG_STN_INFO_V2, Record(70, {{14, " ABCDEFGHIJKLMNOPQ"}})));
  EXPECT_EQ(m_tapi.ReqDevSpecificStationInfo(1, ""), "ABCDEFGHIJKLMNO");
  // The name would lie wholly inside these 40 bytes. It is still refused, because the record as a
  // whole has to be present before any of it is read.
  SetStatus(kStation, DevSpecific(KDF_FLAG_STN_INFO_V2, Record(40, {{14, "Short"}})));
  m_windows.ui.m_strings[10162] = "Failed for '%s'.";
  // With index -1 the line is found by its number, so this reads the status stored for station
  // 202.
  EXPECT_EQ(m_tapi.ReqDevSpecificStationInfo(-1, "202"), "") << "a block too short";
  EXPECT_EQ(m_windows.ui.m_shown, std::vector<std::string>{"box Failed for '202'."});
  EXPECT_EQ(m_tapi.ReqDevSpecificStationInfo(-1, "999"), "") << "no such line";
}

TEST_F(DevSpecificTest, StationSpeedDialsDemoteTheOldListAndKeepTheOperatorsNames) {
  RunBLF("INSERT INTO [*speed] (tel, name, [note], spdtype) VALUES ('0101', 'Mum', 'n', 0)");
  // This entry is in the old list but not in the reply below, which makes it the one to be
  // demoted.
  RunBLF("INSERT INTO [*speed] (tel, name, [note], spdtype) VALUES ('0202', 'Old', '', 1)");
  ASSERT_EQ(m_devices.LoadSpeedDials(BLF_LAMP_SPEED), 0);
  m_speedDials.FindByTel("0101")->bGroupMember = 1;  // a lamp of the group shown
  m_tapi.m_bLoggedIn = 1;
  std::vector<BYTE> records =
      Join({Record(26, {{1, "Mother"}}), Record(26, {{1, "Pizza"}}), Record(26, {{1, "Nothing"}})});
  // Numbers are packed two digits to a byte, high half first, and end at the half-byte F. 0x01
  // 0x01 0xFF therefore reads as 0, 1, 0, 1, end.
  records[12] = 0x01, records[13] = 0x01, records[14] = 0xFF;                 // "0101"
  // The halves A and B stand for the star and the hash: 5, 5, A, 5, B, F gives "55*5#".
  records[26 + 12] = 0x55, records[26 + 13] = 0xA5, records[26 + 14] = 0xBF;  // "55*5#"
  // The very first half-byte ends the number, so this record is dropped although it has a name.
  records[52 + 12] = 0xFF;                                                    // no number
  SetStatus(kOperator, Counted(KDF_FLAG_STN_SPDDIAL, KSP_AS_STN_SPDDIAL_COUNT, 3, records));
  EXPECT_EQ(m_tapi.ReqDevSpecificStationSpeedDial(), 0);
  // The reply calls this number "Mother", but the name the operator gave wins. The entry still
  // becomes a station speed dial, as the kind checked next shows.
  EXPECT_EQ(m_speedDials.FindByTel("0101")->strName, "Mum");
  EXPECT_EQ(m_speedDials.FindByTel("0101")->kind, BLF_LAMP_SPEED);
  EXPECT_EQ(m_speedDials.FindByTel("55*5#")->strName, "Pizza");
  EXPECT_EQ(m_speedDials.FindByTel("0202")->kind, BLF_LAMP_LINE) << "no longer reported";
  // Demoting keeps the entry: 0101, 0202 and 55*5# are all still in the list.
  EXPECT_EQ(m_speedDials.GetCount(), 3);
}

TEST_F(DevSpecificTest, TheDIDTableKeepsTheFirstOfANumberAndABadCountKeepsTheOldList) {
  // A DID record has 52 bytes, with the number at 0 and the name at 16. The first two share a
  // number, so three records give two entries and "Sales" stays.
  const std::vector<BYTE> records = Join({Record(52, {{0, "5550100"}, {16, "Sales"}}),
                                          Record(52, {{0, "5550100"}, {16, "Other"}}),
                                          Record(52, {{0, "5550101"}, {16, "Help"}})});
  SetStatus(kOperator, Counted(KDF_FLAG_DID_DOWNLOAD, KSP_AS_DID_COUNT, 3, records));
  EXPECT_EQ(m_tapi.ReqDevSpecificDID(), 0);
  EXPECT_EQ(m_tapi.m_DIDList.GetCount(), 2);
  CDIDItem* found = nullptr;
  m_tapi.m_DIDList.Match("5550100", &found);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->strName, "Sales");

  // This count times 52 does not fit in 32 bits. The check against the block must not let the
  // product wrap round to a small size.
  SetStatus(kOperator, Counted(KDF_FLAG_DID_DOWNLOAD, KSP_AS_DID_COUNT, 0x7FFFFFFF, records));
  EXPECT_EQ(m_tapi.ReqDevSpecificDID(), 1);
  // The refused reply leaves the two entries of the earlier one, so the old list may not be
  // emptied until the count has been checked.
  EXPECT_EQ(m_tapi.m_DIDList.GetCount(), 2);
  EXPECT_EQ(m_windows.ui.m_shown, std::vector<std::string>{"box 10038"});
}

TEST_F(DevSpecificTest, TheCLITableIsReplacedWholeOrNotAtAll) {
  RunConfig("INSERT INTO CLI (info, [name]) VALUES ('0200*', 'Old')");
  // A CLI record has 30 bytes, with the pattern at 0 and the name at 14. The apostrophe in the
  // first name must reach the database as data, and the second record is skipped for want of a
  // pattern.
  std::vector<BYTE> records =
      Join({Record(30, {{0, "0207*"}, {14, "O'Brien"}}), Record(30, {{14, "No pattern"}}),
            Record(30, {{0, "0113*"}, {14, "Leeds"}})});
  SetStatus(kOperator, Counted(KDF_FLAG_CLI_DOWNLOAD, KSP_AS_CLI_COUNT, 3, records));
  EXPECT_EQ(m_tapi.ReloadCLITable(), 0);
  // The rows are read through a connection of their own, so they show what is really stored in the
  // file and not what the engine holds in memory.
  const auto rows = [&] {
    std::vector<std::string> values;
    db::Connection connection;
    EXPECT_EQ(connection.OpenFile(m_configFile), db::S_OK);
    connection.Query("SELECT info || '=' || [name] FROM CLI ORDER BY info", {}, {},
                     [&](const db::Row& row) {
                       values.push_back(row.Text(0));
                       return true;
                     });
    return values;
  };
  EXPECT_EQ(rows(), (std::vector<std::string>{"0113*=Leeds", "0207*=O'Brien"}));
  std::string name;
  // The stored pattern "0207*" matches any number that begins with 0207, here 02071234.
  ASSERT_NE(m_tapi.m_CLIList.Lookup("02071234", &name), nullptr);
  EXPECT_EQ(name, "O'Brien");

  // A name too long for its column fails the insert: the table and the list stay as they were.
  records = Join({Record(30, {{0, "0161*"}, {14, "Manchester"}}),
                  Record(30, {{0, "0999*"}, {14, std::string(16, 'n')}})});
  RunConfig("CREATE TABLE Narrow (x TEXT(1))");
  m_config.Execute("DROP TABLE CLI");
  // The name column now takes 12 characters, and the second record's name has 16. That name also
  // fills its field to the last byte of the record, with no zero behind it.
  RunConfig("CREATE TABLE CLI (info TEXT(20), [name] TEXT(12))");
  RunConfig("INSERT INTO CLI (info, [name]) VALUES ('0200*', 'Old')");
  SetStatus(kOperator, Counted(KDF_FLAG_CLI_DOWNLOAD, KSP_AS_CLI_COUNT, 2, records));
  EXPECT_NE(m_tapi.ReloadCLITable(), 0);
  EXPECT_EQ(rows(), std::vector<std::string>{"0200*=Old"});
  // The list in memory still answers from the first reload, while the table was rebuilt by hand
  // since. A failed reload must touch neither of them.
  EXPECT_NE(m_tapi.m_CLIList.Lookup("02071234", &name), nullptr) << "the list of the last table";
  EXPECT_EQ(m_tapi.m_CLIList.Lookup("01611234", &name), nullptr);
  EXPECT_EQ(m_windows.ui.m_shown, std::vector<std::string>{"box 10044"});
}

// One entry of the group list: up to four digits, one per byte, then the name at 4. The digits are
// first filled with 0xFF and then overwritten, so a shorter number is ended correctly.
std::vector<BYTE> GroupHead(const std::vector<BYTE>& digits, const std::string& name) {
  std::vector<BYTE> record = Record(15, {{4, name}});
  std::fill(record.begin(), record.begin() + 4, BYTE{0xFF});
  std::copy(digits.begin(), digits.end(), record.begin());
  return record;
}

TEST_F(DevSpecificTest, TheGroupListKeepsCheckedGroupsRenamesAndSweeps) {
  RunConfig("INSERT INTO StnGroup (Tel, [Name], [Use], [Checked]) VALUES ('1', 'Sales', 1, 1)");
  RunConfig("INSERT INTO StnGroup (Tel, [Name], [Use], [Checked]) VALUES ('7', 'Gone', 1, 1)");
  // The reply leaves out group 7, renames group 1 and brings a new group 23. Each of the three
  // needs its own treatment of the stored row.
  SetStatus(kOperator, Counted(KDF_FLAG_STNGRP_LST, KSP_AS_STNGRP_COUNT, 2,
                               Join({GroupHead({1}, "Sales Team"), GroupHead({2, 3}, "O'Hare")})));
  EXPECT_EQ(m_tapi.ReqDevSpecificStationGroupList(), 0);
  const auto groups = [&] {
    std::vector<std::string> values;
    db::Connection connection;
    EXPECT_EQ(connection.OpenFile(m_configFile), db::S_OK);
    connection.Query("SELECT Tel || ' ' || [Name] || ' ' || [Checked] FROM StnGroup ORDER BY Tel",
                     {}, {}, [&](const db::Row& row) {
                       values.push_back(row.Text(0));
                       return true;
                     });
    return values;
  };
  // Group 1 takes the new name but keeps its check mark, 23 starts unchecked, and 7 is gone.
  EXPECT_EQ(groups(), (std::vector<std::string>{"1 Sales Team 1", "23 O'Hare 0"}));

  // Three entries need 45 bytes and the block has 15. If this reply were believed in part, the
  // sweep would delete group 23.
  SetStatus(kOperator, Counted(KDF_FLAG_STNGRP_LST, KSP_AS_STNGRP_COUNT, 3, GroupHead({1}, "x")));
  EXPECT_EQ(m_tapi.ReqDevSpecificStationGroupList(), 1) << "three groups in the space of one";
  EXPECT_EQ(groups().size(), 2u);
  // A count of 0 is a valid answer and differs from a bad one: it empties the table and returns 0.
  SetStatus(kOperator, Counted(KDF_FLAG_STNGRP_LST, KSP_AS_STNGRP_COUNT, 0, {}));
  EXPECT_EQ(m_tapi.ReqDevSpecificStationGroupList(), 0);
  EXPECT_TRUE(groups().empty());
}

// A group's record has 215 bytes: the group's digits from 0, the member count at 20, and the
// members from 22 in steps of 4. Bytes not set stay 0xFF and so end each number. At most 48
// members fit, as 22 + 4 * 48 = 214.
std::vector<BYTE> GroupRecord(BYTE group, const std::vector<std::vector<BYTE>>& members) {
  std::vector<BYTE> record(215, 0xFF);
  record[0] = group;
  record[20] = static_cast<BYTE>(members.size());
  for (std::size_t i = 0; i < members.size(); ++i)
    std::copy(members[i].begin(), members[i].end(), record.begin() + 22 + 4 * static_cast<long>(i));
  return record;
}

TEST_F(DevSpecificTest, AGroupsTableIsRebuiltFromItsMembers) {
  RunBLF("CREATE TABLE [*5] (tel TEXT (20), [type] BYTE)");
  RunBLF("INSERT INTO [*5] (tel, [type]) VALUES ('999', 0)");
  // The members read 202, 21 and 2031. The two-digit one is logged and left out without stopping
  // the one after it, and the old row 999 goes because the table is rebuilt.
  SetStatus(kOperator, DevSpecific(KDF_FLAG_SPECIFIC_STNGRP,
                                   GroupRecord(5, {{2, 0, 2}, {2, 1}, {2, 0, 3, 1}})));
  EXPECT_EQ(m_tapi.ReqDevSpecificStationGroupInfo("5"), 0);
  EXPECT_EQ(Column("SELECT tel FROM [*5] ORDER BY tel"), (std::vector<std::string>{"202", "2031"}));
  EXPECT_TRUE(m_log.Contains("invalid group member 21"));

  // Every group: each record its own table.
  SetStatus(kOperator, Counted(KDF_FLAG_STNGRP_DOWNLOAD, KSP_AS_STNGRP_COUNT, 2,
                               Join({GroupRecord(5, {{2, 0, 3}}), GroupRecord(6, {{2, 0, 4}})})));
  // An empty number asks for all groups. The table of group 5 is replaced, and one for group 6 is
  // created, which did not exist before.
  EXPECT_EQ(m_tapi.ReqDevSpecificStationGroupInfo(""), 0);
  EXPECT_EQ(Column("SELECT tel FROM [*5]"), std::vector<std::string>{"203"});
  EXPECT_EQ(Column("SELECT tel FROM [*6]"), std::vector<std::string>{"204"});
}

TEST_F(DevSpecificTest, AWrongGroupOrABadRecordBuildsNoTable) {
  m_windows.ui.m_strings[10101] = "group %s";
  // The record is sound but belongs to group 2 while 3 was asked for. It must not be stored under
  // either number.
  SetStatus(kOperator, DevSpecific(KDF_FLAG_SPECIFIC_STNGRP, GroupRecord(2, {{2, 0, 2}})));
  EXPECT_EQ(m_tapi.ReqDevSpecificStationGroupInfo("3"), 0);
  SetStatus(kOperator, DevSpecific(KDF_FLAG_STNGRP_DOWNLOAD, GroupRecord(3, {{2, 0, 2}})));
  EXPECT_EQ(m_tapi.ReqDevSpecificStationGroupInfo("3"), 1) << "the flag of every group";
  std::vector<BYTE> liar = GroupRecord(3, {{2, 0, 2}});
  // 200 members would need 22 + 800 bytes of a record that has 215. The member count is checked
  // separately from the record's size, which is correct here.
  liar[20] = 200;
  SetStatus(kOperator, DevSpecific(KDF_FLAG_SPECIFIC_STNGRP, liar));
  EXPECT_EQ(m_tapi.ReqDevSpecificStationGroupInfo("3"), 0);
  SetStatus(kOperator, DevSpecific(KDF_FLAG_SPECIFIC_STNGRP, std::vector<BYTE>(100, 3)));
  EXPECT_EQ(m_tapi.ReqDevSpecificStationGroupInfo("3"), 1) << "a block shorter than a record";
  EXPECT_EQ(m_windows.ui.m_shown,
            (std::vector<std::string>{"box group 3", "box group 3", "box group 3"}));
  // The return values differ between these cases, so the tables themselves are the proof that
  // nothing was built.
  std::list<std::string> tables;
  m_blf.ListTables(tables);
  EXPECT_EQ(std::count(tables.begin(), tables.end(), "*3"), 0);
  EXPECT_EQ(std::count(tables.begin(), tables.end(), "*2"), 0);
}

// The block has a leading byte, four sender digits, the length in two bytes with the high one
// first, and the text from offset 7. The declared length is independent of the text: 300 is stored
// as 1 and 44, whatever follows.
std::vector<BYTE> Message(const std::vector<BYTE>& sender, std::size_t declared,
                          const std::string& text) {
  std::vector<BYTE> block{2};
  for (std::size_t i = 0; i < 4; ++i) block.push_back(i < sender.size() ? sender[i] : 0xFF);
  block.push_back(static_cast<BYTE>(declared >> 8));
  block.push_back(static_cast<BYTE>(declared & 0xFF));
  for (char c : text) block.push_back(static_cast<BYTE>(c));
  return DevSpecific(KDF_FLAG_IM_EVENT, block);
}

TEST_F(DevSpecificTest, AReceivedMessageNamesItsSenderAndStaysInsideItsBlock) {
  // A value above 9 ends the sender's number just as 0xFF does, so 1, 2, 10, 4 is "12" and the 4
  // is not used. The declared 5 cuts the text to "hello".
  SetStatus(kOperator, Message({1, 2, 10, 4}, 5, "hello there"));
  m_tapi.HandleAddressState(kOperator, 0, LINEADDRESSSTATE_OTHER);
  // 300 bytes are declared and 250 are present, but 199 is the most that is shown. The next
  // message declares 150 and has 9, and there the block sets the limit.
  SetStatus(kOperator, Message({2, 0, 1, 0}, 300, std::string(250, 'x')));
  m_tapi.HandleAddressState(kOperator, 0, LINEADDRESSSTATE_OTHER);
  SetStatus(kOperator, Message({2, 0, 1, 0}, 150, "only this"));
  m_tapi.HandleAddressState(kOperator, 0, LINEADDRESSSTATE_OTHER);
  EXPECT_EQ(m_windows.ui.m_received,
            (std::vector<std::string>{"[12] hello", "[2010] " + std::string(199, 'x'),
                                      "[2010] only this"}));
  // An empty text, a block without a message and another station's event give nothing.
  SetStatus(kOperator, Message({2}, 0, "unseen"));
  m_tapi.HandleAddressState(kOperator, 0, LINEADDRESSSTATE_OTHER);
  EXPECT_TRUE(m_log.Contains("[CTAPILine::ProcDevSpecificIMRcvd] null received"));
  // Three bytes end inside the sender's number, before the length, so nothing can be read and the
  // result is 1.
  SetStatus(kOperator, DevSpecific(KDF_FLAG_IM_EVENT, {2, 0, 1}));
  EXPECT_EQ(m_tapi.ProcDevSpecificIMRcvd(nullptr), 1);
  SetStatus(kStation, Message({3}, 2, "hi"));
  m_tapi.HandleAddressState(kStation, 0, LINEADDRESSSTATE_OTHER);
  EXPECT_EQ(m_windows.ui.m_received.size(), 3u);
}

TEST_F(DevSpecificTest, InstantMessageRepliesAreReadFromTheResult) {
  // The flag says just which request is answered; the result field says how. With 1 the login
  // succeeds and returns 0, and with the field left at zero it returns 1.
  std::vector<BYTE> accepted = DevSpecific(KDF_FLAG_VL_REGISTER);
  PutDword(accepted, KSP_AS_RESULT, 1);
  SetStatus(kOperator, accepted);
  EXPECT_EQ(m_tapi.ReqDevSpecificIMLogin('0'), 0);
  SetStatus(kOperator, DevSpecific(KDF_FLAG_VL_REGISTER));
  EXPECT_EQ(m_tapi.ReqDevSpecificIMLogin('0'), 1);
  SetStatus(kOperator, DevSpecific(KDF_FLAG_IM_RESPONSE));
  EXPECT_EQ(m_tapi.ReqDevSpecificIMSend(202, "hi"), 1);
  EXPECT_EQ(m_tapi.ReqDevSpecificIMSend(202, ""), 1);
  // Without an operator's number there is nobody to log in, which gives the last of the four boxes
  // below.
  LineAt(0).strAddress.clear();
  EXPECT_EQ(m_tapi.ReqDevSpecificIMLogin('0'), 1);
  EXPECT_EQ(m_windows.ui.m_shown,
            (std::vector<std::string>{"box 10111", "box 10112", "box 10114", "box 10110"}));
  // The busy guard makes address state events of the operator's line be ignored, so leaving it up
  // after a failure would stop updates from then on.
  EXPECT_EQ(m_tapi.m_bDevSpecificBusy, 0u) << "the guard is down on every path";
}

TEST_F(DevSpecificTest, FeatureRequestsThatSendNothing) {
  // The plan asked for is already set, which counts as success, so no request is needed.
  m_tapi.m_nRingPlan = '2';
  EXPECT_EQ(m_tapi.ReqDevSpecificRingPlan('2'), 0);
  EXPECT_EQ(m_tapi.ReqDevSpecificClearCallback(""), 0) << "no call-backs";
  EXPECT_EQ(m_tapi.ReqDevSpecificLeaveVM(""), 1);
  EXPECT_EQ(m_tapi.ReqDevSpecificCallRecordingWithVM("999"), 1);
  EXPECT_EQ(m_tapi.ReqDevSpecificOHVA(), -1) << "no connected call";
  m_tapi.ConfCallFlag = 3;
  EXPECT_EQ(m_tapi.ReqDevSpecificVMTransfer("501"), -1);
  // The fake records each block before it answers, so an empty list proves that all six calls
  // returned early.
  EXPECT_TRUE(Fake().requests.empty());
}

TEST_F(DevSpecificTest, ClearingCallBacksCountsWhatWasClearedAndDeallocationWhatFailed) {
  m_tapi.m_nCallbackCount = 3;
  m_tapi.m_strCallback[0] = "202";
  m_tapi.m_strCallback[1] = "203";
  m_tapi.m_strCallback[2] = "204";
  // The answers are used in turn, so the second station, 203, is the one that fails. The third is
  // still cleared, which gives 2, and the box names the failed station.
  Fake().results = {0, LINEERR_OPERATIONFAILED, 0};
  m_windows.ui.m_strings[10108] = "not %s";
  EXPECT_EQ(m_tapi.ReqDevSpecificClearCallback(""), 2);
  EXPECT_EQ(m_windows.ui.m_shown, std::vector<std::string>{"box not 203"});

  Fake().requests.clear();
  Fake().results = {LINEERR_OPERATIONFAILED, 0, LINEERR_OPERATIONFAILED, 0};
  // The result is minus the number of failures. The first and third lines fail, each with a beep,
  // and the loop still goes on to the fourth.
  EXPECT_EQ(m_tapi.ReqDevSpecificDeallocateCalls(0, '1', 0), -2);
  EXPECT_EQ(m_windows.ui.m_beeps, 2);
  EXPECT_EQ(Fake().requests.size(), 4u) << "every open line";
  EXPECT_TRUE(
      m_log.Contains("[CTAPILine::ReqDevSpecificDeallocateCalls] 201 DeallocateCalls failed"));
  // The four queued results are used up, so the fake answers 0 here. RegisterApp returns 1 for
  // success and 0 for failure, the reverse of most requests above.
  EXPECT_EQ(m_tapi.RegisterApp('1'), 1);
  Fake().results = {LINEERR_OPERATIONFAILED};
  EXPECT_EQ(m_tapi.RegisterApp('1'), 0);
}

}  // namespace
}  // namespace devspecific_test

namespace devspecific_test {
namespace {

TEST_F(DevSpecificTest, TheBLFDataAsksForAStationGroupThroughTheRequests) {
  // The context keeps a plain pointer to this local object, so it has to live until the last call
  // that may ask the exchange.
  CDevSpecificExchange exchange(m_tapi);
  m_context.pExchange = &exchange;
  SetStatus(kOperator, DevSpecific(KDF_FLAG_SPECIFIC_STNGRP, GroupRecord(5, {{2, 0, 2}})));
  EXPECT_EQ(m_groups.ShowStationGroup(TRUE, "5", "Sales"), 0);
  // Showing a group with no table sends one request. The block's closing zero is counted in the
  // length 7.
  EXPECT_EQ(Sent(), std::vector<std::string>{std::string("VRXG25\0", 7)});
  EXPECT_EQ(Column("SELECT tel FROM [*5]"), std::vector<std::string>{"202"});
  // The group was not known before and is added at the end of the list.
  EXPECT_EQ(m_groups.FindStationGroupName("5"), m_groups.GetGroupCount() - 1);
}

TEST_F(DevSpecificTest, ChangingTheOperatorLineSavesItReadsItsStatusAndReloadsTheDIDs) {
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Operator Tel", "201"));
  std::vector<BYTE> header = DevSpecific(0);
  PutDword(header, KSP_AS_VM_COUNT, 5);
  // The status is set for station 202 because the change reads the new operator line, not the old
  // one.
  SetStatus(kStation, header);
  m_tapi.m_bLoggedIn = 1;
  EXPECT_EQ(m_tapi.ChangeOperatorLine(1), 0);
  EXPECT_EQ(m_tapi.GetOperatorLineIndex(), 1);
  EXPECT_EQ(ReadOptionString("Operator Tel"), "202");
  EXPECT_EQ(LineAt(1).dwVoiceMailCount, 5u);
  EXPECT_EQ(m_tapi.m_bLoggedIn, 0u) << "the login was the old station's";
  // The reload is sent to the queue view, not posted as in a DID update, so it appears in m_sent.
  EXPECT_EQ(m_queue.m_sent, (std::vector<console_test::Message>{{WMUSER_DID_RELOAD, 0, 0}}));

  // Index 9 is outside the four lines. The change is refused with a box, and the operator's line
  // stays at 1.
  EXPECT_NE(m_tapi.ChangeOperatorLine(9), 0);
  EXPECT_EQ(m_tapi.GetOperatorLineIndex(), 1);
  EXPECT_EQ(m_windows.ui.m_shown.back(), "box 10118");
}

}  // namespace
}  // namespace devspecific_test
