// The line-device class of each exchange type code, and what each class carries out.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/command.h"
#include "provider/line_device_factory.h"
#include "provider/line_handler.h"
#include "provider/station_device.h"
#include "provider/trunk_device.h"
#include "testing/recorder.h"

namespace {

// Checks which class KSPCreateLineDevice makes for a record type and how devices of the different
// classes react to call control, status queries and call-state changes. Each test makes its
// devices through the factory, calls them directly, and compares return values and device status
// with the command bytes that provider_test::TakeCommands() hands back. That record is shared and
// emptied by being taken, so tests on commands take it once before acting, to start empty, and
// again afterwards to see just their own commands. Expected commands are built with the command
// classes and compared byte for byte.
constexpr int kTenant = 3;

std::vector<BYTE> BytesOf(const KSPVRXCommand& command) {
  // The two pointers select the vector's range constructor, because a pointer does not convert to
  // BYTE. The copy therefore holds exactly Length() bytes, and comparing two copies compares
  // length and content.
  return {command.Payload(), command.Payload() + command.Length()};
}

// dynamic_cast also accepts a class derived from T, so the same helper tests the concrete class
// and the station or trunk base. A null device gives false.
template <class T>
bool Is(const KSPTapiLineDevicePtr& device) {
  return dynamic_cast<T*>(device.get()) != nullptr;
}

}  // namespace

TEST(DeviceClasses, EveryTypeCodeMakesItsClass) {
  // Several record types share a class, and the device then reports the code in stored, not the
  // one it was made from: 17 gives an analog station with code 1, 16 an ISDN trunk with code 5, 15
  // a wireless station with code 13.
  const struct {
    int record;
    std::function<bool(const KSPTapiLineDevicePtr&)> isClass;
    DWORD stored;
    bool station;
  } cases[] = {
      {1, Is<KSPAnalogStation>, 1, true},     {17, Is<KSPAnalogStation>, 1, true},
      {2, Is<KSPDigitalStation>, 2, true},    {14, Is<KSPDigitalStation>, 2, true},
      {18, Is<KSPDigitalStation>, 2, true},   {3, Is<KSPVoiceMailPort>, 3, true},
      {4, Is<KSPAnalogTrunk>, 4, false},      {5, Is<KSPIsdnTrunk>, 5, false},
      {16, Is<KSPIsdnTrunk>, 5, false},       {12, Is<KSPIsdnStation>, 12, true},
      {13, Is<KSPWirelessStation>, 13, true}, {15, Is<KSPWirelessStation>, 13, true},
  };
  for (const auto& c : cases) {
    const KSPTapiLineDevicePtr device =
        KSPCreateLineDevice(KSPLineHandler::Instance(), c.record, "201", 0, kTenant);
    // This has to be an ASSERT: the checks below dereference the device.
    ASSERT_NE(device, nullptr) << "record type " << c.record;
    EXPECT_TRUE(c.isClass(device)) << "record type " << c.record;
    EXPECT_EQ(device->GetTypeCode(), c.stored) << "record type " << c.record;
    EXPECT_EQ(device->IsStation(), c.station) << "record type " << c.record;
    // IsStation() and the class hierarchy must tell the same story, and the two bases exclude each
    // other.
    EXPECT_EQ(Is<KSPStationLineDevice>(device), c.station) << "record type " << c.record;
    EXPECT_EQ(Is<KSPTrunkLineDevice>(device), !c.station) << "record type " << c.record;
  }
  // These are the gaps between the known codes, the next code above them, a negative one and a
  // large one. Each yields null instead of some default device, so callers of the factory have to
  // check its result.
  for (const int record : {0, 6, 7, 8, 9, 10, 11, 19, -1, 255}) {
    EXPECT_EQ(KSPCreateLineDevice(KSPLineHandler::Instance(), record, "201", 0, kTenant), nullptr)
        << "record type " << record;
  }
}

TEST(DeviceClasses, IdentityFollowsNumberAndSequence) {
  const KSPTapiLineDevicePtr device =
      KSPCreateLineDevice(KSPLineHandler::Instance(), 2, "8001", 7, kTenant);
  EXPECT_EQ(device->GetDeviceNumber(), "8001");
  EXPECT_EQ(device->GetLineName(), "VRX Line 8001");
  EXPECT_EQ(device->GetDeviceID(), 7u);
  // The permanent ID is the sequence plus 1000, here 7 + 1000, while the device ID is the bare
  // sequence.
  EXPECT_EQ(device->GetPermanentLineID(), 1007u);
  EXPECT_EQ(device->Status().m_bInService, 1);
  // A new device starts with -1, which cannot be mistaken for a real count of zero messages.
  EXPECT_EQ(device->Status().m_nWaitingMessages, -1);
  EXPECT_EQ(device->GetStationLockState(), KSP_LOCK_STATE_UNREPORTED);
}

TEST(DeviceClasses, ATrunkRefusesCallControlAndSendsNothing) {
  const KSPTapiLineDevicePtr trunk =
      KSPCreateLineDevice(KSPLineHandler::Instance(), 5, "9001", 0, kTenant);
  using Step = std::function<KSPStepResult(KSPTapiLineDevice&)>;
  // The start methods take different arguments, so each is wrapped in a lambda with one common
  // signature and the loop can name the one that failed.
  const std::vector<std::pair<const char*, Step>> starts = {
      {"MakeCallStart", [](auto& d) { return d.MakeCallStart("9001", "300"); }},
      {"DialStart", [](auto& d) { return d.DialStart("9001", "300"); }},
      {"AnswerStart", [](auto& d) { return d.AnswerStart("9001", "300"); }},
      {"DropStart", [](auto& d) { return d.DropStart("9001", "300"); }},
      {"HoldStart", [](auto& d) { return d.HoldStart("9001", "300"); }},
      {"UnholdStart", [](auto& d) { return d.UnholdStart("9001", "300", 0); }},
      {"SetupTransferStart", [](auto& d) { return d.SetupTransferStart("9001", "300"); }},
      {"BlindTransferStart", [](auto& d) { return d.BlindTransferStart("9001", "300"); }},
      {"SwapHoldStart", [](auto& d) { return d.SwapHoldStart("9001", "300"); }},
      {"SetupConferenceStart", [](auto& d) { return d.SetupConferenceStart("9001", ""); }},
      {"ParkStart", [](auto& d) { return d.ParkStart("9001", "300"); }},
      {"PickupStart", [](auto& d) { return d.PickupStart("9001", "300"); }},
      {"RedirectStart", [](auto& d) { return d.RedirectStart("9001", "300", "301"); }},
      {"ForwardStart", [](auto& d) { return d.ForwardStart("9001", nullptr); }},
      {"FollowMeStart", [](auto& d) { return d.FollowMeStart("9001", "300"); }},
      {"PageStart", [](auto& d) { return d.PageStart("9001", 1); }},
      {"QueryForwardStart", [](auto& d) { return d.QueryForwardStart("9001"); }},
      {"QueryStatusSnapshotStart", [](auto& d) { return d.QueryStatusSnapshotStart("9001"); }},
  };
  provider_test::TakeCommands();
  for (const auto& [name, start] : starts) {
    EXPECT_EQ(start(*trunk), LINEERR_OPERATIONUNAVAIL) << name;
  }
  // The continuation steps refuse with a different error from the start steps: OPERATIONFAILED,
  // not OPERATIONUNAVAIL.
  EXPECT_EQ(trunk->HoldContinue(52, ""), LINEERR_OPERATIONFAILED);
  EXPECT_EQ(trunk->SMBlindTransfer(57, ""), LINEERR_OPERATIONFAILED);
  EXPECT_TRUE(provider_test::TakeCommands().empty());
}

TEST(DeviceClasses, ATrunkAnswersTheCallStatusQueriesWithItsLineByte) {
  const KSPTapiLineDevicePtr trunk =
      KSPCreateLineDevice(KSPLineHandler::Instance(), 4, "9001", 0, kTenant);
  provider_test::TakeCommands();
  EXPECT_EQ(trunk->QueryDeviceCallStatus(1), 1);
  // The repeat also returns 1 but sends nothing, since the first query is still unanswered. That
  // is why four calls leave three commands below.
  EXPECT_EQ(trunk->QueryDeviceCallStatus(1), 1) << "one query at a time";
  EXPECT_EQ(trunk->QueryLineCallStatus(), 1);
  // On a trunk this step is finished as soon as its snapshot query is out, so it reports
  // KSP_STEP_DONE.
  EXPECT_EQ(trunk->LineCallStatusStart("9001", 2), KSP_STEP_DONE);
  const auto commands = provider_test::TakeCommands();
  ASSERT_EQ(commands.size(), 3u);
  // kTenant is 3, not 0, so a command that lost its line byte would differ here.
  EXPECT_EQ(commands[0], BytesOf(KSPVRXDeviceCallStatusCommand(kTenant, "9001", 1)));
  EXPECT_EQ(commands[1], BytesOf(KSPVRXCallStatusSnapshotCommand(kTenant, "9001")));
  EXPECT_EQ(commands[2], BytesOf(KSPVRXCallStatusSnapshotCommand(kTenant, "9001")));
}

TEST(DeviceClasses, SnapshotOnlyStationsSkipTheirOtherQueries) {
  for (const int record : {12, 13, 3}) {
    const KSPTapiLineDevicePtr station =
        KSPCreateLineDevice(KSPLineHandler::Instance(), record, "201", 0, kTenant);
    using Query = KSPStepResult (KSPTapiLineDevice::*)();
    // For these station types each of these queries must succeed without sending anything; the
    // snapshot query further down is the one that goes out.
    const Query quiet[] = {
        &KSPTapiLineDevice::QueryForward,        &KSPTapiLineDevice::QueryDND,
        &KSPTapiLineDevice::QueryMessageWaiting, &KSPTapiLineDevice::QueryCallbackList,
        &KSPTapiLineDevice::QueryVMCount,        &KSPTapiLineDevice::QueryVMRecord,
        &KSPTapiLineDevice::QueryStatusP,        &KSPTapiLineDevice::QueryStatusU,
        &KSPTapiLineDevice::QueryStatusK,        &KSPTapiLineDevice::QueryStatusX,
        &KSPTapiLineDevice::UnregisterForIM};
    provider_test::TakeCommands();
    for (const Query query : quiet) {
      // The event is cleared before each query, so finding it set proves that this very query
      // released a waiting reader.
      station->m_EventQuery.Reset();
      EXPECT_EQ(((*station).*query)(), 1) << "record type " << record;
      EXPECT_TRUE(station->m_EventQuery.IsSet()) << "a waiting read goes on at once";
    }
    EXPECT_TRUE(provider_test::TakeCommands().empty()) << "record type " << record;
    EXPECT_EQ(station->QueryStatusSnapshot(), 1);
    const auto commands = provider_test::TakeCommands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], BytesOf(KSPVRXQueryCommand(kTenant, "201", 'z')));
  }
}

TEST(DeviceClasses, OtherStationsSendTheStatusQueriesAndWaitForTheirAnswers) {
  const KSPTapiLineDevicePtr station =
      KSPCreateLineDevice(KSPLineHandler::Instance(), 2, "201", 0, kTenant);
  provider_test::TakeCommands();
  station->m_EventQuery.Reset();
  EXPECT_EQ(station->QueryForward(), 1);
  // With a command under way the event stays clear; a reader has to wait for the exchange's
  // answer.
  EXPECT_FALSE(station->m_EventQuery.IsSet());
  const auto commands = provider_test::TakeCommands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0], BytesOf(KSPVRXQueryCommand(kTenant, "201", 'F')));
}

TEST(DeviceClasses, AVoiceMailPortHoldsTheCallToTheHeldNumberForTransfer) {
  const KSPTapiLineDevicePtr port =
      KSPCreateLineDevice(KSPLineHandler::Instance(), 3, "501", 0, kTenant);
  HDRVLINE hdLine = 0;
  provider_test::Clear();
  // Opening the line registers the recorder as its event callback, which is what makes the
  // LINE_CALLSTATE message visible below.
  ASSERT_EQ(port->LineOpen(0x66, &hdLine, provider_test::RecordLineEvent), 0);
  auto call = std::make_shared<KSPTapiCall>();
  call->SetCallState(LINECALLSTATE_CONNECTED);
  // The held number is matched against the call's other party, so the call needs one.
  call->Update([&](KSPCallFields& c) { c.m_strOtherParty = "300"; });
  port->AddCall(call);
  EXPECT_EQ(port->LineHeldEvent("300", 0), 1);
  EXPECT_EQ(call->GetCallState(), LINECALLSTATE_ONHOLDPENDTRANSFER);
  EXPECT_EQ(call->GetCallMode(), 0u);
  const auto messages = provider_test::Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].dwMsg, LINE_CALLSTATE);
  EXPECT_EQ(messages[0].dwParam1, LINECALLSTATE_ONHOLDPENDTRANSFER);
  // An unknown held number changes nothing.
  EXPECT_EQ(port->LineHeldEvent("999", 0), 1);
  EXPECT_EQ(provider_test::Messages().size(), 1u);
}

TEST(DeviceClasses, AStationAsksForTheCallStatusWhenOneOfSeveralCallsGoesIdle) {
  // With one call the line is empty after it goes idle and no query is wanted. With two, one call
  // remains, and the flag must ask for its status.
  for (const int calls : {1, 2}) {
    const KSPTapiLineDevicePtr station =
        KSPCreateLineDevice(KSPLineHandler::Instance(), 2, "201", 0, kTenant);
    std::vector<KSPTapiCallPtr> added;
    for (int i = 0; i < calls; ++i) {
      auto call = std::make_shared<KSPTapiCall>();
      call->SetCallState(LINECALLSTATE_CONNECTED);
      station->AddCall(call);
      added.push_back(call);
    }
    station->SendNSetCallState(added[0], LINECALLSTATE_IDLE, 0);
    EXPECT_EQ(station->Status().m_bCallStatusQuery, calls == 2 ? 1 : 0) << calls << " calls";
  }
  const KSPTapiLineDevicePtr trunk =
      KSPCreateLineDevice(KSPLineHandler::Instance(), 4, "9001", 0, kTenant);
  // Two calls would raise the flag on a station, so a 0 here comes from the device being a trunk.
  for (int i = 0; i < 2; ++i) trunk->AddCall(std::make_shared<KSPTapiCall>());
  trunk->SendNSetCallState(trunk->Calls().Snapshot()[0], LINECALLSTATE_IDLE, 0);
  EXPECT_EQ(trunk->Status().m_bCallStatusQuery, 0) << "only station lines ask";
}

TEST(DeviceClasses, AStatusReadOnAWirelessStationSendsOnlyTheCallStatusAndSnapshotQueries) {
  const KSPTapiLineDevicePtr station =
      KSPCreateLineDevice(KSPLineHandler::Instance(), 13, "201", 0, kTenant);
  provider_test::TakeCommands();
  provider_test::VarStruct<LINEDEVSTATUS> status(KSP_DEVSTATUS_FIXED_SIZE);
  // The read completes with nobody answering, because the queries a wireless station skips set the
  // event themselves.
  ASSERT_EQ(station->LineGetDevStatus(status.get()), 0);
  const auto commands = provider_test::TakeCommands();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0], BytesOf(KSPVRXCallStatusSnapshotCommand(kTenant, "201")));
  EXPECT_EQ(commands[1], BytesOf(KSPVRXQueryCommand(kTenant, "201", 'z')));
  // Both flags must be down again after the read; the second read below then sends nothing.
  EXPECT_EQ(station->Status().m_bDevStatusRefresh, 0);
  EXPECT_EQ(station->Status().m_bDevStatusRead, 0);

  // Only the first complete read refreshes.
  provider_test::VarStruct<LINEDEVSTATUS> again(KSP_DEVSTATUS_FIXED_SIZE);
  ASSERT_EQ(station->LineGetDevStatus(again.get()), 0);
  EXPECT_TRUE(provider_test::TakeCommands().empty());
}
