// The call table of the TAPI session: taking, freeing and deallocating entries, their places in
// the three call lists, the lookups, and the call-status queries.
#include <algorithm>

#include "console/command_ids.h"
#include "console/helpers.h"
#include "console/messages.h"
#include "console/string_ids.h"
#include "console/tapi_line.h"
#include "console/trace_log.h"
#include "read_growing.h"

namespace {

constexpr DWORD KTR_FIRST_CALLLIST_SIZE = 94;
constexpr DWORD KTR_FIRST_CALLSTATUS_SIZE = 104;

// FreeCallSlot applies this to the state before the last one, and it only matters for entries that
// have no number.
bool EndsUnlogged(DWORD state) {
  return state == LINECALLSTATE_IDLE || state == LINECALLSTATE_DIALTONE ||
         state == LINECALLSTATE_SPECIALINFO || state == LINECALLSTATE_DISCONNECTED ||
         state == LINECALLSTATE_ONHOLDPENDCONF;
}

// The handles of a LINECALLLIST, read inside the part the service filled.
std::vector<HCALL> CallHandles(CTapiBuffer& buffer) {
  const auto* list = buffer.As<LINECALLLIST>();
  std::vector<HCALL> handles;
  // The sum is formed in 64 bits so that a huge offset or count cannot wrap past the check. An
  // offset of 48 with 3 entries ends at 60; if that exceeds the used size or the buffer size, the
  // result is empty.
  const std::uint64_t end =
      std::uint64_t{list->dwCallsOffset} + std::uint64_t{list->dwCallsNumEntries} * 4;
  if (end > std::min(list->dwUsedSize, buffer.Size())) return handles;
  const BYTE* first = reinterpret_cast<const BYTE*>(list) + list->dwCallsOffset;
  for (DWORD i = 0; i < list->dwCallsNumEntries; ++i) {
    HCALL handle = 0;
    // Copied byte by byte, so the handles need not be aligned inside the buffer.
    std::copy_n(first + 4 * i, 4, reinterpret_cast<BYTE*>(&handle));
    handles.push_back(handle);
  }
  return handles;
}

}  // namespace

// Returns the lowest matching index, or -1. Since 0 marks a free entry, searching for 0 finds the
// first free slot, which is how AllocCallSlot uses it.
int CTAPILine::FindCallByHandle(HCALL hCall) const {
  for (std::size_t i = 0; i < m_Calls.size(); ++i)
    if (m_Calls[i].hCall == hCall) return static_cast<int>(i);
  return -1;
}

int CTAPILine::AllocCallSlot() {
  const int index = FindCallByHandle(0);
  if (index < 0) return -1;
  // Nothing of the entry's last call may reach its next one.
  CALLENTRY& entry = m_Calls[static_cast<std::size_t>(index)];
  entry = CALLENTRY{};
  entry.hCall = 1;  // reserved until the caller stores the call's handle
  entry.tmStart = entry.tmStateStart = std::time(nullptr);
  return index;
}

// Resets the whole entry after logging it, so callers must set tmEnd and account the state times
// first. An index out of range is ignored, and an entry that is already free is reset without
// being logged.
void CTAPILine::FreeCallSlot(int index) {
  if (index < 0 || index >= static_cast<int>(m_Calls.size())) return;
  CALLENTRY& entry = m_Calls[static_cast<std::size_t>(index)];
  if (entry.hCall != 0) {
    // A conference is known only by its name, which has to equal the loaded text for the log to
    // skip it.
    const bool conference = EqualNoCase(entry.strName, CallText(IDS_CONFERENCE_CALL));
    // A call without a number is skipped only after one of the EndsUnlogged states; if its
    // previous state was CONNECTED it is still logged.
    const bool nothingToLog = entry.strNumber.empty() && EndsUnlogged(entry.dwPrevState);
    if (!conference && !nothingToLog && m_pDoc) m_pDoc->InsertCallLog(entry);
    TraceLog("[CTAPILine::FreeCallSlot] call %d (%s) freed", index, entry.strNumber.c_str());
  }
  // The info must go back before the reset, which drops the pointer.
  if (m_pDoc) m_pDoc->ReleaseCallInfo(entry.pCallInfo);
  entry = CALLENTRY{};
  // Set after the reset, which would otherwise overwrite it.
  entry.bFreed = 1;
}

// Adds the time since tmStateStart to the total of the state being left: held from 100 to 130 adds
// 30 to tsHeld. tmStateStart is not moved here.
void CTAPILine::AccountOldState(CALLENTRY& entry, DWORD oldState, std::time_t now) {
  if (oldState == LINECALLSTATE_ONHOLD) entry.tsHeld += now - entry.tmStateStart;
  if (oldState == LINECALLSTATE_OFFERING) entry.tsOffering += now - entry.tmStateStart;
}

// Gives up the TAPI handle but keeps the slot. hCall becomes 1, not 0, so AllocCallSlot cannot
// hand the entry out before FreeCallSlot has logged and reset it. The index is not checked here.
void CTAPILine::DeallocateCall(int index, DWORD endingState) {
  CALLENTRY& entry = m_Calls[static_cast<std::size_t>(index)];
  entry.tmEnd = std::time(nullptr);
  AccountOldState(entry, endingState, entry.tmEnd);
  // 0 and 1 are the table's own marks for free and reserved, so only larger values are TAPI
  // handles.
  if (entry.hCall > 1) lineDeallocateCall(entry.hCall);
  entry.hCall = 1;
  RemoveCallFromView(index);
}

void CTAPILine::ClearCallTable() {
  for (std::size_t i = 0; i < m_Calls.size(); ++i) {
    CALLENTRY& entry = m_Calls[i];
    if (entry.hCall == 0) continue;
    entry.tmEnd = std::time(nullptr);
    AccountOldState(entry, entry.dwState, entry.tmEnd);
    FreeCallSlot(static_cast<int>(i));
  }
  m_strDialString.clear();
  // CurrentFlag and ConsultCallFlag are indexes into m_Calls and would otherwise point at emptied
  // entries.
  CurrentFlag = SecondCallFlag = OHPTCallFlag = ConsultCallFlag = DialCallFlag = ConfCallFlag = -1;
}

// Returns 0 when the entry was freed, -1 without a current call and -2 when the current call is
// not idle.
int CTAPILine::ReleaseIdleCurrentCall() {
  if (CurrentFlag < 0) return -1;
  if (m_Calls[static_cast<std::size_t>(CurrentFlag)].dwState != LINECALLSTATE_IDLE) return -2;
  // The index is kept because UpdateConnectedCall overwrites CurrentFlag and still needs to know
  // which entry changed.
  const int index = CurrentFlag;
  FreeCallSlot(index);
  UpdateConnectedCall(index);
  return 0;
}

// Chooses the current call afresh: the lowest used entry in state CONNECTED, or -1. An entry
// cannot be current and second at once, so the second flag gives way.
void CTAPILine::UpdateConnectedCall(int changedIndex) {
  CurrentFlag = -1;
  for (std::size_t i = 0; i < m_Calls.size(); ++i)
    if (m_Calls[i].hCall != 0 && m_Calls[i].dwState == LINECALLSTATE_CONNECTED) {
      CurrentFlag = static_cast<int>(i);
      break;
    }
  if (SecondCallFlag == CurrentFlag) SecondCallFlag = -1;
  // When the changed entry was the consultation call, that role moves to the new current call. If
  // entry 2 was the consultation and entry 0 is connected, ConsultCallFlag becomes 0 and
  // HandleCallState runs for entry 0.
  if (changedIndex >= 0 && changedIndex == ConsultCallFlag) {
    ConsultCallFlag = CurrentFlag;
    if (CurrentFlag >= 0)
      HandleCallState(m_Calls[static_cast<std::size_t>(CurrentFlag)].hCall, LINECALLSTATE_CONNECTED,
                      0);
  }
}

// Kind 0, which marks an entry shown in no list, gives null, so callers must test the result.
IConsoleView* CTAPILine::CallView(int viewKind) {
  IConsoleFrame* frame = GetMainFrame();
  if (!frame) return nullptr;
  switch (viewKind) {
    case 1: return frame->FindView(ConsoleView::Incoming);
    case 2: return frame->FindView(ConsoleView::Active);
    case 3: return frame->FindView(ConsoleView::Held);
    default: return nullptr;
  }
}

void CTAPILine::RemoveCallFromView(int index) {
  CALLENTRY& entry = m_Calls[static_cast<std::size_t>(index)];
  if (IConsoleView* view = CallView(entry.viewKind)) view->DeleteItem(index);
  entry.viewKind = 0;
}

// Records the new list without removing the entry from its old one; a caller moving a call uses
// RemoveCallFromView first, while viewKind still names the old list.
void CTAPILine::ShowCallInView(int index, int viewKind, BOOL focus) {
  CALLENTRY& entry = m_Calls[static_cast<std::size_t>(index)];
  IConsoleView* view = CallView(viewKind);
  if (viewKind == 1 && entry.viewKind == 0) entry.bNew = 0;
  if (viewKind == 3) entry.bNew = 0;
  if (view) view->SetListItem(index, viewKind == 2 ? focus : FALSE);
  if (view && viewKind == 2 && focus && entry.dwState == LINECALLSTATE_CONNECTED)
    view->PostMessage(WMUSER_F3, 0, 0);
  entry.viewKind = static_cast<BYTE>(viewKind);
}

LONG CTAPILine::RefreshConferenceCalls(HCALL hConfCall, DWORD state) {
  CTapiBuffer buffer(KTR_FIRST_CALLLIST_SIZE);
  LONG failure = 0;
  const int read = ReadGrowing(buffer, "lineGetConfRelatedCalls", [&](CTapiBuffer& list) {
    // The TAPI error is kept outside the lambda so it can be returned; LINEERR_NOMEM is used when
    // the read fails without one.
    failure = lineGetConfRelatedCalls(hConfCall, list.As<LINECALLLIST>());
    return failure;
  });
  if (read != 0) return failure ? failure : LINEERR_NOMEM;
  const std::vector<HCALL> handles = CallHandles(buffer);
  // TAPI puts the conference call itself first in this list, so the participants start at 1.
  for (std::size_t i = 1; i < handles.size(); ++i) GetCallInfo(handles[i], nullptr);
  if (state == LINECALLSTATE_CONNECTED) {
    const int index = FindCallByHandle(hConfCall);
    if (index >= 0) {
      CurrentFlag = index;
      RemoveCallFromView(index);
      ShowCallInView(index, 2, TRUE);
    }
  }
  return 0;
}

// A miss yields m_nLineEnd, not -1, so callers must compare against that value.
int CTAPILine::FindLineByTel(const std::string& tel) const {
  if (m_nFirstLine >= 0)
    for (std::size_t line = static_cast<std::size_t>(m_nFirstLine); line < m_pLines.size(); ++line)
      if (EqualNoCase(m_pLines[line].strAddress, tel)) return static_cast<int>(line);
  return static_cast<int>(m_nLineEnd);
}

// TRUE means that no used entry has this number. An empty number gives FALSE silently, while one
// in use also brings a message, or a log line when there is no window.
BOOL CTAPILine::CheckNumberNotInCall(const std::string& number) {
  if (number.empty()) return FALSE;
  const bool inCall = std::any_of(m_Calls.begin(), m_Calls.end(), [&](const CALLENTRY& entry) {
    return entry.hCall != 0 && EqualNoCase(entry.strNumber, number);
  });
  if (!inCall) return TRUE;
  std::string text = CallText(IDS_ALREADY_CONNECTED);
  const std::size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, number);
  IConsoleFrame* frame = GetMainFrame();
  if (frame && frame->HasWindow())
    m_ui.MessageBox(text, MB_ICONEXCLAMATION);
  else
    TraceLog("%s", text.c_str());
  return FALSE;
}

// Returns -1 on failure, which ClearGarbageCall relies on. Passing line -1 leaves the lamp states
// alone.
LONG CTAPILine::GetCallState(HCALL hCall) {
  DWORD state = 0;
  if (P_GetCallStatus(hCall, &state, -1) != 0) {
    TraceLog("[CTAPILine::GetCallState] lineGetCallStatus error");
    return -1;
  }
  return static_cast<LONG>(state);
}

LONG CTAPILine::P_GetCallStatus(HCALL hCall, DWORD* state, int line) {
  CTapiBuffer buffer(KTR_FIRST_CALLSTATUS_SIZE);
  const int read = ReadGrowing(buffer, "lineGetCallStatus", [&](CTapiBuffer& status) {
    return lineGetCallStatus(hCall, status.As<LINECALLSTATUS>());
  });
  if (read != 0) {
    if (line >= 0) TraceLog("P_GetCallStatus: lineGetCallStatus Error");
    *state = 1;
    return -102;
  }
  *state = buffer.As<LINECALLSTATUS>()->dwCallState;
  if (IsValidLine(line)) {
    LINERECORD& record = m_pLines[static_cast<std::size_t>(line)];
    if (record.pCallList) record.dwLampState = record.pCallList->UpdateCall(hCall, *state, -1);
  }
  return 0;
}

// The states read here are discarded; P_GetCallStatus is called because it enters each call in the
// line's call list and updates the lamp state.
void CTAPILine::GetAllNewCalls(int line) {
  if (!IsValidLine(line)) return;
  CTapiBuffer buffer(KTR_FIRST_CALLLIST_SIZE);
  const HLINE hLine = m_pLines[static_cast<std::size_t>(line)].hLine;
  const int read = ReadGrowing(buffer, "lineGetNewCalls", [&](CTapiBuffer& list) {
    return lineGetNewCalls(hLine, 0, LINECALLSELECT_LINE, list.As<LINECALLLIST>());
  });
  if (read != 0) {
    TraceLog("GetAllNewCalls: lineGetNewCallsError");
    return;
  }
  for (HCALL hCall : CallHandles(buffer)) {
    DWORD state = 0;
    P_GetCallStatus(hCall, &state, line);
  }
}

// Returns TRUE if the entry still is a live call that fits the view. Otherwise it frees the entry,
// and an entry stored as OFFERING that TAPI reports as CONNECTED goes this way.
BOOL CTAPILine::ClearGarbageCall(int index, UINT viewId) {
  if (index < 0 || index >= static_cast<int>(m_Calls.size())) return FALSE;
  CALLENTRY& entry = m_Calls[static_cast<std::size_t>(index)];
  if (entry.hCall == 0) return FALSE;
  // A reserved entry has no handle to ask about, so it counts as failed and is freed.
  const LONG state = entry.hCall > 1 ? GetCallState(entry.hCall) : -1;
  bool keep = false;
  if (state >= 0) {
    const auto tapiState = static_cast<DWORD>(state);
    if (viewId == IDD_INCOMING)
      keep = tapiState == LINECALLSTATE_OFFERING && entry.dwState == LINECALLSTATE_OFFERING;
    else if (viewId == IDD_HELD)
      keep = tapiState == LINECALLSTATE_ONHOLD && entry.dwState == tapiState;
    else
      keep = entry.dwState == tapiState;
  }
  if (keep) return TRUE;
  entry.tmEnd = std::time(nullptr);
  if (entry.hCall > 1) lineDeallocateCall(entry.hCall);
  FreeCallSlot(index);
  // Runs after the slot is freed, so the search cannot pick the same entry again.
  if (index == CurrentFlag) UpdateConnectedCall(index);
  return FALSE;
}

int CTAPILine::GetCallCount(int line, DWORD stateMask) const {
  if (!IsValidLine(line)) return 0;
  const LINERECORD& record = m_pLines[static_cast<std::size_t>(line)];
  if (!record.pCallList) return 0;
  int count = 0;
  // The mask 0xA counts the states 2 and 8. With the top bit set, the shift finally makes bit 0,
  // and that test ends the loop.
  for (DWORD bit = 1; bit != 0 && bit <= stateMask; bit <<= 1)
    if (stateMask & bit) count += record.pCallList->CountState(bit);
  return count;
}

int CTAPILine::GetCallCountOfNonActive(int line) const {
  // With 5 calls, 1 held and 2 offering, the result is 2.
  const int all = GetCallCount(line, 0xFFFFFFFF);
  return std::max(0, all - GetCallCount(line, LINECALLSTATE_ONHOLD) -
                         GetCallCount(line, LINECALLSTATE_OFFERING));
}

BOOL CTAPILine::IsRecalledCall() {
  if (CurrentFlag < 0) return FALSE;
  const CALLENTRY& entry = m_Calls[static_cast<std::size_t>(CurrentFlag)];
  // An empty text must be ruled out because find would match it at position 0 and make any
  // connected current call a recall.
  const std::string recall = CallText(IDS_RECALL);
  return entry.dwState == LINECALLSTATE_CONNECTED && !recall.empty() &&
         entry.strReason.find(recall) != std::string::npos;
}

std::string CTAPILine::CallText(UINT id) { return m_ui.LoadString(id); }
