// Answers of the programming service, stored in the requesting line and completing its request
// with their reply codes.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "link/request_sender.h"
#include "status_fixture.h"

namespace {

using exchange::Bytes;
using status_test::StatusRead;

// The value of a byte is its record's index plus one: with size 26, bytes 0 to 25 hold 1 and bytes
// 26 to 51 hold 2. A lost segment or a shifted cut therefore changes the values a test compares.
Bytes Records(std::size_t count, std::size_t size) {
  Bytes body(count * size);
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<BYTE>(i / size + 1);
  return body;
}

class ProgrammingReplyTest : public status_test::StatusTest {
 protected:
  // The base set-up has to run first because Pend works on its m_replyLine. The request left
  // pending there takes the codes that the tests read back with Replies().
  void SetUp() override {
    StatusTest::SetUp();
    m_replyLine->Pend();
  }
};

TEST_F(ProgrammingReplyTest, KeyProgramsInThreeSegmentsArriveWithTheirPage) {
  // The 27 * 26 = 702 bytes go out in pieces of 250, 250 and 202, so the count of 27 is right only
  // once the three are joined.
  Bytes body = Records(27, 26);
  body[0] = 3;  // the page
  m_stations.SendConfira("210", 14, body, 250);
  Sync();
  const StatusRead read = ReadStatus("210");
  EXPECT_EQ(read.HeaderDword(280), KDF_FLAG_KEYPROG);
  EXPECT_EQ(read.HeaderDword(292), 27u);
  EXPECT_EQ(read.HeaderDword(288), 3u);
  // The page byte is copied to the header but also stays in the block, which is why the whole body
  // is expected here.
  EXPECT_EQ(read.Block(), body);
  EXPECT_EQ(m_replyLine->Replies(), std::vector<KSPReplyCode>{82});
}

struct SpeedDialCase {
  int messageId;
  std::size_t bytes;
  DWORD flag;
  DWORD count;
  DWORD recordSize;
};

class StationSpeedDialTest : public ProgrammingReplyTest,
                             public ::testing::WithParamInterface<SpeedDialCase> {};

// Only whole records count. 1700 / 26 gives 65, cut to 50 records or 1300 bytes; 1631 / 32 gives
// 50 with 31 bytes left over; 100 / 32 gives 3, so 96 bytes are kept and 4 dropped.
TEST_P(StationSpeedDialTest, AnAnswerBeyondFiftyRecordsGivesFifty) {
  const SpeedDialCase c = GetParam();
  const Bytes body = Records(c.bytes, 1);
  m_stations.SendConfira("210", c.messageId, body, 250);
  Sync();
  const StatusRead read = ReadStatus("210");
  EXPECT_EQ(read.HeaderDword(280), c.flag);
  EXPECT_EQ(read.HeaderDword(284), c.count);
  EXPECT_EQ(read.Block(), Bytes(body.begin(), body.begin() + c.count * c.recordSize));
  EXPECT_EQ(m_replyLine->Replies(), std::vector<KSPReplyCode>{83});
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, StationSpeedDialTest,
                         ::testing::Values(SpeedDialCase{13, 1700, 3, 50, 26},
                                           SpeedDialCase{113, 1632, 28, 50, 32},
                                           SpeedDialCase{113, 1631, 28, 50, 32},
                                           SpeedDialCase{113, 100, 28, 3, 32}));

// Code 80 also completes a successful login, so the code alone does not tell the two apart; the
// login flag and the missing data block do.
TEST_F(ProgrammingReplyTest, AFailedLoginCompletesWithoutDataOrLoginState) {
  m_stations.SendConfira("210", 4, Bytes(32, 0x03));
  Sync();
  EXPECT_EQ(m_replyLine->Replies(), std::vector<KSPReplyCode>{80});
  EXPECT_EQ(m_replyLine->Status().m_Login.m_bLoggedIn, 0);
  EXPECT_EQ(ReadStatus("210").HeaderDword(280), 0u);
}

TEST_F(ProgrammingReplyTest, ASuccessfulLoginKeepsTheStationsProgrammingState) {
  Bytes reply(40, 0);
  reply[5] = 4;
  reply[7] = 1;
  reply[8] = 1;
  reply[10] = 1;
  // The exchange answers the login command from the station's programming data.
  exchange::StationData data;
  data.programming["210"].loginReply = reply;
  data.programming["210"].port = 7;
  m_stations.SetData(data);
  m_stations.AnswerStatusQueries();
  KSPVRXRequestSender sender(0);
  ASSERT_EQ(sender.SendConfiraLogin("210", "1234"), KSP_SEND_QUEUED);
  // The exchange answers on its own thread: wait for the reply to reach the line.
  for (int i = 0; i < 300 && m_replyLine->Replies().empty(); ++i) {
    // At most 300 waits of 10 ms, about 3 seconds; the assertion behind the loop fails if no code
    // came by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(m_replyLine->Replies(), std::vector<KSPReplyCode>{80});
  const KSPStationStatus::ConfiraLogin login = m_replyLine->Status().m_Login;
  EXPECT_EQ(login.m_bLoggedIn, 1);
  EXPECT_EQ(login.m_nPort, 7);
  EXPECT_EQ(login.m_nSpeedBinCount, 4);
  EXPECT_EQ(login.m_bDispatchConfGroup, 1);
  EXPECT_EQ(login.m_nBossPhone, 1);
  EXPECT_EQ(login.m_bKeyModule[0], 0);
  EXPECT_EQ(login.m_bKeyModule[1], 1);
  const StatusRead read = ReadStatus("210");
  EXPECT_EQ(read.HeaderDword(280), KDF_FLAG_LOGIN);
  // The reply has 40 bytes, but the login block keeps only the first 32.
  EXPECT_EQ(read.Block(), Bytes(reply.begin(), reply.begin() + 32));
}

TEST_F(ProgrammingReplyTest, SingleAnswersAreCutToTheirBlocks) {
  m_stations.SendConfira("210", 7, Bytes(90, 's'));
  m_stations.SendConfira("210", 35, Bytes(10, 'e'));
  Sync();
  // Both answers wait by now, and reads deliver them in order of arrival, one per read. The first
  // is cut from 90 bytes to 64, the second filled with zeros from 10 to 36.
  const StatusRead info = ReadStatus("210");
  EXPECT_EQ(info.HeaderDword(280), KDF_FLAG_STN_INFO);
  EXPECT_EQ(info.Block(), Bytes(64, 's'));
  const StatusRead exec = ReadStatus("210");
  EXPECT_EQ(exec.HeaderDword(280), KDF_FLAG_EXEC_STS);
  EXPECT_EQ(exec.HeaderDword(304), 1u);
  Bytes expected(10, 'e');
  expected.resize(36, 0);
  EXPECT_EQ(exec.Block(), expected);
  EXPECT_EQ(m_replyLine->Replies(), (std::vector<KSPReplyCode>{81, 86}));
}

TEST_F(ProgrammingReplyTest, UpdateResultsGiveTheirCodesAndUnknownOnes120) {
  // Up to 14 the code is 100 plus the result. A result of 15 must not become 115, which is the
  // code of an instant message response.
  for (BYTE result : {0, 14, 15, 200}) m_stations.SendConfira("210", 33, Bytes{result});
  Sync();
  EXPECT_EQ(m_replyLine->Replies(), (std::vector<KSPReplyCode>{100, 114, 120, 120}));
}

TEST_F(ProgrammingReplyTest, SegmentsThatOverflowTheBufferAreDroppedWhole) {
  // Programmed messages collect in 500 bytes: two segments of 200 fit, the last 150 do not.
  m_stations.SendConfira("210", 18, Records(25, 22), 200);
  Sync();
  const StatusRead read = ReadStatus("210");
  EXPECT_EQ(read.HeaderDword(280), KDF_FLAG_PMSG);
  // 400 bytes collected: 18 whole records.
  EXPECT_EQ(read.HeaderDword(296), 18u);
  // 18 * 22 = 396, so the last 4 of the 400 bytes are left out. Had the third segment been cut to
  // fit instead of dropped, 500 bytes would have given 22 records.
  EXPECT_EQ(read.Block().size(), 18u * 22);
}

}  // namespace
