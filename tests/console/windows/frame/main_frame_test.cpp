/*
 * Runs the real main frame inside the test process and checks its layout, its closing and the way
 * it hands messages on to its panes. RunningConsole starts the frame and holds the engine and the
 * answer to the closing question, while the recording panes keep the messages they get. A sent
 * message is handled before SendMessage returns; a posted one waits until Settle or PumpUntil runs
 * the message loop. Most checks therefore depend on where the pumping stands between the message
 * and the expectation.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QSplitter>
#include <QStatusBar>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "console/helpers.h"
#include "console/messages.h"
#include "testing/frame_fixture.h"
#include "testing/temp_root.h"
#include "ui/strings.h"
#include "win/debug.h"
#include "win/registry.h"

namespace {

namespace fs = std::filesystem;
using frame_test::Message;
using frame_test::PaneOf;
using frame_test::Recording;
using frame_test::RecordingActive;
using frame_test::RecordingButtons;
using frame_test::RunningConsole;
using frame_test::WinPosKey;
using ui_test::PumpUntil;

// Lets posted messages and the layout run.
void Settle() {
  // The condition turns true at its fourth check, so the loop gets a few rounds; 200 is the limit
  // if they come slowly. The result is ignored, as nothing particular is awaited.
  int ticks = 0;
  PumpUntil([&] { return ++ticks > 3; }, 200);
}

TEST(MainFrame, OpensAtTheTopLeftWithDefaultSizesStatusBarAndNinePanes) {
  RunningConsole console;
  ASSERT_TRUE(console.Start());
  CMainFrame& frame = *console.Frame();
  Settle();
  EXPECT_EQ(frame.GetClassName(), CASTREL_WINDOW_CLASS);
  EXPECT_EQ(GetMainFrame(), &frame);
  QWidget* window = frame.GetWidget();
  EXPECT_EQ(window->pos(), QPoint(0, 0));
  EXPECT_EQ(window->size(), QSize(1024, 768));
  EXPECT_EQ(window->minimumSize(), QSize(1024, 768));
  window->resize(800, 600);
  EXPECT_EQ(window->size(), QSize(1024, 768)) << "never smaller than the minimum";

  // This holds although the last row and column are smaller on screen than the frame size
  // suggests, since CFrameSizes stores no size for them.
  const CFrameSizes sizes = frame.CurrentSizes();
  EXPECT_EQ(sizes, CFrameSizes{}) << "each row and column has its default size";
  const auto heightOf = [&](ConsoleView kind) {
    return frame.GetPane(kind)->GetWidget()->height();
  };
  const auto widthOf = [&](ConsoleView kind) { return frame.GetPane(kind)->GetWidget()->width(); };
  EXPECT_EQ(heightOf(ConsoleView::InfoBoard), 50);
  EXPECT_EQ(heightOf(ConsoleView::Incoming), 330);
  EXPECT_EQ(heightOf(ConsoleView::Buttons), 120);
  EXPECT_EQ(widthOf(ConsoleView::Incoming), 340);
  EXPECT_EQ(widthOf(ConsoleView::Active), 350);
  EXPECT_EQ(heightOf(ConsoleView::Find), 55);
  EXPECT_EQ(widthOf(ConsoleView::Groups), 100);
  // The client area is the frame less its status bar: the last row and column get what is left.
  EXPECT_GT(heightOf(ConsoleView::Queue), 100);
  // 768 - 450 is the ideal for a full-height frame; the status bar and the splitter bars come out
  // of this row.
  EXPECT_LT(heightOf(ConsoleView::Queue), 768 - 450);
  EXPECT_GT(widthOf(ConsoleView::Held), 120);

  struct Pane {
    ConsoleView kind;
    UINT id;
    const char* title;
  };
  const Pane panes[] = {{ConsoleView::InfoBoard, 0, nullptr},
                        {ConsoleView::Incoming, 164, "Incoming Calls"},
                        {ConsoleView::Buttons, 132, nullptr},
                        {ConsoleView::Queue, 166, "DID"},
                        {ConsoleView::Active, 130, "Active Calls"},
                        {ConsoleView::Held, 165, "Held Calls"},
                        {ConsoleView::Find, 133, "Busy Lamp Fields"},
                        {ConsoleView::Groups, 167, nullptr},
                        {ConsoleView::BLF, 134, nullptr}};
  for (const Pane& pane : panes) {
    auto* view = dynamic_cast<CConsolePane*>(frame.GetPane(pane.kind));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetViewId(), pane.id);
    EXPECT_EQ(frame.FindView(pane.kind), view);
    EXPECT_TRUE(view->GetWidget()->isVisible()) << pane.id;
    const CPaneTitle title = CConsolePane::TitleOf(pane.kind);
    // A title id of 0 means the pane has no title, so it is compared as an empty text and never
    // looked up.
    EXPECT_EQ(title.titleId ? ui::LoadString(title.titleId) : "",
              std::string(pane.title ? pane.title : ""))
        << pane.id;
  }
  EXPECT_EQ(frame.GetActiveView(), frame.FindView(ConsoleView::Buttons))
      << "the buttons view is active";

  CStatusBar& bar = frame.GetStatusBar();
  ASSERT_EQ(bar.GetCount(), 11);
  EXPECT_EQ(bar.GetItemID(1), 59141u);
  EXPECT_EQ(bar.GetPaneText(2), "CBK     ");
  EXPECT_EQ(bar.GetPaneText(10), "SCRL");
  // The lookup goes from command id to position and gives -1 for an id that is not on the bar.
  EXPECT_EQ(bar.CommandToIndex(59148), 7);
  EXPECT_EQ(bar.CommandToIndex(59142), -1);
}

TEST(MainFrame, StoredSizesComeBackAndCloseSavesThemWithTheBarState) {
  WinPosKey key;
  CFrameSizes stored;
  stored.cx = 1300, stored.cy = 950, stored.h0 = 60, stored.h1 = 300, stored.h2 = 90,
  stored.h3 = 250;
  stored.h4 = 50, stored.w0 = 300, stored.w1 = 320, stored.w2 = 120;
  ASSERT_TRUE(CFrameLayout::Save(stored));
  {
    // The inner scope destroys the console before the registry is read, so the checks after it see
    // only what the closing left behind.
    RunningConsole console;
    ASSERT_TRUE(console.Start());
    CMainFrame& frame = *console.Frame();
    Settle();
    EXPECT_EQ(frame.CurrentSizes(), stored);
    // The operator drags the info board's bar down.
    frame.GetSplitter(FrameSplitter::H).SetRowInfo(0, 80, 5);
    // SetRowInfo only records the new height; RecalcLayout applies it, so that closing finds 80 in
    // the layout.
    frame.GetSplitter(FrameSplitter::H).RecalcLayout();
    frame.PostMessage(WM_CLOSE, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return console.Closed(); }));
    EXPECT_EQ(console.m_asked,
              (std::vector<std::string>{"Are you sure you want to close Harborline Operator ?"}));
    EXPECT_EQ(console.engine.m_nShutDowns, 1);
  }
  // Comparing the whole struct also proves that the nine sizes not dragged were written back
  // unchanged.
  CFrameSizes expected = stored;
  expected.h0 = 80;
  EXPECT_EQ(CFrameLayout::Load(), expected);
  // The bar state is kept per user, under HKEY_CURRENT_USER, while the sizes are in
  // HKEY_LOCAL_MACHINE.
  DWORD visible = 0;
  EXPECT_TRUE(
      win::RegReadDword(HKEY_CURRENT_USER,
                        "Software\\Korvane Electronics\\Orlen Panel\\Harborline Operator\\" +
                            std::string(ORLEN_WINPOS_KEY) + "-Bar0",
                        "Visible", &visible));
  EXPECT_EQ(visible, 1u);
}

TEST(MainFrame, ABarDraggedBelowTheMinimumHidesItsPane) {
  RunningConsole console;
  ASSERT_TRUE(console.Start());
  CMainFrame& frame = *console.Frame();
  Settle();
  auto* splitter = qobject_cast<QSplitter*>(frame.GetSplitter(FrameSplitter::L).GetWidget());
  ASSERT_NE(splitter, nullptr);
  // The operator drags the bar under the incoming row up to 90 pixels, then the next one to
  // leave the buttons row 15 pixels high (its minimum is 22).
  QList<int> sizes = splitter->sizes();
  // The total must stay the same: what the first row loses, 330 - 90 = 240, is added to the last
  // row.
  splitter->setSizes({90, sizes[1], sizes[2] + sizes[0] - 90});
  // QSplitter emits this signal when a user moves a bar but not from setSizes, so the test emits
  // it to make the minimum rule run.
  emit splitter->splitterMoved(90, 1);
  sizes = splitter->sizes();
  EXPECT_EQ(sizes[0], 0) << "below its minimum of 100";
  // Built from the sizes read again above, because hiding the first row has already moved its
  // pixels elsewhere.
  splitter->setSizes({0, 15, sizes[1] + sizes[2] - 15});
  emit splitter->splitterMoved(15, 2);
  const CFrameSizes now = frame.CurrentSizes();
  EXPECT_EQ(now.h1, 0);
  EXPECT_EQ(now.h2, 0);
  // Both rows above are down to nothing, but their two bars still take up their width.
  EXPECT_EQ(frame.GetPane(ConsoleView::Queue)->GetWidget()->height(),
            splitter->height() - 2 * splitter->handleWidth());
}

// The key has to exist here: without it Save would refuse anyway, and finding no cx would prove
// nothing about the cancelled close.
TEST(MainFrame, CancelKeepsConsoleRunningAndSavesNothing) {
  WinPosKey key;
  RunningConsole console;
  console.m_nAnswer = IDCANCEL;
  ASSERT_TRUE(console.Start());
  Settle();
  // Gives the frame a size other than the default, so there is something a wrong save could write.
  console.Frame()->GetWidget()->resize(1200, 900);
  // Sent, not posted, so the question has been asked and answered when the call returns and no
  // pumping is needed.
  console.Frame()->SendMessage(WM_CLOSE, 0, 0);
  EXPECT_EQ(console.m_asked.size(), 1u);
  EXPECT_FALSE(console.Closed());
  EXPECT_EQ(console.engine.m_nShutDowns, 0);
  DWORD cx = 0;
  EXPECT_FALSE(win::RegReadDword(HKEY_LOCAL_MACHINE, ORLEN_WINPOS_KEY, "cx", &cx))
      << "nothing written";
}

TEST(MainFrame, ACloseDuringAnEngineWaitFollowsWhenTheWaitEnds) {
  RunningConsole console;
  ASSERT_TRUE(console.Start());
  console.engine.m_bWaiting = true;
  console.Frame()->PostMessage(WM_CLOSE, 0, 0);
  console.Frame()->PostMessage(WM_CLOSE, 0, 0);
  // A condition that is never true turns PumpUntil into a timed wait with the loop running. Three
  // check periods give the deferred close several chances to come too early.
  PumpUntil([] { return false; }, 3 * DEFERRED_CLOSE_CHECK_MS);
  EXPECT_TRUE(console.m_asked.empty()) << "nothing closes under the wait";
  EXPECT_FALSE(console.Closed());
  // No new WM_CLOSE is posted after this; the frame has to remember the earlier ones and close by
  // itself.
  console.engine.m_bWaiting = false;
  ASSERT_TRUE(PumpUntil([&] { return console.Closed(); }));
  EXPECT_EQ(console.m_asked.size(), 1u) << "one question for the closes asked during the wait";
  EXPECT_EQ(console.engine.m_nShutDowns, 1);
}

TEST(MainFrame, ACallStateFansOutOncePerView) {
  RunningConsole console;
  ASSERT_TRUE(console.Start());
  CMainFrame& frame = *console.Frame();
  auto& blf = PaneOf(frame, ConsoleView::BLF);
  auto& buttons = PaneOf<RecordingButtons>(frame, ConsoleView::Buttons);
  auto& active = PaneOf<RecordingActive>(frame, ConsoleView::Active);
  buttons.m_nSelectedLamp = 5;
  active.m_forwardLines[1] = 5;
  active.m_forwardLines[2] = 5;
  active.m_forwardLines[0] = 9;

  frame.PostMessage(WMUSER_DEVICE_INFO, 0, 5);
  frame.PostMessage(WMUSER_CALL_STATE, 3, 9);
  // Line -1 stands for no single line: the lamps still get it, but it causes no refresh of the
  // buttons and no flag in the active calls.
  frame.PostMessage(WMUSER_CALL_STATE, 0, -1);
  Settle();
  // The call states go straight through, the station information is posted on behind them.
  EXPECT_EQ(blf.m_got, (std::vector<Message>{{WMUSER_CALL_STATE, 0, 9},
                                             {WMUSER_CALL_STATE, 0, -1},
                                             {WMUSER_DEVICE_INFO, 0, 5}}));
  EXPECT_EQ(buttons.m_nRefreshes, 1);
  EXPECT_EQ(active.m_flags, (std::vector<int>{2, 1})) << "the first matching row only";
  EXPECT_TRUE(buttons.m_got.empty());
}

TEST(MainFrame, ACallStateSentReachesTheLampsBeforeTheSendReturns) {
  // The lamp reads the line record when the view runs; a burst of states changes the record
  // between sends, so each must be drawn before the next one arrives.
  RunningConsole console;
  ASSERT_TRUE(console.Start());
  CMainFrame& frame = *console.Frame();
  auto& blf = PaneOf(frame, ConsoleView::BLF);
  // The repeated 7 shows that two equal states in a row are not merged into one.
  for (const int line : {7, 7, 8}) {
    const std::size_t before = blf.m_got.size();
    frame.SendMessage(WMUSER_CALL_STATE, 0, line);
    ASSERT_EQ(blf.m_got.size(), before + 1) << "line " << line;
    EXPECT_EQ(blf.m_got.back(), (Message{WMUSER_CALL_STATE, 0, line}));
  }
  frame.PostMessage(WMUSER_DEVICE_INFO, 0, 7);
  EXPECT_EQ(blf.m_got.size(), 3u) << "station information is still posted on";
  Settle();
  EXPECT_EQ(blf.m_got.back(), (Message{WMUSER_DEVICE_INFO, 0, 7}));
}

TEST(MainFrame, RelaysArePostedToThePaneThatOwnsTheJob) {
  RunningConsole console;
  ASSERT_TRUE(console.Start());
  CMainFrame& frame = *console.Frame();
  // Must exist before the messages run, since the trace text checked further down is written while
  // they are handled.
  win::DebugCapture debug;
  // The pane gets this one as 0, 0: the frame drops both parameters of a group change, whereas the
  // filter below keeps its 1 and 3.
  frame.SendMessage(WMUSER_BLF_GROUP_CHANGED, 4, 4);
  frame.SendMessage(WMUSER_BLF_FILTER, 1, 3);
  frame.PostMessage(WMUSER_XFER_CAPTION, 11018, 629);
  frame.PostMessage(WMUSER_RECORD_CAPTION, 11019, 628);
  frame.PostMessage(WMUSER_LAMP_SELECTED, 0, 12);
  auto& blf = PaneOf(frame, ConsoleView::BLF);
  auto& buttons = PaneOf<RecordingButtons>(frame, ConsoleView::Buttons);
  EXPECT_TRUE(blf.m_got.empty()) << "a relay is posted, even when the message was sent";
  Settle();
  EXPECT_EQ(blf.m_got,
            (std::vector<Message>{{WMUSER_BLF_GROUP_CHANGED, 0, 0}, {WMUSER_BLF_FILTER, 1, 3}}));
  EXPECT_EQ(buttons.m_got, (std::vector<Message>{{WMUSER_XFER_CAPTION, 11018, 629},
                                                 {WMUSER_RECORD_CAPTION, 11019, 628},
                                                 {WMUSER_LAMP_SELECTED, 0, 12}}));
  EXPECT_TRUE(
      debug.Contains("[CMainFrame::OnLampSelected] posted WMUSER_LAMP_SELECTED to "
                     "m_lSplitter.GetPane(1, 0) - BLF[12]"));
  // A relay goes to one pane and is not broadcast, so these four must have recorded nothing.
  for (ConsoleView kind :
       {ConsoleView::Incoming, ConsoleView::Held, ConsoleView::Find, ConsoleView::Groups}) {
    EXPECT_TRUE(PaneOf(frame, kind).m_got.empty());
  }
}

TEST(MainFrame, AnInstantMessageReadsNoFurtherThanTheDialogsBuffer) {
  RunningConsole console;
  ASSERT_TRUE(console.Start());
  char buffer[IM_SEND_TEXT_BYTES];
  // Fills the buffer to its last byte and leaves no terminator, so a reader that looks for one
  // would run past the end. The handler has to stop at IM_SEND_TEXT_BYTES.
  std::memset(buffer, 'x', sizeof buffer);
  // Only the low word of wParam is the number: 0x10000 + 2001 reaches the engine as 2001.
  EXPECT_EQ(console.Frame()->SendMessage(WMUSER_IM_SEND, 0x10000 + 2001,
                                         reinterpret_cast<LPARAM>(buffer)),
            7);
  // The terminator now comes after five characters, and the x's still behind it must not be sent.
  std::strcpy(buffer, "hello");
  EXPECT_EQ(console.Frame()->SendMessage(WMUSER_IM_SEND, 0, reinterpret_cast<LPARAM>(buffer)), 7);
  // A null text gives -1 and never reaches the engine, which is why m_sent holds two entries for
  // three sends.
  EXPECT_EQ(console.Frame()->SendMessage(WMUSER_IM_SEND, 0, 0), -1);
  EXPECT_EQ(console.engine.m_sent,
            (std::vector<std::string>{"2001:" + std::string(IM_SEND_TEXT_BYTES, 'x'), "0:hello"}));
}

TEST(MainFrame, APacedTransferRunsOnceItsPauseIsOver) {
  RunningConsole console;
  ASSERT_TRUE(console.Start());
  // The pause travels in lParam, and the frame must not block for it: Settle returns while the
  // transfer is still pending.
  console.Frame()->PostMessage(WMUSER_XFER_PACING, 0, 150);
  Settle();
  EXPECT_EQ(console.engine.m_nTransferTimers, 0) << "not before the pause";
  ASSERT_TRUE(PumpUntil([&] { return console.engine.m_nTransferTimers == 1; }, 3000));
  const int ticks = console.engine.m_nTransferTimers;
  // Keeps the loop running well after the first run, so a timer that was not stopped would raise
  // the count again.
  PumpUntil([] { return false; }, 400);
  EXPECT_EQ(console.engine.m_nTransferTimers, ticks) << "one run per message";
}

TEST(MainFrame, RestoreFrameMovesItBackToTheStoredSizeAtTheTop) {
  RunningConsole console;
  ASSERT_TRUE(console.Start());
  QWidget* window = console.Frame()->GetWidget();
  // Larger than the minimum in both directions, so Qt applies it as given and the restore has a
  // real change to undo.
  window->setGeometry(40, 30, 1100, 800);
  // No sizes are stored in this test, so the frame goes back to the default 1024 by 768.
  console.Frame()->PostMessage(WMUSER_RESTORE_FRAME, 0, 0);
  Settle();
  EXPECT_EQ(window->pos(), QPoint(0, 0));
  EXPECT_EQ(window->size(), QSize(1024, 768));
}

TEST(MainFrame, SavesAPictureOfItselfWhenAskedByTheEnvironment) {
  const fs::path file = testing_support::TempRoot() / "console.png";
  ASSERT_EQ(setenv(CONSOLE_PICTURE_ENV, file.c_str(), 1), 0);
  RunningConsole console;
  const bool started = console.Start();
  // Removed before the result of Start is checked, because a failed assertion leaves the test at
  // once and the variable would stay set for later tests in this process.
  unsetenv(CONSOLE_PICTURE_ENV);
  ASSERT_TRUE(started);
  // The picture is loaded as soon as its name exists, so it must appear under that name only when
  // complete.
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(file); }));
  const QImage picture(QString::fromStdString(file.string()));
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), QSize(1024, 768));
  bool titleGreen = false;
  // Walks down one column near the left edge until a pixel has exactly the title colour, so the
  // test does not depend on the height at which a title strip lies.
  for (int y = 0; y < picture.height() && !titleGreen; ++y)
    titleGreen = picture.pixelColor(20, y) == QColor(120, 158, 82);
  EXPECT_TRUE(titleGreen) << "a pane's title strip is drawn";
  // The name with .part must be gone once the final file is there.
  EXPECT_FALSE(fs::exists(file.string() + ".part"));
}

}  // namespace
