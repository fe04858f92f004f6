// The station's feature steps in the provider: call completion on the line's calls, the replies
// that end, keep or fail a feature request, and status queries that run beside a pending request.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/command.h"
#include "provider/line_device_factory.h"
#include "provider/line_handler.h"
#include "provider/station_device.h"
#include "testing/recorder.h"

namespace {

constexpr int kTenant = 1;
constexpr int kDigitalStation = 2;
constexpr int kAnalogTrunk = 4;
// Must be nonzero: the checks read a served id of 0 as "this reply belonged to no request", so 0
// here could not be told from that.
constexpr DRV_REQUESTID kRequest = 41;

// Copies the payload out, so the bytes outlive the temporary command passed in and compare
// directly with the vectors TakeCommands gives.
std::vector<BYTE> BytesOf(const KSPVRXCommand& command) {
  // The braces pick the vector's iterator-range constructor, because the two arguments do not
  // convert to BYTE elements.
  return {command.Payload(), command.Payload() + command.Length()};
}

class FeatureStepsTest : public ::testing::Test {
 protected:
  // Tests also call this by hand inside their case loops, so it has to stay repeatable: it empties
  // the recorder and replaces m_line with a new station 201, which leaves behind the calls and
  // pending steps of the case before.
  void SetUp() override {
    provider_test::TakeCommands();
    m_line = KSPCreateLineDevice(KSPLineHandler::Instance(), kDigitalStation, "201", 0, kTenant);
  }

  // State and other party are filled in before the call joins the line. The party is the number
  // that callback, intrude and message-waiting commands are expected to carry.
  KSPTapiCallPtr AddCall(DWORD state, const std::string& party) {
    auto call = std::make_shared<KSPTapiCall>();
    call->SetCallState(state);
    call->Update([&](KSPCallFields& c) { c.m_strOtherParty = party; });
    m_line->AddCall(call);
    return call;
  }

  // Sends the block from a writable copy, with its length not counting a terminating null:
  // "VRXD201" goes out as 7 bytes. It does not claim the line, so a test has to call
  // ClaimRequest(kRequest) first or gets LINEERR_RESOURCEUNAVAIL.
  KSPStepResult DevSpecific(const std::string& block) {
    std::string copy = block;
    return m_line->LineDevSpecific(kRequest, 0, copy.data(), static_cast<DWORD>(copy.size()));
  }

  KSPTapiLineDevicePtr m_line;
};

// Each row runs one completion mode against one call state on a new line. The mode picks the
// command and the state decides whether it is allowed: camp-on is accepted on busy but refused on
// ringback, while callback is accepted on both.
TEST_F(FeatureStepsTest, CallCompletionSendsOneCommandByModeAndCallState) {
  const struct {
    const char* name;
    DWORD mode;
    DWORD state;
    KSPStepResult result;
    std::vector<BYTE> command;  // empty: nothing sent
  } cases[] = {
      {"camp-on on a busy call", LINECALLCOMPLMODE_CAMPON, LINECALLSTATE_BUSY, KSP_STEP_DONE,
       BytesOf(KSPVRXCampOnCommand(kTenant, "201"))},
      {"camp-on on a ringing call",
       LINECALLCOMPLMODE_CAMPON,
       LINECALLSTATE_RINGBACK,
       LINEERR_INVALCALLSTATE,
       {}},
      {"callback on a ringing call", LINECALLCOMPLMODE_CALLBACK, LINECALLSTATE_RINGBACK,
       KSP_STEP_DONE, BytesOf(KSPVRXSetCallbackCommand(kTenant, "201", 1, "202"))},
      {"callback on a busy call", LINECALLCOMPLMODE_CALLBACK, LINECALLSTATE_BUSY, KSP_STEP_DONE,
       BytesOf(KSPVRXSetCallbackCommand(kTenant, "201", 1, "202"))},
      {"intrude on a busy call", LINECALLCOMPLMODE_INTRUDE, LINECALLSTATE_BUSY, KSP_STEP_DONE,
       BytesOf(KSPVRXIntrudeCommand(kTenant, "201", "202"))},
      {"message on a ringing call", LINECALLCOMPLMODE_MESSAGE, LINECALLSTATE_RINGBACK,
       KSP_STEP_DONE, BytesOf(KSPVRXSetMessageWaitingCommand(kTenant, "201", 1, "202"))},
      {"message on a connected call",
       LINECALLCOMPLMODE_MESSAGE,
       LINECALLSTATE_CONNECTED,
       LINEERR_INVALCALLSTATE,
       {}},
      {"an unknown mode", 0x10, LINECALLSTATE_BUSY, LINEERR_INVALCALLCOMPLMODE, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const KSPTapiCallPtr call = AddCall(c.state, "202");
    DWORD completionID = 0;
    // The one result type carries step outcomes and LINEERR codes alike, so accepted and refused
    // rows share this comparison.
    EXPECT_EQ(m_line->LineCompleteCall(kRequest, call->GetHandle(), &completionID, c.mode, 0),
              c.result);
    const auto commands = provider_test::TakeCommands();
    // A refused row has to leave the recorder empty; the completion id checks below apply just to
    // rows that sent a command.
    if (c.command.empty()) {
      EXPECT_TRUE(commands.empty());
      continue;
    }
    // Has to be an ASSERT, since the next line indexes the first command.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], c.command);
    // The completion id is the call's own handle, both in the caller's variable and in the field
    // kept on the call.
    EXPECT_EQ(completionID, call->GetHandle());
    EXPECT_EQ(call->Get(&KSPCallFields::m_dwCompletionID), call->GetHandle());
  }
  // No call was added under this handle. The completion id pointer is null here and on the trunk
  // below.
  EXPECT_EQ(m_line->LineCompleteCall(kRequest, 0x7777, nullptr, LINECALLCOMPLMODE_CAMPON, 0),
            LINEERR_INVALCALLHANDLE);
  // The trunk's call is busy, the state in which a station accepts camp-on, so the refusal comes
  // from the kind of device and not from the call.
  const KSPTapiLineDevicePtr trunk =
      KSPCreateLineDevice(KSPLineHandler::Instance(), kAnalogTrunk, "9001", 1, kTenant);
  auto call = std::make_shared<KSPTapiCall>();
  call->SetCallState(LINECALLSTATE_BUSY);
  trunk->AddCall(call);
  EXPECT_EQ(
      trunk->LineCompleteCall(kRequest, call->GetHandle(), nullptr, LINECALLCOMPLMODE_CAMPON, 0),
      LINEERR_OPERATIONUNAVAIL);
  // Commands pile up until taken, so this one check covers both the unknown handle and the trunk.
  EXPECT_TRUE(provider_test::TakeCommands().empty());
}

// Each feature request from its block, with the replies it then meets and what each gives.
TEST_F(FeatureStepsTest, FeatureRepliesEndKeepOrFailTheRequest) {
  // In each row the last reply ends the request, as done or failed, and those before it must leave
  // it waiting.
  const struct {
    const char* name;
    std::function<void(KSPTapiLineDevice&)> before;
    std::string block;
    std::vector<std::pair<KSPReplyCode, KSPStepResult>> replies;
  } cases[] = {
      {"station information waits through an orbit status",
       [](auto& line) {
         line.UpdateStatus([&](KSPStationStatus& s) {
           s.m_Login.m_bLoggedIn = 1;
           s.m_Login.m_nPort = 1;
         });
       },
       "VRXY201",
       {{123, KSP_STEP_KEEP_WAITING}, {100, KSP_STEP_KEEP_WAITING}, {81, KSP_STEP_DONE}}},
      {"station information fails on the login reply",
       [](auto& line) {
         line.UpdateStatus([&](KSPStationStatus& s) {
           s.m_Login.m_bLoggedIn = 1;
           s.m_Login.m_nPort = 1;
         });
       },
       "VRXY201",
       {{80, LINEERR_OPERATIONFAILED}}},
      {"voice-mail connect ends on connected", {}, "VRXO501", {{51, KSP_STEP_DONE}}},
      {"voice-mail connect ends on on-hook", {}, "VRXO501", {{57, KSP_STEP_DONE}}},
      {"voice-mail connect fails on a failure reason",
       {},
       "VRXO501",
       {{3, LINEERR_OPERATIONFAILED}}},
      {"the DID table ends on its download",
       {},
       "VRXD201",
       {{123, KSP_STEP_KEEP_WAITING}, {91, KSP_STEP_DONE}}},
      {"the lock keeps waiting on initiated",
       {},
       "VRXL11234",
       {{50, KSP_STEP_KEEP_WAITING}, {74, KSP_STEP_DONE}}},
      {"the lock fails on reason 5", {}, "VRXL11234", {{5, LINEERR_OPERATIONFAILED}}},
      {"an instant message ends on its response",
       [](auto& line) { line.UpdateStatus([&](KSPStationStatus& s) { s.m_bIMRegistered = 1; }); },
       "VRXz2202 hello",
       {{115, KSP_STEP_DONE}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new line for each row, so a continuation left by a failed row cannot answer for the next
    // one.
    SetUp();
    // Rows written with {} hold an empty std::function, and calling one would throw
    // std::bad_function_call.
    if (c.before) c.before(*m_line);
    ASSERT_TRUE(m_line->ClaimRequest(kRequest));
    ASSERT_EQ(DevSpecific(c.block), KSP_STEP_PENDING);
    for (const auto& [reply, expected] : c.replies) {
      m_line->m_EventQuery.Reset();
      DRV_REQUESTID served = 0;
      // The served id is reported even when the request merely keeps waiting: in the first row
      // reply 123 gives KSP_STEP_KEEP_WAITING and still sets served to 41.
      EXPECT_EQ(m_line->RunPendingStep(reply, "", &served), expected) << "reply " << reply;
      EXPECT_EQ(served, kRequest);
    }
    // Done or failed, the request's continuation is gone.
    EXPECT_FALSE(m_line->HasContinuation());
  }
}

// A status query and a feature request wait separately on the same line. The steps below follow
// one reply at a time to show which of the two takes it, with m_EventQuery telling whether the
// query's reader was woken.
TEST_F(FeatureStepsTest, AStatusQueryWaitsBesideThePendingRequestAndTakesOnlyItsAnswer) {
  ASSERT_TRUE(m_line->ClaimRequest(kRequest));
  ASSERT_EQ(DevSpecific("VRXD201"), KSP_STEP_PENDING);
  // Drops what the VRXD request sent, so the next check sees the query's command alone.
  provider_test::TakeCommands();

  m_line->m_EventQuery.Reset();
  EXPECT_EQ(m_line->QueryDND(), 1);
  EXPECT_EQ(provider_test::TakeCommands(),
            std::vector<std::vector<BYTE>>{BytesOf(KSPVRXQueryCommand(kTenant, "201", 'D'))});
  // An update response keeps the query waiting and goes on to the request, which waits too.
  EXPECT_EQ(m_line->RunPendingStep(100, ""), KSP_STEP_KEEP_WAITING);
  EXPECT_FALSE(m_line->m_EventQuery.IsSet());
  // The do-not-disturb answer wakes the read and ends the query, not the request.
  DRV_REQUESTID served = 1;
  // served starts at 1, so finding 0 proves the call wrote it: the query took the reply and no
  // request was served.
  EXPECT_EQ(m_line->RunPendingStep(68, "", &served), KSP_STEP_KEEP_WAITING);
  EXPECT_EQ(served, 0u);
  EXPECT_TRUE(m_line->m_EventQuery.IsSet());
  EXPECT_TRUE(m_line->HasContinuation());
  // Ends the request as well, so from here on the queries run with nothing pending beside them.
  EXPECT_EQ(m_line->RunPendingStep(91, "", &served), KSP_STEP_DONE);
  EXPECT_EQ(served, kRequest);

  // Initiated keeps a query waiting without waking the read.
  m_line->m_EventQuery.Reset();
  EXPECT_EQ(m_line->QueryForward(), 1);
  // The query stays, but no request is left for the reply to go on to, hence KSP_STEP_NO_PENDING.
  // Reply 61 below is the query's own and gives KSP_STEP_KEEP_WAITING.
  EXPECT_EQ(m_line->RunPendingStep(50, ""), KSP_STEP_NO_PENDING);
  EXPECT_FALSE(m_line->m_EventQuery.IsSet());
  EXPECT_EQ(m_line->RunPendingStep(61, ""), KSP_STEP_KEEP_WAITING);
  EXPECT_TRUE(m_line->m_EventQuery.IsSet());

  // A refused status query (reason 5) ends the query and fails nothing.
  m_line->m_EventQuery.Reset();
  EXPECT_EQ(m_line->QueryStatusX(), 1);
  EXPECT_EQ(m_line->RunPendingStep(5, ""), KSP_STEP_KEEP_WAITING);
  EXPECT_TRUE(m_line->m_EventQuery.IsSet());
  // The same reply again finds nothing waiting, which proves that the first one removed the query.
  EXPECT_EQ(m_line->RunPendingStep(5, ""), KSP_STEP_NO_PENDING);
}

// The first digit after VRXH switches on or off, the second is the kind, and the rest is the
// target. "VRXH13202" becomes forward code 19 to 202; "VRXH11201" names the line itself and is
// refused. Switching off sends a command just when that feature is active: "VRXH01" with
// forwarding at 0 is done without one.
TEST_F(FeatureStepsTest, TheForwardRequestMapsItsKindAndResetsOnlyWhatIsActive) {
  const struct {
    const char* block;
    int forwarding;
    int dnd;
    KSPStepResult result;
    std::vector<std::vector<BYTE>> commands;
  } cases[] = {
      {"VRXH10", 0, 0, KSP_STEP_DONE, {BytesOf(KSPVRXSetDNDCommand(kTenant, "201", 1))}},
      {"VRXH13202",
       0,
       0,
       KSP_STEP_DONE,
       {BytesOf(KSPVRXSetForwardCommand(kTenant, "201", 19, "202"))}},
      {"VRXH16202", 0, 0, LINEERR_INVALPARAM, {}},
      {"VRXH11201", 0, 0, LINEERR_INVALADDRESS, {}},
      {"VRXH01", 0, 1, KSP_STEP_DONE, {}},
      {"VRXH01", 1, 0, KSP_STEP_DONE, {BytesOf(KSPVRXSetForwardCommand(kTenant, "201", 16, ""))}},
      {"VRXH00", 1, 1, KSP_STEP_DONE, {BytesOf(KSPVRXSetDNDCommand(kTenant, "201", 0))}},
  };
  // The rows share one line, so both flags are written each time and nothing carries over from the
  // row before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block);
    m_line->UpdateStatus([&](KSPStationStatus& s) {
      s.m_bForwarding = c.forwarding;
      s.m_bDND = c.dnd;
    });
    // Tried before the claim on purpose: a command sent by this refused attempt would show up in
    // the comparison at the end of the row.
    EXPECT_EQ(DevSpecific(c.block), LINEERR_RESOURCEUNAVAIL) << "the request must hold the line";
    ASSERT_TRUE(m_line->ClaimRequest(kRequest));
    EXPECT_EQ(DevSpecific(c.block), c.result);
    // Without the release the next row would start with the line already held, and its unclaimed
    // attempt would not be refused.
    ASSERT_TRUE(m_line->ReleaseRequest(kRequest));
    EXPECT_EQ(provider_test::TakeCommands(), c.commands);
  }
}

}  // namespace
