// The Options command: the dialog, then what the document reloads for each page that changed,
// in a fixed order.
#include "console/castrel_doc.h"
#include "console/helpers.h"
#include "console/messages.h"
#include "console/trace_log.h"

void CCastrelDoc::OnOptions() {
  OPTIONCHANGES changes;
  if (m_ui.Options(*this, &changes) != IDOK) return;
  ApplyOptionChanges(changes);
}

void CCastrelDoc::ApplyOptionChanges(const OPTIONCHANGES& c) {
  IConsoleFrame* frame = GetMainFrame();
  const auto setUp = [frame](UINT viewId) {
    if (frame) frame->PostMessage(WMUSER_SETUP_OPTION, viewId, 0);
  };
  if (c.m_bGeneralChanged) {
    m_tapi.m_strForwardTel = ReadOptionString("Forward Tel");
    m_tapi.m_strDIDRedirect = ReadOptionString("DID Redirect");
    m_tapi.ReloadBlockedCallOptions();
  }
  if (c.m_bKeyTelephoneChanged) m_tapi.m_bRealTimeUpdate = ReadOptionDword("Real Time Update");
  if (c.m_bToolbarChanged) setUp(IDD_BUTTONS);
  if (c.m_bColumnsChanged) {
    if (c.m_bActiveColumnsChanged) setUp(IDD_ACTIVE);
    if (c.m_bIncomingColumnsChanged) setUp(IDD_INCOMING);
    if (c.m_bHeldColumnsChanged) {
      setUp(IDD_HELD);
      m_tapi.ReloadParkMode();
      if (IDocCommandView* buttons = CommandView(ConsoleView::Buttons))
        buttons->EnableParkOrbitButton();
    }
  }
  if (c.m_bContactInfoChanged) {
    m_tapi.m_bPBookInternal = c.dwInternal;
    m_tapi.m_bPBookExternal = c.dwExternal;
    m_tapi.m_bPBookOutbound = c.dwOutbound;
    m_tapi.m_bPBookCLI = c.dwCLI;
  }
  if (c.m_bDisplayChanged) {
    m_tapi.m_bInfoHelp = ReadOptionDword("Info Help");
    if (IDocCommandView* board = CommandView(ConsoleView::InfoBoard))
      board->LoadOptions(m_tapi.m_bInfoHelp);
    if (c.m_bBlfTypeChanged) setUp(IDD_BLF);
    setUp(IDD_GROUPS);
  }
  if (c.m_bCallControlChanged) m_tapi.m_nOnAnswer = ReadOptionDword("On Answer");
  // The lists take the page's patterns even when their table keeps its old rows.
  if (c.m_bBlockedCidChanged &&
      RewriteBlockedCidList(m_pConfigSession.get(), c.blockedCids, m_BlockedList) != 0)
    TraceLog("[CCastrelDoc::OnOptions] failed to rewrite BlockedCid");
  if (c.m_bUrgentCidChanged &&
      RewriteUrgentCidList(m_pConfigSession.get(), c.urgentCids, m_UrgentList) != 0)
    TraceLog("[CCastrelDoc::OnOptions] failed to rewrite UrgentCid");
  if (c.m_bColorChanged) RedrawCallViews();
  if (c.m_bFunctionKeyChanged) setUp(IDD_OPTION_FUNCTION_KEY);
}
