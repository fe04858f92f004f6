/*
 * Turns the flags of a set of option changes into work to do: OptionSetupViews lists the dialog
 * ids of the affected views, and StoreCidLists rewrites the blocked and urgent number lists.
 */
#include "console/option_changes.h"

#include "console/caller_patterns.h"
#include "console/messages.h"
#include "console/trace_log.h"

std::vector<UINT> OptionSetupViews(const OPTIONCHANGES& c) {
  std::vector<UINT> views;
  if (c.m_bToolbarChanged) views.push_back(IDD_BUTTONS);
  // The three column flags count only under the general one; set alone they add no view.
  if (c.m_bColumnsChanged) {
    if (c.m_bActiveColumnsChanged) views.push_back(IDD_ACTIVE);
    if (c.m_bIncomingColumnsChanged) views.push_back(IDD_INCOMING);
    if (c.m_bHeldColumnsChanged) views.push_back(IDD_HELD);
  }
  if (c.m_bDisplayChanged) {
    if (c.m_bBlfTypeChanged) views.push_back(IDD_BLF);
    // A display change adds the groups view whether or not the BLF type changed.
    views.push_back(IDD_GROUPS);
  }
  if (c.m_bFunctionKeyChanged) views.push_back(IDD_OPTION_FUNCTION_KEY);
  return views;
}

HRESULT StoreCidLists(const OPTIONCHANGES& c, CDBSession* config, CNumberPatternList& blocked,
                      CNumberPatternList& urgent) {
  // The lists take the page's patterns even when their table keeps its old rows.
  HRESULT result = 0;
  if (c.m_bBlockedCidChanged) {
    result = RewriteBlockedCidList(config, c.blockedCids, blocked);
    if (result != 0) TraceLog("[CCastrelDoc::OnOptions] failed to rewrite BlockedCid");
  }
  // The urgent list is tried even after the blocked one failed.
  if (c.m_bUrgentCidChanged) {
    const HRESULT urgentResult = RewriteUrgentCidList(config, c.urgentCids, urgent);
    if (urgentResult != 0) TraceLog("[CCastrelDoc::OnOptions] failed to rewrite UrgentCid");
    // The first failure is the one returned, so a later success cannot hide it.
    if (result == 0) result = urgentResult;
  }
  return result;
}
