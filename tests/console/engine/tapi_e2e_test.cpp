// Console's TAPI session end to end: the test exchange, tapisrv with KESTREL, and the engine in
// this process with recording windows, each program in the test's own root.
#include <stdlib.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "console/helpers.h"
#include "console/messages.h"
#include "console/tapi_line.h"
#include "testing/kestrel_chain.h"
#include "testing/recording_windows.h"
#include "win/registry.h"

namespace {

using console_test::ConsoleWindows;
using console_test::Message;

constexpr const char* kDevices =
    "201 digital-station\n"
    "202 analog-station 1\n"
    "203 digital-station\n"
    "701 analog-trunk\n";
// Must equal the number of rows in kDevices: StartSession expects this line end, and the tests
// index m_pLines up to it.
constexpr int kLines = 4;

class TapiEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // KESTREL finds the link gone at its next keep-alive.
    setenv("HARBORLINE_KSP_KEEP_ALIVE_MS", "200", 1);
    // The variable above is set first because a program takes its environment when it is launched.
    ASSERT_TRUE(m_chain.Start(kDevices, false));
    m_windows.document.m_pTapi = &m_tapi;
  }

  void TearDown() override {
    // The session is shut down while tapisrv still runs; only then is the chain stopped.
    m_tapi.ShutDown(1);
    EXPECT_EQ(m_chain.Stop(), 0) << "tapisrv stops KESTREL and ends";
  }

  // The document's start: TAPI and the lines before the main frame exists.
  void StartSession(int expectedOpen) {
    SetMainFrame(nullptr);
    // Initialize has to come first, as OpenLines returns -1 without a TAPI instance.
    ASSERT_EQ(m_tapi.Initialize(), 0);
    ASSERT_EQ(m_tapi.GetLineEnd(), kLines);
    ASSERT_EQ(m_tapi.OpenLines(&m_operatorTel), expectedOpen);
    // From here on, messages the session posts are recorded in the frame's m_posted.
    SetMainFrame(&m_windows.frame);
  }

  // The exchange drops the link; events are dispatched as the GUI loop would until done.
  bool DropLinkUntil(const std::function<bool()>& done) {
    m_chain.Exchange().Stop();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // Waits at most 50 ms a round, so done and the deadline are looked at again even when no
      // event arrives.
      lineWaitForEvents(m_tapi.m_hLineApp, 50);
      m_tapi.DispatchEvents();
    }
    return true;
  }

  // Counts equal messages rather than looking for one, so that a message posted twice fails a
  // test.
  int Posted(const Message& message) const {
    const auto& posted = m_windows.frame.m_posted;
    return static_cast<int>(std::count(posted.begin(), posted.end(), message));
  }

  testing_support::KestrelChain m_chain;
  ConsoleWindows m_windows;
  // Declared after m_windows, whose document and ui it is given: members are built in this order
  // and destroyed in reverse.
  CTAPILine m_tapi{&m_windows.document, m_windows.ui};
  std::string m_operatorTel;
};

TEST_F(TapiEndToEnd, EveryKestrelLineOpensAndTheOperatorLineClosingAsksForARestart) {
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Operator Tel", " 202 "));
  StartSession(0);
  EXPECT_EQ(m_tapi.GetFirstLineIndex(), 0);
  EXPECT_EQ(m_tapi.GetOperatorLineIndex(), 1);
  EXPECT_EQ(m_operatorTel, "202");
  EXPECT_EQ(m_tapi.m_nLinesInService, kLines);
  const char* addresses[] = {"201", "202", "203", "701"};
  for (int line = 0; line < kLines; ++line) {
    const LINERECORD& record = m_tapi.m_pLines[static_cast<std::size_t>(line)];
    SCOPED_TRACE(line);
    EXPECT_NE(record.hLine, 0u);
    EXPECT_EQ(record.strAddress, addresses[line]);
    EXPECT_EQ(record.strLineName, std::string("VRX Line ") + addresses[line]);
    EXPECT_EQ(record.dwLampState, DWORD{LINECALLSTATE_IDLE});
  }
  EXPECT_NE(m_tapi.m_pLines[0].devType, m_tapi.m_pLines[3].devType) << "stations and trunks differ";
  EXPECT_TRUE(m_windows.ui.m_shown.empty());

  const auto othersClosed = [&] {
    for (int line : {0, 2, 3})
      if (m_tapi.m_pLines[static_cast<std::size_t>(line)].hLine != 0) return false;
    return !m_windows.ui.m_shown.empty();
  };
  ASSERT_TRUE(DropLinkUntil(othersClosed));
  // Box 10137, for the last line, does not appear: the operator's line is not counted down, so the
  // count never reaches zero.
  EXPECT_EQ(m_windows.ui.m_shown, std::vector<std::string>{"box 10136"});
  EXPECT_EQ(Posted({WMUSER_START_HELPER, 1, 0}), 1);
  for (int line : {0, 2, 3}) {
    EXPECT_EQ(m_tapi.m_pLines[static_cast<std::size_t>(line)].dwLampState, LINE_LAMP_CLOSED)
        << line;
    EXPECT_EQ(Posted({WMUSER_CALL_STATE, 0, line}), 1) << line;
  }
  EXPECT_EQ(Posted({WMUSER_CALL_STATE, 0, 1}), 0) << "the operator's record is left as it is";
}

TEST_F(TapiEndToEnd, WithoutAnOperatorLineTheLastLineClosingAsksForARestart) {
  StartSession(0);
  EXPECT_EQ(m_windows.ui.m_shown, std::vector<std::string>{"chooser"})
      << "no Operator Tel: the chooser";
  EXPECT_FALSE(m_tapi.IsValidLine(m_tapi.GetOperatorLineIndex())) << "cancelled";
  // Takes out the chooser entry, so that the comparison below sees only what the closing lines
  // show.
  m_windows.ui.m_shown.clear();

  // With no operator line each close counts down, from 4 to 0, and only the last one shows a box
  // and asks for the restart.
  ASSERT_TRUE(DropLinkUntil([&] { return m_tapi.m_nLinesInService == 0; }));
  EXPECT_EQ(m_windows.ui.m_shown, std::vector<std::string>{"box 10137"});
  EXPECT_EQ(Posted({WMUSER_START_HELPER, 1, 0}), 1);
  for (int line = 0; line < kLines; ++line)
    EXPECT_EQ(Posted({WMUSER_CALL_STATE, 0, line}), 1) << line;
}

}  // namespace
