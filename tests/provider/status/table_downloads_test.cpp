// Table downloads into the provider's buffers, from the test exchange's tables, and the
// updates the exchange sends by itself. Counts and lengths from the exchange never let a record
// be read or written past its room.
#include <gtest/gtest.h>

#include "status_fixture.h"

namespace {

using exchange::Bytes;
using status_test::StatusRead;

exchange::StationGroup Group(BYTE tag, int members) {
  exchange::StationGroup group{Bytes(22, tag), {}};
  for (int i = 0; i < members; ++i) group.members.push_back(std::to_string(1000 + i));
  return group;
}

Bytes Cat(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

Bytes SpeedDial(char numberByte) {
  Bytes record(43, 0x01);
  record[15] = static_cast<BYTE>(numberByte);
  return record;
}

class TableDownloadTest : public status_test::StatusTest {};

TEST_F(TableDownloadTest, AGroupKeepsTheSegmentsThatFitIn48Members) {
  exchange::StationData data;
  data.groups = {Group(0x41, 60), Group(0x42, 3)};
  m_stations.SetData(data);
  m_stations.SendGroups("201", 10);
  Sync();
  const StatusRead read = ReadStatus("201");
  EXPECT_EQ(read.HeaderDword(280), KDF_FLAG_STNGRP_DOWNLOAD);
  ASSERT_EQ(read.HeaderDword(308), 2u);
  const Bytes block = read.Block();
  ASSERT_EQ(block.size(), 2u * 215);
  // Five segments of ten fit 48 only up to 40; the two that would pass it are dropped.
  EXPECT_EQ(block[20], 40);
  EXPECT_EQ(block[0], 0x41);
  // Members stay in the exchange's digit codes.
  EXPECT_EQ(Bytes(block.begin() + 22, block.begin() + 26), (Bytes{1, 0, 0, 0}));
  EXPECT_EQ(Bytes(block.begin() + 22 + 4 * 39, block.begin() + 26 + 4 * 39), (Bytes{1, 0, 3, 9}));
  EXPECT_EQ(block[22 + 4 * 40], 0);
  EXPECT_EQ(block[215 + 20], 3);
  EXPECT_EQ(Bytes(block.begin() + 215 + 22 + 8, block.begin() + 215 + 26 + 8), (Bytes{1, 0, 0, 2}));
}

TEST_F(TableDownloadTest, SpeedDialsWithoutANumberAreNotStored) {
  exchange::StationData data;
  data.speedDials = {SpeedDial(0x05), SpeedDial(' '), SpeedDial(0x07)};
  m_stations.SetData(data);
  m_stations.SendSpeedDials("201");
  Sync();
  const StatusRead read = ReadStatus("201");
  EXPECT_EQ(read.HeaderDword(280), KDF_FLAG_SPDDIAL_DOWNLOAD);
  EXPECT_EQ(read.HeaderDword(312), 2u);
  ASSERT_EQ(read.Block().size(), 86u);
  // Digit codes arrive as the characters the link made of them.
  EXPECT_EQ(read.Block()[15], '5');
  EXPECT_EQ(read.Block()[43 + 15], '7');
}

TEST_F(TableDownloadTest, TheDIDTableStopsAt10000Records) {
  exchange::StationData data;
  data.did.assign(10005, Bytes(52, 'd'));
  for (auto& record : data.did) record[27] = 6;
  m_stations.SetData(data);
  m_stations.SendDIDTable("201");
  Sync();
  const StatusRead read = ReadStatus("201", 64 + 332 + 520000);
  EXPECT_EQ(read.HeaderDword(280), KDF_FLAG_DID_DOWNLOAD);
  EXPECT_EQ(read.HeaderDword(316), 10000u);
  EXPECT_EQ(read.Block().size(), 520000u);
}

// The second record is cut short on the wire: refused whole, never half stored.
TEST_F(TableDownloadTest, ACLIDownloadEndedByTheErrorEventReachesItsRequester) {
  exchange::StationData data;
  data.cli = {Bytes(30, 'c'), Bytes(12, 'e')};
  m_stations.SetData(data);
  for (int index = 1; index <= 2; ++index) {
    Send(exchange::QueryEvent("202", 'E',
                              Cat({0x00, static_cast<BYTE>(index)}, data.cli[index - 1])));
  }
  Send(Bytes{0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0});
  Sync();
  const StatusRead read = ReadStatus("202");
  EXPECT_EQ(read.HeaderDword(280), KDF_FLAG_CLI_DOWNLOAD);
  EXPECT_EQ(read.HeaderDword(320), 1u);
  EXPECT_EQ(read.Block(), data.cli[0]);
}

TEST_F(TableDownloadTest, OrbitStatusReachesOnlyTheLinesRegisteredForIt) {
  Line("201")->UpdateStatus([&](KSPStationStatus& s) { s.m_bOrbitRegistered = 1; });
  Line("205")->UpdateStatus([&](KSPStationStatus& s) { s.m_bOrbitRegistered = 1; });
  exchange::StationData data;
  for (int i = 0; i < 12; ++i) data.orbits.push_back(Bytes(46, static_cast<BYTE>('A' + i)));
  m_stations.SetData(data);
  m_stations.SendOrbitStatus("201");
  Sync();
  for (const char* number : {"201", "205"}) {
    const StatusRead read = ReadStatus(number);
    EXPECT_EQ(read.HeaderDword(280), KDF_FLAG_ORBIT_PARK) << number;
    EXPECT_EQ(read.HeaderDword(300), 10u) << number;
    EXPECT_EQ(read.Block().size(), 460u) << number;
    EXPECT_EQ(AddressStates(number), std::vector<DWORD>{LINEADDRESSSTATE_DEVSPECIFIC}) << number;
  }
  EXPECT_EQ(ReadStatus("202").HeaderDword(280), 0u);
  EXPECT_TRUE(AddressStates("202").empty());
}

TEST_F(TableDownloadTest, GroupListUpdatesGoToEveryConsoleLineAndCompleteNothing) {
  Line("201")->UpdateStatus([&](KSPStationStatus& s) { s.m_bConsoleRegistered = 1; });
  Line("202")->UpdateStatus([&](KSPStationStatus& s) { s.m_bConsoleRegistered = 1; });
  Bytes body{0x02, 0x01, 0x00};
  body.resize(3 + 90, 'g');
  Send(exchange::QueryEvent("201", 'c', body));
  m_stations.SendGroupUpdate("205", 1, Bytes(20, 'u'));
  Sync();
  for (const char* number : {"201", "202"}) {
    const StatusRead list = ReadStatus(number);
    EXPECT_EQ(list.HeaderDword(280), KDF_FLAG_STNGRP_UPDATE) << number;
    EXPECT_EQ(list.HeaderDword(308), 4u) << number;
    EXPECT_EQ(list.Block(), Bytes(15, 'g')) << number;
    const StatusRead update = ReadStatus(number);
    EXPECT_EQ(update.HeaderDword(308), 1u) << number;
    EXPECT_EQ(update.Block(), Bytes(20, 'u')) << number;
  }
  EXPECT_EQ(ReadStatus("205").HeaderDword(280), 0u);
}

// The group list in segments of six records; the last segment's count is larger than its data.
TEST_F(TableDownloadTest, AGroupListCountBeyondItsDataTakesOnlyTheRecordsPresent) {
  Bytes first{0x00, 6, 1};
  for (int i = 0; i < 6; ++i) first.insert(first.end(), 15, static_cast<BYTE>('a' + i));
  Send(exchange::QueryEvent("201", 'c', first));
  Bytes last{0x00, 200, 0};
  for (int i = 6; i < 8; ++i) last.insert(last.end(), 15, static_cast<BYTE>('a' + i));
  last.resize(3 + 90, 0);
  Send(exchange::QueryEvent("201", 'c', last));
  Sync();
  const StatusRead read = ReadStatus("201");
  EXPECT_EQ(read.HeaderDword(280), KDF_FLAG_STNGRP_LST);
  // The 90 bytes of the last segment hold six records whole, so at most six are taken.
  EXPECT_EQ(read.HeaderDword(308), 12u);
  const Bytes block = read.Block();
  ASSERT_EQ(block.size(), 12u * 15);
  EXPECT_EQ(block[7 * 15], 'h');
  EXPECT_EQ(block[8 * 15], 0);
}

TEST_F(TableDownloadTest, AGroupSegmentClaimingMoreMembersThanItHoldsIsDropped) {
  Bytes segment(62, 'h');
  segment[20] = 40;  // ten members fit in the segment's 40 bytes
  segment[21] = 0;
  Send(exchange::QueryEvent("201", 'G', Cat({1}, segment)));
  segment[20] = 2;
  Send(exchange::QueryEvent("201", 'G', Cat({2}, segment)));
  Send(exchange::QueryEvent("201", 'G', Bytes{0}));
  Sync();
  const StatusRead read = ReadStatus("201");
  EXPECT_EQ(read.HeaderDword(308), 1u);
  ASSERT_EQ(read.Block().size(), 215u);
  EXPECT_EQ(read.Block()[20], 2);
  EXPECT_EQ(read.Block()[22 + 8], 0);
}

}  // namespace
