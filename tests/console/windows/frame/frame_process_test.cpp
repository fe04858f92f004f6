/*
 * Runs the console as a separate process and tests what another process can see of it and do to
 * it. The picture file signals that its window is up, so FindWindow comes after WaitForFile. The
 * handle found there then carries the messages: the reload is accepted, the other kinds tried are
 * refused, and the console must go on running.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <QImage>
#include <QProcess>
#include <chrono>
#include <filesystem>
#include <thread>

#include "console/messages.h"
#include "testing/gui_app.h"
#include "testing/temp_root.h"
#include "windows/app/castrel_app.h"
#include "windows/app/main_frame.h"

namespace {

namespace fs = std::filesystem;

// The console program, offscreen, saving its picture; killed by its id at the end.
struct ConsoleWithPicture {
  // Only prepares the process: the environment must be in place before the test calls start().
  explicit ConsoleWithPicture(const fs::path& picture) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(CONSOLE_PICTURE_ENV, QString::fromStdString(picture.string()));
    process.setProcessEnvironment(environment);
    process.setProgram(QString::fromStdString((testing_support::BinDir() / "console").string()));
    process.setArguments({"-platform", "offscreen"});
    process.setProcessChannelMode(QProcess::ForwardedChannels);
  }
  ~ConsoleWithPicture() {
    if (process.state() != QProcess::NotRunning) {
      ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
      // Waits for the killed child to end, so that QProcess is not destroyed while it still runs.
      process.waitForFinished(5000);
    }
  }
  QProcess process;
};

// Looks every 50 ms for about 10 s (200 rounds), and once more after the last sleep.
bool WaitForFile(const fs::path& file) {
  for (int i = 0; i < 200 && !fs::exists(file); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return fs::exists(file);
}

TEST(FrameProcess, ConsoleSavesItsPictureAndTakesOnlyTheReloadFromAnotherProcess) {
  ui_test::GuiApp();
  const fs::path picture = testing_support::TempRoot() / "console-started.png";
  ConsoleWithPicture console(picture);
  console.process.start();
  ASSERT_TRUE(console.process.waitForStarted(5000));
  ASSERT_TRUE(WaitForFile(picture));
  const QImage image(QString::fromStdString(picture.string()));
  EXPECT_EQ(image.size(), QSize(1024, 768));

  const HWND remote = FindWindow(CASTREL_WINDOW_CLASS);
  ASSERT_NE(remote, nullptr);
  EXPECT_EQ(FromHandle(remote), nullptr) << "the other process's window";
  EXPECT_TRUE(PostMessage(remote, WMUSER_OUTGOING_RELOAD, 0, 0));
  // A pointer from another process is never taken, nor any message but the reload.
  EXPECT_FALSE(PostMessage(remote, WMUSER_IM_SEND, 2001, 0x1234));
  EXPECT_EQ(SendMessage(remote, WMUSER_IM_SEND, 2001, 0x1234), 0);
  EXPECT_FALSE(PostMessage(remote, WMUSER_CALL_STATE, 0, 1));
  EXPECT_FALSE(PostMessage(remote, WM_CLOSE, 0, 0));
  // A close that got through would take effect in the other process a little later, so it is given
  // time to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(console.process.state(), QProcess::Running);
  EXPECT_TRUE(IsWindow(remote));
}

}  // namespace
