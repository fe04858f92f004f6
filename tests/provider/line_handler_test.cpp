// The line handler's device registry: creation from device records, the number lookup, added
// devices, closing every line and resetting the table.
#include "provider/line_handler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "link/event_decoders.h"
#include "link/start_events.h"
#include "provider/station_device.h"
#include "testing/recorder.h"

namespace {

// Raw types from the device records. Several of them can mean the same kind of device: 17 also
// gives an analog station, as a test below shows.
constexpr int kAnalogStation = 1;
constexpr int kDigitalStation = 2;
constexpr int kAnalogTrunk = 4;

// The handler is a single instance for the process, so each test has to put its table, procedures
// and ID base into a known state and empty the table afterwards.
class LineHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Emptying the table does not forget the first station, which is why that is a step of its own
    // below.
    handler().ResetDeviceTable();
    // As a provider start does: the first station is the one this test adds.
    handler().ForgetFirstStation();
    handler().SetDeviceIDBase(0);
    handler().SetCompletionProc(provider_test::RecordCompletion);
    // The value 0x99 comes back as the first parameter of LINE_CREATE, which tells TAPI whom the
    // new line belongs to.
    handler().SetLineCreateProc(0x99, provider_test::RecordLineEvent);
    // Done last, so that nothing recorded during the set-up counts as a result of the test.
    provider_test::Clear();
  }
  // Lets go of the devices, so none stays registered in the shared handler for whatever runs next.
  void TearDown() override { handler().ResetDeviceTable(); }

  static KSPLineHandler& handler() { return KSPLineHandler::Instance(); }

  // The device record of an added device, as the link decodes it.
  static int AddDevice(const std::string& number, int type, int line) {
    // Only the number's text, the type and the line are set; the other fields keep their defaults.
    KSPVRXDeviceEvent event;
    event.m_number.m_strText = number;
    event.m_nDeviceType = type;
    event.m_nLine = line;
    return handler().ProcessDeviceAddedEvent(event);
  }

  // A switch-version answer with block as its record.
  static int SwitchVersion(const BYTE* block, std::size_t size) {
    KSPVRXQueryResponseEvent event;
    event.m_number.m_strText = "201";
    event.m_nSubCode = 'k';
    // The bytes are copied into the event. Their count is the record length the handler sees, so a
    // test chooses a short record simply by passing a smaller array.
    event.m_vecBlock.assign(block, block + size);
    return handler().ProcessSwitchVersionInfoEvent(event);
  }
};

}  // namespace

// A number is matched as written, with its leading zeros: "0205" is found but "205" is not, and
// "0123" does not lead to "123".
TEST_F(LineHandlerTest, NumbersAreFoundByTheIndexOrTheListByTheirForm) {
  handler().AddLineDevice("123", kDigitalStation, 1);
  handler().AddLineDevice("12345", kDigitalStation, 1);
  handler().AddLineDevice("*1", kDigitalStation, 1);
  handler().AddLineDevice("0205", kDigitalStation, 1);
  handler().AddLineDevice("Unknown", kDigitalStation, 1);
  EXPECT_EQ(handler().GetDeviceCount(), 5);

  // The last two cases must find nothing for different reasons: "Unknown" is registered, as the
  // count of 5 shows, but is no usable number, and the empty text names no device.
  const struct {
    const char* number;
    bool found;
  } cases[] = {{"123", true},  {"12345", true}, {"*1", true},       {"0205", true},
               {"205", false}, {"0123", false}, {"Unknown", false}, {"", false}};
  for (const auto& c : cases) {
    const KSPTapiLineDevicePtr device = handler().FindLineDeviceByNumber(c.number);
    EXPECT_EQ(device != nullptr, c.found) << "\"" << c.number << "\"";
    if (device) {
      // Finding some device is not enough; an index slot shared by two numbers would return the
      // wrong one.
      EXPECT_EQ(device->GetDeviceNumber(), c.number);
    }
  }
  // The name lookup refuses "Unknown" even though a device carries that number.
  EXPECT_EQ(handler().FindLineDeviceByName("Unknown"), nullptr);
  EXPECT_NE(handler().FindLineDeviceByName("12345"), nullptr);
}

// An event's number goes to the index by its decoded value: every field finds what its text finds.
TEST_F(LineHandlerTest, ADecodedNumberFindsTheDeviceItsTextFinds) {
  for (const char* number : {"1", "123", "0205", "*1", "9999", "0", "12"})
    handler().AddLineDevice(number, kDigitalStation, 1);
  // Ten values in four positions give 10,000 fields, mixing low values with two from outside that
  // range. The texts they decode to need not be known here, since both lookups start from the same
  // decoded number.
  const BYTE alphabet[] = {0x00, 0x01, 0x02, 0x03, 0x05, 0x09, 0x0A, 0x0F, 0xFF, '1'};
  int found = 0;
  for (BYTE a : alphabet)
    for (BYTE b : alphabet)
      for (BYTE c : alphabet)
        for (BYTE d : alphabet) {
          const BYTE field[4] = {a, b, c, d};
          const KSPDeviceNumber number = DecodeDeviceNumber(field);
          const KSPTapiLineDevicePtr byText = handler().FindLineDeviceByNumber(number.m_strText);
          // ASSERT stops at the first field that differs, instead of printing up to 10,000
          // failures.
          ASSERT_EQ(handler().FindLineDeviceByNumber(number), byText) << number.m_strText;
          found += byText != nullptr;
        }
  // Seven devices are registered, so more than 7 hits means that at least one of them was reached
  // by two different fields.
  EXPECT_GT(found, 7) << "the fields reach every device, some by more than one spelling";
}

// Of the five records only "201" and "203" are kept. Type 6, the empty number and the repeated
// "201" are refused, and a refused record uses up no ID, so "203" gets 1.
TEST_F(LineHandlerTest, DownloadRecordsGetSequentialIDsAndOnlyKnownTypesCount) {
  handler().AddLineDevice("201", kAnalogStation, 1);
  handler().AddLineDevice("202", 6, 1);
  handler().AddLineDevice("", kAnalogStation, 1);
  handler().AddLineDevice("203", 17, 1);
  handler().AddLineDevice("201", kDigitalStation, 1);
  EXPECT_EQ(handler().GetDeviceCount(), 2);
  const KSPTapiLineDevicePtr first = handler().FindLineDeviceByDeviceID(0);
  const KSPTapiLineDevicePtr second = handler().FindLineDeviceByDeviceID(1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->GetDeviceNumber(), "201");
  EXPECT_EQ(first->GetTypeCode(), KSP_TYPE_ANALOG_STATION) << "the duplicate left it alone";
  EXPECT_EQ(second->GetDeviceNumber(), "203");
  EXPECT_EQ(second->GetTypeCode(), KSP_TYPE_ANALOG_STATION);
  EXPECT_EQ(handler().FindLineDeviceByNumber("202"), nullptr);
}

// The first station is the earliest one added that is not a trunk: "9001" is passed over, "204" is
// taken and "205" does not replace it.
TEST_F(LineHandlerTest, TheFirstStationIsRememberedAndTrunksDoNotCount) {
  handler().AddLineDevice("9001", kAnalogTrunk, 1);
  EXPECT_EQ(KSPFirstStationNumber(), "");
  handler().AddLineDevice("204", kDigitalStation, 1);
  handler().AddLineDevice("205", kDigitalStation, 1);
  EXPECT_EQ(KSPFirstStationNumber(), "204");
  handler().ResetDeviceTable();
  EXPECT_EQ(KSPFirstStationNumber(), "204") << "a reset keeps it";
}

// One line with two calls and a redirect target serves all lookups, and "202" is the second
// device, so a lookup that simply returned the first entry would fail.
TEST_F(LineHandlerTest, HandleAndCallLookups) {
  handler().AddLineDevice("201", kDigitalStation, 1);
  handler().AddLineDevice("202", kDigitalStation, 1);
  const KSPTapiLineDevicePtr line = handler().FindLineDeviceByNumber("202");
  HDRVLINE hdLine = 0;
  ASSERT_EQ(line->LineOpen(1, &hdLine, provider_test::RecordLineEvent), 0);
  EXPECT_EQ(handler().FindLineDeviceByHandle(hdLine), line);
  // Line "201" was not opened. The closed value must still not lead to it, or a request with a
  // closed handle would act on some arbitrary line.
  EXPECT_EQ(handler().FindLineDeviceByHandle(KSP_LINE_HANDLE_CLOSED), nullptr);

  auto call = std::make_shared<KSPTapiCall>();
  call->SetCallState(LINECALLSTATE_CONNECTED);
  call->Update([&](KSPCallFields& c) { c.m_strOtherParty = "300"; });
  line->AddCall(call);
  // A party is in conference when its line holds both a call with this special party and a live
  // call to the party itself. Putting the second on hold, as done below, is enough to end the
  // match.
  auto conference = std::make_shared<KSPTapiCall>();
  conference->Update([&](KSPCallFields& c) { c.m_strOtherParty = KSP_CONFERENCE_CALL_PARTY; });
  line->AddCall(conference);
  line->UpdateStatus([&](KSPStationStatus& s) { s.m_strRedirectTarget = "777"; });

  EXPECT_EQ(handler().FindLineDeviceByCall(call->GetHandle()), line);
  EXPECT_EQ(handler().FindLineDeviceByCall(0x7FFFFFF), nullptr);
  EXPECT_EQ(handler().FindLineDeviceWithCallTo("300"), line);
  EXPECT_EQ(handler().FindConferenceLine("300"), line);
  // There is no call to "777"; the match comes from the redirect target in the line's status.
  EXPECT_EQ(handler().FindLineDeviceByOtherParty("777"), line);
  call->SetCallState(LINECALLSTATE_ONHOLD);
  EXPECT_EQ(handler().FindConferenceLine("300"), nullptr) << "a held party is not in conference";
}

// For a number already in the table the event creates nothing. It sets the existing device back in
// service and reports that with LINEDEVSTATE_INSERVICE, not with LINE_CREATE.
TEST_F(LineHandlerTest, AKnownAddedDeviceComesBackIntoService) {
  handler().AddLineDevice("201", kDigitalStation, 1);
  const KSPTapiLineDevicePtr line = handler().FindLineDeviceByNumber("201");
  HDRVLINE hdLine = 0;
  // Opened because a closed line would update its status without sending the message checked
  // below.
  ASSERT_EQ(line->LineOpen(0x44, &hdLine, provider_test::RecordLineEvent), 0);
  line->UpdateStatus([&](KSPStationStatus& s) { s.m_bInService = 0; });
  AddDevice("201", kDigitalStation, 1);
  EXPECT_EQ(line->Status().m_bInService, 1);
  EXPECT_EQ(handler().GetDeviceCount(), 1);
  const auto messages = provider_test::Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].dwMsg, LINE_LINEDEVSTATE);
  EXPECT_EQ(messages[0].dwParam1, LINEDEVSTATE_INSERVICE);
}

// A new device gets the ID base plus the number of devices before it: 40 + 2 = 42. Later lookups
// by ID must use that same value.
TEST_F(LineHandlerTest, AnUnknownAddedDeviceIsAnnouncedWithItsTemporaryID) {
  handler().AddLineDevice("201", kDigitalStation, 1);
  handler().AddLineDevice("202", kDigitalStation, 1);
  handler().SetDeviceIDBase(40);
  AddDevice("8001", kAnalogTrunk, 1);
  // Type 9 is not known, so this device is neither registered nor announced; the single message
  // belongs to "8001".
  AddDevice("8002", 9, 1);
  EXPECT_EQ(handler().GetDeviceCount(), 3);
  const auto messages = provider_test::Messages();
  ASSERT_EQ(messages.size(), 1u);
  // TAPI has not opened the new line yet, so there is no line handle to send and both handles are
  // 0.
  EXPECT_EQ(messages[0].htLine, 0u);
  EXPECT_EQ(messages[0].htCall, 0u);
  EXPECT_EQ(messages[0].dwMsg, LINE_CREATE);
  EXPECT_EQ(messages[0].dwParam1, 0x99u);
  EXPECT_EQ(messages[0].dwParam2, 42u);
  EXPECT_EQ(messages[0].dwParam3, 0u);
  const KSPTapiLineDevicePtr added = handler().FindLineDeviceByNumber("8001");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->GetDeviceID(), 42u);
  EXPECT_EQ(handler().FindLineDeviceByDeviceID(42), added);
  EXPECT_EQ(handler().FindLineDeviceByNumber("8002"), nullptr);
}

// Three lines in different states: "201" is closed with a request waiting, "202" is open with a
// call, and "203" has a continuation but no request. Each must be cleaned up without affecting the
// results of the others.
TEST_F(LineHandlerTest, ClosingAllLinesFailsTheirPendingRequestsFirst) {
  handler().AddLineDevice("201", kDigitalStation, 1);
  handler().AddLineDevice("202", kDigitalStation, 1);
  handler().AddLineDevice("203", kDigitalStation, 1);
  const KSPTapiLineDevicePtr waiting = handler().FindLineDeviceByNumber("201");
  const KSPTapiLineDevicePtr open = handler().FindLineDeviceByNumber("202");
  HDRVLINE hdLine = 0;
  ASSERT_EQ(open->LineOpen(0x45, &hdLine, provider_test::RecordLineEvent), 0);
  open->AddCall(std::make_shared<KSPTapiCall>());
  // The line is not open, yet its request must be completed. TAPI waits for an answer to each
  // request it has handed over, whatever the line's state.
  waiting->SetRequestID(17);
  waiting->SetContinuation(&KSPTapiLineDevice::HoldContinue);
  // A continuation that outlived its request reports nothing.
  handler().FindLineDeviceByNumber("203")->SetContinuation(&KSPTapiLineDevice::HoldContinue);

  handler().SendLineCloseToAllLines();
  const auto completions = provider_test::Completions();
  ASSERT_EQ(completions.size(), 1u);
  EXPECT_EQ(completions[0].dwRequestID, 17u);
  EXPECT_EQ(completions[0].lResult, LINEERR_OPERATIONFAILED);
  // Request and continuation are both cleared, so an answer arriving later cannot complete request
  // 17 a second time.
  EXPECT_FALSE(waiting->HasPendingOperation());
  EXPECT_FALSE(waiting->HasContinuation());
  EXPECT_EQ(open->GetCallCount(), 0);
  const auto messages = provider_test::Messages();
  ASSERT_EQ(messages.size(), 1u) << "only the open line hears LINE_CLOSE";
  EXPECT_EQ(messages[0].dwMsg, LINE_CLOSE);
  EXPECT_EQ(messages[0].htLine, 0x45u);
}

// The two numbers are kept in different places, one in the index and one in the list, so a reset
// that emptied only one of them would be noticed.
TEST_F(LineHandlerTest, AResetLeavesNoEntryBehindAndSparesDevicesInUse) {
  handler().AddLineDevice("123", kDigitalStation, 1);
  handler().AddLineDevice("12345", kDigitalStation, 1);
  KSPTapiLineDevicePtr inUse = handler().FindLineDeviceByNumber("123");
  const std::weak_ptr<KSPTapiLineDevice> indexed = inUse;
  // The pointer returned by the lookup dies at the end of this statement, leaving the handler as
  // the only owner. For "123" the test itself stays a second owner.
  const std::weak_ptr<KSPTapiLineDevice> listed = handler().FindLineDeviceByNumber("12345");

  handler().SetDeviceIDBase(40);
  EXPECT_EQ(handler().ResetDeviceTable(), 0);
  EXPECT_EQ(handler().GetDeviceCount(), 0) << "the next download numbers its devices from 0";
  EXPECT_EQ(handler().DeviceList().GetCount(), 0);
  EXPECT_EQ(handler().FindLineDeviceByNumber("123"), nullptr);
  EXPECT_EQ(handler().FindLineDeviceByNumber("12345"), nullptr);
  EXPECT_EQ(handler().FindLineDeviceByDeviceID(0), nullptr);
  EXPECT_TRUE(listed.expired()) << "nothing else held it";
  ASSERT_FALSE(indexed.expired()) << "the thread that found it still uses it";
  EXPECT_EQ(inUse->GetDeviceNumber(), "123");
  // With the last owner gone the device must be destroyed, which shows that the handler kept no
  // hidden reference.
  inUse.reset();
  EXPECT_TRUE(indexed.expired());

  // The numbers can be registered again, with sequence numbers from the start.
  handler().AddLineDevice("123", kAnalogTrunk, 1);
  const KSPTapiLineDevicePtr again = handler().FindLineDeviceByNumber("123");
  ASSERT_NE(again, nullptr);
  // The old device was a digital station, so the trunk type proves that this is a new one. Its ID
  // is 0 even though the base was set to 40 before the reset.
  EXPECT_EQ(again->GetTypeCode(), KSP_TYPE_ANALOG_TRUNK);
  EXPECT_EQ(again->GetDeviceID(), 0u);
}

// One thread keeps looking up and using a device while the other adds and removes it. The lookup
// hands out shared ownership, so a reset in the middle takes the device from the table but not
// from its user.
TEST_F(LineHandlerTest, LookupsRaceResetsWithoutTouchingAFreedDevice) {
  std::atomic<bool> done{false};
  std::thread user([&] {
    int uses = 0;
    // Goes on until the device has been used at least once, even if the other thread finishes all
    // its rounds before this one gets a hit.
    while (!done || uses == 0) {
      // The pointer lives for the whole block, so the calls below work on one device even when it
      // has left the table meanwhile.
      if (const KSPTapiLineDevicePtr device = handler().FindLineDeviceByNumber("123")) {
        auto call = std::make_shared<KSPTapiCall>();
        device->AddCall(call);
        provider_test::VarStruct<LINECALLINFO> info(1000);
        EXPECT_EQ(device->LineGetCallInfo(call->GetHandle(), info.get()), 0);
        device->SendLineClose();
        ++uses;
      }
    }
  });
  for (int round = 0; round < 2000; ++round) {
    handler().AddLineDevice("123", kDigitalStation, 1);
    handler().ResetDeviceTable();
  }
  // Must come before done is set. The rounds end with an empty table, and without a device to
  // find, a user thread still at 0 uses would loop forever and join would not return.
  handler().AddLineDevice("123", kDigitalStation, 1);
  done = true;
  user.join();
}

// The request is completed by the first close. The second close also returns 0 but finds nothing
// pending, so TAPI gets one answer for request 21 and not two.
TEST_F(LineHandlerTest, ClosingALineFailsItsPendingRequestOnce) {
  handler().AddLineDevice("201", kDigitalStation, 1);
  const KSPTapiLineDevicePtr line = handler().FindLineDeviceByNumber("201");
  HDRVLINE hdLine = 0;
  ASSERT_EQ(line->LineOpen(0x46, &hdLine, provider_test::RecordLineEvent), 0);
  line->SetRequestID(21);
  line->SetContinuation(&KSPTapiLineDevice::HoldContinue);
  EXPECT_EQ(line->LineClose(), 0);
  EXPECT_FALSE(line->HasPendingOperation()) << "a reopened line takes requests again";
  EXPECT_FALSE(line->HasContinuation());
  EXPECT_EQ(line->LineClose(), 0);
  const auto completions = provider_test::Completions();
  ASSERT_EQ(completions.size(), 1u);
  EXPECT_EQ(completions[0].dwRequestID, 21u);
  EXPECT_EQ(completions[0].lResult, LINEERR_OPERATIONFAILED);
}

// The switch version answer fills the process-wide switch information and releases the
// supervisor's wait; a short record changes nothing.
TEST_F(LineHandlerTest, SwitchVersionRecordFillsTheSwitchInformation) {
  // Event and switch information belong to the process and may be filled from an earlier test;
  // both are cleared so that the checks below see only this test's records.
  ResetEvent(&gEventSwitchVersionDone);
  handler().SetSwitchInfo({});
  // The record begins with the valid system number 13 but ends too early. The ID staying 0 shows
  // that the length is checked before any field is taken over, and the event stays unset.
  const BYTE shortRecord[10] = {13};
  SwitchVersion(shortRecord, sizeof shortRecord);
  EXPECT_FALSE(gEventSwitchVersionDone.IsSet());
  EXPECT_EQ(handler().GetSwitchInfo().m_nSystemID, 0);

  // The version bytes are read digit by digit: 0x05 and 0x21 give 5 and 21, not 33. Month and day
  // work the same way, 0x03 and 0x15 giving 03-15, while the year is the plain number 24 after
  // 2000. The zero behind "KOREA" ends the country text.
  BYTE record[20] = {13, 0, 0x05, 0x21, 24, 0x03, 0x15, 'K', 'O', 'R', 'E', 'A'};
  SwitchVersion(record, sizeof record);
  EXPECT_TRUE(gEventSwitchVersionDone.IsSet());
  const KSPSwitchInfo info = handler().GetSwitchInfo();
  EXPECT_EQ(info.m_nSystemID, 13);
  EXPECT_EQ(info.m_nMajorVersion, 5);
  EXPECT_EQ(info.m_nMinorVersion, 21);
  EXPECT_EQ(info.m_strModelName, "HARBORLINE-TDX");
  EXPECT_EQ(info.m_strVersion, "05.21");
  EXPECT_EQ(info.m_strDate, "2024-03-15");
  EXPECT_EQ(info.m_strCountry, "KOREA");
  EXPECT_FALSE(handler().IsOlderSwitch(99, 99));  // system 13 is always a new exchange

  // A country text that fills its 12 bytes has no terminator; an unknown system is "Unknown".
  BYTE full[19] = {40,  0,   0x02, 0x69, 9,   0x12, 0x31, 'A', 'B', 'C',
                   'D', 'E', 'F',  'G',  'H', 'I',  'J',  'K', 'L'};
  // The country starts at byte 7 and 7 + 12 = 19, so this record ends with its last letter.
  // Reading on to a terminator would run past the data.
  SwitchVersion(full, sizeof full);
  EXPECT_EQ(handler().GetSwitchInfo().m_strCountry, "ABCDEFGHIJKL");
  EXPECT_EQ(handler().GetSwitchInfo().m_strModelName, "Unknown");
  // The version read is 2.69, the same as the limit: equal still counts as older.
  EXPECT_TRUE(handler().IsOlderSwitch(2, 69));
}

// Versions compare as major.minor, not one part at a time.
TEST_F(LineHandlerTest, AnOlderSwitchComparesTheWholeVersion) {
  // The limit is included: 4.14 against 4.14 is older and 4.15 is not. The minor part counts only
  // when the major parts are equal, so 5.0 is newer than 4.14 and 1.50 is older than 2.69.
  const struct {
    int system, major, minor, maxMajor, maxMinor;
    bool older;
  } cases[] = {
      {40, 3, 10, 4, 14, true},  // the minor part is larger, the version is not
      {40, 2, 60, 4, 14, true},  {40, 4, 14, 4, 14, true}, {40, 4, 15, 4, 14, false},
      {40, 5, 0, 4, 14, false},  {40, 1, 50, 2, 69, true}, {40, 3, 10, 2, 69, false},
      {40, 2, 70, 2, 69, false}, {13, 1, 0, 4, 14, false},  // system 13 is always a new exchange
  };
  // Each case replaces the switch information as a whole, so no case depends on the one before it.
  for (const auto& c : cases) {
    KSPSwitchInfo info;
    info.m_nSystemID = c.system;
    info.m_nMajorVersion = c.major;
    info.m_nMinorVersion = c.minor;
    handler().SetSwitchInfo(info);
    EXPECT_EQ(handler().IsOlderSwitch(c.maxMajor, c.maxMinor), c.older)
        << c.major << "." << c.minor << " against " << c.maxMajor << "." << c.maxMinor;
  }
}
