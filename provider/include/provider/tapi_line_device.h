#pragma once
// One TAPI line: one exchange device (station, trunk or voice-mail port) with one address. It
// holds the line's identity and handles, its calls, the pending request, the station status the
// exchange reports and the device-specific address status, answers TAPI's capability and status
// queries, opens and closes the line, and is the only sender of TAPI line and call messages.
//
// Ownership: line devices live in std::shared_ptr (the line handler's device list and index
// hold them, lookups hand out shares), so a device that a TSPI request, the event thread or a
// call dispatcher has found outlives a device table reset until that thread lets go.
//
// The request steps are virtual operations in a fixed order; later steps name each other by
// that order (the numbers in the comments below, counted from 1 with the five operations of
// the framework object first). The station and trunk classes override them.
#include <array>
#include <atomic>
#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "provider/address_status.h"
#include "provider/call_events.h"
#include "provider/call_list.h"
#include "provider/line_owner.h"
#include "provider/shared_text.h"
#include "provider/step_result.h"
#include "tapi/tspi.h"
#include "win/sync.h"

class KSPTapiLineDevice;
class KSPCallDispatcherThread;
class KSPDeviceList;

// A pending continuation: one of the line device's own steps, run with the reply code and the
// other device's number that an exchange event brings.
using KSPContinuation = KSPStepResult (KSPTapiLineDevice::*)(KSPReplyCode, std::string);

// Fixed parts of the structures this line fills.
inline constexpr DWORD KSP_DEVCAPS_FIXED_SIZE = 252;
inline constexpr DWORD KSP_ADDRESSCAPS_FIXED_SIZE = 228;
inline constexpr DWORD KSP_DEVSTATUS_FIXED_SIZE = 88;
inline constexpr DWORD KSP_GETID_SIZE = 28;
inline constexpr DWORD KSP_LINE_HANDLE_CLOSED = 0xFFFFFFFFu;

// Stored device type codes.
inline constexpr DWORD KSP_TYPE_ANALOG_STATION = 1;
inline constexpr DWORD KSP_TYPE_DIGITAL_STATION = 2;
inline constexpr DWORD KSP_TYPE_VOICE_MAIL_PORT = 3;
inline constexpr DWORD KSP_TYPE_ANALOG_TRUNK = 4;
inline constexpr DWORD KSP_TYPE_ISDN_TRUNK = 5;
inline constexpr DWORD KSP_TYPE_ISDN_STATION = 12;
inline constexpr DWORD KSP_TYPE_WIRELESS_STATION = 13;

// Forward mode that stands for forwarding by do-not-disturb.
inline constexpr DWORD KSP_FORWARDMODE_BY_DND = 0x80000002u;

// The station status and flags that the requests and the exchange events keep for a line, as
// one plain struct: a line holds it under its status lock, hands out snapshots and takes changes
// in one update (KSPTapiLineDevice::Status and UpdateStatus).
struct KSPStationStatus {
  int m_bSnapshotExtraBlock = 0;
  int m_bSnapshotRequested = 0;
  int m_bCallStatusQuery = 0;
  int m_bInService = 1;
  std::string m_strRedirectTarget;
  int m_bConsoleRegistered = 0;
  std::string m_strSavedUnholdTarget;
  std::string m_strSavedHoldTarget;
  int m_bHoldTarget = 0;
  int m_bLineCallStatusKnown = 0;
  int m_bOrbitRegistered = 0;
  int m_bEventData = 0;
  // The other party's type of the last event that found a step armed; only steps read it.
  DWORD m_dwOtherTypeCode = 0;
  DWORD m_dwAddressStates = 0;
  DWORD m_dwLineStates = 0;
  int m_bForwarding = 0;
  int m_bDND = 0;
  int m_nWaitingMessages = -1;
  DWORD m_dwForwardMode = 0;
  std::string m_strForwardDestination;
  int m_bLineCallStatusWait = 0;
  int m_bSnapshotReceived = 0;
  int m_nCallbackCount = 0;
  int m_bDevStatusRefresh = 1;
  int m_bAddressStatusRefresh = 1;
  int m_bAddressStatusRead = 0;
  int m_bDevStatusRead = 0;
  std::string m_strVacantMessage;
  struct ConfiraLogin {
    int m_bLoggedIn = 0;
    int m_nPort = -1;
    int m_nSpeedBinCount = 0;
    int m_bDispatchConfGroup = 0;
    int m_nBossPhone = 0;
    std::array<int, 4> m_bKeyModule{};
  } m_Login;
  int m_bIMRegistered = 0;
  int m_bForwardDetails = 0;
  int m_bRedirectInProgress = 0;
  int m_bIdle = 0;
  std::string m_strIdleNumber;
  std::string m_strTransferredParty;
  std::string m_strTransferHeldNumber;
  int m_bIgnoreTransferRequest = 0;
  // Left by the call events for the next one: an S-Hold that completes on the next on-hook, a
  // transfer whose on-hook is to be ignored, and the plug-status check of the call-status query.
  int m_bPendedSHold = 0;
  std::string m_strPendedSHoldNumber;
  int m_bTransferCompleted = 0;
  int m_bPlugStatus = 0;
};

class KSPTapiLineDevice : public std::enable_shared_from_this<KSPTapiLineDevice> {
 public:
  KSPTapiLineDevice(const KSPLineOwner& owner, std::string deviceNumber, int sequence,
                    int stationFlag, DWORD typeCode);
  KSPTapiLineDevice(const KSPTapiLineDevice&) = delete;
  KSPTapiLineDevice& operator=(const KSPTapiLineDevice&) = delete;

  // The framework object's operations; the destructor is the one that matters here.
  virtual ~KSPTapiLineDevice();

  virtual KSPStepResult LineMakeCall(DRV_REQUESTID requestID, HTAPICALL htCall, LPHDRVCALL lphdCall,
                                     LPCWSTR destination);
  virtual KSPStepResult MakeCallStart(std::string own, std::string digits);
  virtual KSPStepResult MakeCallContinue(KSPReplyCode reply, std::string other);

  virtual KSPStepResult LineDial(DRV_REQUESTID requestID, HDRVCALL hdCall, LPCWSTR destination);
  virtual KSPStepResult DialStart(std::string own, std::string digits);
  virtual KSPStepResult DialConsultationStart(std::string own, std::string digits);
  virtual KSPStepResult DialContinue(KSPReplyCode reply, std::string other);

  virtual KSPStepResult LineAnswer(DRV_REQUESTID requestID, HDRVCALL hdCall);
  virtual KSPStepResult AnswerStart(std::string own, std::string party);
  virtual KSPStepResult AnswerContinue(KSPReplyCode reply, std::string other);

  virtual KSPStepResult LineDrop(DRV_REQUESTID requestID, HDRVCALL hdCall);
  virtual KSPStepResult DropStart(std::string own, std::string party);
  virtual KSPStepResult DropContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult DropAlertingStart(std::string party);
  virtual KSPStepResult DropConnectedStart(std::string own);
  virtual KSPStepResult DropConferenceStart(std::string own, std::string party);
  virtual KSPStepResult DropConferenceContinue(KSPReplyCode reply, std::string other);

  virtual KSPStepResult LinePark(DRV_REQUESTID requestID, HDRVCALL hdCall, DWORD parkMode,
                                 LPCWSTR dirAddress, LPVARSTRING nonDirAddress);
  virtual KSPStepResult ParkStart(std::string own, std::string party);
  virtual KSPStepResult ParkToOrbitStart(std::string own, std::string digits);
  virtual KSPStepResult ParkContinue(KSPReplyCode reply, std::string other);

  virtual KSPStepResult LineUnpark(DRV_REQUESTID requestID, HTAPICALL htCall, LPHDRVCALL lphdCall,
                                   std::string address, int unparkKind);
  virtual KSPStepResult UnparkStart(std::string own, std::string address, int fromOrbit);
  virtual KSPStepResult UnparkContinue(KSPReplyCode reply, std::string other);

  virtual KSPStepResult LineHold(DRV_REQUESTID requestID, HDRVCALL hdCall);
  virtual KSPStepResult HoldStart(std::string own, std::string party);
  virtual KSPStepResult HoldContinue(KSPReplyCode reply, std::string other);

  virtual KSPStepResult LineUnhold(DRV_REQUESTID requestID, HDRVCALL hdCall);
  virtual KSPStepResult UnholdStart(std::string own, std::string party, int flag);
  virtual KSPStepResult UnholdContinue(KSPReplyCode reply, std::string other);

  virtual KSPStepResult LineSetupTransfer(DRV_REQUESTID requestID, HDRVCALL hdCall,
                                          HTAPICALL htConsultCall, LPHDRVCALL lphdConsultCall,
                                          const LINECALLPARAMS* callParams);
  virtual KSPStepResult SetupTransferStart(std::string own, std::string party);
  virtual KSPStepResult SetupTransferContinue(KSPReplyCode reply, std::string other);

  virtual KSPStepResult LineCompleteTransfer(DRV_REQUESTID requestID, HDRVCALL hdCall,
                                             HDRVCALL hdConsultCall, HTAPICALL htConfCall,
                                             LPHDRVCALL lphdConfCall, DWORD transferMode);
  virtual KSPStepResult CompleteTransferStart(std::string own, std::string party);
  virtual KSPStepResult CompleteTransferContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult CompleteTransferConsultStart(std::string own, std::string heldParty);
  virtual KSPStepResult CompleteTransferConsultContinue(KSPReplyCode reply, std::string other);

  virtual KSPStepResult LineBlindTransfer(DRV_REQUESTID requestID, HDRVCALL hdCall,
                                          LPCWSTR destination);
  virtual KSPStepResult BlindTransferStart(std::string own, std::string digits);
  virtual KSPStepResult SMBlindTransfer(KSPReplyCode reply, std::string other);
  virtual KSPStepResult BlindTransferHeldInternalStart(std::string own, std::string party,
                                                       std::string digits);
  virtual KSPStepResult SMBlindTransferHeldInternal(KSPReplyCode reply, std::string other);
  virtual KSPStepResult BlindTransfer2AAStart(std::string own, std::string destination);
  virtual KSPStepResult SMBlindTransfer2AA(KSPReplyCode reply, std::string other);

  virtual KSPStepResult LineSwapHold(DRV_REQUESTID requestID, HDRVCALL hdActiveCall,
                                     HDRVCALL hdHeldCall);
  virtual KSPStepResult SwapHoldStart(std::string own, std::string party);
  virtual KSPStepResult SwapHoldContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult SwapHoldRetrieveStart(std::string heldParty, std::string activeParty);
  virtual KSPStepResult SwapHoldRetrieveContinue(KSPReplyCode reply, std::string other);

  virtual KSPStepResult LineSetupConference(DRV_REQUESTID requestID, HDRVCALL hdCall,
                                            HTAPICALL htConfCall, LPHDRVCALL lphdConfCall,
                                            HTAPICALL htConsultCall, LPHDRVCALL lphdConsultCall,
                                            DWORD numParties, const LINECALLPARAMS* callParams);
  virtual KSPStepResult SetupConferenceStart(std::string own, std::string party);
  virtual KSPStepResult SetupConferenceContinue(KSPReplyCode reply, std::string other);

  virtual KSPStepResult LinePrepareAddToConference(DRV_REQUESTID requestID, HDRVCALL hdConfCall,
                                                   HTAPICALL htConsultCall,
                                                   LPHDRVCALL lphdConsultCall,
                                                   const LINECALLPARAMS* callParams);
  virtual KSPStepResult PrepareAddToConferenceStart(std::string own, std::string party);
  virtual KSPStepResult PrepareAddToConferenceContinue(KSPReplyCode reply, std::string other);

  virtual KSPStepResult LineAddToConference(DRV_REQUESTID requestID, HDRVCALL hdConfCall,
                                            HDRVCALL hdConsultCall);
  virtual KSPStepResult AddToConferenceStart(std::string own, std::string party);
  virtual KSPStepResult AddToConferenceContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult AddToConferenceConsultStart(std::string own, std::string party);
  virtual KSPStepResult AddToConferenceConsultContinue(KSPReplyCode reply, std::string other);

  virtual KSPStepResult LineRemoveFromConference(DRV_REQUESTID requestID, HDRVCALL hdCall);
  virtual KSPStepResult RemoveFromConferenceStart(std::string own, std::string party);
  virtual KSPStepResult RemoveFromConferenceContinue(KSPReplyCode reply, std::string other);

  virtual KSPStepResult LineForward(DRV_REQUESTID requestID, DWORD allAddresses, DWORD addressID,
                                    const LINEFORWARDLIST* forwardList, DWORD numRingsNoAnswer,
                                    HTAPICALL htConsultCall, LPHDRVCALL lphdConsultCall,
                                    const LINECALLPARAMS* callParams);
  virtual KSPStepResult ForwardStart(std::string own, const LINEFORWARDLIST* forwardList);

  virtual KSPStepResult LinePickup(DRV_REQUESTID requestID, DWORD addressID, HTAPICALL htCall,
                                   LPHDRVCALL lphdCall, LPCWSTR destination, LPCWSTR groupID);
  virtual KSPStepResult LinePickup(DRV_REQUESTID requestID, HDRVCALL hdCall);
  virtual KSPStepResult PickupDivertStart(std::string own, std::string digits);
  virtual KSPStepResult PickupStart(std::string own, std::string digits);
  virtual KSPStepResult GroupPickupStart(std::string own, std::string groupDigits);
  virtual KSPStepResult PickupContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult PickupDigitsStart(std::string own, std::string digits);

  // Status queries. Each entry passes the line's own number to its start.
  virtual KSPStepResult QueryForward();
  virtual KSPStepResult QueryForwardStart(std::string own);
  virtual KSPStepResult QueryForwardContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult QueryDND();
  virtual KSPStepResult QueryDNDStart(std::string own);
  virtual KSPStepResult QueryDNDContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult QueryMessageWaiting();
  virtual KSPStepResult QueryMessageWaitingStart(std::string own);
  virtual KSPStepResult QueryMessageWaitingContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult QueryCallbackList();
  virtual KSPStepResult QueryCallbackListStart(std::string own);
  virtual KSPStepResult QueryCallbackListContinue(KSPReplyCode reply, std::string other);
  // 1 without a query while one is outstanding.
  virtual KSPStepResult QueryDeviceCallStatus(int flag);
  virtual KSPStepResult QueryDeviceCallStatusStart(std::string own, int flag);
  virtual KSPStepResult QueryLineCallStatus();
  virtual KSPStepResult QueryLineCallStatusStart(std::string own, int flag);
  virtual KSPStepResult QueryStatusSnapshot();
  virtual KSPStepResult QueryStatusSnapshotStart(std::string own);
  virtual KSPStepResult QueryVMCount();
  virtual KSPStepResult QueryVMCountStart(std::string own);
  virtual KSPStepResult QueryVMRecord();
  virtual KSPStepResult QueryVMRecordStart(std::string own);
  virtual KSPStepResult QueryStatusP();
  virtual KSPStepResult QueryStatusPStart(std::string own);
  virtual KSPStepResult QueryStatusU();
  virtual KSPStepResult QueryStatusUStart(std::string own);
  virtual KSPStepResult QueryStatusK();
  virtual KSPStepResult QueryStatusKStart(std::string own);
  virtual KSPStepResult QueryStatusKContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult QueryStatusX();
  virtual KSPStepResult QueryStatusXStart(std::string own);
  virtual KSPStepResult UnregisterForIM();
  virtual KSPStepResult UnregisterForIMStart(std::string own);

  virtual KSPStepResult LineCompleteCall(DRV_REQUESTID requestID, HDRVCALL hdCall,
                                         LPDWORD lpdwCompletionID, DWORD completionMode,
                                         DWORD messageID);
  virtual KSPStepResult CompleteCallStart(std::string own, std::string party, int flag);
  virtual KSPStepResult LineUncompleteCall(DRV_REQUESTID requestID, DWORD completionID);

  virtual KSPStepResult LineRedirect(DRV_REQUESTID requestID, HDRVCALL hdCall, LPCWSTR destination);
  virtual KSPStepResult RedirectStart(std::string own, std::string party, std::string digits);
  virtual KSPStepResult RedirectContinue(KSPReplyCode reply, std::string other);

  // The device-specific features.
  virtual KSPStepResult NewTrunkCallStart(std::string own, std::string digits);
  virtual KSPStepResult NewTrunkCallContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult PageStart(std::string own, int zone);
  virtual KSPStepResult PageContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult FollowMeStart(std::string own, std::string destination);
  virtual KSPStepResult FollowMeContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult SystemHoldRetrievalStart(std::string own, std::string device);  // 124
  virtual KSPStepResult SystemHoldRetrievalContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult ClearCallbackStart(std::string own, std::string device, int flag);
  virtual KSPStepResult ClearCallbackContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult IntrudeStart(std::string own, std::string party);
  virtual KSPStepResult IntrudeContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult CampOnStart(std::string own, std::string party);
  virtual KSPStepResult CampOnContinue(KSPReplyCode reply, std::string other);
  // The held event of the exchange on the holding line; sHold 1 for an S-Hold, 0 for a T-Hold.
  // 1 handled, 2 conference hold, 3 ignored, 4 the consultation-hold special case.
  virtual KSPStepResult LineHeldEvent(std::string heldNumber, int sHold);
  virtual KSPStepResult LineDevSpecific(DRV_REQUESTID requestID, HDRVCALL hdCall, LPVOID params,
                                        DWORD size);
  virtual KSPStepResult OHVAStart(std::string own, std::string device);
  virtual KSPStepResult OHVAContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult SilentMonitorStart(std::string own, std::string device);
  virtual KSPStepResult SilentMonitorContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult MuteToggleStart(std::string own, std::string device);
  virtual KSPStepResult MuteToggleContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult ReservedContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult DisplayTextStart(std::string own, std::string device, std::string text,
                                         int length);
  virtual KSPStepResult StationLockStart(std::string own, int option, std::string passcode);
  virtual KSPStepResult StationLockContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult VacantMessageStart(std::string own, int messageNumber);
  virtual KSPStepResult DirectedParkStart(std::string own, std::string digits, std::string party);
  virtual KSPStepResult DirectedParkContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult TransferToNumberStart(std::string own, std::string digits,
                                              std::string party);
  virtual KSPStepResult TransferToNumberContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult ConfiraLoginStart(std::string own, std::string passcode);
  virtual KSPStepResult ConfiraStationInfoStart(std::string own, std::string device, int port);
  virtual KSPStepResult ConfiraKeyProgramStart(std::string own, std::string device, int port,
                                               int page);
  virtual KSPStepResult ConfiraSpeedDialStart(std::string own, std::string device, int port);
  virtual KSPStepResult ConfiraMessagesStart(std::string own, std::string device, int port);
  virtual KSPStepResult ConfiraDispatchGroupsStart(std::string own, std::string device, int port);
  virtual KSPStepResult ConfiraAllExecStatusStart(std::string own, std::string device, int port);
  virtual KSPStepResult ConfiraSetExecStatusStart(std::string own, std::string device, int status,
                                                  std::string first, std::string second, int port);
  virtual KSPStepResult ConfiraGetExecStatusStart(std::string own, std::string device, int port);
  virtual KSPStepResult GroupInfoStart(std::string own, std::string device);
  virtual KSPStepResult GroupListStart(std::string own, std::string device);
  virtual KSPStepResult SpecificGroupStart(std::string own, std::string group);
  virtual KSPStepResult SpeedDialTableStart(std::string own, std::string device);
  virtual KSPStepResult DIDTableStart(std::string own, std::string device);
  virtual KSPStepResult CLITableStart(std::string own, std::string device);
  virtual KSPStepResult RemainedVMCountStart(std::string own, std::string device);
  virtual KSPStepResult VMConnectStart(std::string own, std::string device);
  virtual KSPStepResult VMAutoAnswerStart(std::string own, std::string device, int option);
  virtual KSPStepResult VMCheckStart(std::string own, std::string device);
  virtual KSPStepResult VMRecordStart(std::string own, std::string device, int option);
  virtual KSPStepResult TransferToVMRecordStart(std::string own, std::string device);
  virtual KSPStepResult DayNightStart(std::string own, std::string device, int option);
  virtual KSPStepResult InstantMessageStart(std::string own, std::string target, int option,
                                            std::string text, int length);
  virtual KSPStepResult IMRegisterStart(std::string own, std::string device);
  virtual KSPStepResult LineCallStatusStart(std::string own, int option);
  virtual KSPStepResult OrbitQueryStart(std::string own);
  virtual KSPStepResult OrbitQueryContinue(KSPReplyCode reply, std::string other);
  virtual KSPStepResult RegisterSelfLineStart(std::string own, int option);
  virtual KSPStepResult ForwardSetStart(std::string own, int option, int kind,
                                        std::string destination);

  // Identity.
  // Copies: the number and name change when the exchange renumbers the device.
  std::string GetDeviceNumber() const { return m_strDeviceNumber.Get(); }
  std::string GetLineName() const { return m_strLineName.Get(); }
  DWORD GetPermanentLineID() const { return m_dwPermanentLineID; }
  DWORD GetDeviceID() const { return m_dwDeviceID; }
  void SetDeviceID(DWORD deviceID);
  DWORD GetTypeCode() const { return m_dwTypeCode; }
  bool IsStation() const { return m_bStation != 0; }
  bool IsLineOpen() const { return m_bLineOpen != 0; }
  HDRVLINE GetDriverLineHandle() const { return m_hdLine; }
  HTAPILINE GetTapiLineHandle() const { return m_htLine; }

  // Pending request.
  bool HasPendingOperation() const { return m_dwRequestID != 0; }
  DRV_REQUESTID GetRequestID() const { return m_dwRequestID; }
  void SetRequestID(DRV_REQUESTID requestID) { m_dwRequestID = requestID; }
  // Forgets the pending request; the continuation is left as it is.
  void ClearPendingOperation() { m_dwRequestID = 0; }
  // Forgets the pending request and answers its ID (0 when none was pending), so that of two
  // threads failing it only one reports the completion.
  DRV_REQUESTID TakeRequestID() { return m_dwRequestID.exchange(0); }
  // Stores requestID when no request is pending: the check and the store are one step, so two
  // requests can never both take the line.
  bool ClaimRequest(DRV_REQUESTID requestID) {
    DRV_REQUESTID none = 0;
    return m_dwRequestID.compare_exchange_strong(none, requestID);
  }
  // Forgets the pending request only while it is requestID; false when another thread has
  // completed or cleared it first.
  bool ReleaseRequest(DRV_REQUESTID requestID) {
    return m_dwRequestID.compare_exchange_strong(requestID, 0);
  }
  // The cancel letter of lineDevSpecific: the request pending on the line (unless it is the
  // cancel request itself) fails and its continuation is disarmed.
  void CancelPendingRequest(DRV_REQUESTID cancelRequestID);
  bool HasContinuation() const;
  // Arms continuation for the request pending now, which is the only one it may complete; it is
  // disarmed when that request ends, so it never runs for a request that is over.
  void SetContinuation(KSPContinuation continuation);
  // Arms continuation to follow the call's events after its request has been completed at
  // once; it completes nothing.
  void SetFollowOnContinuation(KSPContinuation continuation);
  void DropContinuation();
  // KSP_STEP_NO_PENDING without a continuation, or when the request it was armed for is over (it
  // is dropped unrun); otherwise the continuation's result (dropped unless it answers
  // KSP_STEP_KEEP_WAITING). servedRequestID, when given, receives the request the continuation
  // was armed for (0 for a follow-on continuation).
  KSPStepResult RunPendingStep(KSPReplyCode reply, std::string other,
                               DRV_REQUESTID* servedRequestID = nullptr);
  // Whether a continuation or a status query's continuation is armed, read without a lock: an
  // event that finds none has nothing for RunPendingStep.
  bool HasArmedStep() const { return m_bStepArmed.load(std::memory_order_acquire); }
  // A status query's continuation waits beside the request's, so that a status read never takes
  // the pending request's continuation away. Replies reach it first; one it takes (it disarms
  // itself) goes no further.
  void SetQueryContinuation(KSPContinuation continuation);

  // Call bookkeeping.
  KSPTapiCallPtr FindCall(HDRVCALL hdCall) const;
  KSPTapiCallPtr FindCallByState(DWORD state) const;
  KSPTapiCallPtr FindCallByNumber(const std::string& number) const;
  void AddCall(KSPTapiCallPtr call);
  int RemoveCall(const KSPTapiCallPtr& call);
  void RemoveAllCalls();
  void RemoveAllDisconnectedCalls();
  bool HasConnectedCall() const;
  int CountHeldPendingTransferCalls() const;
  int CountConferencedCalls() const;
  int GetCallCount() const { return m_Calls.GetCount(); }
  std::vector<HDRVCALL> GetCallHandles() const;
  // The list that maps this device by its keys, told of every change to them (null: none).
  void SetDeviceList(KSPDeviceList* list) { m_pDeviceList = list; }
  const KSPCallList& Calls() const { return m_Calls; }
  void IdleOfferingCallTo(const std::string& number);
  // Every RINGBACK or UNKNOWN call goes IDLE (and, while the line is closed, away); their other
  // parties are appended to numbers. Answers how many.
  int IdleRingbackCalls(std::vector<std::string>& numbers);
  // Only 0-9, '*' and '#' are kept.
  static std::string FilterDigits(const std::string& text);

  // Call events of the exchange, run by the line handler on the event handler thread. Each finds
  // the call an event is about (by its other party or its state), reports every change as
  // LINE_CALLSTATE plus one LINE_CALLINFO with the fields it changed, and leaves calls it cannot
  // match alone. Arrival and connection:
  int LineInitiatedEvent(DWORD dialToneMode);
  int LineRingbackEvent(const KSPDelivery& delivery);
  int LineOfferingEvent(const KSPDelivery& delivery);
  int UpdateOfferingCallerInfo(const std::string& other);
  int LineNetworkReachedEvent(const std::string& trunk, const std::string& digits, int groupReason,
                              const std::string& trunkGroup, DWORD trunkLineType);
  // direction 1: this line called the other party; origin 1: the other party is a trunk.
  int LineConnectedEvent(const std::string& other, DWORD mode, int direction, int origin,
                         int bargeIn);
  int LineConnectedEventAtECTCase(const std::string& other, DWORD mode, int direction, int origin,
                                  int bargeIn);
  int LineDNISEvent(const std::string& dnis, const std::string& trunk, const std::string& callerID);
  int LineDTMFEvent(int option);
  int LineCallbackEvent(const std::string& other, int external);
  int LinePageParkedEvent(const std::string& other, char pageZone);
  int LineDeletedEvent();
  // The exchange gave this device newNumber: number, name and the list's keys follow.
  int LineNumberChangedEvent(const std::string& newNumber);
  // Release, hold, transfer and conference:
  // 0 taken care of or ignored, 1 normal, 2 the conference master left (members filled),
  // 3 not matched, 6 a lone RINGBACK call was removed (its party in outNumber).
  int LineDropEvent(const std::string& other, KSPMemberList& members, DWORD& conferenceState,
                    std::string& outNumber);
  int LineDisconnectedEvent(const std::string& other, int stationFlag);
  // The failure form (a failed event with reason 2).
  int LineBusyEvent(int reason, const std::string& device, const std::string& other);
  // The busy form.
  int LineBusyEvent(const std::string& busyParty, const std::string& forwarding, int forwardType,
                    const std::string& calledDigits, const std::string& calledName, int external,
                    int busyReason);
  int LineFailedEvent(int reason, const std::string& device);
  // 2 when the conference master came back (members filled), else 0.
  int LineRetrievedEvent(const std::string& retrieved, KSPMemberList& members,
                         DWORD& conferenceState);
  // 1, 4 a group transfer, 5 no call of the transfer yet.
  int LineTransferredEvent(KSPTransferLegs& legs, const std::string& held,
                           const std::string& activeDestination, const std::string& ani,
                           const std::string& dnis);
  int LineDivertedEvent(const std::string& target, const std::string& expected,
                        KSPTakenCall& taken);
  // The members' numbers; answers how many.
  int LineConferencedEvent(std::vector<std::string>& members);
  int LineSystemHoldRetrievalEvent(const std::string& held, const std::string& controlling,
                                   const KSPTapiCallPtr& source);
  // Bookkeeping on the other lines an event concerns:
  void UpdateTransferredCallForCallingParty(const std::string& oldDestination,
                                            const std::string& redirection,
                                            const std::string& newDestination, DWORD state,
                                            int external, DWORD origin);
  void CreateTransferredCall(const std::string& oldDestination, const std::string& redirection,
                             const std::string& newDestination, DWORD state);
  void UpdateTransferredCallForTransferredParty(const std::string& oldDestination,
                                                const std::string& newDestination,
                                                const std::string& callerID,
                                                const std::string& callerName, int external,
                                                DWORD origin, const std::vector<BYTE>& callData);
  int GetTransfer2GrpInfo(KSPGroupMember& member);
  void IdlePendingTransferCall();
  int UpdateCallInfo(DWORD state, const std::string& device, const std::string& ani,
                     const std::string& dnis, const std::string& via);
  // 0, 1 or 2 numbers given back.
  int UpdateTransferRecallAtCallingParty(const std::string& alerting, const std::string& aniName,
                                         std::vector<std::string>& numbers);
  int UpdateRecall2OperatorOnTrunk(const std::string& alerting, std::vector<std::string>& numbers);
  void UpdateCallingPartyStatus(const std::string& diverting, const std::string& newDestination,
                                DWORD reason);
  std::string GetRingbackParty() const;
  void UpdatePickedupCallStatus(const std::string& calling, const std::string& diverting,
                                const KSPTakenCall& taken, int external);
  void UpdateDivertedCallStatus(const std::string& calling, const std::string& diverting,
                                const std::string& callerID, const std::string& callerName);
  void UpdateCallingPartyAtGroupBusy(const KSPDelivery& delivery);
  std::string IdleActiveHeldCall();
  int HasAlreadyActiveConnectModeCall(const std::string& party) const;
  void CheckPendedHeldCall();
  void MakeIdle(const std::string& party);
  // The call with party was taken from here elsewhere; a paging call for it ends with it.
  void MakeIdleAsRetrieved(const std::string& party);
  // The call with party is taken out of its page park: the paging call for it ends.
  void EndPageFor(const std::string& party);
  void UpdateConnectedParty(const std::string& party);
  void MakeConferenceMaster(const std::string& departedMaster, KSPMemberList& members);
  void UpdateTrunkLine(const std::string& station, const std::string& digits, int noConnect);
  void ResetUnholdDialTone(const std::string& unholdTarget);
  // The controlling station.
  std::string UpdateSystemHeldCall(const std::string& retrieving);
  int UpdatePagePark(const std::string& controlling);
  // The parked call's copy (null when this line has no call with the parked party).
  KSPTapiCallPtr TakeParkedCall(const std::string& parkTarget, const std::string& parked);
  int ReceiveParkedCall(const std::string& parking, const std::string& parked,
                        const KSPTapiCallPtr& copy);
  int UpdateDirectedParked(const std::string& parking, const std::string& parkTarget);
  void SetCallReason(const KSPTapiCallPtr& call, DWORD reason);
  int IsPageParkActive() const;
  void MakeAllCallsIDLE();
  int CountRingbackCalls() const;
  int CountConnectedCalls() const;
  // 1 when every call is RINGBACK or IDLE.
  int HasOnlyRingbackCalls() const;
  void IdleDialToneCall();

  // Call helpers of the events: a new call added (and announced with LINE_NEWCALL when the line
  // is open), a call set IDLE (and removed while the line is closed), the first call that is in
  // one of the states, in the order given.
  KSPTapiCallPtr MakeNewCall(bool announce = true);
  void IdleCall(const KSPTapiCallPtr& call);
  KSPTapiCallPtr FindFirstCallByStates(std::initializer_list<DWORD> states) const;
  // LINE_NEWCALL again every interval until TAPI has written its handle, a bounded number of
  // times and only while the line is open.
  bool AnnounceCall(const KSPTapiCallPtr& call, DWORD intervalMs);

  // Messages to TAPI; none is sent while the line is closed.
  void SendNSetCallState(const KSPTapiCallPtr& call, DWORD state, DWORD mode);
  void SendCallInfoChangedMsg(const KSPTapiCallPtr& call, DWORD changedFields);
  void SendAddressStateMsg(DWORD state);
  void SendLineDevStateMsg(DWORD state, DWORD_PTR param2, DWORD_PTR param3);
  // LINE_NEWCALL: TAPI writes its htCall into the call before this returns.
  void SendNewCallMsg(const KSPTapiCallPtr& call);
  // Removes every call, frees the data block and sends LINE_CLOSE.
  void SendLineClose();
  // LINE_CALLSTATE with the call's present state and mode, for a call TAPI has just learnt of.
  void SendCallStateMsg(const KSPTapiCallPtr& call);

  // TSPI queries and settings.
  LONG LineGetDevCaps(LINEDEVCAPS* caps);
  LONG LineGetAddressCaps(DWORD addressID, LINEADDRESSCAPS* caps);
  LONG LineGetDevStatus(LINEDEVSTATUS* status);
  LONG LineGetAddressStatus(DWORD addressID, LINEADDRESSSTATUS* status);
  LONG LineGetCallInfo(HDRVCALL hdCall, LINECALLINFO* info);
  LONG LineGetCallStatus(HDRVCALL hdCall, LINECALLSTATUS* status);
  LONG LineGetID(DWORD addressID, HDRVCALL hdCall, DWORD select, VARSTRING* deviceID,
                 LPCWSTR deviceClass);
  LONG LineGetDevConfig(DWORD deviceID, VARSTRING* config, LPCWSTR deviceClass);
  LONG GetExtensionID(LINEEXTENSIONID* extensionID);
  LONG LineGetIcon();
  LONG LineGetNumAddressIDs(LPDWORD numAddressIDs);
  LONG LineGetAddressID(LPDWORD addressID, DWORD addressMode, LPCWSTR address, DWORD size);
  LONG LineGetCallAddressID(LPDWORD addressID);
  LONG LineSetStatusMessages(DWORD lineStates, DWORD addressStates);
  LONG LineSetDefaultMediaDetection(DWORD mediaModes);
  LONG LineConditionalMediaDetection(DWORD mediaModes, const LINECALLPARAMS* callParams);
  LONG LineSetMediaMode(HDRVCALL hdCall, DWORD mediaMode);
  LONG LineSetAppSpecific(HDRVCALL hdCall, DWORD appSpecific);
  LONG LineSetCallData(DRV_REQUESTID requestID, HDRVCALL hdCall, LPVOID data, DWORD size);
  LONG LineSetCallParams(DRV_REQUESTID requestID, HDRVCALL hdCall, DWORD bearerMode);
  LONG LineOpen(HTAPILINE htLine, LPHDRVLINE lphdLine, LINEEVENT eventProc);
  // TAPI lets go of a call: it leaves the call list.
  LONG LineCloseCall(HDRVCALL hdCall);
  // Sends the digits (at most 60) on the line's connected call; 0 when they went out.
  LONG LineGenerateDigits(HDRVCALL hdCall, DWORD digitMode, LPCWSTR digits, DWORD duration);
  LONG LineClose();

  // Address status header access (the lock guards the header, the data block and the callback
  // numbers).
  BYTE GetStationLockState() const;
  void SetStationLockState(BYTE state);

  // Data blocks for the address status read (address_status.cpp). Sets the event data flag. A
  // block waits for the next complete read; one that arrives while another waits queues behind
  // it, except the answer to the pending request, which goes first.
  void PutAddressData(KSPAddressData data, bool requested);
  bool HasAddressData() const;
  // A change the exchange reported by itself: LINE_ADDRESSSTATE with addressStates (none when 0)
  // and one LINE_LINEDEVSTATE per bit of devStates. While a status read of the line runs they
  // are held back and sent when it ends.
  void NotifyStatusChange(DWORD addressStates, DWORD devStates);

  // The station status and flags: one snapshot, or one change under the status lock (change is
  // called with the status and what it answers is answered).
  KSPStationStatus Status() const {
    std::lock_guard guard(m_StatusLock);
    return m_Status;
  }
  // One field, without a copy of the rest.
  template <class T>
  T StatusOf(T KSPStationStatus::*field) const {
    std::lock_guard guard(m_StatusLock);
    return m_Status.*field;
  }
  template <class Change>
  auto UpdateStatus(Change&& change) {
    std::lock_guard guard(m_StatusLock);
    const PendedHoldKeeper keeper{*this};
    return change(m_Status);
  }
  // m_bPendedSHold without the lock: every connected event asks it.
  bool HasPendedHold() const { return m_bPendedHoldSet.load(std::memory_order_relaxed); }

  win::Event m_EventQuery{true, false};
  win::Event m_EventSnapshot{true, false};
  win::Event m_EventLineCallStatus{true, false};
  // Guards the header, the data block, the blocks waiting behind it and the callback numbers.
  mutable std::mutex m_AddressStatusLock;
  std::array<BYTE, KSP_ADDRESS_STATUS_SIZE> m_AddressStatus{};
  std::vector<BYTE> m_DataBlock;
  // Blocks waiting behind the one in the header, and notifications held back by a read.
  std::deque<KSPAddressData> m_PendingData;
  bool m_bCurrentRequested = false;
  DWORD m_dwHeldAddressStates = 0;
  DWORD m_dwHeldLineStates = 0;
  std::vector<std::string> m_CallbackNumbers;
  win::Event m_EventCallStatus{true, false};

 protected:
  const KSPLineOwner& Owner() const { return m_Owner; }

 private:
  // A request's refusal: traced with the method and the reason, and code answered.
  LONG Refuse(const char* method, const char* reason, LONG code) const;
  // A call that a request creates for TAPI: htCall stored, hdCall given back, added to the line.
  KSPTapiCallPtr NewRequestCall(HTAPICALL htCall, LPHDRVCALL lphdCall, std::string party,
                                DWORD state);
  // A start step's result for a request that created calls: a refusal removes them again.
  KSPStepResult StartForNewCalls(KSPStepResult result, std::initializer_list<KSPTapiCallPtr> calls);
  // The event trampoline: every line message goes through here, and only while the line is
  // open.
  void LineEvent(HTAPICALL htCall, DWORD message, DWORD_PTR param1, DWORD_PTR param2,
                 DWORD_PTR param3);
  // Waits up to milliseconds for event after query has run, when the query went out.
  // True when the status query's continuation took the reply.
  bool RunQueryStep(KSPReplyCode reply, const std::string& other);
  void RunQueryAndWait(KSPStepResult (KSPTapiLineDevice::*query)(), win::Event& event,
                       DWORD milliseconds);
  void RefreshDevStatus();
  LONG ReadAddressStatus(LINEADDRESSSTATUS* status);
  void FillAddressCounts(LINEADDRESSSTATUS* status) const;
  void RefreshAddressStatus();
  // False when the caller's structure has no room for them.
  bool AddForwardEntries(LINEADDRESSSTATUS* status);
  // Header and block of data; the caller holds m_AddressStatusLock.
  void TakeAddressData(KSPAddressData data);
  // Clears the read flag; when no read runs any more, sends what was held back.
  void EndStatusRead(int KSPStationStatus::*readFlag);
  void SendHeldOrNewStates(DWORD addressStates, DWORD devStates);
  void ResetAddressStatusForClose();
  const char* TypeBracketText() const;
  // The two connected handlers; ectCase only updates a reused offering call's information and
  // keeps the mode of every reused call.
  int ConnectCall(const std::string& other, DWORD mode, int direction, int origin, int bargeIn,
                  bool ectCase);
  bool IsContinuationArmed(KSPContinuation continuation) const;
  // Sets m_bStepArmed from the continuations; the caller holds m_continuationLock.
  void NoteArmedSteps();
  // A recall: the recalled call rings the alerting party again, its old party given back; the
  // call behind it in the list goes too when it is in one of nextStates. 1 or 2 numbers.
  int RecallLeg(const KSPTapiCallPtr& recalled, const std::string& alerting,
                std::vector<std::string>& numbers, DWORD nextStates);
  // call (or a new one) rings the alerting party.
  void RingAgain(KSPTapiCallPtr call, const std::string& alerting);
  // LineDropEvent's steps (call_release.cpp); a step that ends the event answers its result.
  struct DropEvent;
  void DropIdleFlagged(DropEvent& drop, const KSPTapiCallPtr& call, const char* caseText);
  std::optional<int> DropInConference(DropEvent& drop, const KSPTapiCallPtr& conference);
  std::optional<int> DropNormal(DropEvent& drop);
  // The station hung up on its own.
  void DropOwnHangUp(DropEvent& drop);
  // Older switches leave calls behind: up to the count still left, they go by state.
  void CollectGarbageCalls(DropEvent& drop);

  const KSPLineOwner& m_Owner;
  mutable std::mutex m_StatusLock;
  KSPStationStatus m_Status;
  // Whether m_Status.m_bPendedSHold is set: written under m_StatusLock after every change, read
  // without it.
  std::atomic<bool> m_bPendedHoldSet{false};
  struct PendedHoldKeeper {
    KSPTapiLineDevice& line;
    ~PendedHoldKeeper() {
      line.m_bPendedHoldSet.store(line.m_Status.m_bPendedSHold != 0, std::memory_order_relaxed);
    }
  };
  KSPSharedText m_strDeviceNumber;
  KSPSharedText m_strLineName;
  const DWORD m_dwPermanentLineID;
  std::atomic<LINEEVENT> m_lpfnEventProc{nullptr};
  std::atomic<HTAPILINE> m_htLine{KSP_LINE_HANDLE_CLOSED};
  std::atomic<HDRVLINE> m_hdLine{KSP_LINE_HANDLE_CLOSED};
  KSPCallList m_Calls;
  std::atomic<DWORD> m_dwDeviceID;
  std::atomic<KSPDeviceList*> m_pDeviceList{nullptr};
  const DWORD m_dwAddressID = 0;
  std::atomic<DRV_REQUESTID> m_dwRequestID{0};
  mutable std::mutex m_continuationLock;
  KSPContinuation m_pContinuation = nullptr;
  KSPContinuation m_pQueryContinuation = nullptr;
  // Either continuation set: written under m_continuationLock, read without it, so that an event
  // that finds no step waiting takes no lock.
  std::atomic<bool> m_bStepArmed{false};
  DRV_REQUESTID m_dwContinuationRequestID = 0;
  std::atomic<int> m_bLineOpen{0};
  const int m_bStation;
  const DWORD m_dwTypeCode;
  // Announces the calls the line holds when it is opened; stopped and joined before the line
  // goes or opens again.
  std::unique_ptr<KSPCallDispatcherThread> m_pCallDispatcher;
};

using KSPTapiLineDevicePtr = std::shared_ptr<KSPTapiLineDevice>;
