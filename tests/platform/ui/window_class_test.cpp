/*
 * Follows windows from class registration through finding, showing and raising to destruction,
 * first within this process and then across two. The local tests work on CWnd objects and their
 * handles, with a QWidget attached where the visible state matters. The remote tests start a host
 * process, wait for its ready line and then reach its window only through the handle that
 * FindWindow returns. What the host received is read back from its standard output.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <QProcess>
#include <QWidget>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "recording_window.h"
#include "testing/gui_app.h"
#include "ui/message_box.h"
#include "ui/window.h"

namespace {

using ui_test::GuiApp;
using ui_test::PumpUntil;
using ui_test::RecordingWnd;

WNDCLASS ClassNamed(const char* name) {
  // Only the name is set, and as a pointer, so the string passed in must outlive the use of the
  // result.
  WNDCLASS wndClass;
  wndClass.lpszClassName = name;
  return wndClass;
}

TEST(WindowClass, RegistrationAndFindingInThisProcess) {
  GuiApp();
  const WNDCLASS wndClass = ClassNamed("TestFindClass");
  ASSERT_NE(RegisterClass(&wndClass), 0);
  EXPECT_EQ(RegisterClass(&wndClass), 0) << "a second registration of the same name fails";

  CWnd unregistered;
  EXPECT_FALSE(unregistered.CreateEx("NoSuchClass", "x"));

  EXPECT_EQ(FindWindow("TestFindClass"), nullptr);
  CWnd first, second, owned;
  ASSERT_TRUE(first.CreateEx("TestFindClass", "first"));
  ASSERT_TRUE(second.CreateEx("TestFindClass", "second"));
  ASSERT_TRUE(owned.CreateEx("TestFindClass", "owned", first.GetSafeHwnd()));
  // Names compare without regard to case; the oldest top-level window is found.
  EXPECT_EQ(FindWindow("testfindclass"), first.GetSafeHwnd());

  EXPECT_FALSE(UnregisterClass("TestFindClass")) << "refused while windows of the class exist";
  first.DestroyWindow();
  EXPECT_EQ(FindWindow("TestFindClass"), second.GetSafeHwnd());
  second.DestroyWindow();
  EXPECT_EQ(FindWindow("TestFindClass"), nullptr) << "owned windows are not top-level";
  EXPECT_TRUE(UnregisterClass("TestFindClass"));
}

TEST(WindowClass, LastActivePopupIsTheOwnedWindowShownLast) {
  GuiApp();
  CWnd frame, dialog, other;
  ASSERT_TRUE(frame.CreateEx(nullptr, "frame"));
  // With no owned window shown, the answer is the window itself.
  EXPECT_EQ(GetLastActivePopup(frame.GetSafeHwnd()), frame.GetSafeHwnd());
  ASSERT_TRUE(dialog.CreateEx(nullptr, "dialog", frame.GetSafeHwnd()));
  ASSERT_TRUE(other.CreateEx(nullptr, "other", frame.GetSafeHwnd()));
  // Shown in the reverse of the order of creation, so the result below can only come from the
  // order of showing.
  other.ShowWindow(SW_SHOW);
  dialog.ShowWindow(SW_SHOW);
  EXPECT_EQ(GetLastActivePopup(frame.GetSafeHwnd()), dialog.GetSafeHwnd());
  dialog.ShowWindow(SW_HIDE);
  // Hiding the dialog leads back to the frame, not to other, although that one is still shown.
  EXPECT_EQ(GetLastActivePopup(frame.GetSafeHwnd()), frame.GetSafeHwnd());
}

TEST(WindowClass, ShowStatesFollowTheWidget) {
  GuiApp();
  CWnd window;
  ASSERT_TRUE(window.CreateEx(nullptr, "w"));
  window.AttachWidget(new QWidget);
  window.ShowWindow(SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(window.GetSafeHwnd()));
  ShowWindow(window.GetSafeHwnd(), SW_RESTORE);
  EXPECT_FALSE(IsIconic(window.GetSafeHwnd()));
  EXPECT_TRUE(window.IsWindowVisible());
  EXPECT_TRUE(SetForegroundWindow(window.GetSafeHwnd()));
  EXPECT_EQ(GetForegroundWindow(), window.GetSafeHwnd());
  window.DestroyWindow();
  EXPECT_EQ(GetForegroundWindow(), nullptr);
}

// Records the order in which watched windows were raised.
class RaiseOrder : public QObject {
 public:
  void Watch(QWidget* widget) { widget->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ZOrderChange) m_raised.push_back(watched);
    // Returning false lets the event go on to the widget; the filter only listens.
    return false;
  }
  // These pointers are compared but not followed, so an entry may outlive its widget.
  std::vector<QObject*> m_raised;
};

TEST(WindowClass, AnOwnedAlertStaysInFrontOfItsWindow) {
  GuiApp();
  CWnd frame, dialog;
  ASSERT_TRUE(frame.CreateEx(nullptr, "frame"));
  frame.AttachWidget(new QWidget);
  ASSERT_TRUE(dialog.CreateEx(nullptr, "dialog", frame.GetSafeHwnd()));
  dialog.AttachWidget(new QWidget(frame.GetWidget(), Qt::Dialog));
  dialog.ShowWindow(SW_SHOW);

  RaiseOrder order;
  QObject* box = nullptr;
  QWidget* boxOwner = nullptr;
  // Queued before MessageBox, which blocks until the box closes; the timer then fires inside the
  // box's own loop, where the box is the active modal widget.
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    box = modal;
    boxOwner = modal->parentWidget();
    // Watching starts once the box is up, so raises from its opening are not in the list.
    order.Watch(frame.GetWidget());
    order.Watch(dialog.GetWidget());
    order.Watch(modal);
    // Shown after the alert (the main window at the end of the start), then brought forward:
    // the alert comes back above it each time.
    frame.ShowWindow(SW_SHOW);
    SetForegroundWindow(frame.GetSafeHwnd());
    modal->close();
  });
  MessageBox(frame.GetSafeHwnd(), "alert", "caption", MB_OK);
  ASSERT_NE(box, nullptr) << "the box was modal";
  EXPECT_EQ(boxOwner, frame.GetWidget()) << "owned by its window";
  // The first two raises belong to ShowWindow, which puts the dialog and then the box back on top.
  // The last three belong to SetForegroundWindow: the frame comes up, then the dialog and the box
  // above it.
  const std::vector<QObject*> expected = {dialog.GetWidget(), box, frame.GetWidget(),
                                          dialog.GetWidget(), box};
  EXPECT_EQ(order.m_raised, expected);
}

// The host process owns a minimised window of the class; this process finds it and talks to it.
class RemoteWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GuiApp();
    m_host.setProgram(UI_WINDOW_HOST);
    // The first argument is the class to register. The other two are for Qt, whose offscreen
    // platform needs no display.
    m_host.setArguments({"RemoteTestClass", "-platform", "offscreen"});
    m_host.start();
    ASSERT_TRUE(m_host.waitForStarted(5000));
    // The host prints this after creating and minimising its window, so a search made from here on
    // cannot come too early.
    ASSERT_TRUE(ReadLine() == "ready");
  }
  void TearDown() override {
    // The process id is 0 when the host is not running, and kill with 0 would signal the test's
    // own process group.
    if (m_host.processId() > 0) ::kill(static_cast<pid_t>(m_host.processId()), SIGKILL);
    m_host.waitForFinished(5000);
  }
  std::string ReadLine() {
    // Up to 100 waits of 100 ms, about ten seconds. If no line comes by then, the result is an
    // empty string and the caller's comparison fails.
    for (int i = 0; i < 100 && !m_host.canReadLine(); ++i) m_host.waitForReadyRead(100);
    return m_host.readLine().trimmed().toStdString();
  }
  QProcess m_host;
};

TEST_F(RemoteWindowTest, FoundByClassBroughtForwardAndGivenAcceptedMessagesOnly) {
  const HWND remote = FindWindow("RemoteTestClass");
  ASSERT_NE(remote, nullptr);
  EXPECT_EQ(FromHandle(remote), nullptr) << "not a window of this process";
  EXPECT_TRUE(IsWindow(remote));

  EXPECT_TRUE(IsIconic(remote));
  ShowWindow(remote, SW_RESTORE);
  EXPECT_FALSE(IsIconic(remote));
  EXPECT_EQ(GetLastActivePopup(remote), remote);
  EXPECT_TRUE(SetForegroundWindow(remote));
  EXPECT_FALSE(ShowWindow(remote, SW_HIDE)) << "another process may only bring it forward";
  EXPECT_FALSE(IsIconic(remote));

  EXPECT_FALSE(PostMessage(remote, WM_CLOSE, 0, 0)) << "not accepted from other processes";
  EXPECT_TRUE(PostMessage(remote, 0xBD0, 1, 2));
  // 0xBD0 is 3024 in decimal. Reading this line before the next send keeps each printed line
  // matched to its message.
  EXPECT_EQ(ReadLine(), "got 3024 1 2");
  // The host answers with wParam + 100, so 5 gives 105, which shows that the result travels back
  // between the processes.
  EXPECT_EQ(SendMessage(remote, 0xBD0, 5, 6), 105);
  EXPECT_EQ(ReadLine(), "got 3024 5 6");
}

TEST_F(RemoteWindowTest, GoneWhenTheOtherProcessEnds) {
  ASSERT_NE(FindWindow("RemoteTestClass"), nullptr);
  ::kill(static_cast<pid_t>(m_host.processId()), SIGKILL);
  // Waits for the process to be gone, so the search below does not race its end.
  ASSERT_TRUE(m_host.waitForFinished(5000));
  EXPECT_EQ(FindWindow("RemoteTestClass"), nullptr);
  // Its socket is left behind; the next owner of the class takes it over.
  m_host.start();
  ASSERT_TRUE(m_host.waitForStarted(5000));
  ASSERT_EQ(ReadLine(), "ready");
  const HWND remote = FindWindow("RemoteTestClass");
  ASSERT_NE(remote, nullptr);
  // The restarted host minimises its window again, so this state comes from the new process.
  EXPECT_TRUE(IsIconic(remote));
}

}  // namespace
