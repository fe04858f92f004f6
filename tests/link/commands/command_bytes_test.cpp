// Every command type against its byte layout: header, device field A, line byte, body, length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes.h"
#include "link/command.h"
#include "link/device_field.h"

using namespace commands_test;

namespace {

// Own device "201" and line byte 7, as most rows use: 0x02, the letter, FF FF, the device field,
// the line byte.
std::string A(char letter) {
  // For 'D', which is 0x44, the result is "02 44 FF FF|02 00 01 FF|07|". It ends in a separator so
  // that a row can append its body directly.
  static const char* kHex = "0123456789ABCDEF";
  // Made unsigned so that the shift cannot give a negative index into the digits.
  const auto l = static_cast<unsigned char>(letter);
  return std::string("02 ") + kHex[l >> 4] + kHex[l & 0x0F] + " FF FF|02 00 01 FF|07|";
}

// None of these arrays ends in a zero, so each command has to go by the length it is given. The
// odd and even lengths matter for display text: it sends at least one blank after the text and a
// second one after an odd length, while the count is the length plus one. Three bytes give a count
// of 4 and four give 5, yet both bodies end up equally long.
const BYTE kHi[] = {'H', 'i', '!'};
const BYTE kAbc[] = {'a', 'b', 'c'};
const BYTE kAbcd[] = {'a', 'b', 'c', 'd'};

// One command with the payload it must produce, written as hex text. The separators are only for
// reading and vanish in Hex.
struct Row {
  const char* name;
  // Held by value as the common KSPVRXCommand so that all types fit in one table. The payload,
  // length and refusal must therefore survive being stored this way.
  KSPVRXCommand command;
  std::string expected;
};

// In the programming rows the body length counts only what follows the packed device. 1A is 26,
// the 05 and 25 times FF; 24 is 36, four bytes and two names padded with 00 to 16 bytes each.
const std::vector<Row>& Rows() {
  // Built on the first call and kept, so the returned reference stays valid. The same text is
  // coded differently by different commands: "12a#" is dialled as 01 02 0B with count 3, but sent
  // as digits it keeps a 00 for the letter and has count 4. An orbit is read as a number, so "012"
  // becomes 0C, while the group "05" keeps one byte per digit. Forwarding to 17 sends the first
  // four digits as a device field and then the whole number with its count; forwarding to 21
  // leaves the device field out.
  static const std::vector<Row> rows = {
      // Calls.
      {"make call skips non-digits", KSPVRXMakeCallCommand(7, "201", "12a#"),
       A('D') + "03 01 02 0B"},
      {"consultation, empty", KSPVRXConsultationCommand(7, "201", ""), A('L') + "00"},
      {"consultation, one digit", KSPVRXConsultationCommand(7, "201", "5"), A('L') + "01 05 01"},
      {"consultation, no dialling digit", KSPVRXConsultationCommand(7, "201", "x"),
       A('L') + "00 01"},
      {"conference", KSPVRXConferenceCommand(7, "201"), A('C')},
      {"answer", KSPVRXAnswerCallCommand(7, "201", "1234"), A('F') + "01 02 03 04"},
      {"answer an unknown party", KSPVRXAnswerCallCommand(7, "201", "Unknown"),
       A('F') + "FF FF FF FF"},
      {"on-hook", KSPVRXOnHookCommand(7, "201"), A('N')},
      {"transfer", KSPVRXTransferCommand(7, "201"), A('T')},
      {"hold", KSPVRXHoldCommand(7, "201", "1234"), A('H') + "01 02 03 04"},
      {"hold, long party keeps four digits", KSPVRXHoldCommand(7, "201", "0212345678"),
       A('H') + "00 02 01 02"},
      {"park to orbit", KSPVRXParkToOrbitCommand(7, "201", "005"), A('z') + "70 05"},
      {"unpark from orbit", KSPVRXUnparkFromOrbitCommand(7, "201", "012"), A('z') + "72 0C"},
      {"retrieve", KSPVRXRetrieveCommand(7, "201", "1234"), A('R') + "01 02 03 04"},
      {"divert", KSPVRXDivertCommand(7, "201", "1234", "5a6"), A('V') + "01 02 03 04|03 05 00 06"},
      {"camp-on", KSPVRXCampOnCommand(7, "201"), A('W')},
      {"intrude", KSPVRXIntrudeCommand(7, "201", "1234"), A('d') + "01 02 03 04"},
      {"OHVA", KSPVRXOHVACommand(7, "201"), A('I')},
      {"silent monitor", KSPVRXSilentMonitorCommand(7, "201", "1234"), A('B') + "01 02 03 04"},
      {"mute toggle", KSPVRXMuteToggleCommand(7, "201"), A('m')},
      {"digits keep their places", KSPVRXDigitsCommand(7, "201", "12a#"),
       A('M') + "04 01 02 00 0B"},
      {"pickup", KSPVRXPickupCommand(7, "201", "1234"), A('P') + "01 02 03 04"},
      {"group pickup", KSPVRXGroupPickupCommand(7, "201", "05"), A('G') + "00 05"},
      {"drop connected", KSPVRXDropConnectedCommand(7, "201"), A('O')},
      {"unpark from station", KSPVRXUnparkFromStationCommand(7, "201", "1234"),
       A('r') + "01 02 03 04"},
      {"system hold retrieval", KSPVRXSystemHoldRetrievalCommand(7, "201", "1234"),
       A('h') + "01 02 03 04"},
      {"new trunk call", KSPVRXNewTrunkCallCommand(7, "201"), A('q')},
      {"page", KSPVRXPageCommand(7, "201", 2), A('E') + "02"},
      {"remove from conference", KSPVRXRemoveFromConferenceCommand(7, "201", "1234"),
       A('n') + "01 02 03 04"},
      {"directed park", KSPVRXDirectedParkCommand(7, "201", "12", "345"),
       A('p') + "01 02 FF FF|03 04 05 FF"},
      {"transfer to number", KSPVRXTransferToNumberCommand(7, "201", "12*", "3a4567x"),
       A('t') + "01 02 FA FF|03 FF 04 05 06 07 00"},
      {"setup conference", KSPVRXSetupConferenceCommand(7, "201"), A('f')},
      // Station settings.
      {"forward all", KSPVRXSetForwardCommand(7, "201", 17, "3456789"),
       A('S') + "46 11|03 04 05 06|07 03 04 05 06 07 08 09"},
      {"forward external", KSPVRXSetForwardCommand(7, "201", 21, "0123"),
       A('S') + "46 15|04 00 01 02 03"},
      {"cancel forward", KSPVRXSetForwardCommand(7, "201", 16, ""),
       A('S') + "46 10|FF FF FF FF|00"},
      {"do not disturb on", KSPVRXSetDNDCommand(7, "201", 1), A('S') + "44 01"},
      {"do not disturb off", KSPVRXSetDNDCommand(7, "201", 0), A('S') + "44 00"},
      {"message waiting", KSPVRXSetMessageWaitingCommand(7, "201", 1, "1234"),
       A('S') + "4D 01|01 02 03 04"},
      {"voice-mail connect", KSPVRXVMConnectCommand(7, "201", "1234"), A('S') + "4F|01 02 03 04"},
      {"voice-mail auto answer", KSPVRXVMAutoAnswerCommand(7, "201", 2), A('S') + "51 02"},
      {"voice-mail check", KSPVRXVMCheckCommand(7, "201", "1234"), A('S') + "55|01 02 03 04"},
      {"voice-mail record", KSPVRXVMRecordCommand(7, "201", 1), A('S') + "4E 01"},
      {"transfer to voice-mail record", KSPVRXTransferToVMRecordCommand(7, "201", "1234"),
       A('S') + "52|01 02 03 04"},
      {"day/night", KSPVRXDayNightCommand(7, "201", 3), A('S') + "77 03"},
      {"callback", KSPVRXSetCallbackCommand(7, "201", 0, "1234"), A('S') + "42 00|01 02 03 04"},
      {"follow me", KSPVRXFollowMeCommand(7, "201", "1234"), A('S') + "57 01|01 02 03 04"},
      {"station lock", KSPVRXStationLockCommand(7, "201", 1, "9786"), A('K') + "01|09 07 08 06"},
      {"vacant station message", KSPVRXVacantStationMessageCommand(7, "201", 3), A('X') + "03"},
      {"register self line", KSPVRXRegisterSelfLineCommand(7, "201", 3), A('5') + "03"},
      // Messages.
      {"instant message to a device", KSPVRXInstantMessageCommand(7, "201", 2, "1234", kHi, 3),
       A('7') + "02|01 02 03 04|00 03|48 69 21"},
      {"broadcast leaves the target out", KSPVRXInstantMessageCommand(7, "201", 1, "1234", kHi, 3),
       A('7') + "01|FF FF FF FF|00 03|48 69 21"},
      {"register for messages", KSPVRXRegisterForIMCommand(7, "201"), A('9') + "00"},
      {"unregister for messages", KSPVRXUnregisterForIMCommand(7, "201"), A('8') + "00"},
      {"display text, odd length padded", KSPVRXDisplayTextCommand(7, "201", "1*#2", kAbc, 3),
       A('c') + "01 2A 23 02|00 04|61 62 63|20 20"},
      {"display text, one blank", KSPVRXDisplayTextCommand(7, "201", "12", kAbcd, 4),
       A('c') + "01 02 FF FF|00 05|61 62 63 64|20"},
      // Queries.
      {"call status snapshot", KSPVRXCallStatusSnapshotCommand(7, "201"), A('x') + "01"},
      {"query", KSPVRXQueryCommand(7, "201", 'G'), A('Q') + "47"},
      {"status snapshot query", KSPVRXQueryCommand(7, "201", 'z'), A('Q') + "7A 00"},
      {"query of a group", KSPVRXQueryDeviceCommand(7, "201", 'h', "12"),
       A('Q') + "68|01 02 FF FF"},
      {"system info", KSPVRXSystemInfoCommand(7, "201"), A('Q') + "69"},
      {"device call status, flag set", KSPVRXDeviceCallStatusCommand(7, "201", 5),
       A('Q') + "59 01"},
      {"device call status, flag clear", KSPVRXDeviceCallStatusCommand(7, "201", 0),
       A('Q') + "59 00"},
      // Link supervision.
      {"alive", KSPVRXAliveCommand(0), "02 61 FF FF|FF FF FF FF|00|52 0B 17 03 01 01"},
      {"keep-alive", KSPVRXKeepAliveCommand(0), "02 75 FF FF|FF FF FF FF|00"},
      // Programming service: 09, id, marker, 00 01, body length, E0, port, packed "201" = 20 1F.
      {"login", KSPVRXConfiraLoginCommand(7, "201", "9786"),
       A('i') + "09 03 D1 00 01 04 E0 FF FF 20 1F|39 37 38 36"},
      {"login, short passcode", KSPVRXConfiraLoginCommand(7, "201", "97"),
       A('i') + "09 03 D1 00 01 04 E0 FF FF 20 1F|39 37 00 00"},
      {"station info", KSPVRXConfiraStationInfoCommand(7, "201", 0x1234),
       A('i') + "09 07 D1 00 01 00 E0 12 34 20 1F"},
      {"key program", KSPVRXConfiraKeyProgramCommand(7, "201", 2, 5),
       A('i') + "09 0E D1 00 01 1A E0 00 02 20 1F|05 " + Run(25, "FF")},
      {"speed dial", KSPVRXConfiraSpeedDialCommand(7, "201", 2),
       A('i') + "09 0D D1 00 01 00 E0 00 02 20 1F"},
      {"programmed messages", KSPVRXConfiraProgrammedMessagesCommand(7, "201", 2),
       A('i') + "09 13 D1 00 01 00 E0 00 02 20 1F"},
      {"dispatch conference groups", KSPVRXConfiraDispatchConfGroupCommand(7, "201", 2),
       A('i') + "09 16 D1 00 01 00 E0 00 02 20 1F"},
      {"all executive status", KSPVRXConfiraAllExecStatusCommand(7, "201", 2),
       A('i') + "09 22 D1 00 01 00 E0 00 02 20 1F"},
      {"get executive status", KSPVRXConfiraGetExecStatusCommand(7, "201", 2),
       A('i') + "09 1A D1 00 01 00 E0 00 02 20 1F"},
      {"set executive status", KSPVRXConfiraSetExecStatusCommand(7, "201", 1, 3, "Boss", "Out"),
       A('i') + "09 1A D2 00 01 24 E0 00 01 20 1F|20 1F 03 FF|42 6F 73 73 " + Run(12, "00") +
           "|4F 75 74 " + Run(13, "00")},
  };
  return rows;
}

TEST(CommandBytes, EveryCommandTypeMatchesItsLayout) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    // Checked first because a refused command has length 0, and the comparison below would show
    // only an empty payload without the reason.
    EXPECT_FALSE(row.command.IsRefused()) << row.command.Refusal();
    EXPECT_EQ(Sent(row.command), Hex(row.expected));
    // Nothing is written behind the bytes that are sent.
    for (int i = row.command.Length(); i < KSPVRXCommand::kPayloadSize; ++i) {
      ASSERT_EQ(row.command.Payload()[i], 0) << "offset " << i;
    }
  }
}

TEST(CommandBytes, LengthsOfTheFixedForms) {
  // The lengths the exchange checks, independent of the byte strings above.
  struct Length {
    const char* name;
    int expected;
    int actual;
  };
  // The header, device field and line byte take 4 + 4 + 1 = 9 bytes, which is all a keep-alive
  // has. Station info adds 11 bytes for 20, login another 4 for 24, the key program 26 for 46 and
  // the executive status 36 for 56. Display text adds 4 for the target, 2 for the count, then the
  // text and its blanks: 15 + 3 + 2 and 15 + 4 + 1 both make 20, and an empty text still has one
  // blank, which gives 16.
  const Length lengths[] = {
      {"keep-alive", 9, KSPVRXKeepAliveCommand(0).Length()},
      {"alive", 15, KSPVRXAliveCommand(0).Length()},
      {"login", 24, KSPVRXConfiraLoginCommand(0, "201", "1234").Length()},
      {"station info", 20, KSPVRXConfiraStationInfoCommand(0, "201", 1).Length()},
      {"key program", 46, KSPVRXConfiraKeyProgramCommand(0, "201", 1, 1).Length()},
      {"set executive status", 56,
       KSPVRXConfiraSetExecStatusCommand(0, "201", 1, 1, "", "").Length()},
      {"display text, 3 bytes", 20, KSPVRXDisplayTextCommand(0, "201", "1", kAbc, 3).Length()},
      {"display text, 4 bytes", 20, KSPVRXDisplayTextCommand(0, "201", "1", kAbcd, 4).Length()},
      {"display text, empty", 16, KSPVRXDisplayTextCommand(0, "201", "1", nullptr, 0).Length()},
  };
  for (const Length& l : lengths) EXPECT_EQ(l.actual, l.expected) << l.name;
}

TEST(CommandBytes, LineByteTakesTheLowByte) {
  // Offset 8 follows the 4 header bytes and the 4 bytes of the device field. Of 0x1F3 only F3 is
  // kept, without a refusal.
  EXPECT_EQ(KSPVRXOnHookCommand(0x1F3, "201").Payload()[8], 0xF3);
}

TEST(DeviceField, EncodesDigitsStarHashAndUnused) {
  struct Case {
    const char* text;
    const char* field;
    const char* packed;
  };
  // Packing puts two places into one byte, so 02 00 01 FF becomes 20 1F. An unused second place
  // turns the whole first byte into FF, which is why "5" packs to FF FF and "1x2" starts with FF.
  // An unused fourth place fills only its own half, as in the 1F of "201". The star and hash are
  // 0A and 0B here, but display text sends its target's star as 2A and transfer to number sends it
  // as FA, so these values do not hold for every command.
  const Case cases[] = {
      {"1234", "01 02 03 04", "12 34"},
      {"201", "02 00 01 FF", "20 1F"},
      {"*#", "0A 0B FF FF", "AB FF"},
      {"5", "05 FF FF FF", "FF FF"},
      {"", "FF FF FF FF", "FF FF"},
      {"12345", "01 02 03 04", "12 34"},  // only four digits fit
      {"1x2", "01 FF 02 FF", "FF 2F"},    // no code for x: its byte stays unused
      {"Unknown", "FF FF FF FF", "FF FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const VRXDeviceField field = VRXDeviceField::FromText(c.text);
    EXPECT_EQ(std::vector<BYTE>(field.m_bytes.begin(), field.m_bytes.end()), Hex(c.field));
    // Packed from the field and not from the text, so the cut to four places and the unused marks
    // are already settled.
    const VRXPackedDevice packed = VRXPackedDevice::FromField(field);
    EXPECT_EQ(std::vector<BYTE>(packed.m_bytes.begin(), packed.m_bytes.end()), Hex(c.packed));
  }
}

}  // namespace

namespace {

// The length must not be negative here or in Text, since the cast would turn it into a huge size.
std::string Digits(int n) { return std::string(static_cast<std::size_t>(n), '7'); }
std::vector<BYTE> Text(int n) { return std::vector<BYTE>(static_cast<std::size_t>(n), 'x'); }

// Texts at the edge of the room each command has: the longest that fits is sent whole, one more
// character is refused.
TEST(CommandRefusal, TextsAtTheEdgeOfTheirRoom) {
  // Each of these functions fixes everything but the length of one text, so a refusal can only
  // come from that length.
  const auto divert = [](int n) { return KSPVRXDivertCommand(7, "201", "1", Digits(n)); };
  const auto transfer = [](int n) {
    return KSPVRXTransferToNumberCommand(7, "201", "1", Digits(n));
  };
  const auto digits = [](int n) { return KSPVRXDigitsCommand(7, "201", Digits(n)); };
  const auto dial = [](int n) { return KSPVRXMakeCallCommand(7, "201", Digits(n)); };
  const auto forward = [](int n) { return KSPVRXSetForwardCommand(7, "201", 17, Digits(n)); };
  const auto display = [](int n) {
    // The buffer is gone when the function returns, while the command is read later, so the
    // command must hold its own copy of the bytes.
    const auto text = Text(n);
    return KSPVRXDisplayTextCommand(7, "201", "1", text.data(), n);
  };
  const auto message = [](int n) {
    const auto text = Text(n);
    return KSPVRXInstantMessageCommand(7, "201", 2, "1", text.data(), n);
  };
  // The text goes into a field of fixed width, so the command is 56 bytes long whether the field
  // is empty or full.
  const auto field = [](int n) {
    return KSPVRXConfiraSetExecStatusCommand(7, "201", 1, 1, std::string(n, 'a'), "");
  };
  struct Edge {
    const char* name;
    KSPVRXCommand longest;
    int length;  // N of the longest
    KSPVRXCommand tooLong;
  };
  // The limits have two sources. A count of one byte ends at 255, so divert reaches 9 + 4 + 1 +
  // 255 bytes and make call 9 + 1 + 255. Otherwise the 300 bytes of the payload are the limit:
  // transfer to number has 13 bytes before its digits and room for 287, and an instant message has
  // 16 before its text and room for 284. Display text with 284 bytes needs 15 + 284 + 1 = 300;
  // with 285 the count of blanks rises to two as well.
  const Edge edges[] = {
      {"divert: one count byte", divert(255), 14 + 255, divert(256)},
      {"transfer to number: payload full", transfer(287), 300, transfer(288)},
      {"digits: 59 characters", digits(59), 10 + 59, digits(60)},
      {"make call: one count byte", dial(255), 10 + 255, dial(256)},
      {"forward: one count byte", forward(255), 16 + 255, forward(256)},
      {"display text: payload full", display(284), 300, display(285)},
      {"instant message: payload full", message(284), 300, message(285)},
      {"executive status field: 16 bytes", field(16), 56, field(17)},
  };
  for (const Edge& e : edges) {
    SCOPED_TRACE(e.name);
    EXPECT_FALSE(e.longest.IsRefused()) << e.longest.Refusal();
    EXPECT_EQ(e.longest.Length(), e.length);
    // Too long a text is refused and not shortened. Device numbers behave differently: a party
    // longer than four digits is cut to its first four and still sent.
    EXPECT_TRUE(e.tooLong.IsRefused());
  }
}

TEST(CommandRefusal, MalformedTexts) {
  const BYTE text[] = {'a'};
  struct Case {
    const char* name;
    KSPVRXCommand command;
  };
  // An orbit has to be exactly three digits and a group exactly two. A login passcode may be
  // shorter than four, since "97" is accepted and padded, but not longer. A null text is refused
  // because a length of 3 comes with it; with length 0 it is accepted as an empty display text.
  const Case cases[] = {
      {"orbit of two characters", KSPVRXParkToOrbitCommand(7, "201", "05")},
      {"empty orbit", KSPVRXUnparkFromOrbitCommand(7, "201", "")},
      {"orbit with a letter", KSPVRXParkToOrbitCommand(7, "201", "0a5")},
      {"orbit of four characters", KSPVRXUnparkFromOrbitCommand(7, "201", "0055")},
      {"group of one digit", KSPVRXGroupPickupCommand(7, "201", "5")},
      {"group of three digits", KSPVRXGroupPickupCommand(7, "201", "123")},
      {"group with a letter", KSPVRXGroupPickupCommand(7, "201", "0a")},
      {"lock passcode of five", KSPVRXStationLockCommand(7, "201", 1, "12345")},
      {"lock passcode with a letter", KSPVRXStationLockCommand(7, "201", 1, "12a4")},
      {"login passcode of five", KSPVRXConfiraLoginCommand(7, "201", "12345")},
      {"negative text length", KSPVRXDisplayTextCommand(7, "201", "1", text, -1)},
      {"missing text", KSPVRXInstantMessageCommand(7, "201", 2, "1", nullptr, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.command.IsRefused());
    // A refusal always comes with a reason, which the other tests print when a command is refused
    // unexpectedly.
    EXPECT_NE(c.command.Refusal(), nullptr);
    EXPECT_EQ(c.command.Length(), 0);
    // A refused command carries nothing, so even a careless Write queues nothing.
    for (int i = 0; i < KSPVRXCommand::kPayloadSize; ++i) ASSERT_EQ(c.command.Payload()[i], 0);
  }
}

}  // namespace
