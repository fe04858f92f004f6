/*
 * Checks that waits, sleeps and tick counts follow the installed clock rather than real time. The
 * fixture installs a manual clock before a test and removes it afterwards. In the usual pattern a
 * second thread begins a wait, the test blocks in WaitForWaiters until that wait is registered,
 * and only then calls Advance. Advancing earlier would spend the time before the wait has fixed
 * its deadline, and the thread would stay blocked. The last two tests use no fixture and run on
 * real time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>

#include "win/clock.h"
#include "win/message.h"
#include "win/sync.h"
#include "win/thread.h"

namespace {

class ManualClockTest : public ::testing::Test {
 protected:
  void SetUp() override { win::InstallClock(m_clock); }
  void TearDown() override { win::InstallClock(nullptr); }

  // Gives a wrongly woken thread real time to finish, so that a check of "still waiting" means it.
  static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

  std::shared_ptr<win::ManualClock> m_clock = std::make_shared<win::ManualClock>();
};

TEST_F(ManualClockTest, TimedWaitsExpireOnlyWhenTheClockPassesTheirDeadline) {
  // Nothing sets this event, so only the time-out can end a wait on it.
  win::Event never(true, false);
  const std::pair<const char*, std::function<bool()>> waits[] = {
      {"event", [&] { return WaitForSingleObject(&never, 50000) == WAIT_TIMEOUT; }},
      {"message",
       [] {
         MSG msg;
         return GetMessageTimeout(&msg, 50000) == FALSE;
       }},
      {"sleep",
       [] {
         Sleep(50000);
         return true;
       }},
  };
  for (const auto& [name, wait] : waits) {
    SCOPED_TRACE(name);
    std::atomic<bool> done{false};
    // Needs no atomic: it is read only after join, which orders it behind the thread's write.
    bool timedOut = false;
    std::thread waiter([&] {
      timedOut = wait();
      done = true;
    });
    ASSERT_TRUE(m_clock->WaitForWaiters(1, 10000));
    // One millisecond short of the deadline: 49999 must wake nobody, and the 1 added below makes
    // exactly 50000.
    m_clock->Advance(49999);
    Settle();
    EXPECT_FALSE(done);
    EXPECT_EQ(m_clock->Waiters(), 1u);
    m_clock->Advance(1);
    waiter.join();
    EXPECT_TRUE(timedOut);
    EXPECT_EQ(m_clock->Waiters(), 0u);
  }
}

TEST_F(ManualClockTest, AnExpiredWaitNoLongerCountsAsAWaiter) {
  // Each advance must reach the next sleep, not the one it just ended.
  win::Thread sleeper;
  ASSERT_TRUE(sleeper.Start([](std::stop_token) {
    for (int i = 0; i < 3; ++i) Sleep(1000);
    return DWORD{0};
  }));
  for (int i = 0; i < 3; ++i) {
    // If the sleep just ended still counted, this would return at once and the advance could be
    // spent before the next Sleep begins, leaving that one without its 1000 ms.
    ASSERT_TRUE(m_clock->WaitForWaiters(1, 10000));
    m_clock->Advance(1000);
  }
  // The result is recorded first. The loop below then keeps moving the clock, so that a sleeper
  // that missed an advance can still end and the test fails instead of hanging.
  const bool joined = sleeper.Join(5000);
  EXPECT_TRUE(joined);
  while (!sleeper.Join(10)) m_clock->Advance(1000);
}

TEST_F(ManualClockTest, SignalStillEndsATimedWaitAndInfiniteWaitsIgnoreTheClock) {
  win::Event event(false, false);
  // WAIT_FAILED stands for "has not returned yet", as neither wait is expected to yield it.
  std::atomic<DWORD> timed{WAIT_FAILED}, infinite{WAIT_FAILED};
  std::thread timedWaiter([&] { timed = WaitForSingleObject(&event, 50000); });
  ASSERT_TRUE(m_clock->WaitForWaiters(1, 10000));
  // The event resets itself when a wait takes the signal, so the infinite wait below starts on an
  // unset event.
  event.Set();
  timedWaiter.join();
  EXPECT_EQ(timed.load(), WAIT_OBJECT_0);

  std::thread infiniteWaiter([&] { infinite = WaitForSingleObject(&event, INFINITE); });
  // 2^40 ms is far more than the 32-bit INFINITE, so a wait that took INFINITE for a plain number
  // of milliseconds would end here.
  m_clock->Advance(1ull << 40);
  Settle();
  EXPECT_EQ(infinite.load(), WAIT_FAILED);
  event.Set();
  infiniteWaiter.join();
  EXPECT_EQ(infinite.load(), WAIT_OBJECT_0);
}

TEST_F(ManualClockTest, WaitStartedBeforeASwapFinishesOnItsOwnClock) {
  std::atomic<bool> done{false};
  std::thread sleeper([&] {
    Sleep(1000);
    done = true;
  });
  ASSERT_TRUE(m_clock->WaitForWaiters(1, 10000));
  // The sleeper is already registered on the manual clock. Removing that clock must neither wake
  // it nor move it to real time, so only m_clock can end it.
  win::InstallClock(nullptr);
  Settle();
  EXPECT_FALSE(done);
  m_clock->Advance(1000);
  sleeper.join();
  EXPECT_TRUE(done);
}

TEST_F(ManualClockTest, TickCountIsTheClockTruncatedTo32Bits) {
  // Starts at 2^32 - 1. Advancing by 6 gives 2^32 + 5, of which the tick count keeps the low 32
  // bits, 5, while NowMs keeps the whole value.
  auto clock = std::make_shared<win::ManualClock>(0xFFFFFFFFull);
  win::InstallClock(clock);
  EXPECT_EQ(GetTickCount(), 0xFFFFFFFFu);
  clock->Advance(6);
  EXPECT_EQ(GetTickCount(), 5u);
  EXPECT_EQ(win::CurrentClock().NowMs(), 0x100000005ull);
  EXPECT_FALSE(clock->WaitForWaiters(1, 10));  // nobody is waiting
}

TEST(RealClock, FiniteWaitsTimeOutAndTicksAdvance) {
  EXPECT_FALSE(win::CurrentClock().IsManual());
  win::Event never(true, false);
  const DWORD before = GetTickCount();
  EXPECT_EQ(WaitForSingleObject(&never, 30), WAIT_TIMEOUT);
  // Unsigned subtraction holds across a wrap of the tick count: from 0xFFFFFFF0 to 0x10 it gives
  // 32.
  EXPECT_GE(static_cast<DWORD>(GetTickCount() - before), 30u);
}

TEST(LocalTime, MatchesTheCLibrary) {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets; both sides count weekdays from
  // Sunday as 0.
  EXPECT_EQ(st.wYear, local.tm_year + 1900);
  EXPECT_EQ(st.wMonth, local.tm_mon + 1);
  EXPECT_EQ(st.wDayOfWeek, local.tm_wday);
  EXPECT_LE(st.wMilliseconds, 999);
  EXPECT_LE(st.wHour, 23);
}

}  // namespace
