/*
 * Runs an application object from InitInstance through the Qt event loop to ExitInstance. A quit
 * request stores the exit code in the object, sets a flag and stops the loop, so a quit that comes
 * before the loop starts is still noticed. The document template owns the document and its frame;
 * the application only points at the frame as its main window and drops that pointer before they
 * are deleted.
 */
#include "ui/app.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>

#include "win/registry.h"

namespace {

CWinApp* g_app = nullptr;
QPointer<QEventLoop> g_mainLoop;
bool g_quitRequested = false;

}  // namespace

CWinApp* AfxGetApp() { return g_app; }

CWinApp::CWinApp(std::string appName) : m_appName(std::move(appName)) { g_app = this; }

CWinApp::~CWinApp() {
  CloseAllDocuments();
  // Another application object may have taken the pointer since, so it is cleared only when it is
  // still this one.
  if (g_app == this) g_app = nullptr;
}

int CWinApp::ExitInstance() { return m_nQuitCode; }

void CWinApp::SetRegistryKey(const std::string& key) {
  m_profileKey = "Software\\" + key + "\\" + m_appName;
}

void CWinApp::LoadStdProfileSettings(UINT maxRecent) {
  m_recentFiles.clear();
  if (m_profileKey.empty()) return;
  const std::string key = m_profileKey + "\\Recent File List";
  for (UINT i = 1; i <= maxRecent; ++i) {
    std::string file;
    // Missing and empty entries are skipped without a gap: with only File1 and File3 stored, File3
    // ends up at index 1.
    if (win::RegReadString(HKEY_CURRENT_USER, key, "File" + std::to_string(i), &file) &&
        !file.empty()) {
      m_recentFiles.push_back(file);
    }
  }
}

void CWinApp::AddDocTemplate(std::unique_ptr<CSingleDocTemplate> docTemplate) {
  m_docTemplate = std::move(docTemplate);
}

BOOL CWinApp::OnFileNew() {
  if (!m_docTemplate || !m_docTemplate->OpenDocumentFile(m_appName)) return FALSE;
  if (!m_pMainWnd) m_pMainWnd = m_docTemplate->GetFrame();
  return TRUE;
}

void CWinApp::CloseAllDocuments() {
  if (!m_docTemplate) return;
  if (m_pMainWnd == m_docTemplate->GetFrame()) m_pMainWnd = nullptr;
  m_docTemplate->CloseDocument();
}

namespace ui {

void QuitApplication(int exitCode) {
  if (g_app) g_app->SetQuitCode(exitCode);
  g_quitRequested = true;
  if (g_mainLoop) g_mainLoop->quit();
}

int RunApplicationInProcess(CWinApp& app) {
  g_app = &app;
  g_quitRequested = false;
  if (app.InitInstance()) {
    QEventLoop loop;
    g_mainLoop = &loop;
    // A close handled by a nested loop inside InitInstance has already ended the run.
    if (app.m_pMainWnd && !g_quitRequested) loop.exec();
    g_mainLoop = nullptr;
  }
  app.CloseAllDocuments();
  return app.ExitInstance();
}

int RunApplication(CWinApp& app, int argc, char** argv) {
  QApplication qtApp(argc, argv);
  // The run ends through QuitApplication, so Qt must not stop the loop by itself when the last
  // window closes.
  qtApp.setQuitOnLastWindowClosed(false);
  return RunApplicationInProcess(app);
}

}  // namespace ui
