// lineDevSpecific: Console's requests for the exchange features TAPI has no function for. The
// block is "VRX", a request letter and the letter's parameters at fixed offsets; every read of a
// parameter stays inside the block, and a block too short for its letter is refused.
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "link/trace.h"
#include "provider/tapi_line_device.h"

namespace {

// The length limit is on the characters before the first NUL, so a device text of five characters
// is refused and not cut to four.
constexpr std::size_t kMaxDeviceChars = 4;
constexpr std::size_t kMaxPasscodeChars = 4;
// Size alone tells the two forms of the executive-status request apart: a block of 4 to 9 bytes
// asks for the status, one of 10 bytes or more sets it.
constexpr DWORD kExecSetFormSize = 10;
constexpr DWORD kExecTextSize = 16;
// The set form is laid out as the status digit at byte 4, one 16-byte text at 5 to 20, another at
// 21 to 36, and the device from byte 37. Moving one field means moving the offsets after it, here
// and in ExecStatus.
constexpr DWORD kExecDeviceAt = 37;

// The provider's own copy of a request block, NUL-terminated after its size.
class DevSpecificBlock {
 public:
  // The size must be at most KSP_DS_MAX_BLOCK and params must not be null: nothing is checked
  // here, and a larger size would write past m_bytes. LineDevSpecific tests both before it builds
  // the block.
  DevSpecificBlock(const void* params, DWORD size) : m_size(size) {
    std::memcpy(m_bytes.data(), params, size);
  }

  DWORD Size() const { return m_size; }
  bool Has(DWORD at) const { return at < m_size; }
  // A byte past the end reads as 0, which is also a value a block may hold. Where 0 is a legal
  // parameter, as in Page and NewTrunkCall, the caller has to ask Has() as well.
  BYTE At(DWORD at) const { return Has(at) ? m_bytes[at] : 0; }
  // An option as an ASCII digit; nothing when the block ends before it.
  std::optional<int> Option(DWORD at) const {
    if (!Has(at)) return std::nullopt;
    return static_cast<int>(m_bytes[at]) - '0';
  }
  // An option that may also come as the value itself.
  std::optional<int> DigitOrRaw(DWORD at) const {
    if (!Has(at)) return std::nullopt;
    return m_bytes[at] < '0' ? m_bytes[at] : m_bytes[at] - '0';
  }
  // The characters from at up to the first NUL or the block's end.
  std::string TextFrom(DWORD at, DWORD end = KSP_DS_MAX_BLOCK + 1) const {
    std::string text;
    for (DWORD i = at; i < m_size && i < end && m_bytes[i] != 0; ++i)
      text.push_back(static_cast<char>(m_bytes[i]));
    return text;
  }
  // Every byte from at to the block's end, NULs included.
  std::string BytesFrom(DWORD at) const {
    if (at >= m_size) return {};
    return std::string(reinterpret_cast<const char*>(m_bytes.data()) + at, m_size - at);
  }
  // A device text of at most four characters.
  std::optional<std::string> Device(DWORD at) const {
    std::string text = TextFrom(at);
    if (text.size() > kMaxDeviceChars) return std::nullopt;
    return text;
  }
  // A 4-byte device field: four characters when the fourth is a digit, else the first three.
  std::optional<std::string> DeviceField(DWORD at) const {
    if (at + 4 > m_size) return std::nullopt;
    const bool four = m_bytes[at + 3] >= '0' && m_bytes[at + 3] <= '9';
    return TextFrom(at, at + (four ? 4 : 3));
  }

 private:
  // One byte more than the largest block, and all zero at the start, so a NUL follows the copied
  // data even when the block has the full size.
  std::array<BYTE, KSP_DS_MAX_BLOCK + 1> m_bytes{};
  DWORD m_size;
};

// Traces the reason and hands back the code, so that a handler can refuse in one return statement.
// The application sees only the code; which check failed can be read from the trace alone.
KSPStepResult Refuse(const char* feature, const char* reason,
                     KSPStepResult code = LINEERR_OPERATIONFAILED) {
  KSPTrace(2, ">>> LineDevSpecific - %s : %s", feature, reason);
  return code;
}

// The check writes its own trace line but returns only a bool, so the caller picks the error code.
// In a condition joined by || the first failing check is the only one traced.
bool NeedsStation(const KSPTapiLineDevice& line, const char* feature) {
  if (line.IsStation()) return true;
  Refuse(feature, "Station Type Error.(=Trunk Line)");
  return false;
}

// Reads the login kept in the line's status. The handlers that use it also take the port and the
// feature limits from that same login data, which is why it is tested before them.
bool LoggedIn(const KSPTapiLineDevice& line, const char* feature) {
  if (line.Status().m_Login.m_bLoggedIn != 0) return true;
  Refuse(feature, "Need the Login Procedure First.");
  return false;
}

// Port 0 is valid and a negative number means there is none to use. It is tested just before the
// port is passed on, after the login and device checks.
bool PortValid(const KSPTapiLineDevice& line, const char* feature) {
  if (line.Status().m_Login.m_nPort >= 0) return true;
  Refuse(feature, "Port No is invalid.");
  return false;
}

// The programming-service letters that name a device and the login's port.
template <class Start>
KSPStepResult ConfiraRequest(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                             const char* feature, Start start) {
  if (!NeedsStation(line, feature) || !LoggedIn(line, feature)) return LINEERR_OPERATIONFAILED;
  const std::optional<std::string> device = block.Device(4);
  if (!device) return Refuse(feature, "Device ID Error");
  if (!PortValid(line, feature)) return LINEERR_OPERATIONFAILED;
  return start(*device, line.Status().m_Login.m_nPort);
}

// Letters whose one parameter is the device text from byte 4.
template <class Start>
KSPStepResult DeviceRequest(const DevSpecificBlock& block, const char* feature, Start start) {
  const std::optional<std::string> device = block.Device(4);
  if (!device) return Refuse(feature, "Device ID Error");
  return start(*device);
}

bool HasCallIn(const KSPTapiLineDevice& line, DWORD state) {
  return line.FindCallByState(state) != nullptr;
}

using LetterRun = KSPStepResult (*)(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                                    const std::string& own);
// The handlers share one signature so that they fit in a plain table of function pointers. That is
// why some take the line's own number, or the block, without reading it.
struct LetterHandler {
  char letter;
  LetterRun run;
};

// The device field takes bytes 4 to 7 and the text starts at byte 8. The type check comes first
// and answers with the unavailable code, so an application can tell a line that lacks the feature
// from a badly built block.
KSPStepResult DisplayText(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                          const std::string& own) {
  const char* feature = "Display User Information Feature";
  const DWORD type = line.GetTypeCode();
  if (type != KSP_TYPE_DIGITAL_STATION && type != KSP_TYPE_WIRELESS_STATION) {
    KSPTrace(2,
             ">>> LineDevSpecific - Display User Information Feature Failed. This Function "
             "is only for the Digital Type Line[LineType : %d].",
             static_cast<int>(type));
    return LINEERR_OPERATIONUNAVAIL;
  }
  const std::optional<std::string> device = block.DeviceField(4);
  // The device field needs bytes 4 to 7, so a block of 7 bytes is refused, while one of exactly 8
  // bytes passes with an empty text.
  if (!device || block.Size() < 8) return Refuse(feature, "Parameter Error");
  // The text runs to the block's end with its NULs, and its length is passed beside it for that
  // reason. Reading it with TextFrom would cut it at the first NUL.
  const std::string text = block.BytesFrom(8);
  return line.DisplayTextStart(own, *device, text, static_cast<int>(text.size()));
}

KSPStepResult SilentMonitor(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                            const std::string& own) {
  return DeviceRequest(block, "Silent Monitor Feature",
                       [&](std::string device) { return line.SilentMonitorStart(own, device); });
}

KSPStepResult ClearCallback(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                            const std::string& own) {
  return DeviceRequest(block, "Clear Callback Feature",
                       [&](std::string device) { return line.ClearCallbackStart(own, device, 0); });
}

KSPStepResult DidTable(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                       const std::string& own) {
  if (!NeedsStation(line, "System DID Table")) return LINEERR_OPERATIONFAILED;
  return DeviceRequest(block, "System DID Table",
                       [&](std::string device) { return line.DIDTableStart(own, device); });
}

KSPStepResult CliTable(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                       const std::string& own) {
  if (!NeedsStation(line, "System CLI Table")) return LINEERR_OPERATIONFAILED;
  return DeviceRequest(block, "System CLI Table",
                       [&](std::string device) { return line.CLITableStart(own, device); });
}

// Device() is read here and not through DeviceRequest because the text is a destination, with its
// own refusal message and a further check against the line's own number.
KSPStepResult FollowMe(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                       const std::string& own) {
  if (!NeedsStation(line, "Follow Me Feature")) return LINEERR_OPERATIONFAILED;
  const std::optional<std::string> destination = block.Device(4);
  if (!destination) return Refuse("Follow Me Feature", "Destination Address Error");
  // Both numbers are compared as text. Forwarding a line to itself gets the invalid-address code,
  // not the general failure, so the application can tell this case from a text that is too long.
  if (*destination == own) {
    KSPTrace(2,
             ">>> LineDevSpecific - Follow Me Feature : Destination Address is same to this "
             "line device !!!");
    return LINEERR_INVALADDRESS;
  }
  return line.FollowMeStart(own, *destination);
}

// Byte 4 holds the option digit and the device text starts at byte 5. The digit picks one of three
// start methods: 0 for the total, 1 for the list only and 2 for one group.
KSPStepResult StationGroups(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                            const std::string& own) {
  const char* feature = "Station Group Information";
  if (!NeedsStation(line, feature)) return LINEERR_OPERATIONFAILED;
  const std::optional<int> option = block.Option(4);
  if (!option || *option < 0 || *option > 9) {
    return Refuse(feature, "Option Error[0 : Total, 1 : Group List Only, 2 : Specific Group]");
  }
  // Digits 3 to 9 are well formed but have no request behind them, so they get the unavailable
  // code. A byte that is no digit was refused above with the general failure.
  if (*option > 2) return Refuse(feature, "Option not available", LINEERR_OPERATIONUNAVAIL);
  const std::optional<std::string> text = block.Device(5);
  if (!text) return Refuse(feature, "Device ID Error");
  if (*option == 0) return line.GroupInfoStart(own, *text);
  if (*option == 1) return line.GroupListStart(own, *text);
  return line.SpecificGroupStart(own, *text);
}

// The text from byte 4 is one string: the set or reset digit, the kind digit and then the
// destination. For example "12345" means set, kind 2, destination "345".
KSPStepResult ForwardSet(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                         const std::string& own) {
  const char* feature = "Forward Set/Reset";
  if (!NeedsStation(line, feature)) return LINEERR_OPERATIONFAILED;
  const std::string text = block.TextFrom(4);
  // The upper limit of 20 is the two leading digits and a destination of up to 18 characters. The
  // lower limit of 2 must hold before text[0] and text[1] are read.
  if (text.size() < 2 || text.size() > 20) return Refuse(feature, "Parameter Error");
  const int option = text[0] - '0';
  if (option != 0 && option != 1) return Refuse(feature, "Set/Reset Option Error");
  const int kind = text[1] - '0';
  std::string destination;
  // Only a set with a kind other than 0 needs a destination, so "12" is refused for lack of one
  // and "10" is accepted. For a reset, characters after the second are ignored and the destination
  // stays empty.
  if (option == 1 && kind != 0) {
    destination = text.substr(2);
    if (destination.empty() || destination.size() > 18) {
      return Refuse(feature, "Destination Address Error(Too long or too short)");
    }
  }
  return line.ForwardSetStart(own, option, kind, destination);
}

KSPStepResult Ohva(KSPTapiLineDevice& line, const DevSpecificBlock& block, const std::string& own) {
  return DeviceRequest(block, "OHVA Feature",
                       [&](std::string device) { return line.OHVAStart(own, device); });
}

// Nothing is sent to the exchange for this letter: it only switches a flag in the line's status,
// so it ends at once with KSP_STEP_DONE. A block without byte 4 reads as 0 there and falls through
// to the refusal.
KSPStepResult ForwardDetails(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                             const std::string& own) {
  const char* feature = "Forward Details Query Option";
  if (!NeedsStation(line, feature)) return LINEERR_OPERATIONFAILED;
  const BYTE option = block.At(4);
  if (option == '1') {
    KSPTrace(2, ">>> LineDevSpecific - Forward Details Query Option - turn on");
    line.UpdateStatus([&](KSPStationStatus& s) { s.m_bForwardDetails = 1; });
    return KSP_STEP_DONE;
  }
  // Both '0' and '2' turn the option off, and the comparison is with characters, so the raw bytes
  // 0 and 2 are refused.
  if (option == '0' || option == '2') {
    KSPTrace(2, ">>> LineDevSpecific - Forward Details Query Option - turn off");
    line.UpdateStatus([&](KSPStationStatus& s) { s.m_bForwardDetails = 0; });
    return KSP_STEP_DONE;
  }
  return Refuse(feature, "Option Error");
}

// These are the checks of ConfiraRequest with one more between login and device. The bin count
// belongs to the login, so it means something only after LoggedIn has passed.
KSPStepResult StationSpeedDials(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                                const std::string& own) {
  const char* feature = "Station Speed Dial Info Request";
  if (!NeedsStation(line, feature) || !LoggedIn(line, feature)) {
    return LINEERR_OPERATIONFAILED;
  }
  if (line.Status().m_Login.m_nSpeedBinCount == 0) return Refuse(feature, "Speed Bin Count is 0");
  const std::optional<std::string> device = block.Device(4);
  if (!device) return Refuse(feature, "Device ID Error");
  if (!PortValid(line, feature)) return LINEERR_OPERATIONFAILED;
  return line.ConfiraSpeedDialStart(own, *device, line.Status().m_Login.m_nPort);
}

// The option is accepted as a raw byte or as a digit, so 1 and '1' both give 1. A passcode that is
// left out arrives as an empty text and is passed on; only one longer than four characters is
// refused.
KSPStepResult StationLock(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                          const std::string& own) {
  const char* feature = "Station Lock";
  if (!NeedsStation(line, feature)) return LINEERR_OPERATIONFAILED;
  const std::optional<int> option = block.DigitOrRaw(4);
  if (!option || *option < 0 || *option > 2) return Refuse(feature, "Option Error");
  const std::string passcode = block.TextFrom(5);
  if (passcode.size() > kMaxPasscodeChars) return Refuse(feature, "PassCode Error");
  return line.StationLockStart(own, *option, passcode);
}

KSPStepResult ClearMessageWaiting(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                                  const std::string& own) {
  return DeviceRequest(block, "Clear Message Waiting",
                       [&](std::string device) { return line.CompleteCallStart(own, device, 0); });
}

// The call state is tested before the line type, so a trunk line without a connected call is
// answered with the invalid-state code and not with the station error. Byte 4 is the option and
// byte 5 starts the device.
KSPStepResult VMRecord(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                       const std::string& own) {
  const char* feature = "Voice Mail Record";
  if (!HasCallIn(line, LINECALLSTATE_CONNECTED)) {
    return Refuse(feature, "Call State Error.", LINEERR_INVALLINESTATE);
  }
  if (!NeedsStation(line, feature)) return LINEERR_OPERATIONFAILED;
  const std::optional<int> option = block.Option(4);
  if (!option || (*option != 0 && *option != 1)) return Refuse(feature, "Option Error");
  const std::optional<std::string> device = block.Device(5);
  if (!device) return Refuse(feature, "Device ID Error");
  return line.VMRecordStart(own, *device, *option);
}

// The voice-mail port letters: connect and check.
KSPStepResult VoiceMailPort(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                            const std::string& own, char letter) {
  const char* feature = letter == KSP_DS_VM_CONNECT ? "Voice Mail Connect" : "Voice Mail Check";
  if (!NeedsStation(line, feature)) return LINEERR_OPERATIONFAILED;
  // A digital station may use these letters in any call state. Any other station must already have
  // a call in the dial tone state, or the request is refused as an invalid line state.
  if (line.GetTypeCode() != KSP_TYPE_DIGITAL_STATION && !HasCallIn(line, LINECALLSTATE_DIALTONE)) {
    return Refuse(feature, "Call State Error.", LINEERR_INVALLINESTATE);
  }
  // The letter is tested again here because both requests share every check and differ only in the
  // start method. A third voice-mail letter would need its own branch, since whatever is not a
  // connect is run as a check.
  return DeviceRequest(block, feature, [&](std::string device) {
    return letter == KSP_DS_VM_CONNECT ? line.VMConnectStart(own, device)
                                       : line.VMCheckStart(own, device);
  });
}

KSPStepResult VMConnect(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                        const std::string& own) {
  // The table's function type has no room for the letter, so each of the two letters gets a small
  // handler that names its own.
  return VoiceMailPort(line, block, own, KSP_DS_VM_CONNECT);
}

KSPStepResult VMCheck(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                      const std::string& own) {
  return VoiceMailPort(line, block, own, KSP_DS_VM_CHECK);
}

// The zone is accepted in several spellings and brought to a number from 0 to 11. For example the
// raw byte 10, '*', ':' and 0xF0 all give 10.
KSPStepResult Page(KSPTapiLineDevice& line, const DevSpecificBlock& block, const std::string& own) {
  // Without this test a missing byte would read as 0 and page zone 0.
  if (!block.Has(4)) return Refuse("Page Feature", "Zone Error", LINEERR_INVALADDRESS);
  const BYTE zone = block.At(4);
  int value = -1;
  // The range goes two characters past '9': ':' gives 10 and ';' gives 11, the same values as '*'
  // and '#'.
  if (zone >= '0' && zone <= ';') value = zone - '0';
  if (zone == '*' || zone == 0xF0) value = 10;
  if (zone == '#') value = 11;
  // The raw values 0 to 11 lie below all the characters tested above, so no byte matches two rules
  // with different results and the order of the tests does not matter.
  if (zone <= 11) value = zone;
  // The value is still -1 when no rule matched, as for the raw byte 12 or the letter 'A'.
  if (value < 0) return Refuse("Page Feature", "Zone Error", LINEERR_INVALADDRESS);
  return line.PageStart(own, value);
}

KSPStepResult VMAutoAnswer(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                           const std::string& own) {
  const char* feature = "Voice Mail Auto Answer";
  if (!NeedsStation(line, feature)) return LINEERR_OPERATIONFAILED;
  const std::optional<int> option = block.Option(4);
  if (!option || (*option != 0 && *option != 1)) return Refuse(feature, "Option Error");
  const std::optional<std::string> device = block.Device(5);
  if (!device) return Refuse(feature, "Device ID Error");
  return line.VMAutoAnswerStart(own, *device, *option);
}

// Acts on the line's own calls and sends no request, so both options finish with KSP_STEP_DONE.
// Option 0 takes every call to idle and option 1 removes only the disconnected ones.
KSPStepResult RemoveCalls(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                          const std::string& own) {
  const std::optional<int> option = block.Option(4);
  // An empty optional compares unequal to every number, so a block that ends before byte 4 matches
  // neither option and reaches the error at the end.
  if (option == 0) {
    for (const KSPTapiCallPtr& call : line.Calls().Snapshot())
      line.SendNSetCallState(call, LINECALLSTATE_IDLE, 0);
    // On an open line the calls are only reported idle here. They are also taken off the list only
    // when the line is not open.
    if (!line.IsLineOpen()) line.RemoveAllCalls();
    return KSP_STEP_DONE;
  }
  if (option == 1) {
    line.RemoveAllDisconnectedCalls();
    return KSP_STEP_DONE;
  }
  KSPTrace(2, ">>> LineDevSpecific - remove Call Handle Function : Option Error");
  return LINEERR_OPERATIONFAILED;
}

KSPStepResult SystemHoldRetrieval(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                                  const std::string& own) {
  return DeviceRequest(block, "System Hold Retrieval", [&](std::string device) {
    return line.SystemHoldRetrievalStart(own, device);
  });
}

KSPStepResult NewTrunkCall(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                           const std::string& own) {
  // The digit count is a raw byte: the digits it names must be in the block.
  const int count = block.At(4);
  // Has(4) is needed because a missing count would read as 0. With a count of 4 the block must
  // have at least 9 bytes: five before the digits and the four digits. The sum is made in DWORD,
  // so the largest count, 255, cannot overflow it.
  if (!block.Has(4) || 5 + static_cast<DWORD>(count) > block.Size()) {
    return Refuse("New Trunk Call", "Digit Count Error");
  }
  // The digits are cut by the count and not by a NUL, and bytes after the counted ones are
  // ignored. A count of 0 passes the test and gives an empty digit string.
  return line.NewTrunkCallStart(own, block.BytesFrom(5).substr(0, count));
}

// The message number may come as a raw byte or as a digit, so 5 and '5' ask for the same message.
// The only refusal made here for the parameter is that it is absent.
KSPStepResult VacantMessage(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                            const std::string& own) {
  if (!NeedsStation(line, "Vacant Station Message")) return LINEERR_OPERATIONFAILED;
  const std::optional<int> message = block.DigitOrRaw(4);
  if (!message) return Refuse("Vacant Station Message", "Parameter Error");
  return line.VacantMessageStart(own, *message);
}

KSPStepResult DayNight(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                       const std::string& own) {
  const char* feature = "Day/Night Ring Plan";
  if (!NeedsStation(line, feature)) return LINEERR_OPERATIONFAILED;
  const std::optional<int> option = block.Option(4);
  // 0 clears the plan and 1 to 6 choose one. An absent byte is tested first, because the optional
  // must not be read when it is empty.
  if (!option || *option < 0 || *option > 6) {
    return Refuse(feature, "Option Error[0 : Clear, 1 ~ 6 : Ring Plan]");
  }
  const std::optional<std::string> device = block.Device(5);
  if (!device) return Refuse(feature, "Device ID Error");
  return line.DayNightStart(own, *device, *option);
}

// This is the one programming-service request that cannot ask for a login first, as it starts one.
// The passcode is everything from byte 4 to the first NUL, may be empty and has at most four
// characters.
KSPStepResult Login(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                    const std::string& own) {
  const char* feature = "Login";
  if (!NeedsStation(line, feature)) return LINEERR_OPERATIONFAILED;
  const std::string passcode = block.TextFrom(4);
  if (passcode.size() > kMaxPasscodeChars) return Refuse(feature, "PassCode Error");
  return line.ConfiraLoginStart(own, passcode);
}

KSPStepResult StationInfo(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                          const std::string& own) {
  return ConfiraRequest(line, block, "Station Info Request",
                        [&](const std::string& device, int port) {
                          return line.ConfiraStationInfoStart(own, device, port);
                        });
}

KSPStepResult RemainedVMCount(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                              const std::string& own) {
  if (!NeedsStation(line, "Remained VM Count")) return LINEERR_OPERATIONFAILED;
  return DeviceRequest(block, "Remained VM Count",
                       [&](std::string device) { return line.RemainedVMCountStart(own, device); });
}

// Byte 4 is the page, raw or as a digit, and the device follows at byte 5. That offset is why
// ConfiraRequest, which reads the device at byte 4, does not fit here, and the same checks are
// written out.
KSPStepResult KeyProgram(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                         const std::string& own) {
  const char* feature = "Station Key Program Info Request";
  if (!NeedsStation(line, feature) || !LoggedIn(line, feature)) {
    return LINEERR_OPERATIONFAILED;
  }
  const std::optional<int> page = block.DigitOrRaw(4);
  // This limit also guards the array below: pages 1 to 4 become the indexes 0 to 3 of
  // m_bKeyModule.
  if (!page || *page < 0 || *page > 4) return Refuse(feature, "AOM Key Pos Error");
  // Page 0 needs no key module, so it skips this test. Page 3 looks at m_bKeyModule[2] and is
  // refused when that entry is 0.
  if (*page > 0 && line.Status().m_Login.m_bKeyModule[*page - 1] == 0) {
    return Refuse(feature, "AOM Key Module is not installed");
  }
  const std::optional<std::string> device = block.Device(5);
  if (!device) return Refuse(feature, "Device ID Error");
  if (!PortValid(line, feature)) return LINEERR_OPERATIONFAILED;
  return line.ConfiraKeyProgramStart(own, *device, line.Status().m_Login.m_nPort, *page);
}

KSPStepResult ProgrammedMessages(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                                 const std::string& own) {
  return ConfiraRequest(line, block, "Programmed Message Request",
                        [&](const std::string& device, int port) {
                          return line.ConfiraMessagesStart(own, device, port);
                        });
}

KSPStepResult DispatchConfGroups(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                                 const std::string& own) {
  const char* feature = "Dispatch Conf Group Request";
  // The group flag is judged only on a station that is logged in. Otherwise this test is passed
  // over and ConfiraRequest refuses with the real reason, the station type or the missing login.
  if (line.IsStation() && line.Status().m_Login.m_bLoggedIn != 0 &&
      line.Status().m_Login.m_bDispatchConfGroup == 0) {
    return Refuse(feature, "Dispatch Conf Group is not set");
  }
  return ConfiraRequest(line, block, feature, [&](const std::string& device, int port) {
    return line.ConfiraDispatchGroupsStart(own, device, port);
  });
}

// One letter carries two requests, and the size of the block decides between them. A status query
// that is padded to 10 bytes or more is therefore read as a set request.
KSPStepResult ExecStatus(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                         const std::string& own) {
  const char* feature = "Executive Status Request";
  if (!NeedsStation(line, feature) || !LoggedIn(line, feature)) {
    return LINEERR_OPERATIONFAILED;
  }
  if (line.Status().m_Login.m_nBossPhone != 1) return Refuse(feature, "No Boss Phone");
  // In the short form the device starts at byte 4, where the set form has its status digit. The
  // two forms must be told apart before any parameter is read.
  if (block.Size() < kExecSetFormSize) {
    const std::optional<std::string> device = block.Device(4);
    if (!device) return Refuse(feature, "Device ID Error");
    if (!PortValid(line, feature)) return LINEERR_OPERATIONFAILED;
    return line.ConfiraGetExecStatusStart(own, *device, line.Status().m_Login.m_nPort);
  }
  // Device() returns an empty text for an offset past the end, so the size is tested first to turn
  // a missing device into a refusal. A set request thus needs at least 38 bytes; one of 10 to 37
  // bytes is refused here.
  const std::optional<std::string> device =
      block.Size() > kExecDeviceAt ? block.Device(kExecDeviceAt) : std::nullopt;
  if (!device) return Refuse(feature, "Set Request Feature : Device ID Error");
  if (!PortValid(line, feature)) return LINEERR_OPERATIONFAILED;
  const int status = block.At(4) - '0';
  // The exclusive ends 21 and 37 keep each text inside its 16 bytes. Without them a first text
  // that fills its field would run on into the second one, and the second into the device.
  return line.ConfiraSetExecStatusStart(own, *device, status, block.TextFrom(5, 5 + kExecTextSize),
                                        block.TextFrom(21, 21 + kExecTextSize),
                                        line.Status().m_Login.m_nPort);
}

KSPStepResult AllExecStatus(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                            const std::string& own) {
  return ConfiraRequest(line, block, "All Executive Status Request",
                        [&](const std::string& device, int port) {
                          return line.ConfiraAllExecStatusStart(own, device, port);
                        });
}

// Option 0 clears the registration and ends there. Option 1 registers and then queries; option 2
// queries again and is accepted only while the registration is up.
KSPStepResult OrbitRegister(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                            const std::string& own) {
  const std::optional<int> option = block.Option(4);
  if (option == 0) {
    line.UpdateStatus([&](KSPStationStatus& s) { s.m_bOrbitRegistered = 0; });
    return KSP_STEP_DONE;
  }
  // The flag goes up before the test below reads it, so option 1 passes that test and option 2
  // depends on an earlier registration.
  if (option == 1) line.UpdateStatus([&](KSPStationStatus& s) { s.m_bOrbitRegistered = 1; });
  if ((option != 1 && option != 2) || line.StatusOf(&KSPStationStatus::m_bOrbitRegistered) == 0) {
    KSPTrace(2,
             ">>> LineDevSpecific - Orbit Information Register : Option Value Error. return "
             "LINEERR_OPERATIONFAILED!!!");
    return LINEERR_OPERATIONFAILED;
  }
  // The result of the start is not looked at, and the code returned below is the same each time.
  // Here LINEERR_REQUESTOVERRUN is the agreed answer to an accepted query, so the application must
  // not read it as a failure.
  line.OrbitQueryStart(own);
  KSPTrace(2,
           ">>> LineDevSpecific - Orbit Information Register : return "
           "LINEERR_REQUESTOVERRUN[Korvane Specific Value] !!!");
  return LINEERR_REQUESTOVERRUN;
}

KSPStepResult RegisterSelfLine(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                               const std::string& own) {
  const std::optional<int> option = block.Option(4);
  if (!option || *option < 0 || *option > 9) {
    KSPTrace(2, ">>> LineDevSpecific - Register Self-Line to VL  : Option Value Error !!!");
    return LINEERR_OPERATIONFAILED;
  }
  // The flag is raised before the request starts, and the letter is answered as done whatever the
  // start returns. Only a bad option, one outside '0' to '9', is reported to the application.
  line.UpdateStatus([&](KSPStationStatus& s) { s.m_bConsoleRegistered = 1; });
  line.RegisterSelfLineStart(own, *option);
  return KSP_STEP_DONE;
}

// Sends the state message again for each call in the snapshot without changing any state. The
// letter has no parameters, so nothing after it in the block is read.
KSPStepResult ResendCallStates(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                               const std::string& own) {
  for (const KSPTapiCallPtr& call : line.Calls().Snapshot()) line.SendCallStateMsg(call);
  return KSP_STEP_DONE;
}

KSPStepResult MuteToggle(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                         const std::string& own) {
  return DeviceRequest(block, "Mute Toggle",
                       [&](std::string device) { return line.MuteToggleStart(own, device); });
}

// As for the voice-mail record letter, the connected call is required before the line type is
// looked at, so the invalid-state code wins when both are wrong.
KSPStepResult TransferToVMRecord(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                                 const std::string& own) {
  const char* feature = "Transfer to VM Record";
  if (!HasCallIn(line, LINECALLSTATE_CONNECTED)) {
    return Refuse(feature, "Call State Error.", LINEERR_INVALLINESTATE);
  }
  if (!NeedsStation(line, feature)) return LINEERR_OPERATIONFAILED;
  return DeviceRequest(block, feature, [&](std::string device) {
    return line.TransferToVMRecordStart(own, device);
  });
}

KSPStepResult SpeedDialList(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                            const std::string& own) {
  if (!NeedsStation(line, "Speed Dial List")) return LINEERR_OPERATIONFAILED;
  return DeviceRequest(block, "Speed Dial List",
                       [&](std::string device) { return line.SpeedDialTableStart(own, device); });
}

KSPStepResult LineCallStatus(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                             const std::string& own) {
  const std::optional<int> option = block.Option(4);
  // An empty optional is unequal to both numbers, so a missing byte is refused here and the option
  // may be dereferenced below.
  if (option != 1 && option != 2) {
    return Refuse("Line Call Status", "Option Error[1 : Get, 2 : Reset]");
  }
  // A get is allowed only on a line without calls. A reset goes ahead whatever calls the line has.
  if (option == 1 && line.GetCallCount() > 0) {
    KSPTrace(2,
             ">>> LineDevSpecific - Get / Reset Option Error. return "
             "LINEERR_OPERATIONFAILED !!!");
    return LINEERR_OPERATIONFAILED;
  }
  return line.LineCallStatusStart(own, *option);
}

// The digits run against the usual sense: 0 registers and 1 unregisters. The device from byte 5
// must be the line's own number, so a line can register only itself.
KSPStepResult RegisterIM(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                         const std::string& own) {
  const char* feature = "Register for IM";
  if (!NeedsStation(line, feature)) return LINEERR_OPERATIONFAILED;
  const std::optional<int> option = block.Option(4);
  if (option != 0 && option != 1) {
    return Refuse(feature, "Option Error[0 : Register, 1 : Unregister]");
  }
  const std::optional<std::string> device = block.Device(5);
  if (!device || *device != own) return Refuse(feature, "Other Device ID could not be registered.");
  KSPStepResult result;
  if (option == 0) {
    result = line.IMRegisterStart(own, *device);
    // The flag follows the result of the start: a negative result is an error and leaves the flag
    // as it was. InstantMessage refuses to send while the flag is down.
    if (result >= 0) line.UpdateStatus([&](KSPStationStatus& s) { s.m_bIMRegistered = 1; });
    return result;
  }
  result = line.UnregisterForIMStart(own);
  // A failed start leaves the line registered, so the flag is lowered only after this return.
  if (result < 0) return result;
  line.UpdateStatus([&](KSPStationStatus& s) { s.m_bIMRegistered = 0; });
  // A device that takes no unregister command has nothing left to wait for.
  return result == 1 ? KSP_STEP_DONE : result;
}

// In mode 1 the text starts at byte 5 and the target stays empty. In mode 2 bytes 5 to 8 are the
// target device and the text starts at byte 9.
KSPStepResult InstantMessage(KSPTapiLineDevice& line, const DevSpecificBlock& block,
                             const std::string& own) {
  const char* feature = "Instant Message";
  if (!NeedsStation(line, feature)) return LINEERR_OPERATIONFAILED;
  if (line.StatusOf(&KSPStationStatus::m_bIMRegistered) == 0)
    return Refuse(feature, "This line is not registered to use IM.");
  const std::optional<int> option = block.Option(4);
  if (option != 1 && option != 2) {
    return Refuse(feature, "Option Error[1 : Broascast Mode, 2 : Traget Device Mode]");
  }
  std::string target;
  std::string text = block.BytesFrom(5);
  if (option == 2) {
    // The field needs all four of its bytes, so a mode 2 block must have at least 9 bytes. One of
    // exactly 9 bytes gives a target and an empty text.
    const std::optional<std::string> field = block.DeviceField(5);
    if (!field) return Refuse(feature, "Target Device ID Error");
    if (*field == own) return Refuse(feature, "Source and Target ID is same");
    // The text was first taken from byte 5, as mode 1 needs it. It has to be read again from byte
    // 9, or the target's digits would be sent as the start of the message.
    target = *field;
    text = block.BytesFrom(9);
  }
  return line.InstantMessageStart(own, target, *option, text, static_cast<int>(text.size()));
}

// Every letter and its handler.
constexpr LetterHandler kLetters[] = {
    {KSP_DS_DISPLAY_TEXT, DisplayText},
    {KSP_DS_SILENT_MONITOR, SilentMonitor},
    {KSP_DS_CLEAR_CALLBACK, ClearCallback},
    {KSP_DS_DID_TABLE, DidTable},
    {KSP_DS_CLI_TABLE, CliTable},
    {KSP_DS_FOLLOW_ME, FollowMe},
    {KSP_DS_STATION_GROUPS, StationGroups},
    {KSP_DS_FORWARD_SET, ForwardSet},
    {KSP_DS_OHVA, Ohva},
    {KSP_DS_FORWARD_DETAILS, ForwardDetails},
    {KSP_DS_STATION_SPEED_DIALS, StationSpeedDials},
    {KSP_DS_STATION_LOCK, StationLock},
    {KSP_DS_CLEAR_MESSAGE_WAITING, ClearMessageWaiting},
    {KSP_DS_VM_RECORD, VMRecord},
    {KSP_DS_VM_CONNECT, VMConnect},
    {KSP_DS_VM_CHECK, VMCheck},
    {KSP_DS_PAGE, Page},
    {KSP_DS_VM_AUTO_ANSWER, VMAutoAnswer},
    {KSP_DS_REMOVE_CALLS, RemoveCalls},
    {KSP_DS_SYSTEM_HOLD_RETRIEVAL, SystemHoldRetrieval},
    {KSP_DS_NEW_TRUNK_CALL, NewTrunkCall},
    {KSP_DS_VACANT_MESSAGE, VacantMessage},
    {KSP_DS_DAY_NIGHT, DayNight},
    {KSP_DS_LOGIN, Login},
    {KSP_DS_STATION_INFO, StationInfo},
    {KSP_DS_REMAINED_VM_COUNT, RemainedVMCount},
    {KSP_DS_KEY_PROGRAM, KeyProgram},
    {KSP_DS_PROGRAMMED_MESSAGES, ProgrammedMessages},
    {KSP_DS_DISPATCH_CONF_GROUPS, DispatchConfGroups},
    {KSP_DS_EXEC_STATUS, ExecStatus},
    {KSP_DS_ALL_EXEC_STATUS, AllExecStatus},
    {KSP_DS_ORBIT_REGISTER, OrbitRegister},
    {KSP_DS_REGISTER_SELF_LINE, RegisterSelfLine},
    {KSP_DS_RESEND_CALL_STATES, ResendCallStates},
    {KSP_DS_MUTE_TOGGLE, MuteToggle},
    {KSP_DS_TRANSFER_TO_VM_RECORD, TransferToVMRecord},
    {KSP_DS_SPEED_DIAL_LIST, SpeedDialList},
    {KSP_DS_LINE_CALL_STATUS, LineCallStatus},
    {KSP_DS_REGISTER_IM, RegisterIM},
    {KSP_DS_INSTANT_MESSAGE, InstantMessage},
};

// The table is searched from the top and the first matching entry runs, so a letter listed twice
// would never reach its second entry. A new letter needs a handler and a line in the table; an
// unknown one gets the unavailable code.
KSPStepResult RunLetter(KSPTapiLineDevice& line, const DevSpecificBlock& block, char letter) {
  const std::string own = line.GetDeviceNumber();
  for (const LetterHandler& handler : kLetters)
    if (handler.letter == letter) return handler.run(line, block, own);
  KSPTrace(2, ">>> LineDevSpecific - %c, returning operation unavail", letter);
  return LINEERR_OPERATIONUNAVAIL;
}

}  // namespace

// Checks go from the block to the request: size and pointer, prefix, the cancel letter, the
// pending request and at last the letter's own handler. The two block checks and an unknown letter
// give the same unavailable code, and the trace tells them apart.
KSPStepResult KSPTapiLineDevice::LineDevSpecific(DRV_REQUESTID requestID, HDRVCALL hdCall,
                                                 LPVOID params, DWORD size) {
  const std::string numberText = GetDeviceNumber();
  const char* number = numberText.c_str();
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineDevSpecific", number);
  // This must stay ahead of the DevSpecificBlock below, whose constructor copies size bytes from
  // params without a check of its own.
  if (size < KSP_DS_MIN_BLOCK || size > KSP_DS_MAX_BLOCK || params == nullptr) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineDevSpecific --> DevSpecific Parameter Length is too "
             "small or big. return LINEERR_OPERATIONUNAVAIL!!!!",
             number);
    return LINEERR_OPERATIONUNAVAIL;
  }
  const DevSpecificBlock block(params, size);
  if (block.At(0) != KSP_DS_PREFIX[0] || block.At(1) != KSP_DS_PREFIX[1] ||
      block.At(2) != KSP_DS_PREFIX[2]) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineDevSpecific --> Prefix Value not matched. return "
             "LINEERR_OPERATIONUNAVAIL!!!!",
             number);
    return LINEERR_OPERATIONUNAVAIL;
  }
  const char letter = static_cast<char>(block.At(KSP_DS_LETTER_AT));
  // Cancel is handled before the test for a pending request, because it is meant for just that
  // situation: the test below would turn it away while the other request is still held.
  if (letter == KSP_DS_CANCEL_PENDING) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineDevSpecific --> Pended Operation will be clear. "
             "return LINEERR_OPERATIONFAILED[Korvane Specific Value]!!!!",
             number);
    KSPTrace(2, ">>> Pending Operation will be clear");
    CancelPendingRequest(requestID);
    // The cancel request itself ends with this code every time, whether or not there was a request
    // to cancel. The cancelled request gets its own completion in CancelPendingRequest.
    return LINEERR_OPERATIONFAILED;
  }
  // The line must already hold this request's ID as its current one when it gets here. Any other
  // value, 0 included, means the request may not run, and no handler is called.
  if (GetRequestID() != requestID) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineDevSpecific --> the previous operation is still "
             "pended. return LINEERR_RESOURCEUNAVAIL!!!!",
             number);
    return LINEERR_RESOURCEUNAVAIL;
  }
  // Only the letter goes to the trace: the parameters of some letters are passcodes.
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineDevSpecific --> request '%c'", number, letter);
  return RunLetter(*this, block, letter);
}

// Takes the ID of the cancel request, not of the request to be cancelled. The one to cancel is
// whatever the line holds as its current request.
void KSPTapiLineDevice::CancelPendingRequest(DRV_REQUESTID cancelRequestID) {
  // The cancelled request ends here, once: its continuation goes first, so that a reply that
  // arrives now finds nothing to complete it with.
  const DRV_REQUESTID pending = GetRequestID();
  // With 0 there is nothing to cancel. When the line holds the cancel request itself, completing
  // it here would answer it twice, since LineDevSpecific also returns a result for it.
  if (pending == 0 || pending == cancelRequestID) return;
  DropContinuation();
  // Complete is called only if ReleaseRequest reports success for this ID, which keeps the request
  // from being completed here when it has already been released elsewhere.
  if (ReleaseRequest(pending)) m_Owner.Complete(pending, LINEERR_OPERATIONFAILED);
}
