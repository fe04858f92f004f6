/*
 * Exercises the paths by which messages, timers and queued work reach a window on the GUI thread,
 * with RecordingWnd keeping what arrived and on which thread. Workers post or send, while the test
 * thread acts as the GUI thread and runs the loop through PumpUntil until a condition holds. Where
 * a worker needs an answer from the GUI thread, pumping has to come before join, or both threads
 * would wait for each other.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "recording_window.h"
#include "testing/gui_app.h"
#include "ui/message_loop.h"
#include "ui/window.h"
#include "win/sync.h"

namespace {

using ui_test::GuiApp;
using ui_test::PumpUntil;
using ui_test::RecordingWnd;

constexpr UINT WM_APP_TEST = WM_USER + 0x100;

TEST(WindowMessages, PostedFromWorkerArriveOnGuiThreadInOrder) {
  GuiApp();
  RecordingWnd window;
  ASSERT_TRUE(window.CreateEx(nullptr, "test"));
  const HWND hwnd = window.GetSafeHwnd();
  constexpr int kCount = 2000;
  // Counted here and checked after the join, so the assertions stay on the test thread.
  std::atomic<int> failedPosts{0};
  std::thread worker([&] {
    for (int i = 0; i < kCount; ++i) {
      if (!PostMessage(hwnd, WM_APP_TEST, static_cast<WPARAM>(i), -i)) ++failedPosts;
    }
  });
  EXPECT_TRUE(PumpUntil([&] { return window.Count(WM_APP_TEST) == kCount; }));
  worker.join();
  EXPECT_EQ(failedPosts.load(), 0);
  // Exactly kCount entries, so nothing else was recorded and index i below must be the i-th post.
  // The negative lParam shows that the sign survives the queue.
  ASSERT_EQ(window.received.size(), static_cast<std::size_t>(kCount));
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(window.received[i].wParam, static_cast<WPARAM>(i));
    EXPECT_EQ(window.received[i].lParam, -i);
    EXPECT_EQ(window.received[i].thread, std::this_thread::get_id());
  }
}

TEST(WindowMessages, SendFromWorkerWaitsForTheGuiThreadsResult) {
  GuiApp();
  RecordingWnd window;
  ASSERT_TRUE(window.CreateEx(nullptr, "test"));
  bool handled = false;
  window.handlers[WM_APP_TEST] = [&](WPARAM w, LPARAM l) -> LRESULT {
    handled = true;
    return static_cast<LRESULT>(w) * 10 + l;
  };
  std::atomic<LRESULT> result{0};
  std::atomic<bool> sawHandled{false};
  std::atomic<bool> returned{false};
  const HWND hwnd = window.GetSafeHwnd();
  std::thread worker([&] {
    result = SendMessage(hwnd, WM_APP_TEST, 4, 2);
    // handled is a plain bool: the GUI thread writes it before SendMessage returns to the worker,
    // and the worker reads it only afterwards.
    sawHandled = handled;
    returned = true;
  });
  EXPECT_TRUE(PumpUntil([&] { return returned.load(); }));
  worker.join();
  // The handler computes 4 * 10 + 2.
  EXPECT_EQ(result.load(), 42);
  EXPECT_TRUE(sawHandled.load());
  EXPECT_EQ(window.received.front().thread, std::this_thread::get_id());
  // On the GUI thread itself a sent message is handled at once.
  EXPECT_EQ(window.SendMessage(WM_APP_TEST, 1, 3), 13);
}

TEST(WindowMessages, StaleHandleTakesNoMessages) {
  GuiApp();
  auto window = std::make_unique<RecordingWnd>();
  ASSERT_TRUE(window->CreateEx(nullptr, "test"));
  const HWND hwnd = window->GetSafeHwnd();
  // Nothing pumps between this post and DestroyWindow, so the message is still waiting when the
  // window goes.
  ASSERT_TRUE(PostMessage(hwnd, WM_APP_TEST, 1, 0));
  window->DestroyWindow();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(PostMessage(hwnd, WM_APP_TEST, 2, 0));
  EXPECT_EQ(SendMessage(hwnd, WM_APP_TEST, 3, 0), 0);
  // The message posted before the window went is dropped, not handed to a stale object.
  window.reset();
  bool drained = false;
  // Queued last, so waiting for it gives the loop its turn at the message left behind.
  ui::PostToGuiThread([&] { drained = true; });
  EXPECT_TRUE(PumpUntil([&] { return drained; }));
}

TEST(WindowTimers, TimerByIdFiresUntilKilled) {
  GuiApp();
  RecordingWnd window;
  ASSERT_TRUE(window.CreateEx(nullptr, "test"));
  auto ticksOf = [&](WPARAM id) {
    std::size_t n = 0;
    for (const auto& r : window.received) n += r.message == WM_TIMER && r.wParam == id;
    return n;
  };
  // SetTimer returns the id it was given. Two ids on one window show that killing one leaves the
  // other running.
  ASSERT_EQ(window.SetTimer(127, 5), 127u);
  ASSERT_EQ(window.SetTimer(2, 5), 2u);
  EXPECT_TRUE(PumpUntil([&] { return ticksOf(127) >= 3; }));
  EXPECT_TRUE(window.KillTimer(127));
  // The timer is already gone, so a second kill reports failure.
  EXPECT_FALSE(window.KillTimer(127));
  const std::size_t afterKill = ticksOf(127);
  const std::size_t otherAtKill = ticksOf(2);
  // Timer 2 keeps running: once it has ticked several more times, 127 must have stayed silent.
  EXPECT_TRUE(PumpUntil([&] { return ticksOf(2) >= otherAtKill + 5; }));
  EXPECT_EQ(ticksOf(127), afterKill);
  // Destroying the window ends its timers.
  window.DestroyWindow();
  EXPECT_FALSE(KillTimer(window.GetSafeHwnd(), 2));
}

TEST(WindowTimers, SetTimerOffTheGuiThreadFails) {
  GuiApp();
  RecordingWnd window;
  ASSERT_TRUE(window.CreateEx(nullptr, "test"));
  // Starts at 1 so that the 0 expected below must have come from the call.
  UINT_PTR result = 1;
  std::thread([&] { result = SetTimer(window.GetSafeHwnd(), 9, 10); }).join();
  EXPECT_EQ(result, 0u);
}

TEST(MessageLoop, NestedLoopServesTimersAndPostsAndEndsOnItsCondition) {
  GuiApp();
  RecordingWnd window;
  ASSERT_TRUE(window.CreateEx(nullptr, "test"));
  constexpr UINT WM_START_WAIT = WM_APP_TEST + 1;
  constexpr UINT WM_REPLY = WM_APP_TEST + 2;
  std::size_t timerTicksDuringWait = 0;
  std::size_t postsDuringWait = 0;
  bool waitEnded = false;
  // Declared outside the handler that starts it, because it is joined only after the outer loop
  // has ended.
  std::thread worker;
  // The reply waits for the first tick (or gives up), so the test does not race the timer.
  win::Event ticked(true, false);
  window.handlers[WM_TIMER] = [&](WPARAM, LPARAM) -> LRESULT {
    SetEvent(&ticked);
    return 0;
  };
  window.handlers[WM_START_WAIT] = [&](WPARAM, LPARAM) -> LRESULT {
    // Like a wait for a reply inside a message handler: the reply arrives while waiting.
    window.SetTimer(7, 5);
    const HWND hwnd = window.GetSafeHwnd();
    worker = std::thread([hwnd, &ticked] {
      for (int i = 0; i < 5; ++i) PostMessage(hwnd, WM_APP_TEST, i, 0);
      // After five seconds the reply is sent even without a tick, so a dead timer fails the tick
      // count below instead of leaving the loop waiting.
      WaitForSingleObject(&ticked, 5000);
      PostMessage(hwnd, WM_REPLY, 0, 0);
    });
    // Taken before the nested loop runs. The worker may already be posting, but its messages are
    // handled only once this thread pumps, so they all land after this index.
    const std::size_t before = window.received.size();
    // Runs the loop inside a message handler, so WindowProc is entered again for each tick and
    // post while WM_START_WAIT is still being handled.
    ui::PumpMessagesUntil([&] { return window.Count(WM_REPLY) == 1; });
    for (std::size_t i = before; i < window.received.size(); ++i) {
      timerTicksDuringWait += window.received[i].message == WM_TIMER;
      postsDuringWait += window.received[i].message == WM_APP_TEST;
    }
    window.KillTimer(7);
    waitEnded = true;
    return 0;
  };
  // Posted, not sent, so that the handler runs from the outer loop and its own loop is truly
  // nested.
  ASSERT_TRUE(window.PostMessage(WM_START_WAIT));
  EXPECT_TRUE(PumpUntil([&] { return waitEnded; }));
  worker.join();
  // One thread posts all five before the reply, and posts keep their order, so none can arrive
  // after the wait has ended.
  EXPECT_EQ(postsDuringWait, 5u);
  EXPECT_GE(timerTicksDuringWait, 1u);
  EXPECT_EQ(window.Count(WM_REPLY), 1u);
}

TEST(MessageLoop, WorkFromAnotherThreadRunsOnTheGuiThreadWithoutBlockingIt) {
  GuiApp();
  std::thread::id ranOn;
  std::atomic<bool> posted{false};
  std::thread worker(
      [&] { posted = ui::PostToGuiThread([&] { ranOn = std::this_thread::get_id(); }); });
  // Joined before anything is pumped: if PostToGuiThread waited for the work to run, this would
  // hang.
  worker.join();
  EXPECT_TRUE(posted.load());
  // A default thread id belongs to no thread, so it serves as the mark that the work has not run
  // yet.
  EXPECT_TRUE(PumpUntil([&] { return ranOn != std::thread::id(); }));
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

}  // namespace
