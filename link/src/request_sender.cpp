/*
 * Turns requests into commands for the exchange and puts their bytes into the shared output queue.
 * A Send method builds a temporary command from the sender's line byte, the own device and the
 * request's arguments, and passes it to Queue together with its own name. The command decides
 * whether its arguments are acceptable; Queue asks for that verdict, then either writes the
 * payload or traces the refusal. The result therefore tells whether a request was queued, not what
 * the exchange made of it. Forwarding alone does some choosing first, because its mode selects
 * both the command and the type number.
 */
#include "link/request_sender.h"

#include "link/command.h"
#include "link/io_queue.h"
#include "link/trace.h"

namespace {

// LINEFORWARDMODE_ values and the exchange's forward types they select.
struct ForwardType {
  // Compared for equality as a whole value, not tested bit by bit.
  DWORD mode;
  int type;
};
// The types do not follow the order of the mode bits: 0x00000004 gives 21 but the higher
// 0x00000010 gives 18. They have to be looked up and cannot be computed from the bit position.
constexpr ForwardType kForwardTypes[] = {
    {0x00000001, 17},  // UNCOND
    {0x00000004, 21},  // UNCONDEXTERNAL
    {0x00000010, 18},  // BUSY
    {0x00000100, 19},  // NOANSW
    {0x00001000, 20},  // BUSYNA
    {0x00010000, 22},  // UNKNOWN
    {KSP_FORWARDMODE_CANCEL, 16},
};

constexpr const char* kUnknownForwardMode = "the forward mode is not one the exchange knows";

// The reason names no argument: refused texts may be passcodes.
int Refused(const char* operation, const char* why) {
  // The format already supplies the class name, and operation comes from __func__, which holds the
  // bare method name, so a refused hold is traced as KSPVRXRequestSender::SendHold.
  KSPTrace(0, ">>> KSPVRXRequestSender::%s --> %s. Nothing is sent.", operation, why);
  return KSP_SEND_REFUSED;
}

}  // namespace

// Common end of the Send methods. The command is a temporary that dies with the caller's return
// statement, so nothing may keep a reference to it after this returns.
int KSPVRXRequestSender::Queue(const KSPVRXCommand& command, const char* operation) const {
  // The verdict has to come before the write: a refused command must not put its payload into the
  // queue.
  if (command.IsRefused()) return Refused(operation, command.Refusal());
  gKSPIOQueue.Write(command.Payload(), command.Length());
  // Tells that the bytes were handed to the queue. The exchange's answer is not awaited here, and
  // a later loss of the link does not change this result.
  return KSP_SEND_QUEUED;
}

// --- Own device only ---------------------------------------------------------------------------

int KSPVRXRequestSender::SendOnHook(std::string_view own) {
  // __func__ has to be written in the method itself. Used inside Queue it would yield "Queue" for
  // every request and the trace could not tell them apart.
  return Queue(KSPVRXOnHookCommand(m_nLineByte, own), __func__);
}
int KSPVRXRequestSender::SendConference(std::string_view own) {
  return Queue(KSPVRXConferenceCommand(m_nLineByte, own), __func__);
}
// Takes no destination. A transfer that names one goes through SendTransferToNumber or
// SendTransferToVMRecord.
int KSPVRXRequestSender::SendTransfer(std::string_view own) {
  return Queue(KSPVRXTransferCommand(m_nLineByte, own), __func__);
}
int KSPVRXRequestSender::SendDropConnected(std::string_view own) {
  return Queue(KSPVRXDropConnectedCommand(m_nLineByte, own), __func__);
}
int KSPVRXRequestSender::SendNewTrunkCall(std::string_view own) {
  return Queue(KSPVRXNewTrunkCallCommand(m_nLineByte, own), __func__);
}
int KSPVRXRequestSender::SendSetupConference(std::string_view own) {
  return Queue(KSPVRXSetupConferenceCommand(m_nLineByte, own), __func__);
}
// The unnamed second text is accepted from the caller and dropped. The command is built from own
// alone, so whatever stands in the other argument can neither change the bytes nor cause a
// refusal.
int KSPVRXRequestSender::SendOHVA(std::string_view own, std::string_view) {
  return Queue(KSPVRXOHVACommand(m_nLineByte, own), __func__);
}
int KSPVRXRequestSender::SendMuteToggle(std::string_view own, std::string_view) {
  return Queue(KSPVRXMuteToggleCommand(m_nLineByte, own), __func__);
}
// The second device is ignored here as well; a caller cannot choose the target of the request
// through it.
int KSPVRXRequestSender::SendCampOn(std::string_view own, std::string_view) {
  return Queue(KSPVRXCampOnCommand(m_nLineByte, own), __func__);
}
int KSPVRXRequestSender::SendRegisterForIM(std::string_view own, std::string_view) {
  return Queue(KSPVRXRegisterForIMCommand(m_nLineByte, own), __func__);
}
int KSPVRXRequestSender::SendUnregisterForIM(std::string_view own) {
  return Queue(KSPVRXUnregisterForIMCommand(m_nLineByte, own), __func__);
}
// The number is ignored, in contrast to SendQueryDeviceCallStatus, which passes its flag on to the
// command.
int KSPVRXRequestSender::SendCallStatusSnapshot(std::string_view own, int) {
  return Queue(KSPVRXCallStatusSnapshotCommand(m_nLineByte, own), __func__);
}

// --- Own device and a second device ------------------------------------------------------------

int KSPVRXRequestSender::SendAnswerCall(std::string_view own, std::string_view other) {
  return Queue(KSPVRXAnswerCallCommand(m_nLineByte, own, other), __func__);
}
int KSPVRXRequestSender::SendHold(std::string_view own, std::string_view other) {
  return Queue(KSPVRXHoldCommand(m_nLineByte, own, other), __func__);
}
int KSPVRXRequestSender::SendRetrieve(std::string_view own, std::string_view other) {
  return Queue(KSPVRXRetrieveCommand(m_nLineByte, own, other), __func__);
}
int KSPVRXRequestSender::SendPickup(std::string_view own, std::string_view other) {
  return Queue(KSPVRXPickupCommand(m_nLineByte, own, other), __func__);
}
int KSPVRXRequestSender::SendUnparkFromStation(std::string_view own, std::string_view other) {
  return Queue(KSPVRXUnparkFromStationCommand(m_nLineByte, own, other), __func__);
}
int KSPVRXRequestSender::SendSystemHoldRetrieval(std::string_view own, std::string_view other) {
  return Queue(KSPVRXSystemHoldRetrievalCommand(m_nLineByte, own, other), __func__);
}
int KSPVRXRequestSender::SendSilentMonitor(std::string_view own, std::string_view other) {
  return Queue(KSPVRXSilentMonitorCommand(m_nLineByte, own, other), __func__);
}
int KSPVRXRequestSender::SendRemoveFromConference(std::string_view own, std::string_view other) {
  return Queue(KSPVRXRemoveFromConferenceCommand(m_nLineByte, own, other), __func__);
}
int KSPVRXRequestSender::SendIntrude(std::string_view own, std::string_view other) {
  return Queue(KSPVRXIntrudeCommand(m_nLineByte, own, other), __func__);
}
int KSPVRXRequestSender::SendFollowMe(std::string_view own, std::string_view other) {
  return Queue(KSPVRXFollowMeCommand(m_nLineByte, own, other), __func__);
}
int KSPVRXRequestSender::SendVMConnect(std::string_view own, std::string_view other) {
  return Queue(KSPVRXVMConnectCommand(m_nLineByte, own, other), __func__);
}
int KSPVRXRequestSender::SendVMCheck(std::string_view own, std::string_view other) {
  return Queue(KSPVRXVMCheckCommand(m_nLineByte, own, other), __func__);
}
int KSPVRXRequestSender::SendTransferToVMRecord(std::string_view own, std::string_view other) {
  return Queue(KSPVRXTransferToVMRecordCommand(m_nLineByte, own, other), __func__);
}
// The command wants set before the device, the reverse of this method's own parameter order.
int KSPVRXRequestSender::SendSetMessageWaiting(std::string_view own, std::string_view other,
                                               int set) {
  return Queue(KSPVRXSetMessageWaitingCommand(m_nLineByte, own, set, other), __func__);
}
// Same reordering as in SendSetMessageWaiting: set moves in front of the other device.
int KSPVRXRequestSender::SendSetCallback(std::string_view own, std::string_view other, int set) {
  return Queue(KSPVRXSetCallbackCommand(m_nLineByte, own, set, other), __func__);
}
// Three texts of the same type go through in the order given, so a mix-up of second and third
// shows only in the bytes sent, not at compile time.
int KSPVRXRequestSender::SendDirectedPark(std::string_view own, std::string_view second,
                                          std::string_view third) {
  return Queue(KSPVRXDirectedParkCommand(m_nLineByte, own, second, third), __func__);
}

// --- Digits, numbers and options ---------------------------------------------------------------

int KSPVRXRequestSender::SendMakeCall(std::string_view own, std::string_view dialled) {
  return Queue(KSPVRXMakeCallCommand(m_nLineByte, own, dialled), __func__);
}
int KSPVRXRequestSender::SendConsultation(std::string_view own, std::string_view digits) {
  return Queue(KSPVRXConsultationCommand(m_nLineByte, own, digits), __func__);
}
int KSPVRXRequestSender::SendDigits(std::string_view own, std::string_view digits) {
  return Queue(KSPVRXDigitsCommand(m_nLineByte, own, digits), __func__);
}
// The device stands before the digits, both here and in the command.
int KSPVRXRequestSender::SendDivert(std::string_view own, std::string_view other,
                                    std::string_view digits) {
  return Queue(KSPVRXDivertCommand(m_nLineByte, own, other, digits), __func__);
}
// The second device and the destination are separate arguments of the same type; the destination
// comes last.
int KSPVRXRequestSender::SendTransferToNumber(std::string_view own, std::string_view second,
                                              std::string_view destination) {
  return Queue(KSPVRXTransferToNumberCommand(m_nLineByte, own, second, destination), __func__);
}
// The orbit stays text on its way to the command, so leading zeros are kept: "07" arrives as two
// characters and not as the number 7.
int KSPVRXRequestSender::SendParkToOrbit(std::string_view own, std::string_view orbit) {
  return Queue(KSPVRXParkToOrbitCommand(m_nLineByte, own, orbit), __func__);
}
int KSPVRXRequestSender::SendUnparkFromOrbit(std::string_view own, std::string_view orbit) {
  return Queue(KSPVRXUnparkFromOrbitCommand(m_nLineByte, own, orbit), __func__);
}
int KSPVRXRequestSender::SendGroupPickup(std::string_view own, std::string_view group) {
  return Queue(KSPVRXGroupPickupCommand(m_nLineByte, own, group), __func__);
}
// The zone is a number here, unlike the orbit and group texts. Its range is not checked in this
// method; a refusal can only come from the command.
int KSPVRXRequestSender::SendPage(std::string_view own, int zone) {
  return Queue(KSPVRXPageCommand(m_nLineByte, own, zone), __func__);
}
int KSPVRXRequestSender::SendVacantStationMessage(std::string_view own, int message) {
  return Queue(KSPVRXVacantStationMessageCommand(m_nLineByte, own, message), __func__);
}
// Here the option comes first and own second, while the command takes own first. Callers used to
// the other Send methods must mind the difference.
int KSPVRXRequestSender::SendRegisterSelfLine(int option, std::string_view own) {
  return Queue(KSPVRXRegisterSelfLineCommand(m_nLineByte, own, option), __func__);
}
// If the command is refused, the passcode stays out of the trace because Queue passes on just the
// operation and the reason. Any trace added here must keep to that.
int KSPVRXRequestSender::SendStationLock(std::string_view own, int option,
                                         std::string_view passcode) {
  return Queue(KSPVRXStationLockCommand(m_nLineByte, own, option, passcode), __func__);
}
// The middle text is ignored, and the option alone tells the command which setting is wanted.
// SendVMRecord and SendDayNight work the same way.
int KSPVRXRequestSender::SendVMAutoAnswer(std::string_view own, std::string_view, int option) {
  return Queue(KSPVRXVMAutoAnswerCommand(m_nLineByte, own, option), __func__);
}
int KSPVRXRequestSender::SendVMRecord(std::string_view own, std::string_view, int option) {
  return Queue(KSPVRXVMRecordCommand(m_nLineByte, own, option), __func__);
}
int KSPVRXRequestSender::SendDayNight(std::string_view own, std::string_view, int option) {
  return Queue(KSPVRXDayNightCommand(m_nLineByte, own, option), __func__);
}
// The flag reaches the command unchanged.
int KSPVRXRequestSender::SendQueryDeviceCallStatus(std::string_view own, int flag) {
  return Queue(KSPVRXDeviceCallStatusCommand(m_nLineByte, own, flag), __func__);
}
// The text comes as a pointer with its length, so no terminating zero is relied on here. The bytes
// must stay valid until this call returns.
int KSPVRXRequestSender::SendDisplayText(std::string_view own, std::string_view target,
                                         const BYTE* text, int length) {
  return Queue(KSPVRXDisplayTextCommand(m_nLineByte, own, target, text, length), __func__);
}
// The command takes kind before target, the reverse of this method's order. Text and length travel
// as a pair, as in SendDisplayText.
int KSPVRXRequestSender::SendInstantMessage(std::string_view own, std::string_view target, int kind,
                                            const BYTE* text, int length) {
  return Queue(KSPVRXInstantMessageCommand(m_nLineByte, own, kind, target, text, length), __func__);
}

// --- Queries -----------------------------------------------------------------------------------

int KSPVRXRequestSender::SendQueryGroupInfo(std::string_view own, std::string_view) {
  return Queue(KSPVRXQueryCommand(m_nLineByte, own, 'G'), __func__);
}
int KSPVRXRequestSender::SendQueryGroupListOnly(std::string_view own, std::string_view) {
  return Queue(KSPVRXQueryCommand(m_nLineByte, own, 'g'), __func__);
}
// The one query in this group that sends a second device, hence the other command class. The group
// argument is really used here, whereas the neighbours ignore theirs.
int KSPVRXRequestSender::SendQuerySpecificGroup(std::string_view own, std::string_view group) {
  return Queue(KSPVRXQueryDeviceCommand(m_nLineByte, own, 'h', group), __func__);
}
int KSPVRXRequestSender::SendQueryStationSpeedDial(std::string_view own, std::string_view) {
  return Queue(KSPVRXQueryCommand(m_nLineByte, own, 'O'), __func__);
}
int KSPVRXRequestSender::SendQueryDIDTable(std::string_view own, std::string_view) {
  return Queue(KSPVRXQueryCommand(m_nLineByte, own, 'T'), __func__);
}
int KSPVRXRequestSender::SendQueryCLITable(std::string_view own, std::string_view) {
  return Queue(KSPVRXQueryCommand(m_nLineByte, own, 'E'), __func__);
}
// Sends the same 'Z' query as SendQueryVMCount. For the same own device the two methods produce
// the same request, so a change to one letter has to consider the other.
int KSPVRXRequestSender::SendQueryRemainedVMCount(std::string_view own, std::string_view) {
  return Queue(KSPVRXQueryCommand(m_nLineByte, own, 'Z'), __func__);
}
int KSPVRXRequestSender::SendQueryVMCount(std::string_view own) {
  return Queue(KSPVRXQueryCommand(m_nLineByte, own, 'Z'), __func__);
}
// Small 'p'; the capital 'P' belongs to SendStatusQueryP.
int KSPVRXRequestSender::SendQueryOrbitPark(std::string_view own) {
  return Queue(KSPVRXQueryCommand(m_nLineByte, own, 'p'), __func__);
}
int KSPVRXRequestSender::SendQueryDND(std::string_view own) {
  return Queue(KSPVRXQueryCommand(m_nLineByte, own, 'D'), __func__);
}
int KSPVRXRequestSender::SendQueryMessageWaiting(std::string_view own) {
  return Queue(KSPVRXQueryCommand(m_nLineByte, own, 'M'), __func__);
}
int KSPVRXRequestSender::SendQueryForward(std::string_view own) {
  return Queue(KSPVRXQueryCommand(m_nLineByte, own, 'F'), __func__);
}
int KSPVRXRequestSender::SendQueryCallbackList(std::string_view own) {
  return Queue(KSPVRXQueryCommand(m_nLineByte, own, 'B'), __func__);
}
// Small 'z', not to be confused with the capital 'Z' of the two count queries.
int KSPVRXRequestSender::SendQueryStatusSnapshot(std::string_view own) {
  return Queue(KSPVRXQueryCommand(m_nLineByte, own, 'z'), __func__);
}
int KSPVRXRequestSender::SendQueryVMRecord(std::string_view own) {
  return Queue(KSPVRXQueryCommand(m_nLineByte, own, 'N'), __func__);
}
// This and the next three methods differ only in the letter they send, which is also the last
// letter of their names.
int KSPVRXRequestSender::SendStatusQueryK(std::string_view own) {
  return Queue(KSPVRXQueryCommand(m_nLineByte, own, 'K'), __func__);
}
int KSPVRXRequestSender::SendStatusQueryP(std::string_view own) {
  return Queue(KSPVRXQueryCommand(m_nLineByte, own, 'P'), __func__);
}
int KSPVRXRequestSender::SendStatusQueryU(std::string_view own) {
  return Queue(KSPVRXQueryCommand(m_nLineByte, own, 'U'), __func__);
}
int KSPVRXRequestSender::SendStatusQueryX(std::string_view own) {
  return Queue(KSPVRXQueryCommand(m_nLineByte, own, 'X'), __func__);
}

// --- Programming service -----------------------------------------------------------------------

int KSPVRXRequestSender::SendConfiraLogin(std::string_view own, std::string_view passcode) {
  return Queue(KSPVRXConfiraLoginCommand(m_nLineByte, own, passcode), __func__);
}
// The port selects what is asked for; the unnamed text has no effect. The same holds for the port
// requests that follow.
int KSPVRXRequestSender::SendConfiraStationInfo(std::string_view own, std::string_view, int port) {
  return Queue(KSPVRXConfiraStationInfoCommand(m_nLineByte, own, port), __func__);
}
// Port and page are both int, so swapping them compiles without complaint. Port goes first.
int KSPVRXRequestSender::SendConfiraKeyProgram(std::string_view own, std::string_view, int port,
                                               int page) {
  return Queue(KSPVRXConfiraKeyProgramCommand(m_nLineByte, own, port, page), __func__);
}
int KSPVRXRequestSender::SendConfiraSpeedDial(std::string_view own, std::string_view, int port) {
  return Queue(KSPVRXConfiraSpeedDialCommand(m_nLineByte, own, port), __func__);
}
int KSPVRXRequestSender::SendConfiraProgrammedMessages(std::string_view own, std::string_view,
                                                       int port) {
  return Queue(KSPVRXConfiraProgrammedMessagesCommand(m_nLineByte, own, port), __func__);
}
int KSPVRXRequestSender::SendConfiraDispatchConfGroup(std::string_view own, std::string_view,
                                                      int port) {
  return Queue(KSPVRXConfiraDispatchConfGroupCommand(m_nLineByte, own, port), __func__);
}
int KSPVRXRequestSender::SendConfiraAllExecStatus(std::string_view own, std::string_view,
                                                  int port) {
  return Queue(KSPVRXConfiraAllExecStatusCommand(m_nLineByte, own, port), __func__);
}
int KSPVRXRequestSender::SendConfiraGetExecStatus(std::string_view own, std::string_view,
                                                  int port) {
  return Queue(KSPVRXConfiraGetExecStatusCommand(m_nLineByte, own, port), __func__);
}
// The port comes last here but directly after own in the command, ahead of status. Both are int,
// so putting the arguments in this method's order would send the status as the port.
int KSPVRXRequestSender::SendConfiraSetExecStatus(std::string_view own, std::string_view,
                                                  int status, std::string_view first,
                                                  std::string_view second, int port) {
  return Queue(KSPVRXConfiraSetExecStatusCommand(m_nLineByte, own, port, status, first, second),
               __func__);
}

// --- Forwarding --------------------------------------------------------------------------------

int KSPVRXRequestSender::SendForward(std::string_view own, std::string_view destination,
                                     DWORD mode) {
  // Do-not-disturb arrives through the same mode argument but has its own command, which takes an
  // on/off flag instead of a type. It is sorted out before the table search, and the destination
  // is ignored: DND_ON passes true, DND_OFF passes false.
  if (mode == KSP_FORWARDMODE_DND_ON || mode == KSP_FORWARDMODE_DND_OFF) {
    return Queue(KSPVRXSetDNDCommand(m_nLineByte, own, mode == KSP_FORWARDMODE_DND_ON), __func__);
  }
  // The whole mode must equal a row. 0x00000010 finds the third row and sends type 18 with the
  // destination; a combined 0x00000014 matches neither the row for 0x00000004 nor the one for
  // 0x00000010. The destination is handed over for the cancel row too.
  for (const ForwardType& forward : kForwardTypes) {
    if (forward.mode == mode) {
      return Queue(KSPVRXSetForwardCommand(m_nLineByte, own, forward.type, destination), __func__);
    }
  }
  // Reached when no row matched. The mode is refused instead of being replaced by a default, so no
  // forwarding is set that the caller did not ask for.
  return Refused(__func__, kUnknownForwardMode);
}
