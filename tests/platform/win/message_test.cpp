/*
 * Checks the per-thread message queues: posting by thread id, blocking, timed and peeking reads,
 * and the part WM_QUIT plays in ending a loop. A queue belongs to a thread, and posting fails
 * where there is none. Threads started through win::Thread have one when Start returns, others get
 * theirs with their first PeekMessage. Some tests post to themselves and read back on the same
 * thread, so no timing is involved.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "win/message.h"
#include "win/sync.h"
#include "win/thread.h"

namespace {

TEST(PostThreadMessage, ArrivesInOrderAndWmQuitEndsTheLoop) {
  std::vector<MSG> received;
  win::Thread thread;
  ASSERT_TRUE(thread.Start([&](std::stop_token) {
    MSG msg;
    while (GetMessage(&msg)) received.push_back(msg);
    // GetMessage fills in the WM_QUIT message before it returns FALSE, so its wParam, 42 here, can
    // serve as the exit code.
    return static_cast<DWORD>(msg.wParam);
  }));
  // The queue exists as soon as Start returns.
  for (WPARAM i = 0; i < 200; ++i)
    ASSERT_TRUE(PostThreadMessage(thread.ThreadId(), WM_USER + 1, i, -static_cast<LPARAM>(i)));
  ASSERT_TRUE(PostThreadMessage(thread.ThreadId(), WM_QUIT, 42, 0));
  // The vector has no lock; it may be read only after this join.
  ASSERT_TRUE(thread.Join(10000));
  EXPECT_EQ(thread.ExitCode(), 42u);
  ASSERT_EQ(received.size(), 200u);
  for (WPARAM i = 0; i < received.size(); ++i) {
    EXPECT_EQ(received[i].message, WM_USER + 1);
    EXPECT_EQ(received[i].wParam, i);
    // Negative values check that lParam keeps its sign on the way: message 5 carries -5.
    EXPECT_EQ(received[i].lParam, -static_cast<LPARAM>(i));
  }
}

TEST(PostThreadMessage, FailsForThreadsWithoutAQueue) {
  EXPECT_FALSE(PostThreadMessage(0, WM_USER, 0, 0));
  EXPECT_FALSE(PostThreadMessage(GetCurrentThreadId() + 1000, WM_USER, 0, 0));

  win::Thread ended;
  ASSERT_TRUE(ended.Start([](std::stop_token) { return DWORD{0}; }));
  ASSERT_TRUE(ended.Join(10000));
  // The id is still known after the join, but the queue ended with the thread.
  EXPECT_FALSE(PostThreadMessage(ended.ThreadId(), WM_USER, 0, 0));

  // A thread that win::Thread did not start has a queue from its first PeekMessage on.
  win::Event peeked(true, false), posted(true, false);
  // These plain variables are shared without a lock. The events and the join order the accesses:
  // id is read only after "peeked" is set, got and msg only after the join.
  DWORD id = 0;
  BOOL got = FALSE;
  MSG msg{};
  std::thread foreign([&] {
    id = GetCurrentThreadId();
    // Returns at once with nothing to report; it is called for the queue it creates.
    PeekMessage(&msg, PM_NOREMOVE);
    peeked.Set();
    WaitForSingleObject(&posted, INFINITE);
    got = PeekMessage(&msg, PM_REMOVE);
  });
  // Posting before the other thread has peeked would find no queue.
  ASSERT_EQ(WaitForSingleObject(&peeked, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(PostThreadMessage(id, WM_USER + 7, 1, 2));
  posted.Set();
  foreign.join();
  EXPECT_TRUE(got);
  EXPECT_EQ(msg.message, WM_USER + 7);
  EXPECT_FALSE(PostThreadMessage(id, WM_USER, 0, 0));  // its queue went with it
}

TEST(PeekMessage, NoRemoveLeavesTheMessageAndRemoveTakesIt) {
  MSG msg{};
  // An empty queue gives FALSE without waiting. The call also ensures that this thread has a queue
  // for the posts below.
  EXPECT_FALSE(PeekMessage(&msg, PM_REMOVE));
  ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_USER, 1, 0));
  ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_USER, 2, 0));
  ASSERT_TRUE(PeekMessage(&msg, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 1u);
  ASSERT_TRUE(PeekMessage(&msg, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 1u);
  ASSERT_TRUE(PeekMessage(&msg, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  EXPECT_FALSE(PeekMessage(&msg, PM_REMOVE));
  EXPECT_FALSE(PeekMessage(nullptr, PM_REMOVE));
}

TEST(PostQuitMessage, EndsTheCallersOwnLoop) {
  PostQuitMessage(3);
  MSG msg{};
  // FALSE here means that the quit was read, and msg is filled in all the same.
  EXPECT_FALSE(GetMessage(&msg));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);

  PostQuitMessage(4);
  // The return value alone does not end a loop built on timed waits: it must look at the message
  // for WM_QUIT, because FALSE is kept for the time-out.
  EXPECT_TRUE(GetMessageTimeout(&msg, 0));  // a time-out wait reports WM_QUIT as a message
  EXPECT_EQ(msg.message, WM_QUIT);
  // The quit was delivered once and is gone, so this wait runs into its time-out.
  EXPECT_FALSE(GetMessageTimeout(&msg, 10));
}

}  // namespace
