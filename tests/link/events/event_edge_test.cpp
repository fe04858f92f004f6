// The decoders and the edge cases of the event layouts: caps, counts, signedness, the 'S' checks
// and the snapshot's optional parts.
#include <gtest/gtest.h>

#include <string>

#include "event_frames.h"
#include "link/event.h"
#include "win/debug.h"

namespace {

using namespace event_frames;

// Fails the test without stopping it when the payload is not decoded. The record is returned by
// value because the event holding it ends with this call.
template <typename Record>
Record Decode(const Bytes& payload) {
  const KSPDecodedEvent event = KSPDecodeEvent(payload.data(), static_cast<int>(payload.size()));
  EXPECT_EQ(event.m_result, KSPEventDecode::Decoded);
  // get_if gives null for another alternative where std::get would throw. The caller then gets a
  // value-initialized record and its field checks report the difference.
  const Record* record = std::get_if<Record>(&event.m_record);
  return record != nullptr ? *record : Record{};
}

// One decoded event used again, as the event thread does: every event reads as if decoded
// alone, whether the kind before it was the same or another, refused or unknown.
TEST(DeviceDecoders, AReusedEventKeepsNothingOfThePreviousOne) {
  // The order matters. The first two frames fill the same record type, and the second has no value
  // byte, so a 1 left over from the barge-in would show in m_nValue. The refused and unknown
  // frames then stand between two party events.
  const Bytes events[] = {
      Header('E', "201") + Dev("202") + B({1}),  // barge-in
      Header('c', "203") + Dev("204"),           // the same kind, without a value
      Header('E', "205"),                        // too short: refused
      B({'?', 0, 0, 0, 0, 0, 0, 0}),             // unknown
      Header('E', "206") + Dev("*1") + B({0}),
  };
  // Declared outside the loop so that each decode starts from what the previous frame left behind.
  KSPDecodedEvent reused;
  for (const Bytes& payload : events) {
    const int length = static_cast<int>(payload.size());
    // The fresh decode is the reference, so the loop needs no expected values of its own.
    const KSPDecodedEvent alone = KSPDecodeEvent(payload.data(), length);
    KSPDecodeEventInto(payload.data(), length, reused);
    EXPECT_EQ(reused.m_result, alone.m_result);
    EXPECT_EQ(reused.m_byLetter, alone.m_byLetter);
    // Fatal on a mismatch, because the std::get on the fresh event further down would throw if the
    // two held different alternatives.
    ASSERT_EQ(reused.m_record.index(), alone.m_record.index());
    const auto* party = std::get_if<KSPVRXPartyEvent>(&reused.m_record);
    if (party == nullptr) continue;
    const auto& expected = std::get<KSPVRXPartyEvent>(alone.m_record);
    EXPECT_EQ(party->m_number.m_strText, expected.m_number.m_strText);
    EXPECT_EQ(party->m_other.m_strText, expected.m_other.m_strText);
    EXPECT_EQ(party->m_other.m_nValue, expected.m_other.m_nValue);
    EXPECT_EQ(party->m_nValue, expected.m_nValue);
    EXPECT_EQ(party->m_nLine, expected.m_nLine);
  }
  // The loop skips records of other types, so this proves that the last frame did arrive as a
  // party event with its own number.
  EXPECT_EQ(std::get<KSPVRXPartyEvent>(reused.m_record).m_other.m_strText, "*1");
}

// For payloads that are expected to be refused, where Decode would itself record a failure.
KSPEventDecode Result(const Bytes& payload) {
  return KSPDecodeEvent(payload.data(), static_cast<int>(payload.size())).m_result;
}

// The value has three outcomes: -1 for a field that is all 0xFF, the number itself for plain
// digits, and 0 for text that does not count as a number, such as "0201" or "2*1". A field cut to
// nothing also gives 0, so empty text alone does not mean -1.
TEST(DeviceDecoders, DeviceFields) {
  struct Case {
    Bytes field;
    std::string text;
    int value;
  };
  const Case cases[] = {
      {B({0x02, 0x00, 0x01, 0xFF}), "201", 201},
      {B({0x00, 0x02, 0x00, 0x01}), "0201", 0},  // leading zero: no value
      {B({0xFF, 0xFF, 0xFF, 0xFF}), "", -1},
      {B({0x02, 0x0A, 0x01, 0xFF}), "2*1", 0},
      {B({0x00, 0xFF, 0xFF, 0xFF}), "0", 0},
      {B({0x09, 0x00, 0x00, 0x01}), "9001", 9001},
      {B({0x02, 0x0F, 0x01, 0x01}), "2", 2},     // 0x0F ends the number
      {B({0x02, 0x0C, 0x01, 0xFF}), "2", 2},     // cut at a byte without a digit
      {B({0x02, '3', 0x01, 0xFF}), "231", 231},  // a digit character stands for itself
      {B({0x41, 0x01, 0xFF, 0xFF}), "", 0},      // not empty, cut to nothing
      {B({0x0B, 0x01, 0xFF, 0xFF}), "#1", 0},
  };
  for (const Case& c : cases) {
    // No length is passed, so each case has to supply all four bytes. "9001" fills them and has no
    // end mark.
    const KSPDeviceNumber number = DecodeDeviceNumber(c.field.data());
    EXPECT_EQ(number.m_strText, c.text);
    EXPECT_EQ(number.m_nValue, c.value) << c.text;
    // Into a number that held another: nothing of it is left.
    KSPDeviceNumber reused{"9999", 9999};
    DecodeDeviceNumberInto(c.field.data(), reused);
    EXPECT_EQ(reused.m_strText, c.text);
    EXPECT_EQ(reused.m_nValue, c.value) << c.text;
  }
}

TEST(DeviceDecoders, PackedDevicesAndDigits) {
  // Two bytes carry four half-byte codes, high half first: 0x20 0x8F reads 2, 0, 8, F, and the F
  // ends the number at "208". In 0x2A 0xB1 the codes A and B become '*' and '#'.
  const KSPDeviceNumber packed = DecodePackedDeviceNumber(B({0x20, 0x8F}).data());
  EXPECT_EQ(packed.m_strText, "208");
  EXPECT_EQ(packed.m_nValue, 208);
  EXPECT_EQ(DecodePackedDeviceNumber(B({0x2A, 0xB1}).data()).m_strText, "2*#1");
  EXPECT_EQ(DecodePackedDeviceNumber(B({0xFF, 0xFF}).data()).m_nValue, -1);

  // One input for both forms. The default form keeps 'x' as it is and stops at 0xFF, so the last 5
  // is lost; the entry form drops 'x' and 0xFF and still reaches the 5.
  const Bytes digits = B({0x00, 0x09, 0x0A, 0x0B, 'x', 0xFF, 0x05});
  EXPECT_EQ(DecodeDigits(digits.data(), 7), "09*#x");
  EXPECT_EQ(digits, B({0x00, 0x09, 0x0A, 0x0B, 'x', 0xFF, 0x05}));  // input untouched
  EXPECT_EQ(DecodeDigits(digits.data(), 0), "");
  // List entries leave out every other byte and read on past an end mark.
  EXPECT_EQ(DecodeDigits(digits.data(), 7, KSPDigitForm::Entry), "09*#5");
}

// A string longer than 32 keeps 32 characters; the fields after it are found behind the length
// that was declared.
TEST(EventStrings, LongStringKeepsLaterFieldsInPlace) {
  // 32 digits to keep and 8 nines to skip, together the 40 bytes declared below. A decoder that
  // advanced by the 32 kept characters would read nines as the next field.
  Bytes string1 = Digits("12345678901234567890123456789012") + Digits("99999999");
  // The strings start at byte 20: the first fills 20 to 59, "77" is at 60 and 61, the two reasons
  // at 62 and 63, and the group device at 64 to 67.
  const auto d =
      Decode<KSPVRXDeliveredEvent>(Header('D', "9001") + Dev("200") + Dev("") + B({40, 2, 0, 0}) +
                                   string1 + Digits("77") + B({4, 1}) + Dev("300"));
  EXPECT_EQ(d.m_strDNISDigits, "12345678901234567890123456789012");
  EXPECT_EQ(d.m_strDNISName, "77");
  EXPECT_EQ(d.m_nCallReason, 4);
  EXPECT_EQ(d.m_groupDevice.m_strText, "300");

  // Here the single length is byte 12, so the string runs from 13 to 52, the reason is byte 53 and
  // the third device starts at 54.
  const auto w = Decode<KSPVRXDivertedEvent>(Header('W', "200") + Dev("9001") + B({40}) + string1 +
                                             B({6}) + Dev("91"));
  EXPECT_EQ(w.m_strDigits.size(), 32u);
  EXPECT_EQ(w.m_nReason, 6);
  EXPECT_EQ(w.m_third.m_strText, "91");
}

TEST(EventStrings, NegativeLengthsTakeNoBytesAndGroupDeviceNeedsAReason) {
  // Length 0x80 is -128 as a signed byte and moves the position by nothing, so "55" is still found
  // at byte 20. Read as 128 it would swallow the rest of the payload.
  const auto d =
      Decode<KSPVRXDeliveredEvent>(Header('D') + Dev("200") + Dev("") + B({0x80, 0, 2, 0}) +
                                   Digits("55") + B({3, 0}) + Dev("300"));
  EXPECT_EQ(d.m_strDNISDigits, "");
  EXPECT_EQ(d.m_strANIDigits, "55");
  EXPECT_EQ(d.m_nCallReason, 3);
  // Device 300 is present in the payload, yet the field reads like an empty device.
  EXPECT_EQ(d.m_groupDevice.m_strText, "");  // group reason 0
  EXPECT_EQ(d.m_groupDevice.m_nValue, -1);
}

TEST(EventStrings, TextStringsEndAtZeroAndAreTrimmed) {
  // A first byte of 0x20 makes the string text. The ANI takes 6 bytes: the zero ends it at "  Al"
  // and trimming leaves "Al", but the 'x' still counts towards the length, so the DNIS starts at
  // byte 26. Its four blanks trim to nothing.
  const auto t =
      Decode<KSPVRXTransferEvent>(Header('T') + Dev("201") + Dev("202") + B({0, 6, 4, 0}) +
                                  Text("  Al") + B({0, 'x'}) + Text("    "));
  EXPECT_EQ(t.m_strANI, "Al");
  EXPECT_EQ(t.m_strDNIS, "");
}

TEST(EventStrings, StringsAndTrailingFieldsCutAtTheEnd) {
  // 'D' whose ANI string runs past the payload: cut, and the fields behind it are empty.
  const auto d = Decode<KSPVRXDeliveredEvent>(Header('D') + Dev("200") + Dev("") + B({0, 0, 9, 0}) +
                                              Digits("123"));
  EXPECT_EQ(d.m_strANIDigits, "123");
  EXPECT_EQ(d.m_nCallReason, 0);
  EXPECT_EQ(d.m_nGroupReason, 0);
  // 'W' whose third device is cut after two bytes.
  const auto w = Decode<KSPVRXDivertedEvent>(Header('W') + Dev("9001") + B({1}) + Digits("5") +
                                             B({2}) + Digits("91"));
  EXPECT_EQ(w.m_third.m_strText, "91");
  EXPECT_EQ(w.m_third.m_nValue, 91);
}

TEST(BusyEvent, TrailingReasonOnlyWhenPresent) {
  // The strings end at byte 22. Five bytes that are skipped follow, which puts the reason at byte
  // 28.
  const Bytes body =
      Header('Y') + Dev("201") + B({17}) + Dev("202") + B({1, 0, 0, 1}) + Digits("5") + Digits("6");
  EXPECT_EQ(Decode<KSPVRXBusyEvent>(body).m_nBusyReason, 16);  // ends right after string 4
  // Still one byte short of the reason, so the default of 16 stays.
  EXPECT_EQ(Decode<KSPVRXBusyEvent>(body + Zeros(5)).m_nBusyReason, 16);
  EXPECT_EQ(Decode<KSPVRXBusyEvent>(body + Zeros(5) + B({3})).m_nBusyReason, 3);
  // A reason of 0 that was sent is kept apart from a missing one, which reads 16.
  EXPECT_EQ(Decode<KSPVRXBusyEvent>(body + Zeros(5) + B({0})).m_nBusyReason, 0);
}

TEST(DNISEvent, ChecksOfTheLayout) {
  // The DNIS length follows at byte 12 and its digits from byte 13; the second length comes right
  // behind them.
  const Bytes head = Header('S') + Dev("9001");
  struct Case {
    const char* name;
    Bytes payload;
    bool decodes;
    std::string dnis;
    std::string callerId;
  };
  // The two strings have different rules. A DNIS above 32 or longer than the payload refuses the
  // event, where 'D' would cut it. A second length above 32 also refuses, but 32 itself, a
  // negative length, a short payload or an early end mark decode with an empty caller id. At 31
  // the digits are kept.
  const Case cases[] = {
      {"no second string", head + B({2}) + Digits("55"), true, "55", ""},
      {"DNIS cut at a non-digit", head + B({3}) + B({5, 'x', 5}) + B({0}), true, "5", ""},
      {"DNIS of 33", head + B({33}) + Zeros(40), false, "", ""},
      {"DNIS longer than the payload", head + B({5}) + Digits("55"), false, "", ""},
      {"second of 33", head + B({1}) + Digits("5") + B({33}) + Zeros(33), false, "", ""},
      {"second of 127", head + B({1}) + Digits("5") + B({127}) + Zeros(40), false, "", ""},
      {"second of 32", head + B({1}) + Digits("5") + B({32}) + Zeros(32), true, "5", ""},
      {"second negative", head + B({1}) + Digits("5") + B({0x80}) + Zeros(4), true, "5", ""},
      {"second cut short", head + B({1}) + Digits("5") + B({3}) + Digits("12"), true, "5", ""},
      {"second ends early", head + B({1}) + Digits("5") + B({3}) + B({1, 0xFF, 2}), true, "5", ""},
      {"second of 31", head + B({0}) + B({31}) + Zeros(31), true, "", std::string(31, '0')},
  };
  for (const Case& c : cases) {
    const KSPDecodedEvent event =
        KSPDecodeEvent(c.payload.data(), static_cast<int>(c.payload.size()));
    // Fatal, because std::get below would throw on an event that was not decoded.
    ASSERT_EQ(event.m_result == KSPEventDecode::Decoded, c.decodes) << c.name;
    if (!c.decodes) continue;
    const auto& r = std::get<KSPVRXDNISEvent>(event.m_record);
    EXPECT_EQ(r.m_strDNIS, c.dnis) << c.name;
    EXPECT_EQ(r.m_strCallerID, c.callerId) << c.name;
  }
}

TEST(TransferEvent, ShortFormIsEmpty) {
  // Eight bytes give an empty record: even the "201" in the header is not taken over.
  const auto t = Decode<KSPVRXTransferEvent>(Header('T'));
  EXPECT_EQ(t.m_number.m_strText, "");
  EXPECT_EQ(t.m_held.m_strText, "");
  EXPECT_EQ(t.m_nMode, 0);
  // One byte more is no longer the short form and too little for the full one, which needs 20.
  EXPECT_EQ(Result(Header('T') + B({1})), KSPEventDecode::Refused);
}

TEST(SmallEvents, ConvertedBytes) {
  // The message number is the byte plus one, so 0xFF wraps to 0.
  EXPECT_EQ(Decode<KSPVRXVacantStationMessageEvent>(Header('X') + B({0xFF, 0})).m_byMessage, 0);
  // The text is capped at 35 characters although 40 are declared and present. In the next case
  // 0xF0 is a negative length and gives no text.
  const auto x = Decode<KSPVRXVacantStationMessageEvent>(Header('X') + B({1, 40}) + Zeros(40));
  EXPECT_EQ(x.m_strText, std::string(35, '0'));
  EXPECT_EQ(Decode<KSPVRXVacantStationMessageEvent>(Header('X') + B({1, 0xF0, 1})).m_strText, "");

  EXPECT_EQ(Decode<KSPVRXDTMFEvent>(Header('M') + B({3})).m_nOption, 3);
  // 3 is the last option kept here; 4 turns into -1.
  EXPECT_EQ(Decode<KSPVRXDTMFEvent>(Header('M') + B({4})).m_nOption, -1);

  // The first pair spells out its type because the bare braces after it cannot be deduced. Codes
  // 0x0A and 0x0B have characters of their own; the others shown add 0x30, so 0x11 becomes 0x41,
  // 'A'.
  for (auto [zone, expected] : {std::pair{0x0A, '*'}, {0x0B, '#'}, {0x00, '0'}, {0x11, 'A'}}) {
    EXPECT_EQ(Decode<KSPVRXParkedEvent>(Header('P') + Dev("9001") + B({zone})).m_chPageZone,
              expected);
  }
  EXPECT_EQ(Decode<KSPVRXDeviceModifiedEvent>(Header('m') + Dev("")).m_newNumber.m_nValue, -1);
}

TEST(CountedParts, CappedAndCutToThePayload) {
  // Instant message: a text length above 200 is taken as 200, and cut to the bytes present.
  const Bytes im = Header('8') + B({1}) + Dev("200") + B({0x01, 0x00}) + Text("hi");
  const auto m = Decode<KSPVRXIMEvent>(im);
  // The length at bytes 13 and 14 is 0x0100, high byte first: 256 is capped to 200 and then cut to
  // the 2 bytes of "hi".
  EXPECT_EQ(m.m_nTextLength, 2);
  // The data starts at byte 8: kind, device and length make 7 bytes, then the 2 of text. With the
  // capped text it is 7 + 200 = 207.
  EXPECT_EQ(m.m_vecData.size(), 9u);
  const auto big = Decode<KSPVRXIMEvent>(Put(im, 13, B({0x01, 0x00})) + Zeros(300));
  EXPECT_EQ(big.m_nTextLength, 200);
  EXPECT_EQ(big.m_vecData.size(), 207u);

  // Programming-service body longer than the payload.
  const auto i = Decode<KSPVRXConfiraInfoDownloadEvent>(
      Header('i') + B({0, 9, 7, 0, 0, 1, 250, 0, 0, 0, 0, 0}) + Text("abc"));
  // Byte 14 declares 250 bytes and 3 follow from byte 20.
  EXPECT_EQ(i.m_vecBody, Text("abc"));

  // Callback lists: counts capped at 30, negative counts none, entries cut to whole ones.
  const auto full = Decode<KSPVRXQueryResponseEvent>(Put(Query('B', 10 + 4 * 40), 9, B({40})));
  // All 40 entries of 4 bytes are present, so it is the cap that stops at 30.
  EXPECT_EQ(full.m_vecTexts.size(), 30u);
  EXPECT_TRUE(
      Decode<KSPVRXQueryResponseEvent>(Put(Query('B', 30), 9, B({0xFF}))).m_vecTexts.empty());
  // 11 bytes follow the count: two whole entries and 3 bytes that are dropped.
  EXPECT_EQ(Decode<KSPVRXQueryResponseEvent>(Put(Query('B', 21), 9, B({5}))).m_vecTexts.size(), 2u);
  // 40 bytes hold ten entries and 9 are declared, yet 5 come out: this list has a lower cap than
  // 'B'.
  EXPECT_EQ(Decode<KSPVRXQueryResponseEvent>(Put(Query('M', 50), 9, B({9}))).m_vecTexts.size(), 5u);
}

TEST(QueryResponses, ForwardingDestination) {
  // Bytes 9 to 14 hold the forward type, the device and the digit count; the digits follow from
  // byte 15.
  auto destination = [](const Bytes& digits) {
    return Decode<KSPVRXQueryResponseEvent>(
               Put(Query('F', 15), 9, B({17}) + Dev("205") + B({static_cast<int>(digits.size())})) +
               digits)
        .m_strDestination;
  };
  EXPECT_EQ(destination({}), "205");
  EXPECT_EQ(destination(Digits("12")), "205-12");
  // '*' ends the digits here, although it is a valid character in a device number. When it comes
  // first nothing is left, and the hyphen is dropped too.
  EXPECT_EQ(destination(Digits("1*2")), "205-1");
  EXPECT_EQ(destination(Digits("*2")), "205");
}

TEST(RecordConversions, SpeedDialAndOrbit) {
  Bytes speed = Zeros(43);
  // 0x0A and 0x1D are the tested ends of the codes that turn into blanks, and 0xFF joins them. The
  // codes at bytes 4 and 5 are outside the converted text and stay as they are.
  speed = Put(speed, 0, B({0x05, 0xFF, 0x0A, 0x1D, 0x01, 0x00}));
  // Byte 14 keeps its 0x01. From byte 15 on, 0x1E lies just above the blanked codes and is kept.
  speed = Put(speed, 14, B({0x01, 0x1E, 0x20, 'Z'}));
  ConvertSpeedDialRecord(speed);
  EXPECT_EQ(Bytes(speed.begin(), speed.begin() + 6), B({'5', ' ', ' ', ' ', 0x01, 0x00}));
  EXPECT_EQ(Bytes(speed.begin() + 14, speed.begin() + 18), B({0x01, 0x1E, 0x20, 'Z'}));

  Bytes orbit = Zeros(46);
  // The orbit record has areas with different rules. Byte 0 is kept, and in bytes 1 to 3 a digit
  // code is converted but the character '7' becomes a blank.
  orbit = Put(orbit, 0, B({0x07, 0x03, '7', 0x0A}));
  // In this area the characters '8', '*' and '#' survive, while the code 0x0A and the letter 'A'
  // become blanks.
  orbit = Put(orbit, 5, B({0x04, '8', '*', '#', 0x0A, 'A'}));
  // This area follows the speed-dial rule: 0x1D becomes a blank, 0x1E and letters stay.
  orbit = Put(orbit, 25, B({0x02, 0x1D, 0x1E, 'B'}));
  orbit[45] = 0x01;
  ConvertOrbitRecord(orbit);
  EXPECT_EQ(Bytes(orbit.begin(), orbit.begin() + 4), B({0x07, '3', ' ', ' '}));
  EXPECT_EQ(Bytes(orbit.begin() + 5, orbit.begin() + 11), B({'4', '8', '*', '#', ' ', ' '}));
  EXPECT_EQ(Bytes(orbit.begin() + 25, orbit.begin() + 29), B({'2', ' ', 0x1E, 'B'}));
  // Byte 44 is the last one converted; byte 45 behind it keeps its code.
  EXPECT_EQ(orbit[44], '0');
  EXPECT_EQ(orbit[45], 0x01);
}

TEST(StatusSnapshot, OptionalPartsAndNamesNotReported) {
  Bytes snapshot = Put(Query('z', 134), 123, Text("A"));  // a zero at name position 1
  // Declared before the decode that is expected to write the message.
  win::DebugCapture capture;
  const auto old = Decode<KSPVRXQueryResponseEvent>(snapshot).m_snapshot;
  // The name field is bytes 123 to 133. A zero in its second byte counts as a name that is not
  // reported and gives 11 blanks instead of "A".
  EXPECT_EQ(old.m_strName, std::string(11, ' '));
  EXPECT_TRUE(capture.Contains(
      ">>> ERROR REPORT : the current system doesn't support the station name query response"));
  EXPECT_FALSE(old.m_bLockStatePresent);
  EXPECT_FALSE(old.m_bExtraPresent);
  // Without the extra block its array reads 0xFF, not zero.
  EXPECT_EQ(old.m_abyExtra[0], 0xFF);
  EXPECT_TRUE(old.m_vecSenders.empty());  // count 0
  EXPECT_EQ(Result(Query('z', 133)), KSPEventDecode::Refused);

  snapshot = Put(snapshot, 123, Text("Op"));
  // Becomes byte 134, the lock state.
  snapshot.push_back(2);
  const auto withLock = Decode<KSPVRXQueryResponseEvent>(snapshot).m_snapshot;
  EXPECT_EQ(withLock.m_strName, "Op");
  EXPECT_TRUE(withLock.m_bLockStatePresent);
  EXPECT_EQ(withLock.m_nLockState, 2);
  EXPECT_FALSE(withLock.m_bExtraPresent);

  // Leaves 95 bytes behind the lock state, one too few: a partial block counts as absent.
  snapshot.resize(230, 0x11);
  EXPECT_FALSE(Decode<KSPVRXQueryResponseEvent>(snapshot).m_snapshot.m_bExtraPresent);
  snapshot.push_back(0x11);
  const auto full = Decode<KSPVRXQueryResponseEvent>(snapshot).m_snapshot;
  EXPECT_TRUE(full.m_bExtraPresent);
  // The block fills elements 0 to 95 and the rest of the array keeps 0xFF.
  EXPECT_EQ(full.m_abyExtra[95], 0x11);
  EXPECT_EQ(full.m_abyExtra[96], 0xFF);

  // Sender and callback counts outside 1..5 and 1..10 mean none.
  snapshot = Put(snapshot, 61, B({6}));
  snapshot = Put(snapshot, 82, B({10}));
  const auto counts = Decode<KSPVRXQueryResponseEvent>(snapshot).m_snapshot;
  // A count of 6 is dropped, not lowered to 5, unlike the callback lists, which cap theirs.
  EXPECT_TRUE(counts.m_vecSenders.empty());
  // 10 is still in range: ten devices of 4 bytes fill bytes 83 to 122, right up to the name at
  // 123.
  EXPECT_EQ(counts.m_vecCallbacks.size(), 10u);
}

}  // namespace
