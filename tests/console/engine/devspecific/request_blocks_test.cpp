// The request blocks Console sends for each letter, byte for byte, and the requests it refuses
// to build.
#include <functional>

#include "console/helpers.h"
#include "devspecific_fixture.h"
#include "win/protect.h"
#include "win/registry.h"

namespace devspecific_test {
namespace {

using namespace std::string_literals;

// One row of the letter table: a request to run on m_tapi and the blocks it must send, in order.
// Most rows expect the operator's line, so line defaults to kOperator and is named only where a
// request goes out on another line.
struct BlockCase {
  const char* name;
  std::function<void(CTAPILine&)> request;
  std::vector<std::string> blocks;
  HLINE line = kOperator;
};

// The closing NUL of a block as a string of its own. Converting the literal "\0" to std::string
// would stop at the NUL and give an empty string, so the length is passed explicitly.
const std::string Z(1, '\0');

// The five key-program blocks joined in page order. The page is a raw byte from 0 to 4, not a
// digit, so page 0 puts a NUL in the middle: "VRXa", 0x00, "201", NUL, nine bytes. The s suffix
// makes + append the byte; on a plain literal it would move the pointer.
std::string Pages() {
  std::string all;
  for (char page = 0; page < 5; ++page) all += "VRXa"s + page + "201" + Z;
  return all;
}

// Runs one table row after another on the same m_tapi. The login flag is set first because a
// request that needs the login would otherwise send its own X block before the expected one.
TEST_F(DevSpecificTest, EveryLetterSendsItsBlockOnItsLine) {
  m_tapi.m_bLoggedIn = 1;
  m_tapi.m_Calls[5].strNumber = "305";
  // The z rows show the field layout. A single station takes four characters after "VRXz2": 5 is
  // filled up to "5eee" and 20345 is cut to "2034". A message to all has no station field but five
  // NULs at the end, so "hi" makes twelve bytes either way. P and the single C block carry no
  // closing NUL, while the C blocks sent for the whole list do.
  const std::vector<BlockCase> cases = {
      {"K station speed dials",
       [](CTAPILine& t) { t.ReqDevSpecificStationSpeedDial(); },
       {"VRXK201" + Z}},
      {"Y station information",
       [](CTAPILine& t) { t.ReqDevSpecificStationInfo(-1, "202"); },
       {"VRXY202" + Z},
       kStation},
      {"s system speed dials",
       [](CTAPILine& t) { t.ReqDevSpecificSystemSpeedDial(); },
       {"VRXs201" + Z}},
      {"D DID table", [](CTAPILine& t) { t.ReqDevSpecificDID(); }, {"VRXD201" + Z}},
      {"E CLI table", [](CTAPILine& t) { t.ReqDevSpecificCLI(); }, {"VRXE201" + Z}},
      {"G1 group list", [](CTAPILine& t) { t.ReqDevSpecificStationGroupList(); }, {"VRXG1201" + Z}},
      {"G2 one group",
       [](CTAPILine& t) { t.ReqDevSpecificStationGroupInfo("12"); },
       {"VRXG212" + Z}},
      {"G0 every group",
       [](CTAPILine& t) { t.ReqDevSpecificStationGroupInfo(""); },
       {"VRXG0201" + Z}},
      {"y IM register", [](CTAPILine& t) { t.ReqDevSpecificIMLogin('0'); }, {"VRXy0201" + Z}},
      {"z IM to station 5",
       [](CTAPILine& t) { t.ReqDevSpecificIMSend(5, "hi"); },
       {"VRXz25eeehi" + Z}},
      {"z IM to station 20345",
       [](CTAPILine& t) { t.ReqDevSpecificIMSend(20345, "hi"); },
       {"VRXz22034hi" + Z}},
      {"z IM to all",
       [](CTAPILine& t) { t.ReqDevSpecificIMSend(0, "hi"); },
       {"VRXz1hi" + Z + Z + Z + Z + Z}},
      {"P page", [](CTAPILine& t) { t.ReqDevSpecificPage(3); }, {"VRXP\x03"s}},
      {"r voice-mail transfer",
       [](CTAPILine& t) { t.ReqDevSpecificVMTransfer("501"); },
       {"VRXr501" + Z}},
      {"N recording on own line",
       [](CTAPILine& t) { t.ReqDevSpecificCallRecordingWithVM(""); },
       {"VRXN1201" + Z}},
      {"N stop recording of 202",
       [](CTAPILine& t) {
         // State set inside a row stays for the rows after it, so this row must follow the one
         // that expects N1. With the recording flag set the digit becomes 0.
         t.m_nRecording = 1;
         t.ReqDevSpecificCallRecordingWithVM("202");
       },
       {"VRXN0202" + Z},
       kStation},
      {"I announcement",
       [](CTAPILine& t) {
         // Selects the call prepared above as m_Calls[5], whose number 305 ends up in the block.
         t.CurrentFlag = 5;
         t.ReqDevSpecificOHVA();
       },
       {"VRXI305" + Z}},
      {"M own message waiting",
       [](CTAPILine& t) { t.ReqDevSpecificClearMessageWaiting(""); },
       {"VRXM201" + Z}},
      {"C one call-back", [](CTAPILine& t) { t.ReqDevSpecificClearCallback("202"); }, {"VRXC202"}},
      {"C every call-back",
       [](CTAPILine& t) {
         // An empty argument walks the stored call-backs: two entries give two blocks, one per
         // number, in list order.
         t.m_nCallbackCount = 2;
         t.m_strCallback[0] = "202";
         t.m_strCallback[1] = "203";
         t.ReqDevSpecificClearCallback("");
       },
       {"VRXC202" + Z, "VRXC203" + Z}},
      {"W ring plan", [](CTAPILine& t) { t.ReqDevSpecificRingPlan('2'); }, {"VRXW2201" + Z}},
      {"U play own voice mail", [](CTAPILine& t) { t.ReqDevSpecificPlayVM(); }, {"VRXU201" + Z}},
      {"O leave voice mail", [](CTAPILine& t) { t.ReqDevSpecificLeaveVM("501"); }, {"VRXO501" + Z}},
      {"f park mode", [](CTAPILine& t) { t.ReqDevSpecificParkMode('1'); }, {"VRXf1" + Z}},
      {"g register", [](CTAPILine& t) { t.RegisterApp('1'); }, {"VRXg1" + Z}},
      {"R operator's calls",
       [](CTAPILine& t) { t.ReqDevSpecificDeallocateCalls(1, '0', 0); },
       {"VRXR0" + Z}},
      {"R disconnected calls of 203",
       [](CTAPILine& t) { t.ReqDevSpecificDeallocateCalls(2, '1', 2); },
       {"VRXR1" + Z},
       kOther},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fake().requests.clear();
    // Refused at once: only the block itself goes out.
    Fake().results.assign(8, LINEERR_OPERATIONFAILED);
    c.request(m_tapi);
    // Comparing whole vectors checks the number and order of blocks as well as their bytes. It
    // also keeps the line check below from passing on an empty list, since each row expects at
    // least one block.
    EXPECT_EQ(Sent(), c.blocks);
    for (const auto& request : Fake().requests) EXPECT_EQ(request.hLine, c.line);
  }
}

TEST_F(DevSpecificTest, KeyProgrammingAsksForEveryPageAndGoesOnAfterAFailedOne) {
  m_tapi.m_bLoggedIn = 1;
  // One result per page; the third is refused. The log counts pages from 0 and so names it (2),
  // and the call still returns 0 because other pages were read.
  Fake().results = {0, 0, LINEERR_OPERATIONFAILED, 0, 0};
  SetStatus(kOperator, fake_tapi::DevSpecific(KDF_FLAG_KEYPROG));
  EXPECT_EQ(m_tapi.ReqDevSpecificKeyProgram(), 0);
  // The blocks are joined before comparing, so this checks the bytes in order, including those of
  // the two pages asked for after the refused one.
  std::string all;
  for (const std::string& block : Sent()) all += block;
  EXPECT_EQ(all, Pages());
  EXPECT_TRUE(
      m_log.Contains("[CTAPILine::ReqDevSpecificKeyProgram] failed to read key program (2)"));

  Fake().requests.clear();
  Fake().results.assign(5, LINEERR_OPERATIONFAILED);
  EXPECT_EQ(m_tapi.ReqDevSpecificKeyProgram(), 1) << "no page read";
}

TEST_F(DevSpecificTest, TheLoginSendsThePasscodeAndLogsOnlyTheLetter) {
  // The login reads the passcode from the registry, where it is kept in protected form, so the
  // test has to store it the same way.
  ASSERT_TRUE(win::RegWriteBinary(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Stn Password",
                                  win::ProtectSecret("8642")));
  // The login's result is taken from the line's device-specific status, not just from the accepted
  // request. With KDF_FLAG_LOGIN set it succeeds; the next test leaves the flag out and gets 1.
  SetStatus(kOperator, fake_tapi::DevSpecific(KDF_FLAG_LOGIN));
  EXPECT_EQ(m_tapi.ReqDevSpecificLogin(), 0);
  EXPECT_EQ(Sent(), std::vector<std::string>{"VRXX8642" + Z});
  EXPECT_EQ(m_tapi.m_bLoggedIn, 1u);
  // The size covers the whole block, four letters, four digits and the NUL, while the text stops
  // after the letter.
  EXPECT_TRUE(m_log.Contains("[Device Specific Parameter] VRXX, size = 9"));
  EXPECT_FALSE(m_log.Contains("8642"));
  EXPECT_EQ(m_windows.ui.m_shown, std::vector<std::string>{});
}

TEST_F(DevSpecificTest, AShortPasscodeAsksForOneAndACancelSendsNothing) {
  // Three characters are too few, so the passcode dialog opens before anything is sent.
  ASSERT_TRUE(win::RegWriteBinary(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Stn Password",
                                  win::ProtectSecret("864")));
  EXPECT_EQ(m_tapi.ReqDevSpecificLogin(), 1);
  EXPECT_EQ(m_windows.ui.m_shown, (std::vector<std::string>{"passcode", "box 10033"}));
  EXPECT_TRUE(Fake().requests.empty());

  // Confirmed: the dialog stored a passcode of four characters; the exchange refuses it and
  // the warning follows when "Cofra Feature" is set.
  m_windows.ui.m_shown.clear();
  m_windows.ui.m_passwordAnswer = true;
  // Runs while the dialog is open and stores the new passcode. The login must read the registry
  // again afterwards, or 1357 could not appear in the block.
  m_windows.ui.m_onPassword = [] {
    win::RegWriteBinary(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Stn Password",
                        win::ProtectSecret("1357"));
  };
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_SYSTEM_KEY, "Cofra Feature", 1));
  SetStatus(kOperator, fake_tapi::DevSpecific(0));
  EXPECT_EQ(m_tapi.ReqDevSpecificLogin(), 1);
  EXPECT_EQ(Sent(), std::vector<std::string>{"VRXX1357" + Z});
  EXPECT_EQ(m_windows.ui.m_shown, (std::vector<std::string>{"passcode", "warning 10116"}));
  EXPECT_EQ(m_tapi.m_bLoggedIn, 0u);

  // A failed login stops the requests that need it.
  Fake().requests.clear();
  // The request tries the login itself because m_bLoggedIn is 0. When that fails it returns an
  // empty string, and no Y block follows the X block.
  EXPECT_EQ(m_tapi.ReqDevSpecificStationInfo(1, ""), "");
  EXPECT_EQ(Sent(), std::vector<std::string>{"VRXX1357" + Z});
  EXPECT_TRUE(m_log.Contains("[CTAPILine::ReqDevSpecificStationInfo] confira login failed"));
}

TEST_F(DevSpecificTest, TextsLongerThanTheirFieldAreNotSent) {
  // One text too long for both r and O. The other rows use lengths of their own, because the
  // fields differ in size.
  const std::string nine = "123456789";
  const std::vector<std::pair<const char*, std::function<LONG()>>> cases = {
      {"r", [&] { return m_tapi.ReqDevSpecificVMTransfer(nine); }},
      {"O", [&] { return m_tapi.ReqDevSpecificLeaveVM(nine); }},
      {"M", [&] { return m_tapi.ReqDevSpecificClearMessageWaiting(std::string(19, '5')); }},
      {"G2", [&] { return static_cast<LONG>(m_tapi.ReqDevSpecificStationGroupInfo("12345678")); }},
      {"z",
       [&] { return static_cast<LONG>(m_tapi.ReqDevSpecificIMSend(202, std::string(278, 'x'))); }},
  };
  for (const auto& [name, request] : cases) {
    SCOPED_TRACE(name);
    // The requests fail with different values, so only a result other than 0 is required.
    EXPECT_NE(request(), 0);
  }
  EXPECT_TRUE(Fake().requests.empty());
  EXPECT_EQ(m_windows.ui.m_shown, std::vector<std::string>{"box 10113"}) << "the IM text";

  // The longest text that fits goes out whole.
  Fake().results = {LINEERR_OPERATIONFAILED};
  m_tapi.ReqDevSpecificIMSend(202, std::string(277, 'x'));
  ASSERT_EQ(Fake().requests.size(), 1u);
  // 277 characters fill the text field: 5 for "VRXz2", 4 for the station, 277 for the text and 1
  // for the NUL make 287. One character more is refused above.
  EXPECT_EQ(Fake().requests[0].block.size(), 287u);
}

TEST_F(DevSpecificTest, OnlyTheRequestBeingWaitedOnTakesAReply) {
  m_tapi.HandleLineReply(42, 0);
  EXPECT_TRUE(m_log.Contains("[HandleLineReply] Unknown line reply"));
  // Requests that were refused or finished at once never wait.
  Fake().results = {LINEERR_RESOURCEUNAVAIL};
  EXPECT_EQ(m_tapi.ReqDevSpecificPage(1), LINEERR_RESOURCEUNAVAIL);
  EXPECT_TRUE(m_log.Contains("lineDevSpecific returned LINEERR_RESOURCEUNAVAIL"));
  EXPECT_EQ(m_tapi.ReqDevSpecificPage(1), 0);
  // A line handle of 0 is turned down with -1, which differs from the TAPI error passed through
  // above.
  EXPECT_EQ(m_tapi.SendDevSpecific(0, 0, reinterpret_cast<const BYTE*>("P1"), 2, 5), -1)
      << "no line";
}

TEST_F(DevSpecificTest, ATimeOutSendsTheCancelAndKeepsItsOwnResult) {
  // The cancel's own request id must not become the waiting request's result.
  Fake().results = {31};
  // Waits for request 30 until the time runs out. The cancel gets id 31, yet both the return value
  // and m_nPendingRequest must hold the time-out code.
  EXPECT_EQ(m_tapi.WaitForLineReply(30, 1, kStation), KTR_REPLY_TIMEOUT);
  EXPECT_EQ(m_tapi.m_nPendingRequest, KTR_REPLY_TIMEOUT);
  EXPECT_EQ(m_tapi.m_bReplyArrived, 1u);
  EXPECT_EQ(Sent(), std::vector<std::string>{"VRX0" + Z});
  EXPECT_EQ(Fake().requests[0].hLine, kStation) << "on the line the request went on";
  EXPECT_TRUE(m_log.Contains("[HandleLineReply] line reply time out"));
  // Once the wait is over, id 30 matches nothing, so its reply is logged and dropped.
  m_tapi.HandleLineReply(30, 0);
  EXPECT_TRUE(m_log.Contains("[HandleLineReply] Unknown line reply")) << "the late reply";
}

TEST_F(DevSpecificTest, OnceCallsAreHandledAWaitTurnsTheWindowsAndHoldsTheOperatorOnce) {
  console_test::RecordingUi& ui = m_windows.ui;
  int turns = 0;
  LONG inner = -1;
  int heldDuringInner = -1;
  // Called on each turn of a wait. turns goes up before the switch, so the nested wait started in
  // turn 1 enters at case 2 instead of starting itself again. Turn 2 answers the inner request 32,
  // control returns to case 1, and turn 3 answers the outer request 31.
  ui.m_onWindowTurn = [&] {
    switch (++turns) {
      case 1:
        // An event the windows' loop dispatches starts a wait of its own inside.
        inner = m_tapi.WaitForLineReply(32, 5, kStation);
        heldDuringInner = ui.m_replyWaitsBegun - ui.m_replyWaitsEnded;
        break;
      case 2: m_tapi.HandleLineReply(32, LINEERR_OPERATIONFAILED); break;
      case 3: m_tapi.HandleLineReply(31, 0); break;
      default: break;
    }
  };
  // During the start the views' first updates must not run inside each other's waits.
  EXPECT_EQ(m_tapi.WaitForLineReply(30, 1, kStation), KTR_REPLY_TIMEOUT);
  EXPECT_EQ(turns, 0);
  EXPECT_EQ(ui.m_replyWaitsBegun, 0);

  // Removes the cancel sent by the time-out above, which would otherwise break the check for an
  // empty list at the end.
  Fake().Clear();
  m_tapi.m_bCallProcessing = 1;
  EXPECT_EQ(m_tapi.WaitForLineReply(31, 5, kStation), 0);
  EXPECT_EQ(turns, 3);
  EXPECT_EQ(inner, LINEERR_OPERATIONFAILED) << "each wait takes its own reply";
  EXPECT_EQ(heldDuringInner, 1) << "the outer wait still holds the operator's input";
  // Two waits ran, but only the outer one begins and ends the hold. If the inner one ended it, the
  // operator could act while request 31 was still open.
  EXPECT_EQ(ui.m_replyWaitsBegun, 1);
  EXPECT_EQ(ui.m_replyWaitsEnded, 1);
  EXPECT_FALSE(m_tapi.IsWaitingForReply());
  EXPECT_TRUE(Sent().empty()) << "no time-out, no cancel";
}

}  // namespace
}  // namespace devspecific_test
