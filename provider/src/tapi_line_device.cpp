/*
 * Answers TAPI's line functions for one extension or trunk and reports changes in its calls back
 * to TAPI. LineOpen stores the event callback, LineEvent sends through it while the line is open,
 * and LineClose ends the waiting request, the steps and the calls. A request to the exchange
 * leaves a continuation behind, and RunPendingStep hands each reply first to a waiting status
 * query and then to the request's own step. m_continuationLock guards these steps,
 * m_AddressStatusLock the address bytes and the data block. Changes to number, IDs, handles and
 * calls are also passed to the device list, if there is one.
 */
#include "provider/tapi_line_device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "link/trace.h"
#include "provider/call_dispatcher.h"
#include "provider/device_list.h"
#include "provider/driver_handle.h"
#include "tapi/error_names.h"
#include "win/clock.h"
#include "win/text.h"

namespace {

// Room for the total, needed and used size. A smaller structure could not even carry back the size
// it needs, so it is refused.
constexpr DWORD kHeaderSize = 3 * sizeof(DWORD);
constexpr DWORD kMediaVoice = LINEMEDIAMODE_INTERACTIVEVOICE;
// Longest wait for each query of a device status refresh. If every answer stays out,
// RefreshDevStatus waits 100 + 300 + 3 * 500 = 1900 ms, and the application's status call waits
// with it.
constexpr DWORD kRefreshLineCallStatusMs = 100;
constexpr DWORD kRefreshSnapshotMs = 300;
constexpr DWORD kRefreshQueryMs = 500;

const char* const kProviderInfo = "Korvane VRX Service Provider";
const char* const kSwitchInfo = "Korvane VRX";

std::u16string Wide(const std::string& text) { return win::AnsiToUtf16(text); }

// Bytes with the closing zero: "TRUNK" takes (5 + 1) * 2 = 12.
DWORD WideSize(const std::u16string& text) {
  return static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR));
}

// Writes text with its zero at offset inside the structure.
void PutWide(void* structure, DWORD offset, const std::u16string& text) {
  // Nothing is checked here: the caller must have compared dwTotalSize with the full needed size
  // first.
  std::memcpy(static_cast<BYTE*>(structure) + offset, text.c_str(), WideSize(text));
}

std::string AnsiOf(LPCWSTR text) {
  if (text == nullptr) return {};
  return win::Utf16ToAnsi(std::u16string_view(text, win::WcsLen(text)));
}

// Short device type for traces. Null for an unknown code lets the caller print the number instead.
const char* TypeText(DWORD typeCode) {
  switch (typeCode) {
    case KSP_TYPE_ANALOG_STATION: return "AS";
    case KSP_TYPE_DIGITAL_STATION: return "DS";
    case KSP_TYPE_VOICE_MAIL_PORT: return "VM";
    case KSP_TYPE_ANALOG_TRUNK: return "AT";
    case KSP_TYPE_ISDN_TRUNK: return "IT/DT";
    case KSP_TYPE_ISDN_STATION: return "IS";
    case KSP_TYPE_WIRELESS_STATION: return "DP";
    default: return nullptr;
  }
}

const char* CallStateText(DWORD state) {
  const char* name = tapi::LineCallStateName(state);
  return name ? name : "Unknown - Error State";
}

// The state has to be looked at first because the mode values overlap: 1 is a normal dial tone, a
// busy station, an active connection or a normal disconnect, depending on the state. A mode of 0,
// or a state without modes here, gives the default text. Used for tracing only.
const char* ModeText(DWORD state, DWORD mode) {
  switch (state) {
    case LINECALLSTATE_DIALTONE:
      switch (mode) {
        case LINEDIALTONEMODE_NORMAL: return "Mode - LINEDIALTONEMODE_NORMAL";
        case LINEDIALTONEMODE_SPECIAL: return "Mode - LINEDIALTONEMODE_SPECIAL";
        case LINEDIALTONEMODE_INTERNAL: return "Mode - LINEDIALTONEMODE_INTERNAL";
        case LINEDIALTONEMODE_EXTERNAL: return "Mode - LINEDIALTONEMODE_EXTERNAL";
        case LINEDIALTONEMODE_UNKNOWN: return "Mode - LINEDIALTONEMODE_UNKNOWN";
        case LINEDIALTONEMODE_UNAVAIL: return "Mode - LINEDIALTONEMODE_UNAVAIL";
        default: break;
      }
      break;
    case LINECALLSTATE_BUSY:
      switch (mode) {
        case LINEBUSYMODE_STATION: return "Mode - LINEBUSYMODE_STATION";
        case LINEBUSYMODE_TRUNK: return "Mode - LINEBUSYMODE_TRUNK";
        case LINEBUSYMODE_UNKNOWN: return "Mode - LINEBUSYMODE_UNKNOWN";
        case LINEBUSYMODE_UNAVAIL: return "Mode - LINEBUSYMODE_UNAVAIL";
        default: break;
      }
      break;
    case LINECALLSTATE_CONNECTED:
      switch (mode) {
        case LINECONNECTEDMODE_ACTIVE: return "LINECONNECTEDMODE_ACTIVE";
        case LINECONNECTEDMODE_INACTIVE: return "LINECONNECTEDMODE_INACTIVE";
        case LINECONNECTEDMODE_ACTIVEHELD: return "LINECONNECTEDMODE_ACTIVEHELD";
        case LINECONNECTEDMODE_INACTIVEHELD: return "LINECONNECTEDMODE_INACTIVEHELD";
        case LINECONNECTEDMODE_CONFIRMED: return "LINECONNECTEDMODE_CONFIRMED";
        default: break;
      }
      break;
    case LINECALLSTATE_DISCONNECTED:
      switch (mode) {
        case LINEDISCONNECTMODE_NORMAL: return "Mode - LINEDISCONNECTMODE_NORMAL";
        case LINEDISCONNECTMODE_UNKNOWN: return "Mode - LINEDISCONNECTMODE_UNKNOWN";
        case LINEDISCONNECTMODE_REJECT: return "Mode - LINEDISCONNECTMODE_REJECT";
        case LINEDISCONNECTMODE_PICKUP: return "Mode - LINEDISCONNECTMODE_PICKUP";
        case LINEDISCONNECTMODE_FORWARDED: return "Mode - LINEDISCONNECTMODE_FORWARDED";
        case LINEDISCONNECTMODE_BUSY: return "Mode - LINEDISCONNECTMODE_BUSY";
        case LINEDISCONNECTMODE_NOANSWER: return "Mode - LINEDISCONNECTMODE_NOANSWER";
        case LINEDISCONNECTMODE_BADADDRESS: return "Mode - LINEDISCONNECTMODE_BADADDRESS";
        case LINEDISCONNECTMODE_UNREACHABLE: return "Mode - LINEDISCONNECTMODE_UNREACHABLE";
        case LINEDISCONNECTMODE_CONGESTION: return "Mode - LINEDISCONNECTMODE_CONGESTION";
        case LINEDISCONNECTMODE_UNAVAIL: return "Mode - LINEDISCONNECTMODE_UNAVAIL";
        case LINEDISCONNECTMODE_DONOTDISTURB: return "Mode - LINEDISCONNECTMODE_DONOTDISTURB";
        default: break;
      }
      break;
    default: break;
  }
  return "Mode - Default[0]";
}

}  // namespace

// The permanent ID is the sequence plus 1000, so sequence 5 gives permanent ID 1005 and device ID
// 5. SetDeviceID later changes only the device ID.
KSPTapiLineDevice::KSPTapiLineDevice(const KSPLineOwner& owner, std::string deviceNumber,
                                     int sequence, int stationFlag, DWORD typeCode)
    : m_Owner(owner),
      m_dwPermanentLineID(static_cast<DWORD>(sequence) + 1000),
      m_dwDeviceID(static_cast<DWORD>(sequence)),
      m_bStation(stationFlag),
      m_dwTypeCode(typeCode) {
  // The name is built before the number, because the next statement moves the string away.
  m_strLineName.Set("VRX Line " + deviceNumber);
  m_strDeviceNumber.Set(std::move(deviceNumber));
  static const char kNoMessage[] = "No Message";
  // sizeof counts the closing zero, so 11 bytes are copied and the text ends properly inside the
  // byte array.
  std::memcpy(&m_AddressStatus[KSP_AS_VACANT_TEXT], kNoMessage, sizeof(kNoMessage));
  // Stays at "unreported" until SetStationLockState stores a real state, so a lock state nobody
  // has sent is not mistaken for one.
  m_AddressStatus[KSP_AS_LOCK_STATE] = KSP_LOCK_STATE_UNREPORTED;
  std::memset(&m_AddressStatus[KSP_AS_STATION_NAME], ' ', KSP_AS_STATION_NAME_SIZE);
  // -1 means no key page. It is copied bytewise because a LONG at this place in a byte array need
  // not be aligned.
  const LONG noPage = -1;
  std::memcpy(&m_AddressStatus[KSP_AS_KEY_PAGE], &noPage, sizeof(noPage));
}

// The dispatcher was given a reference to this line, so it goes first, while the other members
// still exist.
KSPTapiLineDevice::~KSPTapiLineDevice() { m_pCallDispatcher.reset(); }

// ---------------------------------------------------------------------------------------------
// Pending request

bool KSPTapiLineDevice::HasContinuation() const {
  std::lock_guard guard(m_continuationLock);
  // Tells only about the request's step. A waiting status query does not count.
  return m_pContinuation != nullptr;
}

void KSPTapiLineDevice::SetContinuation(KSPContinuation continuation) {
  std::lock_guard guard(m_continuationLock);
  m_pContinuation = continuation;
  // Ties the step to the request that is running now, so RunPendingStep can tell a late reply from
  // a current one. Passing null clears both the step and the ID.
  m_dwContinuationRequestID = continuation != nullptr ? m_dwRequestID.load() : 0;
  NoteArmedSteps();
}

void KSPTapiLineDevice::SetFollowOnContinuation(KSPContinuation continuation) {
  std::lock_guard guard(m_continuationLock);
  m_pContinuation = continuation;
  // ID 0 ties the step to no request. RunPendingStep then skips its stale check, and the step
  // survives the end of the request that armed it.
  m_dwContinuationRequestID = 0;
  NoteArmedSteps();
}

// Call with m_continuationLock held, after each change to either step pointer. The flag repeats
// "one of the two is set", so RunPendingStep can turn away most events without the lock. A
// forgotten call would leave replies unhandled.
void KSPTapiLineDevice::NoteArmedSteps() {
  m_bStepArmed.store(m_pContinuation != nullptr || m_pQueryContinuation != nullptr,
                     std::memory_order_release);
}

void KSPTapiLineDevice::DropContinuation() { SetContinuation(nullptr); }

// Queries have their own slot, so a status query can wait for its answer without pushing out the
// step of a running request.
void KSPTapiLineDevice::SetQueryContinuation(KSPContinuation continuation) {
  std::lock_guard guard(m_continuationLock);
  m_pQueryContinuation = continuation;
  NoteArmedSteps();
}

// Offers a reply to the waiting query and returns true when the query took it. There is no return
// value from the query itself: it shows that it is finished by changing or clearing its slot.
bool KSPTapiLineDevice::RunQueryStep(KSPReplyCode reply, const std::string& other) {
  KSPContinuation query;
  {
    std::lock_guard guard(m_continuationLock);
    // Only the pointer is copied under the lock. The step then runs without it, since it may arm
    // or drop steps through the setters, which take this lock.
    query = m_pQueryContinuation;
  }
  if (query == nullptr) return false;
  (this->*query)(reply, other);
  // A query that took its answer has let go of itself; the reply was the query's, not the
  // request's.
  std::lock_guard guard(m_continuationLock);
  // A query that leaves itself armed counts as not having taken the reply, and the reply goes on
  // to the request's step.
  return m_pQueryContinuation != query;
}

// Entry point for replies from the exchange. Gives back "no pending" when nobody waits, "keep
// waiting" when a query took the reply, and otherwise the result of the request's step.
// servedRequestID receives the request the step was armed for, or 0 when no step was reached or
// the step belongs to no request.
KSPStepResult KSPTapiLineDevice::RunPendingStep(KSPReplyCode reply, std::string other,
                                                DRV_REQUESTID* servedRequestID) {
  if (servedRequestID != nullptr) *servedRequestID = 0;
  // No step waits for a reply, as for most events: no lock to take.
  if (!m_bStepArmed.load(std::memory_order_acquire)) return KSP_STEP_NO_PENDING;
  // The query gets the text by reference, so it is still whole if the request's step needs it
  // afterwards.
  if (RunQueryStep(reply, other)) return KSP_STEP_KEEP_WAITING;
  KSPContinuation continuation;
  DRV_REQUESTID served;
  {
    std::lock_guard guard(m_continuationLock);
    continuation = m_pContinuation;
    served = m_dwContinuationRequestID;
    // Its request ended (failed, cancelled or answered elsewhere): a late reply must not send
    // commands for it.
    if (continuation != nullptr && served != 0 && m_dwRequestID.load() != served) {
      // A step armed for request 7 is dropped here once the current request is 8, or 0 because
      // none is running.
      m_pContinuation = nullptr;
      continuation = nullptr;
      NoteArmedSteps();
    }
  }
  if (servedRequestID != nullptr) *servedRequestID = served;
  if (continuation == nullptr) return KSP_STEP_NO_PENDING;
  // Runs without the lock for the same reason as a query: the step often arms the next one itself.
  const KSPStepResult result = (this->*continuation)(reply, std::move(other));
  if (result != KSP_STEP_KEEP_WAITING) {
    std::lock_guard guard(m_continuationLock);
    // A step that armed another continuation meanwhile keeps it.
    if (m_pContinuation == continuation && m_dwContinuationRequestID == served) {
      m_pContinuation = nullptr;
      NoteArmedSteps();
    }
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Call bookkeeping

void KSPTapiLineDevice::SetDeviceID(DWORD deviceID) {
  // exchange gives the old ID in the same step as it stores the new one, so the list is told of
  // exactly the change that took place.
  const DWORD before = m_dwDeviceID.exchange(deviceID);
  if (KSPDeviceList* list = m_pDeviceList.load()) list->DeviceIDChanged(*this, before, deviceID);
}

std::vector<HDRVCALL> KSPTapiLineDevice::GetCallHandles() const {
  std::vector<HDRVCALL> handles;
  for (const KSPTapiCallPtr& call : m_Calls.Snapshot()) handles.push_back(call->GetHandle());
  return handles;
}

KSPTapiCallPtr KSPTapiLineDevice::FindCall(HDRVCALL hdCall) const {
  return m_Calls.FindByHandle(hdCall);
}

KSPTapiCallPtr KSPTapiLineDevice::FindCallByState(DWORD state) const {
  return m_Calls.FindByState(state);
}

KSPTapiCallPtr KSPTapiLineDevice::FindCallByNumber(const std::string& number) const {
  // An empty number stands for no party and finds no call.
  if (number.empty()) return nullptr;
  return m_Calls.FindByOtherParty(number);
}

// Order matters: the idle mark of an earlier call is cleared before the new call can be found. A
// null call is ignored.
void KSPTapiLineDevice::AddCall(KSPTapiCallPtr call) {
  if (!call) return;
  // The flag of a call that went idle here speaks of that call only; an application that lets
  // go of it late must not have the next call's disconnect taken for its echo.
  UpdateStatus([&](KSPStationStatus& s) {
    s.m_bIdle = 0;
    s.m_strIdleNumber = std::string();
  });
  // Read now, because the pointer is moved into the list on the next line and is empty afterwards.
  const HDRVCALL handle = call->GetHandle();
  m_Calls.Add(std::move(call));
  if (KSPDeviceList* list = m_pDeviceList.load()) list->CallAdded(*this, handle);
  KSPTrace(2,
           ">>> KSPTapiLineDevice-%s::Add Call --> Created and Added New Call Handle = 0x%X "
           "[Existing Call Count : %d]",
           GetDeviceNumber().c_str(), handle, m_Calls.GetCount());
}

// Returns what the call list removed, 0 when the call was null or not in it. Only a real removal
// is passed to the device list; the idle mark is cleared in either case.
int KSPTapiLineDevice::RemoveCall(const KSPTapiCallPtr& call) {
  const HDRVCALL handle = call ? call->GetHandle() : 0;
  const int removed = call ? m_Calls.Remove(call.get()) : 0;
  if (KSPDeviceList* list = m_pDeviceList.load(); list && removed) list->CallRemoved(*this, handle);
  const int count = m_Calls.GetCount();
  if (removed) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::RemoveCall --> Removed Call Handle = 0x%0X [Existing Call "
             "Count = %d]",
             GetDeviceNumber().c_str(), handle, count);
  } else {
    KSPTrace(0,
             ">>> ERROR REPORT : KSPTapiLineDevice-%s::RemoveCall --> Couldn't remove this Call "
             "Handle [Call Handle = 0x%0X] [Existing Call Count = %d]",
             GetDeviceNumber().c_str(), handle, count);
  }
  UpdateStatus([&](KSPStationStatus& s) {
    s.m_bIdle = 0;
    s.m_strIdleNumber = std::string();
  });
  // With the last call gone the query mark is reset, otherwise QueryDeviceCallStatus would take a
  // query as still running and send none for the next call.
  if (count == 0) UpdateStatus([&](KSPStationStatus& s) { s.m_bCallStatusQuery = 0; });
  return removed;
}

void KSPTapiLineDevice::RemoveAllCalls() {
  // The handles are collected first, since after RemoveAll there is nothing left to read them
  // from, and the device list needs each one.
  const std::vector<HDRVCALL> handles = GetCallHandles();
  m_Calls.RemoveAll();
  if (KSPDeviceList* list = m_pDeviceList.load())
    for (const HDRVCALL handle : handles) list->CallRemoved(*this, handle);
  UpdateStatus([&](KSPStationStatus& s) { s.m_bCallStatusQuery = 0; });
}

void KSPTapiLineDevice::RemoveAllDisconnectedCalls() {
  // Traced for a line with calls only; the count costs a lock, so only when traced.
  if (KSPTraceOn(2) && m_Calls.GetCount() > 0)
    KSPTrace(2, ">>> KSPTapiLineDevice-%s::RemoveAllDisconnectedCalls", GetDeviceNumber().c_str());
  // A call in an unknown state is treated like a disconnected one, so it does not stay behind for
  // good.
  const auto ended = [](const KSPTapiCall& call) {
    const DWORD state = call.GetCallState();
    return state == LINECALLSTATE_DISCONNECTED || state == LINECALLSTATE_UNKNOWN;
  };
  for (const KSPTapiCallPtr& call : m_Calls.Matching(ended)) {
    SendNSetCallState(call, LINECALLSTATE_IDLE, 0);
    // On an open line the idle call stays until the application lets go of it. On a closed line no
    // application will do that, so the call is removed at once.
    if (!IsLineOpen()) RemoveCall(call);
  }
}

bool KSPTapiLineDevice::HasConnectedCall() const { return m_Calls.HasConnectedCall() != 0; }

int KSPTapiLineDevice::CountHeldPendingTransferCalls() const {
  return m_Calls.CountHeldPendingTransfer();
}

int KSPTapiLineDevice::CountConferencedCalls() const { return m_Calls.CountConferenced(); }

void KSPTapiLineDevice::IdleOfferingCallTo(const std::string& number) {
  const KSPTapiCallPtr call = m_Calls.FindByState(LINECALLSTATE_OFFERING);
  // Leaves an offering call from a different party alone; only the named one is ended.
  if (!call || call->GetOtherParty() != number) return;
  SendNSetCallState(call, LINECALLSTATE_IDLE, 0);
  if (!IsLineOpen()) RemoveCall(call);
}

// Ends the calls that ring at the other side, and those in an unknown state. Their numbers are
// added behind what the vector already holds, and the result counts only the calls ended here.
int KSPTapiLineDevice::IdleRingbackCalls(std::vector<std::string>& numbers) {
  int count = 0;
  const auto ringing = [](const KSPTapiCall& call) {
    const DWORD state = call.GetCallState();
    return state == LINECALLSTATE_RINGBACK || state == LINECALLSTATE_UNKNOWN;
  };
  for (const KSPTapiCallPtr& call : m_Calls.Matching(ringing)) {
    // The number is read before the idle message, while the call is certain to be untouched by the
    // application's answer to it.
    numbers.push_back(call->GetOtherParty());
    ++count;
    SendNSetCallState(call, LINECALLSTATE_IDLE, 0);
    if (!IsLineOpen()) RemoveCall(call);
  }
  return count;
}

// Keeps what can be dialled and drops the rest: "9-01 #" becomes "901#". Text without digits, * or
// # gives an empty string.
std::string KSPTapiLineDevice::FilterDigits(const std::string& text) {
  std::string digits;
  for (const char c : text) {
    if ((c >= '0' && c <= '9') || c == '*' || c == '#') digits.push_back(c);
  }
  return digits;
}

// ---------------------------------------------------------------------------------------------
// Messages to TAPI

void KSPTapiLineDevice::LineEvent(HTAPICALL htCall, DWORD message, DWORD_PTR param1,
                                  DWORD_PTR param2, DWORD_PTR param3) {
  // One local copy serves both the null check and the call, so the two cannot see different
  // pointers.
  const LINEEVENT proc = m_lpfnEventProc;
  // On a closed line the message is dropped silently. Callers therefore need not check, but must
  // not count on delivery either.
  if (!IsLineOpen() || proc == nullptr) return;
  proc(m_htLine, htCall, message, param1, param2, param3);
}

// Sets state and mode and tells TAPI, but only if one of them changed; a repeated report from the
// exchange sends nothing. Both are stored before the message goes out, so an application that asks
// for the call status from within the callback sees the new values.
void KSPTapiLineDevice::SendNSetCallState(const KSPTapiCallPtr& call, DWORD state, DWORD mode) {
  if (!call) return;
  if (call->GetCallState() == state && call->GetCallMode() == mode) return;
  // Counted before the message, because the application may release the call while handling it.
  const int callsBefore = m_Calls.GetCount();
  // The entry time belongs to the state. A change of mode alone, such as from active to held while
  // connected, keeps the old time.
  if (call->GetCallState() != state) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    now.wMilliseconds = 0;
    call->Update([&](KSPCallFields& c) { c.m_StateEntryTime = now; });
  }
  call->SetCallState(state);
  call->SetCallMode(mode);

  // The longest text, "4294967295 - Unknown", needs 21 bytes with its zero.
  char unknownType[32];
  const char* typeText = TypeText(m_dwTypeCode);
  if (typeText == nullptr) {
    std::snprintf(unknownType, sizeof(unknownType), "%u - Unknown", m_dwTypeCode);
    typeText = unknownType;
  }
  KSPTrace(2,
           ">>> KSPTapiLineDevice-%s::SendNSetCallState() - [OpenFlag(%s), Device Type : %s, Call "
           "Handle : 0x%X, Call State : %s, Mode : %s]",
           GetDeviceNumber().c_str(), IsLineOpen() ? "0" : "X", typeText, call->GetHandle(),
           CallStateText(state), ModeText(state, mode));
  LineEvent(call->Get(&KSPCallFields::m_htCall), LINE_CALLSTATE, state, mode, kMediaVoice);

  // The exchange is asked again for the remaining calls once one of several goes idle.
  if (state == LINECALLSTATE_IDLE && callsBefore >= 2 && IsStation()) QueryDeviceCallStatus(0);
}

void KSPTapiLineDevice::SendCallInfoChangedMsg(const KSPTapiCallPtr& call, DWORD changedFields) {
  if (!call) {
    KSPTrace(0,
             ">>> ERROR REPORT : KSPTapiLineDevice-%s::SendCallInfoChangedMsg --> Requested Call "
             "Handle is NULL.",
             GetDeviceNumber().c_str());
    return;
  }
  // An idle call has nothing left to announce, so the message is held back and only traced.
  if (call->GetCallState() == LINECALLSTATE_IDLE) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::SendCallInfoChangedMsg --> Couldn't send the LINE_CALLINFO "
             "to the idle call handle.",
             GetDeviceNumber().c_str());
    return;
  }
  LineEvent(call->Get(&KSPCallFields::m_htCall), LINE_CALLINFO, changedFields, 0, 0);
}

int KSPTapiLineDevice::LineNumberChangedEvent(const std::string& newNumber) {
  // The old number is kept for the device list, which is told both.
  const std::string before = GetDeviceNumber();
  KSPTrace(2,
           ">>> KSPTapiLineDevice-%s::LineNumberChangedEvent - Sending the Event "
           "(LINEADDRESSSTATE_CAPSCHANGE) to the original deivce",
           before.c_str());
  m_strDeviceNumber.Set(newNumber);
  m_strLineName.Set("VRX Line " + newNumber);
  if (KSPDeviceList* list = m_pDeviceList.load()) list->NumberChanged(*this, before, newNumber);
  SendAddressStateMsg(LINEADDRESSSTATE_CAPSCHANGE);
  SendLineDevStateMsg(LINEDEVSTATE_CAPSCHANGE, 0, 0);
  return 1;
}

void KSPTapiLineDevice::SendAddressStateMsg(DWORD state) {
  LineEvent(0, LINE_ADDRESSSTATE, m_dwAddressID, state, 0);
}

void KSPTapiLineDevice::SendLineDevStateMsg(DWORD state, DWORD_PTR param2, DWORD_PTR param3) {
  LineEvent(0, LINE_LINEDEVSTATE, state, param2, param3);
}

void KSPTapiLineDevice::SendNewCallMsg(const KSPTapiCallPtr& call) {
  if (!call) return;
  // TAPI writes its handle during the callback; the call takes it under its own lock after.
  HTAPICALL htCall = call->Get(&KSPCallFields::m_htCall);
  // TAPI gets the driver's handle as a value and the address of the local variable to fill. The
  // variable only has to live until the callback returns.
  LineEvent(0, LINE_NEWCALL, call->GetHandle(), reinterpret_cast<DWORD_PTR>(&htCall), 0);
  // On a closed line no message was sent, and the handle read above is written back unchanged.
  call->Update([&](KSPCallFields& c) { c.m_htCall = htCall; });
}

// Has to run while the line is still open, since LineEvent sends nothing afterwards. The calls go
// first, so none is left when the application learns that the line is closed. This does not mark
// the line as closed; LineClose does.
void KSPTapiLineDevice::SendLineClose() {
  RemoveAllCalls();
  {
    std::lock_guard guard(m_AddressStatusLock);
    m_DataBlock.clear();
    // clear alone would keep the memory reserved; this asks for it to be given back.
    m_DataBlock.shrink_to_fit();
  }
  LineEvent(0, LINE_CLOSE, 0, 0, 0);
}

// Sends the present state again without changing it. Unlike SendNSetCallState it does not compare
// first, so it also works when nothing has changed.
void KSPTapiLineDevice::SendCallStateMsg(const KSPTapiCallPtr& call) {
  if (!call) return;
  LineEvent(call->Get(&KSPCallFields::m_htCall), LINE_CALLSTATE, call->GetCallState(),
            call->GetCallMode(), kMediaVoice);
}

// ---------------------------------------------------------------------------------------------
// Capabilities and status

const char* KSPTapiLineDevice::TypeBracketText() const {
  switch (m_dwTypeCode) {
    case KSP_TYPE_ANALOG_STATION: return "[AS]";
    case KSP_TYPE_DIGITAL_STATION: return "[DS]";
    case KSP_TYPE_VOICE_MAIL_PORT: return "[VMP]";
    case KSP_TYPE_ANALOG_TRUNK: return "[AT]";
    case KSP_TYPE_ISDN_TRUNK: return "[IT or DT]";
    case KSP_TYPE_ISDN_STATION: return "[IS]";
    case KSP_TYPE_WIRELESS_STATION: return "[DP]";
    default: return "[Unknown]";
  }
}

// Wants at least the whole fixed part, unlike LineGetAddressCaps, which is content with the size
// words. If the texts do not fit, the fixed part is still filled, the result is 0 and dwNeededSize
// tells how much to bring.
LONG KSPTapiLineDevice::LineGetDevCaps(LINEDEVCAPS* caps) {
  KSPTrace(2,
           ">>> KSPTapiLineDevice-%s::LineGetDevCaps - Device Name : %s, Line Device ID - 0x%02x, "
           "Device Type - %u%s",
           GetDeviceNumber().c_str(), GetLineName().c_str(), GetDeviceID(), m_dwTypeCode,
           TypeBracketText());
  if (caps == nullptr || caps->dwTotalSize < KSP_DEVCAPS_FIXED_SIZE) {
    return LINEERR_STRUCTURETOOSMALL;
  }
  // The order must match the size/offset pairs below, as they are joined by index. The last text,
  // the kind of line, travels as device-specific data.
  const std::u16string texts[] = {Wide(kProviderInfo), Wide(kSwitchInfo), Wide(GetLineName()),
                                  Wide(IsStation() ? "EXTENSION" : "TRUNK")};
  DWORD needed = KSP_DEVCAPS_FIXED_SIZE;
  for (const std::u16string& text : texts) needed += WideSize(text);
  caps->dwNeededSize = needed;
  caps->dwUsedSize = KSP_DEVCAPS_FIXED_SIZE;
  // All four texts are written or none, so no pair ever points to half a set.
  if (caps->dwTotalSize >= needed) {
    DWORD* pairs[][2] = {{&caps->dwProviderInfoSize, &caps->dwProviderInfoOffset},
                         {&caps->dwSwitchInfoSize, &caps->dwSwitchInfoOffset},
                         {&caps->dwLineNameSize, &caps->dwLineNameOffset},
                         {&caps->dwDevSpecificSize, &caps->dwDevSpecificOffset}};
    for (int i = 0; i < 4; ++i) {
      PutWide(caps, caps->dwUsedSize, texts[i]);
      *pairs[i][0] = WideSize(texts[i]);
      *pairs[i][1] = caps->dwUsedSize;
      caps->dwUsedSize += WideSize(texts[i]);
    }
  }
  caps->dwPermanentLineID = m_dwPermanentLineID;
  caps->dwStringFormat = STRINGFORMAT_ASCII;
  caps->dwAddressModes = LINEADDRESSMODE_ADDRESSID;
  // LineGetNumAddressIDs gives the same count, and the address functions accept only
  // m_dwAddressID. These have to change together.
  caps->dwNumAddresses = 1;
  caps->dwBearerModes = LINEBEARERMODE_VOICE;
  caps->dwMaxRate = 9600;
  caps->dwMediaModes = kMediaVoice;
  caps->dwGenerateToneModes = 0;
  caps->dwGenerateToneMaxNumFreq = 0;
  caps->dwMonitorToneMaxNumEntries = 0;
  caps->dwMonitorDigitModes = 0;
  caps->dwDevCapFlags = LINEDEVCAPFLAGS_CLOSEDROP | LINEDEVCAPFLAGS_DIALBILLING |
                        LINEDEVCAPFLAGS_DIALQUIET | LINEDEVCAPFLAGS_DIALDIALTONE;
  caps->dwMaxNumActiveCalls = 1;
  caps->dwAnswerMode = LINEANSWERMODE_DROP;
  caps->dwRingModes = 1;
  caps->dwLineStates = 0x011C07FF;
  caps->dwLineFeatures = LINEFEATURE_DEVSPECIFIC | LINEFEATURE_FORWARD | LINEFEATURE_MAKECALL |
                         LINEFEATURE_SETDEVSTATUS | LINEFEATURE_FORWARDFWD | LINEFEATURE_FORWARDDND;
  return 0;
}

LONG KSPTapiLineDevice::LineGetAddressCaps(DWORD addressID, LINEADDRESSCAPS* caps) {
  KSPTrace(2,
           ">>> KSPTapiLineDevice-%s::LineGetAddressCaps - Device Name : %s, Line Device ID - "
           "0x%02x, Device Type - %u%s",
           GetDeviceNumber().c_str(), GetLineName().c_str(), GetDeviceID(), m_dwTypeCode,
           TypeBracketText());
  if (addressID != m_dwAddressID) return LINEERR_INVALADDRESSID;
  if (caps == nullptr || caps->dwTotalSize < kHeaderSize) return LINEERR_STRUCTURETOOSMALL;
  const std::u16string address = Wide(GetDeviceNumber());
  const DWORD addressSize = WideSize(address);
  // The variable part is the number and one byte for the device type: for "201" it is 8 + 1 = 9
  // bytes behind the fixed part.
  caps->dwNeededSize = KSP_ADDRESSCAPS_FIXED_SIZE + addressSize + 1;
  // A structure below its fixed part learns only the size it needs.
  if (caps->dwTotalSize < KSP_ADDRESSCAPS_FIXED_SIZE) {
    caps->dwUsedSize = kHeaderSize;
    return 0;
  }
  caps->dwUsedSize = KSP_ADDRESSCAPS_FIXED_SIZE;
  if (caps->dwTotalSize >= caps->dwNeededSize) {
    PutWide(caps, KSP_ADDRESSCAPS_FIXED_SIZE, address);
    caps->dwAddressSize = addressSize;
    caps->dwAddressOffset = KSP_ADDRESSCAPS_FIXED_SIZE;
    // The type byte follows the number's closing zero directly. Only the low eight bits of the
    // code fit.
    reinterpret_cast<BYTE*>(caps)[KSP_ADDRESSCAPS_FIXED_SIZE + addressSize] =
        static_cast<BYTE>(m_dwTypeCode);
    caps->dwDevSpecificSize = 1;
    caps->dwDevSpecificOffset = KSP_ADDRESSCAPS_FIXED_SIZE + addressSize;
    caps->dwUsedSize = caps->dwNeededSize;
  }
  caps->dwLineDeviceID = GetDeviceID();
  caps->dwAddressSharing = LINEADDRESSSHARING_PRIVATE;
  caps->dwAddressStates = 0x16F;
  caps->dwCallInfoStates = 0x400FC3E0;
  caps->dwCallerIDFlags = 0x4C;
  caps->dwCalledIDFlags = 0x4C;
  caps->dwConnectedIDFlags = 0x4C;
  caps->dwRedirectionIDFlags = 0x4C;
  caps->dwRedirectingIDFlags = 0x4C;
  caps->dwCallStates = 0xFD6B;
  caps->dwDialToneModes = LINEDIALTONEMODE_INTERNAL | LINEDIALTONEMODE_EXTERNAL;
  caps->dwBusyModes = LINEBUSYMODE_STATION | LINEBUSYMODE_TRUNK;
  caps->dwSpecialInfo = 0x10;
  caps->dwDisconnectModes = 0x4009D;
  caps->dwMaxNumActiveCalls = 1;
  caps->dwMaxNumOnHoldCalls = 30;
  caps->dwMaxNumOnHoldPendingCalls = 1;
  caps->dwMaxNumConference = 5;
  caps->dwMaxNumTransConf = 5;
  caps->dwAddrCapFlags = 0x742F460;
  caps->dwCallFeatures = 0x8F278BFE;
  caps->dwRemoveFromConfCaps = LINEREMOVEFROMCONF_ANY;
  caps->dwRemoveFromConfState = LINECALLSTATE_IDLE;
  caps->dwTransferModes = 3;
  caps->dwParkModes = LINEPARKMODE_DIRECTED | LINEPARKMODE_NONDIRECTED;
  caps->dwForwardModes = 0x1117;
  caps->dwMaxForwardEntries = 2;
  caps->dwMaxSpecificEntries = 0;
  caps->dwMaxCallCompletions = 30;
  caps->dwCallCompletionConds = 3;
  caps->dwCallCompletionModes = 15;
  caps->dwNumCompletionMessages = 1;
  caps->dwAddressFeatures = 0x37A7;
  caps->dwMaxCallDataSize = 1024;
  caps->dwCallFeatures2 = 0x3FF;
  caps->dwConnectedModes = LINECONNECTEDMODE_ACTIVE | LINECONNECTEDMODE_ACTIVEHELD;
  return 0;
}

void KSPTapiLineDevice::RunQueryAndWait(KSPStepResult (KSPTapiLineDevice::*query)(),
                                        win::Event& event, DWORD milliseconds) {
  // Reset comes before sending. The other way round, an answer that arrives at once would be wiped
  // out and the wait would run to its end.
  event.Reset();
  // No answer comes to a query that was not sent, so there is nothing to wait for.
  if ((this->*query)() != 1) return;
  // The result is not looked at: after a timeout the refresh simply goes on with the values known
  // so far.
  WaitForSingleObject(&event, milliseconds);
}

// Asks the exchange for fresh values before a device status is reported. It blocks the calling
// thread, so it must not run on the thread that handles the answers, or each wait would time out.
void KSPTapiLineDevice::RefreshDevStatus() {
  // A station out of service is not asked, which spares the caller the full waiting time.
  if (StatusOf(&KSPStationStatus::m_bInService) == 0) return;
  // Marks that someone waits for this answer. The mark is set before the query and taken back
  // after it, whether or not the answer came.
  UpdateStatus([&](KSPStationStatus& s) { s.m_bLineCallStatusWait = 1; });
  RunQueryAndWait(&KSPTapiLineDevice::QueryLineCallStatus, m_EventLineCallStatus,
                  kRefreshLineCallStatusMs);
  UpdateStatus([&](KSPStationStatus& s) { s.m_bLineCallStatusWait = 0; });
  RunQueryAndWait(&KSPTapiLineDevice::QueryStatusSnapshot, m_EventSnapshot, kRefreshSnapshotMs);
  // The snapshot covers what the three queries below ask for. They are sent only if it did not
  // arrive and the owner reports a switch older than 2.69.
  if (StatusOf(&KSPStationStatus::m_bSnapshotReceived) != 0 || !m_Owner.IsOlderSwitch(2, 69))
    return;
  // These three share one event, so they must run one after another; each call resets it for its
  // own answer.
  RunQueryAndWait(&KSPTapiLineDevice::QueryMessageWaiting, m_EventQuery, kRefreshQueryMs);
  RunQueryAndWait(&KSPTapiLineDevice::QueryCallbackList, m_EventQuery, kRefreshQueryMs);
  RunQueryAndWait(&KSPTapiLineDevice::QueryStatusK, m_EventQuery, kRefreshQueryMs);
}

LONG KSPTapiLineDevice::LineGetDevStatus(LINEDEVSTATUS* status) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineGetDevStatus", GetDeviceNumber().c_str());
  if (status == nullptr || status->dwTotalSize < kHeaderSize) return LINEERR_STRUCTURETOOSMALL;
  status->dwNeededSize = KSP_DEVSTATUS_FIXED_SIZE;
  if (status->dwTotalSize < KSP_DEVSTATUS_FIXED_SIZE) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineGetDevStatus --> Total Size is less than the Needed "
             "Size. return 0",
             GetDeviceNumber().c_str());
    status->dwUsedSize = kHeaderSize;
    return 0;
  }
  // Unsolicited notifications wait while the read runs.
  UpdateStatus([&](KSPStationStatus& s) { s.m_bDevStatusRead = 1; });
  status->dwUsedSize = KSP_DEVSTATUS_FIXED_SIZE;
  status->dwNumActiveCalls = static_cast<DWORD>(m_Calls.CountActive());
  status->dwNumOnHoldCalls = static_cast<DWORD>(m_Calls.CountHeld());
  status->dwNumOnHoldPendCalls = static_cast<DWORD>(m_Calls.CountHeldPendingTransfer());
  // Forwarding is offered only while the line has no call. During a connected call only a new call
  // can be started.
  if (m_Calls.GetCount() == 0) {
    status->dwLineFeatures = LINEFEATURE_FORWARD | LINEFEATURE_MAKECALL;
  } else if (HasConnectedCall()) {
    status->dwLineFeatures = LINEFEATURE_MAKECALL;
  }
  // Comes before the message, callback and lock values are read below, so that these already hold
  // the refreshed state.
  if (IsStation() && StatusOf(&KSPStationStatus::m_bDevStatusRefresh) != 0) RefreshDevStatus();

  // Read once, so the number of completions and the message-waiting flag cannot contradict each
  // other if a report arrives in between.
  const int waiting = StatusOf(&KSPStationStatus::m_nWaitingMessages);
  // Waiting messages count as completions too: 2 callbacks and 1 message give 3.
  status->dwNumCallCompletions =
      static_cast<DWORD>(StatusOf(&KSPStationStatus::m_nCallbackCount) + waiting);
  DWORD flags = LINEDEVSTATUSFLAGS_CONNECTED;
  if (StatusOf(&KSPStationStatus::m_bInService) != 0) flags |= LINEDEVSTATUSFLAGS_INSERVICE;
  if (waiting != 0) flags |= LINEDEVSTATUSFLAGS_MSGWAIT;
  // Read as a signed byte, so 0 and values from 0x80 up do not count as locked.
  if (static_cast<signed char>(GetStationLockState()) > 0) flags |= LINEDEVSTATUSFLAGS_LOCKED;
  status->dwDevStatusFlags = flags;
  // The refresh is used up. The next status read answers from stored values unless the refresh
  // mark is set again.
  UpdateStatus([&](KSPStationStatus& s) {
    s.m_bDevStatusRefresh = 0;
    s.m_bSnapshotReceived = 0;
  });
  // Ends the hold set above. A return added between the two would leave notifications waiting for
  // good.
  EndStatusRead(&KSPStationStatus::m_bDevStatusRead);
  return 0;
}

BYTE KSPTapiLineDevice::GetStationLockState() const {
  std::lock_guard guard(m_AddressStatusLock);
  return m_AddressStatus[KSP_AS_LOCK_STATE];
}

void KSPTapiLineDevice::SetStationLockState(BYTE state) {
  std::lock_guard guard(m_AddressStatusLock);
  m_AddressStatus[KSP_AS_LOCK_STATE] = state;
}

// ---------------------------------------------------------------------------------------------
// Calls

LONG KSPTapiLineDevice::LineGetCallInfo(HDRVCALL hdCall, LINECALLINFO* info) {
  const KSPTapiCallPtr call = FindCall(hdCall);
  if (!call) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineGetCallInfo --> Call Handle[0x%X] not found. return "
             "LINEERR_INVALCALLHANDLE",
             GetDeviceNumber().c_str(), hdCall);
    return LINEERR_INVALCALLHANDLE;
  }
  // Checked here because FillCallInfo reads the structure without a null check.
  if (info == nullptr) return LINEERR_STRUCTURETOOSMALL;
  // These two belong to the line and the call does not know them, so they are written here, under
  // the same size rule FillCallInfo uses for the fixed part.
  if (info->dwTotalSize >= KSP_CALLINFO_FIXED_SIZE) {
    info->dwLineDeviceID = GetDeviceID();
    info->dwAddressID = m_dwAddressID;
  }
  return call->FillCallInfo(info);
}

LONG KSPTapiLineDevice::LineGetCallStatus(HDRVCALL hdCall, LINECALLSTATUS* status) {
  const KSPTapiCallPtr call = FindCall(hdCall);
  if (!call) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineGetCallStatus --> Call Handle[0X%X] not found. return "
             "LINEERR_INVALCALLHANDLE",
             GetDeviceNumber().c_str(), hdCall);
    return LINEERR_INVALCALLHANDLE;
  }
  if (status == nullptr) return LINEERR_STRUCTURETOOSMALL;
  // The features in the answer depend on the call's state and trunk alone, so the line adds
  // nothing of its own.
  return call->FillCallStatus(status);
}

LONG KSPTapiLineDevice::LineGetID(DWORD addressID, HDRVCALL hdCall, DWORD select,
                                  VARSTRING* deviceID, LPCWSTR deviceClass) {
  // The handle matters only when the caller selects by call, and the address only when it selects
  // by address. Selecting the line itself checks neither.
  if (select == LINECALLSELECT_CALL && !FindCall(hdCall)) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineGetID --> Call Handle[0X%X] not found. return "
             "LINEERR_INVALCALLHANDLE",
             GetDeviceNumber().c_str(), hdCall);
    return LINEERR_INVALCALLHANDLE;
  }
  if (select == LINECALLSELECT_ADDRESS && addressID != m_dwAddressID) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineGetID --> AddressID not matched. return "
             "LINEERR_INVALADDRESSID",
             GetDeviceNumber().c_str());
    return LINEERR_INVALADDRESSID;
  }
  // The comparison is exact, including case. The null check stays first, and both cases get the
  // same error.
  if (deviceClass == nullptr || AnsiOf(deviceClass) != "tapi/line") {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineGetID - Device Class should be 'tapi/line'. return "
             "LINEERR_NODEVICE!!!",
             GetDeviceNumber().c_str());
    return LINEERR_NODEVICE;
  }
  if (deviceID == nullptr || deviceID->dwTotalSize < kHeaderSize) return LINEERR_STRUCTURETOOSMALL;
  deviceID->dwNeededSize = KSP_GETID_SIZE;
  // The caller learns the needed size and no ID is written; the result is still 0.
  if (deviceID->dwTotalSize < KSP_GETID_SIZE) return 0;
  deviceID->dwUsedSize = KSP_GETID_SIZE;
  deviceID->dwStringFormat = STRINGFORMAT_BINARY;
  deviceID->dwStringSize = sizeof(DWORD);
  // The ID lies directly behind the VARSTRING header, so KSP_GETID_SIZE has to cover the header
  // plus one DWORD.
  deviceID->dwStringOffset = sizeof(VARSTRING);
  const DWORD id = GetDeviceID();
  std::memcpy(reinterpret_cast<BYTE*>(deviceID) + sizeof(VARSTRING), &id, sizeof(id));
  return 0;
}

LONG KSPTapiLineDevice::LineGetDevConfig(DWORD deviceID, VARSTRING* config, LPCWSTR deviceClass) {
  if (deviceClass == nullptr || AnsiOf(deviceClass) != "tapi/line") {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineGetDevConfig --> Device Class not matched. return "
             "LINEERR_INVALDEVICECLASS",
             GetDeviceNumber().c_str());
    return LINEERR_INVALDEVICECLASS;
  }
  // There is no configuration: an empty string, so that no stale size reaches the caller.
  if (config != nullptr && config->dwTotalSize >= sizeof(VARSTRING)) {
    config->dwNeededSize = sizeof(VARSTRING);
    config->dwUsedSize = sizeof(VARSTRING);
    config->dwStringSize = 0;
    config->dwStringOffset = 0;
  }
  return 0;
}

// Applications compare these four numbers to recognise the device-specific functions they were
// written for, so the values must stay fixed.
LONG KSPTapiLineDevice::GetExtensionID(LINEEXTENSIONID* extensionID) {
  if (extensionID == nullptr) return LINEERR_OPERATIONFAILED;
  *extensionID = {0x39E21C60, 0x382911D2, 0xBA130000, 0xF01A68EC};
  return 0;
}

LONG KSPTapiLineDevice::LineGetIcon() { return LINEERR_OPERATIONUNAVAIL; }

LONG KSPTapiLineDevice::LineGetNumAddressIDs(LPDWORD numAddressIDs) {
  if (numAddressIDs != nullptr) *numAddressIDs = 1;
  return 0;
}

LONG KSPTapiLineDevice::LineGetAddressID(LPDWORD addressID, DWORD addressMode, LPCWSTR address,
                                         DWORD size) {
  // There is one address, so the ID is the same whatever address text was given.
  if (addressID != nullptr) *addressID = m_dwAddressID;
  if (addressMode == LINEADDRESSMODE_DIALABLEADDR) return 0;
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineGetAddressID  --> return LINEERR_OPERATIONFAILED",
           GetDeviceNumber().c_str());
  return LINEERR_OPERATIONFAILED;
}

LONG KSPTapiLineDevice::LineGetCallAddressID(LPDWORD addressID) {
  if (addressID != nullptr) *addressID = m_dwAddressID;
  return 0;
}

// Only stores which line and address states TAPI wants to hear about; nothing is sent here.
LONG KSPTapiLineDevice::LineSetStatusMessages(DWORD lineStates, DWORD addressStates) {
  UpdateStatus([&](KSPStationStatus& s) {
    s.m_dwLineStates = lineStates;
    s.m_dwAddressStates = addressStates;
  });
  return 0;
}

LONG KSPTapiLineDevice::LineSetDefaultMediaDetection(DWORD mediaModes) {
  // It is enough that voice is among the requested modes. LineConditionalMediaDetection is
  // stricter and accepts voice alone.
  return (mediaModes & kMediaVoice) != 0 ? 0 : LINEERR_INVALMEDIAMODE;
}

// Checks whether a call with these parameters would be possible, without starting one. Voice is
// required as media and as bearer, and the origin has to be given by address ID.
LONG KSPTapiLineDevice::LineConditionalMediaDetection(DWORD mediaModes,
                                                      const LINECALLPARAMS* callParams) {
  if (mediaModes != kMediaVoice) return LINEERR_INVALMEDIAMODE;
  if (callParams == nullptr) return LINEERR_OPERATIONFAILED;
  if (callParams->dwBearerMode != LINEBEARERMODE_VOICE) return LINEERR_OPERATIONFAILED;
  if (callParams->dwMediaMode != kMediaVoice) return LINEERR_INVALMEDIAMODE;
  if (callParams->dwAddressMode != LINEADDRESSMODE_ADDRESSID) return LINEERR_OPERATIONFAILED;
  return 0;
}

// Voice is the only media mode, so there is nothing to store; the call only has to exist.
LONG KSPTapiLineDevice::LineSetMediaMode(HDRVCALL hdCall, DWORD mediaMode) {
  if (!FindCall(hdCall)) return LINEERR_INVALCALLHANDLE;
  return mediaMode == kMediaVoice ? 0 : LINEERR_INVALMEDIAMODE;
}

LONG KSPTapiLineDevice::LineSetAppSpecific(HDRVCALL hdCall, DWORD appSpecific) {
  const KSPTapiCallPtr call = FindCall(hdCall);
  if (!call) return LINEERR_INVALCALLHANDLE;
  // FillCallInfo gives this value back to applications in dwAppSpecific.
  call->Update([&](KSPCallFields& c) { c.m_dwAppSpecific = appSpecific; });
  return 0;
}

LONG KSPTapiLineDevice::LineSetCallData(DRV_REQUESTID requestID, HDRVCALL hdCall, LPVOID data,
                                        DWORD size) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineSetCallData", GetDeviceNumber().c_str());
  const KSPTapiCallPtr call = FindCall(hdCall);
  if (!call) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineSetCallData --> Call Handle[0X%x] not found. return "
             "LINEERR_OPERATIONFAILED",
             GetDeviceNumber().c_str(), hdCall);
    return LINEERR_OPERATIONFAILED;
  }
  const LONG result = call->SetCallData(data, size);
  // Sent after the data is stored, since applications respond by reading the call information
  // again. An idle call keeps the data but sends no message.
  SendCallInfoChangedMsg(call, LINECALLINFOSTATE_CALLDATA);
  return result;
}

// A check only: voice is the one bearer mode, so a valid request has nothing to change. The call
// must not be idle or disconnected.
LONG KSPTapiLineDevice::LineSetCallParams(DRV_REQUESTID requestID, HDRVCALL hdCall,
                                          DWORD bearerMode) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineSetCallParams", GetDeviceNumber().c_str());
  const KSPTapiCallPtr call = FindCall(hdCall);
  if (!call) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineSetCallParams --> Call Handle not found. return "
             "LINEERR_INVALCALLHANDLE",
             GetDeviceNumber().c_str());
    return LINEERR_INVALCALLHANDLE;
  }
  const DWORD state = call->GetCallState();
  if (state == LINECALLSTATE_IDLE || state == LINECALLSTATE_DISCONNECTED) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineSetCallParams --> Call State not matched. return "
             "LINEERR_INVALCALLSTATE",
             GetDeviceNumber().c_str());
    return LINEERR_INVALCALLSTATE;
  }
  if (bearerMode == LINEBEARERMODE_VOICE) return 0;
  KSPTrace(2,
           ">>> KSPTapiLineDevice-%s::LineSetCallParams --> Mode is wrong. return "
           "LINEERR_INVALBEARERMODE",
           GetDeviceNumber().c_str());
  return LINEERR_INVALBEARERMODE;
}

// ---------------------------------------------------------------------------------------------
// Open and close

LONG KSPTapiLineDevice::LineOpen(HTAPILINE htLine, LPHDRVLINE lphdLine, LINEEVENT eventProc) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineOpen - HTAPILINE : 0x%X, LPHDRVLINE : 0x%lX",
           GetDeviceNumber().c_str(), htLine,
           static_cast<unsigned long>(reinterpret_cast<DWORD_PTR>(lphdLine)));
  // Handle and callback are stored before the line is marked open, because LineEvent uses both
  // from that moment on.
  m_htLine = htLine;
  m_lpfnEventProc = eventProc;
  if (lphdLine == nullptr) {
    KSPTrace(
        2, ">>> KSPTapiLineDevice-%s::LineOpen - Driver Line Handle is null. return LINEERR_NOMEM",
        GetDeviceNumber().c_str());
    return LINEERR_NOMEM;
  }
  // Each opening gets a new driver handle, so a handle kept from an earlier opening no longer
  // matches. The device list is told old and new to stay in step.
  const HDRVLINE hdLine = KSPNewDriverHandle();
  const HDRVLINE before = m_hdLine.exchange(hdLine);
  if (KSPDeviceList* list = m_pDeviceList.load()) list->LineHandleChanged(*this, before, hdLine);
  *lphdLine = hdLine;
  m_bLineOpen = 1;
  // The calls the exchange reported while the line was closed, on a thread of their own.
  m_pCallDispatcher.reset();
  // Taken after the line is open, so calls that were known before are handed to the dispatcher.
  // Without any, no thread is made.
  std::vector<KSPTapiCallPtr> calls = m_Calls.Snapshot();
  if (calls.empty()) return 0;
  m_pCallDispatcher = std::make_unique<KSPCallDispatcherThread>(*this, std::move(calls));
  // A thread that does not start is only traced. The line is open all the same, and later events
  // still reach the application.
  if (!m_pCallDispatcher->Start()) {
    KSPTrace(0, ">>> ERROR REPORT : KSPTapiLineDevice-%s::LineOpen --> No call dispatcher thread",
             GetDeviceNumber().c_str());
  }
  return 0;
}

void KSPTapiLineDevice::ResetAddressStatusForClose() {
  std::lock_guard guard(m_AddressStatusLock);
  // The data flag, every count and result field behind it, and the key-program page.
  std::fill(m_AddressStatus.begin() + KSP_AS_DATA_FLAG, m_AddressStatus.end(), BYTE{0});
  const LONG noPage = -1;
  // The fill above has turned the page into 0, so the "no page" value from the constructor is put
  // back. Bytes in front of the data flag, such as the texts before it, keep their contents.
  std::memcpy(&m_AddressStatus[KSP_AS_KEY_PAGE], &noPage, sizeof(noPage));
  m_DataBlock.clear();
  m_DataBlock.shrink_to_fit();
  // Data and states held back for a later notification belong to the application that is leaving
  // and must not reach the next one.
  m_PendingData.clear();
  m_dwHeldAddressStates = 0;
  m_dwHeldLineStates = 0;
}

// The order counts: first what still needs the open line, then the waiting request, then the
// steps, and the calls last. Always returns 0.
LONG KSPTapiLineDevice::LineClose() {
  KSPTrace(2,
           ">>> KSPTapiLineDevice-%s::LineClose - Removed all existing call handles and reset all "
           "line data",
           GetDeviceNumber().c_str());
  // Done first, while the line can still send to the exchange.
  if (StatusOf(&KSPStationStatus::m_bIMRegistered) != 0) {
    UnregisterForIM();
    UpdateStatus([&](KSPStationStatus& s) { s.m_bIMRegistered = 0; });
  }
  // A request still waiting for the exchange would never be answered once the line is gone.
  if (const DRV_REQUESTID requestID = TakeRequestID()) {
    m_Owner.Complete(requestID, LINEERR_OPERATIONFAILED);
  }
  // Follows the completion above, so a late reply finds no step and sends no further commands for
  // the ended request.
  DropContinuation();
  SetQueryContinuation(nullptr);
  UpdateStatus([&](KSPStationStatus& s) { s.m_bEventData = 0; });
  ResetAddressStatusForClose();
  const HDRVLINE before = m_hdLine.exchange(KSP_LINE_HANDLE_CLOSED);
  if (KSPDeviceList* list = m_pDeviceList.load())
    list->LineHandleChanged(*this, before, KSP_LINE_HANDLE_CLOSED);
  // From here LineEvent drops everything, so removing the calls below sends no messages.
  m_bLineOpen = 0;
  // The dispatcher works with the line's calls, so it is stopped before they are removed. The
  // object itself stays until the next LineOpen or the destructor.
  if (m_pCallDispatcher) m_pCallDispatcher->Stop();
  RemoveAllCalls();
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Status query entries

KSPStepResult KSPTapiLineDevice::QueryForward() { return QueryForwardStart(GetDeviceNumber()); }
// The forms without arguments let RunQueryAndWait take a query as a member pointer. The number is
// read at the time of the call, so after LineNumberChangedEvent the exchange is asked about the
// new one.
KSPStepResult KSPTapiLineDevice::QueryDND() { return QueryDNDStart(GetDeviceNumber()); }
KSPStepResult KSPTapiLineDevice::QueryMessageWaiting() {
  return QueryMessageWaitingStart(GetDeviceNumber());
}
KSPStepResult KSPTapiLineDevice::QueryCallbackList() {
  return QueryCallbackListStart(GetDeviceNumber());
}
KSPStepResult KSPTapiLineDevice::QueryLineCallStatus() {
  return QueryLineCallStatusStart(GetDeviceNumber(), 1);
}
KSPStepResult KSPTapiLineDevice::QueryStatusSnapshot() {
  return QueryStatusSnapshotStart(GetDeviceNumber());
}
KSPStepResult KSPTapiLineDevice::QueryVMCount() { return QueryVMCountStart(GetDeviceNumber()); }
KSPStepResult KSPTapiLineDevice::QueryVMRecord() { return QueryVMRecordStart(GetDeviceNumber()); }
KSPStepResult KSPTapiLineDevice::QueryStatusP() { return QueryStatusPStart(GetDeviceNumber()); }
KSPStepResult KSPTapiLineDevice::QueryStatusU() { return QueryStatusUStart(GetDeviceNumber()); }
KSPStepResult KSPTapiLineDevice::QueryStatusK() { return QueryStatusKStart(GetDeviceNumber()); }
KSPStepResult KSPTapiLineDevice::QueryStatusX() { return QueryStatusXStart(GetDeviceNumber()); }
KSPStepResult KSPTapiLineDevice::UnregisterForIM() {
  return UnregisterForIMStart(GetDeviceNumber());
}

// Allows one call status query at a time. A second request while the mark is set returns 1 without
// sending, which callers see as success. RemoveCall clears the mark with the last call, as does
// RemoveAllCalls.
KSPStepResult KSPTapiLineDevice::QueryDeviceCallStatus(int flag) {
  // Reading the old mark and setting the new one happen in one status update, so of two threads
  // asking together only one sends.
  if (UpdateStatus([&](KSPStationStatus& s) { return std::exchange(s.m_bCallStatusQuery, 1); }) !=
      0)
    return 1;
  KSPTrace(
      2, ">>> KSPTapiLineDevice-%s::QueryDeviceCallStatus --> Request the current call status !!!!",
      GetDeviceNumber().c_str());
  return QueryDeviceCallStatusStart(GetDeviceNumber(), flag);
}
