// The dispatch of the service phase: one row per event letter, query sub-code and programming
// message id, from the payload bytes to the sink operation and the record it is given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event_frames.h"
#include "handler_fixture.h"
#include "win/debug.h"

namespace {

using namespace event_frames;
using event_handler_test::Hex;
using event_handler_test::RunningHandler;

// Feeds service-phase payloads to the running handler and compares the calls recorded by its sink
// with expected texts. Each row holds a payload, the calls it must cause and, where wanted, a
// trace line; four functions build the rows for call events, device and station events, query
// answers and programming answers, and one parameterized test runs them. The edge tests after it
// send several payloads to one handler, where the order matters or a payload must be dropped. In
// the payloads built here the header fills bytes 0 to 7 and a device field takes four bytes, which
// the offsets in the rows rely on.
struct Row {
  std::string name;
  Bytes payload;
  std::vector<std::string> calls;
  std::string trace;  // a line the dispatch must write, or empty
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Row.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// The range is not checked: offset plus count must not exceed the payload size, or the iterators
// run past the end.
Bytes Slice(const Bytes& payload, int offset, int count) {
  return Bytes(payload.begin() + offset, payload.begin() + offset + count);
}

// Gives the form in which the sink's text shows a block, so bytes 0x41 and 0x42 read [41 42].
std::string Block(const Bytes& bytes) { return "[" + Hex(bytes) + "]"; }

// A payload with a distinct value in every byte from offset on, so that a block taken from the
// wrong offset or of the wrong length shows.
Bytes Patterned(Bytes payload, int offset) {
  // Byte 30 becomes 0x40 + 30 = 94. Values would repeat after 256 bytes; the longest payload
  // patterned here has 102.
  for (std::size_t i = offset; i < payload.size(); ++i) payload[i] = static_cast<BYTE>(0x40 + i);
  return payload;
}

// A programming-service answer: block type 0x09, message id, markers, port 0x1389, body "AB".
Bytes Confira(int id, int blockType = 0x09) {
  // The two port bytes are read high byte first: 0x13 * 256 + 0x89 = 5001, the value the rows
  // expect. Marker 0xE0 appears there as 224.
  return Header('i') + B({0, blockType, id, 0, 0, 1, 2, 0xE0, 0x13, 0x89, 0x20, 0x1F}) + Text("AB");
}

std::vector<Row> CallEventRows() {
  // Both digit counts, 2 and 3, stand before the two digit runs, so the fields behind them move
  // with the digits: 8 header bytes, two devices, 4 count bytes and 5 digits put the call reason 4
  // at byte 25.
  const Bytes delivered = Header('D') + Dev("202") + Dev("203") + B({2, 0, 3, 0}) + Digits("55") +
                          Digits("777") + B({4, 1}) + Dev("300");
  // Five bytes that the sink is not given lie between the called digit and the busy reason, so a
  // reason read straight after the digits would come out as 0 instead of 17.
  const Bytes busy = Header('Y') + Dev("202") + B({3}) + Dev("203") + B({1, 0, 0, 0}) +
                     Digits("9") + Zeros(5) + B({0x11});
  // Unlike the delivered event, each count stands directly before its own digits, so the second
  // count can be found only after the first run has been passed.
  const Bytes dnis = Header('S') + Dev("9001") + B({3}) + Digits("555") + B({2}) + Digits("12");
  // Some rows fix how a byte is converted. Reason and value bytes are signed: 0xFF arrives as -1,
  // 0x85 as 133 - 256 = -123 and 0xFE as -2. The page zone 0x0A arrives as the character '*'.
  // Letters that differ in case are different events, such as 'H' for held and 'h' for system hold
  // retrieval.
  return {
      {"I", Header('I'), {"ProcessInitiatedEvent('201')"}, ""},
      {"D",
       delivered,
       {"ProcessDeliveredEvent('201', alerting='202', forwarding='203', dnisDigits='55', "
        "aniDigits='777', callReason=4, groupReason=1, groupDevice='300')"},
       ""},
      {"E",
       Header('E') + Dev("202") + B({1}),
       {"ProcessConnectedEvent('201', other='202', value=1)"},
       ""},
      {"H",
       Header('H') + Dev("202") + B({0xFF}),
       {"ProcessHeldEvent('201', other='202', value=-1)"},
       ""},
      {"N",
       Header('N') + Dev("202") + B({0x85}),
       {"ProcessOnHookEvent('201', other='202', value=-123)"},
       ""},
      {"c", Header('c') + Dev("202"), {"ProcessCallerInfoEvent('201', other='202')"}, ""},
      {"R", Header('R') + Dev("202"), {"ProcessRetrievedEvent('201', other='202')"}, ""},
      {"r", Header('r') + Dev("202"), {"ProcessParkedCallRetrieval('201', other='202')"}, ""},
      {"h", Header('h') + Dev("202"), {"ProcessSystemHoldRetrieval('201', other='202')"}, ""},
      {"F",
       Header('F') + B({0xFE}) + Dev("202"),
       {"ProcessFailedEvent('201', reason=-2, other='202')"},
       ""},
      // The second device is the target, the third the calling one.
      {"V",
       Header('V') + Dev("202") + Dev("203") + B({5}),
       {"ProcessDivertedEvent('201', second='202', third='203', reason=5)"},
       ""},
      {"W",
       Header('W') + Dev("9001") + B({3}) + Digits("123") + B({7}) + Dev("8"),
       {"ProcessNetworkReachedEvent('201', second='9001', third='8', digits='123', reason=7)"},
       ""},
      {"C", Header('C'), {"ProcessConferenceEvent('201')"}, ""},
      {"T",
       Header('T') + Dev("202") + Dev("203") + B({2, 2, 0, 0xFF}) + Digits("45"),
       {"ProcessTransferEvent('201', held='202', active='203', mode=2, ani='45')"},
       ""},
      {"Y",
       busy,
       {"ProcessBusyEvent('201', second='202', third='203', forwardType=3, "
        "calledDigits='9', busyReason=17)"},
       ""},
      {"M", Header('M') + B({2}), {"ProcessDTMFEvent('201', option=2)"}, ""},
      {"S", dnis, {"ProcessDNISEvent('201', trunk='9001', dnis='555', callerID='12')"}, ""},
      {"P",
       Header('P') + Dev("202") + B({0x0A}),
       {"ProcessParkedUnparkedEvent('201', other='202', pageZone='*')"},
       ""},
      {"p",
       Header('p') + Dev("202") + Dev("203"),
       {"ProcessDirectedParkedEvent('201', second='202', third='203')"},
       ""},
  };
}

std::vector<Row> DeviceAndStationRows() {
  // The text length is two bytes, high byte first, so 0 and 2 mean 2. The data block handed on is
  // everything behind the header: kind, device, length and text, 1 + 4 + 2 + 2 = 9 bytes from byte
  // 8.
  const Bytes im = Header('8') + B({1}) + Dev("202") + B({0, 2}) + Text("hi");
  // An 'A' event with type 0 or without a number reaches no sink operation, whereas an 'm' event
  // with an empty new number is still reported, without that field. The vacant message number is
  // passed on one higher than it was received: 4 becomes 5. Both 0xFF and 0x98 in place of a
  // letter complete the CLI table download.
  return {
      {"A",
       Header('A', "250", 2) + B({17}),
       {"ProcessDeviceAddedEvent('250', type=17, line=2)"},
       ""},
      {"A_EndOfListAfterTheDownload", Header('A') + B({0}), {}, ""},
      {"A_NoNumber", Header('A', "") + B({1}), {}, ""},
      {"d", Header('d'), {"ProcessDeviceRemovedEvent('201')"}, ""},
      {"m", Header('m') + Dev("301"), {"ProcessDeviceModifiedEvent('201', newNumber='301')"}, ""},
      {"m_NumberDeleted", Header('m') + Dev(""), {"ProcessDeviceModifiedEvent('201')"}, ""},
      {"B",
       Header('B') + B({1}) + Dev("202"),
       {"ProcessSetResetCallbackEvent('201', option=1, other='202')"},
       ""},
      {"b", Header('b') + Dev("202"), {"ProcessCallbackEvent('201', other='202')"}, ""},
      {"K",
       Header('K') + B({1}) + Dev("202"),
       {"ProcessStationLockEvent('201', lockState=1, device='202')"},
       ""},
      {"X",
       Header('X') + B({4, 3}) + Digits("123"),
       {"ProcessVacantStationMessage('201', message=5, text='123')"},
       ""},
      {"9", Header('9') + B({1}), {"ProcessRegisterToVLEvent('201', result=1)"}, ""},
      {"7", Header('7') + B({3}), {"ProcessIMResponseEvent('201', result=3)"}, ""},
      {"8",
       im,
       {"ProcessIMEvent('201', kind=1, other='202', textLength=2, data=" + Block(Slice(im, 8, 9)) +
        ")"},
       ""},
      {"CLIEnd_FF",
       Header(0xFF),
       {"CompleteCLITableListDownload('')"},
       ">>> KSPEventHandler::HandleCLIResponseErrorEvent --> CLI Information Download Completed"},
      {"CLIEnd_98",
       Header(0x98),
       {"CompleteCLITableListDownload('')"},
       ">>> KSPEventHandler::HandleCLIResponseErrorEvent --> CLI Information Download Completed"},
      {"Undefined", Header('q'), {}, ">>> !!! RECEIVED UNDEFINED EVENT. IGNORED IT !!!"},
  };
}

std::vector<Row> QueryRows() {
  // The pattern starts at byte 10, behind the index at byte 9. Header, index and the 62 block
  // bytes make up the 72 of the payload.
  const Bytes groupSegment = Put(Patterned(Query('G', 72), 10), 9, B({1}));
  const Bytes group = Patterned(Query('h', 72), 10);
  const Bytes groupUpdate = Put(Patterned(Query('g', 30), 10), 9, B({2}));
  // Bytes 9, 10 and 11 are the sub-type 3, the member count 5 and the more-segments mark 1; they
  // differ so that a mix-up shows. The 90 block bytes follow from byte 12.
  const Bytes groupList = Put(Patterned(Query('c', 102), 12), 9, B({3, 5, 1}));
  // A DID record is 4n + 28 bytes, n from byte 38; here n is 0.
  const Bytes did = Put(Put(Patterned(Query('T', 39), 11), 9, B({0, 1})), 38, B({0}));
  // The index is 128 so that its low byte has the top bit set: taken as a signed byte it would
  // arrive as -128.
  const Bytes cli = Put(Patterned(Query('E', 41), 11), 9, B({0x00, 0x80}));
  const Bytes version = Patterned(Query('k', 29), 9);
  // Zero bytes of a speed-dial record become '0', except bytes 4 to 14, which are kept.
  const Bytes speedDial = Bytes(4, '0') + Zeros(11) + Bytes(28, '0');
  // Zero bytes of an orbit record become '0', except the first and the last.
  const Bytes orbit = Zeros(1) + Bytes(44, '0') + Zeros(1);
  // The record is zero except for three fields: the status at byte 9, a device at byte 16 and a
  // name from byte 123. A field read from a wrong offset would therefore come out empty or 0.
  const Bytes snapshot =
      Put(Put(Put(Query('z', 231), 9, B({7})), 16, Dev("204")), 123, Text("Desk"));
  // The sub-code is byte 8 and its data starts at byte 9. For 'G' and 'h' the member count and the
  // more-segments mark are bytes 30 and 31, inside the block that is handed on, so their expected
  // values 94 and 95 come from the pattern. An answer that ends before its block, such as 'G' with
  // 10 bytes or 'O' with 11, ends the download and is reported without fields. Counts are read
  // high byte first: 1 and 2 give 258. A forward destination is joined with its digits by a dash.
  return {
      {"Q_B",
       Put(Query('B', 18), 9, B({2}) + Dev("202") + Dev("2#")),
       {"ProcessQueryCallbackEvent('201', subCode='B', texts={'202', '2#'})"},
       ""},
      {"Q_D", Put(Query('D', 10), 9, B({1})), {"ProcessDNDEvent('201', subCode='D', state=1)"}, ""},
      {"Q_F",
       Put(Put(Query('F', 17), 9, B({2}) + Dev("300") + B({2})), 15, Digits("45")),
       {"ProcessForwardingEvent('201', subCode='F', forwardType=2, destination='300-45')"},
       ""},
      {"Q_W",
       Put(Query('W', 13), 9, Dev("300")),
       {"ProcessForwardAllEvent('201', subCode='W', destination='300')"},
       ""},
      {"Q_M",
       Put(Query('M', 14), 9, B({1}) + Dev("205")),
       {"ProcessMsgWaitingEvent('201', subCode='M', texts={'205'})"},
       ""},
      {"Q_M_NoDevice",
       Header('Q', "") + B({'M', 1}) + Dev("205"),
       {},
       ">>> ERROR REPORT : The Device ID Field has the wrong Data"},
      {"Q_Q",
       Put(Query('Q', 10), 9, B({1})),
       {"ProcessVoiceMailAutoAnswerEvent('201', subCode='Q', state=1)"},
       ""},
      {"Q_N",
       Put(Query('N', 10), 9, B({2})),
       {"ProcessVoiceMailRecordEvent('201', subCode='N', state=2)"},
       ""},
      {"Q_w",
       Put(Query('w', 10), 9, B({3})),
       {"ProcessDayNightEvent('201', subCode='w', state=3)"},
       ""},
      {"Q_Z",
       Put(Query('Z', 11), 9, B({1, 2})),
       {"ProcessVoiceMailCountEvent('201', subCode='Z', count=258)"},
       ""},
      {"Q_Y",
       Put(Put(Query('Y', 17), 10, B({2, 0, 5})), 13, Dev("202")),
       {"ProcessDeviceCallStatusEvent('201', subCode='Y', destination='202', calls=2, "
        "callState=5)"},
       ""},
      {"Q_i",
       Put(Query('i', 20), 9, Text("Front Desk")),
       {"ProcessStationNameEvent('201', subCode='i', name='Front Desk')"},
       ""},
      {"Q_k",
       version,
       {"ProcessSwitchVersionInfoEvent('201', subCode='k', block=" + Block(Slice(version, 9, 20)) +
        ")"},
       ""},
      {"Q_G",
       groupSegment,
       {"ProcessStationGroupListDownloadEvent('201', subCode='G', index=1, memberCount=" +
        std::to_string(0x40 + 30) + ", moreSegments=" + std::to_string(0x40 + 31) +
        ", block=" + Block(Slice(groupSegment, 10, 62)) + ")"},
       ""},
      {"Q_G_EndOfDownload",
       Query('G', 10),
       {"ProcessStationGroupListDownloadEvent('201', subCode='G')"},
       ""},
      {"Q_h",
       group,
       {"ProcessSpecificStationGroupEvent('201', subCode='h', memberCount=" +
        std::to_string(0x40 + 30) + ", moreSegments=" + std::to_string(0x40 + 31) +
        ", block=" + Block(Slice(group, 10, 62)) + ")"},
       ""},
      {"Q_g",
       groupUpdate,
       {"ProcessStationGroupListUpdateEvent('201', subCode='g', updateKind=2, block=" +
        Block(Slice(groupUpdate, 10, 20)) + ")"},
       ""},
      {"Q_c",
       groupList,
       {"ProcessStationGroupListOnlyEvent('201', subCode='c', memberCount=5, moreSegments=1, "
        "subType=3, block=" +
        Block(Slice(groupList, 12, 90)) + ")"},
       ""},
      {"Q_O",
       Put(Query('O', 55), 9, B({0, 7})),
       {"ProcessSpeedDialListDownloadEvent('201', subCode='O', index=7, block=" + Block(speedDial) +
        ")"},
       ""},
      {"Q_O_EndOfDownload",
       Query('O', 11),
       {"ProcessSpeedDialListDownloadEvent('201', subCode='O')"},
       ""},
      {"Q_o",
       Put(Query('o', 55), 9, B({0, 3, 2})),
       {"ProcessSpeedDialListUpdateEvent('201', subCode='o', index=3, updateKind=2, block=" +
        Block(speedDial) + ")"},
       ""},
      {"Q_T",
       did,
       {"ProcessDIDTableListDownloadEvent('201', subCode='T', index=1, block=" +
        Block(Slice(did, 11, 28)) + ")"},
       ""},
      {"Q_t", Query('t', 9), {"ProcessDIDTableListUpdateEvent('201', subCode='t')"}, ""},
      {"Q_E",
       cli,
       {"ProcessCLITableListDownloadEvent('201', subCode='E', index=128, block=" +
        Block(Slice(cli, 11, 30)) + ")"},
       ""},
      {"Q_e", Query('e', 9), {"ProcessCLITableListUpdateEvent('201', subCode='e')"}, ""},
      {"Q_p",
       Put(Query('p', 57), 9, B({1, 0})),
       {"ProcessOrbitParkedStatusEvent('201', subCode='p', recordPresent=1, block=" + Block(orbit) +
        ")"},
       ""},
      {"Q_z",
       snapshot,
       {"ProcessStatusSnapshotEvent('201', subCode='z', status9=7, device16='204', "
        "snapshotName='Desk', lockStatePresent=1, extraPresent=1)"},
       ""},
      {"Q_Unknown", Query('x', 9), {}, ""},
  };
}

std::vector<Row> ConfiraRows() {
  // Confira(id) answers with these fields; a row names the operation it reaches.
  const auto call = [](const std::string& operation, int id) {
    // The payload differs from row to row in its message id alone, so the other fields can be
    // fixed text. An operation that receives a wrong segment mark, port or body fails the
    // comparison as surely as a wrong operation does.
    return std::vector<std::string>{operation +
                                    "('201', blockType=9, messageId=" + std::to_string(id) +
                                    ", firstSegment=1, segmentMarker=224, value=5001, "
                                    "body=[41 42])"};
  };
  // Ids 107, 113 and 114 are the ids 7, 13 and 14 plus 100 and must reach separate operations. Ids
  // 18 and 19 share one operation, as do 26 and 35. Ids 5 and 21 cause no call, and 99 is reported
  // as unknown. In the last row id 4 would reach the login operation, but block type 8 keeps it
  // from getting there.
  return {
      {"i_4", Confira(4), call("ProcessConfiraLoginRSEvent", 4), ""},
      {"i_7", Confira(7), call("ProcessConfiraStnInfoEvent", 7), ""},
      {"i_107", Confira(107), call("ProcessConfiraStnInfoEventForTDXV2", 107), ""},
      {"i_13", Confira(13), call("ProcessConfiraStnSpdDialEvent", 13), ""},
      {"i_113", Confira(113), call("ProcessConfiraStnSpdDialEventForTDXV2", 113), ""},
      {"i_14", Confira(14), call("ProcessConfiraStnKeyProgEvent", 14), ""},
      {"i_114", Confira(114), call("ProcessConfiraStnKeyProgEventForTDXV2", 114), ""},
      {"i_18", Confira(18), call("ProcessConfiraStnPMsgEvent", 18), ""},
      {"i_19", Confira(19), call("ProcessConfiraStnPMsgEvent", 19), ""},
      {"i_22", Confira(22), call("ProcessConfiraDConfGrpEvent", 22), ""},
      {"i_34", Confira(34), call("ProcessConfiraAllExecStsEvent", 34), ""},
      {"i_26", Confira(26), call("ProcessConfiraExecStatusEvent", 26), ""},
      {"i_35", Confira(35), call("ProcessConfiraExecStatusEvent", 35), ""},
      {"i_33", Confira(33), call("ProcessConfiraUpdateResonseEvent", 33), ""},
      {"i_5", Confira(5), {}, ""},
      {"i_21", Confira(21), {}, ""},
      {"i_Unknown",
       Confira(99),
       {},
       ">>> ERROR REPORT : KSPEventHandler::HandleConfiraInfoDownloadEvent --> Unknown Confira "
       "Message ID"},
      {"i_NotABlockOfType9", Confira(4, 0x08), {}, ""},
  };
}

// The class name hides the fixture's Dispatch method, so tests of this class have to call it as
// RunningHandler::Dispatch.
class Dispatch : public RunningHandler, public ::testing::WithParamInterface<Row> {};

TEST_P(Dispatch, ReachesTheSinkOperationWithItsRecord) {
  const Row& row = GetParam();
  win::DebugCapture debug;
  RunningHandler::Dispatch(row.payload);
  // The whole list is compared, so a second, unexpected call fails as well, and an empty list in
  // the row means that the sink must stay untouched.
  EXPECT_EQ(m_sink.Calls(), row.calls);
  // An empty trace means that trace lines are not checked for this row, not that none may be
  // written.
  if (!row.trace.empty()) {
    EXPECT_TRUE(debug.Contains(row.trace)) << debug.Text();
  }
}

// GoogleTest builds the test name from this, so a row name has to be unique within its suite and
// made of letters, digits and underscores. Names that differ in case, like Q_G and Q_g, count as
// different.
std::string RowName(const ::testing::TestParamInfo<Row>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(CallEvents, Dispatch, ::testing::ValuesIn(CallEventRows()), RowName);
INSTANTIATE_TEST_SUITE_P(DeviceAndStation, Dispatch, ::testing::ValuesIn(DeviceAndStationRows()),
                         RowName);
INSTANTIATE_TEST_SUITE_P(Query, Dispatch, ::testing::ValuesIn(QueryRows()), RowName);
INSTANTIATE_TEST_SUITE_P(Confira, Dispatch, ::testing::ValuesIn(ConfiraRows()), RowName);

using DispatchEdges = RunningHandler;

// A transfer that the line handler holds back is applied again after the next delivery, with
// its device only, and then forgotten.
TEST_F(DispatchEdges, AKeptTransferIsAppliedOnceAfterTheNextDelivery) {
  // Both digit counts are zero, so the call reason 4 follows them directly, and no group device is
  // given.
  const Bytes delivered = Header('D', "205") + Dev("202") + Dev("") + B({0, 0, 0, 0, 4, 0});
  m_sink.m_nTransferResult = KSP_TRANSFER_KEEP;
  Dispatch(Header('T', "201") + Dev("202") + Dev("203") + B({2, 0, 0, 0}));
  // Only one transfer is kept: this one replaces the transfer of 201, which is why 204 alone shows
  // up after the delivery.
  Dispatch(Header('T', "204") + Dev("202") + Dev("203") + B({1, 0, 0, 0}));
  // The result has to change before the delivery, or the transfer applied again would be asked to
  // be kept once more. The delivery is reported first and the transfer after it; the second
  // delivery brings none, which shows that it was forgotten.
  m_sink.m_nTransferResult = 1;
  Dispatch(delivered);
  Dispatch(delivered);
  EXPECT_EQ(m_sink.Calls(), (std::vector<std::string>{
                                "ProcessTransferEvent('201', held='202', active='203', mode=2)",
                                "ProcessTransferEvent('204', held='202', active='203', mode=1)",
                                "ProcessDeliveredEvent('205', alerting='202', callReason=4)",
                                "ProcessTransferEvent('204')",
                                "ProcessDeliveredEvent('205', alerting='202', callReason=4)",
                            }));
}

// The sink's result is left as the fixture sets it, so the delivery has to be the last call.
TEST_F(DispatchEdges, ATransferNotKeptIsNotAppliedAgain) {
  Dispatch(Header('T', "201") + Dev("202") + Dev("203") + B({2, 0, 0, 0}));
  Dispatch(Header('D', "205") + Dev("202") + Dev("") + B({0, 0, 0, 0, 4, 0}));
  // Asserted so that the second call exists before it is read.
  ASSERT_EQ(m_sink.Calls().size(), 2u);
  EXPECT_EQ(m_sink.Calls()[1].rfind("ProcessDeliveredEvent", 0), 0u);
}

// DNIS events outside 12..100 bytes are refused before they are decoded, malformed ones after.
TEST_F(DispatchEdges, MalformedDNISEventsAreTracedAndDropped) {
  // The event has 17 bytes, with the count of the first digits at byte 12. The cases below cut or
  // change it around that byte.
  const Bytes valid = Header('S') + Dev("9001") + B({3}) + Digits("555") + B({0});
  struct Case {
    Bytes payload;
    std::string trace;
  };
  // C1 marks a length outside the limits, C2 a failed decoding. Twelve bytes pass the length check
  // but end just before the count. In the last case the count is 33: the digits would end at byte
  // 45 of 57, so it is the count itself that is refused and not a lack of room.
  const Case rows[] = {
      {Slice(valid, 0, 11), "[C1 - Length : 11]"},
      {valid + Zeros(101 - static_cast<int>(valid.size())), "[C1 - Length : 101]"},
      {Slice(valid, 0, 12), "[C2 - Length : 12]"},
      {Put(valid, 12, B({33})) + Zeros(40), "[C2 - Length : 57]"},
  };
  for (const Case& c : rows) {
    // A new capture for each case keeps the line of an earlier one from satisfying the check.
    win::DebugCapture debug;
    Dispatch(c.payload);
    EXPECT_TRUE(debug.Contains(">>> ERROR REPORT : DNIS Event is something wrong" + c.trace +
                               ". ignored this event!!!"))
        << c.trace << "\n"
        << debug.Text();
  }
  EXPECT_TRUE(m_sink.Calls().empty());
  // Exactly 100 bytes are still accepted, and the zeros behind the event change nothing in the
  // record.
  Dispatch(valid + Zeros(100 - static_cast<int>(valid.size())));
  EXPECT_EQ(m_sink.Calls(),
            std::vector<std::string>{"ProcessDNISEvent('201', trunk='9001', dnis='555')"});
}

// Events that the link takes without effect: no call and no trace of an unknown event.
TEST_F(DispatchEdges, SMDRAndHeartbeatEventsDoNothing) {
  win::DebugCapture debug;
  // These are event letters in the header. The same 'Z' as a query sub-code does reach the sink,
  // with the voice mail count.
  for (int letter : {'U', 'Z', 'a', 'u'}) Dispatch(Header(letter) + Zeros(20));
  EXPECT_TRUE(m_sink.Calls().empty());
  // The branch for unknown letters makes no call either, so the missing trace line is what tells
  // the two apart.
  EXPECT_FALSE(debug.Contains("UNDEFINED")) << debug.Text();
}

}  // namespace
