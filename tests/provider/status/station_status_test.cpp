// Station status events change the standing part of the address-status header and the line's
// forwarding, drive a pending request with their codes and announce themselves to TAPI.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "link/request_sender.h"
#include "status_fixture.h"

namespace {

using exchange::Bytes;
using exchange::QueryEvent;
using status_test::StatusRead;

// The first argument is taken by value, so the caller's bytes stay unchanged and calls can be
// nested.
Bytes Cat(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

Bytes operator+(const Bytes& first, const Bytes& second) { return Cat(first, second); }

// Number texts of the 6-byte header slots from offset.
std::vector<std::string> Slots(const std::vector<BYTE>& header, int offset, int count) {
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) {
    const char* slot = reinterpret_cast<const char*>(header.data() + offset + 6 * i);
    // A number of six characters fills its slot without a terminator, so the length is limited to
    // the slot. An unused slot gives an empty text.
    texts.emplace_back(slot, strnlen(slot, 6));
  }
  return texts;
}

// The body is a count byte followed by one device field per number: two numbers give a leading 2.
Bytes Senders(std::initializer_list<const char*> numbers) {
  Bytes body{static_cast<BYTE>(numbers.size())};
  for (const char* number : numbers) body = Cat(body, exchange::DeviceBytes(number));
  return body;
}

// Builds a single change to the callback list, unlike the list answers, which start with a count.
// Option 1 enters the number; option 0 for a number that is not listed leaves the list as it was.
Bytes Callback(const char* station, int option, const char* number) {
  Bytes payload{'B', 0, 0};
  payload = Cat(payload, exchange::DeviceBytes(station));
  payload.push_back(0);
  payload.push_back(static_cast<BYTE>(option));
  return Cat(payload, exchange::DeviceBytes(number));
}

class StationStatusTest : public status_test::StatusTest {};

TEST_F(StationStatusTest, DNDOnIsAForwardChangeAndReadsAsAnUnconditionalEntry) {
  Send(QueryEvent("201", 'D', {1}));
  Sync();
  EXPECT_EQ(AddressStates("201"), std::vector<DWORD>{LINEADDRESSSTATE_FORWARD});
  EXPECT_TRUE(LineDevStates("201").empty());
  const StatusRead read = ReadStatus("201");
  ASSERT_EQ(read.Status().dwForwardNumEntries, 1u);
  // The forwarding entries start right behind the 64 bytes of the fixed structure. Do-not-disturb
  // has no destination, hence the size of 0 below.
  const auto* entry = reinterpret_cast<const LINEFORWARD*>(read.bytes.data() + 64);
  EXPECT_EQ(entry->dwForwardMode, LINEFORWARDMODE_UNCOND);
  EXPECT_EQ(entry->dwDestAddressSize, 0u);
}

// For types 16 to 21 the code is the type plus 45, so 17 gives 62 and 21 gives 66. Type 22 gives
// 79 and type 30 gives 0, yet both still count as forwarding. One pending request receives the
// whole series. Type 16 comes last so that there is a forwarding flag for it to clear.
TEST_F(StationStatusTest, ForwardTypesSetTheModeAndDriveTheRequestWithTheirCodes) {
  m_replyLine->Pend();
  const struct {
    int type;
    DWORD mode;
    int forwarding;
  } cases[] = {{17, LINEFORWARDMODE_UNCOND, 1},
               {18, LINEFORWARDMODE_BUSY, 1},
               {19, LINEFORWARDMODE_NOANSW, 1},
               {20, LINEFORWARDMODE_BUSYNA, 1},
               {21, LINEFORWARDMODE_UNCONDEXTERNAL, 1},
               {22, 0x80000002u, 1},
               {30, 0x80000002u, 1},
               {16, 0x80000002u, 0}};
  for (const auto& c : cases) {
    // Type, the destination device, then a length-prefixed digit string.
    Send(QueryEvent("210", 'F',
                    Cat({static_cast<BYTE>(c.type)}, exchange::DeviceBytes("205")) + Bytes{0, 0}));
    Sync();
    EXPECT_EQ(m_replyLine->Status().m_dwForwardMode, c.mode) << c.type;
    EXPECT_EQ(m_replyLine->Status().m_bForwarding, c.forwarding) << c.type;
  }
  EXPECT_EQ(m_replyLine->Replies(), (std::vector<KSPReplyCode>{62, 63, 64, 65, 66, 79, 0, 61}));
  // Checked after type 16, so this is the destination once forwarding has ended.
  EXPECT_TRUE(m_replyLine->Status().m_strForwardDestination.empty());
}

// The count at offset 0 decides how many slots are valid. A shorter list overwrites slots 0 and 1
// and leaves 303 and 304 behind it, so a reader must stop at the count and not at the first empty
// slot.
TEST_F(StationStatusTest, FewerSendersRewriteOnlyTheFirstSlots) {
  Send(QueryEvent("201", 'M', Senders({"301", "302", "303", "304"})));
  Send(QueryEvent("201", 'M', Senders({"401", "402"})));
  Sync();
  const std::vector<BYTE> header = ReadStatus("201").DevSpecific();
  EXPECT_EQ(KSPGetDword(header.data(), 0), 2u);
  EXPECT_EQ(Slots(header, 4, 5), (std::vector<std::string>{"401", "402", "303", "304", ""}));
  // One notice per event, even though the second event lowers the count.
  EXPECT_EQ(LineDevStates("201"),
            (std::vector<DWORD>{LINEDEVSTATE_NUMCOMPLETIONS, LINEDEVSTATE_NUMCOMPLETIONS}));
}

TEST_F(StationStatusTest, CallbacksKeepOneEntryPerNumberAndTheCountFollowsTheList) {
  Send(Callback("201", 1, "305"));
  Send(Callback("201", 1, "305"));
  Send(Callback("201", 1, "306"));
  Send(Callback("201", 0, "999"));  // not in the list
  Sync();
  std::vector<BYTE> header = ReadStatus("201").DevSpecific();
  // Four changes leave two entries: the repeated 305 is stored once and removing 999 does nothing.
  // The slots start at 58 and are 6 bytes apart, so 306 stands at 64.
  EXPECT_EQ(KSPGetDword(header.data(), 240), 2u);
  EXPECT_EQ(Slots(header, 58, 3), (std::vector<std::string>{"305", "306", ""}));

  // A list answer replaces the list; two in a row leave the second.
  Send(QueryEvent("201", 'B',
                  Cat({3}, Cat(exchange::DeviceBytes("501"),
                               Cat(exchange::DeviceBytes("502"), exchange::DeviceBytes("503"))))));
  Send(QueryEvent("201", 'B', Cat({1}, exchange::DeviceBytes("601"))));
  Sync();
  header = ReadStatus("201").DevSpecific();
  EXPECT_EQ(KSPGetDword(header.data(), 240), 1u);
  // Unlike the message senders, the slots behind the new end are emptied: 502 does not remain in
  // the second slot.
  EXPECT_EQ(Slots(header, 58, 2), (std::vector<std::string>{"601", ""}));
  // The line's own list and the header are two copies of the same numbers and have to change
  // together.
  EXPECT_EQ(Line("201")->m_CallbackNumbers, std::vector<std::string>{"601"});
}

// The values 3, 4 and 5 differ so that a swap of the fields at 268, 276 and 272 would be noticed.
// They are not in the order of the events: 'N' goes to 276 and 'w' to 272.
TEST_F(StationStatusTest, LockNameVoiceMailAndDayNightFillTheStandingHeader) {
  Send(Cat({'K', 0, 0}, exchange::DeviceBytes("202")) + Bytes{0, 1} + exchange::DeviceBytes("202"));
  Send(QueryEvent("202", 'i', Bytes{'R', 'e', 'c', 'e', 'p', 't', 'i', 'o', 'n', 0, 0}));
  Send(QueryEvent("202", 'Z', {0x01, 0x02}));
  Send(QueryEvent("202", 'Q', {3}));
  Send(QueryEvent("202", 'N', {4}));
  Send(QueryEvent("202", 'w', {5}));
  Sync();
  // Present in every read, also with no data block.
  for (int read = 0; read < 2; ++read) {
    const std::vector<BYTE> header = ReadStatus("202").DevSpecific();
    ASSERT_EQ(header.size(), 332u);
    EXPECT_EQ(header[249], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.data() + 250)), "Reception");
    // The count arrives with its high byte first: 1 * 256 + 2 = 258, or 0x102.
    EXPECT_EQ(KSPGetDword(header.data(), 264), 0x102u);
    EXPECT_EQ(KSPGetDword(header.data(), 268), 3u);
    EXPECT_EQ(KSPGetDword(header.data(), 276), 4u);
    EXPECT_EQ(KSPGetDword(header.data(), 272), 5u);
    EXPECT_EQ(KSPGetDword(header.data(), 280), 0u);
  }
  // Notices keep the order of the events. Only the lock change is reported as a disconnection; the
  // other five share one general state.
  EXPECT_EQ(LineDevStates("202"),
            (std::vector<DWORD>{LINEDEVSTATE_DISCONNECTED, LINEDEVSTATE_OTHER, LINEDEVSTATE_OTHER,
                                LINEDEVSTATE_OTHER, LINEDEVSTATE_OTHER, LINEDEVSTATE_OTHER}));
}

TEST_F(StationStatusTest, TheSnapshotAnswersTheReadThatAskedForIt) {
  exchange::StationData data;
  exchange::StationState& state = data.stations["205"];
  state.dnd = true;
  state.forwardType = 18;
  state.forwardDevice = "201";
  state.messageSenders = {"301", "302"};
  state.callbacks = {"401"};
  state.name = "Front Desk";
  state.lockState = 2;
  state.vacantMessage = 7;
  state.vacantText = "4455";
  state.voiceMailCount = 9;
  state.dayNight = 1;
  state.extra = Bytes(96, 0x5A);
  m_stations.SetData(data);
  m_stations.AnswerStatusQueries();

  // The ISDN station's read asks for the snapshot and waits for it.
  const StatusRead read = ReadStatus("205");
  ASSERT_EQ(read.result, 0);
  const std::vector<BYTE> header = read.DevSpecific();
  ASSERT_GE(header.size(), 332u);
  EXPECT_EQ(KSPGetDword(header.data(), 0), 2u);
  EXPECT_EQ(Slots(header, 4, 2), (std::vector<std::string>{"301", "302"}));
  EXPECT_EQ(KSPGetDword(header.data(), 36), 7u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.data() + 40)), "4455");
  EXPECT_EQ(KSPGetDword(header.data(), 240), 1u);
  EXPECT_EQ(header[249], 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.data() + 250)), "Front Desk");
  EXPECT_EQ(KSPGetDword(header.data(), 264), 9u);
  EXPECT_EQ(KSPGetDword(header.data(), 272), 1u);
  // The extra block was waiting already: the read delivers it, no forwarding entries with it.
  EXPECT_EQ(KSPGetDword(header.data(), 280), KDF_FLAG_STATUS_SNAPSHOT);
  Bytes extra(96, 0x5A);
  // The extra block has a fixed size of 100 bytes, and the 4 that did not arrive are filled with
  // 0xFF, not with zeros.
  extra.resize(100, 0xFF);
  EXPECT_EQ(read.Block(), extra);
  // Do-not-disturb and the forwarding are both set, yet a read that delivers a data block leaves
  // their entries out. The next read, without a block, shows them.
  EXPECT_EQ(read.Status().dwForwardNumEntries, 0u);

  // Every read asks again; a snapshot without the extra block leaves no data.
  data.stations["205"].extra.reset();
  // The changed data has to be handed over before the next read, because that read makes the
  // exchange answer from it.
  m_stations.SetData(data);
  const StatusRead next = ReadStatus("205");
  EXPECT_EQ(next.Status().dwForwardNumEntries, 2u);
  const auto* entries = reinterpret_cast<const LINEFORWARD*>(next.bytes.data() + 64);
  // Do-not-disturb takes the first entry, so the busy forwarding from type 18 is the second of the
  // two.
  EXPECT_EQ(entries[1].dwForwardMode, LINEFORWARDMODE_BUSY);
  EXPECT_EQ(next.HeaderDword(280), 0u);
}

TEST_F(StationStatusTest, AnInstantMessageCarriesOnlyTheTextThatArrived) {
  // The sender 202 is registered like the others. Its silence below therefore comes from being the
  // sender and not from a missing registration.
  Line("201")->UpdateStatus([&](KSPStationStatus& s) { s.m_bConsoleRegistered = 1; });
  Line("202")->UpdateStatus([&](KSPStationStatus& s) { s.m_bConsoleRegistered = 1; });
  Line("205")->UpdateStatus([&](KSPStationStatus& s) { s.m_bConsoleRegistered = 1; });
  // Broadcast from 202: everyone registered but the sender. The length claims 250 bytes.
  Send(exchange::InstantMessageEvent("", "202", 1, "hello", 250));
  Sync();
  const StatusRead read = ReadStatus("201");
  EXPECT_EQ(read.HeaderDword(280), KDF_FLAG_IM_EVENT);
  // Kind, sender device, the length bytes and the five text bytes that came.
  EXPECT_EQ(read.HeaderDword(328), 12u);
  // Text starts at byte 7, and 7 + 5 gives the 12 bytes. The claimed 250 must not be used as a
  // size, since it would reach past what was received.
  const Bytes block = read.Block();
  ASSERT_EQ(block.size(), 12u);
  EXPECT_EQ(std::string(block.begin() + 7, block.end()), "hello");
  EXPECT_EQ(AddressStates("201"), std::vector<DWORD>{LINEADDRESSSTATE_OTHER});
  EXPECT_EQ(ReadStatus("205").HeaderDword(280), KDF_FLAG_IM_EVENT);
  EXPECT_EQ(ReadStatus("202").HeaderDword(280), 0u);
  EXPECT_TRUE(AddressStates("202").empty());
}

// Both results use the same header field at 324, so the flag decides what the number means. They
// are kept apart and read in order of arrival, with codes 115 and 119 for the request.
TEST_F(StationStatusTest, InstantMessageResultsAreDataForTheRequester) {
  m_replyLine->Pend();
  Send(Cat({'7', 0, 0}, exchange::DeviceBytes("210")) + Bytes{0, 3});
  Send(Cat({'9', 0, 0}, exchange::DeviceBytes("210")) + Bytes{0, 1});
  Sync();
  // Answers to requests announce nothing: the completion tells the requester to read.
  EXPECT_TRUE(AddressStates("210").empty());
  const StatusRead response = ReadStatus("210");
  EXPECT_EQ(response.HeaderDword(280), KDF_FLAG_IM_RESPONSE);
  EXPECT_EQ(response.HeaderDword(324), 3u);
  // The result lives in the header alone: 332 bytes is the bare header with no block behind it.
  EXPECT_EQ(response.Status().dwDevSpecificSize, 332u);
  const StatusRead registration = ReadStatus("210");
  EXPECT_EQ(registration.HeaderDword(280), KDF_FLAG_VL_REGISTER);
  EXPECT_EQ(registration.HeaderDword(324), 1u);
  EXPECT_EQ(m_replyLine->Replies(), (std::vector<KSPReplyCode>{115, 119}));
}

TEST_F(StationStatusTest, TheExchangeAnswersStatusQueriesFromTheStationsState) {
  exchange::StationData data;
  exchange::StationState& state = data.stations["201"];
  state.dnd = true;
  state.forwardType = 21;
  state.forwardDevice = "9001";
  state.messageSenders = {"202", "205"};
  state.callbacks = {"202"};
  // A count above 255 needs both bytes of the answer: 300 is 1 * 256 + 44. It must not be zero
  // either, because the loop below takes zero as not yet arrived.
  state.voiceMailCount = 300;
  m_stations.SetData(data);
  m_stations.AnswerStatusQueries();
  KSPVRXRequestSender sender(0);
  ASSERT_EQ(sender.SendQueryDND("201"), KSP_SEND_QUEUED);
  ASSERT_EQ(sender.SendQueryForward("201"), KSP_SEND_QUEUED);
  ASSERT_EQ(sender.SendQueryMessageWaiting("201"), KSP_SEND_QUEUED);
  ASSERT_EQ(sender.SendQueryCallbackList("201"), KSP_SEND_QUEUED);
  ASSERT_EQ(sender.SendQueryVMCount("201"), KSP_SEND_QUEUED);
  const KSPTapiLineDevicePtr line = Line("201");
  // The answers come in the order of the queries; the last one is the voice-mail count.
  const auto voiceMailCount = [&] {
    // The answers are written to the header on another thread while this one polls, so the value
    // is read under the line's lock.
    std::lock_guard guard(line->m_AddressStatusLock);
    return KSPGetDword(line->m_AddressStatus.data(), 264);
  };
  for (int i = 0; i < 300 && voiceMailCount() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Since the count was asked for last, the four earlier answers have been applied once it is
  // there, and no further waiting is needed.
  EXPECT_EQ(line->Status().m_bDND, 1);
  EXPECT_EQ(line->Status().m_dwForwardMode, LINEFORWARDMODE_UNCONDEXTERNAL);
  EXPECT_EQ(line->Status().m_strForwardDestination, "9001");
  const std::vector<BYTE> header = ReadStatus("201").DevSpecific();
  EXPECT_EQ(KSPGetDword(header.data(), 0), 2u);
  EXPECT_EQ(Slots(header, 4, 2), (std::vector<std::string>{"202", "205"}));
  EXPECT_EQ(KSPGetDword(header.data(), 240), 1u);
  EXPECT_EQ(KSPGetDword(header.data(), 264), 300u);
}

}  // namespace
