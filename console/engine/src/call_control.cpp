// The operator's call control: each operation checks its preconditions, issues one request on
// the operator's line and waits for its reply; the call-state events that follow move the calls
// between the views.
#include <cstdlib>
#include <cstring>

#include "console/call_control.h"
#include "console/helpers.h"
#include "console/string_ids.h"
#include "console/tapi_line.h"
#include "console/trace_log.h"

namespace {

// Room for one forwarding entry and its text. The list's two leading DWORDs and an entry of six
// take 32 bytes, where the text starts, which leaves 48 bytes: 47 characters and a zero.
constexpr DWORD KTR_FORWARD_LIST_SIZE = 80;
constexpr DWORD KTR_FORWARD_TEXT_AT = 32;
constexpr DWORD KTR_CONFERENCE_PARTIES = 5;
constexpr DWORD KTR_RINGS_NO_ANSWER = 5;

}  // namespace

bool CTAPILine::OperatorLineOpen() const {
  return IsValidLine(m_nOperatorLine) &&
         m_pLines[static_cast<std::size_t>(m_nOperatorLine)].hLine != 0;
}

// Handle 0 marks a free slot and gives null. Handle 1 marks a slot reserved for a call whose real
// handle is not known yet; it is returned, so callers test for hCall <= 1 before giving the handle
// to TAPI. Do not keep the pointer across a wait, since events can change the table meanwhile:
// keep the handle and find the entry again.
const CALLENTRY* CTAPILine::Entry(int index) const {
  if (index < 0 || index >= static_cast<int>(m_Calls.size())) return nullptr;
  const CALLENTRY& entry = m_Calls[static_cast<std::size_t>(index)];
  return entry.hCall != 0 ? &entry : nullptr;
}

// Returns 0, which is no LINECALLSTATE value, when there is no entry.
DWORD CTAPILine::StateOf(int index) const {
  const CALLENTRY* entry = Entry(index);
  return entry ? entry->dwState : 0;
}

std::string CTAPILine::LineAddress(int line) const {
  return IsValidLine(line) ? m_pLines[static_cast<std::size_t>(line)].strAddress : std::string();
}

// A missing frame or view ends as -1, since dynamic_cast of a null pointer is null. Callers that
// need a fallback ask with firstRow FALSE and then TRUE.
int CTAPILine::SelectedCall(ConsoleView kind, BOOL firstRow) const {
  IConsoleFrame* frame = GetMainFrame();
  IConsoleView* view = frame ? frame->FindView(kind) : nullptr;
  if (kind == ConsoleView::Incoming) {
    auto* incoming = dynamic_cast<IIncomingView*>(view);
    return incoming ? incoming->GetSelectedCallIndex(firstRow) : -1;
  }
  auto* list = dynamic_cast<ICallListView*>(view);
  return list ? list->GetSelectedCallIndex(firstRow) : -1;
}

// Callers pass a copy of the entry made before their request, because by the time it has succeeded
// the slot may be free or hold another call. A trunk of -1 is recorded as empty text.
void CTAPILine::RecordDiversion(const CALLENTRY& call, BYTE kind, const std::string& target) {
  if (!m_pDoc) return;
  const std::string trunk = call.nTrunk == -1 ? std::string() : std::to_string(call.nTrunk);
  m_pDoc->AddDiversion(call.strNumber, kind, trunk, target);
}

// Called once a request has been accepted but before its reply is awaited, so the events that
// arrive during the wait already find the target.
void CTAPILine::NoteTransferTarget(int index, const std::string& target) {
  if (!Entry(index)) return;
  CALLENTRY& entry = m_Calls[static_cast<std::size_t>(index)];
  entry.strXferTarget = target;
  // The caller's transfer chain names the line the call went to, when it went to one.
  const int line = FindLineByTel(target);
  if (entry.pCallInfo && m_pDoc)
    m_pDoc->UpdateTransferChain(
        entry.pCallInfo, target,
        IsValidLine(line) ? m_pLines[static_cast<std::size_t>(line)].strLineName : std::string());
}

void CTAPILine::ResetOperatorLineStatus() {
  if (!IsValidLine(m_nOperatorLine)) return;
  LINERECORD& record = m_pLines[static_cast<std::size_t>(m_nOperatorLine)];
  // The calls still on the line and the transfers waiting for it stay: only the status goes.
  auto calls = std::move(record.pCallList);
  auto queue = std::move(record.pXferQueue);
  // Saved because the reset would lose it; it is put back only while calls remain on the line, so
  // an empty line keeps the lamp the reset gave it.
  const DWORD lamp = record.dwLampState;
  ResetLineRecord(record, TRUE);
  record.pCallList = std::move(calls);
  record.pXferQueue = std::move(queue);
  if (record.pCallList && !record.pCallList->IsEmpty()) record.dwLampState = lamp;
}

void CTAPILine::ShowOrLog(UINT textId, const char* logText) {
  IConsoleFrame* frame = GetMainFrame();
  if (frame && frame->HasWindow())
    m_ui.MessageBox(textId, MB_ICONEXCLAMATION);
  else
    TraceLog("%s", logText);
}

// Decides what happens to a connected call before another is taken; 0 means go on. Setting 0
// refuses, 1 drops the call and 2 holds it; other settings leave it alone. Drop and hold both wait
// for a reply, so callers must look up their own call again afterwards.
LONG CTAPILine::ApplyOnAnswerRule() {
  if (!HasConnectedCall()) return 0;
  switch (m_nOnAnswer) {
    case 0: return -1;
    case 1: return Drop(KTR_INDEX_CONNECTED) != 0 ? -1 : 0;
    case 2: return Hold("") != 0 ? -1 : 0;
    default: return 0;
  }
}

// Takes the given call, or else one from the incoming view. Only an offered call can be answered,
// and none while there is a conference.
LONG CTAPILine::Answer(int callIndex) {
  if (!OperatorLineOpen() || ConfCallFlag >= 0) return -1;
  int index = callIndex;
  if (index < 0) index = SelectedCall(ConsoleView::Incoming, FALSE);
  if (index < 0) index = SelectedCall(ConsoleView::Incoming, TRUE);
  const CALLENTRY* entry = Entry(index);
  if (!entry || entry->hCall <= 1 || entry->dwState != LINECALLSTATE_OFFERING) return -1;
  // The handle is kept because the entry pointer and the index may be stale once the rule below
  // has waited.
  const HCALL hCall = entry->hCall;
  if (ApplyOnAnswerRule() != 0) return -1;
  // The drop or hold waited: the call must still be offered.
  const CALLENTRY* again = Entry(FindCallByHandle(hCall));
  if (!again || again->dwState != LINECALLSTATE_OFFERING) return -1;
  return FinishRequest(lineAnswer(hCall, nullptr, 0), "lineAnswer");
}

// KTR_INDEX_HELD_XFER means the held party of a transfer and KTR_INDEX_CONNECTED the current call.
// Another negative index tries the selection in the active view, then in the held view, then the
// current call. With the held party at 2 and a current call at 5, asking for 2 drops 5.
LONG CTAPILine::Drop(int callIndex) {
  if (!OperatorLineOpen()) return -1;
  int index = callIndex;
  if (callIndex == KTR_INDEX_HELD_XFER) {
    index = OHPTCallFlag;
  } else if (callIndex == KTR_INDEX_CONNECTED) {
    index = CurrentFlag;
  } else if (callIndex < 0) {
    index = SelectedCall(ConsoleView::Active, FALSE);
    if (index < 0) index = SelectedCall(ConsoleView::Held, FALSE);
    if (index < 0) index = CurrentFlag;
  }
  // The held party of a transfer is never cut off while the operator talks to the other one.
  if (index >= 0 && index == OHPTCallFlag && Entry(CurrentFlag)) index = CurrentFlag;
  const CALLENTRY* entry = Entry(index);
  if (!entry || entry->hCall <= 1 || entry->dwState == LINECALLSTATE_IDLE) return -1;
  return FinishRequest(lineDrop(entry->hCall, nullptr, 0), "lineDrop/lineCompleteTransfer");
}

// Holds the current call, optionally for a target line. If that line is idle the call is
// transferred to it at once; otherwise it joins the line's transfer queue and is held. A target
// that matches no line still holds the call, but without a queue entry.
LONG CTAPILine::Hold(const std::string& target) {
  if (!OperatorLineOpen() || !HasConnectedCall()) return -1;
  const int index = CurrentFlag;
  // A copy, because RecordDiversion() needs the caller's data after the wait.
  const CALLENTRY call = m_Calls[static_cast<std::size_t>(index)];
  const HCALL hCall = call.hCall;
  const int line = target.empty() ? GetLineEnd() : FindLineByTel(target);
  LINERECORD* targetLine = nullptr;
  if (IsValidLine(line)) {
    targetLine = &m_pLines[static_cast<std::size_t>(line)];
    if (targetLine->dwLampState == LINECALLSTATE_IDLE) return BlindTransfer(-1, target, index);
    // Queue entry and hold target are set before lineHold(), so the hold's own events already see
    // them. Both are taken back below if the request fails.
    if (targetLine->pXferQueue) targetLine->pXferQueue->Add(index, hCall);
    m_Calls[static_cast<std::size_t>(index)].dwHoldTarget = static_cast<DWORD>(line);
  }
  const LONG result = FinishRequest(lineHold(hCall), "lineHold");
  // The call may have moved or ended during the wait, so its slot is looked up by handle before it
  // is written.
  const int after = FindCallByHandle(hCall);
  if (result == 0) {
    RecordDiversion(call, 1, target);
    return 0;
  }
  if (targetLine && targetLine->pXferQueue) targetLine->pXferQueue->RemoveByCall(index);
  if (after >= 0) m_Calls[static_cast<std::size_t>(after)].dwHoldTarget = KTR_NO_HOLD_TARGET;
  return result;
}

// Takes the given call, or else one from the held view. A connected call is dealt with first, and
// only then is the state checked, because the held party may have hung up during that wait.
LONG CTAPILine::Unhold(int callIndex) {
  if (!OperatorLineOpen() || ConfCallFlag >= 0) return -1;
  int index = callIndex;
  if (index < 0) index = SelectedCall(ConsoleView::Held, FALSE);
  if (index < 0) index = SelectedCall(ConsoleView::Held, TRUE);
  const CALLENTRY* entry = Entry(index);
  if (!entry || entry->hCall <= 1) return -1;
  const HCALL hCall = entry->hCall;
  if (ApplyOnAnswerRule() != 0) return -1;
  const CALLENTRY* again = Entry(FindCallByHandle(hCall));
  if (!again || (again->dwState != LINECALLSTATE_ONHOLD &&
                 again->dwState != LINECALLSTATE_ONHOLDPENDTRANSFER))
    return -1;
  return FinishRequest(lineUnhold(hCall), "lineUnhold");
}

// Needs both sides of a transfer: the current call and the held party that OHPTCallFlag points to.
LONG CTAPILine::SwapHold() {
  const CALLENTRY* active = Entry(CurrentFlag);
  const CALLENTRY* held = Entry(OHPTCallFlag);
  if (!active || !held) return -1;
  return FinishRequest(lineSwapHold(active->hCall, held->hCall), "lineSwapHold");
}

// Dials the line's own address unless useNumber is set or the line is not valid; then number is
// used.
LONG CTAPILine::MakeCall(int line, const std::string& number, BOOL useNumber) {
  const std::string dial = !useNumber && IsValidLine(line) ? LineAddress(line) : number;
  if (dial.empty()) return LINEERR_INVALADDRESS;
  m_nPendingRequest = 0;
  LONG result = 0;
  const CALLENTRY* connected = Entry(CurrentFlag);
  // A call that already has dial tone takes the number itself, so no second call is opened for it.
  if (connected && connected->dwState == LINECALLSTATE_DIALTONE) {
    result = FinishRequest(lineDial(connected->hCall, dial.c_str(), 0), "lineMakeCall");
  } else {
    // On the heap because TAPI writes the new handle when the request completes, which can be
    // after this function has returned. FinishRequest() gets the owning pointer itself; the code
    // that reads the handles after a 0 result relies on slots still being there.
    auto slots = std::make_unique<HandleSlots>();
    const HLINE hLine =
        OperatorLineOpen() ? m_pLines[static_cast<std::size_t>(m_nOperatorLine)].hLine : HLINE{0};
    const LONG request = lineMakeCall(hLine, &slots->handles[0], dial.c_str(), 0, nullptr);
    result = FinishRequest(request, "lineMakeCall", &slots);
  }
  if (result == 0) {
    m_strLastDialled = dial;
    return 0;
  }
  ResetOperatorLineStatus();
  return result;
}

// Runs linePickup() on the operator's line with the other line's address. The handle is not read
// here, and a failure clears the status of the operator's line as in MakeCall().
LONG CTAPILine::PickUp(int line) {
  if (!IsValidLine(line) || !OperatorLineOpen()) return -1;
  auto slots = std::make_unique<HandleSlots>();
  const LONG request = linePickup(m_pLines[static_cast<std::size_t>(m_nOperatorLine)].hLine, 0,
                                  &slots->handles[0], LineAddress(line).c_str(), nullptr);
  const LONG result = FinishRequest(request, "linePickup", &slots);
  if (result != 0) ResetOperatorLineStatus();
  return result;
}

// The target text takes precedence over the line's address. KTR_INDEX_CONNECTED means the current
// call; another negative index takes the selection in the active view, then in the held view.
LONG CTAPILine::BlindTransfer(int line, const std::string& target, int callIndex) {
  std::string to = target;
  if (to.empty() && IsValidLine(line)) to = LineAddress(line);
  if (to.empty()) {
    TraceLog("[CTAPILine::BlindTransfer] target number is null");
    return -1;
  }
  int index = callIndex;
  if (callIndex == KTR_INDEX_CONNECTED) {
    index = CurrentFlag;
  } else if (callIndex < 0) {
    index = SelectedCall(ConsoleView::Active, FALSE);
    if (index < 0) index = SelectedCall(ConsoleView::Held, FALSE);
  }
  if (index < 0) return -1;
  const CALLENTRY* entry = Entry(index);
  if (!entry || entry->hCall <= 1) {
    TraceLog("[CTAPILine::BlindTransfer] connected call handle is null");
    return -1;
  }
  const CALLENTRY call = *entry;
  const HCALL hCall = call.hCall;
  // TAPI lets only an owner of the call transfer it, so ownership is claimed first.
  lineSetCallPrivilege(hCall, LINECALLPRIVILEGE_OWNER);
  const LONG request = lineBlindTransfer(hCall, to.c_str(), 0);
  // A positive value is the id of an accepted request. A negative one is an error, and then the
  // old target stays.
  if (request > 0) NoteTransferTarget(index, to);
  const LONG result = FinishRequest(request, "lineBlindTransfer");
  if (result == 0) RecordDiversion(call, 2, to);
  return result;
}

// The handle is zeroed first, so Entry() no longer answers for the slot.
void CTAPILine::FreeReservedEntry(int index) {
  if (index < 0 || index >= static_cast<int>(m_Calls.size())) return;
  m_Calls[static_cast<std::size_t>(index)].hCall = 0;
  FreeCallSlot(index);
}

// Joins a handle TAPI returned with the slot reserved for it, and returns the slot where the call
// now lives or -1. Events may have come first and given the handle a slot of its own. With 4
// reserved and the call already at 6, slot 6 takes over the number and name it lacks, 4 is freed
// and 6 is returned. Otherwise the handle goes into the reserved slot.
int CTAPILine::AdoptHandle(int reserved, bool stillReserved, HCALL handle) {
  const int existing = handle > 1 ? FindCallByHandle(handle) : -1;
  if (existing >= 0 || handle <= 1 || !stillReserved) {
    if (existing >= 0 && stillReserved) {
      CALLENTRY& call = m_Calls[static_cast<std::size_t>(existing)];
      const CALLENTRY& mine = m_Calls[static_cast<std::size_t>(reserved)];
      if (call.strNumber.empty()) call.strNumber = mine.strNumber;
      if (call.strName.empty()) call.strName = mine.strName;
    }
    if (stillReserved) FreeReservedEntry(reserved);
    return existing;
  }
  m_Calls[static_cast<std::size_t>(reserved)].hCall = handle;
  return reserved;
}

namespace {

// Still the entry a request reserved: nothing took its place during the wait.
bool IsReserved(const std::vector<CALLENTRY>& calls, int index, const std::string& number,
                const std::string& name) {
  if (index < 0 || index >= static_cast<int>(calls.size())) return false;
  const CALLENTRY& entry = calls[static_cast<std::size_t>(index)];
  // Handle 1 alone would also fit a later reservation in the same slot, so number and name must
  // match what this request stored.
  return entry.hCall == 1 && entry.strNumber == number && entry.strName == name;
}

// A flag that pointed at a reserved entry follows the call to where it lives now.
void Follow(int* flag, int reserved, int now) {
  // A now of -1, when no slot holds the call, clears the flag.
  if (*flag == reserved) *flag = now;
}

}  // namespace

// Moves the dial and consultation flags from the reserved slot to the call's real one.
void CTAPILine::TakeConsultation(int reserved, int now) {
  Follow(&DialCallFlag, reserved, now);
  Follow(&ConsultCallFlag, reserved, now);
  // Its first state came before its handle and found no entry to dial from: it is handled
  // again now that the entry is known.
  if (now >= 0 && now != reserved && DialCallFlag == now) {
    // Reached only when the call lives in another slot than the reserved one, which means that its
    // events came first. The stored state is then replayed.
    const CALLENTRY& call = m_Calls[static_cast<std::size_t>(now)];
    HandleCallState(call.hCall, call.dwState, 0);
  }
}

// Starts a consultation transfer: the current call becomes the held party and a new slot stands
// for the call to the target. Flags, dial text and slot are set before the request, because events
// during the wait depend on them. A failure puts the earlier values back.
LONG CTAPILine::SetupTransfer(int line, const std::string& target) {
  std::string to = target;
  if (to.empty() && IsValidLine(line)) to = LineAddress(line);
  if (to.empty()) {
    TraceLog("[CTAPILine::SetupTransfer] target number is null");
    return -1;
  }
  if (!HasConnectedCall() || ConfCallFlag >= 0) return -1;
  const int held = CurrentFlag;
  const CALLENTRY call = m_Calls[static_cast<std::size_t>(held)];
  const HCALL hHeld = call.hCall;
  const int consult = AllocCallSlot();
  if (consult < 0) return -1;
  // Taken before anything is overwritten, so a failed request can restore an earlier consultation
  // exactly.
  const int oldDial = DialCallFlag, oldConsult = ConsultCallFlag, oldHeld = OHPTCallFlag;
  const std::string oldDialString = m_strDialString;
  const std::string oldTarget = m_Calls[static_cast<std::size_t>(held)].strXferTarget;
  m_Calls[static_cast<std::size_t>(consult)].strNumber = to;
  m_strDialString = to;
  DialCallFlag = ConsultCallFlag = consult;
  OHPTCallFlag = held;

  auto slots = std::make_unique<HandleSlots>();
  const LONG request = lineSetupTransfer(hHeld, &slots->handles[0], nullptr);
  if (request > 0) NoteTransferTarget(held, to);
  const LONG result = FinishRequest(request, "lineSetupTransfer", &slots);
  // Checked after the wait, since events may have freed or reused the slot. A slot that is no
  // longer ours must be neither filled nor freed.
  const bool reserved = IsReserved(m_Calls, consult, to, "");
  if (result == 0) {
    TakeConsultation(consult, AdoptHandle(consult, reserved, slots->handles[0]));
    RecordDiversion(call, 2, to);
    return 0;
  }
  if (reserved) FreeReservedEntry(consult);
  m_strDialString = oldDialString;
  DialCallFlag = oldDial;
  ConsultCallFlag = oldConsult;
  OHPTCallFlag = oldHeld;
  // Found by handle, so the old target is not written into another call that took the slot.
  const int after = FindCallByHandle(hHeld);
  if (after >= 0) m_Calls[static_cast<std::size_t>(after)].strXferTarget = oldTarget;
  return result;
}

// Mode 1 connects the held and the current party and takes the operator out. Mode 2 joins all
// three in a conference, which needs a slot of its own and is refused while another conference
// exists.
LONG CTAPILine::CompleteTransfer(int mode) {
  if (!OperatorLineOpen()) return -1;
  const CALLENTRY* held = Entry(OHPTCallFlag);
  const CALLENTRY* active = Entry(CurrentFlag);
  if (!held || !active || (mode != 1 && mode != 2)) return -1;
  const HCALL hHeld = held->hCall, hActive = active->hCall;
  if (mode == 1)
    return FinishRequest(lineCompleteTransfer(hHeld, hActive, nullptr, LINETRANSFERMODE_TRANSFER),
                         "lineCompleteTransfer:LINETRANSFERMODE_TRANSFER");
  if (ConfCallFlag >= 0) return -1;
  const int conf = AllocCallSlot();
  if (conf < 0) return -1;
  const std::string name = CallText(IDS_CONFERENCE_CALL);
  // The name also identifies the reservation: IsReserved() compares it after the wait.
  m_Calls[static_cast<std::size_t>(conf)].strName = name;
  ConfCallFlag = conf;
  auto slots = std::make_unique<HandleSlots>();
  const LONG request =
      lineCompleteTransfer(hHeld, hActive, &slots->handles[0], LINETRANSFERMODE_CONFERENCE);
  const LONG result =
      FinishRequest(request, "lineCompleteTransfer:LINETRANSFERMODE_CONFERENCE", &slots);
  const bool reserved = IsReserved(m_Calls, conf, "", name);
  if (result == 0) {
    Follow(&ConfCallFlag, conf, AdoptHandle(conf, reserved, slots->handles[0]));
    return 0;
  }
  if (reserved) FreeReservedEntry(conf);
  // Cleared only if it still points to this slot; an event may have set it to another call during
  // the wait.
  if (ConfCallFlag == conf) ConfCallFlag = -1;
  return result;
}

// One command whose effect depends on the calls present. With a held transfer party it joins both
// parties; without a conference it sets one up with number; with a current call outside the
// conference it adds that call; with the conference current it calls number to add it. Where a
// number is needed, an empty one or one already in a call is refused with a beep.
LONG CTAPILine::Conference(const std::string& number) {
  auto refuse = [this] {
    m_ui.MessageBeep(static_cast<UINT>(-1));
    return LONG{-1};
  };
  if (OHPTCallFlag >= 0) {
    if (StateOf(CurrentFlag) != LINECALLSTATE_CONNECTED) return refuse();
    const LONG result = CompleteTransfer(2);
    // A refusal has beeped already.
    if (result < 0 && !IsRefusal(result)) m_ui.MessageBeep(static_cast<UINT>(-1));
    return result;
  }
  if (!Entry(CurrentFlag)) return refuse();
  if (ConfCallFlag < 0) {
    if (!number.empty() && CheckNumberNotInCall(number)) return SetupConference(number);
    return refuse();
  }
  if (CurrentFlag != ConfCallFlag) return AddToConference(CurrentFlag);
  if (!number.empty() && CheckNumberNotInCall(number)) return PrepareAddToConference(number, "");
  return refuse();
}

// Reserves two slots, one for the conference and one for the consultation call to number, and TAPI
// returns a handle for each. Both slots, the flags and the dial text are undone if the request
// fails.
LONG CTAPILine::SetupConference(const std::string& number) {
  if (!OperatorLineOpen() || ConfCallFlag >= 0) return -1;
  const CALLENTRY* active = Entry(CurrentFlag);
  if (!active || active->hCall <= 1) return -1;
  const HCALL hActive = active->hCall;
  const int conf = AllocCallSlot();
  if (conf < 0) return -1;
  const std::string name = CallText(IDS_CONFERENCE_CALL);
  m_Calls[static_cast<std::size_t>(conf)].strName = name;
  ConfCallFlag = conf;
  const int consult = AllocCallSlot();
  if (consult < 0) {
    // The conference slot was reserved first, so it must be given back when there is none for the
    // consultation call.
    FreeReservedEntry(conf);
    ConfCallFlag = -1;
    return -1;
  }
  const int oldDial = DialCallFlag, oldConsult = ConsultCallFlag;
  const std::string oldDialString = m_strDialString;
  m_Calls[static_cast<std::size_t>(consult)].strNumber = number;
  m_strDialString = number;
  ConsultCallFlag = DialCallFlag = consult;

  auto slots = std::make_unique<HandleSlots>();
  const LONG request =
      lineSetupConference(hActive, m_pLines[static_cast<std::size_t>(m_nOperatorLine)].hLine,
                          &slots->handles[0], &slots->handles[1], KTR_CONFERENCE_PARTIES, nullptr);
  const LONG result = FinishRequest(request, "lineSetupConference", &slots);
  const bool confReserved = IsReserved(m_Calls, conf, "", name);
  const bool consultReserved = IsReserved(m_Calls, consult, number, "");
  if (result == 0) {
    // The conference comes first because TakeConsultation() may replay a call state, which should
    // find ConfCallFlag already settled.
    Follow(&ConfCallFlag, conf, AdoptHandle(conf, confReserved, slots->handles[0]));
    TakeConsultation(consult, AdoptHandle(consult, consultReserved, slots->handles[1]));
    return 0;
  }
  if (confReserved) FreeReservedEntry(conf);
  if (consultReserved) FreeReservedEntry(consult);
  if (ConfCallFlag == conf) ConfCallFlag = -1;
  m_strDialString = oldDialString;
  DialCallFlag = oldDial;
  ConsultCallFlag = oldConsult;
  return result;
}

// Opens a consultation call to number from within the conference. It does not join the party yet:
// AddToConference() does that later with the consultation call's index.
LONG CTAPILine::PrepareAddToConference(const std::string& number, const std::string& name) {
  if (!OperatorLineOpen()) return -1;
  const CALLENTRY* conference = Entry(ConfCallFlag);
  if (!conference || conference->hCall <= 1) return -1;
  const HCALL hConf = conference->hCall;
  const int consult = AllocCallSlot();
  if (consult < 0) return -1;
  const int oldDial = DialCallFlag, oldConsult = ConsultCallFlag;
  const std::string oldDialString = m_strDialString;
  m_Calls[static_cast<std::size_t>(consult)].strNumber = number;
  m_Calls[static_cast<std::size_t>(consult)].strName = name;
  m_strDialString = number;
  ConsultCallFlag = DialCallFlag = consult;

  auto slots = std::make_unique<HandleSlots>();
  const LONG request = linePrepareAddToConference(hConf, &slots->handles[0], nullptr);
  const LONG result = FinishRequest(request, "linePrepareAddToConference", &slots);
  const bool reserved = IsReserved(m_Calls, consult, number, name);
  if (result == 0) {
    TakeConsultation(consult, AdoptHandle(consult, reserved, slots->handles[0]));
    return 0;
  }
  if (reserved) FreeReservedEntry(consult);
  m_strDialString = oldDialString;
  DialCallFlag = oldDial;
  ConsultCallFlag = oldConsult;
  ShowOrLog(IDS_CONFERENCE_FULL, "[ERROR] Cannot add to conference, Conference is full.");
  return result;
}

// Both handles must be real. Success changes no entry or flag here; that is left to the call-state
// events.
LONG CTAPILine::AddToConference(int callIndex) {
  if (!OperatorLineOpen()) return -1;
  const CALLENTRY* conference = Entry(ConfCallFlag);
  const CALLENTRY* party = Entry(callIndex);
  if (!conference || !party || conference->hCall <= 1 || party->hCall <= 1) return -1;
  const LONG result =
      FinishRequest(lineAddToConference(conference->hCall, party->hCall), "lineAddToConference");
  if (result != 0)
    ShowOrLog(IDS_CONFERENCE_FULL, "[ERROR] Failed to add to conference, Conference is full.");
  return result;
}

// A valid line decides where the call goes, otherwise the line is looked up from target. The
// number sent is target if there is one, else the line's address. An idle line gets a blind
// transfer, as in Hold(), because nothing there keeps the call waiting.
LONG CTAPILine::Park(const std::string& target, int line) {
  if (!OperatorLineOpen()) return -1;
  int to = line;
  if (!IsValidLine(to)) {
    if (target.empty()) return -1;
    to = FindLineByTel(target);
  }
  const CALLENTRY* active = Entry(CurrentFlag);
  if (!IsValidLine(to) || !active || active->hCall <= 1) return -1;
  const std::string number = target.empty() ? LineAddress(to) : target;
  if (m_pLines[static_cast<std::size_t>(to)].dwLampState == LINECALLSTATE_IDLE)
    return BlindTransfer(-1, number, CurrentFlag);
  const int index = CurrentFlag;
  const CALLENTRY call = *active;
  const HCALL hCall = call.hCall;
  const LONG request = linePark(hCall, LINEPARKMODE_DIRECTED, number.c_str(), nullptr);
  if (request > 0) NoteTransferTarget(index, number);
  const LONG result = FinishRequest(request, "linePark");
  if (result == 0) RecordDiversion(call, 4, number);
  return result;
}

LONG CTAPILine::ParkOrbit(const std::string& orbit) {
  if (!CanPark()) return m_nPendingRequest;
  const CALLENTRY call = m_Calls[static_cast<std::size_t>(CurrentFlag)];
  const HCALL hCall = call.hCall;
  const LONG result = FinishRequest(linePark(hCall, LINEPARKMODE_DIRECTED, orbit.c_str(), nullptr),
                                    "lineParkOrbit");
  if (result != 0) return result;
  const int index = FindCallByHandle(hCall);
  if (index >= 0) {
    CALLENTRY& parked = m_Calls[static_cast<std::size_t>(index)];
    // Hold() stores a line index in this field; here it is a base value plus the orbit number, so
    // orbit "12" gives base + 12. Text that does not start with a number counts as 0.
    parked.dwHoldTarget = KTR_ORBIT_HOLD_TARGET + static_cast<DWORD>(std::atoi(orbit.c_str()));
    // The hold's own event may have listed the call before the park was known: its row shows
    // the orbit now.
    if (parked.viewKind != 0) ShowCallInView(index, parked.viewKind, FALSE);
  }
  RecordDiversion(call, 5, orbit);
  return 0;
}

// Makes room first, by dropping or holding a connected call, and then checks that the line can
// take another one. The new handle is not read here.
LONG CTAPILine::UnparkOrbit(const std::string& orbit) {
  if (!OperatorLineOpen() || ConfCallFlag >= 0) return -1;
  if (ApplyOnAnswerRule() != 0) return -1;
  // Read after the rule above, because its wait can change the line's calls.
  const LINERECORD& record = m_pLines[static_cast<std::size_t>(m_nOperatorLine)];
  if (!record.pCallList || !record.pCallList->CanDial()) return -1;
  auto slots = std::make_unique<HandleSlots>();
  const LONG request = lineUnpark(record.hLine, 0, &slots->handles[0], orbit.c_str());
  return FinishRequest(request, "lineUnparkOrbit", &slots);
}

// Slot mode 0 parks and mode 1 fetches the call back. The result 1 means that nothing was
// requested, as distinct from 0 for success and the negative errors.
LONG CTAPILine::ToggleOrbitPark(int slot, const std::string& orbit) {
  if (slot < 0 || slot >= KTR_ORBIT_SLOTS) return 1;
  switch (m_OrbitSlots[static_cast<std::size_t>(slot)].mode) {
    case 0: return ParkOrbit(orbit);
    case 1: return UnparkOrbit(orbit);
    default: return 1;
  }
}

// Only a call still being offered is redirected; the selection is found as in Answer().
LONG CTAPILine::Redirect(const std::string& destination) {
  if (!OperatorLineOpen()) return -1;
  int index = SelectedCall(ConsoleView::Incoming, FALSE);
  if (index < 0) index = SelectedCall(ConsoleView::Incoming, TRUE);
  const CALLENTRY* entry = Entry(index);
  if (!entry || entry->hCall <= 1 || entry->dwState != LINECALLSTATE_OFFERING) return -1;
  return RedirectCall(entry->hCall, destination);
}

// Does not look at the call's state, so a caller with only a handle must know that the call is
// still offered. A destination of blanks counts as empty and is refused.
LONG CTAPILine::RedirectCall(HCALL hCall, const std::string& destination) {
  const std::string to = TrimBlanks(destination);
  if (!OperatorLineOpen() || hCall <= 1 || to.empty()) return -1;
  return FinishRequest(lineRedirect(hCall, to.c_str(), 0), "lineRedirect");
}

namespace {

LONG CompleteCall(HCALL hCall, DWORD mode) {
  DWORD completion = 0;
  return lineCompleteCall(hCall, &completion, mode, 0);
}

}  // namespace

LONG CTAPILine::CampOn() {
  const CALLENTRY* active = Entry(CurrentFlag);
  if (!active || active->hCall <= 1 || active->dwState != LINECALLSTATE_BUSY)
    return m_nPendingRequest;
  return FinishRequest(CompleteCall(active->hCall, LINECALLCOMPLMODE_CAMPON), "lineCompleteCall");
}

// Possible while the called party rings or is busy; CampOn() is limited to busy.
LONG CTAPILine::Callback() {
  const CALLENTRY* active = Entry(CurrentFlag);
  if (!active || active->hCall <= 1 ||
      (active->dwState != LINECALLSTATE_RINGBACK && active->dwState != LINECALLSTATE_BUSY))
    return -1;
  return FinishRequest(CompleteCall(active->hCall, LINECALLCOMPLMODE_CALLBACK), "lineCompleteCall");
}

LONG CTAPILine::LeaveMessage() {
  const CALLENTRY* active = Entry(CurrentFlag);
  if (!active || active->hCall <= 1) return -1;
  return FinishRequest(CompleteCall(active->hCall, LINECALLCOMPLMODE_MESSAGE), "lineCompleteCall");
}

// Only mode 0 may fall back to the operator's own line. Mode 0 sends one unconditional entry
// without a destination; mode 1 sends one with the destination from the buttons view, or an empty
// list when that field is blank.
LONG CTAPILine::Forward(int mode, int line) {
  int forwarded = line;
  if (!IsValidLine(forwarded)) {
    if (mode != 0) return -1;
    forwarded = m_nOperatorLine;
  }
  if (!IsValidLine(forwarded) || m_pLines[static_cast<std::size_t>(forwarded)].hLine == 0)
    return -1;
  // Zero-filled, so fields not set below read as absent and the copied text is followed by its
  // terminating zero.
  std::vector<BYTE> block(KTR_FORWARD_LIST_SIZE, 0);
  auto* list = reinterpret_cast<LINEFORWARDLIST*>(block.data());
  list->dwTotalSize = KTR_FORWARD_LIST_SIZE;
  IButtonsView* buttons = nullptr;
  std::string destination;
  if (mode == 0) {
    list->dwNumEntries = 1;
    list->ForwardList[0].dwForwardMode = LINEFORWARDMODE_UNCOND;
  } else if (mode == 1) {
    IConsoleFrame* frame = GetMainFrame();
    buttons = dynamic_cast<IButtonsView*>(frame ? frame->FindView(ConsoleView::Buttons) : nullptr);
    if (buttons) buttons->GetDestination(&destination);
    destination = TrimBlanks(destination);
    if (!destination.empty()) {
      // The text and its terminating zero must fit behind the entry.
      if (destination.size() >= KTR_FORWARD_LIST_SIZE - KTR_FORWARD_TEXT_AT) {
        TraceLog("[CTAPILine::Forward] destination of %u characters refused",
                 static_cast<unsigned>(destination.size()));
        // Reported here because no request is issued that FinishRequest() could report on.
        ReportLineError("lineForward", LINEERR_INVALADDRESS);
        return LINEERR_INVALADDRESS;
      }
      list->dwNumEntries = 1;
      list->ForwardList[0].dwForwardMode = LINEFORWARDMODE_UNCOND;
      list->ForwardList[0].dwDestAddressSize = static_cast<DWORD>(destination.size());
      list->ForwardList[0].dwDestAddressOffset = KTR_FORWARD_TEXT_AT;
      // The size leaves out the terminating zero: "2001" takes bytes 32 to 35, and byte 36 is
      // already 0.
      std::memcpy(block.data() + KTR_FORWARD_TEXT_AT, destination.data(), destination.size());
    }
  }
  auto slots = std::make_unique<HandleSlots>();
  const LONG request = lineForward(m_pLines[static_cast<std::size_t>(forwarded)].hLine, TRUE, 0,
                                   list, KTR_RINGS_NO_ANSWER, &slots->handles[0], nullptr);
  const LONG result = FinishRequest(request, "lineForward", &slots);
  // Emptied only on success, so after a failure the operator can correct the text and try again.
  if (result == 0 && buttons && !destination.empty()) buttons->SetDestination("");
  return result;
}
