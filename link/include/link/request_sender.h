#pragma once
// Turns a line device's request steps into exchange commands. A line device is a request sender for
// its own line byte; each Send builds one command and appends it to gKSPIOQueue without waiting.
//
// Results: KSP_SEND_QUEUED when the command was queued (the queue drops it unsent while the link is
// down, so a queued command is not yet a sent one), KSP_SEND_REFUSED when an argument does not fit
// the command or has the wrong form; then nothing is queued and the step should fail the request
// (LINEERR_INVALADDRESS for a dial string or destination). The first text is always the line's own
// device number. Arguments marked "not sent" keep the callers' argument order and are ignored.
#include <string_view>

#include "win/types.h"

class KSPVRXCommand;

inline constexpr int KSP_SEND_QUEUED = 1;
inline constexpr int KSP_SEND_REFUSED = 0;

// Provider forward modes that SendForward takes besides the LINEFORWARDMODE_ values.
inline constexpr DWORD KSP_FORWARDMODE_DND_ON = 100;
inline constexpr DWORD KSP_FORWARDMODE_CANCEL = 101;
inline constexpr DWORD KSP_FORWARDMODE_DND_OFF = 103;

class KSPVRXRequestSender {
 public:
  explicit KSPVRXRequestSender(int lineByte) : m_nLineByte(lineByte) {}
  virtual ~KSPVRXRequestSender() = default;

  // Own device only.
  int SendOnHook(std::string_view own);
  int SendConference(std::string_view own);
  int SendTransfer(std::string_view own);
  int SendDropConnected(std::string_view own);
  int SendNewTrunkCall(std::string_view own);
  int SendSetupConference(std::string_view own);
  int SendOHVA(std::string_view own, std::string_view notSent);
  int SendMuteToggle(std::string_view own, std::string_view notSent);
  int SendCampOn(std::string_view own, std::string_view notSent);
  int SendRegisterForIM(std::string_view own, std::string_view notSent);
  int SendUnregisterForIM(std::string_view own);
  int SendCallStatusSnapshot(std::string_view own, int notSent);

  // Own device and a second device.
  int SendAnswerCall(std::string_view own, std::string_view other);
  int SendHold(std::string_view own, std::string_view other);
  int SendRetrieve(std::string_view own, std::string_view other);
  int SendPickup(std::string_view own, std::string_view other);
  int SendUnparkFromStation(std::string_view own, std::string_view other);
  int SendSystemHoldRetrieval(std::string_view own, std::string_view other);
  int SendSilentMonitor(std::string_view own, std::string_view other);
  int SendRemoveFromConference(std::string_view own, std::string_view other);
  int SendIntrude(std::string_view own, std::string_view other);
  int SendFollowMe(std::string_view own, std::string_view other);
  int SendVMConnect(std::string_view own, std::string_view other);
  int SendVMCheck(std::string_view own, std::string_view other);
  int SendTransferToVMRecord(std::string_view own, std::string_view other);
  int SendSetMessageWaiting(std::string_view own, std::string_view other, int set);
  int SendSetCallback(std::string_view own, std::string_view other, int set);
  int SendDirectedPark(std::string_view own, std::string_view second, std::string_view third);

  // Digits, numbers and options.
  int SendMakeCall(std::string_view own, std::string_view dialled);
  int SendConsultation(std::string_view own, std::string_view digits);  // digits may be empty
  int SendDigits(std::string_view own, std::string_view digits);
  int SendDivert(std::string_view own, std::string_view other, std::string_view digits);
  int SendTransferToNumber(std::string_view own, std::string_view second,
                           std::string_view destination);
  int SendParkToOrbit(std::string_view own, std::string_view orbit);
  int SendUnparkFromOrbit(std::string_view own, std::string_view orbit);
  int SendGroupPickup(std::string_view own, std::string_view group);
  int SendPage(std::string_view own, int zone);
  int SendVacantStationMessage(std::string_view own, int message);
  int SendRegisterSelfLine(int option, std::string_view own);  // option first
  int SendStationLock(std::string_view own, int option, std::string_view passcode);
  int SendVMAutoAnswer(std::string_view own, std::string_view notSent, int option);
  int SendVMRecord(std::string_view own, std::string_view notSent, int option);
  int SendDayNight(std::string_view own, std::string_view notSent, int option);
  int SendQueryDeviceCallStatus(std::string_view own, int flag);
  int SendDisplayText(std::string_view own, std::string_view target, const BYTE* text, int length);
  // kind 1 broadcast (target not sent), 2 to the target device.
  int SendInstantMessage(std::string_view own, std::string_view target, int kind, const BYTE* text,
                         int length);

  // Queries.
  int SendQueryGroupInfo(std::string_view own, std::string_view notSent);
  int SendQueryGroupListOnly(std::string_view own, std::string_view notSent);
  int SendQuerySpecificGroup(std::string_view own, std::string_view group);
  int SendQueryStationSpeedDial(std::string_view own, std::string_view notSent);
  int SendQueryDIDTable(std::string_view own, std::string_view notSent);
  int SendQueryCLITable(std::string_view own, std::string_view notSent);
  int SendQueryRemainedVMCount(std::string_view own, std::string_view notSent);
  int SendQueryVMCount(std::string_view own);
  int SendQueryOrbitPark(std::string_view own);
  int SendQueryDND(std::string_view own);
  int SendQueryMessageWaiting(std::string_view own);
  int SendQueryForward(std::string_view own);
  int SendQueryCallbackList(std::string_view own);
  int SendQueryStatusSnapshot(std::string_view own);
  int SendQueryVMRecord(std::string_view own);
  int SendStatusQueryK(std::string_view own);
  int SendStatusQueryP(std::string_view own);
  int SendStatusQueryU(std::string_view own);
  int SendStatusQueryX(std::string_view own);

  // Programming-service messages; port is the programming-service port number.
  int SendConfiraLogin(std::string_view own, std::string_view passcode);
  int SendConfiraStationInfo(std::string_view own, std::string_view notSent, int port);
  int SendConfiraKeyProgram(std::string_view own, std::string_view notSent, int port, int page);
  int SendConfiraSpeedDial(std::string_view own, std::string_view notSent, int port);
  int SendConfiraProgrammedMessages(std::string_view own, std::string_view notSent, int port);
  int SendConfiraDispatchConfGroup(std::string_view own, std::string_view notSent, int port);
  int SendConfiraAllExecStatus(std::string_view own, std::string_view notSent, int port);
  int SendConfiraGetExecStatus(std::string_view own, std::string_view notSent, int port);
  int SendConfiraSetExecStatus(std::string_view own, std::string_view notSent, int status,
                               std::string_view first, std::string_view second, int port);

  // Forwarding and do-not-disturb by mode: LINEFORWARDMODE_UNCOND, _UNCONDEXTERNAL, _BUSY, _NOANSW,
  // _BUSYNA, _UNKNOWN, or one of the KSP_FORWARDMODE_ values. Any other mode is refused.
  int SendForward(std::string_view own, std::string_view destination, DWORD mode);

 private:
  int Queue(const KSPVRXCommand& command, const char* operation) const;

  int m_nLineByte;
};
