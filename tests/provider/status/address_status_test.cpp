// The address status read of a line: the 332-byte header, the data block each data flag
// selects, size negotiation, the one-shot delivery, and the rule that data the exchange sends
// by itself is announced once no read runs and is never lost.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "status_fixture.h"

namespace {

using exchange::Bytes;
using status_test::StatusRead;

constexpr DWORD kFixed = 64;
constexpr DWORD kHeader = 332;

// A DID record: 28 bytes with the entry count at byte 27, then 4 bytes per entry.
Bytes DIDRecord(int entries, BYTE fill) {
  Bytes record(28 + 4 * entries, fill);
  record[27] = static_cast<BYTE>(entries);
  return record;
}

// The record as the provider keeps it: cut or zero-filled to 52 bytes.
Bytes Slot(Bytes record, std::size_t size) {
  record.resize(size, 0);
  return record;
}

class AddressStatusTest : public status_test::StatusTest {};

TEST_F(AddressStatusTest, ADIDDownloadIsNegotiatedThenDeliveredOnceThenGone) {
  exchange::StationData data;
  for (int i = 0; i < 10; ++i) data.did.push_back(DIDRecord(6, static_cast<BYTE>('A' + i)));
  // A short and a long record: zero-filled and cut to their slots.
  data.did[3] = DIDRecord(1, 'x');
  data.did[7] = DIDRecord(9, 'y');
  m_stations.SetData(data);
  m_stations.SendDIDTable("201");
  Sync();

  const StatusRead small = ReadStatus("201", kFixed);
  EXPECT_EQ(small.result, 0);
  EXPECT_EQ(small.Status().dwNeededSize, kFixed + kHeader + 520);
  EXPECT_EQ(small.Status().dwDevSpecificSize, 0u);

  const StatusRead full = ReadStatus("201", kFixed + kHeader + 520);
  ASSERT_EQ(full.result, 0);
  EXPECT_EQ(full.Status().dwUsedSize, kFixed + kHeader + 520);
  EXPECT_EQ(full.Status().dwDevSpecificOffset, kFixed);
  EXPECT_EQ(full.HeaderDword(280), KDF_FLAG_DID_DOWNLOAD);
  EXPECT_EQ(full.HeaderDword(316), 10u);
  const Bytes block = full.Block();
  ASSERT_EQ(block.size(), 520u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(Bytes(block.begin() + 52 * i, block.begin() + 52 * (i + 1)), Slot(data.did[i], 52))
        << i;
  }

  const StatusRead after = ReadStatus("201");
  EXPECT_EQ(after.HeaderDword(280), 0u);
  EXPECT_EQ(after.HeaderDword(316), 0u);
  EXPECT_EQ(after.Status().dwDevSpecificSize, kHeader);
}

TEST_F(AddressStatusTest, TheHeaderStartsWithItsStandingDefaults) {
  const std::vector<BYTE> header = ReadStatus("202").DevSpecific();
  ASSERT_EQ(header.size(), kHeader);
  std::vector<BYTE> expected(kHeader, 0);
  const char noMessage[] = "No Message";
  std::copy(std::begin(noMessage), std::end(noMessage), expected.begin() + 40);
  expected[249] = 15;
  std::fill_n(expected.begin() + 250, 12, ' ');
  KSPPutDword(expected.data(), 288, static_cast<DWORD>(-1));
  EXPECT_EQ(header, expected);
}

// Each data flag's block size, by its record size and count field (or fixed size).
struct FlagCase {
  DWORD flag;
  int field;  // the count or sub-type field, 0 for none
  DWORD value;
  DWORD blockSize;
};

class DataFlagTest : public status_test::StatusTest,
                     public ::testing::WithParamInterface<FlagCase> {};

TEST_P(DataFlagTest, TheBlockFollowsTheHeaderWithTheSizeItsFlagGives) {
  const FlagCase c = GetParam();
  KSPAddressData data(c.flag);
  if (c.field != 0) data.SetField(c.field, c.value);
  Bytes block(c.blockSize + 16);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<BYTE>(i * 7 + 1);
  data.m_Block = block;
  Line("202")->PutAddressData(std::move(data), true);

  const StatusRead read = ReadStatus("202");
  ASSERT_EQ(read.result, 0);
  EXPECT_EQ(read.Status().dwDevSpecificSize, kHeader + c.blockSize);
  EXPECT_EQ(read.HeaderDword(280), c.flag);
  if (c.field != 0) {
    EXPECT_EQ(read.HeaderDword(c.field), c.value);
  }
  EXPECT_EQ(read.Block(), Bytes(block.begin(), block.begin() + c.blockSize));
  // Delivered once: the next read has the header alone with the data fields cleared.
  const StatusRead next = ReadStatus("202");
  EXPECT_EQ(next.Status().dwDevSpecificSize, kHeader);
  EXPECT_EQ(next.HeaderDword(280), 0u);
  if (c.field != 0) {
    EXPECT_EQ(next.HeaderDword(c.field), 0u);
  }
  EXPECT_EQ(next.HeaderDword(288), static_cast<DWORD>(-1));
}

INSTANTIATE_TEST_SUITE_P(
    EveryFlag, DataFlagTest,
    ::testing::Values(FlagCase{1, 0, 0, 32}, FlagCase{2, 0, 0, 64}, FlagCase{3, 284, 50, 1300},
                      FlagCase{4, 292, 27, 702}, FlagCase{5, 296, 20, 440},
                      FlagCase{6, 300, 5, 310}, FlagCase{7, 304, 100, 3600},
                      FlagCase{8, 304, 1, 36}, FlagCase{10, 308, 2, 430}, FlagCase{11, 308, 1, 20},
                      FlagCase{11, 308, 4, 15}, FlagCase{12, 312, 3, 129}, FlagCase{13, 312, 2, 43},
                      FlagCase{14, 316, 10, 520}, FlagCase{15, 0, 0, 0}, FlagCase{16, 320, 4, 120},
                      FlagCase{17, 0, 0, 0}, FlagCase{21, 324, 1, 0}, FlagCase{22, 328, 37, 37},
                      FlagCase{23, 308, 7, 105}, FlagCase{24, 324, 1, 0}, FlagCase{25, 308, 1, 215},
                      FlagCase{26, 300, 3, 138}, FlagCase{27, 0, 0, 70}, FlagCase{28, 284, 2, 64},
                      FlagCase{29, 292, 3, 90},
                      // Without the snapshot's extra block held, flag 30 has none.
                      FlagCase{30, 0, 0, 0}, FlagCase{9, 0, 0, 0}, FlagCase{31, 0, 0, 0},
                      FlagCase{0x80000000u, 308, 5, 0}));

TEST_F(AddressStatusTest, ForwardingEntriesComeBeforeTheDevSpecificPart) {
  const KSPTapiLineDevicePtr line = Line("201");
  line->UpdateStatus([&](KSPStationStatus& s) {
    s.m_bDND = 1;
    s.m_bForwarding = 1;
  });
  line->UpdateStatus([&](KSPStationStatus& s) {
    s.m_dwForwardMode = LINEFORWARDMODE_BUSY;
    s.m_strForwardDestination = "205";
  });

  const StatusRead read = ReadStatus("201");
  ASSERT_EQ(read.result, 0);
  const LINEADDRESSSTATUS& status = read.Status();
  EXPECT_EQ(status.dwForwardNumEntries, 2u);
  EXPECT_EQ(status.dwForwardSize, 48u);
  EXPECT_EQ(status.dwForwardOffset, kFixed);
  const auto* entries = reinterpret_cast<const LINEFORWARD*>(read.bytes.data() + kFixed);
  EXPECT_EQ(entries[0].dwForwardMode, LINEFORWARDMODE_UNCOND);
  EXPECT_EQ(entries[0].dwDestAddressSize, 0u);
  EXPECT_EQ(entries[1].dwForwardMode, LINEFORWARDMODE_BUSY);
  EXPECT_EQ(entries[1].dwDestAddressOffset, 112u);
  EXPECT_EQ(entries[1].dwDestAddressSize, 8u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(read.bytes.data() + 112)), u"205");
  EXPECT_EQ(status.dwDevSpecificOffset, 120u);
  EXPECT_EQ(status.dwUsedSize, 120u + kHeader);

  // Without room for the entries the read says what it needs and leaves everything waiting.
  line->PutAddressData(KSPAddressData(KDF_FLAG_DID_UPDATE), false);
  line->UpdateStatus([&](KSPStationStatus& s) { s.m_bEventData = 0; });
  const StatusRead small = ReadStatus("201", kFixed + 40);
  EXPECT_EQ(small.result, 0);
  EXPECT_EQ(small.Status().dwNeededSize, 120u);
  EXPECT_EQ(small.Status().dwDevSpecificSize, 0u);
  EXPECT_EQ(ReadStatus("201").HeaderDword(280), KDF_FLAG_DID_UPDATE);
}

TEST_F(AddressStatusTest, DataSentWhileAReadRunsIsAnnouncedAfterItAndNothingIsLost) {
  // The ISDN station's read waits for its snapshot; the exchange sends two table changes
  // first, which reach the line while the read runs.
  Line("205")->UpdateStatus([&](KSPStationStatus& s) { s.m_bConsoleRegistered = 1; });
  // The exchange copies its handlers for each command, so the mark lives outside.
  const auto sent = std::make_shared<std::atomic<bool>>(false);
  m_exchange.OnQuery('z', [this, sent](exchange::TestExchange&, const Bytes&) {
    if (!sent->exchange(true)) {
      m_stations.SendDIDChanged("205");
      m_stations.SendCLIChanged("205");
    }
    // The snapshot behind them ends the read's wait once both are taken.
    m_stations.SendSnapshot("205");
  });
  const StatusRead first = ReadStatus("205");
  ASSERT_EQ(first.result, 0);
  Sync();
  // No announcement went out during the read; the one held back follows it.
  EXPECT_EQ(AddressStates("205"), std::vector<DWORD>{LINEADDRESSSTATE_DEVSPECIFIC});
  EXPECT_EQ(first.HeaderDword(280), KDF_FLAG_DID_UPDATE);
  // The second block waited behind the first; that one announcement covers it.
  const StatusRead second = ReadStatus("205");
  EXPECT_EQ(second.HeaderDword(280), KDF_FLAG_CLI_UPDATE);
  EXPECT_EQ(ReadStatus("205").HeaderDword(280), 0u);
  EXPECT_EQ(AddressStates("205").size(), 1u);
}

TEST_F(AddressStatusTest, AReadThatEndsEarlyDoesNotSilenceTheLine) {
  Line("202")->UpdateStatus([&](KSPStationStatus& s) { s.m_bConsoleRegistered = 1; });
  EXPECT_EQ(ReadStatus("202", kFixed).result, 0);
  EXPECT_EQ(Line("202")->LineGetAddressStatus(1, nullptr), LINEERR_INVALADDRESSID);
  m_stations.SendDIDChanged("202");
  Sync();
  EXPECT_EQ(AddressStates("202"), std::vector<DWORD>{LINEADDRESSSTATE_DEVSPECIFIC});
  EXPECT_EQ(LineDevStates("202"), std::vector<DWORD>{LINEDEVSTATE_OTHER});
}

TEST_F(AddressStatusTest, TheAnswerToARequestGoesAheadOfUnsolicitedData) {
  const KSPTapiLineDevicePtr line = Line("202");
  line->PutAddressData(KSPAddressData(KDF_FLAG_CLI_UPDATE), false);
  line->PutAddressData(KSPAddressData(KDF_FLAG_DID_UPDATE), false);
  KSPAddressData answer(KDF_FLAG_STN_INFO);
  answer.SetBlock(nullptr, 0, KSP_STN_INFO_BLOCK);
  line->PutAddressData(std::move(answer), true);
  std::vector<DWORD> flags;
  for (int i = 0; i < 4; ++i) flags.push_back(ReadStatus("202").HeaderDword(280));
  EXPECT_EQ(flags,
            (std::vector<DWORD>{KDF_FLAG_STN_INFO, KDF_FLAG_CLI_UPDATE, KDF_FLAG_DID_UPDATE, 0}));
}

}  // namespace
