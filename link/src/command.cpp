/*
 * Builds the payloads of the commands sent to the exchange, one class per command, with the whole
 * payload made in the constructor. The base constructor writes a common header, then the derived
 * constructor appends its fields in wire order through the Put helpers, which share one fixed
 * buffer and its length. Nothing here throws or returns an error: a field that cannot be written
 * refuses the command, which empties the payload, keeps the first reason and turns all later
 * writes into no-ops. A caller therefore has to look at the refusal after construction, before it
 * uses the bytes.
 */
#include "link/command.h"

#include <cstring>
#include <optional>

#include "link/device_field.h"

namespace {

// Refuse keeps only the pointer to one of these texts, so a reason must be a string with static
// lifetime, never a temporary.
constexpr const char* kDoesNotFit = "a text does not fit the command";
constexpr const char* kBadTextLength = "the text length is negative or the text is missing";
constexpr const char* kBadOrbit = "the orbit text is not a lead character and two digits";
constexpr const char* kBadGroup = "the group text is not two digits";
constexpr const char* kBadPasscode = "the passcode is longer than four characters";
constexpr const char* kPasscodeNotDigits = "the passcode holds a character other than 0-9, * and #";
constexpr const char* kTooManyDigits = "the digit text is longer than 59 characters";

constexpr int kMaxCount = 0xFF;  // counts travel in one byte
// Shared by the station lock and the Confira login; in the login it is also the width of the
// passcode field and the body length sent.
constexpr std::size_t kMaxPasscode = 4;

// Plain comparison instead of std::isdigit, which depends on the locale and is undefined for
// negative char values.
bool IsDecimal(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Gives 0 to 99 from the last two characters: "x42" gives 10 * 4 + 2 = 42. The lead character may
// be anything. The length is tested first because the later tests index the text.
std::optional<BYTE> KSPOrbitNumber(std::string_view orbit) {
  if (orbit.size() != 3 || !IsDecimal(orbit[1]) || !IsDecimal(orbit[2])) return std::nullopt;
  return static_cast<BYTE>(10 * (orbit[1] - '0') + (orbit[2] - '0'));
}

// --- KSPVRXCommand -----------------------------------------------------------------------------

KSPVRXCommand::KSPVRXCommand(char letter, int line, std::string_view own) {
  // The order is fixed: PutPackedOwnDevice reads the own device back from offset 4, just after
  // these four bytes. Case counts in the letter, since 'M' carries digits while 'm' is a different
  // command without a body.
  Put(0x02);
  Put(letter);
  Put(0xFF);
  Put(0xFF);
  PutDevice(own);
  Put(line);
}

// Appends one byte, the low eight bits of value: 300 is written as 0x2C and -1 as 0xFF. Callers
// that can exceed a byte must check the range themselves, as the digit helpers do with their
// counts.
void KSPVRXCommand::Put(int value) {
  if (IsRefused()) return;
  if (m_nLength >= kPayloadSize) {
    Refuse(kDoesNotFit);
    return;
  }
  m_payload[m_nLength++] = static_cast<BYTE>(value);
}

// Appends the whole block or nothing; a block that does not fit refuses the command instead of
// being cut short.
void KSPVRXCommand::PutBytes(const BYTE* bytes, int count) {
  if (IsRefused()) return;
  // A null pointer is accepted with a count of 0, so an empty text needs no buffer.
  if (count < 0 || (count > 0 && bytes == nullptr)) {
    Refuse(kBadTextLength);
    return;
  }
  // Compared with the room left rather than by adding count to the length, which could overflow
  // for a huge count.
  if (count > kPayloadSize - m_nLength) {
    Refuse(kDoesNotFit);
    return;
  }
  // memcpy must not be given a null pointer even for zero bytes, hence the test.
  if (count > 0) std::memcpy(m_payload.data() + m_nLength, bytes, static_cast<std::size_t>(count));
  m_nLength += count;
}

// High byte first: 300 (0x012C) goes out as 01 2C. Put drops the upper bits, so only the low 16
// bits of value are sent.
void KSPVRXCommand::PutWord(int value) {
  Put(value >> 8);
  Put(value);
}

// Goes through VRXDeviceField, so a device number has the same layout in the header and in each
// field written by this method.
void KSPVRXCommand::PutDevice(std::string_view number) {
  const VRXDeviceField field = VRXDeviceField::FromText(number);
  PutBytes(field.m_bytes.data(), static_cast<int>(field.m_bytes.size()));
}

// Writes a field of exactly size bytes: the characters as they are, then zeros. "12" in a field of
// 4 becomes 31 32 00 00. A longer text refuses the command.
void KSPVRXCommand::PutText(std::string_view text, int size) {
  if (text.size() > static_cast<std::size_t>(size)) {
    Refuse(kDoesNotFit);
    return;
  }
  PutBytes(reinterpret_cast<const BYTE*>(text.data()), static_cast<int>(text.size()));
  for (int i = static_cast<int>(text.size()); i < size; ++i) Put(0x00);
}

// Writes a count and the digit codes, leaving out characters that have no code. "9-201" gives the
// count 4 and four codes, as the dash has none.
void KSPVRXCommand::PutSkippingDigits(std::string_view digits) {
  int count = 0;
  // The count goes out before the digits, so they are counted in a pass of their own. Both passes
  // must use the same test, or the count would not match the bytes behind it.
  for (char c : digits) count += VRXDigitCode(c) != kVRXDigitUnused;
  if (count > kMaxCount) {
    Refuse(kDoesNotFit);
    return;
  }
  Put(count);
  for (char c : digits) {
    if (const BYTE code = VRXDigitCode(c); code != kVRXDigitUnused) Put(code);
  }
}

// Unlike PutSkippingDigits, keeps the place of each character: one without a code is sent as 0x00
// and still counted. "9-201" gives the count 5, with 0x00 in second place.
void KSPVRXCommand::PutPositionalDigits(std::string_view digits) {
  if (digits.size() > kMaxCount) {
    Refuse(kDoesNotFit);
    return;
  }
  Put(static_cast<int>(digits.size()));
  for (char c : digits) {
    const BYTE code = VRXDigitCode(c);
    Put(code == kVRXDigitUnused ? 0x00 : code);
  }
}

// Follows the common header in the 'i' commands. bodyLength counts only what the caller appends
// after this header, not the packed device at its end; it is not checked here, so the caller must
// append just that many bytes.
void KSPVRXCommand::PutConfiraHeader(int messageId, int marker, int bodyLength, int port) {
  Put(0x09);
  Put(messageId);
  Put(marker);
  Put(0x00);
  Put(0x01);
  Put(bodyLength);
  Put(0xE0);
  PutWord(port);
  PutPackedOwnDevice();
}

// Takes the own device from the header already in the payload, so the constructors need not pass
// it again. After a refusal it reads zeros, and PutBytes then discards the result.
void KSPVRXCommand::PutPackedOwnDevice() {
  VRXDeviceField own;
  // Offset 4 skips 0x02, the letter and the two 0xFF bytes; it must follow any change to the base
  // constructor's layout.
  std::memcpy(own.m_bytes.data(), m_payload.data() + 4, own.m_bytes.size());
  const VRXPackedDevice packed = VRXPackedDevice::FromField(own);
  PutBytes(packed.m_bytes.data(), static_cast<int>(packed.m_bytes.size()));
}

// The first reason wins, because later failures may only follow from it. Clearing the buffer and
// the length keeps a half-built command from being sent, whatever was written before the refusal.
void KSPVRXCommand::Refuse(const char* why) {
  if (IsRefused()) return;
  m_payload.fill(0);
  m_nLength = 0;
  m_pszRefusal = why;
}

// --- Calls -------------------------------------------------------------------------------------

KSPVRXMakeCallCommand::KSPVRXMakeCallCommand(int line, std::string_view own,
                                             std::string_view dialled)
    : KSPVRXCommand('D', line, own) {
  // Formatting characters in a dialled number are dropped here, so they never reach the exchange
  // as digits.
  PutSkippingDigits(dialled);
}

KSPVRXConsultationCommand::KSPVRXConsultationCommand(int line, std::string_view own,
                                                     std::string_view digits)
    : KSPVRXCommand('L', line, own) {
  PutSkippingDigits(digits);
  // The closing 0x01 depends on the text given, not on the digits kept. An empty text sends the
  // count 0 and nothing after it.
  if (!digits.empty()) Put(0x01);
}

KSPVRXConferenceCommand::KSPVRXConferenceCommand(int line, std::string_view own)
    : KSPVRXCommand('C', line, own) {}

KSPVRXAnswerCallCommand::KSPVRXAnswerCallCommand(int line, std::string_view own,
                                                 std::string_view other)
    : KSPVRXCommand('F', line, own) {
  PutDevice(other);
}

KSPVRXOnHookCommand::KSPVRXOnHookCommand(int line, std::string_view own)
    : KSPVRXCommand('N', line, own) {}

KSPVRXTransferCommand::KSPVRXTransferCommand(int line, std::string_view own)
    : KSPVRXCommand('T', line, own) {}

KSPVRXHoldCommand::KSPVRXHoldCommand(int line, std::string_view own, std::string_view other)
    : KSPVRXCommand('H', line, own) {
  PutDevice(other);
}

KSPVRXParkToOrbitCommand::KSPVRXParkToOrbitCommand(int line, std::string_view own,
                                                   std::string_view orbit)
    : KSPVRXCommand('z', line, own) {
  // Parking and unparking share the letter 'z'; this second letter tells them apart.
  Put('p');
  const auto number = KSPOrbitNumber(orbit);
  // The orbit travels as one binary byte, so "x42" is sent as 0x2A. Refusing after 'p' has been
  // written is fine, since Refuse empties the payload.
  number ? Put(*number) : Refuse(kBadOrbit);
}

KSPVRXUnparkFromOrbitCommand::KSPVRXUnparkFromOrbitCommand(int line, std::string_view own,
                                                           std::string_view orbit)
    : KSPVRXCommand('z', line, own) {
  Put('r');
  const auto number = KSPOrbitNumber(orbit);
  number ? Put(*number) : Refuse(kBadOrbit);
}

KSPVRXRetrieveCommand::KSPVRXRetrieveCommand(int line, std::string_view own, std::string_view other)
    : KSPVRXCommand('R', line, own) {
  PutDevice(other);
}

KSPVRXDivertCommand::KSPVRXDivertCommand(int line, std::string_view own, std::string_view other,
                                         std::string_view digits)
    : KSPVRXCommand('V', line, own) {
  PutDevice(other);
  // Positional, so characters without a code stay in the count as 0x00 instead of being dropped as
  // in a make-call.
  PutPositionalDigits(digits);
}

KSPVRXCampOnCommand::KSPVRXCampOnCommand(int line, std::string_view own)
    : KSPVRXCommand('W', line, own) {}

KSPVRXIntrudeCommand::KSPVRXIntrudeCommand(int line, std::string_view own, std::string_view other)
    : KSPVRXCommand('d', line, own) {
  PutDevice(other);
}

KSPVRXOHVACommand::KSPVRXOHVACommand(int line, std::string_view own)
    : KSPVRXCommand('I', line, own) {}

KSPVRXSilentMonitorCommand::KSPVRXSilentMonitorCommand(int line, std::string_view own,
                                                       std::string_view other)
    : KSPVRXCommand('B', line, own) {
  PutDevice(other);
}

KSPVRXMuteToggleCommand::KSPVRXMuteToggleCommand(int line, std::string_view own)
    : KSPVRXCommand('m', line, own) {}

KSPVRXDigitsCommand::KSPVRXDigitsCommand(int line, std::string_view own, std::string_view digits)
    : KSPVRXCommand('M', line, own) {
  // Tested ahead of PutPositionalDigits, whose own limit is 255 characters and whose reason is
  // less exact. The reason text spells out the limit, so it has to change along with kMaxDigits.
  if (digits.size() > kMaxDigits) {
    Refuse(kTooManyDigits);
    return;
  }
  PutPositionalDigits(digits);
}

KSPVRXPickupCommand::KSPVRXPickupCommand(int line, std::string_view own, std::string_view other)
    : KSPVRXCommand('P', line, own) {
  PutDevice(other);
}

KSPVRXGroupPickupCommand::KSPVRXGroupPickupCommand(int line, std::string_view own,
                                                   std::string_view group)
    : KSPVRXCommand('G', line, own) {
  if (group.size() != 2 || !IsDecimal(group[0]) || !IsDecimal(group[1])) {
    Refuse(kBadGroup);
    return;
  }
  // The group goes out as two bytes, one per digit: "07" becomes 00 07. An orbit, by contrast, is
  // packed into a single byte.
  Put(group[0] - '0');
  Put(group[1] - '0');
}

KSPVRXDropConnectedCommand::KSPVRXDropConnectedCommand(int line, std::string_view own)
    : KSPVRXCommand('O', line, own) {}

KSPVRXUnparkFromStationCommand::KSPVRXUnparkFromStationCommand(int line, std::string_view own,
                                                               std::string_view other)
    : KSPVRXCommand('r', line, own) {
  PutDevice(other);
}

KSPVRXSystemHoldRetrievalCommand::KSPVRXSystemHoldRetrievalCommand(int line, std::string_view own,
                                                                   std::string_view other)
    : KSPVRXCommand('h', line, own) {
  PutDevice(other);
}

KSPVRXNewTrunkCallCommand::KSPVRXNewTrunkCallCommand(int line, std::string_view own)
    : KSPVRXCommand('q', line, own) {}

KSPVRXPageCommand::KSPVRXPageCommand(int line, std::string_view own, int zone)
    : KSPVRXCommand('E', line, own) {
  // The zone is not checked; its low byte is sent.
  Put(zone);
}

KSPVRXRemoveFromConferenceCommand::KSPVRXRemoveFromConferenceCommand(int line, std::string_view own,
                                                                     std::string_view other)
    : KSPVRXCommand('n', line, own) {
  PutDevice(other);
}

KSPVRXDirectedParkCommand::KSPVRXDirectedParkCommand(int line, std::string_view own,
                                                     std::string_view second,
                                                     std::string_view third)
    : KSPVRXCommand('p', line, own) {
  PutDevice(second);
  PutDevice(third);
}

KSPVRXTransferToNumberCommand::KSPVRXTransferToNumberCommand(int line, std::string_view own,
                                                             std::string_view second,
                                                             std::string_view destination)
    : KSPVRXCommand('t', line, own) {
  constexpr std::size_t kFieldSize = 4;
  for (std::size_t i = 0; i < kFieldSize; ++i) {
    // Always four bytes: each character less 0x30, with kVRXDigitUnused in the places a shorter
    // number leaves open. "201" gives 02 00 01 and one filler; characters after the fourth are not
    // sent.
    Put(i < second.size() ? second[i] - 0x30 : kVRXDigitUnused);
  }
  // The destination has no count byte in front and no padding behind, so its length shows only in
  // the length of the payload. Put refuses the command if it runs past the buffer.
  for (std::size_t i = 0; i < destination.size(); ++i) {
    const BYTE code = VRXDigitCode(destination[i]);
    // What stands for a character without a code depends on its place: kVRXDigitUnused in the
    // first four, 0x00 after them. In "12-45-7" the dash at index 2 becomes kVRXDigitUnused and
    // the one at index 5 becomes 0x00.
    Put(code != kVRXDigitUnused ? code : i < kFieldSize ? kVRXDigitUnused : 0x00);
  }
}

KSPVRXSetupConferenceCommand::KSPVRXSetupConferenceCommand(int line, std::string_view own)
    : KSPVRXCommand('f', line, own) {}

// --- Station settings --------------------------------------------------------------------------

KSPVRXSetForwardCommand::KSPVRXSetForwardCommand(int line, std::string_view own, int type,
                                                 std::string_view destination)
    : KSPVRXCommand('S', line, own) {
  // The 'S' commands share one command letter; this second letter selects the setting, and the
  // fields after it depend on that choice.
  Put('F');
  Put(type);
  // Other types send the destination twice, as a device field and again as counted digits. For the
  // external type the device field is left out altogether, not blanked, so the digits start
  // earlier.
  if (type != kExternalForwardType) PutDevice(destination);
  PutPositionalDigits(destination);
}

KSPVRXSetDNDCommand::KSPVRXSetDNDCommand(int line, std::string_view own, int set)
    : KSPVRXCommand('S', line, own) {
  Put('D');
  // Sent as given, low byte only; it is not reduced to 0 or 1.
  Put(set);
}

KSPVRXSetMessageWaitingCommand::KSPVRXSetMessageWaitingCommand(int line, std::string_view own,
                                                               int set, std::string_view other)
    : KSPVRXCommand('S', line, own) {
  Put('M');
  Put(set);
  PutDevice(other);
}

KSPVRXVMConnectCommand::KSPVRXVMConnectCommand(int line, std::string_view own,
                                               std::string_view other)
    : KSPVRXCommand('S', line, own) {
  Put('O');
  PutDevice(other);
}

KSPVRXVMAutoAnswerCommand::KSPVRXVMAutoAnswerCommand(int line, std::string_view own, int option)
    : KSPVRXCommand('S', line, own) {
  Put('Q');
  Put(option);
}

KSPVRXVMCheckCommand::KSPVRXVMCheckCommand(int line, std::string_view own, std::string_view other)
    : KSPVRXCommand('S', line, own) {
  Put('U');
  PutDevice(other);
}

KSPVRXVMRecordCommand::KSPVRXVMRecordCommand(int line, std::string_view own, int option)
    : KSPVRXCommand('S', line, own) {
  Put('N');
  Put(option);
}

KSPVRXTransferToVMRecordCommand::KSPVRXTransferToVMRecordCommand(int line, std::string_view own,
                                                                 std::string_view other)
    : KSPVRXCommand('S', line, own) {
  Put('R');
  PutDevice(other);
}

KSPVRXDayNightCommand::KSPVRXDayNightCommand(int line, std::string_view own, int option)
    : KSPVRXCommand('S', line, own) {
  Put('w');
  Put(option);
}

KSPVRXSetCallbackCommand::KSPVRXSetCallbackCommand(int line, std::string_view own, int set,
                                                   std::string_view other)
    : KSPVRXCommand('S', line, own) {
  Put('B');
  Put(set);
  PutDevice(other);
}

KSPVRXFollowMeCommand::KSPVRXFollowMeCommand(int line, std::string_view own, std::string_view other)
    : KSPVRXCommand('S', line, own) {
  Put('W');
  // A fixed byte where the callback and message-waiting settings carry their set value; the caller
  // cannot choose it here.
  Put(0x01);
  PutDevice(other);
}

KSPVRXStationLockCommand::KSPVRXStationLockCommand(int line, std::string_view own, int option,
                                                   std::string_view passcode)
    : KSPVRXCommand('K', line, own) {
  // Both checks come before the first body byte, so only up to four valid characters reach
  // PutDevice. An empty passcode passes them.
  if (passcode.size() > kMaxPasscode) {
    Refuse(kBadPasscode);
    return;
  }
  for (char c : passcode) {
    if (VRXDigitCode(c) == kVRXDigitUnused) {
      Refuse(kPasscodeNotDigits);
      return;
    }
  }
  Put(option);
  // The passcode travels in the layout of a device number, not as plain characters as in the
  // Confira login.
  PutDevice(passcode);
}

KSPVRXVacantStationMessageCommand::KSPVRXVacantStationMessageCommand(int line, std::string_view own,
                                                                     int message)
    : KSPVRXCommand('X', line, own) {
  Put(message);
}

KSPVRXRegisterSelfLineCommand::KSPVRXRegisterSelfLineCommand(int line, std::string_view own,
                                                             int option)
    : KSPVRXCommand('5', line, own) {
  Put(option);
}

// --- Messages ----------------------------------------------------------------------------------

KSPVRXInstantMessageCommand::KSPVRXInstantMessageCommand(int line, std::string_view own, int kind,
                                                         std::string_view target, const BYTE* text,
                                                         int length)
    : KSPVRXCommand('7', line, own) {
  Put(kind);
  // The device field is written for every kind, made from an empty text when the message is not
  // for one device, so the length and the text keep their offsets.
  PutDevice(kind == kVRXMessageToDevice ? target : std::string_view{});
  // A negative length is written here first, but PutBytes then refuses the command and the word is
  // wiped with the rest.
  PutWord(length);
  PutBytes(text, length);
}

KSPVRXRegisterForIMCommand::KSPVRXRegisterForIMCommand(int line, std::string_view own)
    : KSPVRXCommand('9', line, own) {
  // A one-byte body that is always zero; the unregister command sends the same body under a
  // different letter.
  Put(0x00);
}

KSPVRXUnregisterForIMCommand::KSPVRXUnregisterForIMCommand(int line, std::string_view own)
    : KSPVRXCommand('8', line, own) {
  Put(0x00);
}

KSPVRXDisplayTextCommand::KSPVRXDisplayTextCommand(int line, std::string_view own,
                                                   std::string_view target, const BYTE* text,
                                                   int length)
    : KSPVRXCommand('c', line, own) {
  constexpr std::size_t kFieldSize = 4;
  for (std::size_t i = 0; i < kFieldSize; ++i) {
    const char c = i < target.size() ? target[i] : '\0';
    // '*' and '#' go out as their own characters here, while everything else goes out as its digit
    // code. A short target is filled with the code of the zero character, and characters after the
    // fourth are dropped.
    Put(c == '*' || c == '#' ? c : VRXDigitCode(c));
  }
  // The length sent includes the one space that always follows the text: "HELLO" sends 00 06, five
  // characters and a space. A second space, added only when the whole payload would have an odd
  // length, is not counted.
  PutWord(length + 1);
  PutBytes(text, length);
  Put(' ');
  // The exchange takes display texts in whole 16-bit words.
  if (Length() % 2 != 0) Put(' ');
}

// --- Queries -----------------------------------------------------------------------------------

KSPVRXCallStatusSnapshotCommand::KSPVRXCallStatusSnapshotCommand(int line, std::string_view own)
    : KSPVRXCommand('x', line, own) {
  Put(0x01);
}

KSPVRXQueryCommand::KSPVRXQueryCommand(int line, std::string_view own, char subCode)
    : KSPVRXCommand('Q', line, own) {
  Put(subCode);
  // Only this sub-code carries a further byte; the others end with the sub-code itself.
  if (subCode == 'z') Put(0x00);
}

KSPVRXQueryDeviceCommand::KSPVRXQueryDeviceCommand(int line, std::string_view own, char subCode,
                                                   std::string_view other)
    : KSPVRXCommand('Q', line, own) {
  Put(subCode);
  PutDevice(other);
}

KSPVRXSystemInfoCommand::KSPVRXSystemInfoCommand(int line, std::string_view own)
    : KSPVRXCommand('Q', line, own) {
  Put('i');
}

KSPVRXDeviceCallStatusCommand::KSPVRXDeviceCallStatusCommand(int line, std::string_view own,
                                                             int flag)
    : KSPVRXCommand('Q', line, own) {
  Put('Y');
  // Reduced to 0 or 1 because Put keeps just the low byte: a flag of 256 would otherwise be sent
  // as 0.
  Put(flag != 0 ? 1 : 0);
}

// --- Link supervision --------------------------------------------------------------------------

KSPVRXAliveCommand::KSPVRXAliveCommand(int line) : KSPVRXCommand('a', line, {}) {
  static constexpr BYTE kBody[] = {'R', 0x0B, 0x17, 0x03, 0x01, 0x01};
  PutBytes(kBody, sizeof kBody);
}

// Like the alive command it names no station, and it has no body after the header.
KSPVRXKeepAliveCommand::KSPVRXKeepAliveCommand(int line) : KSPVRXCommand('u', line, {}) {}

// --- Programming service -----------------------------------------------------------------------

namespace {
// The marker separates reading from setting: the get and set commands for the exec status both use
// message id 26 and differ in this byte. The other requests here use the first marker.
constexpr int kConfiraMarker = 0xD1;
constexpr int kConfiraSetMarker = 0xD2;
// Sent as FF FF in the port field by the login, which is not about a port.
constexpr int kConfiraNoPort = 0xFFFF;
}  // namespace

KSPVRXConfiraLoginCommand::KSPVRXConfiraLoginCommand(int line, std::string_view own,
                                                     std::string_view passcode)
    : KSPVRXCommand('i', line, own) {
  // Checked here so that the refusal names the passcode; PutText would refuse a longer one too,
  // but only as a text that does not fit.
  if (passcode.size() > kMaxPasscode) {
    Refuse(kBadPasscode);
    return;
  }
  PutConfiraHeader(3, kConfiraMarker, kMaxPasscode, kConfiraNoPort);
  // The characters are sent as they are, without a digit check, and a short passcode is filled
  // with zeros to the four bytes announced in the header.
  PutText(passcode, kMaxPasscode);
}

KSPVRXConfiraStationInfoCommand::KSPVRXConfiraStationInfoCommand(int line, std::string_view own,
                                                                 int port)
    : KSPVRXCommand('i', line, own) {
  PutConfiraHeader(7, kConfiraMarker, 0, port);
}

KSPVRXConfiraKeyProgramCommand::KSPVRXConfiraKeyProgramCommand(int line, std::string_view own,
                                                               int port, int page)
    : KSPVRXCommand('i', line, own) {
  // Counts the page byte and the 25 bytes of 0xFF after it; the loop starts at 1 because the page
  // takes the first place.
  constexpr int kBody = 26;
  PutConfiraHeader(14, kConfiraMarker, kBody, port);
  Put(page);
  for (int i = 1; i < kBody; ++i) Put(0xFF);
}

KSPVRXConfiraSpeedDialCommand::KSPVRXConfiraSpeedDialCommand(int line, std::string_view own,
                                                             int port)
    : KSPVRXCommand('i', line, own) {
  PutConfiraHeader(13, kConfiraMarker, 0, port);
}

KSPVRXConfiraProgrammedMessagesCommand::KSPVRXConfiraProgrammedMessagesCommand(int line,
                                                                               std::string_view own,
                                                                               int port)
    : KSPVRXCommand('i', line, own) {
  PutConfiraHeader(19, kConfiraMarker, 0, port);
}

KSPVRXConfiraDispatchConfGroupCommand::KSPVRXConfiraDispatchConfGroupCommand(int line,
                                                                             std::string_view own,
                                                                             int port)
    : KSPVRXCommand('i', line, own) {
  PutConfiraHeader(22, kConfiraMarker, 0, port);
}

KSPVRXConfiraAllExecStatusCommand::KSPVRXConfiraAllExecStatusCommand(int line, std::string_view own,
                                                                     int port)
    : KSPVRXCommand('i', line, own) {
  PutConfiraHeader(34, kConfiraMarker, 0, port);
}

KSPVRXConfiraGetExecStatusCommand::KSPVRXConfiraGetExecStatusCommand(int line, std::string_view own,
                                                                     int port)
    : KSPVRXCommand('i', line, own) {
  PutConfiraHeader(26, kConfiraMarker, 0, port);
}

KSPVRXConfiraSetExecStatusCommand::KSPVRXConfiraSetExecStatusCommand(int line, std::string_view own,
                                                                     int port, int status,
                                                                     std::string_view first,
                                                                     std::string_view second)
    : KSPVRXCommand('i', line, own) {
  // The body length is worked out by hand ahead of the fields below, so adding or resizing one
  // means changing this sum as well.
  PutConfiraHeader(26, kConfiraSetMarker, 4 + 2 * kFieldSize, port);
  // The own device appears again as the first field of the body, in addition to the copy that ends
  // the header.
  PutPackedOwnDevice();
  Put(status);
  Put(0xFF);
  // Both texts have a fixed width and are padded with zeros; one longer than kFieldSize refuses
  // the whole command rather than being cut.
  PutText(first, kFieldSize);
  PutText(second, kFieldSize);
}
