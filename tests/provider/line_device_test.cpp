// The line device through the operations the TSPI entry points call: capability and status
// structures, call queries and settings, open and close, and the messages it sends to TAPI.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "provider/line_device_factory.h"
#include "provider/line_handler.h"
#include "provider/tapi_line_device.h"
#include "testing/recorder.h"

using provider_test::LineMessage;
using provider_test::VarStruct;

namespace {

// Handed to LineOpen as the TAPI side's handle for the line; messages from an open line must carry
// it back as htLine, which the message table further down checks.
constexpr HTAPILINE kHtLine = 0x55;
// Raw record types as the factory takes them. The device's own type codes are the KSP_TYPE_
// constants, so do not mix the two sets.
constexpr int kDigitalStation = 2;
constexpr int kAnalogTrunk = 4;

// Size of the text once stored as UTF-16 with its terminator: "201" gives (3 + 1) * 2 = 8. It
// counts one character per byte, so it holds for ASCII text only.
DWORD WideBytes(const std::string& text) { return static_cast<DWORD>((text.size() + 1) * 2); }

// Each test builds its own device and calls it directly, so the recorder is the state the tests
// share. The helpers set up lines and calls without sending messages, which lets the tests count
// messages exactly.
class LineDeviceTest : public ::testing::Test {
 protected:
  // The recorder collects for the whole process. Without this, a message left by an earlier test
  // would upset the exact counts and the checks that nothing was sent.
  void SetUp() override { provider_test::Clear(); }

  // The sequence number comes back as the line device ID: the tests pass 3, 6 and 9 and read the
  // same values from the address capabilities, the call information and LineGetID.
  static KSPTapiLineDevicePtr Make(int recordType, const std::string& number = "201",
                                   int sequence = 3) {
    return KSPCreateLineDevice(KSPLineHandler::Instance(), recordType, number, sequence, 1);
  }

  // Uses EXPECT because the ASSERT macros need a function returning void. If the open fails, the
  // test goes on with whatever handle was written, 0 at first.
  static HDRVLINE Open(KSPTapiLineDevice& line) {
    HDRVLINE hdLine = 0;
    EXPECT_EQ(line.LineOpen(kHtLine, &hdLine, provider_test::RecordLineEvent), 0);
    return hdLine;
  }

  // Writes the state straight into the call instead of going through SendNSetCallState, so no
  // LINE_CALLSTATE is recorded even on an open line. A state of 0 leaves room for a later call to
  // SendNSetCallState to be a real change.
  static KSPTapiCallPtr AddCall(KSPTapiLineDevice& line, DWORD state, const std::string& party,
                                HTAPICALL htCall = 0x77) {
    auto call = std::make_shared<KSPTapiCall>();
    call->SetCallState(state);
    call->Update([&](KSPCallFields& c) {
      c.m_strOtherParty = party;
      c.m_htCall = htCall;
    });
    // The line and the test share ownership, so the test can still read the call's state after the
    // line has dropped it.
    line.AddCall(call);
    return call;
  }
};

// Full size of the device capabilities: the fixed part and four terminated wide strings. For
// station "201" the strings take 58 + 24 + 26 + 20 = 128 bytes; for a trunk the last one shrinks
// from 20 to 12, giving 120. A changed text in the provider must be changed here too.
DWORD DevCapsNeeded(const std::string& number, bool station) {
  return KSP_DEVCAPS_FIXED_SIZE + WideBytes("Korvane VRX Service Provider") +
         WideBytes("Korvane VRX") + WideBytes("VRX Line " + number) +
         WideBytes(station ? "EXTENSION" : "TRUNK");
}

}  // namespace

// The strings are all or nothing. One missing byte drops the four of them, yet the call succeeds,
// and the caller learns from dwNeededSize how much to allocate for its next try.
TEST_F(LineDeviceTest, DevCapsOneByteShortHasTheFixedValuesButNoStrings) {
  auto line = Make(kDigitalStation);
  const DWORD needed = DevCapsNeeded("201", true);
  VarStruct<LINEDEVCAPS> caps(needed - 1);
  ASSERT_EQ(line->LineGetDevCaps(caps.get()), 0);
  EXPECT_EQ(caps->dwNeededSize, needed);
  // The used size must stop at the fixed part, or a caller would read string bytes that were not
  // written.
  EXPECT_EQ(caps->dwUsedSize, KSP_DEVCAPS_FIXED_SIZE);
  EXPECT_EQ(caps->dwLineNameSize, 0u);
  // Make's default sequence number is 3; the permanent ID expected for it is 1003, not the plain
  // device ID.
  EXPECT_EQ(caps->dwPermanentLineID, 1003u);
  EXPECT_EQ(caps->dwStringFormat, STRINGFORMAT_ASCII);
  EXPECT_EQ(caps->dwMaxRate, 9600u);
  // The masks are compared whole, so a single capability bit gained or lost fails here.
  EXPECT_EQ(caps->dwDevCapFlags, 0x1E0u);
  EXPECT_EQ(caps->dwAnswerMode, LINEANSWERMODE_DROP);
  EXPECT_EQ(caps->dwLineStates, 0x11C07FFu);
  EXPECT_EQ(caps->dwLineFeatures, 0x1CDu);
  EXPECT_TRUE(caps.CanaryIntact());
}

// The exact size is the boundary: a size check that asked for one byte more than needed would pass
// the test above and fail this one.
TEST_F(LineDeviceTest, DevCapsAtTheNeededSizeCarriesTheFourStrings) {
  // The two types differ in the last string, so their needed sizes differ by 8 bytes and the size
  // computation is tried with both.
  for (const int type : {kDigitalStation, kAnalogTrunk}) {
    auto line = Make(type, "8001");
    const DWORD needed = DevCapsNeeded("8001", line->IsStation());
    VarStruct<LINEDEVCAPS> caps(needed);
    ASSERT_EQ(line->LineGetDevCaps(caps.get()), 0);
    EXPECT_EQ(caps->dwUsedSize, needed);
    // The first string starts right behind the fixed part. Offsets count from the start of the
    // structure, not from the end of its fixed fields.
    EXPECT_EQ(caps->dwProviderInfoOffset, KSP_DEVCAPS_FIXED_SIZE);
    EXPECT_EQ(caps.WideAt(caps->dwProviderInfoOffset), u"Korvane VRX Service Provider");
    EXPECT_EQ(caps.WideAt(caps->dwSwitchInfoOffset), u"Korvane VRX");
    EXPECT_EQ(caps.WideAt(caps->dwLineNameOffset), u"VRX Line 8001");
    EXPECT_EQ(caps.WideAt(caps->dwDevSpecificOffset),
              type == kAnalogTrunk ? u"TRUNK" : u"EXTENSION");
    EXPECT_TRUE(caps.CanaryIntact());
  }
}

// Here the fixed values themselves do not fit, so there is nothing useful to return and the call
// fails. This differs from missing room for the strings, which still returns 0.
TEST_F(LineDeviceTest, DevCapsBelowTheFixedPartIsTooSmall) {
  auto line = Make(kDigitalStation);
  VarStruct<LINEDEVCAPS> caps(KSP_DEVCAPS_FIXED_SIZE - 1);
  EXPECT_EQ(line->LineGetDevCaps(caps.get()), LINEERR_STRUCTURETOOSMALL);
  EXPECT_TRUE(caps.CanaryIntact());
}

// Same negotiation as for the device capabilities, but with one string and a single
// device-specific byte behind it.
TEST_F(LineDeviceTest, AddressCapsNegotiatesItsSize) {
  auto line = Make(kDigitalStation, "201", 3);
  // For "201" this is the fixed part plus 8 bytes of wide text plus 1 byte for the type code, so 9
  // bytes of variable data.
  const DWORD needed = KSP_ADDRESSCAPS_FIXED_SIZE + WideBytes("201") + 1;

  // Only the type byte lacks room; the 8 address bytes would fit. The address is left out all the
  // same, which shows that the variable part is written as a whole or not at all.
  VarStruct<LINEADDRESSCAPS> shortCaps(needed - 1);
  ASSERT_EQ(line->LineGetAddressCaps(0, shortCaps.get()), 0);
  EXPECT_EQ(shortCaps->dwNeededSize, needed);
  EXPECT_EQ(shortCaps->dwUsedSize, KSP_ADDRESSCAPS_FIXED_SIZE);
  EXPECT_EQ(shortCaps->dwAddressSize, 0u);
  EXPECT_EQ(shortCaps->dwLineDeviceID, 3u);
  EXPECT_EQ(shortCaps->dwCallFeatures, 0x8F278BFEu);
  EXPECT_EQ(shortCaps->dwAddrCapFlags, 0x742F460u);
  EXPECT_EQ(shortCaps->dwForwardModes, 0x1117u);
  EXPECT_TRUE(shortCaps.CanaryIntact());

  VarStruct<LINEADDRESSCAPS> caps(needed);
  ASSERT_EQ(line->LineGetAddressCaps(0, caps.get()), 0);
  EXPECT_EQ(caps->dwUsedSize, needed);
  EXPECT_EQ(caps->dwAddressOffset, KSP_ADDRESSCAPS_FIXED_SIZE);
  EXPECT_EQ(caps.WideAt(caps->dwAddressOffset), u"201");
  EXPECT_EQ(caps->dwDevSpecificSize, 1u);
  // The type byte follows the address text directly, at the fixed size plus 8. It is one byte and
  // not a wide string, hence the read through bytes() below.
  EXPECT_EQ(caps->dwDevSpecificOffset, KSP_ADDRESSCAPS_FIXED_SIZE + WideBytes("201"));
  EXPECT_EQ(caps.bytes()[caps->dwDevSpecificOffset], KSP_TYPE_DIGITAL_STATION);
  EXPECT_TRUE(caps.CanaryIntact());
}

// A line has one address, number 0. Unlike LineGetDevCaps, this call accepts a structure smaller
// than the fixed part: it returns 0 and gives the needed size.
TEST_F(LineDeviceTest, AddressCapsRefusesOtherAddressesAndWritesNothingPastAShortStructure) {
  auto line = Make(kDigitalStation);
  // Large enough for the fixed part, so the error can only come from the address number.
  VarStruct<LINEADDRESSCAPS> caps(KSP_ADDRESSCAPS_FIXED_SIZE);
  EXPECT_EQ(line->LineGetAddressCaps(1, caps.get()), LINEERR_INVALADDRESSID);

  // With 40 bytes the fixed part is cut off. The canary behind the buffer shows whether the device
  // filled in fields beyond that size.
  VarStruct<LINEADDRESSCAPS> tiny(40);
  ASSERT_EQ(line->LineGetAddressCaps(0, tiny.get()), 0);
  EXPECT_EQ(tiny->dwNeededSize, KSP_ADDRESSCAPS_FIXED_SIZE + WideBytes("201") + 1);
  EXPECT_TRUE(tiny.CanaryIntact());
}

// One call for each of the three counters and an idle one that must appear in none, so a call
// counted in the wrong place changes a number.
TEST_F(LineDeviceTest, DevStatusCountsCallsAndReportsTheFlags) {
  auto line = Make(kAnalogTrunk);
  AddCall(*line, LINECALLSTATE_CONNECTED, "300");
  AddCall(*line, LINECALLSTATE_ONHOLD, "301");
  AddCall(*line, LINECALLSTATE_ONHOLDPENDTRANSFER, "302");
  AddCall(*line, LINECALLSTATE_IDLE, "303");

  VarStruct<LINEDEVSTATUS> status(KSP_DEVSTATUS_FIXED_SIZE);
  ASSERT_EQ(line->LineGetDevStatus(status.get()), 0);
  EXPECT_EQ(status->dwUsedSize, KSP_DEVSTATUS_FIXED_SIZE);
  EXPECT_EQ(status->dwNumActiveCalls, 1u);
  EXPECT_EQ(status->dwNumOnHoldCalls, 1u);
  EXPECT_EQ(status->dwNumOnHoldPendCalls, 1u);
  // Forwarding is not offered in this state but is in the second read. Calls, lock, waiting
  // messages and service state all change in between, so the test does not tell which of them
  // decides it.
  EXPECT_EQ(status->dwLineFeatures, LINEFEATURE_MAKECALL);
  // The lock state counts as reported until the exchange says otherwise; the waiting-message
  // count is -1 (unknown) at first.
  EXPECT_EQ(status->dwDevStatusFlags, LINEDEVSTATUSFLAGS_CONNECTED | LINEDEVSTATUSFLAGS_INSERVICE |
                                          LINEDEVSTATUSFLAGS_MSGWAIT | LINEDEVSTATUSFLAGS_LOCKED);

  // Each of these changes takes away one flag: the lock state LOCKED, the message count MSGWAIT
  // and the service state INSERVICE. CONNECTED depends on none of them and is what remains.
  line->SetStationLockState(0);
  line->UpdateStatus([&](KSPStationStatus& s) {
    s.m_nWaitingMessages = 0;
    s.m_bInService = 0;
  });
  line->RemoveAllCalls();
  // A fresh structure, so that no flag from the first read can be mistaken for a new answer.
  VarStruct<LINEDEVSTATUS> again(KSP_DEVSTATUS_FIXED_SIZE);
  ASSERT_EQ(line->LineGetDevStatus(again.get()), 0);
  EXPECT_EQ(again->dwDevStatusFlags, LINEDEVSTATUSFLAGS_CONNECTED);
  EXPECT_EQ(again->dwLineFeatures, LINEFEATURE_FORWARD | LINEFEATURE_MAKECALL);
}

// A structure one byte short still gets a return value of 0 and its needed size, but no status.
TEST_F(LineDeviceTest, ShortDevStatusReportsItsSizeAndHoldsBackNothing) {
  auto line = Make(kDigitalStation);
  VarStruct<LINEDEVSTATUS> status(KSP_DEVSTATUS_FIXED_SIZE - 1);
  ASSERT_EQ(line->LineGetDevStatus(status.get()), 0);
  EXPECT_EQ(status->dwNeededSize, KSP_DEVSTATUS_FIXED_SIZE);
  // A complete read shows at least CONNECTED in the test above, so 0 means the status fields were
  // left unfilled.
  EXPECT_EQ(status->dwDevStatusFlags, 0u);
  // The line remembers that its status was read. Only a read that delivered the status may set
  // this mark; a caller that got just the size has seen nothing yet.
  EXPECT_EQ(line->Status().m_bDevStatusRead, 0) << "a refused read must not silence the line";
  EXPECT_TRUE(status.CanaryIntact());
}

// The same calls are made with an unknown handle and then with a real one, so the errors can be
// put down to the handle.
TEST_F(LineDeviceTest, CallQueriesNeedAKnownCall) {
  auto line = Make(kDigitalStation, "201", 6);
  VarStruct<LINECALLINFO> info(1000);
  VarStruct<LINECALLSTATUS> status(100);
  EXPECT_EQ(line->LineGetCallInfo(0x1234, info.get()), LINEERR_INVALCALLHANDLE);
  EXPECT_EQ(line->LineGetCallStatus(0x1234, status.get()), LINEERR_INVALCALLHANDLE);
  EXPECT_EQ(line->LineSetAppSpecific(0x1234, 1), LINEERR_INVALCALLHANDLE);
  EXPECT_EQ(line->LineSetMediaMode(0x1234, LINEMEDIAMODE_INTERACTIVEVOICE),
            LINEERR_INVALCALLHANDLE);
  // The odd one out: for an unknown call this operation reports a general failure and not a bad
  // handle.
  EXPECT_EQ(line->LineSetCallData(1, 0x1234, nullptr, 0), LINEERR_OPERATIONFAILED);

  const KSPTapiCallPtr call = AddCall(*line, LINECALLSTATE_CONNECTED, "300");
  // The value is set through one entry point and read back through another, which shows that both
  // reach the same call.
  EXPECT_EQ(line->LineSetAppSpecific(call->GetHandle(), 42), 0);
  ASSERT_EQ(line->LineGetCallInfo(call->GetHandle(), info.get()), 0);
  EXPECT_EQ(info->dwLineDeviceID, 6u);
  EXPECT_EQ(info->dwAddressID, 0u);
  EXPECT_EQ(info->dwAppSpecific, 42u);
  ASSERT_EQ(line->LineGetCallStatus(call->GetHandle(), status.get()), 0);
  EXPECT_EQ(status->dwCallState, LINECALLSTATE_CONNECTED);
}

// Walks through the mode checks one wrong value at a time. Which error comes back depends on the
// field and on the order of the checks, so keep both in mind when changing them.
TEST_F(LineDeviceTest, MediaBearerAndCallParamsCodes) {
  auto line = Make(kDigitalStation);
  const KSPTapiCallPtr call = AddCall(*line, LINECALLSTATE_CONNECTED, "300");
  const HDRVCALL hd = call->GetHandle();
  // The voice bit is enough: another bit beside it is tolerated, while a mask without it is
  // refused.
  EXPECT_EQ(line->LineSetDefaultMediaDetection(LINEMEDIAMODE_INTERACTIVEVOICE | 0x10), 0);
  EXPECT_EQ(line->LineSetDefaultMediaDetection(LINEMEDIAMODE_DATAMODEM), LINEERR_INVALMEDIAMODE);
  EXPECT_EQ(line->LineSetMediaMode(hd, LINEMEDIAMODE_INTERACTIVEVOICE), 0);
  EXPECT_EQ(line->LineSetMediaMode(hd, LINEMEDIAMODE_G3FAX), LINEERR_INVALMEDIAMODE);

  // A set of parameters that passes. The lines below spoil one field after another, and what they
  // restore or leave spoiled matters for the result.
  LINECALLPARAMS params{};
  params.dwBearerMode = LINEBEARERMODE_VOICE;
  params.dwMediaMode = LINEMEDIAMODE_INTERACTIVEVOICE;
  params.dwAddressMode = LINEADDRESSMODE_ADDRESSID;
  EXPECT_EQ(line->LineConditionalMediaDetection(LINEMEDIAMODE_INTERACTIVEVOICE, &params), 0);
  EXPECT_EQ(line->LineConditionalMediaDetection(LINEMEDIAMODE_G3FAX, &params),
            LINEERR_INVALMEDIAMODE);
  params.dwAddressMode = LINEADDRESSMODE_DIALABLEADDR;
  EXPECT_EQ(line->LineConditionalMediaDetection(LINEMEDIAMODE_INTERACTIVEVOICE, &params),
            LINEERR_OPERATIONFAILED);
  // Restoring the address mode leaves the media mode as the one wrong field. It is refused
  // although the mode passed as the first argument is voice, so both are checked.
  params.dwAddressMode = LINEADDRESSMODE_ADDRESSID;
  params.dwMediaMode = LINEMEDIAMODE_G3FAX;
  EXPECT_EQ(line->LineConditionalMediaDetection(LINEMEDIAMODE_INTERACTIVEVOICE, &params),
            LINEERR_INVALMEDIAMODE);
  // The media mode is still wrong here, yet the answer is the general failure: the bearer mode is
  // checked before the media mode in the parameters.
  params.dwBearerMode = 2;
  EXPECT_EQ(line->LineConditionalMediaDetection(LINEMEDIAMODE_INTERACTIVEVOICE, &params),
            LINEERR_OPERATIONFAILED);

  EXPECT_EQ(line->LineSetCallParams(1, hd, LINEBEARERMODE_VOICE), 0);
  EXPECT_EQ(line->LineSetCallParams(1, hd, 2), LINEERR_INVALBEARERMODE);
  // Bearer mode 1 is LINEBEARERMODE_VOICE, so here only the handle is wrong, and in the last check
  // only the call state.
  EXPECT_EQ(line->LineSetCallParams(1, 0x1234, 1), LINEERR_INVALCALLHANDLE);
  call->SetCallState(LINECALLSTATE_DISCONNECTED);
  EXPECT_EQ(line->LineSetCallParams(1, hd, 1), LINEERR_INVALCALLSTATE);
}

// The class name is compared with its case, so "TAPI/LINE" is as unknown as a null name. With the
// right name, the address or the call is checked according to the selector.
TEST_F(LineDeviceTest, GetIDAnswersTheDeviceIDForTheLineClassOnly) {
  auto line = Make(kDigitalStation, "201", 9);
  VarStruct<VARSTRING> id(40);
  EXPECT_EQ(line->LineGetID(0, 0, LINECALLSELECT_LINE, id.get(), u"TAPI/LINE"), LINEERR_NODEVICE);
  EXPECT_EQ(line->LineGetID(0, 0, LINECALLSELECT_LINE, id.get(), nullptr), LINEERR_NODEVICE);
  EXPECT_EQ(line->LineGetID(1, 0, LINECALLSELECT_ADDRESS, id.get(), u"tapi/line"),
            LINEERR_INVALADDRESSID);
  EXPECT_EQ(line->LineGetID(0, 0x1234, LINECALLSELECT_CALL, id.get(), u"tapi/line"),
            LINEERR_INVALCALLHANDLE);

  // The answer needs 28 bytes: 24 for VARSTRING and 4 for the ID. At 27 the call succeeds, reports
  // 28 and stores no ID.
  VarStruct<VARSTRING> small(27);
  ASSERT_EQ(line->LineGetID(0, 0, LINECALLSELECT_LINE, small.get(), u"tapi/line"), 0);
  EXPECT_EQ(small->dwNeededSize, 28u);
  EXPECT_EQ(small->dwStringSize, 0u);
  EXPECT_TRUE(small.CanaryIntact());

  ASSERT_EQ(line->LineGetID(0, 0, LINECALLSELECT_LINE, id.get(), u"tapi/line"), 0);
  EXPECT_EQ(id->dwUsedSize, 28u);
  EXPECT_EQ(id->dwStringFormat, STRINGFORMAT_BINARY);
  EXPECT_EQ(id->dwStringSize, 4u);
  EXPECT_EQ(id->dwStringOffset, 24u);
  DWORD value = 0;
  // The ID is four raw bytes inside a byte buffer, so it is copied out instead of being read
  // through a cast pointer. It must equal the sequence number 9 given to Make.
  std::memcpy(&value, id.bytes() + 24, 4);
  EXPECT_EQ(value, 9u);
}

TEST_F(LineDeviceTest, DevConfigAndTheFixedAnswers) {
  auto line = Make(kDigitalStation);
  VarStruct<VARSTRING> config(40);
  EXPECT_EQ(line->LineGetDevConfig(0, config.get(), u"tapi/line"), 0);
  // The configuration is empty: the answer is a bare VARSTRING header. An unknown class is an
  // error here too, but with another code than LineGetID uses.
  EXPECT_EQ(config->dwUsedSize, sizeof(VARSTRING));
  EXPECT_EQ(line->LineGetDevConfig(0, config.get(), u"comm"), LINEERR_INVALDEVICECLASS);
  LINEEXTENSIONID ext{};
  EXPECT_EQ(line->GetExtensionID(&ext), 0);
  EXPECT_EQ(ext.dwExtensionID0, 0x39E21C60u);
  EXPECT_EQ(ext.dwExtensionID3, 0xF01A68ECu);
  EXPECT_EQ(line->LineGetIcon(), LINEERR_OPERATIONUNAVAIL);
  DWORD count = 0;
  EXPECT_EQ(line->LineGetNumAddressIDs(&count), 0);
  EXPECT_EQ(count, 1u);
  // Starts at 7 so that the 0 found afterwards must have been written by the call.
  DWORD address = 7;
  // The size is in bytes: "201" with its terminator takes 8. The lookup works from a dialable
  // address; asking with an address ID fails.
  EXPECT_EQ(line->LineGetAddressID(&address, LINEADDRESSMODE_DIALABLEADDR, u"201", 8), 0);
  EXPECT_EQ(address, 0u);
  EXPECT_EQ(line->LineGetAddressID(&address, LINEADDRESSMODE_ADDRESSID, u"201", 8),
            LINEERR_OPERATIONFAILED);
}

// An open without a place for the handle fails and must leave the line closed, since the caller
// would have no handle to close it with.
TEST_F(LineDeviceTest, OpenNeedsAnOutHandleAndCloseForgetsTheCalls) {
  auto line = Make(kDigitalStation);
  EXPECT_EQ(line->LineOpen(kHtLine, nullptr, provider_test::RecordLineEvent), LINEERR_NOMEM);
  EXPECT_FALSE(line->IsLineOpen());

  const HDRVLINE hdLine = Open(*line);
  EXPECT_TRUE(line->IsLineOpen());
  EXPECT_NE(hdLine, 0u);
  EXPECT_EQ(line->GetDriverLineHandle(), hdLine);
  AddCall(*line, LINECALLSTATE_CONNECTED, "300");
  EXPECT_EQ(line->LineClose(), 0);
  EXPECT_FALSE(line->IsLineOpen());
  // A closed line keeps no old handle but the reserved closed value, which the handler's lookup
  // refuses to match.
  EXPECT_EQ(line->GetDriverLineHandle(), KSP_LINE_HANDLE_CLOSED);
  EXPECT_EQ(line->GetCallCount(), 0);

  // A late request that still carries the old handle must not reach the reopened line.
  EXPECT_NE(Open(*line), hdLine) << "a reopened line gets a new handle";
}

// Tracking of calls does not depend on TAPI listening: state and mode are kept, only the messages
// are held back.
TEST_F(LineDeviceTest, AClosedLineStoresStatesButSendsNothing) {
  auto line = Make(kDigitalStation);
  // State 0 makes OFFERING a real change, so the silence comes from the closed line and not from
  // an unchanged state.
  const KSPTapiCallPtr call = AddCall(*line, 0, "300");
  line->SendNSetCallState(call, LINECALLSTATE_OFFERING, LINEOFFERINGMODE_ACTIVE);
  line->SendCallInfoChangedMsg(call, LINECALLINFOSTATE_CALLERID);
  line->SendAddressStateMsg(LINEADDRESSSTATE_DEVSPECIFIC);
  line->SendLineDevStateMsg(LINEDEVSTATE_INSERVICE, 0, 0);
  line->SendNewCallMsg(call);
  line->SendLineClose();
  EXPECT_TRUE(provider_test::Messages().empty());
  EXPECT_EQ(call->GetCallState(), LINECALLSTATE_OFFERING);
  EXPECT_EQ(call->GetCallMode(), LINEOFFERINGMODE_ACTIVE);
}

// The order of the sends matters. LINE_NEWCALL replaces the call's TAPI handle, so the messages
// expected with 0x77 go before it, and LINE_CLOSE comes last because it removes the calls.
TEST_F(LineDeviceTest, AnOpenLineSendsEachMessageWithItsParameters) {
  auto line = Make(kDigitalStation);
  Open(*line);
  const KSPTapiCallPtr call = AddCall(*line, 0, "300", 0x77);
  line->SendNSetCallState(call, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
  line->SendCallInfoChangedMsg(call, LINECALLINFOSTATE_CALLERID);
  line->SendAddressStateMsg(LINEADDRESSSTATE_DEVSPECIFIC);
  line->SendLineDevStateMsg(LINEDEVSTATE_OTHER, 5, 6);
  line->SendNewCallMsg(call);
  line->SendLineClose();

  const auto messages = provider_test::Messages();
  ASSERT_EQ(messages.size(), 6u);
  // Messages about an existing call carry its handle 0x77; those about the line, the address or a
  // new call carry 0. For LINE_ADDRESSSTATE the first parameter is the address number and the
  // state comes second.
  const LineMessage expected[] = {
      {kHtLine, 0x77, LINE_CALLSTATE, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE,
       LINEMEDIAMODE_INTERACTIVEVOICE},
      {kHtLine, 0x77, LINE_CALLINFO, LINECALLINFOSTATE_CALLERID, 0, 0},
      {kHtLine, 0, LINE_ADDRESSSTATE, 0, LINEADDRESSSTATE_DEVSPECIFIC, 0},
      {kHtLine, 0, LINE_LINEDEVSTATE, LINEDEVSTATE_OTHER, 5, 6},
      {kHtLine, 0, LINE_NEWCALL, call->GetHandle(), 0, 0},
      {kHtLine, 0, LINE_CLOSE, 0, 0, 0},
  };
  for (std::size_t i = 0; i < messages.size(); ++i) {
    EXPECT_EQ(messages[i].htLine, expected[i].htLine) << i;
    EXPECT_EQ(messages[i].htCall, expected[i].htCall) << i;
    EXPECT_EQ(messages[i].dwMsg, expected[i].dwMsg) << i;
    EXPECT_EQ(messages[i].dwParam1, expected[i].dwParam1) << i;
    // LINE_NEWCALL's second parameter is where TAPI writes its handle back.
    if (expected[i].dwMsg != LINE_NEWCALL) {
      EXPECT_EQ(messages[i].dwParam2, expected[i].dwParam2) << i;
    }
    EXPECT_EQ(messages[i].dwParam3, expected[i].dwParam3) << i;
  }
  // The recorder plays TAPI's part and writes a handle through the second parameter of
  // LINE_NEWCALL. The call must now hold that one instead of 0x77.
  EXPECT_EQ(call->Get(&KSPCallFields::m_htCall), provider_test::kNewCallHandle);
  EXPECT_EQ(line->GetCallCount(), 0) << "LINE_CLOSE goes with every call";
}

// Three sends: a new state, the same state again and the same state with another mode. They give
// one message, none and one more.
TEST_F(LineDeviceTest, AnUnchangedStateSendsNothingAndKeepsItsEntryTime) {
  auto line = Make(kDigitalStation);
  Open(*line);
  const KSPTapiCallPtr call = AddCall(*line, 0, "300");
  line->SendNSetCallState(call, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
  const SYSTEMTIME stamped = call->Get(&KSPCallFields::m_StateEntryTime);
  EXPECT_NE(stamped.wYear, 0);
  // The entry time is kept in whole seconds.
  EXPECT_EQ(stamped.wMilliseconds, 0);
  // The sends follow each other so quickly that a renewed stamp could equal the first. An old date
  // makes a second stamping visible.
  call->Update(
      [&](KSPCallFields& c) { c.m_StateEntryTime = SYSTEMTIME{2001, 1, 1, 1, 1, 1, 1, 0}; });
  line->SendNSetCallState(call, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
  EXPECT_EQ(provider_test::Messages().size(), 1u);
  EXPECT_EQ(call->Get(&KSPCallFields::m_StateEntryTime).wYear, 2001);

  // A new mode alone is reported, and the state's entry time stays.
  line->SendNSetCallState(call, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVEHELD);
  EXPECT_EQ(provider_test::Messages().size(), 2u);
  EXPECT_EQ(call->Get(&KSPCallFields::m_StateEntryTime).wYear, 2001);
}

// The line is open, so the silence is due to the call: an idle one has nothing left to announce,
// and a null pointer is accepted and ignored.
TEST_F(LineDeviceTest, NoCallInfoForAnIdleCall) {
  auto line = Make(kDigitalStation);
  Open(*line);
  const KSPTapiCallPtr call = AddCall(*line, LINECALLSTATE_IDLE, "300");
  line->SendCallInfoChangedMsg(call, LINECALLINFOSTATE_CALLERID);
  line->SendCallInfoChangedMsg(nullptr, LINECALLINFOSTATE_CALLERID);
  EXPECT_TRUE(provider_test::Messages().empty());
}

// Storing the data finishes at once, without a wait for the exchange, and TAPI hears of it through
// a single LINE_CALLINFO. The count also shows that adding the call sent nothing.
TEST_F(LineDeviceTest, CallDataIsStoredAndAnnounced) {
  auto line = Make(kDigitalStation);
  Open(*line);
  const KSPTapiCallPtr call = AddCall(*line, LINECALLSTATE_CONNECTED, "300");
  BYTE data[] = {9, 8};
  EXPECT_EQ(line->LineSetCallData(5, call->GetHandle(), data, sizeof(data)), KSP_STEP_DONE);
  const auto messages = provider_test::Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].dwMsg, LINE_CALLINFO);
  EXPECT_EQ(messages[0].dwParam1, LINECALLINFOSTATE_CALLDATA);
}

// Calls in the unknown state are cleared out along with the disconnected ones. The line was not
// opened, so idle calls leave it right away; an open line keeps them, as the next test shows.
TEST_F(LineDeviceTest, DisconnectedCallsGoIdleAndLeaveAClosedLine) {
  auto line = Make(kDigitalStation);
  const KSPTapiCallPtr gone = AddCall(*line, LINECALLSTATE_DISCONNECTED, "300");
  const KSPTapiCallPtr unknown = AddCall(*line, LINECALLSTATE_UNKNOWN, "301");
  const KSPTapiCallPtr kept = AddCall(*line, LINECALLSTATE_CONNECTED, "302");
  line->RemoveAllDisconnectedCalls();
  EXPECT_EQ(gone->GetCallState(), LINECALLSTATE_IDLE);
  EXPECT_EQ(unknown->GetCallState(), LINECALLSTATE_IDLE);
  EXPECT_EQ(line->GetCallCount(), 1);
  EXPECT_EQ(line->FindCall(kept->GetHandle()), kept);
}

// An unknown state is treated like ringback, so "302" is collected and the connected "301" is left
// out. The numbers come in the order in which the calls were added.
TEST_F(LineDeviceTest, RingbackCallsAreIdledAndTheirPartiesCollected) {
  auto line = Make(kDigitalStation);
  Open(*line);
  AddCall(*line, LINECALLSTATE_RINGBACK, "300");
  AddCall(*line, LINECALLSTATE_CONNECTED, "301");
  AddCall(*line, LINECALLSTATE_UNKNOWN, "302");
  std::vector<std::string> numbers;
  EXPECT_EQ(line->IdleRingbackCalls(numbers), 2);
  EXPECT_EQ(numbers, (std::vector<std::string>{"300", "302"}));
  EXPECT_EQ(line->GetCallCount(), 3) << "an open line keeps its calls until TAPI closes them";
}

TEST_F(LineDeviceTest, FindsAndFilters) {
  auto line = Make(kDigitalStation);
  EXPECT_EQ(line->FindCallByNumber(""), nullptr);
  const KSPTapiCallPtr call = AddCall(*line, LINECALLSTATE_OFFERING, "300");
  EXPECT_EQ(line->FindCallByNumber("300"), call);
  EXPECT_EQ(line->FindCallByState(LINECALLSTATE_OFFERING), call);
  // The number must match: another party's number leaves the offering call as it is. With the
  // right number the call goes idle and, the line being closed, disappears from it.
  line->IdleOfferingCallTo("301");
  EXPECT_EQ(call->GetCallState(), LINECALLSTATE_OFFERING);
  line->IdleOfferingCallTo("300");
  EXPECT_EQ(line->GetCallCount(), 0);
  // Digits, star and hash stay and everything else goes: the plus, blanks, brackets, dash and
  // letter are dropped, leaving 1, 2, 0, *, 5, # and 9.
  EXPECT_EQ(KSPTapiLineDevice::FilterDigits("+1 (20) *5#-x9"), "120*5#9");
}

// A request ID and a continuation together make a waiting operation. RunPendingStep feeds an
// answer code to the continuation, whose result decides whether it stays armed.
TEST_F(LineDeviceTest, ThePendingRequestAndItsContinuation) {
  auto line = Make(kDigitalStation);
  EXPECT_EQ(line->RunPendingStep(51, ""), KSP_STEP_NO_PENDING);
  line->SetRequestID(12);
  line->SetContinuation(&KSPTapiLineDevice::HoldContinue);
  EXPECT_TRUE(line->HasPendingOperation());
  // The continuation does not take this code as its answer, so it stays armed for the next one.
  EXPECT_EQ(line->RunPendingStep(52, ""), KSP_STEP_KEEP_WAITING);
  EXPECT_TRUE(line->HasContinuation());
  EXPECT_EQ(line->RunPendingStep(71, ""), LINEERR_OPERATIONFAILED);
  EXPECT_FALSE(line->HasContinuation()) << "a failed continuation is disarmed";

  // A continuation whose request was cleared meanwhile does not run.
  line->SetContinuation(&KSPTapiLineDevice::HoldContinue);
  line->ClearPendingOperation();
  EXPECT_FALSE(line->HasPendingOperation());
  // Having no request wins over having a continuation: the step reports that nothing is pending
  // and also drops the leftover, so it cannot act on a later request.
  EXPECT_EQ(line->RunPendingStep(57, ""), KSP_STEP_NO_PENDING);
  EXPECT_FALSE(line->HasContinuation());
}
