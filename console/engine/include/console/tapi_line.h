#pragma once
// Console's TAPI session: the lines of KESTREL with their records, the call table, the call
// indexes and the options the call handling reads. TAPI events arrive through the hidden-window
// option: the GUI thread's event loop watches GetEventDescriptor and calls DispatchEvents, which
// runs LineCallback for each queued event on that thread. Nothing here takes a lock.
#include <array>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "console/console_ui.h"
#include "console/line_lists.h"
#include "console/views.h"
#include "tapi/tapi.h"

class CCallInfoRecord;

// Lamp states of a line beside the merged call states.
inline constexpr DWORD LINE_LAMP_OUT_OF_SERVICE = 0x1000000;  // open failed or out of service
inline constexpr DWORD LINE_LAMP_CLOSED = 0x2000000;
// A connected call whose far end holds it.
inline constexpr DWORD CALLSTATE_CONNECTED_HELD = 0x1000100;

inline constexpr int KTR_MAX_CALLS = 2000;
inline constexpr int KTR_ORBIT_SLOTS = 10;
inline constexpr int KTR_MSG_WAITING = 6;
inline constexpr int KTR_CALLBACKS = 30;
// The call index views pass for the operator's connected call.
inline constexpr int KTR_INDEX_CONNECTED = -200;
// The program's own result of a reply wait that timed out.
inline constexpr LONG KTR_REPLY_TIMEOUT = static_cast<LONG>(0x8FFF0000u);
inline constexpr DWORD KTR_NO_HOLD_TARGET = 0x0FFFFFFF;

// Results of Initialize that are also the ids of the texts describing them.
inline constexpr int IDS_TAPI_REINIT = 10017;
inline constexpr int IDS_TAPI_INIT_FAILED = 10018;
inline constexpr UINT IDS_NO_LINES = 10019;
inline constexpr UINT IDS_NO_LINE_MEMORY = 10020;
inline constexpr int IDS_READ_OPERATOR_FAILED = 10027;
inline constexpr int IDS_OPEN_OPTION_FAILED = 10028;
inline constexpr UINT IDS_SAVE_OPERATOR_FAILED = 10036;
inline constexpr UINT IDS_OPERATOR_LINE_CLOSED = 10136;
inline constexpr UINT IDS_NO_LINE_LEFT = 10137;

inline constexpr const char* KESTREL_PROVIDER_INFO = "Korvane VRX Service Provider";
inline constexpr DWORD KTR_API_VERSION = 0x20000;
inline constexpr DWORD KTR_EXT_VERSION = 0x10001;
inline constexpr DWORD KTR_FIRST_DEVCAPS_SIZE = 1276;
inline constexpr DWORD KTR_FIRST_ADDRESSCAPS_SIZE = 1252;
inline constexpr DWORD KTR_LINE_STATES = 0x1C00F0;  // MSGWAITON/OFF, IN/OUTOFSERVICE, REINIT, LOCK, CAPSCHANGE
inline constexpr DWORD KTR_ADDRESS_STATES = 0x143;  // OTHER, DEVSPECIFIC, FORWARD, CAPSCHANGE
inline constexpr DWORD KTR_TRUNK_ADDRESS_STATES = 0x101;  // OTHER, CAPSCHANGE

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

  // The hidden window's side: readable while events wait; DispatchEvents delivers them all.
  // -1 and LINEERR_INVALAPPHANDLE without a TAPI instance.
  int GetEventDescriptor() const;
  LONG DispatchEvents();

  static const char* LineErrorName(LONG result);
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
  DWORD m_bDevSpecificBusy = 0;
  std::string m_strDialString;

 private:
  // Reads a structure by the growth rule; call fills the buffer and returns TAPI's result.
  template <class Call>
  int ReadGrowing(CTapiBuffer& buffer, const char* function, Call call);
  void ShowError(UINT textId);
  void OpenLine(DWORD device, const std::string& operatorTel, std::string* operatorOut, int* stations);
  static const char* MessageName(DWORD message);

  IConsoleUi& m_ui;
};
