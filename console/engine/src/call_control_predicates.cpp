// What the windows enable their call commands by: plain questions about the call table and the
// call indexes, with no request.
#include <algorithm>

#include "console/tapi_line.h"
#include "console/trace_log.h"

namespace {

// CanCampOn and CanCallback put this beside their state test, so a busy call of any other origin
// offers neither command.
bool IsOutboundInternal(const CALLENTRY& entry) { return entry.nOrigin == 3; }

}  // namespace

BOOL CTAPILine::HasConnectedCall() const { return StateOf(CurrentFlag) == LINECALLSTATE_CONNECTED; }

// The call indexes are negative when unset and 0 is a usable one, hence the comparisons with 0
// here and below.
BOOL CTAPILine::CanHold() const {
  return OHPTCallFlag < 0 && ConfCallFlag < 0 && HasConnectedCall();
}

// The operator line must be able to dial in every case. A valid `line` has to pass the same test
// first, while -1, as CanRedial and CanPickUp pass it, leaves the operator line as the sole
// condition.
BOOL CTAPILine::CanMakeCall(int line) const {
  auto canDial = [this](int index) {
    if (!IsValidLine(index)) return false;
    const LINERECORD& record = m_pLines[static_cast<std::size_t>(index)];
    return record.pCallList && record.pCallList->CanDial();
  };
  if (IsValidLine(line) && !canDial(line)) return FALSE;
  return canDial(m_nOperatorLine);
}

BOOL CTAPILine::CanRedial() const { return !m_strLastDialled.empty() && CanMakeCall(-1); }

BOOL CTAPILine::CanPickUp(int line) const {
  return IsValidLine(line) &&
         m_pLines[static_cast<std::size_t>(line)].dwLampState == LINECALLSTATE_OFFERING &&
         CanMakeCall(-1);
}

BOOL CTAPILine::CanBlindTransfer() const {
  if (!OperatorLineOpen()) return FALSE;
  const DWORD state = StateOf(CurrentFlag);
  if (Entry(CurrentFlag) && ConfCallFlag < 0 && OHPTCallFlag < 0 &&
      (state == LINECALLSTATE_CONNECTED || state == LINECALLSTATE_RINGBACK))
    return TRUE;
  TraceLog(
      "[CTAPILine::CanBlindTransfer] return FALSE - CurrentFlag[%d], ConfCallFlag[%d], "
      "OHPTCallFlag[%d]",
      CurrentFlag, ConfCallFlag, OHPTCallFlag);
  return FALSE;
}

// The current call's state does not matter here, unlike in CanToggle: with OHPTCallFlag at 0 and
// the current call in ringback, this answers TRUE and CanToggle FALSE.
BOOL CTAPILine::CanCompleteTransfer() const {
  return OperatorLineOpen() && Entry(CurrentFlag) && OHPTCallFlag >= 0;
}

BOOL CTAPILine::CanToggle() const {
  return OperatorLineOpen() && HasConnectedCall() && OHPTCallFlag >= 0;
}

BOOL CTAPILine::IsNewConfMemberAddingPhase() const {
  if (!OperatorLineOpen()) return FALSE;
  auto any = [this](DWORD state) {
    return std::any_of(m_Calls.begin(), m_Calls.end(), [state](const CALLENTRY& entry) {
      return entry.hCall != 0 && entry.dwState == state;
    });
  };
  // An entry has one state at a time, so TRUE takes at least three calls in the table, one in each
  // of these states.
  return any(LINECALLSTATE_ONHOLDPENDCONF) && any(LINECALLSTATE_CONNECTED) &&
         any(LINECALLSTATE_CONFERENCED);
}

BOOL CTAPILine::CanPark() const {
  const CALLENTRY* entry = Entry(CurrentFlag);
  // Handles 0 and 1 both fail this test, whereas CanPage passes over 0 alone.
  return entry && entry->hCall > 1 && entry->dwState == LINECALLSTATE_CONNECTED &&
         (entry->nOrigin == 2 || entry->nOrigin == 4);
}

// A negative slot asks whether any orbit has mode 1. A slot from KTR_ORBIT_SLOTS upwards is
// answered FALSE before the array is indexed.
BOOL CTAPILine::CanOrbitPark(int slot) const {
  if (ConfCallFlag >= 0) return FALSE;
  if (slot >= 0)
    return slot < KTR_ORBIT_SLOTS && m_OrbitSlots[static_cast<std::size_t>(slot)].mode == 1;
  return std::any_of(m_OrbitSlots.begin(), m_OrbitSlots.end(),
                     [](const ORBITSLOT& orbit) { return orbit.mode == 1; });
}

BOOL CTAPILine::CanCampOn() const {
  const CALLENTRY* entry = Entry(CurrentFlag);
  return OperatorLineOpen() && ConfCallFlag < 0 && entry && entry->dwState == LINECALLSTATE_BUSY &&
         IsOutboundInternal(*entry);
}

BOOL CTAPILine::CanCallback() const {
  const CALLENTRY* entry = Entry(CurrentFlag);
  // Entry may give null, so `entry` has to be tested before its state is read.
  return OperatorLineOpen() && OHPTCallFlag < 0 && ConfCallFlag < 0 && entry &&
         (entry->dwState == LINECALLSTATE_RINGBACK || entry->dwState == LINECALLSTATE_BUSY) &&
         IsOutboundInternal(*entry);
}

BOOL CTAPILine::CanLeaveMessage() const { return CanCallback(); }

BOOL CTAPILine::CanPage() const {
  if (!OperatorLineOpen()) return FALSE;
  bool inUse = false;
  for (const CALLENTRY& entry : m_Calls) {
    if (entry.hCall == 0) continue;
    // One offering call forbids paging wherever it stands in the table, so the loop cannot stop at
    // the first call in use. A table without calls gives FALSE.
    if (entry.dwState == LINECALLSTATE_OFFERING) return FALSE;
    inUse = true;
  }
  return inUse;
}
