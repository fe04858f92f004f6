// The Options command: the dialog, then what the document reloads for each page that changed,
// in a fixed order.
#include "console/castrel_doc.h"
#include "console/helpers.h"
#include "console/messages.h"
#include "console/trace_log.h"

void CCastrelDoc::OnOptions() {
  OPTIONCHANGES changes;
  // Any answer but IDOK ends the command here, so a cancelled dialog leaves the settings as they
  // were.
  if (m_ui.Options(*this, &changes) != IDOK) return;
  ApplyOptionChanges(changes);
}

// Each page's flag guards its own fields: while a flag is clear, m_tapi keeps its present values
// for that page. The copying comes before the messages to the views because PostMessage only
// queues them, and a view that handles one later finds the new values in place.
void CCastrelDoc::ApplyOptionChanges(const OPTIONCHANGES& c) {
  if (c.m_bGeneralChanged) {
    m_tapi.m_strForwardTel = c.strForwardTel;
    m_tapi.m_strDIDRedirect = c.strDIDRedirect;
    m_tapi.ApplyBlockedCallOptions(c.strBlkCallsTo, c.dwBlkAutoDrop);
  }
  if (c.m_bKeyTelephoneChanged) m_tapi.m_bRealTimeUpdate = c.dwRealTimeUpdate;
  // Park mode is applied only when both column flags are set; one alone changes nothing here.
  if (c.m_bColumnsChanged && c.m_bHeldColumnsChanged) {
    m_tapi.ApplyParkMode(c.dwHeldPark);
    if (IDocCommandView* buttons = CommandView(ConsoleView::Buttons))
      buttons->EnableParkOrbitButton();
  }
  if (c.m_bContactInfoChanged) {
    m_tapi.m_bPBookInternal = c.dwInternal;
    m_tapi.m_bPBookExternal = c.dwExternal;
    m_tapi.m_bPBookOutbound = c.dwOutbound;
    m_tapi.m_bPBookCLI = c.dwCLI;
  }
  if (c.m_bDisplayChanged) {
    m_tapi.m_bInfoHelp = c.dwInfoHelp;
    if (IDocCommandView* board = CommandView(ConsoleView::InfoBoard))
      board->LoadOptions(m_tapi.m_bInfoHelp);
  }
  if (c.m_bCallControlChanged) m_tapi.m_nOnAnswer = c.dwOnAnswer;
  // No page flag is tested for this step, so it runs after every accepted dialog.
  StoreCidLists(c, m_pConfigSession.get(), m_BlockedList, m_UrgentList);
  if (c.m_bColorChanged) RedrawCallViews();
  // The views read their own pages' values when they are told.
  if (IConsoleFrame* frame = GetMainFrame())
    for (UINT viewId : OptionSetupViews(c)) frame->PostMessage(WMUSER_SETUP_OPTION, viewId, 0);
}
