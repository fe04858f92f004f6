/*
 * Tests the start-up message window, first as driven by its own thread and then as a dialog
 * created directly. The thread waits on an installed manual clock, so the test decides when the
 * text blinks; the window itself changes only while the GUI loop is pumped. Each step therefore
 * waits for the thread to reach the clock, advances it, and pumps until the text has changed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <memory>
#include <vector>

#include "testing/gui_app.h"
#include "ui/strings.h"
#include "win/clock.h"
#include "win/thread.h"
#include "windows/app/widget_ui.h"
#include "windows/dialogs/dlg_init_msg.h"

namespace {

using ui_test::GuiApp;
using ui_test::PumpUntil;

// Finds the window by its object name and returns null while it does not exist, which is also how
// the test sees that it has closed.
QWidget* InitMsgWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QStringLiteral("IDD_338")) return widget;
  }
  return nullptr;
}

QString ShownText() {
  QWidget* window = InitMsgWindow();
  QLabel* text = window ? window->findChild<QLabel*>(QStringLiteral("1123")) : nullptr;
  return text ? text->text() : QString();
}

TEST(InitMsgThread, BlinksFromTheGuiThreadUntilStoppedThenCloses) {
  GuiApp();
  auto clock = std::make_shared<win::ManualClock>();
  // Installed before the thread starts, so that its first wait already uses this clock.
  win::InstallClock(clock);
  const QString initializing = QString::fromStdString(ui::LoadString(IDS_INITIALIZING));
  const QString blank = QString::fromStdString(ui::LoadString(IDS_INITIALIZING_BLANK));
  ASSERT_EQ(initializing, "Initializing...");
  // ShownText returns an empty string when there is no window. The blank text must hold spaces, or
  // a vanished window would pass for a blink.
  ASSERT_FALSE(blank.isEmpty());
  ASSERT_EQ(blank.trimmed(), "");

  win::Event stop(true, false), done(true, false);
  CWidgetUi widgets;
  INITMSGPARAMS params{&stop, &done, &widgets};
  win::Thread thread;
  ASSERT_TRUE(thread.Start([&](std::stop_token) { return InitMsgThreadProc(&params); }));

  ASSERT_TRUE(PumpUntil([] { return ShownText() == "Initializing..."; }));
  QWidget* window = InitMsgWindow();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Harborline Operator");
  EXPECT_EQ(window->size(), QSize(480, 310));

  // The thread must already be waiting when the clock moves, or the step could pass before its
  // wait begins and the blink would never come.
  ASSERT_TRUE(clock->WaitForWaiters(1, 5000));
  clock->Advance(INIT_MSG_BLINK_MS);
  EXPECT_TRUE(PumpUntil([&] { return ShownText() == blank; }));
  ASSERT_TRUE(clock->WaitForWaiters(1, 5000));
  clock->Advance(INIT_MSG_BLINK_MS);
  EXPECT_TRUE(PumpUntil([&] { return ShownText() == initializing; }));

  // Stopping needs no GUI loop on the stopping side: the thread never waits for the GUI.
  ASSERT_TRUE(clock->WaitForWaiters(1, 5000));
  SetEvent(&stop);
  ASSERT_TRUE(thread.Join(5000));
  EXPECT_TRUE(done.IsSet());
  // The window outlives the thread's end until the GUI loop runs, so its closing has to be pumped
  // for.
  EXPECT_TRUE(PumpUntil([] { return InitMsgWindow() == nullptr; }));
  // The clock is shared by the process, so it is taken out again before other tests run.
  win::InstallClock(nullptr);
}

TEST(InitMsgDialog, PlacedInTheMiddleOfTheDesktopWithTheWaitCursor) {
  GuiApp();
  CDlgInitMsg dialog;
  ASSERT_TRUE(dialog.Create());
  const QRect desktop = QGuiApplication::primaryScreen()->geometry();
  // Half of 480 by 310 is taken from the middle: a 1920 by 1080 desktop puts the corner at 720,
  // 385.
  EXPECT_EQ(dialog.GetWidget()->geometry(),
            QRect(desktop.width() / 2 - 240, desktop.height() / 2 - 155, 480, 310));
  EXPECT_EQ(dialog.GetProgressTextId(), IDS_INITIALIZING);
  auto* text = dialog.GetWidget()->findChild<QLabel*>(QStringLiteral("1123"));
  EXPECT_EQ(text->palette().color(QPalette::WindowText), QColor(132, 108, 185));
  // The window's picture fills it; the text's picture lies behind the text.
  std::vector<QSize> pictures;
  for (const QLabel* label : dialog.GetWidget()->findChildren<QLabel*>()) {
    if (!label->pixmap().isNull()) pictures.push_back(label->pixmap().size());
  }
  EXPECT_EQ(pictures, (std::vector<QSize>{{480, 310}, {200, 60}}));
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  dialog.SendMessage(WM_CLOSE);
  EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor ends with the window";
}

}  // namespace
