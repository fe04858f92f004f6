#pragma once
// The commands KESTREL sends to the exchange. Each type builds one payload in a fixed buffer; the
// caller hands Payload() and Length() to KSPIOQueue::Write and lets the command go.
//
// Every constructor takes the line byte first, then the requesting line's own device number
// (device field A) and the command's arguments in the order they are laid out. Device numbers fill
// a 4-byte field with their first four characters (VRXDeviceField). Texts that do not fit the
// command, and orbit, group and passcode texts of the wrong form, are refused: the command is then
// empty (Length() 0, Refusal() says why) and KSPIOQueue::Write ignores it.
#include <array>
#include <optional>
#include <string_view>

#include "win/types.h"

class KSPVRXCommand {
 public:
  static constexpr int kPayloadSize = 300;

  const BYTE* Payload() const { return m_payload.data(); }
  int Length() const { return m_nLength; }
  bool IsRefused() const { return m_pszRefusal != nullptr; }
  // Why the arguments were refused, or null. Never quotes the arguments.
  const char* Refusal() const { return m_pszRefusal; }

 protected:
  // The header: 0x02, the letter, 0xFF 0xFF, device field A (all 0xFF for an empty number), the
  // line byte.
  KSPVRXCommand(char letter, int line, std::string_view own);

  void Put(int value);  // the low byte
  void PutBytes(const BYTE* bytes, int count);
  void PutWord(int value);  // big-endian 16 bits
  void PutDevice(std::string_view number);
  // The text's bytes, zero-padded to size; a longer text is refused.
  void PutText(std::string_view text, int size);
  // Count byte, then the codes of the dialling characters; other characters are left out.
  void PutSkippingDigits(std::string_view digits);
  // Count byte (the text's length), then one byte per character: its code, or 0x00.
  void PutPositionalDigits(std::string_view digits);
  // 0x09, message id, marker, 0x00 0x01, body length, 0xE0, port, the packed own device.
  void PutConfiraHeader(int messageId, int marker, int bodyLength, int port);
  void PutPackedOwnDevice();
  void Refuse(const char* why);

 private:
  std::array<BYTE, kPayloadSize> m_payload{};
  int m_nLength = 0;  // also where the next byte goes
  const char* m_pszRefusal = nullptr;
};

// --- Calls ---------------------------------------------------------------------------------
class KSPVRXMakeCallCommand : public KSPVRXCommand {  // 'D'
 public:
  KSPVRXMakeCallCommand(int line, std::string_view own, std::string_view dialled);
};
class KSPVRXConsultationCommand : public KSPVRXCommand {  // 'L'
 public:
  KSPVRXConsultationCommand(int line, std::string_view own, std::string_view digits);
};
class KSPVRXConferenceCommand : public KSPVRXCommand {  // 'C'
 public:
  KSPVRXConferenceCommand(int line, std::string_view own);
};
class KSPVRXAnswerCallCommand : public KSPVRXCommand {  // 'F'
 public:
  KSPVRXAnswerCallCommand(int line, std::string_view own, std::string_view other);
};
class KSPVRXOnHookCommand : public KSPVRXCommand {  // 'N'
 public:
  KSPVRXOnHookCommand(int line, std::string_view own);
};
class KSPVRXTransferCommand : public KSPVRXCommand {  // 'T'
 public:
  KSPVRXTransferCommand(int line, std::string_view own);
};
class KSPVRXHoldCommand : public KSPVRXCommand {  // 'H'
 public:
  KSPVRXHoldCommand(int line, std::string_view own, std::string_view other);
};
// Orbit texts are a lead character and two digits ("005" is orbit 5).
std::optional<BYTE> KSPOrbitNumber(std::string_view orbit);
class KSPVRXParkToOrbitCommand : public KSPVRXCommand {  // 'z' 'p'
 public:
  KSPVRXParkToOrbitCommand(int line, std::string_view own, std::string_view orbit);
};
class KSPVRXUnparkFromOrbitCommand : public KSPVRXCommand {  // 'z' 'r'
 public:
  KSPVRXUnparkFromOrbitCommand(int line, std::string_view own, std::string_view orbit);
};
class KSPVRXRetrieveCommand : public KSPVRXCommand {  // 'R'
 public:
  KSPVRXRetrieveCommand(int line, std::string_view own, std::string_view other);
};
class KSPVRXDivertCommand : public KSPVRXCommand {  // 'V'
 public:
  KSPVRXDivertCommand(int line, std::string_view own, std::string_view other,
                      std::string_view digits);
};
class KSPVRXCampOnCommand : public KSPVRXCommand {  // 'W'
 public:
  KSPVRXCampOnCommand(int line, std::string_view own);
};
class KSPVRXIntrudeCommand : public KSPVRXCommand {  // 'd'
 public:
  KSPVRXIntrudeCommand(int line, std::string_view own, std::string_view other);
};
class KSPVRXOHVACommand : public KSPVRXCommand {  // 'I'
 public:
  KSPVRXOHVACommand(int line, std::string_view own);
};
class KSPVRXSilentMonitorCommand : public KSPVRXCommand {  // 'B'
 public:
  KSPVRXSilentMonitorCommand(int line, std::string_view own, std::string_view other);
};
class KSPVRXMuteToggleCommand : public KSPVRXCommand {  // 'm'
 public:
  KSPVRXMuteToggleCommand(int line, std::string_view own);
};
// At most 59 digit characters.
class KSPVRXDigitsCommand : public KSPVRXCommand {  // 'M'
 public:
  static constexpr int kMaxDigits = 59;
  KSPVRXDigitsCommand(int line, std::string_view own, std::string_view digits);
};
class KSPVRXPickupCommand : public KSPVRXCommand {  // 'P'
 public:
  KSPVRXPickupCommand(int line, std::string_view own, std::string_view other);
};
// The group text is exactly two digits.
class KSPVRXGroupPickupCommand : public KSPVRXCommand {  // 'G'
 public:
  KSPVRXGroupPickupCommand(int line, std::string_view own, std::string_view group);
};
class KSPVRXDropConnectedCommand : public KSPVRXCommand {  // 'O'
 public:
  KSPVRXDropConnectedCommand(int line, std::string_view own);
};
class KSPVRXUnparkFromStationCommand : public KSPVRXCommand {  // 'r'
 public:
  KSPVRXUnparkFromStationCommand(int line, std::string_view own, std::string_view other);
};
class KSPVRXSystemHoldRetrievalCommand : public KSPVRXCommand {  // 'h'
 public:
  KSPVRXSystemHoldRetrievalCommand(int line, std::string_view own, std::string_view other);
};
class KSPVRXNewTrunkCallCommand : public KSPVRXCommand {  // 'q'
 public:
  KSPVRXNewTrunkCallCommand(int line, std::string_view own);
};
class KSPVRXPageCommand : public KSPVRXCommand {  // 'E'
 public:
  KSPVRXPageCommand(int line, std::string_view own, int zone);
};
class KSPVRXRemoveFromConferenceCommand : public KSPVRXCommand {  // 'n'
 public:
  KSPVRXRemoveFromConferenceCommand(int line, std::string_view own, std::string_view other);
};
class KSPVRXDirectedParkCommand : public KSPVRXCommand {  // 'p'
 public:
  KSPVRXDirectedParkCommand(int line, std::string_view own, std::string_view second,
                            std::string_view third);
};
// The second device goes out as character code - 0x30; the destination's dialling characters as
// codes, any other character as 0xFF in its first four bytes and 0x00 after them.
class KSPVRXTransferToNumberCommand : public KSPVRXCommand {  // 't'
 public:
  KSPVRXTransferToNumberCommand(int line, std::string_view own, std::string_view second,
                                std::string_view destination);
};
class KSPVRXSetupConferenceCommand : public KSPVRXCommand {  // 'f'
 public:
  KSPVRXSetupConferenceCommand(int line, std::string_view own);
};

// --- Station settings ('S' with a sub-code) ----------------------------------------------------
// Forward type 21 carries only the destination digits; every other type also carries the
// destination as a device field.
class KSPVRXSetForwardCommand : public KSPVRXCommand {  // 'S' 'F'
 public:
  static constexpr int kExternalForwardType = 21;
  KSPVRXSetForwardCommand(int line, std::string_view own, int type, std::string_view destination);
};
class KSPVRXSetDNDCommand : public KSPVRXCommand {  // 'S' 'D'
 public:
  KSPVRXSetDNDCommand(int line, std::string_view own, int set);
};
class KSPVRXSetMessageWaitingCommand : public KSPVRXCommand {  // 'S' 'M'
 public:
  KSPVRXSetMessageWaitingCommand(int line, std::string_view own, int set, std::string_view other);
};
class KSPVRXVMConnectCommand : public KSPVRXCommand {  // 'S' 'O'
 public:
  KSPVRXVMConnectCommand(int line, std::string_view own, std::string_view other);
};
class KSPVRXVMAutoAnswerCommand : public KSPVRXCommand {  // 'S' 'Q'
 public:
  KSPVRXVMAutoAnswerCommand(int line, std::string_view own, int option);
};
class KSPVRXVMCheckCommand : public KSPVRXCommand {  // 'S' 'U'
 public:
  KSPVRXVMCheckCommand(int line, std::string_view own, std::string_view other);
};
class KSPVRXVMRecordCommand : public KSPVRXCommand {  // 'S' 'N'
 public:
  KSPVRXVMRecordCommand(int line, std::string_view own, int option);
};
class KSPVRXTransferToVMRecordCommand : public KSPVRXCommand {  // 'S' 'R'
 public:
  KSPVRXTransferToVMRecordCommand(int line, std::string_view own, std::string_view other);
};
class KSPVRXDayNightCommand : public KSPVRXCommand {  // 'S' 'w'
 public:
  KSPVRXDayNightCommand(int line, std::string_view own, int option);
};
class KSPVRXSetCallbackCommand : public KSPVRXCommand {  // 'S' 'B'
 public:
  KSPVRXSetCallbackCommand(int line, std::string_view own, int set, std::string_view other);
};
class KSPVRXFollowMeCommand : public KSPVRXCommand {  // 'S' 'W'
 public:
  KSPVRXFollowMeCommand(int line, std::string_view own, std::string_view other);
};
// The passcode has at most four characters, each a dialling character.
class KSPVRXStationLockCommand : public KSPVRXCommand {  // 'K'
 public:
  KSPVRXStationLockCommand(int line, std::string_view own, int option, std::string_view passcode);
};
class KSPVRXVacantStationMessageCommand : public KSPVRXCommand {  // 'X'
 public:
  KSPVRXVacantStationMessageCommand(int line, std::string_view own, int message);
};
class KSPVRXRegisterSelfLineCommand : public KSPVRXCommand {  // '5'
 public:
  KSPVRXRegisterSelfLineCommand(int line, std::string_view own, int option);
};

// --- Messages ------------------------------------------------------------------------------
inline constexpr int kVRXMessageBroadcast = 1;
inline constexpr int kVRXMessageToDevice = 2;
// The target is sent only with kind kVRXMessageToDevice.
class KSPVRXInstantMessageCommand : public KSPVRXCommand {  // '7'
 public:
  KSPVRXInstantMessageCommand(int line, std::string_view own, int kind, std::string_view target,
                              const BYTE* text, int length);
};
class KSPVRXRegisterForIMCommand : public KSPVRXCommand {  // '9'
 public:
  KSPVRXRegisterForIMCommand(int line, std::string_view own);
};
class KSPVRXUnregisterForIMCommand : public KSPVRXCommand {  // '8'
 public:
  KSPVRXUnregisterForIMCommand(int line, std::string_view own);
};
// The target's '*' and '#' go out as their character codes; the text is padded with blanks to an
// even length.
class KSPVRXDisplayTextCommand : public KSPVRXCommand {  // 'c'
 public:
  KSPVRXDisplayTextCommand(int line, std::string_view own, std::string_view target,
                           const BYTE* text, int length);
};

// --- Queries -------------------------------------------------------------------------------
class KSPVRXCallStatusSnapshotCommand : public KSPVRXCommand {  // 'x' 0x01
 public:
  KSPVRXCallStatusSnapshotCommand(int line, std::string_view own);
};
class KSPVRXQueryCommand : public KSPVRXCommand {  // 'Q' sub-code
 public:
  KSPVRXQueryCommand(int line, std::string_view own, char subCode);
};
class KSPVRXQueryDeviceCommand : public KSPVRXCommand {  // 'Q' sub-code, second device
 public:
  KSPVRXQueryDeviceCommand(int line, std::string_view own, char subCode, std::string_view other);
};
class KSPVRXSystemInfoCommand : public KSPVRXCommand {  // 'Q' 'i'
 public:
  KSPVRXSystemInfoCommand(int line, std::string_view own);
};
class KSPVRXDeviceCallStatusCommand : public KSPVRXCommand {  // 'Q' 'Y'
 public:
  KSPVRXDeviceCallStatusCommand(int line, std::string_view own, int flag);
};

// --- Link supervision ------------------------------------------------------------------------
class KSPVRXAliveCommand : public KSPVRXCommand {  // 'a' 'R'
 public:
  explicit KSPVRXAliveCommand(int line);
};
class KSPVRXKeepAliveCommand : public KSPVRXCommand {  // 'u'
 public:
  explicit KSPVRXKeepAliveCommand(int line);
};

// --- Programming service ('i' block) --------------------------------------------------------
// The port is the programming-service port, sent big-endian.
class KSPVRXConfiraLoginCommand : public KSPVRXCommand {  // id 3; passcode of at most 4 characters
 public:
  KSPVRXConfiraLoginCommand(int line, std::string_view own, std::string_view passcode);
};
class KSPVRXConfiraStationInfoCommand : public KSPVRXCommand {  // id 7
 public:
  KSPVRXConfiraStationInfoCommand(int line, std::string_view own, int port);
};
class KSPVRXConfiraKeyProgramCommand : public KSPVRXCommand {  // id 14
 public:
  KSPVRXConfiraKeyProgramCommand(int line, std::string_view own, int port, int page);
};
class KSPVRXConfiraSpeedDialCommand : public KSPVRXCommand {  // id 13
 public:
  KSPVRXConfiraSpeedDialCommand(int line, std::string_view own, int port);
};
class KSPVRXConfiraProgrammedMessagesCommand : public KSPVRXCommand {  // id 19
 public:
  KSPVRXConfiraProgrammedMessagesCommand(int line, std::string_view own, int port);
};
class KSPVRXConfiraDispatchConfGroupCommand : public KSPVRXCommand {  // id 22
 public:
  KSPVRXConfiraDispatchConfGroupCommand(int line, std::string_view own, int port);
};
class KSPVRXConfiraAllExecStatusCommand : public KSPVRXCommand {  // id 34
 public:
  KSPVRXConfiraAllExecStatusCommand(int line, std::string_view own, int port);
};
class KSPVRXConfiraGetExecStatusCommand : public KSPVRXCommand {  // id 26
 public:
  KSPVRXConfiraGetExecStatusCommand(int line, std::string_view own, int port);
};
// The two fields are texts of at most 16 characters, sent zero-padded to 16 bytes.
class KSPVRXConfiraSetExecStatusCommand : public KSPVRXCommand {  // id 26, marker 0xD2
 public:
  static constexpr int kFieldSize = 16;
  KSPVRXConfiraSetExecStatusCommand(int line, std::string_view own, int port, int status,
                                    std::string_view first, std::string_view second);
};
