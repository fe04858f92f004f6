/*
 * Joins the engine's document to the windows: the panes' requests go on to the engine's lists and
 * TAPI session, and the engine's changes go to whichever view can show them. Views are looked up
 * at the moment of use and tested with dynamic_cast, so a request that comes before a view exists,
 * or after it has gone, ends in a default result or in no action. Telephony ends in
 * ShutDownTelephony, reached from the frame's close or from the destructor, whichever comes first.
 */
#include "windows/app/castrel_document.h"

#include <QWidget>

#include "console/helpers.h"
#include "ui/message_box.h"
#include "ui/strings.h"
#include "windows/app/main_frame.h"
#include "windows/blf/view_blf.h"
#include "windows/dialogs/dlg_new_lamp.h"
#include "windows/find/view_find.h"
#include "windows/groups/view_groups.h"

// The pump is built on the session of the CCastrelDoc base: bases are constructed before members,
// so the base must hold a session by the end of its own constructor.
CCastrelDocument::CCastrelDocument(IConsoleUi& ui)
    : CCastrelDoc(ui), m_pEvents(std::make_unique<CTapiEventPump>(*GetTapiLine())) {}

// Covers a document destroyed without the frame's close; after such a close the flag turns this
// call into nothing.
CCastrelDocument::~CCastrelDocument() { ShutDownTelephony(); }

BOOL CCastrelDocument::OnNewDocument() {
  if (!CCastrelDoc::OnNewDocument()) return FALSE;
  // Both bases have a title, so the call is qualified to read the engine's.
  SetTitle(CCastrelDoc::GetTitle());
  return TRUE;
}

void CCastrelDocument::ShutDownTelephony() {
  if (m_bShutDown) return;
  // Set before the work, so that a call made during the shutdown returns at once as well.
  m_bShutDown = true;
  // The descriptor is the session's: nothing may watch it once the session is gone.
  m_pEvents.reset();
  GetTapiLine()->ShutDown(1);
}

LRESULT CCastrelDocument::ReloadOutgoingList() {
  m_BLFDevices.ReloadOutgoingList();
  return 0;
}

std::string CCastrelDocument::GetFindText() {
  IConsoleFrame* frame = GetMainFrame();
  const auto* find = frame ? dynamic_cast<CViewFind*>(frame->FindView(ConsoleView::Find)) : nullptr;
  return find ? find->GetFindText() : std::string();
}

HRESULT CCastrelDocument::DeleteLamp(DWORD speedDialKey, const std::string& tel) {
  // A key whose record a reload freed deletes nothing.
  CSpeedDialRecord* record = m_SpeedDials.FindByKey(speedDialKey);
  // -1 has the sign bit set, so FAILED() is true for it and the caller sees the missing key as a
  // failure.
  return record ? m_BLFDevices.DeleteLamp(record, tel) : -1;
}

INT_PTR CCastrelDocument::NewLamp(int mode, int lineIndex, const std::string& number) {
  // The dialog stores the lamp itself; the BLF data posts the view's reload or rename.
  CBLFLampStore store(m_BLFDevices);
  const CViewBLF* view = BLFView();
  return CDlgNewLamp(view ? view->GetSafeHwnd() : nullptr, mode, *GetTapiLine(), m_SpeedDials,
                     store, lineIndex, number)
      .DoModal();
}

void CCastrelDocument::FindInBLFView(const std::string& text, UINT fieldId) {
  CViewBLF* view = BLFView();
  if (!view || view->FindNext(text, fieldId)) return;
  auto* frame = dynamic_cast<CMainFrame*>(GetMainFrame());
  MessageBox(frame ? frame->GetSafeHwnd() : nullptr,
             FormatText(ui::LoadString(IDS_TEXT_NOT_FOUND), {text}), ui::LoadString(IDS_APP_TITLE),
             MB_ICONINFORMATION);
  // The bar starts again from an empty text, the lamps from the whole group.
  if (IConsoleView* find = GetFindView()) find->SendMessage(WMUSER_F5, 0, 0);
  // Posted, while the bar's reset is sent: the bar has handled its message before the reload runs.
  view->PostMessage(WMUSER_BLF_RELOAD, 0, 0);
}

CViewBLF* CCastrelDocument::BLFView() const { return dynamic_cast<CViewBLF*>(GetBLFView()); }

int CCastrelDocument::GetNextSelectedItem(int afterRow) {
  const CViewBLF* view = BLFView();
  return view ? view->GetNextSelectedItem(afterRow) : -1;
}

BYTE CCastrelDocument::GetLampAt(int row, int* lineIndex, CSpeedDialRecord** record) {
  CViewBLF* view = BLFView();
  return view ? view->GetLampAt(row, lineIndex, record)
              : CCastrelDoc::GetLampAt(row, lineIndex, record);
}

// The flag chooses the source of the CLI table alone. A failed read is logged and the next list is
// still tried, so one bad table does not cost the others.
void CCastrelDocument::LoadCallerLists(BOOL fromExchange) {
  CTAPILine& tapi = *GetTapiLine();
  CDBSession* config = m_pConfigSession.get();
  if (fromExchange)
    tapi.ReloadCLITable();
  else if (FAILED(LoadCLIList(config, tapi.m_CLIList)))
    TraceLog("[CCastrelDocument::LoadCallerLists] failed to read the CLI table");
  if (FAILED(LoadBlockedCidList(config, m_BlockedList)))
    TraceLog("[CCastrelDocument::LoadCallerLists] failed to read the blocked numbers");
  if (FAILED(LoadUrgentCidList(config, m_UrgentList)))
    TraceLog("[CCastrelDocument::LoadCallerLists] failed to read the urgent numbers");
}

void CCastrelDocument::LoadGroupList() {
  if (auto* groups = dynamic_cast<CViewGroups*>(GetGroupsView())) groups->LoadGroupList();
}

void CCastrelDocument::UpdateBlfGroupName(BOOL deleted, const std::string& oldName,
                                          const std::string& newName) {
  if (auto* queue = dynamic_cast<IQueueView*>(GetQView()))
    queue->UpdateBlfGroupName(deleted, oldName, newName);
}

void CCastrelDocument::SetDocumentTitle(const std::string& title) {
  CCastrelDoc::SetDocumentTitle(title);
  SetTitle(title);
}

void CCastrelDocument::SetFrameTitle(const std::string& title) {
  if (auto* frame = dynamic_cast<CMainFrame*>(GetMainFrame())) frame->SetTitleText(title);
}

void CCastrelDocument::ActivateMainWindow() {
  auto* frame = dynamic_cast<CMainFrame*>(GetMainFrame());
  // A frame object without a window has nothing to restore or raise.
  if (!frame || !frame->HasWindow()) return;
  frame->ShowWindow(SW_RESTORE);
  // Raises the frame with its pop-ups in front of it.
  SetForegroundWindow(frame->GetSafeHwnd());
  if (QWidget* widget = frame->GetWidget()) widget->setFocus();
}
