#pragma once
// Console's application object: single instance, the window class other programs find it by,
// the log thread, the single-document template, the clipboard formats of drag and drop, and
// the orderly exit.
#include <memory>

#include "console/command_ids.h"
#include "console/log_tracer.h"
#include "ui/app.h"
#include "win/sync.h"
#include "windows/app/widget_ui.h"

inline constexpr const char* CASTREL_WINDOW_CLASS = "KECCTICastrelClass";
inline constexpr UINT IDR_MAINFRAME = 128;
inline constexpr const char* CASTREL_DOC_STRING = "\n\n\n\n\nCastrel.Document\nCastre Document";
inline constexpr const char* CASTREL_REGISTRY_KEY = "Korvane Electronics\\Orlen Panel";
inline constexpr DWORD LOG_TRACER_START_WAIT_MS = 1000;

// The classes of the document template: the document, the main frame (whose window has the
// class CASTREL_WINDOW_CLASS) and the first view. The program supplies them, as the windows
// build on the engine.
struct CCastrelTemplateClasses {
  DocumentFactory document;
  FrameFactory frame;
  ViewFactory firstView;
};

class CCastrelApp : public CWinApp {
 public:
  explicit CCastrelApp(CCastrelTemplateClasses classes);
  ~CCastrelApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;
  // TRUE when no other Console window exists; FALSE after bringing the existing one forward.
  BOOL ActivatePrevInstance();
  // SIGTERM, SIGINT or SIGHUP: the orderly exit, without asking the operator, as nobody may be
  // there to answer (a shutdown, a closed terminal).
  void OnStopSignal(int signal);
  // ID_APP_ABOUT: the About box, modal.
  void OnAppAbout();
  BOOL OnCmdMsg(UINT id) override;

  // Clipboard formats of dragged calls and lamps, registered at the end of InitInstance.
  WORD m_cfCall = 0;
  WORD m_cfLamp = 0;

  // How the engine shows things; the document starts with it.
  IConsoleUi& GetUi() { return m_ui; }

  // The running log thread; null when none runs or it did not confirm its start in time.
  CLogTracer* GetLogTracer() const { return m_pLogTracer.get(); }

 private:
  // The application font: one family that draws every text of the string table in use.
  void ChooseFont();
  void StartLogTracer();
  void StopLogTracer();

  CCastrelTemplateClasses m_classes;
  // How the engine shows things, and the one way dialogs are opened here too.
  CWidgetUi m_ui;
  std::shared_ptr<win::Event> m_logStartupEvent;
  std::unique_ptr<CLogTracer> m_pLogTracer;
  // A log thread that missed its start-up wait: no longer counted on, ended with the app.
  std::unique_ptr<CLogTracer> m_pLateLogTracer;
};
