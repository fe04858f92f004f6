// The diversion history with a clock of the test's own: one entry per caller, lookups by caller
// and by trunk, aging out after 250 s on the history thread, and Repeat Last Action.
#include "console/diversion_history.h"

#include <gtest/gtest.h>

#include "console/tapi_line.h"
#include "testing/recording_windows.h"
#include "win/clock.h"

namespace {

// The history takes its time from the m_now callback, so a test ages entries by adding seconds
// instead of sleeping. The helpers take the history's lock themselves and release it on return,
// which is why they hand back a string or a count and not the entry pointer.
class DiversionHistoryTest : public ::testing::Test {
 protected:
  std::time_t m_now = 1'000'000;
  CDiversionHistory m_history{[this] { return m_now; }};

  // Kind and target of the key's entry, "none" without one.
  std::string Lookup(const std::string& key) {
    auto lock = m_history.Lock();
    const CDiversionEntry* entry = m_history.Find(key);
    return entry ? std::to_string(entry->GetKind()) + " " + entry->GetTarget() : "none";
  }
  // Purges directly on the test's thread, so the age rule is checked apart from the history
  // thread.
  std::size_t PurgeAndCount() {
    auto lock = m_history.Lock();
    m_history.Purge();
    return m_history.GetCount();
  }
};

TEST_F(DiversionHistoryTest, ACallerHasOneEntryTheLatestAction) {
  m_history.Add("2001", 1, "", "3000");
  m_history.Add("2002", 4, "", "3001");
  m_history.Add("2001", 2, "", "3100");
  EXPECT_EQ(Lookup("2001"), "2 3100");
  EXPECT_EQ(Lookup("2002"), "4 3001");
  EXPECT_EQ(Lookup("2003"), "none");
  m_history.Add("ab", 1, "", "1");
  m_history.Add("AB", 5, "", "003");
  EXPECT_EQ(Lookup("Ab"), "5 003") << "numbers compare without regard to case";
  // 2001, 2002 and ab/AB remain, three entries from five Adds. The clock has not moved, so the
  // purge takes none of them.
  EXPECT_EQ(PurgeAndCount(), 3u);
}

TEST_F(DiversionHistoryTest, ATrunkFindsItsLatestEntryWhenNoCallerMatches) {
  m_history.Add("0255501", 2, "7", "201");
  m_history.Add("0255502", 4, "7", "202");
  m_history.Add("0255503", 2, "8", "203");
  // This caller's number equals the trunk of two earlier entries, so the key 7 can match both
  // ways.
  m_history.Add("7", 1, "", "204");
  EXPECT_EQ(Lookup("7"), "1 204") << "a caller's number comes first";
  EXPECT_EQ(Lookup("8"), "2 203");
  // Adding 0255501 again replaces its entry and with it the trunk: 7 before, 9 now.
  m_history.Add("0255501", 5, "9", "005");
  EXPECT_EQ(Lookup("9"), "5 005");
  {
    auto lock = m_history.Lock();
    // Caller 7 was added with an empty trunk, so an empty key matches that entry by trunk. The
    // pointer is used while the lock is held.
    EXPECT_EQ(m_history.Find("")->GetNumber(), "7") << "a call without a trunk";
  }
}

TEST_F(DiversionHistoryTest, EntriesOlderThan250SecondsArePurged) {
  m_history.Add("2001", 1, "", "3000");
  m_now += 1;
  m_history.Add("2002", 1, "", "3000");
  m_now += 249;
  EXPECT_EQ(PurgeAndCount(), 2u) << "250 s old: kept";
  // Before this step the ages are 250 and 249 s, after it 251 and 250. An entry goes only when its
  // age exceeds 250.
  m_now += 1;
  EXPECT_EQ(PurgeAndCount(), 1u) << "251 s old: gone";
  EXPECT_EQ(Lookup("2001"), "none");
  EXPECT_EQ(Lookup("2002"), "1 3000");
  // Replacing an entry makes it young again.
  m_history.Add("2002", 2, "", "3100");
  // Counted from its first Add, the entry would now be 500 s old and would be purged.
  m_now += 250;
  EXPECT_EQ(PurgeAndCount(), 1u);
}

TEST_F(DiversionHistoryTest, TheThreadPurgesEvery48WakesAndStopsWithinAWake) {
  // The manual clock is installed before the thread starts, so the thread's waits follow Advance
  // and not real time.
  auto clock = std::make_shared<win::ManualClock>();
  win::InstallClock(clock);
  m_history.Add("2001", 1, "", "3000");
  // The entry is too old from the start, so only the count of wakes holds the purge back.
  m_now += 251;
  CDiversionThread thread;
  ASSERT_TRUE(thread.Start(m_history));
  for (int wake = 1; wake < DIVERSION_PURGE_WAKES; ++wake) {
    // Time moves only once the thread is waiting. An earlier Advance could pass before the wait
    // began, and that wake would be lost.
    ASSERT_TRUE(clock->WaitForWaiters(1, 2000));
    clock->Advance(DIVERSION_WAKE_MS);
  }
  {
    auto lock = m_history.Lock();
    EXPECT_EQ(m_history.GetCount(), 1u) << "47 wakes: no purge yet";
  }
  ASSERT_TRUE(clock->WaitForWaiters(1, 2000));
  clock->Advance(DIVERSION_WAKE_MS);
  // The purge runs on the thread; it is done once the thread waits again.
  ASSERT_TRUE(clock->WaitForWaiters(1, 2000));
  EXPECT_EQ(Lookup("2001"), "none");
  // Stop has to end the waiting thread without another Advance.
  EXPECT_TRUE(thread.Stop());
  EXPECT_FALSE(thread.IsRunning());
  win::InstallClock(nullptr);
}

// Repeat Last Action over a call table set up in place, with no TAPI session behind it.
class RedoDiversionTest : public DiversionHistoryTest {
 protected:
  // Slot 4 becomes the current call: connected, from 2001, with a reason starting with the Recall
  // string. The tests change one of these conditions at a time.
  void SetUp() override {
    m_windows.ui.m_strings[10096] = "Recall";
    m_windows.ui.m_strings[10175] = "The parking zone %d is in use.";
    CALLENTRY& call = m_tapi.m_Calls[4];
    call.hCall = 77;
    call.dwState = LINECALLSTATE_CONNECTED;
    call.strNumber = "2001";
    call.strReason = "Recall of Park: Zone3";
    m_tapi.CurrentFlag = 4;
  }
  const CALLENTRY& Call() const { return m_tapi.m_Calls[4]; }

  console_test::ConsoleWindows m_windows;
  CTAPILine m_tapi{&m_windows.document, m_windows.ui};
};

TEST_F(RedoDiversionTest, AnOccupiedOrbitIsReportedAndNothingIsParked) {
  // Kind 5 with target 3 leads to orbit slot 3, whose nonzero mode marks it as taken.
  m_history.Add("2001", 5, "", "3");
  m_tapi.m_OrbitSlots[3].mode = 1;
  // The result is 1 although nothing was parked: the call qualified as a recall and the command
  // was dealt with.
  EXPECT_EQ(RedoDiversion(m_tapi, m_history, m_windows.ui), 1);
  EXPECT_EQ(m_windows.ui.m_shown, std::vector<std::string>{"box The parking zone 3 is in use."});
  EXPECT_EQ(Call().strXferTarget, "") << "no park was asked for";
  EXPECT_EQ(Call().dwHoldTarget, KTR_NO_HOLD_TARGET);
}

TEST_F(RedoDiversionTest, OnlyARecallIsRepeated) {
  m_history.Add("2001", 2, "", "3100");
  m_tapi.m_Calls[4].strReason = "Transferred From 203";
  EXPECT_EQ(RedoDiversion(m_tapi, m_history, m_windows.ui), 0);
  EXPECT_EQ(Call().strXferTarget, "");
  m_tapi.m_Calls[4].strReason = "Recall";
  m_tapi.m_Calls[4].dwState = LINECALLSTATE_ONHOLD;
  EXPECT_EQ(RedoDiversion(m_tapi, m_history, m_windows.ui), 0) << "not connected";
  m_tapi.m_Calls[4].dwState = LINECALLSTATE_CONNECTED;
  EXPECT_EQ(RedoDiversion(m_tapi, m_history, m_windows.ui), 1);
  EXPECT_EQ(Call().strXferTarget, "3100") << "the transfer was asked for again";
}

TEST_F(RedoDiversionTest, WithoutAnEntryOrTargetNothingHappens) {
  EXPECT_EQ(RedoDiversion(m_tapi, m_history, m_windows.ui), 1);
  m_history.Add("2001", 4, "", "");
  EXPECT_EQ(RedoDiversion(m_tapi, m_history, m_windows.ui), 1);
  // Target 12 passes as a number but names no orbit, so there is neither a park nor a message.
  m_history.Add("2001", 5, "", "12");
  EXPECT_EQ(RedoDiversion(m_tapi, m_history, m_windows.ui), 1) << "no such orbit";
  EXPECT_EQ(Call().strXferTarget, "");
  EXPECT_TRUE(m_windows.ui.m_shown.empty());
}

}  // namespace
