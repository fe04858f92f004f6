// The TAPI session against the real tapisrv with a scripted provider in place of KESTREL, whose
// lines each test writes down: providers other than KESTREL around its lines, lines that fail to
// open, structures that grow between reads, the operator's line and the service going away.
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "console/helpers.h"
#include "console/messages.h"
#include "console/tapi_line.h"
#include "scripted_calls.h"
#include "testing/processes.h"
#include "testing/recording_windows.h"
#include "testing/temp_root.h"
#include "win/debug.h"
#include "win/registry.h"

namespace {

using console_test::ConsoleWindows;
using console_test::Message;

// Only lines with this provider text are opened, so each test writes it into the lines it wants
// the session to take.
constexpr const char* kKestrel = "Korvane VRX Service Provider";

class TapiSessionTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // A test that failed before Initialize has no handle to shut down, and one that stopped the
    // service itself must not stop it twice. The session goes first, while the service can still
    // answer it.
    if (m_tapi.m_hLineApp) m_tapi.ShutDown(1);
    if (m_service.IsRunning()) {
      EXPECT_EQ(m_service.Stop(), 0);
    }
  }

  // Lines as "provider|name|addresses|address|type|options".
  void Start(const std::vector<std::string>& lines) {
    // The lines must be written down and the service running before Initialize, which connects to
    // it.
    console_test::StartScriptedService(m_service, lines);
    m_windows.document.m_pTapi = &m_tapi;
    ASSERT_EQ(m_tapi.Initialize(), 0);
  }

  static void SetOption(const char* name, const char* value) {
    ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, name, value));
  }

  // As the document opens them while it is made: before the main frame exists.
  int OpenLines(std::string* operatorTel) {
    SetMainFrame(nullptr);
    const int result = m_tapi.OpenLines(operatorTel);
    // Put back before any events are dispatched, because the callback drops them while there is no
    // main frame.
    SetMainFrame(&m_windows.frame);
    return result;
  }

  // What the provider saw, one entry a line.
  static std::vector<std::string> ProviderLog() {
    std::vector<std::string> entries;
    // If there is no log yet the stream fails at once and the list comes back empty.
    std::ifstream in(testing_support::TempRoot() / "scripted-lines.log");
    for (std::string line; std::getline(in, line);) entries.push_back(line);
    return entries;
  }
  static std::vector<std::string> ProviderLog(const std::string& prefix) {
    std::vector<std::string> entries;
    for (const std::string& entry : ProviderLog())
      if (entry.rfind(prefix, 0) == 0) entries.push_back(entry);
    return entries;
  }

  bool DispatchUntil(const std::function<bool()>& done) {
    return console_test::DispatchUntil(m_tapi, done);
  }

  testing_support::ServiceProcess m_service;
  ConsoleWindows m_windows;
  CTAPILine m_tapi{&m_windows.document, m_windows.ui};
};

TEST_F(TapiSessionTest, OnlyKestrelLinesOpenAndOnlyOpenLinesAreCounted) {
  SetOption("Operator Tel", "a201");
  SetOption("Blk Calls To", "b701");
  // The option above is read when the session is constructed, and the fixture did that before this
  // body ran, so the member is set by hand. Operator Tel needs no such step, as OpenLines reads
  // it.
  m_tapi.m_strBlkCallsTo = "b701";
  win::DebugCapture capture;
  Start({"Other Provider|Modem|1|9|0|",  // before the first KESTREL line
         std::string(kKestrel) + "|VRX Line 201 |1| A201 |2|",
         "Other Provider|Fax|1|8|0|",  // after it: inside the range
         std::string(kKestrel) + "|VRX Line 202|1|202|1|open-fails",
         std::string(kKestrel) + "|VRX Line 701|1|B701|4|", "|No Provider Text|1|7|2|"});
  std::string operatorTel;
  ASSERT_EQ(OpenLines(&operatorTel), 0);

  EXPECT_EQ(m_tapi.GetFirstLineIndex(), 1);
  EXPECT_EQ(m_tapi.GetLineEnd(), 6);
  EXPECT_FALSE(m_tapi.IsValidLine(0));
  EXPECT_TRUE(m_tapi.IsValidLine(2));
  EXPECT_EQ(m_tapi.GetOperatorLineIndex(), 1) << "Operator Tel compares without regard to case";
  EXPECT_EQ(operatorTel, "A201");
  EXPECT_EQ(m_tapi.m_nBlkLine, 4);
  EXPECT_EQ(m_tapi.m_nLinesInService, 2)
      << "the open lines 1 and 4, not the foreign or failed ones";
  EXPECT_TRUE(m_windows.ui.m_shown.empty()) << "no chooser while the operator line is known";

  struct Expected {
    bool open;
    DWORD lamp;
    const char* name;
    const char* address;
    BYTE type;
  };
  const Expected expected[] = {
      {false, LINECALLSTATE_IDLE, "", "", 0},
      {true, LINECALLSTATE_IDLE, "VRX Line 201", "A201", 2},
      {false, LINECALLSTATE_IDLE, "", "", 0},
      {false, LINE_LAMP_OUT_OF_SERVICE, "VRX Line 202", "202", 1},
      {true, LINECALLSTATE_IDLE, "VRX Line 701", "B701", 4},
      {false, LINECALLSTATE_IDLE, "", "", 0},
  };
  for (int line = 0; line < 6; ++line) {
    SCOPED_TRACE(line);
    const LINERECORD& record = m_tapi.m_pLines[static_cast<std::size_t>(line)];
    EXPECT_EQ(record.hLine != 0, expected[line].open);
    EXPECT_EQ(record.dwLampState, expected[line].lamp);
    EXPECT_EQ(record.strLineName, expected[line].name);
    EXPECT_EQ(record.strAddress, expected[line].address);
    EXPECT_EQ(record.devType, expected[line].type);
    // Lines that were not opened have their call list and transfer queue too, so code that walks
    // the records can use both without asking.
    ASSERT_NE(record.pCallList, nullptr);
    ASSERT_NE(record.pXferQueue, nullptr);
  }
  EXPECT_EQ(ProviderLog("open"), (std::vector<std::string>{"open 1", "open 3", "open 4"}))
      << "lines of other providers are never opened";
  EXPECT_TRUE(capture.Contains("[0:Skip] provider \"Other Provider\" is not KESTREL"));
  EXPECT_TRUE(capture.Contains("lineOpen returned LINEERR_RESOURCEUNAVAIL"));
  EXPECT_TRUE(capture.Contains("[3:Fail] LineName = VRX Line 202, Address = 202"));
  EXPECT_TRUE(capture.Contains("[1:Succ] LineName = VRX Line 201, Address = A201"));
}

TEST_F(TapiSessionTest, StructuresThatGrowBetweenReadsAreReadAgain) {
  win::DebugCapture capture;
  Start({std::string(kKestrel) + "|Grows|1|201|2|caps-grow",
         std::string(kKestrel) + "|Too Small|1|202|2|caps-too-small",
         std::string(kKestrel) + "|Endless|1|203|2|caps-endless"});
  SetOption("Operator Tel", "201");
  std::string operatorTel;
  ASSERT_EQ(OpenLines(&operatorTel), 0);

  const std::vector<std::string> devCaps = ProviderLog("devcaps");
  // Picks the sizes offered for one device, in order, from log entries whose first three words are
  // the call, the device and the size.
  const auto reads = [&](const char* device) {
    std::vector<std::string> sizes;
    for (const std::string& entry : devCaps) {
      std::istringstream words(entry);
      std::string word, dev, size;
      words >> word >> dev >> size;
      if (dev == device) sizes.push_back(size);
    }
    return sizes;
  };
  // The first read offers 1276 bytes. Each answer asks for 400 more, so the reads go on with 1676
  // and 2076, which is enough.
  EXPECT_EQ(reads("0"), (std::vector<std::string>{"1276", "1676", "2076"}))
      << "read again at each size asked";
  // Here the call fails without naming a size, so the session adds a fixed 100: 1276 becomes 1376.
  EXPECT_EQ(reads("1"), (std::vector<std::string>{"1276", "1376"})) << "too small: 100 bytes more";
  EXPECT_EQ(reads("2").size(), 8u) << "a structure that never stops growing is given up";
  EXPECT_TRUE(capture.Contains("lineGetDevCaps: the structure still grew after 8 reads"));
  EXPECT_TRUE(capture.Contains("lineGetDevCaps returned LINEERR_STRUCTURETOOSMALL"));

  EXPECT_EQ(m_tapi.m_pLines[0].strLineName, "Grows");
  EXPECT_EQ(m_tapi.m_pLines[0].strAddress, "201") << "the address caps grew the same way";
  EXPECT_EQ(m_tapi.m_pLines[1].strAddress, "202");
  // The line that was given up is never opened, has no handle and is not counted.
  EXPECT_EQ(m_tapi.m_pLines[2].hLine, 0u);
  EXPECT_EQ(ProviderLog("open"), (std::vector<std::string>{"open 0", "open 1"}));
  EXPECT_EQ(m_tapi.m_nLinesInService, 2);
}

TEST_F(TapiSessionTest, TheChooserPicksTheOperatorLineWhenOperatorTelMatchesNone) {
  SetOption("Operator Tel", "999");
  m_windows.ui.m_chooserAnswer = IDOK;
  m_windows.ui.m_chooserLine = 2;
  Start({"Other Provider|Modem|1|9|0|", std::string(kKestrel) + "|VRX Line 201|1|201|2|",
         std::string(kKestrel) + "|VRX Line 202|1|202|2|"});
  std::string operatorTel;
  ASSERT_EQ(OpenLines(&operatorTel), 0);
  EXPECT_EQ(m_windows.ui.m_shown, std::vector<std::string>{"chooser"});
  EXPECT_EQ(m_tapi.GetOperatorLineIndex(), 2);
  EXPECT_EQ(operatorTel, "202");
  // The choice replaces the 999 in the registry, so the next start finds the line without asking.
  EXPECT_EQ(ReadOptionString("Operator Tel"), "202");
}

TEST_F(TapiSessionTest, ACancelledChooserLeavesNoOperatorLine) {
  win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "On Answer",
                     0);  // the key, no Operator Tel
  Start({std::string(kKestrel) + "|VRX Line 201|1|201|2|"});
  // The text shows that a cancelled chooser leaves the caller's string alone. OpenLines still
  // returns 0: a session without an operator line is allowed.
  std::string operatorTel = "kept";
  ASSERT_EQ(OpenLines(&operatorTel), 0);
  EXPECT_EQ(m_windows.ui.m_shown, std::vector<std::string>{"chooser"});
  EXPECT_FALSE(m_tapi.IsValidLine(m_tapi.GetOperatorLineIndex()));
  EXPECT_EQ(operatorTel, "kept");
  EXPECT_EQ(ReadOptionString("Operator Tel"), "");
}

TEST_F(TapiSessionTest, WithoutAStationOpenLinesFails) {
  win::DebugCapture capture;
  // None of the three can be the operator's: a station of another provider, a trunk, and a station
  // with two addresses. The chooser is not shown, as it would have nothing to offer.
  Start({"Other Provider|Modem|1|9|2|", std::string(kKestrel) + "|VRX Line 701|1|701|4|",
         std::string(kKestrel) + "|Two Addresses|2|702|2|"});
  std::string operatorTel;
  EXPECT_EQ(OpenLines(&operatorTel), -2)
      << "trunks only: the station on two addresses has no address";
  EXPECT_TRUE(capture.Contains("[Operator] no station detected"));
  EXPECT_TRUE(m_windows.ui.m_shown.empty());
}

TEST_F(TapiSessionTest, TheServiceGoingAwayClosesEveryLine) {
  SetOption("Operator Tel", "202");
  Start({std::string(kKestrel) + "|VRX Line 201|1|201|2|",
         std::string(kKestrel) + "|VRX Line 202|1|202|2|",
         std::string(kKestrel) + "|VRX Line 203|1|203|2|"});
  std::string operatorTel;
  ASSERT_EQ(OpenLines(&operatorTel), 0);
  ASSERT_GE(m_tapi.GetEventDescriptor(), 0);
  // Stopped in the middle of the test with the lines open; TearDown then finds it no longer
  // running and leaves it alone.
  EXPECT_EQ(m_service.Stop(), 0);

  const auto closed = [&] {
    return m_tapi.m_pLines[0].hLine == 0 && m_tapi.m_pLines[2].hLine == 0 &&
           !m_windows.ui.m_shown.empty();
  };
  ASSERT_TRUE(DispatchUntil(closed));
  EXPECT_EQ(m_windows.ui.m_shown, std::vector<std::string>{"box 10136"})
      << "the operator's line, once";
  const auto& posted = m_windows.frame.m_posted;
  EXPECT_EQ(std::count(posted.begin(), posted.end(), Message{WMUSER_START_HELPER, 1, 0}), 1);
  EXPECT_EQ(std::count(posted.begin(), posted.end(), Message{WMUSER_CALL_STATE, 0, 0}), 1);
  EXPECT_EQ(std::count(posted.begin(), posted.end(), Message{WMUSER_CALL_STATE, 0, 2}), 1);
  EXPECT_EQ(m_tapi.m_pLines[0].dwLampState, LINE_LAMP_CLOSED);
  EXPECT_EQ(m_tapi.m_nLinesInService, 1) << "only the operator's line is still counted";
}

}  // namespace
