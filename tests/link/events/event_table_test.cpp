// One row per event letter and query sub-code: payload bytes in, decoded fields out. The same
// rows drive the truncation test, which decodes every prefix of every payload.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "event_frames.h"
#include "link/event.h"

namespace {

using namespace event_frames;

// One table case. The payload is decoded whole for the check and then once more at each shorter
// length, so the minimum has to be exact: a value too low or too high fails the truncation test.
// It is below the payload size where trailing fields may be missing.
struct Row {
  std::string name;
  Bytes payload;
  int minimum;  // shortest prefix that decodes
  // Runs after the result was found to be Decoded, so it may take the record without testing the
  // result again.
  std::function<void(const KSPDecodedEvent&)> check;
};

// Test names stand for the rows.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// The reference points into the event and is valid while that event lives. A record of another
// type makes std::get throw, which fails the test.
template <typename Record>
const Record& As(const KSPDecodedEvent& event) {
  return std::get<Record>(event.m_record);
}

// An empty device is expected as "" with -1.
void ExpectDevice(const KSPDeviceNumber& device, const std::string& text, int value) {
  EXPECT_EQ(device.m_strText, text);
  EXPECT_EQ(device.m_nValue, value);
}

// A block of count bytes counting up from first.
Bytes Pattern(int count, int first) {
  Bytes bytes;
  for (int i = 0; i < count; ++i) bytes.push_back(static_cast<BYTE>(first + i));
  return bytes;
}

// The line byte is 0xF0 to show its sign: read as unsigned it would be 240.
Row HeaderOnly(char letter, std::string name) {
  return {name, Header(letter, "201", 0xF0), 8, [](const KSPDecodedEvent& e) {
            const auto& r = As<KSPVRXEvent>(e);
            ExpectDevice(r.m_number, "201", 201);
            EXPECT_EQ(r.m_nLine, -16);  // the line byte is signed
          }};
}

// The header takes 8 bytes and the second device 4, which gives the minimum of 12.
Row Party(char letter, std::string name) {
  return {name, Header(letter) + Dev("200"), 12, [](const KSPDecodedEvent& e) {
            const auto& r = As<KSPVRXPartyEvent>(e);
            ExpectDevice(r.m_number, "201", 201);
            EXPECT_EQ(r.m_nLine, 3);
            ExpectDevice(r.m_other, "200", 200);
          }};
}

// Byte 12 has no common signedness: 0xC8 is 200 for 'E', while 0xFF is -1 for 'H' and 0x81 is -127
// for 'N'. The expected value is captured by copy because the row outlives this call.
Row PartyWithValue(char letter, std::string name, int byte12, int expected) {
  return {name, Header(letter) + Dev("200") + B({byte12}), 13,
          [expected](const KSPDecodedEvent& e) {
            const auto& r = As<KSPVRXPartyEvent>(e);
            ExpectDevice(r.m_other, "200", 200);
            EXPECT_EQ(r.m_nValue, expected);
          }};
}

// Sub-code at byte 8, state at byte 9, so 10 bytes are the least that decode.
Row QueryState(char subCode, std::string name, int state) {
  return {name, Put(Query(subCode, 10), 9, B({state})), 10,
          [subCode, state](const KSPDecodedEvent& e) {
            const auto& r = As<KSPVRXQueryResponseEvent>(e);
            EXPECT_EQ(r.m_nSubCode, subCode);
            EXPECT_EQ(r.m_nState, state);
          }};
}

// Also used for a sub-code that is not defined: it still decodes with its header fields, whereas
// an undefined letter gives a result of its own.
Row QueryHeaderOnly(char subCode, std::string name) {
  return {name, Query(subCode, 9), 9, [subCode](const KSPDecodedEvent& e) {
            const auto& r = As<KSPVRXQueryResponseEvent>(e);
            EXPECT_EQ(r.m_nSubCode, subCode);
            ExpectDevice(r.m_number, "201", 201);
          }};
}

// A snapshot of full length: 134 bytes that must be there, the lock state at 134 and 96 extra
// bytes from 135 to 230. Offsets are absolute, counted from the letter.
Bytes Snapshot() {
  Bytes p = Query('z', 231);
  p = Put(p, 9, B({1, 0x01, 0x2C, 2, 3, 4, 5}));  // 9, 10..11 = 300, 12..15
  p = Put(p, 16, Dev("205"));
  // Comes out as 7, because this byte is raised by one in decoding.
  p = Put(p, 20, B({6}));
  // Four digits and an end mark; the zeros behind it must not show up as digits.
  p = Put(p, 21, Digits("4455") + B({0xFF}));
  p = Put(p, 37, B({17, 25}));  // 37, then a count above 22
  // Fills bytes 39 to 60 exactly. A decoder that believed the count of 25 would run into the
  // sender count at 61.
  p = Put(p, 39, Digits("1234567890123456789012"));
  // A count and its devices at 62 and 66. Five devices would fit before the next count at 82.
  p = Put(p, 61, B({2}) + Dev("301") + Dev("302"));
  p = Put(p, 82, B({1}) + Dev("303"));
  // Ten characters in a field of 11; the zero left at byte 133 is not part of the name.
  p = Put(p, 123, Text("Front Desk"));
  p = Put(p, 134, B({1}) + Pattern(96, 0x20));
  return p;
}

// The names become test names, so each has to be unique and made of letters, digits and
// underscores; that is why digit letters are spelled out.
std::vector<Row> Rows() {
  std::vector<Row> rows = {
      HeaderOnly('I', "I_Initiated"),
      HeaderOnly('C', "C_Conference"),
      HeaderOnly('d', "d_DeviceRemoved"),
      Party('c', "c_CallerInfo"),
      Party('R', "R_Retrieved"),
      Party('r', "r_ParkedCallRetrieval"),
      Party('h', "h_SystemHoldRetrieval"),
      PartyWithValue('E', "E_ConnectedBargeInUnsigned", 0xC8, 200),
      PartyWithValue('H', "H_HeldTypeSigned", 0xFF, -1),
      PartyWithValue('N', "N_OnHookReasonSigned", 0x81, -127),
      {"F_Failed", Header('F') + B({0xFB}) + Dev("202"), 13,
       [](const KSPDecodedEvent& e) {
         // The reason comes before the device here, at byte 8, and is signed: 0xFB is -5.
         const auto& r = As<KSPVRXFailedEvent>(e);
         EXPECT_EQ(r.m_nReason, -5);
         ExpectDevice(r.m_other, "202", 202);
       }},
      {"V_Diverted", Header('V', "200") + Dev("202") + Dev("201") + B({0xFE}), 17,
       [](const KSPDecodedEvent& e) {
         // Three different devices, so that a swap of fields shows. The signed reason is byte 16,
         // behind both devices.
         const auto& r = As<KSPVRXDivertedEvent>(e);
         ExpectDevice(r.m_number, "200", 200);
         ExpectDevice(r.m_second, "202", 202);
         ExpectDevice(r.m_third, "201", 201);
         EXPECT_EQ(r.m_nReason, -2);
       }},
      {"W_NetworkReached",
       Header('W', "200") + Dev("9001") + B({3}) + Digits("123") + B({5}) + Dev("91"), 13,
       [](const KSPDecodedEvent& e) {
         // 13 bytes reach up to the digit count at byte 12. Digits, reason and third device may be
         // cut, so the shorter prefixes decode with less in them.
         const auto& r = As<KSPVRXDivertedEvent>(e);
         ExpectDevice(r.m_second, "9001", 9001);
         EXPECT_EQ(r.m_strDigits, "123");
         EXPECT_EQ(r.m_nReason, 5);
         ExpectDevice(r.m_third, "91", 91);
       }},
      {"D_Delivered",
       Header('D', "9001") + Dev("200") + Dev("") + B({6, 3, 4, 2}) + Text(" 5551 ") +
           Digits("123") + Digits("0312") + Digits("45") + B({4, 2}) + Dev("300"),
       20,
       [](const KSPDecodedEvent& e) {
         // The four lengths at bytes 16 to 19 place the strings at 20, 26, 29 and 33, and the
         // reasons at 35 and 36. The four lengths differ, so a length used for the wrong string
         // shifts what follows. The group device at 37 is read because the group reason is not 0.
         const auto& r = As<KSPVRXDeliveredEvent>(e);
         ExpectDevice(r.m_number, "9001", 9001);
         ExpectDevice(r.m_alerting, "200", 200);
         ExpectDevice(r.m_forwarding, "", -1);
         EXPECT_EQ(r.m_strDNISDigits, "5551");  // text, blanks trimmed
         EXPECT_EQ(r.m_strDNISName, "123");
         EXPECT_EQ(r.m_strANIDigits, "0312");   // first byte 0x00: digits
         EXPECT_EQ(r.m_strANIName, "45");
         EXPECT_EQ(r.m_nCallReason, 4);
         EXPECT_EQ(r.m_nGroupReason, 2);
         ExpectDevice(r.m_groupDevice, "300", 300);
       }},
      {"T_Transfer",
       Header('T', "200") + Dev("201") + Dev("202") + B({1, 3, 4, 0xEE}) + Text("ABC") +
           Digits("1234"),
       20,
       [](const KSPDecodedEvent& e) {
         // Mode at byte 16, the two lengths at 17 and 18. The 0xEE at byte 19 belongs to no
         // checked field; the strings start behind it at 20.
         const auto& r = As<KSPVRXTransferEvent>(e);
         ExpectDevice(r.m_number, "200", 200);
         ExpectDevice(r.m_held, "201", 201);
         ExpectDevice(r.m_activeDestination, "202", 202);
         EXPECT_EQ(r.m_nMode, 1);
         EXPECT_EQ(r.m_strANI, "ABC");
         EXPECT_EQ(r.m_strDNIS, "1234");
       }},
      {"Y_Busy",
       Header('Y', "200") + Dev("201") + B({17}) + Dev("202") + B({2, 3, 1, 2}) + Digits("55") +
           Digits("123") + Text("X") + Digits("99") + B({9, 9, 9, 9, 9}) + B({7}),
       21,
       [](const KSPDecodedEvent& e) {
         // The strings run from byte 21 to 28, five nines are skipped, and the reason is byte 34.
         // A decoder that landed one byte early would report 9.
         const auto& r = As<KSPVRXBusyEvent>(e);
         ExpectDevice(r.m_second, "201", 201);
         EXPECT_EQ(r.m_nForwardType, 17);
         ExpectDevice(r.m_third, "202", 202);
         EXPECT_EQ(r.m_strCalledDigits, "55");
         EXPECT_EQ(r.m_strCalledName, "123");
         EXPECT_EQ(r.m_strString3, "X");
         EXPECT_EQ(r.m_strString4, "99");
         EXPECT_EQ(r.m_nBusyReason, 7);
       }},
      {"S_DNIS", Header('S') + Dev("9001") + B({4}) + Digits("5551") + B({3}) + Digits("777"), 17,
       [](const KSPDecodedEvent& e) {
         // The minimum of 17 includes all four DNIS digits, because a DNIS cut short refuses the
         // event. The caller id with its length may be missing.
         const auto& r = As<KSPVRXDNISEvent>(e);
         ExpectDevice(r.m_trunk, "9001", 9001);
         EXPECT_EQ(r.m_strDNIS, "5551");
         EXPECT_EQ(r.m_strCallerID, "777");
       }},
      {"A_DeviceAdded", Header('A', "201", 5) + B({1}), 9,
       [](const KSPDecodedEvent& e) {
         // Type 1 at byte 8, and a line of 5 in place of the usual 3.
         const auto& r = As<KSPVRXDeviceEvent>(e);
         ExpectDevice(r.m_number, "201", 201);
         EXPECT_EQ(r.m_nLine, 5);
         EXPECT_EQ(r.m_nDeviceType, 1);
       }},
      {"B_SetResetCallback", Header('B') + B({0xFF}) + Dev("300"), 13,
       [](const KSPDecodedEvent& e) {
         // The option at byte 8 is signed, and the device follows it at byte 9.
         const auto& r = As<KSPVRXCallbackSetEvent>(e);
         EXPECT_EQ(r.m_nOption, -1);
         ExpectDevice(r.m_other, "300", 300);
       }},
      {"b_Callback", Header('b') + Dev("300"), 12,
       [](const KSPDecodedEvent& e) { ExpectDevice(As<KSPVRXCallbackEvent>(e).m_other, "300", 300); }},
      {"M_DTMF", Header('M') + B({2}), 9,
       [](const KSPDecodedEvent& e) { EXPECT_EQ(As<KSPVRXDTMFEvent>(e).m_nOption, 2); }},
      {"K_StationLock", Header('K') + B({1}) + Dev("200"), 13,
       [](const KSPDecodedEvent& e) {
         // Same order as above: one byte, then the device.
         const auto& r = As<KSPVRXStationLockEvent>(e);
         EXPECT_EQ(r.m_nLockState, 1);
         ExpectDevice(r.m_device, "200", 200);
       }},
      {"X_VacantStationMessage", Header('X') + B({4, 3}) + Digits("123"), 10,
       [](const KSPDecodedEvent& e) {
         // The byte 4 is reported as 5. The text length is byte 9 and the text may be cut, hence a
         // minimum of 10.
         const auto& r = As<KSPVRXVacantStationMessageEvent>(e);
         EXPECT_EQ(r.m_byMessage, 5);
         EXPECT_EQ(r.m_strText, "123");
       }},
      {"P_ParkedUnparked", Header('P') + Dev("9001") + B({3}), 13,
       [](const KSPDecodedEvent& e) {
         // The code 3 at byte 12 is reported as a character.
         const auto& r = As<KSPVRXParkedEvent>(e);
         ExpectDevice(r.m_other, "9001", 9001);
         EXPECT_EQ(r.m_chPageZone, '3');
       }},
      {"m_DeviceModified", Header('m') + Dev("205"), 12,
       [](const KSPDecodedEvent& e) {
         ExpectDevice(As<KSPVRXDeviceModifiedEvent>(e).m_newNumber, "205", 205);
       }},
      {"p_DirectedParked", Header('p', "200") + Dev("205") + Dev("9001"), 16,
       [](const KSPDecodedEvent& e) {
         // Devices at bytes 8 and 12, each with its own number so that a swap shows.
         const auto& r = As<KSPVRXDirectedParkedEvent>(e);
         ExpectDevice(r.m_second, "205", 205);
         ExpectDevice(r.m_third, "9001", 9001);
       }},
      {"Nine_RegisterToVL", Header('9') + B({1}), 9,
       [](const KSPDecodedEvent& e) { EXPECT_EQ(As<KSPVRXRegisterToVLEvent>(e).m_nResult, 1); }},
      {"Seven_IMResponse", Header('7', "201", 0xF0) + B({0x82}), 9,
       [](const KSPDecodedEvent& e) {
         // Both bytes have the top bit set, and both stay positive.
         const auto& r = As<KSPVRXIMResponseEvent>(e);
         EXPECT_EQ(r.m_nLine, 240);  // unsigned for this event
         EXPECT_EQ(r.m_nResult, 0x82);
       }},
      {"Eight_IM", Header('8', "201", 0xF0) + B({1}) + Dev("200") + B({0, 5}) + Text("hello"), 15,
       [](const KSPDecodedEvent& e) {
         // The minimum of 15 ends behind the text length. The data repeats the payload from byte 8
         // on, so it holds the kind, the device and the length as well as the text.
         const auto& r = As<KSPVRXIMEvent>(e);
         EXPECT_EQ(r.m_nLine, 240);
         EXPECT_EQ(r.m_nKind, 1);
         ExpectDevice(r.m_other, "200", 200);
         EXPECT_EQ(r.m_nTextLength, 5);
         EXPECT_EQ(r.m_vecData, B({1}) + Dev("200") + B({0, 5}) + Text("hello"));
       }},
      {"i_ConfiraInfoDownload",
       Header('i') + B({0, 9, 7, 0, 0, 1, 3, 0xE0, 0x13, 0x8A, 0x30, 0x1F}) + B({1, 2, 3}), 20,
       [](const KSPDecodedEvent& e) {
         // The packed number at bytes 18 and 19 reads "301" and is ignored, since "201" in the
         // header has a value.
         const auto& r = As<KSPVRXConfiraInfoDownloadEvent>(e);
         ExpectDevice(r.m_number, "201", 201);  // the device field wins over the packed one
         EXPECT_EQ(r.m_nBlockType, 9);
         EXPECT_EQ(r.m_nMessageId, 7);
         EXPECT_EQ(r.m_nFirstSegment, 1);
         EXPECT_EQ(r.m_nSegmentMarker, 0xE0);
         // High byte first: 0x13 * 256 + 0x8A = 4864 + 138.
         EXPECT_EQ(r.m_nValue, 5002);
         EXPECT_EQ(r.m_vecBody, B({1, 2, 3}));
       }},
      {"i_ConfiraPackedDevice",
       Header('i', "0201") + B({0, 9, 4, 0, 0, 1, 0, 0xE0, 0, 0, 0x20, 0x8F}), 20,
       [](const KSPDecodedEvent& e) {
         // The packed number replaces text and value together.
         const auto& r = As<KSPVRXConfiraInfoDownloadEvent>(e);
         ExpectDevice(r.m_number, "208", 208);  // "0201" has no value: packed 20 8F
         EXPECT_TRUE(r.m_vecBody.empty());
       }},
      {"Q_B_CallbackList",
       Put(Query('B', 18), 9, B({2}) + Dev("201") + B({2, 0x0A, 0x0C, 5})), 10,
       [](const KSPDecodedEvent& e) {
         // Entries are 4 bytes each from byte 10. The list may be cut down to nothing, so the
         // minimum ends at the count.
         EXPECT_EQ(As<KSPVRXQueryResponseEvent>(e).m_vecTexts,
                   (std::vector<std::string>{"201", "2*5"}));  // 0x0C is left out
       }},
      {"Q_M_MessageWaiting", Put(Query('M', 14), 9, B({1, 2, 0x0B, 0xFF, 0xFF})), 10,
       [](const KSPDecodedEvent& e) {
         // The code 0x0B becomes '#', and the two unused bytes add nothing.
         EXPECT_EQ(As<KSPVRXQueryResponseEvent>(e).m_vecTexts, (std::vector<std::string>{"2#"}));
       }},
      QueryState('D', "Q_D_DoNotDisturb", 1),
      {"Q_F_Forwarding", Put(Query('F', 18), 9, B({17}) + Dev("205") + B({3}) + Digits("123")),
       15,
       [](const KSPDecodedEvent& e) {
         // Type at byte 9, device at 10, digit count at 14. The digits may be cut, so the minimum
         // is 15.
         const auto& r = As<KSPVRXQueryResponseEvent>(e);
         EXPECT_EQ(r.m_nForwardType, 17);
         EXPECT_EQ(r.m_strDestination, "205-123");
       }},
      {"Q_W_ForwardAll", Put(Query('W', 13), 9, Dev("206")), 13,
       [](const KSPDecodedEvent& e) {
         // No forward type and no digits here: the device follows the sub-code directly.
         EXPECT_EQ(As<KSPVRXQueryResponseEvent>(e).m_strDestination, "206");
       }},
      QueryState('Q', "Q_Q_VoiceMailAutoAnswer", 1),
      QueryState('N', "Q_N_VoiceMailRecord", 2),
      QueryState('w', "Q_w_DayNight", 3),
      {"Q_Z_VoiceMailCount", Put(Query('Z', 11), 9, B({0x01, 0x02})), 11,
       [](const KSPDecodedEvent& e) { EXPECT_EQ(As<KSPVRXQueryResponseEvent>(e).m_nCount, 258); }},
      {"Q_Y_DeviceCallStatus", Put(Query('Y', 17), 10, B({2, 0, 3}) + Dev("202")), 17,
       [](const KSPDecodedEvent& e) {
         // Bytes 9 to 12 are 0, 2, 0, 3, and the device takes 13 to 16.
         const auto& r = As<KSPVRXQueryResponseEvent>(e);
         EXPECT_EQ(r.m_nCalls, 2);
         EXPECT_EQ(r.m_nCallState, 3);
         EXPECT_EQ(r.m_strDestination, "202");
       }},
      {"Q_i_StationName", Put(Query('i', 20), 9, Text("Reception")), 20,
       [](const KSPDecodedEvent& e) {
         // The field is 11 bytes, and the two zeros behind the nine letters are dropped.
         EXPECT_EQ(As<KSPVRXQueryResponseEvent>(e).m_strName, "Reception");
       }},
      {"Q_k_SwitchVersion", Put(Query('k', 29), 9, Pattern(20, 0x40)), 29,
       [](const KSPDecodedEvent& e) {
         EXPECT_EQ(As<KSPVRXQueryResponseEvent>(e).m_vecBlock, Pattern(20, 0x40));
       }},
      {"Q_G_GroupSegment", Put(Put(Query('G', 72), 10, Pattern(62, 1)), 9, B({4})), 72,
       [](const KSPDecodedEvent& e) {
         // The pattern puts n - 9 into byte n, so byte 30 holds 21 and byte 31 holds 22. The same
         // two bytes also stay inside the block.
         const auto& r = As<KSPVRXQueryResponseEvent>(e);
         EXPECT_EQ(r.m_nIndex, 4);
         EXPECT_EQ(r.m_nMemberCount, 21);  // byte 30
         EXPECT_EQ(r.m_nMoreSegments, 22);  // byte 31
         EXPECT_EQ(r.m_vecBlock, Pattern(62, 1));
       }},
      {"Q_G_GroupDownloadEnd", Query('G', 10), 10,
       [](const KSPDecodedEvent& e) {
         // The same sub-code in 10 bytes. With index 0 that is a complete answer; with index 4, as
         // in the row before, anything below 72 bytes is refused.
         const auto& r = As<KSPVRXQueryResponseEvent>(e);
         EXPECT_EQ(r.m_nIndex, 0);
         EXPECT_TRUE(r.m_vecBlock.empty());
       }},
      {"Q_h_SpecificGroup", Put(Query('h', 72), 10, Pattern(62, 1)), 72,
       [](const KSPDecodedEvent& e) {
         // The layout of the group segment, with byte 9 left at zero and no index checked.
         const auto& r = As<KSPVRXQueryResponseEvent>(e);
         EXPECT_EQ(r.m_nMemberCount, 21);
         EXPECT_EQ(r.m_nMoreSegments, 22);
         EXPECT_EQ(r.m_vecBlock, Pattern(62, 1));
       }},
      {"Q_g_GroupUpdate", Put(Query('g', 30), 9, B({2}) + Pattern(20, 1)), 30,
       [](const KSPDecodedEvent& e) {
         // The kind is byte 9 and the 20 bytes behind it are kept unchanged.
         const auto& r = As<KSPVRXQueryResponseEvent>(e);
         EXPECT_EQ(r.m_nUpdateKind, 2);
         EXPECT_EQ(r.m_vecBlock, Pattern(20, 1));
       }},
      {"Q_c_GroupListSegment", Put(Query('c', 102), 9, B({1, 6, 1}) + Pattern(90, 1)), 102,
       [](const KSPDecodedEvent& e) {
         // Three single bytes at 9 to 11, then 90 bytes of block up to the end.
         const auto& r = As<KSPVRXQueryResponseEvent>(e);
         EXPECT_EQ(r.m_nSubType, 1);
         EXPECT_EQ(r.m_nMemberCount, 6);
         EXPECT_EQ(r.m_nMoreSegments, 1);
         EXPECT_EQ(r.m_vecBlock, Pattern(90, 1));
       }},
      {"Q_O_SpeedDialRecord", Put(Query('O', 55), 9, B({0, 1, 0}) + B({2, 0x0A, 0xFF, 'A', 3})), 55,
       [](const KSPDecodedEvent& e) {
         // The index is two bytes, high byte first. The record starts at byte 12, and its digit
         // codes arrive as characters.
         const auto& r = As<KSPVRXQueryResponseEvent>(e);
         EXPECT_EQ(r.m_nIndex, 1);
         // Fatal, so that the positions used below exist.
         ASSERT_EQ(r.m_vecBlock.size(), 43u);
         EXPECT_EQ(Bytes(r.m_vecBlock.begin(), r.m_vecBlock.begin() + 5),
                   B({'2', ' ', ' ', 'A', 3}));  // byte 4 is kept as it is
         // A zero in this part of the record is a digit code and becomes '0'.
         EXPECT_EQ(r.m_vecBlock[15], '0');
       }},
      {"Q_O_SpeedDialEnd", Query('O', 11), 11,
       [](const KSPDecodedEvent& e) {
         // Index 0 makes 11 bytes a complete answer, as with the group segments.
         const auto& r = As<KSPVRXQueryResponseEvent>(e);
         EXPECT_EQ(r.m_nIndex, 0);
         EXPECT_TRUE(r.m_vecBlock.empty());
       }},
      {"Q_o_SpeedDialUpdate", Put(Query('o', 55), 9, B({0, 5, 2, 7})), 55,
       [](const KSPDecodedEvent& e) {
         // The index is in bytes 9 and 10, the kind in byte 11, and the same 43-byte conversion
         // turns 7 into '7'.
         const auto& r = As<KSPVRXQueryResponseEvent>(e);
         EXPECT_EQ(r.m_nIndex, 5);
         EXPECT_EQ(r.m_nUpdateKind, 2);
         ASSERT_EQ(r.m_vecBlock.size(), 43u);
         EXPECT_EQ(r.m_vecBlock[0], '7');
       }},
      {"Q_T_DIDRecord", Put(Put(Query('T', 47), 11, Pattern(36, 0x40)), 9, B({1, 2})), 39,
       [](const KSPDecodedEvent& e) {
         // Bytes 1 and 2 make 256 + 2. The minimum of 39 reaches byte 38, which gives the record
         // its size; what is missing after that is cut.
         const auto& r = As<KSPVRXQueryResponseEvent>(e);
         EXPECT_EQ(r.m_nIndex, 258);
         // byte 38 (0x5B) asks for 4 * 91 + 28 bytes; the record holds the 36 present
         EXPECT_EQ(r.m_vecBlock, Pattern(36, 0x40));
       }},
      QueryHeaderOnly('t', "Q_t_DIDTableChanged"),
      {"Q_E_CLIRecordIndexUnsigned", Put(Query('E', 41), 9, B({0x00, 0x80}) + Pattern(30, 1)), 41,
       [](const KSPDecodedEvent& e) {
         // The low byte 0x80 must not be extended with its sign, which would give -128.
         const auto& r = As<KSPVRXQueryResponseEvent>(e);
         EXPECT_EQ(r.m_nIndex, 128);
         EXPECT_EQ(r.m_vecBlock, Pattern(30, 1));
       }},
      QueryHeaderOnly('e', "Q_e_CLITableChanged"),
      {"Q_p_OrbitRecord", Put(Query('p', 57), 9, B({1, 0, 0x41, 2, 0x0A})), 57,
       [](const KSPDecodedEvent& e) {
         // Two flag bytes at 9 and 10, then the record of 46 bytes from byte 11.
         const auto& r = As<KSPVRXQueryResponseEvent>(e);
         EXPECT_EQ(r.m_nRecordPresent, 1);
         EXPECT_EQ(r.m_nMoreRecords, 0);
         // Fatal, because the elements are read by position next.
         ASSERT_EQ(r.m_vecBlock.size(), 46u);
         EXPECT_EQ(r.m_vecBlock[0], 0x41);  // byte 0 as it is
         EXPECT_EQ(r.m_vecBlock[1], '2');
         EXPECT_EQ(r.m_vecBlock[2], ' ');
       }},
      {"Q_z_StatusSnapshot", Snapshot(), 134,
       [](const KSPDecodedEvent& e) {
         // The minimum is 134 although the payload has 231 bytes: prefixes in between decode
         // without the optional parts they cut off.
         const auto& s = As<KSPVRXQueryResponseEvent>(e).m_snapshot;
         EXPECT_EQ(s.m_nStatus9, 1);
         EXPECT_EQ(s.m_nValue10, 300);
         EXPECT_EQ(s.m_anStatus12, (std::array<int, 4>{2, 3, 4, 5}));
         ExpectDevice(s.m_device16, "205", 205);
         EXPECT_EQ(s.m_byByte20, 7);
         EXPECT_EQ(s.m_strDigits21, "4455");
         EXPECT_EQ(s.m_nStatus37, 17);
         EXPECT_EQ(s.m_strDigits39, "1234567890123456789012");  // 22 of 25; byte 61 is not read
         EXPECT_EQ(s.m_vecSenders, (std::vector<std::string>{"301", "302"}));
         EXPECT_EQ(s.m_vecCallbacks, (std::vector<std::string>{"303"}));
         EXPECT_EQ(s.m_strName, "Front Desk");
         EXPECT_TRUE(s.m_bLockStatePresent);
         EXPECT_EQ(s.m_nLockState, 1);
         EXPECT_TRUE(s.m_bExtraPresent);
         // The array has 100 elements and the payload fills 96, so the last four keep 0xFF.
         const Bytes extra(s.m_abyExtra.begin(), s.m_abyExtra.end());
         EXPECT_EQ(extra, Pattern(96, 0x20) + B({0xFF, 0xFF, 0xFF, 0xFF}));
       }},
      QueryHeaderOnly('x', "Q_UnknownSubCode"),
  };
  return rows;
}

// Holds nothing of its own; each test gets its row as the parameter.
class EventTable : public testing::TestWithParam<Row> {};

TEST_P(EventTable, DecodesEveryField) {
  const Row& row = GetParam();
  const KSPDecodedEvent event =
      KSPDecodeEvent(row.payload.data(), static_cast<int>(row.payload.size()));
  // Fatal, because the check takes the record with std::get and would throw on a missing one.
  ASSERT_EQ(event.m_result, KSPEventDecode::Decoded);
  EXPECT_EQ(event.m_byLetter, row.payload[0]);
  row.check(event);
}

// Every prefix of every payload, each in a buffer of exactly its length so that the sanitizer
// catches any read past it: prefixes from the layout's minimum decode, shorter ones are refused.
TEST_P(EventTable, EveryTruncationDecodesOrIsRefused) {
  const Row& row = GetParam();
  // Such a row has two decoding ranges, 1 to 8 bytes and 20 upwards, with refused lengths from 9
  // to 19 in between.
  const bool shortForm = row.payload[0] == 'T';  // 8 bytes or fewer: an empty transfer record
  // Includes 0, which is refused for 'T' too, and the full length.
  for (std::size_t length = 0; length <= row.payload.size(); ++length) {
    const Bytes prefix(row.payload.begin(), row.payload.begin() + length);
    const KSPDecodedEvent event =
        KSPDecodeEvent(length ? prefix.data() : nullptr, static_cast<int>(length));
    // From the minimum on, each longer prefix has to decode as well, wherever the cut falls in the
    // trailing fields.
    const bool decodes =
        static_cast<int>(length) >= row.minimum || (shortForm && length >= 1 && length <= 8);
    EXPECT_EQ(event.m_result, decodes ? KSPEventDecode::Decoded : KSPEventDecode::Refused)
        << "length " << length;
  }
}

// The generated name is the one from the row, so a failure names its letter or sub-code.
INSTANTIATE_TEST_SUITE_P(Letters, EventTable, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

TEST(EventDecode, LettersWithoutRecordAndUndefinedLetters) {
  // 0xFF and 0x98 have the top bit set and would turn negative if the letter were held in a signed
  // byte. The int braces give the list a single type.
  for (int letter : {int{'0'}, int{'U'}, int{'Z'}, int{'a'}, int{'u'}, 0xFF, 0x98}) {
    const Bytes payload = Header(letter);
    EXPECT_EQ(KSPDecodeEvent(payload.data(), 8).m_result, KSPEventDecode::NoRecord) << letter;
    // One byte short of the header is refused even for these letters, so the length counts before
    // the letter does.
    EXPECT_EQ(KSPDecodeEvent(payload.data(), 7).m_result, KSPEventDecode::Refused) << letter;
  }
  const Bytes undefined = Header('x');
  const KSPDecodedEvent event = KSPDecodeEvent(undefined.data(), 8);
  EXPECT_EQ(event.m_result, KSPEventDecode::Undefined);
  // The letter is kept although there is no record for it.
  EXPECT_EQ(event.m_byLetter, 'x');
  // A null pointer is refused even with a length that would be enough.
  EXPECT_EQ(KSPDecodeEvent(nullptr, 8).m_result, KSPEventDecode::Refused);
}

}  // namespace
