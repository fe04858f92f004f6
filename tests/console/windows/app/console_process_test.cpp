#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <thread>

#include "log_files.h"
#include "testing/console_fixture.h"
#include "testing/gui_app.h"
#include "testing/temp_root.h"
#include "windows/app/castrel_app.h"

namespace {

namespace fs = std::filesystem;
using ui_test::GuiApp;
using ui_test::PumpUntil;

// A console process of this test's root, stopped by its id at the end.
class ConsoleProcess {
 public:
  ConsoleProcess() {
    m_process.setProgram(QString::fromStdString((testing_support::BinDir() / "console").string()));
    m_process.setArguments({"-platform", "offscreen"});
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
  }
  ~ConsoleProcess() {
    if (m_process.state() != QProcess::NotRunning) {
      ::kill(static_cast<pid_t>(m_process.processId()), SIGKILL);
      m_process.waitForFinished(5000);
    }
  }
  bool Start() {
    m_process.start();
    return m_process.waitForStarted(5000);
  }
  QProcess& process() { return m_process; }

 private:
  QProcess m_process;
};

// Waits, without a GUI loop of its own, until a Console window can be found.
bool WaitForConsoleWindow() {
  for (int i = 0; i < 200; ++i) {
    if (FindWindow(CASTREL_WINDOW_CLASS)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(ConsoleProcess, ASecondConsoleFindsTheFirstAndEnds) {
  GuiApp();
  ConsoleProcess first;
  ASSERT_TRUE(first.Start());
  ASSERT_TRUE(WaitForConsoleWindow());

  ConsoleProcess second;
  ASSERT_TRUE(second.Start());
  ASSERT_TRUE(second.process().waitForFinished(10000));
  EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.process().exitCode(), 0);

  EXPECT_EQ(first.process().state(), QProcess::Running);
  EXPECT_NE(FindWindow(CASTREL_WINDOW_CLASS), nullptr);
  // Only the first Console keeps a log.
  EXPECT_TRUE(fs::exists(CLogTracer::FileName(0)));
  EXPECT_FALSE(fs::exists(CLogTracer::FileName(1)));
}

TEST(ConsoleProcess, TheRunningConsoleIsRestoredAndItsLastPopupBroughtForward) {
  GuiApp();
  // This process plays the running Console.
  console_test::RunningConsoleWindows running;
  ASSERT_NO_FATAL_FAILURE(running.Create("Harborline Operator"));
  CWnd& frame = running.frame;
  CWnd& dialog = running.dialog;

  ConsoleProcess console;
  ASSERT_TRUE(console.Start());
  // The new Console's requests are answered by this process's GUI loop.
  EXPECT_TRUE(PumpUntil([&] { return console.process().state() == QProcess::NotRunning; }, 20000));
  EXPECT_EQ(console.process().exitCode(), 0);
  EXPECT_FALSE(frame.IsIconic());
  EXPECT_EQ(GetForegroundWindow(), dialog.GetSafeHwnd());
}

}  // namespace
