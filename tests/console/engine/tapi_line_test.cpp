// The TAPI session's own logic, without a telephony service: its options, the callback's
// guards, line closes, error names and the buffers of the growth rule.
#include <gtest/gtest.h>

#include "console/helpers.h"
#include "console/messages.h"
#include "console/tapi_line.h"
#include "testing/recording_windows.h"
#include "win/debug.h"
#include "win/registry.h"

namespace {

using console_test::ConsoleWindows;
using console_test::Message;

// The values are written before the session is constructed, since the constructor reads them into
// members. Blanks around a number are trimmed: " 3001 " becomes "3001".
TEST(TapiLine, OptionsAreReadAtConstruction) {
  const std::string option = ORLEN_OPTION_KEY;
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, option, "Forward Tel", " 3001 "));
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, option, "DID Redirect", "3002"));
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, option, "Blk Calls To", "3003"));
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, option, "Info Help", 1));
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, option, "On Answer", 2));
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, option, "Real Time Update", 1));
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, option, "Blk Calls Auto Drop", 1));
  // The phone book and held call options lie in subkeys of the desk key, not in the option key
  // used above.
  const std::string desk = ORLEN_DESK_KEY;
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, desk + "\\PBook", "External", 1));
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, desk + "\\PBook", "CLI", 1));
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, desk + "\\Held", "Park", 1));

  ConsoleWindows windows;
  CTAPILine tapi(&windows.document, windows.ui);
  EXPECT_EQ(tapi.m_strForwardTel, "3001");
  EXPECT_EQ(tapi.m_strDIDRedirect, "3002");
  EXPECT_EQ(tapi.m_strBlkCallsTo, "3003");
  EXPECT_EQ(tapi.m_bInfoHelp, 1u);
  EXPECT_EQ(tapi.m_nOnAnswer, 2u);
  EXPECT_EQ(tapi.m_bRealTimeUpdate, 1u);
  EXPECT_EQ(tapi.m_bBlkAutoDrop, 1u);
  // Its value is not written above, so this shows the default of an absent option.
  EXPECT_EQ(tapi.m_bPBookInternal, 0u);
  EXPECT_EQ(tapi.m_bPBookExternal, 1u);
  EXPECT_EQ(tapi.m_bPBookCLI, 1u);
  EXPECT_EQ(tapi.m_bHeldPark, 1u);
  EXPECT_EQ(tapi.m_Calls.size(), std::size_t{KTR_MAX_CALLS});
  EXPECT_EQ(tapi.m_bAvailable, 1u);
  EXPECT_EQ(tapi.CurrentFlag, -1);
  // A new session has -1 here. After OpenLines, "no operator" is any index that IsValidLine
  // refuses, so test with that rather than compare with -1.
  EXPECT_EQ(tapi.GetOperatorLineIndex(), -1);
  EXPECT_EQ(tapi.OpenLines(nullptr), -1) << "no TAPI instance yet";
}

TEST(TapiLine, CallbackGuardsDropEventsWithATrace) {
  struct Case {
    const char* prefix;
    void (*breakIt)(ConsoleWindows&);
  };
  // The callback gets from the main frame to the session by way of the window, the active view and
  // the view's document. Each case breaks one link; a view without a document and a document
  // without a session give the same trace.
  const Case cases[] = {
      {"[pFrame == NULL]", [](ConsoleWindows&) { SetMainFrame(nullptr); }},
      {"[!GetSafeHwnd()]", [](ConsoleWindows& w) { w.frame.m_bHasWindow = FALSE; }},
      {"[!GetActiveView()]", [](ConsoleWindows& w) { w.frame.m_pActiveView = nullptr; }},
      {"[!pDoc()]", [](ConsoleWindows& w) { w.view.m_pDocument = nullptr; }},
      {"[!pDoc()]", [](ConsoleWindows& w) { w.document.m_pTapi = nullptr; }},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so that the link broken by one case, the main frame included, is
    // whole again for the next.
    ConsoleWindows windows;
    CTAPILine tapi(&windows.document, windows.ui);
    windows.document.m_pTapi = &tapi;
    // One open line with handle 7, so that a LINE_CLOSE that got past the guards would have a
    // record to change.
    tapi.m_nFirstLine = 0;
    tapi.m_nLineEnd = 1;
    tapi.m_pLines.resize(1);
    tapi.m_pLines[0].hLine = 7;
    tapi.m_nLinesInService = 1;
    c.breakIt(windows);
    win::DebugCapture capture;
    CTAPILine::LineCallback(7, LINE_CLOSE, 1, 0, 0, 0);
    // LINE_CLOSE has a trace text of its own; LINE_CREATE stands here for the other messages,
    // which share one.
    CTAPILine::LineCallback(7, LINE_CREATE, 1, 0, 0, 0);
    SCOPED_TRACE(c.prefix);
    EXPECT_TRUE(capture.Contains(std::string(c.prefix) + " LINE_CLOSE ignored"));
    EXPECT_TRUE(capture.Contains(std::string(c.prefix) + " line messages ignored"));
    EXPECT_EQ(tapi.m_pLines[0].hLine, 7u) << "the close was not handled";
    EXPECT_TRUE(windows.ui.m_shown.empty());
  }
}

// Lines 1 to 3 of five are open with handles 11 to 13; lines 0 and 4 belong to another
// provider and were never opened.
class LineCloseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_windows.document.m_pTapi = &m_tapi;
    m_tapi.m_nFirstLine = 1;
    m_tapi.m_nLineEnd = 5;
    m_tapi.m_pLines.resize(5);
    for (int line = 1; line <= 3; ++line) {
      LINERECORD& record = m_tapi.m_pLines[static_cast<std::size_t>(line)];
      // Handles differ from the indexes, so code that mixed up the two would miss its line.
      record.hLine = static_cast<HLINE>(10 + line);
      record.strAddress = std::to_string(200 + line);
      record.pCallList = std::make_unique<CLineCallList>();
      // A connected call in each list lets the tests see that closing a line empties it.
      record.pCallList->UpdateCall(5, LINECALLSTATE_CONNECTED, 1);
    }
    m_tapi.m_nLinesInService = 3;
    m_tapi.m_nOperatorLine = 5;  // none chosen
  }
  // The callback is static and is given no session; it finds m_tapi through the main frame and the
  // document's m_pTapi, which SetUp fills in.
  void Close(HLINE hLine) { CTAPILine::LineCallback(hLine, LINE_CLOSE, 1, 0, 0, 0); }
  const std::vector<Message>& Posted() const { return m_windows.frame.m_posted; }

  ConsoleWindows m_windows;
  CTAPILine m_tapi{&m_windows.document, m_windows.ui};
};

TEST_F(LineCloseTest, EachOpenLineCountsDownOnceAndTheLastAsksForARestart) {
  Close(0);   // no handle: not the never-opened line 4
  Close(99);  // no line of ours
  // An open line, but not a close: the count and the posted messages stay as they were.
  CTAPILine::LineCallback(11, LINE_DEVSPECIFIC, 1, 0, 0, 0);
  EXPECT_TRUE(Posted().empty());
  EXPECT_EQ(m_tapi.m_nLinesInService, 3);

  win::DebugCapture capture;
  Close(11);
  const LINERECORD& first = m_tapi.m_pLines[1];
  EXPECT_EQ(first.hLine, 0u);
  EXPECT_EQ(first.dwLampState, LINE_LAMP_CLOSED);
  EXPECT_EQ(first.strAddress, "201") << "the line keeps its identity";
  EXPECT_TRUE(first.pCallList->IsEmpty());
  EXPECT_EQ(m_tapi.m_nLinesInService, 2);
  EXPECT_TRUE(capture.Contains("[Line State Alert] 201 - lineClose failed, but line unavail"));
  // The first close set the handle to zero, so 11 no longer matches a line and the count cannot
  // drop twice.
  Close(11);  // a second close of the same line changes nothing
  EXPECT_EQ(m_tapi.m_nLinesInService, 2);
  Close(12);
  EXPECT_TRUE(m_windows.ui.m_shown.empty());
  Close(13);
  EXPECT_EQ(m_tapi.m_nLinesInService, 0);
  EXPECT_EQ(m_windows.ui.m_shown, std::vector<std::string>{"box 10137"});
  // The order counts: one call state message for each closed line, with its index last, and the
  // restart request only after the third.
  const std::vector<Message> expected = {{WMUSER_CALL_STATE, 0, 1},
                                         {WMUSER_CALL_STATE, 0, 2},
                                         {WMUSER_CALL_STATE, 0, 3},
                                         {WMUSER_START_HELPER, 1, 0}};
  EXPECT_EQ(Posted(), expected);
}

TEST_F(LineCloseTest, TheOperatorLineClosingAsksForARestartAtOnce) {
  m_tapi.m_nOperatorLine = 2;
  Close(12);
  EXPECT_EQ(m_windows.ui.m_shown, std::vector<std::string>{"box 10136"});
  EXPECT_EQ(Posted(), (std::vector<Message>{{WMUSER_START_HELPER, 1, 0}}));
  EXPECT_EQ(m_tapi.m_pLines[2].hLine, 12u) << "the operator's record is left as it is";
  EXPECT_EQ(m_tapi.m_nLinesInService, 3);
}

TEST(TapiLine, ErrorNamesInTheTrace) {
  struct Case {
    LONG result;
    const char* name;
  };
  // KTR_REPLY_TIMEOUT is the program's own code, yet is traced in the style of the TAPI names.
  // Zero and codes without a name, such as 17, give "Unknown Error".
  const Case cases[] = {
      {LINEERR_BADDEVICEID, "LINEERR_BADDEVICEID"},
      {LINEERR_STRUCTURETOOSMALL, "LINEERR_STRUCTURETOOSMALL"},
      {LINEERR_ADDRESSBLOCKED, "LINEERR_ADDRESSBLOCKED"},
      {LINEERR_REINIT, "LINEERR_REINIT"},
      {LINEERR_INUSE, "LINEERR_INUSE"},
      {KTR_REPLY_TIMEOUT, "LINEERR_REPLYTIMEOUT"},
      {0, "Unknown Error"},
      {17, "Unknown Error"},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so that a name traced in an earlier pass cannot satisfy this
    // one.
    win::DebugCapture capture;
    CTAPILine::ReportLineError("lineOpen", c.result);
    EXPECT_TRUE(capture.Contains(std::string("lineOpen returned ") + c.name)) << c.result;
  }
}

TEST(TapiLine, GrowthBuffers) {
  // TAPI's variable-size structures begin with three DWORDs: total size, needed size and used
  // size. The buffer fills in the first itself, as the service reads it to learn how much room
  // there is.
  CTapiBuffer buffer(64);
  EXPECT_EQ(buffer.As<DWORD>()[0], 64u);
  buffer.As<DWORD>()[2] = 64;  // the service filled it all
  buffer.As<BYTE>()[40] = 'x';
  // Four bytes are asked for, but the text ends at the first zero byte, after the "x".
  EXPECT_EQ(buffer.Text(40, 4), "x");
  // 60 + 8 is 68, past the 64 bytes in use.
  EXPECT_EQ(buffer.Text(60, 8), "") << "a pair past the filled part";
  // In 32 bits 0xFFFFFFF0 + 0x20 wraps to 0x10, which would pass a check of the sum alone.
  EXPECT_EQ(buffer.Text(0xFFFFFFF0u, 0x20), "") << "a pair that wraps";
  ASSERT_TRUE(CTAPILine::ResizeTapiStruct(buffer, 32, "lineGetDevCaps"));
  EXPECT_EQ(buffer.Size(), 64u) << "a block large enough is kept";
  EXPECT_EQ(buffer.As<DWORD>()[0], 64u);
  EXPECT_EQ(buffer.As<BYTE>()[40], 0) << "and zeroed";
  // 2000 is more than the 64 bytes held, so the block is replaced and its total size written
  // again.
  ASSERT_TRUE(CTAPILine::ResizeTapiStruct(buffer, 2000, "lineGetDevCaps"));
  EXPECT_EQ(buffer.As<DWORD>()[0], 2000u);
  win::DebugCapture capture;
  // A needed size of almost 4 GB is refused with a trace that names the call, and the caller keeps
  // a usable buffer.
  EXPECT_FALSE(CTAPILine::ResizeTapiStruct(buffer, 0xFFFFFFF0u, "lineGetAddressCaps"));
  EXPECT_TRUE(capture.Contains("lineGetAddressCaps"));
  EXPECT_EQ(buffer.Size(), 2000u) << "the old block stays";
}

}  // namespace
