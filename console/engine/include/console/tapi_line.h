#pragma once
// Console's TAPI session: the lines of KESTREL with their records, the call table, the call
// indexes and the options the call handling reads. TAPI events arrive through the hidden-window
// option: the GUI thread's event loop watches GetEventDescriptor and calls DispatchEvents, which
// runs LineCallback for each queued event on that thread. Nothing here takes a lock.
#include <array>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/console_ui.h"
#include "console/line_lists.h"
#include "console/string_ids.h"
#include "console/views.h"
#include "tapi/tapi.h"

class CAddressStatus;
class CBLFDevices;
class CBLFGroups;
class CCallInfoRecord;
class CSpeedDialList;
struct CBLFContext;

// Lamp states of a line beside the merged call states.
inline constexpr DWORD LINE_LAMP_OUT_OF_SERVICE = 0x1000000;  // open failed or out of service
inline constexpr DWORD LINE_LAMP_CLOSED = 0x2000000;
// A connected call whose far end holds it.
inline constexpr DWORD CALLSTATE_CONNECTED_HELD = 0x1000100;

inline constexpr int KTR_MAX_CALLS = 2000;
inline constexpr int KTR_ORBIT_SLOTS = 10;
// WMUSER_ORBIT_PARK's slot when every orbit is free (its mode 2 then is no slot's mode).
inline constexpr WPARAM KTR_ORBIT_ALL_FREE = 0xFFFF;
inline constexpr int KTR_MSG_WAITING = 6;
inline constexpr int KTR_CALLBACKS = 30;
// The call index views pass for the operator's connected call.
inline constexpr int KTR_INDEX_CONNECTED = -200;
// ... and for the call on hold pending transfer.
inline constexpr int KTR_INDEX_HELD_XFER = -201;
// The program's own result of a reply wait that timed out.
inline constexpr LONG KTR_REPLY_TIMEOUT = static_cast<LONG>(0x8FFF0000u);
inline constexpr DWORD KTR_NO_HOLD_TARGET = 0x0FFFFFFF;
// A call parked in an orbit waits for 0x10000000 plus the orbit number.
inline constexpr DWORD KTR_ORBIT_HOLD_TARGET = 0x10000000;

// Results of Initialize that are also the ids of the texts describing them.

inline constexpr const char* KESTREL_PROVIDER_INFO = "Korvane VRX Service Provider";
inline constexpr DWORD KTR_API_VERSION = 0x20000;
inline constexpr DWORD KTR_EXT_VERSION = 0x10001;
inline constexpr DWORD KTR_FIRST_DEVCAPS_SIZE = 1276;
inline constexpr DWORD KTR_FIRST_ADDRESSCAPS_SIZE = 1252;
inline constexpr DWORD KTR_LINE_STATES =
    0x1C00F0;  // MSGWAITON/OFF, IN/OUTOFSERVICE, REINIT, LOCK, CAPSCHANGE
inline constexpr DWORD KTR_ADDRESS_STATES = 0x143;        // OTHER, DEVSPECIFIC, FORWARD, CAPSCHANGE
inline constexpr DWORD KTR_TRUNK_ADDRESS_STATES = 0x101;  // OTHER, CAPSCHANGE

// What a line's forward entries come to: do-not-disturb, the forward type (0 none, 1 to 7) and
// the destination of types 1 to 6.
struct FORWARDRECORD {
  DWORD bDND = 0;
  BYTE type = 0;
  std::string strDest;
};

struct ORBITSLOT {
  std::string strFirst;   // up to 4 characters
  std::string strSecond;  // up to 20
  std::string strThird;   // up to 20
  BYTE mode = 0;          // 0 free (the connected call can be parked there), 1 occupied
};

// One per TAPI line device; its index is the device id.
struct LINERECORD {
  HLINE hLine = 0;  // 0 while not open
  DWORD bGroupMember = 0;
  BYTE devType = 0;  // 1, 2, 12 and 13 are stations
  BYTE dtdsKey = 0;
  DWORD dwLampState = LINECALLSTATE_IDLE;
  DWORD dwForwardState = 0;
  DWORD bLocked = 0;
  DWORD dwVoiceMailCount = 0;
  BYTE forwardType = 0;
  BYTE vacantMsgNumber = 0;
  DWORD bNamedFromTable = 0;
  std::string strAddress;
  std::string strForwardDest;
  std::string strVacantMsg;
  std::string strLineName;
  std::string strNote;
  std::unique_ptr<CLineCallList> pCallList;
  std::unique_ptr<CPendingXferQueue> pXferQueue;
};

// One entry of the call table; its index is the call index.
struct CALLENTRY {
  HCALL hCall = 0;  // 0 free, 1 deallocated and waiting to be freed
  DWORD dwState = 0;
  std::string strNumber;
  std::string strName;
  std::string strReason;
  std::string strNote;
  std::string strRedirect;
  DWORD bAnswered = 0;
  std::time_t tmStart = 0;
  std::time_t tmEnd = 0;
  DWORD dwPrevState = 0;
  int nTrunk = -1;
  DWORD nOrigin = 0;
  std::string strDialledDID;
  std::string strDIDTel;
  std::string strDIDName;
  DWORD bFreed = 0;
  std::string strXferTarget;
  BYTE viewKind = 0;  // 0 none, 1 incoming, 2 active, 3 held
  BYTE bUrgent = 0;
  std::time_t tmStateStart = 0;
  std::time_t tsOffering = 0;
  std::time_t tsHeld = 0;
  DWORD dwHoldTarget = KTR_NO_HOLD_TARGET;
  CCallInfoRecord* pCallInfo = nullptr;
  BYTE bNew = 0;
};

// A variable-size TAPI structure read by the growth rule: dwTotalSize is always the block's size.
class CTapiBuffer {
 public:
  explicit CTapiBuffer(DWORD size) { Resize(size); }
  // False when the block cannot be had; the old one then stays.
  bool Resize(DWORD size);
  template <class T>
  T* As() {
    return reinterpret_cast<T*>(m_block.data());
  }
  DWORD Size() const { return static_cast<DWORD>(m_block.size()); }
  // The text at offset/size inside the part the service filled, up to its first zero; empty
  // when the pair points outside it.
  std::string Text(DWORD offset, DWORD size) const;
  // The first byte at offset, when it lies inside the filled part.
  bool Byte(DWORD offset, DWORD size, BYTE* out) const;

 private:
  DWORD UsedSize() const;
  std::vector<BYTE> m_block;
};

class CTAPILine {
 public:
  CTAPILine(IConsoleDocument* pDoc, IConsoleUi& ui);
  virtual ~CTAPILine();
  CTAPILine(const CTAPILine&) = delete;
  CTAPILine& operator=(const CTAPILine&) = delete;

  // 0, -2 (no line device), IDS_TAPI_REINIT or IDS_TAPI_INIT_FAILED.
  int Initialize();
  // 0 when the lines are open (also without an operator line), -1 without a TAPI instance or
  // line device, -2 when no line of KESTREL is open or none is a station.
  int OpenLines(std::string* operatorTel);
  int ShutDown(int flag);

  static void LineCallback(DWORD hDevice, DWORD dwMessage, DWORD_PTR dwInstance, DWORD_PTR dwParam1,
                           DWORD_PTR dwParam2, DWORD_PTR dwParam3);
  void HandleLineClose(HLINE hLine);

  // The hidden window's side: readable while events wait; DispatchEvents delivers them all,
  // then reads what the batch left to ask (ReadPendingOrigins). -1 and LINEERR_INVALAPPHANDLE
  // without a TAPI instance.
  int GetEventDescriptor() const;
  LONG DispatchEvents();
  // The origins of the calls monitored lines saw first in the last batch of events, one
  // lineGetCallInfo a call still listed; a lamp whose connected origin changed is redrawn.
  void ReadPendingOrigins();

  // Traces "<function> returned <LINEERR_ name>", "Unknown Error" for a code without one.
  static void ReportLineError(const char* function, LONG result);

  // The growth rule: 0, or -1 with the failure logged.
  int GetDevCaps(DWORD deviceId, CTapiBuffer& caps);
  int GetAddressCaps(DWORD deviceId, CTapiBuffer& caps, DWORD addressId);
  static bool ResizeTapiStruct(CTapiBuffer& buffer, DWORD size, const char* label);

  int ReadOperatorTel(std::string* tel);
  LONG SaveOperatorTel(int line);
  static void ResetLineRecord(LINERECORD& record, BOOL keepIdentity);

  int FindLineByHandle(HLINE hLine) const;
  BOOL IsValidLine(int line) const {
    return m_nFirstLine >= 0 && line >= m_nFirstLine && line < static_cast<int>(m_nLineEnd);
  }
  int GetFirstLineIndex() const { return m_nFirstLine; }
  int GetLineEnd() const { return static_cast<int>(m_nLineEnd); }
  int GetOperatorLineIndex() const { return m_nOperatorLine; }
  int GetConnectedCallIndex() const { return CurrentFlag; }

  // The call table (call_table.cpp). No operation here waits for a LINE_REPLY.
  int FindCallByHandle(HCALL hCall) const;
  // A free entry, reset and stamped with the current time; -1 when all are in use.
  int AllocCallSlot();
  // Writes the call-log row of a call in use and frees its entry.
  void FreeCallSlot(int index);
  void DeallocateCall(int index, DWORD endingState);
  void ClearCallTable();
  // 0 freed, -1 no connected call, -2 the connected call is not idle.
  int ReleaseIdleCurrentCall();
  void UpdateConnectedCall(int changedIndex);
  void RemoveCallFromView(int index);
  // View kind 1 incoming, 2 active, 3 held.
  void ShowCallInView(int index, int viewKind, BOOL focus);
  LONG RefreshConferenceCalls(HCALL hConfCall, DWORD state);
  int FindLineByTel(const std::string& tel) const;
  BOOL CheckNumberNotInCall(const std::string& number);
  // The call's LINECALLSTATE, -1 when it cannot be read.
  LONG GetCallState(HCALL hCall);
  // 0, or -102 with *state 1 when the status cannot be read.
  LONG P_GetCallStatus(HCALL hCall, DWORD* state, int line);
  void GetAllNewCalls(int line);
  // FALSE when the call no longer matches its view and was cleared.
  BOOL ClearGarbageCall(int index, UINT viewId);
  int GetCallCount(int line, DWORD stateMask) const;
  int GetCallCountOfNonActive(int line) const;
  BOOL IsRecalledCall();

  // Call states (call_state.cpp), on the GUI thread. eventLine is the line the event names
  // (its callback instance), -1 when it names none: a state of a monitored line then needs no
  // question to tapisrv, only its call's origin, asked once after the batch.
  void HandleCallState(HCALL hCall, DWORD dwCallState, DWORD dwCallStateMode, int eventLine = -1);
  void HandleCallInfo(HCALL hCall, DWORD dwCallInfoState, int eventLine = -1);
  // The open line the event named when it is a monitored one (neither the operator's nor the
  // blocked-calls line), else -1.
  int MonitoredEventLine(int eventLine) const;
  // The call's line device id, -100 when its information cannot be read. With origin it only
  // classifies the call; without, it fills the call's entry (operator line only).
  int GetCallInfo(HCALL hCall, DWORD* origin);
  void HandleOperatorCallState(HCALL hCall, DWORD dwCallState, DWORD dwCallStateMode);
  std::string TranslateCallerNumber(const std::string& number, DWORD origin);
  static void NormalizeNumber(std::string& number, const std::string& areaCode);
  // 0 found, -1 not found, or lineGetCountry's error.
  LONG FindCountryCode(const std::string& number, std::string* code);
  // The transfer queue of a line that became free; paced by a timer, never by sleeping.
  void ServeTransferQueue(int line);
  // Runs the blind transfers whose pause is over; the frame's timer calls it.
  void OnTransferTimer();
  // Milliseconds until the next paced transfer may run; 0 when none waits.
  DWORD PendingTransferDelay() const;
  // The device-specific channel and the reply wait (dev_specific.cpp). A LINE_REPLY is kept
  // only for a request that is being waited on; the frame's reply timer (request id 0 with
  // KTR_REPLY_TIMEOUT) ends the innermost wait.
  void HandleLineReply(LONG requestId, LONG result);
  // True while a reply wait runs its nested dispatch loop.
  bool IsWaitingForReply() const { return !m_waiting.empty(); }

  // Call control (call_control*.cpp). Each operation issues one request on the operator's line
  // and waits for its reply: 0, a LINEERR_ value, KTR_REPLY_TIMEOUT, or -1 when a precondition
  // fails and nothing was sent. A failure puts back every entry and index the operation moved.
  LONG Answer(int callIndex);
  LONG Drop(int callIndex);
  LONG Hold(const std::string& target);
  LONG Unhold(int callIndex);
  LONG SwapHold();
  LONG MakeCall(int line, const std::string& number, BOOL useNumber);
  LONG PickUp(int line);
  LONG BlindTransfer(int line, const std::string& target, int callIndex);
  LONG SetupTransfer(int line, const std::string& target);
  // Mode 1 transfers, mode 2 makes a conference of the two calls.
  LONG CompleteTransfer(int mode);
  LONG Conference(const std::string& number);
  LONG SetupConference(const std::string& number);
  LONG PrepareAddToConference(const std::string& number, const std::string& name);
  LONG AddToConference(int callIndex);
  LONG Park(const std::string& target, int line);
  LONG ParkOrbit(const std::string& orbit);
  LONG UnparkOrbit(const std::string& orbit);
  // Slot mode 0 parks there, mode 1 takes the parked call back; 1 for any other mode.
  LONG ToggleOrbitPark(int slot, const std::string& orbit);
  LONG Redirect(const std::string& destination);
  LONG RedirectCall(HCALL hCall, const std::string& destination);
  LONG CampOn();
  LONG Callback();
  LONG LeaveMessage();
  // Mode 0 do not disturb, 1 to the buttons view's destination, any other cancels forwarding.
  LONG Forward(int mode, int line);
  // A call on the blocked callers' line: deallocated when idle, answered when offered, else
  // dropped.
  void HandleBlkCallState(HCALL hCall, DWORD dwCallState, DWORD dwCallStateMode);
  // After the options dialog, with the General page's values: the line blocked callers go to
  // (blanks trimmed) and whether they are dropped there.
  void ApplyBlockedCallOptions(const std::string& blkCallsTo, DWORD autoDrop);
  // With the Held view's "Park" flag: a changed mode goes to the exchange.
  void ApplyParkMode(DWORD park);

  // The call of the selected row in that call list (with firstRow and rows present, the first
  // row's); negative when none.
  int SelectedCall(ConsoleView kind, BOOL firstRow) const;
  // What the windows enable their commands by; no request.
  BOOL HasConnectedCall() const;
  BOOL CanHold() const;
  BOOL CanMakeCall(int line) const;
  BOOL CanRedial() const;
  BOOL CanPickUp(int line) const;
  BOOL CanBlindTransfer() const;
  BOOL CanCompleteTransfer() const;
  BOOL CanToggle() const;
  BOOL IsNewConfMemberAddingPhase() const;
  BOOL CanPark() const;
  BOOL CanOrbitPark(int slot) const;
  BOOL CanCampOn() const;
  BOOL CanCallback() const;
  BOOL CanLeaveMessage() const;
  BOOL CanPage() const;
  // Waits for the request's LINE_REPLY while dispatching the events that come meanwhile, each
  // request in its own slot: its result, or KTR_REPLY_TIMEOUT after seconds (0: no limit). A
  // time-out sends the cancel request on cancelLine (0: the operator line).
  LONG WaitForLineReply(LONG requestId, DWORD seconds, HLINE cancelLine = 0);
  // Sends "VRX" + length parameter bytes (the letter first) on the line and waits: 0, the
  // refusal or failure, KTR_REPLY_TIMEOUT; -1 without a line or for a block that does not fit.
  LONG SendDevSpecific(HLINE hLine, HCALL hCall, const BYTE* params, DWORD length, DWORD seconds);
  // The busy guard of a line whose reply is read from its address status.
  BOOL IsDevSpecificBusy(int line) const;
  void SetDevSpecificBusy(int line, BOOL busy);
  // The address status (address_status_read.cpp).
  // One read of the line's status, grown to the size asked: 0 or the TAPI error.
  LONG ReadLineStatus(int line, CAddressStatus& status);
  // part VRX_READ_...: 0 or the TAPI error of the read.
  LONG ReadAddressStatus(int line, int part);
  void RefreshAddressStatus(int line);
  void UpdateForwardStatus(int line, const FORWARDRECORD& record);
  static FORWARDRECORD ReadForwardRecord(CAddressStatus& status);
  void UpdateDevSpecificStatus(int line, CAddressStatus& status);
  void HandleAddressState(HLINE hLine, DWORD addressId, DWORD states);
  void HandleLineDevState(HLINE hLine, DWORD states);
  void UpdateTotalName(int line);
  void UpdateTotalTel(int line);
  // 0, or the registry's error after message 10118.
  LONG ChangeOperatorLine(int line);
  // The BLF data the status and the replies keep current; any part may be null.
  void SetBLFData(CBLFContext* context, CBLFDevices* devices, CBLFGroups* groups,
                  CSpeedDialList* speedDials);
  // The programming service and the system tables (programming.cpp).
  int ReqDevSpecificLogin();
  LONG ProcDevSpecificLogin();
  int ReqDevSpecificKeyProgram();
  LONG ProcDevSpecificKeyProgram();
  int ReqDevSpecificStationSpeedDial();
  LONG ProcDevSpecificStationSpeedDial();
  std::string ReqDevSpecificStationInfo(int line, const std::string& station);
  std::string ProcDevSpecificStationInfo(int line);
  int ReqDevSpecificSystemSpeedDial();
  LONG ProcDevSpecificSystemSpeedDial();
  LONG ReqDevSpecificDID();
  LONG ProcDevSpecificDID();
  LONG ReqDevSpecificCLI();
  LONG ProcDevSpecificCLI();
  // Replaces the CLI table and list with the exchange's: 0, or non-zero with the old rows kept.
  LONG ReloadCLITable();
  // Station groups, instant messages and feature requests (station_group_requests.cpp,
  // instant_messages.cpp, feature_requests.cpp).
  int ReqDevSpecificStationGroupList();
  LONG ProcDevSpecificStationGroupList();
  int ReqDevSpecificStationGroupInfo(const std::string& groupNumber);
  LONG ProcDevSpecificStationGroupInfo(const std::string& groupNumber);
  int ReqDevSpecificIMLogin(char option);
  LONG WaitForDevSpecificFlag(DWORD expectedFlag);
  int ReqDevSpecificIMSend(WORD station, const std::string& text);
  // status: the operator line's status already read, or null to read it here.
  LONG ProcDevSpecificIMRcvd(CAddressStatus* status);
  LONG ReqDevSpecificPage(BYTE zone);
  LONG ReqDevSpecificVMTransfer(const std::string& number);
  LONG ReqDevSpecificCallRecordingWithVM(const std::string& number);
  LONG ReqDevSpecificOHVA();
  LONG ReqDevSpecificClearMessageWaiting(const std::string& number);
  int ReqDevSpecificClearCallback(const std::string& number);
  LONG ReqDevSpecificRingPlan(DWORD plan);
  LONG ReqDevSpecificPlayVM();
  LONG ReqDevSpecificLeaveVM(const std::string& number);
  int ReqDevSpecificParkMode(char mode);
  int RegisterApp(char option);
  LONG ReqDevSpecificDeallocateCalls(int scope, char kind, int line);

  // Members in the order of the session's data model; the call handling of other files reads
  // and writes them directly.
  std::string m_strLastDialled;
  std::array<ORBITSLOT, KTR_ORBIT_SLOTS> m_OrbitSlots;
  DWORD m_bHeldPark = 0;
  DWORD m_nOnAnswer = 0;
  DWORD m_nCallbackCount = 0;
  DWORD m_bPBookInternal = 0, m_bPBookExternal = 0, m_bPBookOutbound = 0, m_bPBookCLI = 0;
  std::array<std::string, KTR_MSG_WAITING> m_strMsgWaiting;
  std::array<std::string, KTR_CALLBACKS> m_strCallback;
  DWORD m_nMsgWaitingCount = 0;
  std::vector<CALLENTRY> m_Calls;
  CDIDList m_DIDList;
  DWORD m_bLoggedIn = 0;
  DWORD m_bReplyArrived = 0;
  int m_nFirstLine = -1;
  std::vector<LINERECORD> m_pLines;
  HLINEAPP m_hLineApp = 0;
  DWORD m_dwAPIVersion = 0, m_dwExtVersion = 0;
  DWORD m_nLineEnd = 0;
  DWORD m_bRealTimeUpdate = 0;
  DWORD m_nRingPlan = 0;
  int m_nBlkLine = -1;
  DWORD m_bBlkAutoDrop = 0;
  std::string m_strBlkCallsTo;
  DWORD m_bCallProcessing = 0;
  // Calls of monitored lines whose origin is still to be read, with their line.
  std::vector<std::pair<HCALL, int>> m_pendingOrigins;
  CCLIList m_CLIList;
  int DialCallFlag = -1;
  int SecondCallFlag = -1;
  int OHPTCallFlag = -1;
  int ConsultCallFlag = -1;
  int ConfCallFlag = -1;
  int CurrentFlag = -1;
  int m_nOperatorLine = -1;
  int m_nLinesInService = 0;
  int m_nPendingRequest = 0;
  IConsoleDocument* m_pDoc;
  DWORD m_tmLastTargetXfer;
  std::string m_strDIDRedirect;
  DWORD m_bAvailable = 1;
  DWORD m_bInfoHelp = 0;
  DWORD m_nRecording = 0;
  std::string m_strForwardTel;
  DWORD m_bDevSpecificBusy = 0;  // the operator line's busy guard
  std::string m_strDialString;

 private:
  // Reads a structure by the growth rule; call fills the buffer and returns TAPI's result.
  template <class Call>
  int ReadGrowing(CTapiBuffer& buffer, const char* function, Call call);
  void ShowError(UINT textId);
  // The read-only answers of one device, fetched ahead on worker threads.
  struct LineAnswers;
  std::vector<LineAnswers> FetchLineAnswers();
  // Traces a read gathered ahead the way ReadGrowing would have; 0 when it succeeded.
  int ReplayRead(const void* outcome, const char* function);
  void OpenLine(DWORD device, const std::string& operatorTel, std::string* operatorOut,
                int* stations, LineAnswers* answers);
  static const char* MessageName(DWORD message);

  // Waits for the LINE_REPLY of one request while dispatching the events that come meanwhile;
  // each request keeps its own result.
  LONG WaitForRequest(LONG requestId, DWORD seconds);
  std::string CallText(UINT id);
  void PostInfoPage(UINT page);
  void PostToFrame(UINT message, WPARAM wParam, LPARAM lParam);
  IConsoleView* CallView(int viewKind);
  void AccountOldState(CALLENTRY& entry, DWORD oldState, std::time_t now);
  // Removes, deallocates and frees a call that ended, and re-derives the connected call.
  void EndCall(int index);
  void CleanUpDisconnectedCurrent();
  void HandleNewOperatorCall(HCALL hCall, DWORD state, DWORD mode);
  void HandleConferenceCall(int index, DWORD state);
  void HandleKnownCall(int index, DWORD state, DWORD mode);
  // GetCallInfo's steps.
  bool ReadCallInfo(HCALL hCall, CTapiBuffer& buffer);
  void SetCallReason(CALLENTRY& entry, const LINECALLINFO& info, const CTapiBuffer& buffer,
                     const std::string& redirecting, std::string* number, std::string* name);
  void LookUpCallContact(CALLENTRY& entry, DWORD origin, const std::string& number, bool hasTrunk,
                         const std::string& trunkText, std::string* name);
  // HandleKnownCall's steps.
  void DialWaitingCall(int index, HCALL hCall);
  void StartConnectedTime(CALLENTRY& entry, DWORD old, std::time_t now);
  void MoveCallToActive(int index, BOOL select);
  void MoveCallToHeld(int index);
  void CurrentCallStateChanged(int index, DWORD state, DWORD mode, DWORD old, std::time_t now);
  void OtherCallStateChanged(int index, DWORD state, DWORD old, std::time_t now);
  void PostStateInfoPage(HCALL hCall, DWORD state);
  // Redirects the call of hCall and finds its entry again: -1 when it is gone afterwards.
  int RedirectOffering(HCALL hCall, int index, const std::string& number, LONG* result);
  void RunBlindTransfer(int heldIndex, int line);

  // Call control's side of a request (call_control_requests.cpp). TAPI writes the handles of
  // new calls when the reply is delivered, which after a time-out may be long after the entry
  // they were meant for was given up: they are written here instead, never into the call table.
  struct HandleSlots {
    std::array<HCALL, 2> handles{};
  };
  // The final result of an accepted request, failures logged under label. A time-out tells the
  // provider to give the request up; its late reply and the handles it brings are dropped: the
  // request's slots are kept for them, leaving *slots null. A refusal by the exchange or TAPI
  // of an operator's command (shown) beeps and names the refusal in the status bar.
  LONG FinishRequest(LONG request, const char* label, std::unique_ptr<HandleSlots>* slots = nullptr,
                     BOOL shown = TRUE);
  // The refusal of an operator's command shown: a beep and its reason in the status bar.
  void ShowRefusal(const char* label, LONG result);
  // A result that FinishRequest shows as a refusal: neither -1 (nothing was sent, answered by
  // the command itself) nor a time-out.
  static bool IsRefusal(LONG result);
  // The late reply of a timed-out request: the handles it brought are dropped with its slots.
  void DropLateReply(LONG requestId);
  // Call control's helpers (call_control.cpp).
  bool OperatorLineOpen() const;
  const CALLENTRY* Entry(int index) const;
  DWORD StateOf(int index) const;
  LONG ApplyOnAnswerRule();
  // The call as it was when its request was sent: the request may have ended it.
  void RecordDiversion(const CALLENTRY& call, BYTE kind, const std::string& target);
  // An entry reserved for a new call: free it without a call-log row, since no call ran in it.
  void FreeReservedEntry(int index);
  // The reserved entry takes the new call's handle, unless it was given up during the wait or
  // the call's own events gave it an entry first. The index the call lives at, -1 for none.
  int AdoptHandle(int reserved, bool stillReserved, HCALL handle);
  void TakeConsultation(int reserved, int now);
  void NoteTransferTarget(int index, const std::string& target);
  std::string LineAddress(int line) const;
  void ResetOperatorLineStatus();
  void ShowOrLog(UINT textId, const char* logText);

  IConsoleUi& m_ui;
  std::map<LONG, LONG> m_replies;  // finished requests by id
  struct PacedTransfer {
    HCALL hCall;  // the held call, found again by its handle when its turn comes
    int nLine;
    DWORD dwDue;  // tick count
  };
  std::vector<PacedTransfer> m_pacedTransfers;
  // Timed-out requests whose late replies are still to come, by request id.
  std::map<LONG, std::unique_ptr<HandleSlots>> m_lateRequests;

  // The device-specific channel.
  // Sends params (the letter first) on the line's handle and waits.
  LONG SendRequest(int line, const std::string& params, DWORD seconds);
  HLINE LineHandle(int line) const;
  const std::string& OperatorAddress() const;
  // A message box of the text of textId with its %s filled by arg.
  int ShowFormatted(UINT textId, const std::string& arg, UINT type);
  void PostToView(ConsoleView view, UINT message, WPARAM wParam, LPARAM lParam);
  void ApplyStationGroupUpdate(CAddressStatus& status);
  void ApplySpeedDialUpdate(CAddressStatus& status);
  void ApplyOrbitPark(CAddressStatus& status);
  void UpdateOperatorPanes(const CAddressStatus& status);
  // The station and system speed-dial replies: kind 1 or 2.
  void ApplySpeedDials(BYTE kind, const std::vector<std::pair<std::string, std::string>>& dials);
  // The login step of 'a', 'K' and 'Y': true when logged in.
  bool EnsureLoggedIn(const char* failureLine);
  // Builds one station group's table from its record, in one transaction.
  bool StoreStationGroup(const std::string& groupNumber, const BYTE* record);
  std::vector<LONG> m_waiting;   // requests being waited on, innermost last
  std::vector<int> m_busyLines;  // one entry per request under the guard
  CBLFContext* m_pBLF = nullptr;
  CBLFDevices* m_pBLFDevices = nullptr;
  CBLFGroups* m_pBLFGroups = nullptr;
  CSpeedDialList* m_pSpeedDials = nullptr;
};
