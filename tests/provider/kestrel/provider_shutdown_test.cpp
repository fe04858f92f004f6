// The line handler's stop: a request still pending fails, then every open line is told to
// re-initialise and is closed, and the devices go; the handler is then as before its first start.
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "provider/line_handler.h"

namespace {

// Drives the process-wide line handler directly, without an exchange or a service. Devices are
// added first, ProviderInit then numbers them from a base and takes the completion callback, and
// ProviderShutdown undoes it all. LineEvent and Complete record under gLock what TAPI would have
// been told. Both tests share the one handler, so each has to end with a shutdown.
constexpr HTAPILINE kHtLine = 0x41;

struct Message {
  HTAPILINE htLine;
  DWORD dwMsg;
  DWORD_PTR dwParam1;
};

std::mutex gLock;
std::vector<Message> gMessages;
std::vector<std::pair<DRV_REQUESTID, LONG>> gCompletions;

void LineEvent(HTAPILINE htLine, HTAPICALL, DWORD msg, DWORD_PTR p1, DWORD_PTR, DWORD_PTR) {
  std::lock_guard guard(gLock);
  gMessages.push_back({htLine, msg, p1});
}

void Complete(DRV_REQUESTID id, LONG result) {
  std::lock_guard guard(gLock);
  gCompletions.emplace_back(id, result);
}

TEST(ProviderShutdown, FailsThePendingRequestThenReinitialisesAndClosesTheOpenLines) {
  KSPLineHandler& handler = KSPLineHandler::Instance();
  handler.AddLineDevice("201", 2, 0);
  handler.AddLineDevice("202", 2, 0);
  handler.AddLineDevice("701", 4, 0);
  ASSERT_EQ(handler.ProviderInit(5, Complete), 0);
  const KSPTapiLineDevicePtr open = handler.FindLineDeviceByDeviceID(5);
  // Base 5 gives the three devices the ids 5, 6 and 7 in the order they were added. Only the first
  // is opened, so events may come from that line alone.
  const KSPTapiLineDevicePtr closed = handler.FindLineDeviceByDeviceID(6);
  ASSERT_TRUE(open && closed);
  EXPECT_EQ(handler.FindLineDeviceByDeviceID(7)->GetDeviceNumber(), "701");
  HDRVLINE hdLine = 0;
  ASSERT_EQ(open->LineOpen(kHtLine, &hdLine, LineEvent), 0);
  open->SetRequestID(77);
  closed->SetRequestID(78);
  KSPSwitchInfo tdx;
  tdx.m_nSystemID = 13;
  tdx.m_strModelName = "HARBORLINE-TDX";
  handler.SetSwitchInfo(tdx);

  ASSERT_EQ(handler.ProviderShutdown(), 0);

  // Taken only after the shutdown: its callbacks lock the same non-recursive mutex and would block
  // if the test already held it.
  std::lock_guard guard(gLock);
  // Every pending request fails once, whether its line is open or not.
  EXPECT_EQ(gCompletions, (std::vector<std::pair<DRV_REQUESTID, LONG>>{
                              {77, LINEERR_OPERATIONFAILED}, {78, LINEERR_OPERATIONFAILED}}));
  std::vector<DWORD> sent;
  for (const Message& m : gMessages) {
    EXPECT_EQ(m.htLine, kHtLine);
    // Reduces each message to one number, the detail for LINE_LINEDEVSTATE and the message itself
    // otherwise, so that a single comparison checks content and order.
    sent.push_back(m.dwMsg == LINE_LINEDEVSTATE ? static_cast<DWORD>(m.dwParam1) : m.dwMsg);
  }
  EXPECT_EQ(sent, (std::vector<DWORD>{LINEDEVSTATE_REINIT, LINE_CLOSE}));
  EXPECT_EQ(handler.GetDeviceCount(), 0);
  EXPECT_EQ(handler.DeviceList().GetCount(), 0);
  EXPECT_EQ(handler.GetDeviceIDBase(), 0);
  EXPECT_EQ(KSPFirstStationNumber(), "") << "the next download names its own first station";
  EXPECT_EQ(handler.GetSwitchInfo().m_nSystemID, 0) << "the next exchange reports its own version";
  EXPECT_EQ(handler.GetSwitchInfo().m_strModelName, "");
}

TEST(ProviderShutdown, CreateLineDeviceRenumbersAnAnnouncedDeviceAndRefusesUnknownOnes) {
  KSPLineHandler& handler = KSPLineHandler::Instance();
  handler.AddLineDevice("201", 2, 0);
  ASSERT_EQ(handler.ProviderInit(3, Complete), 0);
  // With base 3 and one device only id 3 exists, so 9 is refused. The next call moves the device
  // from 3 to 12, after which the old id must find nothing.
  EXPECT_EQ(handler.ProcessProviderCreateLineDevice(9, 12), LINEERR_BADDEVICEID);
  EXPECT_EQ(handler.ProcessProviderCreateLineDevice(3, 12), 0);
  ASSERT_TRUE(handler.FindLineDeviceByDeviceID(12));
  EXPECT_EQ(handler.FindLineDeviceByDeviceID(12)->GetDeviceNumber(), "201");
  EXPECT_FALSE(handler.FindLineDeviceByDeviceID(3));
  ASSERT_EQ(handler.ProviderShutdown(), 0);
}

}  // namespace
