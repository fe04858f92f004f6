#include "windows/app/castrel_document.h"

#include "console/trace_log.h"
#include "windows/app/main_frame.h"
#include "windows/blf/view_blf.h"

namespace {

constexpr LRESULT kInstantMessageNotSent = 1;

}  // namespace

CCastrelDocument::CCastrelDocument(IConsoleUi& ui)
    : CCastrelDoc(ui), m_pEvents(std::make_unique<CTapiEventPump>(*GetTapiLine())) {}

CCastrelDocument::~CCastrelDocument() { ShutDownTelephony(); }

BOOL CCastrelDocument::OnNewDocument() {
  if (!CCastrelDoc::OnNewDocument()) return FALSE;
  SetTitle(CCastrelDoc::GetTitle());
  return TRUE;
}

void CCastrelDocument::ShutDownTelephony() {
  if (m_bShutDown) return;
  m_bShutDown = true;
  // The descriptor is the session's: nothing may watch it once the session is gone.
  m_pEvents.reset();
  GetTapiLine()->ShutDown(1);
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

LRESULT CCastrelDocument::SendInstantMessage(WORD station, const std::string& text) {
  TraceLog("[CCastrelDoc::SendInstantMessage] station %u, %zu characters: not sent",
           static_cast<unsigned>(station), text.size());
  return kInstantMessageNotSent;
}

void CCastrelDocument::StartCallProcessing() {
  CCastrelDoc::StartCallProcessing();
  auto* frame = dynamic_cast<CMainFrame*>(GetMainFrame());
  if (!frame || !frame->HasWindow()) return;
  if (IsValidLineIndex(GetTapiLine()->GetOperatorLineIndex()))
    frame->SetTitleText(CCastrelDoc::GetTitle());
  frame->ShowWindow(SW_RESTORE);
  if (QWidget* widget = frame->GetWidget()) {
    widget->raise();
    widget->activateWindow();
  }
}
