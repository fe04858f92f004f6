// Request entry: each call-control request checked against station 200's calls, with its
// refusal code or the command its start step sends, and whether it completes at once.
#include <cstring>
#include <functional>
#include <string>

#include "control_fixture.h"
#include "link/trace.h"
#include "tapi/tspi.h"
#include "win/debug.h"

namespace control_test {
namespace {

constexpr DRV_REQUESTID kID = 7;
// An accepted request returns its own ID, here 7, whether it completes at once or later.
constexpr LONG kPending = static_cast<LONG>(kID);
const std::vector<Completion> kNone;
const std::vector<Completion> kDone{{kID, 0}};

const std::u16string k61Digits(61, u'1');

// One row of the table: setup makes the calls, request runs on the handle setup returned, and the
// rest is what must result. A result of kPending with kNone means the request still waits for an
// event, with kDone that it completed at once.
struct EntryCase {
  const char* name;
  // Makes the line's calls and answers the call the request names.
  std::function<HDRVCALL()> setup;
  std::function<LONG(HDRVCALL)> request;
  LONG result;
  std::vector<Bytes> commands;
  std::vector<Completion> completions;
};

// Connected, Offering and None are static so that the table can name them as setups; MakeCall
// needs the fixture for its line handle, so the cases that use it capture this.
class RequestEntryTest : public ControlTest {
 protected:
  // The mode matters: a hold is accepted for this call and refused for one in mode ACTIVEHELD.
  static HDRVCALL Connected() {
    return AddCall("200", LINECALLSTATE_CONNECTED, "201", LINECONNECTEDMODE_ACTIVE)->GetHandle();
  }
  // The party matters here: answering names 201 in its command, and dropping this call puts 201 on
  // hook, not station 200.
  static HDRVCALL Offering() { return AddCall("200", LINECALLSTATE_OFFERING, "201")->GetHandle(); }
  static HDRVCALL None() { return 0; }
  LONG MakeCall(const char16_t* destination) {
    HDRVCALL hdCall = 0;
    return TSPI_lineMakeCall(kID, LineHandle("200"), 0x51, &hdCall, destination, 0, nullptr);
  }
};

TEST_F(RequestEntryTest, EachRequestIsCheckedThenStarted) {
  // Numbers are reduced to what can be dialled before they are checked: "2-02" goes out as 202,
  // and "x-" has nothing left, which lineDial refuses. An empty destination of lineMakeCall is no
  // error, since the number may be dialled later. Refused rows expect no command, no completion
  // and no pending operation.
  const EntryCase cases[] = {
      {"make call while connected",
       Connected,
       [this](HDRVCALL) { return MakeCall(u"202"); },
       LINEERR_RESOURCEUNAVAIL,
       {},
       kNone},
      {"make call with a conferenced call",
       [] { return AddCall("200", LINECALLSTATE_CONFERENCED, "201")->GetHandle(); },
       [this](HDRVCALL) { return MakeCall(u"202"); },
       LINEERR_RESOURCEUNAVAIL,
       {},
       kNone},
      {"make call beside a held call",
       [] { return AddCall("200", LINECALLSTATE_ONHOLD, "201")->GetHandle(); },
       [this](HDRVCALL) { return MakeCall(u"2-02"); },
       kPending,
       {Cmd(KSPVRXMakeCallCommand(1, "200", "202"))},
       kNone},
      {"make call to 61 characters",
       None,
       [this](HDRVCALL) { return MakeCall(k61Digits.c_str()); },
       LINEERR_INVALADDRESS,
       {},
       kNone},
      {"make call to the own number",
       None,
       [this](HDRVCALL) { return MakeCall(u"200"); },
       LINEERR_INVALADDRESS,
       {},
       kNone},
      {"make call without digits",
       None,
       [this](HDRVCALL) { return MakeCall(u""); },
       kPending,
       {},
       kDone},
      {"make call on a trunk",
       None,
       [this](HDRVCALL) {
         HDRVCALL hdCall = 0;
         return TSPI_lineMakeCall(kID, LineHandle("700"), 0x51, &hdCall, u"202", 0, nullptr);
       },
       LINEERR_OPERATIONUNAVAIL,
       {},
       kNone},
      {"dial nothing",
       [] { return AddCall("200", LINECALLSTATE_DIALTONE, "")->GetHandle(); },
       [](HDRVCALL c) { return TSPI_lineDial(kID, c, u"x-", 0); },
       LINEERR_INVALADDRESS,
       {},
       kNone},
      {"dial at dial tone",
       [] { return AddCall("200", LINECALLSTATE_DIALTONE, "")->GetHandle(); },
       [](HDRVCALL c) { return TSPI_lineDial(kID, c, u"201", 0); },
       kPending,
       {Cmd(KSPVRXMakeCallCommand(1, "200", "201"))},
       kDone},
      {"dial on a connected call",
       Connected,
       [](HDRVCALL c) { return TSPI_lineDial(kID, c, u"5*", 0); },
       kPending,
       {Cmd(KSPVRXDigitsCommand(1, "200", "5*"))},
       kDone},
      {"dial on a ringing call",
       Offering,
       [](HDRVCALL c) { return TSPI_lineDial(kID, c, u"5", 0); },
       LINEERR_INVALCALLSTATE,
       {},
       kNone},
      {"dial the waiting party swaps back",
       [] {
         // A call waits for a transfer with 201, so dialling 201 means going back to it: the
         // consultation command goes out without a number and the request waits for the event.
         AddCall("200", LINECALLSTATE_ONHOLDPENDTRANSFER, "201");
         return AddCall("200", LINECALLSTATE_DIALTONE, "")->GetHandle();
       },
       [](HDRVCALL c) { return TSPI_lineDial(kID, c, u"201", 0); },
       kPending,
       {Cmd(KSPVRXConsultationCommand(1, "200", ""))},
       kNone},
      {"dial a longer number than the waiting party's",
       [] {
         // Whole numbers are compared: 2015 begins with the waiting 201 but is dialled as a number
         // of its own.
         AddCall("200", LINECALLSTATE_ONHOLDPENDTRANSFER, "201");
         return AddCall("200", LINECALLSTATE_DIALTONE, "")->GetHandle();
       },
       [](HDRVCALL c) { return TSPI_lineDial(kID, c, u"2015", 0); },
       kPending,
       {Cmd(KSPVRXMakeCallCommand(1, "200", "2015"))},
       kDone},
      {"answer a connected call",
       Connected,
       [](HDRVCALL c) { return TSPI_lineAnswer(kID, c, nullptr, 0); },
       LINEERR_INVALCALLSTATE,
       {},
       kNone},
      {"answer an offering call",
       Offering,
       [](HDRVCALL c) { return TSPI_lineAnswer(kID, c, nullptr, 0); },
       kPending,
       {Cmd(KSPVRXAnswerCallCommand(1, "200", "201"))},
       kDone},
      {"answer an unknown call",
       None,
       [](HDRVCALL) { return TSPI_lineAnswer(kID, 0x7FFF0, nullptr, 0); },
       LINEERR_INVALCALLHANDLE,
       {},
       kNone},
      {"drop an idle call",
       [] { return AddCall("200", LINECALLSTATE_IDLE, "201")->GetHandle(); },
       [](HDRVCALL c) { return TSPI_lineDrop(kID, c, nullptr, 0); },
       kPending,
       {},
       kDone},
      {"drop a ringing trunk call",
       [] { return AddCall("200", LINECALLSTATE_OFFERING, "700", 0, "700")->GetHandle(); },
       [](HDRVCALL c) { return TSPI_lineDrop(kID, c, nullptr, 0); },
       LINEERR_INVALCALLSTATE,
       {},
       kNone},
      {"drop a ringing internal call",
       Offering,
       [](HDRVCALL c) { return TSPI_lineDrop(kID, c, nullptr, 0); },
       kPending,
       {Cmd(KSPVRXOnHookCommand(1, "201"))},
       kDone},
      {"drop a connected call",
       Connected,
       [](HDRVCALL c) { return TSPI_lineDrop(kID, c, nullptr, 0); },
       kPending,
       {Cmd(KSPVRXOnHookCommand(1, "200"))},
       kDone},
      {"drop the consultation of a transfer",
       [] {
         // With a call waiting for the transfer, a drop must end the consultation alone, so the
         // drop-connected command is sent; a lone connected call gets the on-hook command.
         AddCall("200", LINECALLSTATE_ONHOLDPENDTRANSFER, "201");
         return AddCall("200", LINECALLSTATE_CONNECTED, "202", 1)->GetHandle();
       },
       [](HDRVCALL c) { return TSPI_lineDrop(kID, c, nullptr, 0); },
       kPending,
       {Cmd(KSPVRXDropConnectedCommand(1, "200"))},
       kDone},
      {"hold the conference call",
       [] {
         // Only the party marks this as the conference call; its state and mode are those of a
         // call that can be held.
         return AddCall("200", LINECALLSTATE_CONNECTED, KSP_CONFERENCE_CALL_PARTY, 1)->GetHandle();
       },
       [](HDRVCALL c) { return TSPI_lineHold(kID, c); },
       LINEERR_INVALCALLSTATE,
       {},
       kNone},
      {"hold a call its far end holds",
       [] {
         // Same state and party as the call that may be held; the mode alone leads to the refusal.
         return AddCall("200", LINECALLSTATE_CONNECTED, "201", LINECONNECTEDMODE_ACTIVEHELD)
             ->GetHandle();
       },
       [](HDRVCALL c) { return TSPI_lineHold(kID, c); },
       LINEERR_INVALCALLSTATE,
       {},
       kNone},
      {"hold during a consultation",
       [] {
         AddCall("200", LINECALLSTATE_ONHOLDPENDTRANSFER, "202");
         return Connected();
       },
       [](HDRVCALL c) { return TSPI_lineHold(kID, c); },
       LINEERR_INVALCALLSTATE,
       {},
       kNone},
      {"hold a connected call",
       Connected,
       [](HDRVCALL c) { return TSPI_lineHold(kID, c); },
       kPending,
       {Cmd(KSPVRXHoldCommand(1, "200", "201"))},
       kNone},
      {"unhold a connected call",
       Connected,
       [](HDRVCALL c) { return TSPI_lineUnhold(kID, c); },
       LINEERR_INVALCALLSTATE,
       {},
       kNone},
      {"set up a second transfer",
       [] {
         // The same two calls as in the hold case above, but a second transfer is refused as
         // LINEERR_CALLUNAVAIL and not as a wrong call state.
         AddCall("200", LINECALLSTATE_ONHOLDPENDTRANSFER, "202");
         return Connected();
       },
       [](HDRVCALL c) {
         HDRVCALL consult = 0;
         return TSPI_lineSetupTransfer(kID, c, 0x52, &consult, nullptr);
       },
       LINEERR_CALLUNAVAIL,
       {},
       kNone},
      {"add a fifth party",
       [] {
         // Four members fill the conference, so preparing to add one more is refused before any
         // command is sent.
         for (const char* party : {"201", "202", "203", "204"}) {
           AddCall("200", LINECALLSTATE_CONFERENCED, party);
         }
         return AddCall("200", LINECALLSTATE_CONNECTED, KSP_CONFERENCE_CALL_PARTY, 1)->GetHandle();
       },
       [](HDRVCALL c) {
         HDRVCALL consult = 0;
         return TSPI_linePrepareAddToConference(kID, c, 0x52, &consult, nullptr);
       },
       LINEERR_CONFERENCEFULL,
       {},
       kNone},
      {"park an internal call",
       Connected,
       [](HDRVCALL c) { return TSPI_linePark(kID, c, 1, u"005", nullptr); },
       LINEERR_OPERATIONUNAVAIL,
       {},
       kNone},
      {"park to a long orbit",
       [] { return AddCall("200", LINECALLSTATE_CONNECTED, "700", 1, "700")->GetHandle(); },
       [](HDRVCALL c) { return TSPI_linePark(kID, c, 1, u"0123", nullptr); },
       LINEERR_INVALADDRESS,
       {},
       kNone},
      {"park to an orbit",
       [] { return AddCall("200", LINECALLSTATE_CONNECTED, "700", 1, "700")->GetHandle(); },
       [](HDRVCALL c) { return TSPI_linePark(kID, c, 1, u"005", nullptr); },
       kPending,
       {Cmd(KSPVRXParkToOrbitCommand(1, "200", "005"))},
       kNone},
      {"park in an unknown mode",
       [] { return AddCall("200", LINECALLSTATE_CONNECTED, "700", 1, "700")->GetHandle(); },
       [](HDRVCALL c) { return TSPI_linePark(kID, c, 4, u"201", nullptr); },
       LINEERR_INVALPARKMODE,
       {},
       kNone},
      {"blind transfer to an attendant with digits",
       Connected,
       [](HDRVCALL c) { return TSPI_lineBlindTransfer(kID, c, u" 201 ,5", 0); },
       kPending,
       {Cmd(KSPVRXConsultationCommand(1, "200", "201"))},
       kDone},
      {"blind transfer to the own number",
       Connected,
       [](HDRVCALL c) { return TSPI_lineBlindTransfer(kID, c, u"200", 0); },
       LINEERR_INVALADDRESS,
       {},
       kNone},
      {"blind transfer of a ringing call",
       Offering,
       [](HDRVCALL c) { return TSPI_lineBlindTransfer(kID, c, u"202", 0); },
       kPending,
       {Cmd(KSPVRXDivertCommand(1, "200", "201", "202"))},
       kDone},
      {"redirect a connected call",
       Connected,
       [](HDRVCALL c) { return TSPI_lineRedirect(kID, c, u"202", 0); },
       LINEERR_INVALCALLSTATE,
       {},
       kNone},
      {"redirect a call without a party",
       [] { return AddCall("200", LINECALLSTATE_OFFERING, "")->GetHandle(); },
       [](HDRVCALL c) { return TSPI_lineRedirect(kID, c, u"202", 0); },
       LINEERR_INVALADDRESS,
       {},
       kNone},
      {"pick up a group of three digits",
       None,
       [this](HDRVCALL) {
         // Three digits are refused as a group; the end-to-end test picks up in the two-digit
         // group 12.
         HDRVCALL hdCall = 0;
         return TSPI_linePickup(kID, LineHandle("200"), 0, 0x53, &hdCall, nullptr, u"123");
       },
       LINEERR_INVALADDRESS,
       {},
       kNone},
      {"pick up while connected",
       Connected,
       [this](HDRVCALL) {
         HDRVCALL hdCall = 0;
         return TSPI_linePickup(kID, LineHandle("200"), 0, 0x53, &hdCall, u"201", nullptr);
       },
       LINEERR_INVALCALLSTATE,
       {},
       kNone},
      {"pick up a call ringing elsewhere",
       None,
       [this](HDRVCALL) {
         // A pickup completes as soon as its command is out, while the unpark below stays pending
         // until an event completes it.
         HDRVCALL hdCall = 0;
         return TSPI_linePickup(kID, LineHandle("200"), 0, 0x53, &hdCall, u"201", nullptr);
       },
       kPending,
       {Cmd(KSPVRXPickupCommand(1, "200", "201"))},
       kDone},
      {"unpark from an orbit",
       None,
       [this](HDRVCALL) {
         HDRVCALL hdCall = 0;
         return TSPI_lineUnpark(kID, LineHandle("200"), 0, 0x54, &hdCall, u"005");
       },
       kPending,
       {Cmd(KSPVRXUnparkFromOrbitCommand(1, "200", "005"))},
       kNone},
  };
  for (const EntryCase& c : cases) {
    // gtest has run SetUp once already and runs TearDown once more at the end. The extra rounds
    // give each row an empty line, and they work because SetUp itself starts by resetting the
    // device table.
    SetUp();
    const HDRVCALL target = c.setup();
    EXPECT_EQ(c.request(target), c.result) << c.name;
    EXPECT_EQ(TakeCommands(), c.commands) << c.name;
    EXPECT_EQ(TakeCompletions(), c.completions) << c.name;
    // The line may be busy only with a request that was accepted and has not completed; a leftover
    // operation would block the next one.
    EXPECT_EQ(Line("200")->HasPendingOperation(), c.result == kPending && c.completions.empty())
        << c.name;
    TearDown();
  }
}

TEST_F(RequestEntryTest, AMadeCallWithoutDigitsHasDialToneAndDialsLater) {
  HDRVCALL hdCall = 0;
  // A null destination counts as no digits: the request completes without a command and leaves the
  // call at dial tone.
  ASSERT_EQ(TSPI_lineMakeCall(kID, LineHandle("200"), 0x51, &hdCall, nullptr, 0, nullptr),
            kPending);
  const KSPTapiCallPtr call = Line("200")->FindCall(hdCall);
  ASSERT_TRUE(call);
  EXPECT_EQ(call->GetCallState(), DWORD{LINECALLSTATE_DIALTONE});
  EXPECT_EQ(call->GetCallMode(), DWORD{LINEDIALTONEMODE_INTERNAL});
  // 0x51 stands for TAPI's own handle of the call; it must be kept with the call, since later
  // events are reported under it.
  EXPECT_EQ(call->Get(&KSPCallFields::m_htCall), HTAPICALL{0x51});
  EXPECT_TRUE(TakeCommands().empty());
  EXPECT_EQ(TSPI_lineDial(8, hdCall, u"201", 0), 8);
  EXPECT_EQ(TakeCommands(), (std::vector<Bytes>{Cmd(KSPVRXMakeCallCommand(1, "200", "201"))}));
  EXPECT_EQ(TakeCompletions(), (std::vector<Completion>{{kID, 0}, {8, 0}}));
}

TEST_F(RequestEntryTest, OneStepTransferTargetAndARefusedStart) {
  std::vector<BYTE> block(sizeof(LINECALLPARAMS) + 200, 0);
  auto* params = reinterpret_cast<LINECALLPARAMS*>(block.data());
  params->dwTotalSize = static_cast<DWORD>(block.size());
  params->dwCallParamFlags = LINECALLPARAMFLAGS_ONESTEPTRANSFER;
  const std::u16string target = u"202";
  params->dwTargetAddressOffset = sizeof(LINECALLPARAMS);
  // Counts bytes with the final zero: for "202" that is (3 + 1) * 2 = 8.
  params->dwTargetAddressSize = static_cast<DWORD>((target.size() + 1) * sizeof(char16_t));
  std::memcpy(block.data() + sizeof(LINECALLPARAMS), target.c_str(), params->dwTargetAddressSize);
  const HDRVCALL call = Connected();
  HDRVCALL consult = 0;
  ASSERT_EQ(TSPI_lineSetupTransfer(kID, call, 0x52, &consult, params), kPending);
  // The one-step flag puts the target into the consultation command itself, so no lineDial is
  // needed.
  EXPECT_EQ(TakeCommands(), (std::vector<Bytes>{Cmd(KSPVRXConsultationCommand(1, "200", "202"))}));
  EXPECT_EQ(Line("200")->FindCall(consult)->GetCallState(), CALLSTATE_CONSULTING);

  // A target address that does not lie inside the parameters is not read.
  SetUp();
  const HDRVCALL again = Connected();
  // The text now starts two bytes before the end of the block but still claims 8 bytes, six past
  // the end. The transfer is made all the same, only without a number.
  params->dwTargetAddressOffset = params->dwTotalSize - 2;
  ASSERT_EQ(TSPI_lineSetupTransfer(kID, again, 0x52, &consult, params), kPending);
  EXPECT_EQ(TakeCommands(), (std::vector<Bytes>{Cmd(KSPVRXConsultationCommand(1, "200", ""))}));

  // An unpark whose orbit the exchange's command cannot carry leaves no call behind.
  SetUp();
  HDRVCALL unpark = 0;
  EXPECT_EQ(TSPI_lineUnpark(kID, LineHandle("200"), 0, 0x54, &unpark, u"0x"), LINEERR_INVALADDRESS);
  EXPECT_TRUE(TakeCommands().empty());
  // The refusal comes with the request, so neither a call nor a pending operation may stay on the
  // line to hinder the next one.
  EXPECT_EQ(Line("200")->GetCallCount(), 0);
  EXPECT_FALSE(Line("200")->HasPendingOperation());
}

// An orbit is "0" and two digits: anything shorter or other is the request's own refusal, made
// before a continuation is armed or a command is built.
TEST_F(RequestEntryTest, OrbitTextsTheOrbitCommandCannotTakeAreRefusedAtEntry) {
  // The test reads trace text, so it sets the level itself. The level is shared by the process, so
  // the old one is put back after the loop.
  const int level = gnKSPTraceLevel.exchange(2);
  // The first two are too short; the other two have the right length but a character that is not a
  // digit.
  for (const char16_t* orbit : {u"0", u"05", u"0*5", u"0a5"}) {
    SetUp();
    // It has to be a trunk call, since parking an internal one is refused for another reason, with
    // LINEERR_OPERATIONUNAVAIL.
    const HDRVCALL call = AddCall("200", LINECALLSTATE_CONNECTED, "700", 1, "700")->GetHandle();
    win::DebugCapture trace;
    EXPECT_EQ(TSPI_linePark(kID, call, LINEPARKMODE_DIRECTED, orbit, nullptr),
              LINEERR_INVALADDRESS);
    // The text shows which check refused the request, which the code alone cannot, and the missing
    // SendParkToOrbit shows that no start step ran.
    EXPECT_NE(trace.Text().find("LinePark --> Part Station is wrong"), std::string::npos)
        << trace.Text();
    EXPECT_EQ(trace.Text().find("SendParkToOrbit"), std::string::npos) << trace.Text();
    EXPECT_TRUE(TakeCommands().empty());
    EXPECT_FALSE(Line("200")->HasPendingOperation());
    TearDown();
  }
  gnKSPTraceLevel.store(level);
}

TEST_F(RequestEntryTest, NonDirectedParkFillsTheOwnNumber) {
  const HDRVCALL call = AddCall("200", LINECALLSTATE_CONNECTED, "700", 1, "700")->GetHandle();
  // The fixed part of VARSTRING is six DWORDs, 24 bytes, and "200" with its final zero takes 4, so
  // 28 are needed and 27 are one too few. The filler 0xEE keeps untouched bytes from passing for
  // written zeros.
  std::vector<BYTE> block(24 + 3, 0xEE);
  auto* text = reinterpret_cast<VARSTRING*>(block.data());
  text->dwTotalSize = 24 + 3;
  EXPECT_EQ(TSPI_linePark(kID, call, LINEPARKMODE_NONDIRECTED, nullptr, text),
            LINEERR_STRUCTURETOOSMALL);
  EXPECT_EQ(text->dwNeededSize, 28u);
  EXPECT_FALSE(Line("200")->HasPendingOperation());

  block.assign(28, 0xEE);
  // assign may move the vector's storage, so the pointer is taken again.
  text = reinterpret_cast<VARSTRING*>(block.data());
  text->dwTotalSize = 28;
  EXPECT_EQ(TSPI_linePark(kID, call, LINEPARKMODE_NONDIRECTED, nullptr, text), kPending);
  EXPECT_EQ(text->dwStringOffset, 24u);
  EXPECT_EQ(text->dwStringSize, 4u);
  // The text is ASCII, one byte a character, though the request functions take their strings as
  // UTF-16.
  EXPECT_EQ(text->dwStringFormat, DWORD{STRINGFORMAT_ASCII});
  EXPECT_STREQ(reinterpret_cast<const char*>(block.data() + 24), "200");
  // This park goes out as a hold command with an empty party, where a plain hold names the party.
  EXPECT_EQ(TakeCommands(), (std::vector<Bytes>{Cmd(KSPVRXHoldCommand(1, "200", ""))}));
}

TEST_F(RequestEntryTest, GeneratedDigitsGoOutAtOnce) {
  const HDRVCALL call = Connected();
  // The function takes no request ID and returns 0 on success, not an ID to wait for.
  EXPECT_EQ(TSPI_lineGenerateDigits(call, 0, 0, u"1#", 0), 0);
  EXPECT_EQ(TSPI_lineGenerateDigits(call, 0, 0, k61Digits.c_str(), 0), LINEERR_INVALADDRESS);
  EXPECT_EQ(TakeCommands(), (std::vector<Bytes>{Cmd(KSPVRXDigitsCommand(1, "200", "1#"))}));
  // Closing takes the call off the line although it is still connected.
  EXPECT_EQ(TSPI_lineCloseCall(call), 0);
  EXPECT_EQ(Line("200")->GetCallCount(), 0);
}

}  // namespace
}  // namespace control_test
