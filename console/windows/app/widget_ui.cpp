/*
 * Most requests here become a dialog built on the stack, run modally over the main window, with
 * its answer copied out before the object goes. Two windows live longer than the call that made
 * them: the Send Message dialog, kept in a member and made again once its handle is gone, and the
 * start-up progress window. The progress window's creation, text changes and close are posted to
 * the GUI thread and rely on running there in that order. Status texts also cross to the GUI
 * thread, while the reply wait is refused on other threads.
 */
#include "windows/app/widget_ui.h"

#include <QCoreApplication>
#include <QThread>

#include "console/castrel_doc.h"
#include "ui/app.h"
#include "ui/message_box.h"
#include "ui/message_loop.h"
#include "ui/strings.h"
#include "windows/app/main_frame.h"
#include "windows/app/reply_wait_guard.h"
#include "windows/dialogs/about_dlg.h"
#include "windows/dialogs/call_feature_dialogs.h"
#include "windows/dialogs/dlg_group_new.h"
#include "windows/dialogs/dlg_init_msg.h"
#include "windows/dialogs/dlg_save_contact.h"
#include "windows/dialogs/dlg_send_message.h"
#include "windows/dialogs/identity_dialogs.h"
#include "windows/options/dlg_option.h"

CWidgetUi::CWidgetUi() = default;
CWidgetUi::~CWidgetUi() {
  // The start-up window's thread hands its window's close to this thread; when Console ends
  // right after, the loop is gone, and the close (which deletes the window) must still run.
  if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents();
}

// Asked afresh for each box, since the main window may not exist yet; a null result leaves the box
// without an owner.
HWND CWidgetUi::Owner() {
  const CWinApp* app = AfxGetApp();
  return app && app->m_pMainWnd ? app->m_pMainWnd->GetSafeHwnd() : nullptr;
}

int CWidgetUi::MessageBox(UINT textId, UINT type) {
  return MessageBoxFromIds(Owner(), textId, type);
}

int CWidgetUi::MessageBox(const std::string& text, UINT type) {
  return ::MessageBox(Owner(), text, ui::LoadString(IDS_APP_TITLE), type);
}

INT_PTR CWidgetUi::ShowDialog(UINT dialogId) {
  switch (dialogId) {
    case IDD_ABOUTBOX: return CAboutDlg(Owner()).DoModal();
    default: return -1;
  }
}

INT_PTR CWidgetUi::SelectExtension(const CTAPILine& tapi, BOOL bringToFront, int* chosenLine) {
  CDlgSelectExtension dialog(tapi, tapi.GetOperatorLineIndex(), bringToFront, Owner());
  const INT_PTR result = dialog.DoModal();
  // The caller's line is written on IDOK alone, so a cancelled dialog leaves the earlier value in
  // place. The contact, forward number and ring plan dialogs follow the same rule.
  if (result == IDOK) *chosenLine = dialog.GetChosenLine();
  return result;
}

INT_PTR CWidgetUi::NewGroup(CBLFGroups& groups) { return CDlgGroupNew(groups, Owner()).DoModal(); }

INT_PTR CWidgetUi::SaveContact(const std::vector<std::string>& tables, SAVECONTACTCHOICE* choice) {
  CDlgSaveContact dialog(tables, Owner());
  const INT_PTR result = dialog.DoModal();
  if (result == IDOK) *choice = dialog.Choice();
  return result;
}

INT_PTR CWidgetUi::StationPassword() { return CDlgPassword(Owner()).DoModal(); }

INT_PTR CWidgetUi::Warning(UINT textId) { return CDlgWarning(textId, Owner()).DoModal(); }

INT_PTR CWidgetUi::LogIn() { return CDlgLogIn(Owner()).DoModal(); }

namespace {

// Runs the number list and hands back what the operator asked for, whatever it ended with.
INT_PTR RunNumberList(CDlgNumberList& dialog, NUMBERLISTCHOICE* choice) {
  const INT_PTR result = dialog.DoModal();
  *choice = dialog.Choice();
  return result;
}

}  // namespace

INT_PTR CWidgetUi::CallBackList(const std::vector<std::string>& numbers, NUMBERLISTCHOICE* choice) {
  CDlgCallBackList dialog(numbers, Owner());
  return RunNumberList(dialog, choice);
}

INT_PTR CWidgetUi::MessageWaiting(const std::vector<std::string>& numbers,
                                  const std::function<BOOL()>& canMakeCall,
                                  NUMBERLISTCHOICE* choice) {
  CDlgMessageWaiting dialog(
      numbers, canMakeCall ? canMakeCall : [] { return FALSE; }, Owner());
  return RunNumberList(dialog, choice);
}

INT_PTR CWidgetUi::ForwardNumber(std::string* number) {
  CDlgForwardNumber dialog(Owner());
  const INT_PTR result = dialog.DoModal();
  if (result == IDOK) *number = dialog.GetNumber();
  return result;
}

INT_PTR CWidgetUi::RingPlan(DWORD* plan) {
  CDlgRingPlan dialog(Owner());
  const INT_PTR result = dialog.DoModal();
  if (result == IDOK) *plan = dialog.GetPlan();
  return result;
}

INT_PTR CWidgetUi::Options(CCastrelDoc& document, OPTIONCHANGES* changes) {
  OPTIONDOCUMENT options;
  // The document keeps ownership of the session; the dialog borrows the pointer while it runs.
  options.pConfigSession = document.m_pConfigSession.get();
  options.blockedCids = document.m_BlockedList.Patterns();
  options.urgentCids = document.m_UrgentList.Patterns();
  return RunOptionDialog(options, Owner(), changes);
}

BOOL CWidgetUi::ShowSendMessage() {
  // The dialog object can outlast its window. A null handle means the window is gone, so the
  // object is dropped and made anew below.
  if (m_pSendMessage && !m_pSendMessage->GetSafeHwnd()) m_pSendMessage.reset();
  if (!m_pSendMessage) {
    auto dialog = std::make_unique<CDlgSendMessage>(Owner());
    // Still a local here: a failed Create frees it and leaves the member empty, so the next
    // request tries again.
    if (!dialog->Create()) return FALSE;
    m_pSendMessage = std::move(dialog);
  }
  m_pSendMessage->ShowWindow(SW_SHOW);
  if (QWidget* widget = m_pSendMessage->GetWidget()) {
    widget->raise();
    widget->activateWindow();
  }
  return TRUE;
}

BOOL CWidgetUi::AddReceivedMessage(const std::string& text) {
  // A message does not open the dialog by itself; FALSE tells the caller that nobody was shown the
  // text.
  if (!m_pSendMessage || !m_pSendMessage->GetSafeHwnd()) return FALSE;
  m_pSendMessage->AddReceivedMessage(text);
  return TRUE;
}

void CWidgetUi::MessageBeep(UINT) { ui::Beep(); }

void CWidgetUi::SetStatusText(const std::string& text) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  // The bar is a widget: its text is set on the GUI thread.
  auto show = [text] {
    // The frame is looked up when the text is set, not when it is requested, because a queued call
    // can run after the main window has changed. The text is captured by value for the same
    // reason.
    const CWinApp* winApp = AfxGetApp();
    if (auto* frame = winApp ? dynamic_cast<CMainFrame*>(winApp->m_pMainWnd) : nullptr)
      frame->GetStatusBar().SetMessageText(text);
  };
  if (QThread::currentThread() == app->thread())
    show();
  else
    QMetaObject::invokeMethod(app, show, Qt::QueuedConnection);
}

std::string CWidgetUi::LoadString(UINT id) { return ui::LoadString(id); }

BOOL CWidgetUi::ProcessWindowEvents(DWORD timeoutMs) {
  // Before the main window is made the start's work queued for it must not run yet, and there is
  // nothing to keep alive.
  if (!ui::IsGuiThread() || !GetMainFrame()) return FALSE;
  ui::PumpMessagesFor(timeoutMs);
  return TRUE;
}

// Waits are not counted: a second begin is ignored, so begin, begin, end leaves no guard.
void CWidgetUi::BeginReplyWait() {
  if (!ui::IsGuiThread() || m_pReplyWait) return;
  auto* frame = dynamic_cast<CMainFrame*>(GetMainFrame());
  m_pReplyWait = std::make_unique<CReplyWaitGuard>(frame ? frame->GetWidget() : nullptr);
}

void CWidgetUi::EndReplyWait() { m_pReplyWait.reset(); }

namespace {

void CloseAndDelete(CDlgInitMsg* dialog) {
  // The close is sent, not posted, so it is handled before the object is deleted.
  dialog->SendMessage(WM_CLOSE);
  delete dialog;
}

}  // namespace

void CWidgetUi::ShowInitMessage() {
  auto* dialog = new CDlgInitMsg;
  // Shared by the posted show and the later close, so the flags stay alive whichever of the two
  // finishes last.
  auto show = std::make_shared<InitMsgShow>();
  if (!ui::PostToGuiThread([dialog, show] {
        show->showing = true;
        // The document starts before the main window; by the time this runs the window is there.
        dialog->Create(Owner());
        dialog->ShowWindow(SW_SHOWNORMAL);
        show->showing = false;
        if (show->closeAsked) CloseAndDelete(dialog);
      })) {
    // A refused post means the show will not run, so the dialog is freed here. The member stays
    // null, which turns later text changes and the close into no-ops.
    delete dialog;
    return;
  }
  m_pInitMsg = dialog;
  m_pInitShow = std::move(show);
}

void CWidgetUi::SetInitMessageText(UINT textId) {
  if (CDlgInitMsg* dialog = m_pInitMsg)
    ui::PostToGuiThread([dialog, textId] { dialog->SetProgressText(textId); });
}

void CWidgetUi::CloseInitMessage() {
  CDlgInitMsg* dialog = m_pInitMsg;
  if (!dialog) return;
  // Cleared before the close is posted, so that no later text is posted to a dialog about to be
  // deleted and a second close finds nothing to do. If the close arrives while the show is
  // pumping, it just sets closeAsked and the show's last step deletes the dialog; otherwise the
  // close deletes it itself.
  m_pInitMsg = nullptr;
  ui::PostToGuiThread([dialog, show = std::move(m_pInitShow)] {
    if (show && show->showing)
      show->closeAsked = true;
    else
      CloseAndDelete(dialog);
  });
}
