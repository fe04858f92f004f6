#include "windows/app/castrel_app.h"

#include <signal.h>
#include <string.h>

#include <QApplication>
#include <QDialog>
#include <QThread>
#include <QTimer>
#include <cstdio>

#include "console/trace_log.h"
#include "ui/clipboard.h"
#include "ui/fonts.h"
#include "ui/message_box.h"
#include "ui/message_loop.h"
#include "ui/strings.h"
#include "win/debug.h"
#include "windows/app/install_defaults.h"
#include "windows/dialogs/about_dlg.h"

CCastrelApp::CCastrelApp(CCastrelTemplateClasses classes)
    : CWinApp(ui::LoadString(IDS_APP_TITLE)), m_classes(std::move(classes)) {}

CCastrelApp::~CCastrelApp() = default;

BOOL CCastrelApp::ActivatePrevInstance() {
  const HWND previous = FindWindow(CASTREL_WINDOW_CLASS);
  if (!previous) return TRUE;
  std::fprintf(stderr, "console: Console is running already; its window was raised\n");
  const HWND popup = GetLastActivePopup(previous);
  if (IsIconic(previous)) ShowWindow(previous, SW_RESTORE);
  SetForegroundWindow(popup ? popup : previous);
  return FALSE;
}

BOOL CCastrelApp::InitInstance() {
  if (!ActivatePrevInstance()) return FALSE;

  WNDCLASS wndClass;
  wndClass.style = CS_HREDRAW | CS_VREDRAW;
  wndClass.iconId = IDR_MAINFRAME;
  wndClass.background = COLOR_WINDOW + 1;
  wndClass.lpszClassName = CASTREL_WINDOW_CLASS;
  if (!RegisterClass(&wndClass)) {
    OutputDebugStringA("[Castrel] failed to register this class\n");
    return FALSE;
  }
  OutputDebugStringA("[Castrel] class registered\n");
  // Drag and drop is the toolkit's own and the web pages are plain widgets: there is no OLE
  // or control containment to set up here.

  SetRegistryKey(CASTREL_REGISTRY_KEY);
  LoadStdProfileSettings(4);

  StartLogTracer();
  ChooseFont();
  // A fresh installation has none of Console's keys yet: the pages would have nothing to open.
  for (const std::string& setting : CreateMissingSettings(RunningProgramFolder()))
    TraceLog("[Castrel] could not create the setting %s", setting.c_str());
  // Without it the operator cannot make a new phone-book table (message 10127 then says so).
  if (const HRESULT hr = RegisterPhoneBookService(); FAILED(hr))
    TraceLog("[Castrel] could not register the phone-book table service: 0x%08X",
             static_cast<unsigned>(hr));

  AddDocTemplate(std::make_unique<CSingleDocTemplate>(
      IDR_MAINFRAME, CASTREL_DOC_STRING, m_classes.document, m_classes.frame, m_classes.firstView));
  if (!OnFileNew()) return FALSE;

  m_pMainWnd->ShowWindow(SW_SHOW);
  if (QWidget* widget = m_pMainWnd->GetWidget()) widget->update();

  m_cfCall = static_cast<WORD>(RegisterClipboardFormat("CF_KTR_CALL"));
  m_cfLamp = static_cast<WORD>(RegisterClipboardFormat("CF_KTR_LAMP"));
  return TRUE;
}

void CCastrelApp::ChooseFont() {
  // Qt borrows missing glyphs from other fonts one by one; texts in another script read better
  // in one family that has them all (the desktop's default may have no Hangul).
  const QFont font = ui::FontForStringTable(QApplication::font());
  if (font == QApplication::font()) return;
  QApplication::setFont(font);
  TraceLog("[Castrel] the %s texts are drawn in %s", ui::StringLanguage().c_str(),
           font.family().toUtf8().constData());
}

void CCastrelApp::StartLogTracer() {
  m_logStartupEvent = std::make_shared<win::Event>(true, false);
  auto tracer = std::make_unique<CLogTracer>();
  const bool started = tracer->CreateThread(m_logStartupEvent);
  if (!started ||
      WaitForSingleObject(m_logStartupEvent.get(), LOG_TRACER_START_WAIT_MS) != WAIT_OBJECT_0) {
    TraceLog(">>> [ERROR] Failed to initialize the Harborline Operator Log Tracer.");
    m_pLateLogTracer = std::move(tracer);
    return;
  }
  m_pLogTracer = std::move(tracer);
  TraceLog(">>> Harborline Operator Log Tracer started.");
}

void CCastrelApp::StopLogTracer() {
  bool quitPosted = false;
  while (m_pLogTracer) {
    if (m_pLogTracer->GetExitCode() == STILL_ACTIVE) {
      TraceLog(">>> Harborline Operator Log Tracer is still active");
      if (!quitPosted) {
        PostThreadMessage(m_pLogTracer->ThreadId(), WM_QUIT, 0, 0);
        quitPosted = true;
      }
      // Polls with a short wait rather than spinning while the thread drains its queue.
      m_pLogTracer->WaitForEnd(50);
      continue;
    }
    m_pLogTracer.reset();
    TraceLog(">>> Harborline Operator Log Tracer killed.");
  }
}

int CCastrelApp::ExitInstance() {
  g_dwLogThreadId.store(NO_LOG_THREAD);
  StopLogTracer();
  UnregisterClass(CASTREL_WINDOW_CLASS);
  return CWinApp::ExitInstance();
}

void CCastrelApp::OnStopSignal(int signal) {
  // Inside a box's or a dialog's own loop the code that opened it still runs on the windows the
  // close frees: the box is dismissed and the stop waits until that loop has ended.
  if (QThread::currentThread()->loopLevel() > 1) {
    if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
      modal->done(QDialog::Rejected);
    ui::PostToGuiThread([this, signal] { OnStopSignal(signal); });
    return;
  }
  // The engine's wait for a reply runs on the document the close frees: the stop waits for it.
  if (m_ui.IsInReplyWait()) {
    QTimer::singleShot(STOP_RETRY_MS, [this, signal] { OnStopSignal(signal); });
    return;
  }
  TraceLog(">>> Harborline Operator closes on SIG%s.", sigabbrev_np(signal));
  // As the main frame's close does once the operator agreed: frame and document, then the loop;
  // ExitInstance follows.
  CloseAllDocuments();
  ui::QuitApplication(0);
}

void CCastrelApp::OnAppAbout() { m_ui.ShowDialog(IDD_ABOUTBOX); }

BOOL CCastrelApp::OnCmdMsg(UINT id) {
  switch (id) {
    case ID_APP_ABOUT: OnAppAbout(); return TRUE;
    case ID_FILE_NEW: OnFileNew(); return TRUE;
    default: return CWinApp::OnCmdMsg(id);
  }
}
