#pragma once
// An in-process Console application: with a plain document and a frame of Console's window
// class, or as the console program runs it, with its real document.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QWidget>

#include "console/database_files.h"
#include "console/helpers.h"
#include "testing/gui_app.h"
#include "testing/temp_root.h"
#include "ui/dialog.h"
#include "win/protect.h"
#include "win/registry.h"
#include "windows/app/castrel_app.h"
#include "windows/app/castrel_document.h"
#include "windows/app/main_frame.h"

namespace console_test {

inline CCastrelTemplateClasses ConsoleClasses() {
  return CCastrelTemplateClasses{
      [] { return std::make_unique<CDocument>(); },
      [] { return std::make_unique<CMainFrame>(); },
      nullptr,
  };
}

// The registry a started Console reads on the test's root: the operator's station, and the
// databases in a folder of their own.
inline void PrepareConsoleRoot(const std::string& operatorTel) {
  ASSERT_TRUE(
      win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Operator Tel", operatorTel));
  const auto folder = testing_support::MakeTempDir("db");
  for (const DBSourceInfo& source : DB_SOURCES)
    ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE,
                                    std::string(CONSOLE_REGISTRY_KEY) + "\\" + source.registryKey,
                                    "DBPath", (folder / source.defaultFile).string()));
}

// The station passcode of the tests that run Console against the demo office
// (KestrelChain::StartDemo).
inline constexpr const char* kPasscode = "1234";

// The same with the station passcode stored, so that the busy-lamp field's start logs in to the
// programming service without asking the operator.
inline void PrepareConsoleRootWithPasscode(const std::string& operatorTel) {
  PrepareConsoleRoot(operatorTel);
  ASSERT_TRUE(win::RegWriteBinary(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Stn Password",
                                  win::ProtectSecret(kPasscode)));
}

// Console as the console program builds it: its document starts the engine against the telephony
// service of the test's root, its frame makes every view (a test may give a frame of its own).
// Closed with its document at the end. The operator it stands for answers every box with its
// first button and cancels every dialog (the station passcode the BLF view's start asks for
// among them); both are recorded.
struct ConsoleProgram {
  explicit ConsoleProgram(FrameFactory frame = [] { return std::make_unique<CMainFrame>(); })
      : app(CCastrelTemplateClasses{
            [this] { return std::make_unique<CCastrelDocument>(app.GetUi()); },
            std::move(frame),
            nullptr,
        }) {
    ui::SetMessageBoxHandler([this](const ui::MessageBoxRequest& request) {
      boxes.push_back(request.text);
      return (request.type & 0x0F) == MB_YESNO ? IDYES : IDOK;
    });
    ui::SetModalDialogHandler([this](CDialog& dialog) -> INT_PTR {
      dialogs.push_back(dialog.GetTemplateId());
      return IDCANCEL;
    });
  }
  ~ConsoleProgram() {
    app.CloseAllDocuments();
    app.ExitInstance();
    ui::SetModalDialogHandler(nullptr);
    ui::SetMessageBoxHandler(nullptr);
  }
  ConsoleProgram(const ConsoleProgram&) = delete;
  ConsoleProgram& operator=(const ConsoleProgram&) = delete;

  bool Start() { return app.InitInstance() && Frame() && Document(); }
  CMainFrame* Frame() const { return dynamic_cast<CMainFrame*>(app.m_pMainWnd); }
  CCastrelDocument* Document() const {
    CSingleDocTemplate* docTemplate = app.GetDocTemplate();
    return docTemplate ? dynamic_cast<CCastrelDocument*>(docTemplate->GetDocument()) : nullptr;
  }

  QApplication& qt = ui_test::GuiApp();  // before the application object, which loads strings
  CCastrelApp app;
  std::vector<std::string> boxes;
  std::vector<UINT> dialogs;
};

// A running Console as a second instance finds it: a minimised frame of Console's window class
// with a dialog shown over it.
struct RunningConsoleWindows {
  CWnd frame;
  CWnd dialog;

  // The class goes with the windows, so that a Console started later in the same process is
  // not taken for a second instance.
  ~RunningConsoleWindows() {
    dialog.DestroyWindow();
    frame.DestroyWindow();
    UnregisterClass(CASTREL_WINDOW_CLASS);
  }

  void Create(const char* title) {
    WNDCLASS wndClass;
    wndClass.lpszClassName = CASTREL_WINDOW_CLASS;
    ASSERT_NE(RegisterClass(&wndClass), 0);
    ASSERT_TRUE(frame.CreateEx(CASTREL_WINDOW_CLASS, title));
    frame.AttachWidget(new QWidget);
    ASSERT_TRUE(dialog.CreateEx(nullptr, "dialog", frame.GetSafeHwnd()));
    dialog.AttachWidget(new QWidget);
    dialog.ShowWindow(SW_SHOW);
    frame.ShowWindow(SW_MINIMIZE);
  }
};

}  // namespace console_test
