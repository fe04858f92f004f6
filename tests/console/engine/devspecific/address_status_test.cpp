// What Console takes from a line's address status: forwarding, the standing header fields, the
// operator's panes and each unsolicited data flag, with every count and field bounded by the
// block that carries it.
#include "console/messages.h"
#include "devspecific_fixture.h"

namespace devspecific_test {
namespace {

using console_test::Message;
using fake_tapi::DevSpecific;
using fake_tapi::PutDword;
using fake_tapi::PutText;

// A bare header of 332 zero bytes with no data block behind it. It comes back by value, so a test
// can write fields into its own copy before handing it to SetStatus.
std::vector<BYTE> Header(DWORD flag = 0) { return DevSpecific(flag); }

TEST_F(DevSpecificTest, ForwardEntriesGiveDoNotDisturbAndTheLastForwardWithItsDestination) {
  // The two entries feed different fields: the unconditional one has no destination and gives the
  // do-not-disturb state, while the busy one comes last and decides type and destination. The
  // blanks around " 202 " are trimmed before the number is stored.
  SetStatus(kOperator, {}, {{LINEFORWARDMODE_UNCOND, ""}, {LINEFORWARDMODE_BUSY, " 202 "}});
  EXPECT_EQ(m_tapi.ReadAddressStatus(0, VRX_READ_FORWARD), 0);
  EXPECT_EQ(LineAt(0).dwForwardState, 1u);
  EXPECT_EQ(LineAt(0).forwardType, 2);
  EXPECT_EQ(LineAt(0).strForwardDest, "202");
  EXPECT_TRUE(WasPosted({WMUSER_UPDATE_STATUSBAR, VRX_PANE_DND, IDS_DND_ON}));
  EXPECT_TRUE(WasPosted({WMUSER_DEVICE_INFO, 0, 0}));

  // Type 7 keeps no destination; a station line posts no DND pane.
  m_windows.frame.m_posted.clear();
  // The entry does carry "305", so the empty destination expected below comes from the type and
  // not from an absent number.
  SetStatus(kStation, {}, {{0x80000001u, "305"}});
  m_tapi.ReadAddressStatus(1, VRX_READ_ALL);
  EXPECT_EQ(LineAt(1).dwForwardState, 0u);
  EXPECT_EQ(LineAt(1).forwardType, 7);
  EXPECT_EQ(LineAt(1).strForwardDest, "");
  // Comparing the whole list, which was cleared above, proves that nothing but the device info
  // message for line index 1 went out.
  EXPECT_EQ(Posted(), (std::vector<Message>{{WMUSER_DEVICE_INFO, 0, 1}}));
}

TEST_F(DevSpecificTest, ForwardEntriesOutsideTheStatusAreNotRead) {
  std::vector<BYTE> image = fake_tapi::StatusImage({}, {{LINEFORWARDMODE_BUSY, "202"}});
  // The image holds one entry, and its forward size still says so; just the count is raised to
  // 1000. A reader that trusted the count would walk far past the end of the image.
  reinterpret_cast<LINEADDRESSSTATUS*>(image.data())->dwForwardNumEntries = 1000;
  // These old values make the outcome visible: a count that does not fit must clear the forward
  // record, not leave the last known type 3 and "555" standing.
  LineAt(0).forwardType = 3;
  LineAt(0).strForwardDest = "555";
  Fake().statuses[kOperator] = {image};
  m_tapi.ReadAddressStatus(0, VRX_READ_FORWARD);
  EXPECT_EQ(LineAt(0).forwardType, 0) << "an empty record";
  EXPECT_EQ(LineAt(0).strForwardDest, "");
}

TEST_F(DevSpecificTest, TrunksAndClosedLinesAreNotRead) {
  EXPECT_EQ(m_tapi.ReadAddressStatus(3, VRX_READ_ALL), 0);
  EXPECT_TRUE(m_log.Contains("[701] type 4"));
  LineAt(2).hLine = 0;
  EXPECT_EQ(m_tapi.ReadAddressStatus(2, VRX_READ_ALL), 0);
  // The fake counts each read before it looks for an image, even one that then fails, so an empty
  // map proves that neither call above reached TAPI. This check has to stand before the next read,
  // which does reach it.
  EXPECT_TRUE(Fake().reads.empty());
  EXPECT_EQ(m_tapi.ReadAddressStatus(1, VRX_READ_ALL), LINEERR_OPERATIONFAILED) << "no status";
  EXPECT_TRUE(m_log.Contains("lineGetDevStatus returned LINEERR_OPERATIONFAILED"));
}

TEST_F(DevSpecificTest, TheHeaderSetsTheLineRecord) {
  std::vector<BYTE> header = Header();
  // The name is padded with blanks to 12 bytes; the padding is trimmed, giving "Reception".
  PutText(header, KSP_AS_STATION_NAME, "Reception   ");
  header[KSP_AS_LOCK_STATE] = 2;
  // 0x103 is 259, and the line record is expected to hold 3, the low byte of the field.
  PutDword(header, KSP_AS_VACANT_NUMBER, 0x103);
  PutText(header, KSP_AS_VACANT_TEXT, " 0930 ");
  PutDword(header, KSP_AS_VM_COUNT, 4);
  SetStatus(kStation, header);
  m_tapi.ReadAddressStatus(1, VRX_READ_DEVSPECIFIC);
  EXPECT_EQ(LineAt(1).strLineName, "Reception");
  EXPECT_EQ(LineAt(1).bLocked, 1u);
  EXPECT_EQ(LineAt(1).vacantMsgNumber, 3);
  EXPECT_EQ(LineAt(1).strVacantMsg, "0930");
  EXPECT_EQ(LineAt(1).dwVoiceMailCount, 4u);

  // A lock byte of 15 is logged and leaves the lock; blanks are no name.
  header[KSP_AS_LOCK_STATE] = 15;
  // PutText overwrites just as many bytes as the text has. Twelve blanks are needed to cover all
  // of "Reception   "; a shorter text would leave the end of the old name in the header.
  PutText(header, KSP_AS_STATION_NAME, std::string(12, ' '));
  // The text " 0930 " is still in the header. Number 0 alone makes the stored message empty, so
  // the text must not be taken without looking at the number.
  PutDword(header, KSP_AS_VACANT_NUMBER, 0);
  SetStatus(kStation, header);
  m_tapi.ReadAddressStatus(1, VRX_READ_DEVSPECIFIC);
  EXPECT_TRUE(m_log.Contains("[Device 1] Invalid Station Option 15 "));
  // The first read left the lock at 1. An unknown lock byte must neither clear it nor be stored.
  EXPECT_EQ(LineAt(1).bLocked, 1u);
  EXPECT_EQ(LineAt(1).strLineName, "Reception");
  EXPECT_EQ(LineAt(1).strVacantMsg, "");
}

TEST_F(DevSpecificTest, TheExchangesNameNeverReplacesTheOperatorsName) {
  // Station 202 has a row with a note but no name, while 203 has a name given in the table. The
  // two rows separate the case where the exchange may fill in a name from the one where it may
  // not.
  RunBLF(
      "INSERT INTO [*total] (tel, name, [note], devtype, valid) VALUES ('202', '', 'desk', 1, 1)");
  RunBLF(
      "INSERT INTO [*total] (tel, name, [note], devtype, valid) VALUES ('203', 'Boss', '', 1, 1)");
  ASSERT_EQ(m_devices.SyncTotalTable(), 0);
  ASSERT_EQ(LineAt(2).bNamedFromTable, 1u);
  std::vector<BYTE> header = Header();
  PutText(header, KSP_AS_STATION_NAME, "Sales");
  // Both stations report the same name, so any difference in the result comes from the table rows.
  SetStatus(kStation, header);
  SetStatus(kOther, header);
  m_tapi.ReadAddressStatus(1, VRX_READ_DEVSPECIFIC);
  m_tapi.ReadAddressStatus(2, VRX_READ_DEVSPECIFIC);
  EXPECT_EQ(LineAt(1).strLineName, "Sales");
  EXPECT_EQ(LineAt(2).strLineName, "Boss");
  // The reported name is also written to the table, but just where the name was empty: 202 gains
  // "Sales" and keeps its note "desk", and the row of 203 is untouched.
  EXPECT_EQ(Column("SELECT name || '/' || [note] FROM [*total] WHERE tel IN ('202', '203') "
                   "ORDER BY tel"),
            (std::vector<std::string>{"Sales/desk", "Boss/"}));
}

TEST_F(DevSpecificTest, TheOperatorsPanesFollowWithCountsCappedToTheLists) {
  std::vector<BYTE> header = Header();
  // The count claims 99 senders, but the list holds 6, so 6 is what is stored and shown. The
  // call-back count below goes from 1000 to 30 in the same way.
  PutDword(header, KSP_AS_MW_COUNT, 99);
  PutText(header, KSP_AS_MW_SENDERS, "202");
  // Senders lie in fields of 6 bytes, so the second one starts at offset 6. "20345" fills five of
  // them and leaves a zero byte at the end.
  PutText(header, KSP_AS_MW_SENDERS + 6, "20345");
  PutDword(header, KSP_AS_CALLBACK_COUNT, 1000);
  // The last of the 30 call-back fields starts at 6 * 29 = 174. Filling it shows that the cap does
  // not cut off the final valid entry.
  PutText(header, KSP_AS_CALLBACKS + 6 * 29, "2999");
  PutDword(header, KSP_AS_VM_RECORD, 1);
  PutDword(header, KSP_AS_DAY_NIGHT, 3);
  PutDword(header, KSP_AS_VM_COUNT, 2);
  SetStatus(kOperator, header);
  m_tapi.ReadAddressStatus(0, VRX_READ_DEVSPECIFIC);
  EXPECT_EQ(m_tapi.m_nMsgWaitingCount, 6u);
  EXPECT_EQ(m_tapi.m_strMsgWaiting[0], "202");
  EXPECT_EQ(m_tapi.m_strMsgWaiting[1], "20345");
  EXPECT_EQ(m_tapi.m_nCallbackCount, 30u);
  EXPECT_EQ(m_tapi.m_strCallback[29], "2999");
  EXPECT_EQ(m_tapi.m_nRecording, 1u);
  EXPECT_EQ(m_tapi.m_nRingPlan, 3u);
  // The whole list is compared, so the order of the panes counts as well as their values. The
  // counts shown are the capped 6 and 30, and the device info message comes after the panes.
  EXPECT_EQ(Posted(), (std::vector<Message>{
                          {WMUSER_UPDATE_STATUSBAR, VRX_PANE_VOICE_MAIL, 2},
                          {WMUSER_UPDATE_STATUSBAR, VRX_PANE_MSG_WAITING, 6},
                          {WMUSER_UPDATE_STATUSBAR, VRX_PANE_CALLBACKS, 30},
                          {WMUSER_RECORD_CAPTION, IDS_STOP_RECORDING, IDB_STOP_RECORDING},
                          {WMUSER_UPDATE_STATUSBAR, VRX_PANE_RECORDING, 1},
                          {WMUSER_UPDATE_STATUSBAR, VRX_PANE_RING_PLAN, 3},
                          {WMUSER_DEVICE_INFO, 0, 0},
                      }));
  // The same recording state posts no caption again.
  m_windows.frame.m_posted.clear();
  // The fake keeps the last image of a line, so this reads the same status again while
  // m_nRecording is already 1.
  m_tapi.ReadAddressStatus(0, VRX_READ_DEVSPECIFIC);
  EXPECT_FALSE(WasPosted({WMUSER_RECORD_CAPTION, IDS_STOP_RECORDING, IDB_STOP_RECORDING}));
}

TEST_F(DevSpecificTest, AHeaderShorterThanItsSizeOrOutsideTheStatusIsIgnored) {
  std::vector<BYTE> header = Header();
  PutDword(header, KSP_AS_VM_COUNT, 9);
  // StatusImage takes the size from the vector, so this status honestly declares 300 bytes. That
  // is short of the 332 a header needs, and no field may be taken from it.
  header.resize(300);
  SetStatus(kStation, header);
  m_tapi.ReadAddressStatus(1, VRX_READ_DEVSPECIFIC);
  std::vector<BYTE> image = fake_tapi::StatusImage(Header());
  // The opposite case: the declared 5000 bytes are more than enough for a header, but just 332 lie
  // behind the offset. The size has to be compared with the end of the status as well as with the
  // header.
  reinterpret_cast<LINEADDRESSSTATUS*>(image.data())->dwDevSpecificSize = 5000;
  Fake().statuses[kOther] = {image};
  m_tapi.ReadAddressStatus(2, VRX_READ_DEVSPECIFIC);
  EXPECT_EQ(LineAt(1).dwVoiceMailCount, 0u);
  EXPECT_TRUE(Posted().empty());
  EXPECT_TRUE(m_log.Contains("no whole header"));
}

TEST_F(DevSpecificTest, UpdatesOfTheTablesAskFirstAndOnlyWithRealTimeUpdate) {
  m_windows.ui.m_boxAnswer = IDYES;
  std::vector<BYTE> group = DevSpecific(KDF_FLAG_STNGRP_UPDATE, Record(20));
  // In this update the count field carries the kind of change, not a number of records.
  PutDword(group, KSP_AS_STNGRP_COUNT, STNGRP_MEMBER_ADDED);
  const std::vector<BYTE> did = DevSpecific(KDF_FLAG_DID_UPDATE);
  const std::vector<BYTE> cli = DevSpecific(KDF_FLAG_CLI_UPDATE);
  // The pass with real-time update off must come first. The queue view's posted list is not
  // cleared inside the loop, so it can be expected empty just before the pass that posts to it.
  for (DWORD realTime : {0u, 1u}) {
    SCOPED_TRACE(realTime);
    m_tapi.m_bRealTimeUpdate = realTime;
    m_windows.ui.m_shown.clear();
    Fake().requests.clear();
    for (const std::vector<BYTE>* status :
         std::initializer_list<const std::vector<BYTE>*>{&group, &did, &cli}) {
      SetStatus(kOperator, *status);
      m_tapi.ReadAddressStatus(0, VRX_READ_DEVSPECIFIC);
    }
    if (!realTime) {
      EXPECT_TRUE(m_windows.ui.m_shown.empty());
      EXPECT_TRUE(m_queue.m_posted.empty());
      EXPECT_TRUE(Fake().requests.empty());
      continue;
    }
    // The first three boxes are the questions for group, DID and CLI, in the order the statuses
    // are read. The fourth reports the failed reload: the operator's status still carries the
    // update flag, not a downloaded table.
    EXPECT_EQ(m_windows.ui.m_shown,
              (std::vector<std::string>{"box 10141", "box 10155", "box 10156", "box 10041"}))
        << "the CLI reload asked the exchange, whose answer was no CLI table";
    // A yes to the DID question does not send a request from here. It posts a reload to the queue
    // view, which is why the CLI request is the one block found below.
    EXPECT_EQ(m_queue.m_posted, (std::vector<Message>{{WMUSER_DID_RELOAD, 0, 0}}));
    // The length 8 is given because the block ends in a zero byte; a string built from the literal
    // alone would stop before it and never match.
    EXPECT_EQ(Sent(), std::vector<std::string>{std::string("VRXE201\0", 8)});
  }
  // Another station's status never acts on the flags.
  m_windows.ui.m_shown.clear();
  // m_bRealTimeUpdate is still 1 and the box would still answer yes, so the silence is due to the
  // line not being the operator's.
  SetStatus(kStation, did);
  m_tapi.ReadAddressStatus(1, VRX_READ_DEVSPECIFIC);
  EXPECT_TRUE(m_windows.ui.m_shown.empty());
}

TEST_F(DevSpecificTest, AStationGroupUpdateAppliesTheChangeOnYes) {
  RunConfig("INSERT INTO StnGroup (Tel, [Name], [Use], [Checked]) VALUES ('12', 'Sales', 1, 1)");
  RunBLF("CREATE TABLE [*12] (tel TEXT (20), [type] BYTE)");
  ASSERT_EQ(m_groups.LoadCheckedStationGroupList(), S_OK);
  m_tapi.m_bRealTimeUpdate = 1;
  std::vector<BYTE> block = Record(20);
  // Numbers are stored one digit per byte and end at 0xFF. The first four bytes give group "12",
  // and the four from offset 16 give member "205".
  block[0] = 1, block[1] = 2, block[2] = block[3] = 0xFF;
  block[16] = 2, block[17] = 0, block[18] = 5, block[19] = 0xFF;
  std::vector<BYTE> status = DevSpecific(KDF_FLAG_STNGRP_UPDATE, block);
  PutDword(status, KSP_AS_STNGRP_COUNT, STNGRP_MEMBER_ADDED);
  // The same status is read twice, first with the answer no. Being asked must not change the
  // table; the member is added when the answer is yes.
  m_windows.ui.m_boxAnswer = IDNO;
  SetStatus(kOperator, status);
  m_tapi.ReadAddressStatus(0, VRX_READ_DEVSPECIFIC);
  EXPECT_TRUE(Column("SELECT tel FROM [*12]").empty());
  m_windows.ui.m_boxAnswer = IDYES;
  m_tapi.ReadAddressStatus(0, VRX_READ_DEVSPECIFIC);
  EXPECT_EQ(Column("SELECT tel FROM [*12]"), std::vector<std::string>{"205"});

  // A block too short for the member is not read.
  status.resize(332 + 10);
  SetStatus(kOperator, status);
  m_tapi.ReadAddressStatus(0, VRX_READ_DEVSPECIFIC);
  EXPECT_EQ(Column("SELECT tel FROM [*12]"), std::vector<std::string>{"205"});
  // Two boxes for three reads: the short block is dropped before the operator is asked.
  EXPECT_EQ(m_windows.ui.m_shown, (std::vector<std::string>{"box 10141", "box 10141"}));
}

TEST_F(DevSpecificTest, ASystemSpeedDialUpdateAddsEditsOrDemotes) {
  m_tapi.m_bRealTimeUpdate = 1;
  // One update is a record of 43 bytes with the name at 4 and the number at 15. The kind of change
  // travels in the header's count field, so the header says what to do and the block says with
  // which entry.
  const auto update = [&](DWORD kind, const std::string& name, const std::string& number) {
    std::vector<BYTE> status =
        DevSpecific(KDF_FLAG_SPDDIAL_UPDATE, Record(43, {{4, name}, {15, number}}));
    PutDword(status, KSP_AS_SPDDIAL_COUNT, kind);
    SetStatus(kOperator, status);
    m_tapi.ReadAddressStatus(0, VRX_READ_DEVSPECIFIC);
  };
  update(0, "Gone", "0800");
  EXPECT_EQ(m_speedDials.GetCount(), 0) << "kind 0 for an unknown number does nothing";
  update(1, "Taxi", "0800");
  ASSERT_EQ(m_speedDials.GetCount(), 1);
  EXPECT_EQ(m_speedDials.FindByTel("0800")->kind, BLF_LAMP_SYSTEM_SPEED);
  EXPECT_EQ(m_speedDials.FindByTel("0800")->strName, "Taxi");
  // An add without a number is refused, since entries are looked up by number. The row in the
  // database and the count of 1 stay as they were.
  update(1, "", "");
  EXPECT_EQ(m_speedDials.GetCount(), 1) << "no number";
  EXPECT_EQ(Column("SELECT name FROM [*speed] WHERE spdtype=2"), std::vector<std::string>{"Taxi"});
}

TEST_F(DevSpecificTest, OrbitParkOnlyWithHeldParkAndSlotsBelowTen) {
  // Each record has 46 bytes: the slot in byte 0, its state in byte 1, and texts at 2, 6 and 26.
  // The three records therefore start at 0, 46 and 92.
  std::vector<BYTE> records = Join(
      {Record(46, {{2, "#01"}, {6, " 0123 "}, {26, "Ann"}}), Record(46, {{2, "#99"}}), Record(46)});
  records[0] = 3, records[1] = 1;
  // Slot 10 is the first value past the ten slots 0 to 9. It must be skipped without ending the
  // loop, because the valid slot 4 follows it.
  records[46] = 10, records[47] = 1;
  records[92] = 4, records[93] = 0;
  std::vector<BYTE> status = DevSpecific(KDF_FLAG_ORBIT_PARK, records);
  PutDword(status, KSP_AS_DCONFGRP_COUNT, 3);
  SetStatus(kOperator, status);
  m_tapi.ReadAddressStatus(0, VRX_READ_DEVSPECIFIC);
  EXPECT_TRUE(m_held.m_posted.empty()) << "Held Park is off";

  m_tapi.m_bHeldPark = 1;
  // The third record has no texts. The old value shows that a report replaces the slot's texts
  // with empty ones too.
  m_tapi.m_OrbitSlots[4].strSecond = "old";
  m_tapi.ReadAddressStatus(0, VRX_READ_DEVSPECIFIC);
  EXPECT_EQ(m_held.m_posted,
            (std::vector<Message>{{WMUSER_ORBIT_PARK, 3, 1}, {WMUSER_ORBIT_PARK, 4, 0}}));
  EXPECT_EQ(m_tapi.m_OrbitSlots[3].strFirst, "#01");
  EXPECT_EQ(m_tapi.m_OrbitSlots[3].strSecond, "0123");
  EXPECT_EQ(m_tapi.m_OrbitSlots[3].strThird, "Ann");
  EXPECT_EQ(m_tapi.m_OrbitSlots[4].strSecond, "");

  // A count the block cannot hold is not read at all; count 0 frees every orbit.
  m_held.m_posted.clear();
  // Four records need 4 * 46 = 184 bytes and the block has 138. The three that would fit are not
  // used either.
  PutDword(status, KSP_AS_DCONFGRP_COUNT, 4);
  SetStatus(kOperator, status);
  m_tapi.ReadAddressStatus(0, VRX_READ_DEVSPECIFIC);
  EXPECT_TRUE(m_held.m_posted.empty());
  SetStatus(kOperator, DevSpecific(KDF_FLAG_ORBIT_PARK));
  m_tapi.ReadAddressStatus(0, VRX_READ_DEVSPECIFIC);
  EXPECT_EQ(m_held.m_posted, (std::vector<Message>{{WMUSER_ORBIT_PARK, KTR_ORBIT_ALL_FREE, 2}}));
  // The message that frees the orbits does not wipe the stored slots; the texts of slot 3 are
  // still there.
  EXPECT_EQ(m_tapi.m_OrbitSlots[3].strFirst, "#01");
}

TEST_F(DevSpecificTest, RepliesInTheStatusAreLeftAloneAndUnknownFlagsLogged) {
  // These flags mark replies which the requests read for themselves. The general status update has
  // to pass over them without logging them as unknown.
  for (DWORD flag : {KDF_FLAG_LOGIN, KDF_FLAG_KEYPROG_V2}) {
    SetStatus(kOperator, DevSpecific(flag));
    m_tapi.ReadAddressStatus(0, VRX_READ_DEVSPECIFIC);
  }
  EXPECT_FALSE(m_log.Contains("undefined device specific flag"));
  SetStatus(kOperator, DevSpecific(30));
  m_tapi.ReadAddressStatus(0, VRX_READ_DEVSPECIFIC);
  EXPECT_TRUE(
      m_log.Contains("[CTAPILine::UpdateDevSpecificStatus] undefined device specific flag"));
  EXPECT_TRUE(WasPosted({WMUSER_UPDATE_STATUSBAR, VRX_PANE_RING_PLAN, 0})) << "panes still follow";
}

TEST_F(DevSpecificTest, AddressStateEventsReadTheirPartUnlessTheLineIsBusy) {
  std::vector<BYTE> header = Header();
  PutDword(header, KSP_AS_VM_COUNT, 7);
  SetStatus(kOperator, header, {{LINEFORWARDMODE_UNCOND, ""}});
  SetStatus(kStation, header, {{LINEFORWARDMODE_UNCOND, ""}});

  // Busy is set by line index, while the events below name the line by its handle.
  m_tapi.SetDevSpecificBusy(0, TRUE);
  EXPECT_EQ(m_tapi.m_bDevSpecificBusy, 1u);
  m_tapi.HandleAddressState(kOperator, 0, LINEADDRESSSTATE_DEVSPECIFIC | LINEADDRESSSTATE_FORWARD);
  EXPECT_TRUE(
      m_log.Contains("[CTAPILine::HandleAddressState] ignored while processing device "
                     "specific config requests"));
  EXPECT_EQ(Fake().reads[kOperator], 0);
  // The guard on the operator's line does not hold back a station. Both state bits arrive in one
  // event, yet there is just one read.
  m_tapi.HandleAddressState(kStation, 0, LINEADDRESSSTATE_FORWARD | LINEADDRESSSTATE_OTHER);
  EXPECT_EQ(Fake().reads[kStation], 1) << "OTHER on a station does nothing; FORWARD reads";
  EXPECT_EQ(LineAt(1).dwForwardState, 1u);
  EXPECT_EQ(LineAt(1).dwVoiceMailCount, 0u) << "the forward part only";

  m_tapi.SetDevSpecificBusy(0, FALSE);
  EXPECT_EQ(m_tapi.m_bDevSpecificBusy, 0u);
  m_tapi.HandleAddressState(kOperator, 0, LINEADDRESSSTATE_DEVSPECIFIC);
  EXPECT_EQ(LineAt(0).dwVoiceMailCount, 7u);
  // The status does hold an unconditional forward. A state of 0 shows that this event read its own
  // part alone, and that the event ignored while busy was not caught up when the guard came down.
  EXPECT_EQ(LineAt(0).dwForwardState, 0u) << "the device-specific part only";
}

TEST_F(DevSpecificTest, LineServiceChangesAndTheLastLineGone) {
  // The count is set by hand to 2, so that the steps below can be followed: 1 after the station
  // goes, still 1 on the repeat, 2 when it returns.
  m_tapi.m_nLinesInService = 2;
  LineAt(1).strForwardDest = "555";
  m_tapi.HandleLineDevState(kStation, LINEDEVSTATE_OUTOFSERVICE);
  EXPECT_EQ(LineAt(1).dwLampState, LINE_LAMP_OUT_OF_SERVICE);
  EXPECT_EQ(LineAt(1).strForwardDest, "");
  EXPECT_EQ(m_tapi.m_nLinesInService, 1);
  m_tapi.HandleLineDevState(kStation, LINEDEVSTATE_OUTOFSERVICE);
  EXPECT_EQ(m_tapi.m_nLinesInService, 1) << "already out of service";
  m_tapi.HandleLineDevState(kStation, LINEDEVSTATE_INSERVICE);
  EXPECT_EQ(LineAt(1).dwLampState, DWORD{LINECALLSTATE_IDLE});
  EXPECT_EQ(m_tapi.m_nLinesInService, 2);
  // No line has handle 99. The event is logged and must leave the count and the lamps alone.
  m_tapi.HandleLineDevState(99, LINEDEVSTATE_INSERVICE);
  EXPECT_TRUE(m_log.Contains("[Line State Alert:LINEDEVSTATE_INSERVICE] on invalid line(99)"));

  // Now both lines go, taking the count from 2 to 1 to 0. Reaching 0 brings up the one box and
  // starts the helper.
  m_tapi.HandleLineDevState(kStation, LINEDEVSTATE_OUTOFSERVICE);
  m_tapi.HandleLineDevState(kOperator, LINEDEVSTATE_OUTOFSERVICE);
  EXPECT_EQ(m_windows.ui.m_shown, std::vector<std::string>{"box 10137"});
  const std::vector<Message> posted = Posted();
  // The station had four events, but the repeated out-of-service changed nothing and posted
  // nothing, which leaves three messages: out, in, out.
  EXPECT_EQ(std::count(posted.begin(), posted.end(), Message{WMUSER_CALL_STATE, 0, 1}), 3);
  EXPECT_TRUE(WasPosted({WMUSER_START_HELPER, 1, 0}));
}

TEST_F(DevSpecificTest, AReinitAsksToRestart) {
  m_windows.ui.m_boxAnswer = IDNO;
  m_tapi.HandleLineDevState(kOperator, LINEDEVSTATE_REINIT);
  EXPECT_FALSE(WasPosted({WMUSER_START_HELPER, 1, 0}));
  m_windows.ui.m_boxAnswer = IDYES;
  // An extra state bit beside REINIT must not hide it or ask twice; two events give two boxes.
  m_tapi.HandleLineDevState(kOperator, LINEDEVSTATE_REINIT | LINEDEVSTATE_OTHER);
  EXPECT_EQ(m_windows.ui.m_shown, (std::vector<std::string>{"box 10135", "box 10135"}));
  EXPECT_TRUE(WasPosted({WMUSER_START_HELPER, 1, 0}));
}

TEST_F(DevSpecificTest, ChangedLineParametersNameTheLineAndAskToRestart) {
  // The box shows this text with the line's number in place of %s, so the expectation also checks
  // which line was named.
  m_windows.ui.m_strings[10145] = "%s changed";
  m_windows.ui.m_boxAnswer = IDYES;
  m_tapi.HandleLineDevState(kStation, LINEDEVSTATE_CAPSCHANGE);
  m_tapi.HandleLineDevState(99, LINEDEVSTATE_CAPSCHANGE);
  EXPECT_EQ(m_windows.ui.m_shown, std::vector<std::string>{"box 202 changed"})
      << "a known line only";
  EXPECT_TRUE(WasPosted({WMUSER_START_HELPER, 1, 0}));
}

}  // namespace
}  // namespace devspecific_test
