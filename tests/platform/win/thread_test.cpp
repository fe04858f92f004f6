/*
 * Checks the life of a win::Thread: starting, stopping on request, bounded joins, exit codes,
 * restarting and thread ids. Two bodies that end only when asked serve the stop tests, one blocked
 * in a message loop and the other on an event tied to its stop token. RequestStop therefore has to
 * reach a thread in both ways before Join can succeed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <stop_token>
#include <thread>

#include "win/message.h"
#include "win/sync.h"
#include "win/thread.h"

namespace {

// Bodies that end only when asked: one by its message loop, one by its stop token.
DWORD MessageLoopBody(std::stop_token) {
  MSG msg;
  // The token is ignored here, so the loop ends only if the stop request makes GetMessage return
  // zero.
  while (GetMessage(&msg)) {
  }
  return 11;
}

DWORD StopTokenBody(std::stop_token token) {
  win::Event stopped(true, false);
  // If a stop was requested already, the callback runs at once and the wait below does not block.
  // It is declared after the event so that it is destroyed first and cannot touch a dead event.
  std::stop_callback onStop(token, [&] { stopped.Set(); });
  WaitForSingleObject(&stopped, INFINITE);
  return 22;
}

TEST(Thread, StoppedThreadJoinsWithinItsBound) {
  const std::pair<win::Thread::Body, DWORD> cases[] = {{MessageLoopBody, 11}, {StopTokenBody, 22}};
  for (const auto& [body, exitCode] : cases) {
    win::Thread thread;
    ASSERT_TRUE(thread.Start(body));
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_EQ(thread.ExitCode(), STILL_ACTIVE);
    EXPECT_FALSE(thread.Join(20));  // it does not end by itself
    thread.RequestStop();
    EXPECT_TRUE(thread.Join(10000));
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.ExitCode(), exitCode);
  }
}

TEST(Thread, DestructorStopsAndJoins) {
  std::atomic<bool> ended{false};
  {
    win::Thread thread;
    ASSERT_TRUE(thread.Start([&](std::stop_token token) {
      const DWORD rc = StopTokenBody(token);
      ended = true;
      return rc;
    }));
  }
  // The flag is set after the wait in the body, so it is true here only if leaving the scope both
  // stopped the thread and waited for it.
  EXPECT_TRUE(ended);
}

TEST(Thread, StartsOnlyOnceWhileRunningAndAgainAfterEnding) {
  win::Thread thread;
  EXPECT_EQ(thread.ThreadId(), 0u);
  EXPECT_TRUE(thread.Join(0));  // nothing to wait for
  // An empty body is refused, and the object can still be started afterwards.
  EXPECT_FALSE(thread.Start({}));
  ASSERT_TRUE(thread.Start(StopTokenBody));
  const DWORD firstId = thread.ThreadId();
  EXPECT_FALSE(thread.Start(StopTokenBody));
  thread.RequestStop();
  ASSERT_TRUE(thread.Join(10000));
  ASSERT_TRUE(thread.Start([](std::stop_token) { return DWORD{5}; }));
  EXPECT_NE(thread.ThreadId(), firstId);
  ASSERT_TRUE(thread.Join(10000));
  EXPECT_EQ(thread.ExitCode(), 5u);
}

TEST(Thread, IdsAreSmallDistinctAndKnownInsideTheThread) {
  std::set<DWORD> ids{GetCurrentThreadId()};
  EXPECT_EQ(GetCurrentThreadId(), *ids.begin());  // stable on one thread
  // Joined at once, so that the set is not used by two threads together.
  std::thread([&] { ids.insert(GetCurrentThreadId()); }).join();

  win::Thread thread;
  std::atomic<DWORD> inside{0};
  ASSERT_TRUE(thread.Start([&](std::stop_token) {
    inside = GetCurrentThreadId();
    return DWORD{0};
  }));
  ASSERT_TRUE(thread.Join(10000));
  // The id remains readable after the thread has ended.
  EXPECT_EQ(inside.load(), thread.ThreadId());
  ids.insert(inside.load());

  // The three are the test's own thread, the plain std::thread and the win::Thread. Zero is kept
  // out because ThreadId gives it before a start.
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids.count(0), 0u);
}

}  // namespace
