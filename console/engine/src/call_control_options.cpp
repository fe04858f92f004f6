// Calls on the blocked callers' line, and the options the call control takes again after the
// options dialog: where blocked callers go and whether held calls park in orbits.
#include "console/call_control.h"
#include "console/helpers.h"
#include "console/tapi_line.h"
#include "console/trace_log.h"

void CTAPILine::HandleBlkCallState(HCALL hCall, DWORD dwCallState, DWORD) {
  lineSetCallPrivilege(hCall, LINECALLPRIVILEGE_OWNER);
  if (dwCallState == LINECALLSTATE_IDLE) {
    lineDeallocateCall(hCall);
    return;
  }
  const LONG request = dwCallState == LINECALLSTATE_OFFERING ? lineAnswer(hCall, nullptr, 0)
                                                             : lineDrop(hCall, nullptr, 0);
  // Nobody asked for it: its failure is only logged.
  FinishRequest(request, "HandleBlkCallState", nullptr, FALSE);
}

void CTAPILine::ApplyBlockedCallOptions(const std::string& blkCallsTo, DWORD autoDrop) {
  if (blkCallsTo.empty() || EqualNoCase(blkCallsTo, LineAddress(m_nOperatorLine))) {
    m_strBlkCallsTo.clear();
    m_nBlkLine = -1;
  } else if (blkCallsTo != m_strBlkCallsTo) {
    m_nBlkLine = FindLineByTel(blkCallsTo);
    if (IsValidLine(m_nBlkLine)) {
      m_strBlkCallsTo = blkCallsTo;
    } else {
      m_nBlkLine = -1;
      m_strBlkCallsTo.clear();
      MessageBoxFromIds(m_ui, GetMainFrame(), IDS_BAD_BLOCKED_LINE, MB_ICONEXCLAMATION);
    }
  }
  m_bBlkAutoDrop = autoDrop;
  const bool servesOthers =
      (!m_strForwardTel.empty() && EqualNoCase(blkCallsTo, m_strForwardTel)) ||
      (!m_strDIDRedirect.empty() && EqualNoCase(blkCallsTo, m_strDIDRedirect));
  if (servesOthers && m_bBlkAutoDrop) {
    // The page saved the drop; it cannot stand for a line that serves other redirects.
    m_bBlkAutoDrop = 0;
    WriteOptionDword(OPT_BLK_CALLS_AUTO_DROP, 0);
    MessageBoxFromIds(m_ui, GetMainFrame(), IDS_BLOCKED_AUTODROP_OFF, MB_ICONEXCLAMATION);
  }
}

void CTAPILine::ApplyParkMode(DWORD park) {
  if (park == m_bHeldPark) return;
  ReqDevSpecificParkMode(park ? '1' : '0');
  if (park == 0)
    for (ORBITSLOT& slot : m_OrbitSlots) slot = ORBITSLOT{};
  m_bHeldPark = park;
}
