/*
 * Drives CCastrelApp in this process, on its own window and log classes, through start, running
 * state and exit. The tests that start it check InitInstance, then call CloseAllDocuments before
 * ExitInstance. DebugCapture is created ahead of the application, so it also sees the text of the
 * start. The cases cover a normal run with its log, a start while another Console's windows exist,
 * a start without a log, the About command and a picture of the main window.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <filesystem>
#include <fstream>

#include "console/trace_log.h"
#include "log_files.h"
#include "testing/console_fixture.h"
#include "testing/temp_root.h"
#include "ui/clipboard.h"
#include "ui/dialog.h"
#include "win/debug.h"
#include "windows/app/castrel_app.h"
#include "windows/dialogs/about_dlg.h"

namespace {

namespace fs = std::filesystem;
using console_test::ConsoleClasses;
using console_test::CountOf;
using console_test::ReadLog;
using ui_test::GuiApp;

TEST(CastrelApp, StartsWithItsLogMainWindowAndClipboardFormatsAndStopsInOrder) {
  GuiApp();
  win::DebugCapture debug;
  CCastrelApp app(ConsoleClasses());
  ASSERT_TRUE(app.InitInstance());
  EXPECT_TRUE(debug.Contains("[Castrel] class registered\n"));

  ASSERT_NE(app.m_pMainWnd, nullptr);
  EXPECT_EQ(app.m_pMainWnd->GetClassName(), CASTREL_WINDOW_CLASS);
  EXPECT_EQ(FindWindow(CASTREL_WINDOW_CLASS), app.m_pMainWnd->GetSafeHwnd());
  EXPECT_TRUE(app.m_pMainWnd->IsWindowVisible());
  EXPECT_EQ(app.m_pMainWnd->GetWidget()->windowTitle().toStdString(), "Harborline Operator");
  EXPECT_EQ(app.GetProfileKey(), "Software\\Korvane Electronics\\Orlen Panel\\Harborline Operator");

  EXPECT_NE(app.m_cfCall, 0);
  EXPECT_NE(app.m_cfCall, app.m_cfLamp);
  // Registering a name again yields the id it already has, so this proves which name the
  // application registered.
  EXPECT_EQ(app.m_cfCall, RegisterClipboardFormat("CF_KTR_CALL"));
  EXPECT_EQ(app.m_cfLamp, RegisterClipboardFormat("CF_KTR_LAMP"));

  ASSERT_NE(app.GetLogTracer(), nullptr);
  // The global must hold the tracer's own thread id while it runs, and NO_LOG_THREAD again after
  // the exit.
  EXPECT_EQ(g_dwLogThreadId.load(), app.GetLogTracer()->ThreadId());
  // Lines traced up to the exit are all written before the file closes.
  for (int i = 0; i < 2000; ++i) TraceLog("[Test] draining %04d", i);

  app.CloseAllDocuments();
  EXPECT_EQ(app.ExitInstance(), 0);
  EXPECT_EQ(g_dwLogThreadId.load(), NO_LOG_THREAD);
  EXPECT_EQ(app.GetLogTracer(), nullptr);
  EXPECT_EQ(CountOf(debug.Text(), ">>> Harborline Operator Log Tracer killed."), 1u);
  EXPECT_FALSE(IsClassRegistered(CASTREL_WINDOW_CLASS));

  // The file is read only after ExitInstance, when the tracer is gone and nothing more can be
  // added.
  const std::string log = ReadLog(0);
  EXPECT_EQ(CountOf(log, "]\t>>> Harborline Operator Log Tracer started.\r\n"), 1u);
  for (int i = 0; i < 2000; ++i) {
    // The text is 24 characters plus the terminating null, so 40 bytes are enough. The leading
    // bracket and tab and the closing line break make it match one whole entry, which catches both
    // lost and doubled lines.
    char line[40];
    std::snprintf(line, sizeof line, "]\t[Test] draining %04d\r\n", i);
    ASSERT_EQ(CountOf(log, line), 1u) << line;
  }
  EXPECT_EQ(CountOf(log, "pumps WM_QUIT"), 1u) << "WM_QUIT is posted once";
  const std::string last = ">>> Harborline Operator Log Tracer terminated.\r\n";
  // The last match must start exactly its own length before the end, so nothing follows the
  // closing line.
  EXPECT_EQ(log.rfind(last), log.size() - last.size());
}

TEST(CastrelApp, ASecondInstanceBringsTheFirstForwardAndStartsNothing) {
  GuiApp();
  console_test::RunningConsoleWindows running;
  // A fatal failure inside Create leaves only Create. This wrapper ends the test too, before the
  // windows are used.
  ASSERT_NO_FATAL_FAILURE(running.Create("first"));
  CWnd& first = running.frame;
  CWnd& dialog = running.dialog;

  win::DebugCapture debug;
  CCastrelApp app(ConsoleClasses());
  EXPECT_FALSE(app.InitInstance());
  EXPECT_FALSE(first.IsIconic());
  EXPECT_EQ(GetForegroundWindow(), dialog.GetSafeHwnd())
      << "its last active pop-up comes to the front";
  EXPECT_EQ(app.GetLogTracer(), nullptr);
  EXPECT_EQ(app.m_pMainWnd, nullptr);
  // ExitInstance must also cope with a start that was refused, when there is neither a main window
  // nor a tracer.
  EXPECT_EQ(app.ExitInstance(), 0);
  EXPECT_EQ(debug.Text(), "") << "nothing shown or logged";
  EXPECT_FALSE(fs::exists(CLogTracer::FileName(0)));
}

TEST(CastrelApp, StartUpGoesOnWithoutALogWhenTheLogFolderCannotBeMade) {
  GuiApp();
  fs::create_directories(CLogTracer::LogFolder().parent_path());
  // Only the parent folder was made, so a plain file can take the folder's name and block its
  // creation. The temporary stream closes at the end of this statement, before the application
  // starts.
  std::ofstream(CLogTracer::LogFolder()) << "a file where the folder belongs";
  win::DebugCapture debug;
  CCastrelApp app(ConsoleClasses());
  ASSERT_TRUE(app.InitInstance());
  EXPECT_EQ(app.GetLogTracer(), nullptr);
  EXPECT_EQ(g_dwLogThreadId.load(), NO_LOG_THREAD);
  EXPECT_TRUE(debug.Contains("[ERROR] Log File Creation Failed"));
  EXPECT_TRUE(
      debug.Contains(">>> [ERROR] Failed to initialize the Harborline Operator Log Tracer."));
  // Without a tracer thread the text must still reach the debug output.
  TraceLog("[Test] still traced");
  EXPECT_TRUE(debug.Contains("[Test] still traced"));
  app.CloseAllDocuments();
  EXPECT_EQ(app.ExitInstance(), 0);
  EXPECT_FALSE(debug.Contains("still active"));
  EXPECT_FALSE(debug.Contains("killed"));
}

TEST(CastrelApp, TheAboutCommandShowsTheAboutBox) {
  GuiApp();
  CCastrelApp app(ConsoleClasses());
  ASSERT_TRUE(app.InitInstance());
  std::string version;
  UINT shownTemplate = 0;
  ui::SetModalDialogHandler([&](CDialog& shown) -> INT_PTR {
    shownTemplate = shown.GetTemplateId();
    // If the label is missing, version stays empty and the comparison below fails instead of a
    // null pointer being used.
    if (auto* label = qobject_cast<QLabel*>(shown.GetDlgItem(IDC_ABOUT_VERSION))) {
      version = label->text().toStdString();
    }
    return IDOK;
  });
  // The frame passes commands it does not handle to the application.
  app.m_pMainWnd->SendMessage(WM_COMMAND, ID_APP_ABOUT, 0);
  // The handler refers to locals of this test, so it is removed before they go out of scope.
  ui::SetModalDialogHandler(nullptr);
  EXPECT_EQ(shownTemplate, IDD_ABOUTBOX);
  EXPECT_EQ(version, "Harborline Operator Version 1.3.5.7");
  app.CloseAllDocuments();
  app.ExitInstance();
}

TEST(CastrelApp, MainWindowGrabsToAPngOffscreen) {
  GuiApp();
  CCastrelApp app(ConsoleClasses());
  ASSERT_TRUE(app.InitInstance());
  QWidget* window = app.m_pMainWnd->GetWidget();
  ASSERT_NE(window, nullptr);
  window->resize(800, 600);
  const QPixmap shot = window->grab();
  ASSERT_FALSE(shot.isNull());
  const fs::path file = testing_support::TempRoot() / "console-main-window.png";
  ASSERT_TRUE(shot.save(QString::fromStdString(file.string()), "PNG"));
  // Loading the file again proves that a readable picture was written, not just that save reported
  // success.
  const QImage image(QString::fromStdString(file.string()));
  ASSERT_FALSE(image.isNull());
  // Compared with the grabbed picture rather than with 800 by 600, because the pixel size can
  // differ from the widget size.
  EXPECT_EQ(image.size(), shot.size());
  app.CloseAllDocuments();
  app.ExitInstance();
}

}  // namespace
