/*
 * Exercises the Win32-style waits on events and the recursive critical section: which index a wait
 * returns, which events it consumes and which threads it releases. Waits with a timeout of 0 probe
 * the state without blocking. An auto-reset event is cleared by the wait it satisfies, while a
 * manual-reset one stays set until it is reset. Where several threads wait, a manual clock stands
 * in for real time, so that timeouts come when the test wants them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "win/clock.h"
#include "win/sync.h"

namespace {

TEST(WaitAny, LowestSignalledIndexWinsAndOnlyItIsConsumed) {
  // The first argument selects manual reset and the second the initial state, so index 0 starts
  // unset and 1, 2 and 3 start set.
  win::Event manualOff(true, false), autoOn(false, true), manualOn(true, true),
      autoOn2(false, true);
  std::array<win::Event*, 4> events{&manualOff, &autoOn, &manualOn, &autoOn2};

  EXPECT_EQ(WaitForMultipleObjects(4, events.data(), FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_FALSE(autoOn.IsSet());  // taken by the wait it released
  EXPECT_TRUE(autoOn2.IsSet());  // a higher index is left alone
  EXPECT_EQ(WaitForMultipleObjects(4, events.data(), FALSE, 0), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(WaitForMultipleObjects(4, events.data(), FALSE, 0),
            WAIT_OBJECT_0 + 2);  // manual stays set
  // Clearing index 2 leaves only index 3 set. The wait after this consumes it, so the last one
  // finds nothing and times out.
  ASSERT_TRUE(ResetEvent(&manualOn));
  EXPECT_EQ(WaitForMultipleObjects(4, events.data(), FALSE, 0), WAIT_OBJECT_0 + 3);
  EXPECT_EQ(WaitForMultipleObjects(4, events.data(), FALSE, 20), WAIT_TIMEOUT);
}

TEST(WaitAny, BlockedWaiterWakesWithTheIndexThatWasSet) {
  win::Event first(false, false), second(false, false);
  std::array<win::Event*, 2> events{&first, &second};
  // Starts as WAIT_FAILED, a value that a successful wait does not return.
  std::atomic<DWORD> result{WAIT_FAILED};
  std::thread waiter([&] { result = WaitForMultipleObjects(2, events.data(), FALSE, INFINITE); });
  // The signal may come before the thread has begun to wait. The event stays set until a wait
  // takes it, so the result is the same in either order.
  ASSERT_TRUE(SetEvent(&second));
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_OBJECT_0 + 1);
  EXPECT_FALSE(second.IsSet());
}

TEST(WaitAll, WaitsForEveryEventAndConsumesNothingUntilThen) {
  win::Event autoEvent(false, true), manualEvent(true, false);
  std::array<win::Event*, 2> events{&autoEvent, &manualEvent};

  EXPECT_EQ(WaitForMultipleObjects(2, events.data(), TRUE, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(autoEvent.IsSet());  // a partial match takes nothing

  std::atomic<DWORD> result{WAIT_FAILED};
  std::thread waiter([&] { result = WaitForMultipleObjects(2, events.data(), TRUE, INFINITE); });
  // Someone else taking the auto-reset event must keep the wait-all blocked.
  EXPECT_EQ(WaitForSingleObject(&autoEvent, 0), WAIT_OBJECT_0);
  // Only the manual event is set now, since the auto-reset one was just taken, so the wait-all
  // still lacks one of its two.
  manualEvent.Set();
  EXPECT_EQ(WaitForSingleObject(&manualEvent, 0), WAIT_OBJECT_0);
  EXPECT_EQ(result.load(), WAIT_FAILED);
  // This completes the set: the waiter returns, clears the auto-reset event and leaves the manual
  // one set.
  autoEvent.Set();
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_OBJECT_0);
  EXPECT_FALSE(autoEvent.IsSet());
  EXPECT_TRUE(manualEvent.IsSet());
}

// Two waits for all of the same two auto-reset events, listed in opposite orders: each pair of
// signals goes whole to one of them, and neither order can hold up the other.
TEST(WaitAll, OverlappingWaitsInEitherOrderTakeEachPairOnce) {
  constexpr int kPairs = 2000;
  win::Event a(false, false), b(false, false);
  std::array<win::Event*, 2> ab{&a, &b}, ba{&b, &a};
  std::atomic<int> taken{0};
  std::atomic<bool> done{false};
  auto waitLoop = [&](win::Event* const* events) {
    // The short timeout lets each loop look at done again. With an endless wait, the joins would
    // hang once the last pair is taken.
    while (!done.load())
      if (WaitForMultipleObjects(2, events, TRUE, 20) == WAIT_OBJECT_0) ++taken;
  };
  std::thread first(waitLoop, ab.data()), second(waitLoop, ba.data());
  int released = 0;
  for (int i = 0; i < kPairs; ++i) {
    a.Set();
    b.Set();
    // The next pair must wait until this one is taken, because setting an auto-reset event that is
    // already set adds no second signal. The spin limit keeps a lost pair from hanging the test.
    for (int spin = 0; spin < 100000 && taken.load() == released; ++spin) std::this_thread::yield();
    released = taken.load();
    // After pair i the total must be i + 1, so 1 after the first pass. Any other total ends the
    // loop early, and the count check below reports it.
    if (released != i + 1) break;
  }
  done = true;
  first.join();
  second.join();
  EXPECT_EQ(taken.load(), kPairs);
  EXPECT_FALSE(a.IsSet());
  EXPECT_FALSE(b.IsSet());
}

// Several threads in a long timed wait on one event; the test clock ends the waits of those
// the event did not release.
std::vector<DWORD> WaitersReleasedBy(bool manualReset, std::size_t threads) {
  auto clock = std::make_shared<win::ManualClock>();
  win::InstallClock(clock);
  win::Event event(manualReset, false);
  // Sized before the threads start, so each one writes its own slot without a lock and the storage
  // does not move. The slots are read only after the joins.
  std::vector<DWORD> results(threads, WAIT_FAILED);
  std::vector<std::thread> waiters;
  for (std::size_t i = 0; i < threads; ++i)
    waiters.emplace_back([&, i] { results[i] = WaitForSingleObject(&event, 60000); });
  // All threads must be waiting before the clock moves, as a wait that began after the advance
  // would not be ended by it.
  EXPECT_TRUE(clock->WaitForWaiters(threads, 10000));
  // The event comes before the advance, so that a released waiter is not timed out instead. With 4
  // waiters on an auto-reset event, one gets WAIT_OBJECT_0 and three get WAIT_TIMEOUT.
  event.Set();
  clock->Advance(60000);
  for (auto& waiter : waiters) waiter.join();
  win::InstallClock(nullptr);
  return results;
}

TEST(AutoReset, ReleasesExactlyOneOfSeveralWaiters) {
  const std::vector<DWORD> results = WaitersReleasedBy(false, 4);
  EXPECT_EQ(std::count(results.begin(), results.end(), WAIT_OBJECT_0), 1);
  EXPECT_EQ(std::count(results.begin(), results.end(), WAIT_TIMEOUT), 3);
}

TEST(ManualReset, ReleasesEveryWaiter) {
  const std::vector<DWORD> results = WaitersReleasedBy(true, 4);
  EXPECT_EQ(std::count(results.begin(), results.end(), WAIT_OBJECT_0), 4);
}

TEST(Wait, BadArgumentsFail) {
  win::Event event(true, true);
  // One more entry than the limit, all the same event: the full limit is accepted, repeats
  // included, and one more is refused.
  std::vector<win::Event*> many(MAXIMUM_WAIT_OBJECTS + 1, &event);
  win::Event* withNull[2] = {&event, nullptr};
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
  EXPECT_EQ(WaitForMultipleObjects(1, nullptr, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(WaitForMultipleObjects(0, many.data(), FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, many.data(), FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, many.data(), FALSE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, withNull, FALSE, 0), WAIT_FAILED);
  EXPECT_FALSE(SetEvent(nullptr));
  EXPECT_FALSE(ResetEvent(nullptr));
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
  win::CriticalSection section;
  // The attempt needs another thread, because the owner could enter the recursive section again.
  // The join makes got ready to read, and the thread that locked also unlocks.
  auto otherThreadGetsIt = [&] {
    bool got = false;
    std::thread([&] {
      got = section.TryLock();
      if (got) section.Unlock();
    }).join();
    return got;
  };
  {
    win::ScopedLock outer(section);
    win::ScopedLock inner(section);
    EXPECT_FALSE(otherThreadGetsIt());
  }
  // Both nested locks have been released by now; letting go of just one would still keep the other
  // thread out.
  EXPECT_TRUE(otherThreadGetsIt());
}

}  // namespace
