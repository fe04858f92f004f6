/*
 * Runs InitMsgThreadProc on a real thread under a manual clock and checks the exact order of its
 * requests to the UI. The test sets m_stop to end the blinking, and the thread sets m_done when it
 * has finished. Both threads share the recorded call list, which a mutex guards. A test must wait
 * until the thread is waiting on the clock before it reads the list or moves the time.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "console/init_msg.h"
#include "win/clock.h"
#include "win/thread.h"

namespace {

// Stands in for the windows: keeps, in order, what the engine asked to show.
class RecordingUi : public IConsoleUi {
 public:
  explicit RecordingUi(const win::Event& done) : m_done(done) {}

  int MessageBox(UINT textId, UINT) override { return Answer("box " + std::to_string(textId)); }
  int MessageBox(const std::string& text, UINT) override { return Answer("box " + text); }
  INT_PTR ShowDialog(UINT dialogId) override {
    return Answer("dialog " + std::to_string(dialogId));
  }
  INT_PTR SelectExtension(const CTAPILine&, BOOL, int*) override { return Answer("chooser"); }
  std::string LoadString(UINT) override { return {}; }
  void ShowInitMessage() override { Record("show"); }
  void SetInitMessageText(UINT textId) override { Record("text " + std::to_string(textId)); }
  // The document may go on once done is set, so the close must have been asked for by then.
  void CloseInitMessage() override { Record(m_done.IsSet() ? "close after done" : "close"); }

  std::vector<std::string> Calls() const {
    // Returns a copy, so the test can compare it while the thread goes on recording.
    std::lock_guard lock(m_mutex);
    return m_calls;
  }

 private:
  void Record(std::string call) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back(std::move(call));
  }
  int Answer(std::string call) {
    Record(std::move(call));
    return IDOK;
  }

  const win::Event& m_done;
  mutable std::mutex m_mutex;
  std::vector<std::string> m_calls;
};

using Calls = std::vector<std::string>;

class InitMsgTest : public ::testing::Test {
 protected:
  void SetUp() override { win::InstallClock(m_clock); }
  // The stop comes first so that the thread also ends when a test gave up early, and the clock is
  // taken away only after the join, because the thread waits on it. Joining again after a test
  // already did so must succeed.
  void TearDown() override {
    SetEvent(&m_stop);
    EXPECT_TRUE(m_thread.Join(5000));
    win::InstallClock(nullptr);
  }
  void Start() {
    ASSERT_TRUE(m_thread.Start([this](std::stop_token) { return InitMsgThreadProc(&m_params); }));
  }
  // Lets one blink pass once the thread waits for it.
  void Blink() {
    // Time advanced before the thread waits would not count for that wait. The second wait makes
    // sure the new text has been recorded before the test looks.
    ASSERT_TRUE(m_clock->WaitForWaiters(1, 5000));
    m_clock->Advance(INIT_MSG_BLINK_MS);
    ASSERT_TRUE(m_clock->WaitForWaiters(1, 5000));
  }

  std::shared_ptr<win::ManualClock> m_clock = std::make_shared<win::ManualClock>();
  // The events stand before the UI and the parameters that refer to them, and the thread stands
  // last, so it is destroyed before what it uses.
  win::Event m_stop{true, false}, m_done{true, false};
  RecordingUi m_ui{m_done};
  INITMSGPARAMS m_params{&m_stop, &m_done, &m_ui};
  win::Thread m_thread;
};

const std::string kInitializing = "text " + std::to_string(IDS_INITIALIZING);
const std::string kBlank = "text " + std::to_string(IDS_INITIALIZING_BLANK);

TEST_F(InitMsgTest, BlinksEachSecondUntilStoppedThenClosesBeforeItIsDone) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(m_clock->WaitForWaiters(1, 5000));
  EXPECT_EQ(m_ui.Calls(), (Calls{"show", kInitializing}));
  ASSERT_NO_FATAL_FAILURE(Blink());
  ASSERT_NO_FATAL_FAILURE(Blink());
  EXPECT_EQ(m_ui.Calls(), (Calls{"show", kInitializing, kBlank, kInitializing}));

  SetEvent(&m_stop);
  ASSERT_TRUE(m_thread.Join(5000)) << "the stop ends the wait without the clock moving";
  EXPECT_TRUE(m_done.IsSet());
  EXPECT_EQ(m_ui.Calls(), (Calls{"show", kInitializing, kBlank, kInitializing, "close"}));
}

TEST_F(InitMsgTest, AStopBeforeTheFirstBlinkShowsAndClosesOnly) {
  // With the stop already set, not even the first text is put up.
  SetEvent(&m_stop);
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(m_thread.Join(5000));
  EXPECT_TRUE(m_done.IsSet());
  EXPECT_EQ(m_ui.Calls(), (Calls{"show", "close"}));
}

}  // namespace
