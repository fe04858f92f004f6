// The calls a line holds when it is opened are announced on a thread of their own: LINE_NEWCALL
// until TAPI has written its handle (at most KSP_NEWCALL_ATTEMPTS times, 500 ms apart), then
// LINE_CALLSTATE; nothing once the line is closed or gone, and nothing for calls TAPI has.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "provider/call_dispatcher.h"
#include "provider/line_device_factory.h"
#include "provider/line_handler.h"
#include "provider/tapi_line_device.h"
#include "win/clock.h"

namespace {

using namespace std::chrono_literals;

// Plays TAPI against one line device. LineEvent, handed to LineOpen as the event callback, logs
// each message under gLock and writes a call handle through the pointer in a LINE_NEWCALL once the
// attempt number in gTakeAt is reached. Tests add calls to the fixture's line, open it, and read
// the log through Messages, Count and WaitForMessages. The timing tests install a manual clock
// before the open, so the pause between attempts ends only when the test advances the clock,
// closes the line or drops the device.
constexpr HTAPILINE kHtLine = 0x77;
constexpr HTAPICALL kHtCall = 0x500;

struct Message {
  HTAPICALL htCall;
  DWORD dwMsg;
  DWORD_PTR dwParam1, dwParam2, dwParam3;
};

std::mutex gLock;
std::vector<Message> gMessages;
// The LINE_NEWCALL of each driver call handle at which TAPI writes its handle; 0 never.
std::atomic<int> gTakeAt{1};
std::vector<std::pair<HDRVCALL, int>> gNewCallCounts;

// For LINE_NEWCALL, p1 carries the driver's call handle and p2 the address at which TAPI's own
// handle is expected. The messages come from the dispatcher's thread while the test thread reads,
// so the whole body holds gLock.
void LineEvent(HTAPILINE htLine, HTAPICALL htCall, DWORD msg, DWORD_PTR p1, DWORD_PTR p2,
               DWORD_PTR p3) {
  std::lock_guard guard(gLock);
  gMessages.push_back({htCall, msg, p1, p2, p3});
  if (msg != LINE_NEWCALL) return;
  int count = 0;
  for (auto& [hdCall, seen] : gNewCallCounts)
    if (hdCall == p1) count = ++seen;
  // A count still 0 means this handle has no entry yet. The assignment in the argument stores 1
  // and also sets count, so with gTakeAt at 1 the check below accepts the call on its first
  // message.
  if (count == 0) gNewCallCounts.emplace_back(static_cast<HDRVCALL>(p1), count = 1);
  // The low byte of the driver handle keeps the handles of different calls apart: p1 = 0x102 gives
  // 0x500 + 0x02 = 0x502.
  if (gTakeAt != 0 && count >= gTakeAt)
    *reinterpret_cast<HTAPICALL*>(p2) = kHtCall + static_cast<HTAPICALL>(p1 & 0xFF);
}

// Returns a copy, so callers can walk the messages without the lock while the dispatcher goes on
// appending.
std::vector<Message> Messages() {
  std::lock_guard guard(gLock);
  return gMessages;
}

// hdCall matters for LINE_NEWCALL only. The first parameter of LINE_CALLSTATE is the call state,
// not a handle, so callers pass 0 and get the messages of all calls.
int Count(DWORD msg, DWORD_PTR hdCall) {
  int n = 0;
  for (const Message& m : Messages())
    if (m.dwMsg == msg && (msg != LINE_NEWCALL || m.dwParam1 == hdCall)) ++n;
  return n;
}

// Polls in real time, also while a manual clock is installed. True means at least count messages,
// so a test that needs an exact number checks it afterwards.
bool WaitForMessages(std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (Messages().size() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

class CallDispatcher : public ::testing::Test {
 protected:
  // The log, the counts and gTakeAt are globals that outlive a test, so each test starts by
  // resetting them and creating its own line.
  void SetUp() override {
    gTakeAt = 1;
    gMessages.clear();
    gNewCallCounts.clear();
    m_line = KSPCreateLineDevice(KSPLineHandler::Instance(), KSP_TYPE_DIGITAL_STATION, "201", 0, 0);
    ASSERT_TRUE(m_line);
  }
  void TearDown() override { win::InstallClock(nullptr); }

  static std::shared_ptr<win::ManualClock> UseManualClock() {
    auto clock = std::make_shared<win::ManualClock>();
    win::InstallClock(clock);
    return clock;
  }

  KSPTapiCallPtr AddCall(DWORD state, DWORD mode) {
    auto call = std::make_shared<KSPTapiCall>();
    call->SetCallState(state);
    call->SetCallMode(mode);
    m_line->AddCall(call);
    return call;
  }

  // Calls to be announced must be added before this, because only those held at the open are
  // walked.
  void Open() {
    HDRVLINE hdLine = 0;
    ASSERT_EQ(m_line->LineOpen(kHtLine, &hdLine, LineEvent), 0);
  }

  KSPTapiLineDevicePtr m_line;
};

TEST_F(CallDispatcher, AnnouncesEachExistingCallWithItsStateOnceTapiHasTheHandle) {
  const KSPTapiCallPtr first = AddCall(LINECALLSTATE_CONNECTED, 0);
  const KSPTapiCallPtr second = AddCall(LINECALLSTATE_ONHOLD, 0);
  const KSPTapiCallPtr third = AddCall(LINECALLSTATE_OFFERING, LINEOFFERINGMODE_ACTIVE);
  Open();
  // Three calls with one LINE_NEWCALL and one LINE_CALLSTATE each make six messages. A call's pair
  // is finished before the next call begins, so call i has messages 2i and 2i + 1.
  ASSERT_TRUE(WaitForMessages(6));
  const std::vector<Message> messages = Messages();
  ASSERT_EQ(messages.size(), 6u);
  const KSPTapiCallPtr calls[] = {first, second, third};
  for (int i = 0; i < 3; ++i) {
    const Message& announce = messages[2 * i];
    const Message& state = messages[2 * i + 1];
    EXPECT_EQ(announce.dwMsg, LINE_NEWCALL);
    EXPECT_EQ(announce.htCall, 0u);
    EXPECT_EQ(announce.dwParam1, calls[i]->GetHandle());
    EXPECT_EQ(state.dwMsg, LINE_CALLSTATE);
    EXPECT_EQ(state.htCall, calls[i]->Get(&KSPCallFields::m_htCall));
    // Without this, the comparison above would also pass if both handles were 0.
    EXPECT_NE(state.htCall, 0u);
    EXPECT_EQ(state.dwParam1, calls[i]->GetCallState());
    EXPECT_EQ(state.dwParam2, calls[i]->GetCallMode());
    EXPECT_EQ(state.dwParam3, DWORD_PTR{LINEMEDIAMODE_INTERACTIVEVOICE});
  }
}

TEST_F(CallDispatcher, RepeatsNewCallEveryHalfSecondUntilTapiWritesTheHandle) {
  const auto clock = UseManualClock();
  gTakeAt = 3;
  const KSPTapiCallPtr call = AddCall(LINECALLSTATE_CONNECTED, 0);
  Open();
  for (int sent = 1; sent < 3; ++sent) {
    // Waiting until the dispatcher sleeps on the clock makes the counts stable and ensures that
    // the advance meets a pause that has already begun.
    ASSERT_TRUE(clock->WaitForWaiters(1, 5000));
    EXPECT_EQ(Count(LINE_NEWCALL, call->GetHandle()), sent);
    EXPECT_EQ(Count(LINE_CALLSTATE, 0), 0) << "no state before TAPI has the call";
    clock->Advance(KSP_NEWCALL_RETRY_MS - 1);
    EXPECT_EQ(Count(LINE_NEWCALL, call->GetHandle()), sent) << "not before 500 ms";
    clock->Advance(1);
  }
  // Three LINE_NEWCALL, the third of which gets the handle, and one LINE_CALLSTATE.
  ASSERT_TRUE(WaitForMessages(4));
  EXPECT_EQ(Count(LINE_NEWCALL, call->GetHandle()), 3);
  EXPECT_EQ(Messages().back().dwMsg, LINE_CALLSTATE);
}

TEST_F(CallDispatcher, GivesUpOnACallTapiNeverTakesAndGoesOnWithTheNext) {
  const auto clock = UseManualClock();
  gTakeAt = 0;
  const KSPTapiCallPtr ignored = AddCall(LINECALLSTATE_CONNECTED, 0);
  const KSPTapiCallPtr next = AddCall(LINECALLSTATE_ONHOLD, 0);
  Open();
  // Pauses lie between attempts, so there is one fewer than attempts. After the last attempt the
  // next call follows with no further clock advance.
  for (int i = 1; i < KSP_NEWCALL_ATTEMPTS; ++i) {
    ASSERT_TRUE(clock->WaitForWaiters(1, 5000));
    clock->Advance(KSP_NEWCALL_RETRY_MS);
  }
  ASSERT_TRUE(WaitForMessages(KSP_NEWCALL_ATTEMPTS + 1));
  EXPECT_EQ(Count(LINE_NEWCALL, ignored->GetHandle()), KSP_NEWCALL_ATTEMPTS);
  // The next call is now in its own first pause, and the clock no longer moves, so exactly one
  // message is expected for it.
  EXPECT_EQ(Count(LINE_NEWCALL, next->GetHandle()), 1);
  EXPECT_EQ(Count(LINE_CALLSTATE, 0), 0);
}

TEST_F(CallDispatcher, ALineClosedDuringTheWalkAnnouncesNoMoreCalls) {
  const auto clock = UseManualClock();
  // Taking the call only at the second message keeps the dispatcher in its first pause when the
  // line is closed.
  gTakeAt = 2;
  const KSPTapiCallPtr waiting = AddCall(LINECALLSTATE_CONNECTED, 0);
  const KSPTapiCallPtr later = AddCall(LINECALLSTATE_ONHOLD, 0);
  Open();
  ASSERT_TRUE(clock->WaitForWaiters(1, 5000));
  ASSERT_EQ(m_line->LineClose(), 0);
  // The close ends the pause at once: the join returns without any clock advance.
  m_line.reset();
  EXPECT_EQ(Count(LINE_NEWCALL, waiting->GetHandle()), 1);
  EXPECT_EQ(Count(LINE_NEWCALL, later->GetHandle()), 0);
  EXPECT_EQ(Count(LINE_CALLSTATE, 0), 0);
}

TEST_F(CallDispatcher, ALineGoingAwayMidWaitStopsTheThreadWithoutAnyClockAdvance) {
  const auto clock = UseManualClock();
  gTakeAt = 0;
  AddCall(LINECALLSTATE_CONNECTED, 0);
  Open();
  ASSERT_TRUE(clock->WaitForWaiters(1, 5000));
  const auto start = std::chrono::steady_clock::now();
  m_line.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  // No waiter left shows that the thread has really left its pause on the clock.
  EXPECT_EQ(clock->Waiters(), 0u);
}

TEST_F(CallDispatcher, OnlyCallsHeldAtTheOpenThatTapiHasNotSeenAreAnnounced) {
  const auto clock = UseManualClock();
  gTakeAt = 2;
  const KSPTapiCallPtr held = AddCall(LINECALLSTATE_CONNECTED, 0);
  const KSPTapiCallPtr known = AddCall(LINECALLSTATE_ONHOLD, 0);
  // A nonzero m_htCall marks a call that TAPI already has, so the walk must skip it.
  known->Update([&](KSPCallFields& c) { c.m_htCall = 0x999; });
  Open();
  ASSERT_TRUE(clock->WaitForWaiters(1, 5000));
  // Reported by the exchange after the open: its own event announces it.
  const KSPTapiCallPtr later = AddCall(LINECALLSTATE_OFFERING, 0);
  clock->Advance(KSP_NEWCALL_RETRY_MS);
  ASSERT_TRUE(WaitForMessages(3));
  // Dropping the device joins the thread, so the counts below are final and would include any late
  // message.
  m_line.reset();
  EXPECT_EQ(Count(LINE_NEWCALL, held->GetHandle()), 2);
  EXPECT_EQ(Count(LINE_NEWCALL, known->GetHandle()), 0);
  EXPECT_EQ(Count(LINE_NEWCALL, later->GetHandle()), 0);
  EXPECT_EQ(Count(LINE_CALLSTATE, 0), 1);
}

TEST_F(CallDispatcher, ALineWithoutCallsSendsNothing) {
  Open();
  // The dispatcher has ended once the device is gone (it is joined there).
  m_line.reset();
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
