// Console as its program builds it while the engine waits for a reply the exchange gives late:
// the window repaints, the frame's timers run and the operator's keys reach it, where they beep
// and send nothing; the request then ends as it would have without them.
#include <signal.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "console/call_control.h"
#include "console/messages.h"
#include "testing/console_fixture.h"
#include "testing/kestrel_chain.h"
#include "ui/message_box.h"
#include "windows/app/castrel_app.h"

namespace {

constexpr UINT_PTR kTestTimer = 900;
constexpr UINT kTestTimerMs = 150;
constexpr int kLateMs = 1500;

// The frame with a timer of the test's: each firing runs onTimer.
class TimedFrame : public CMainFrame {
 public:
  std::function<void()> onTimer;

 protected:
  void OnTimer(UINT_PTR id) override {
    if (id != kTestTimer) return CMainFrame::OnTimer(id);
    if (onTimer) onTimer();
  }
};

// Counts the paints of the frame's window, its panes among them.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* frame) : m_frame(frame) { qApp->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == m_frame)
      ++count;
    return false;
  }

 private:
  QWidget* m_frame;
};

class ReplyWait : public ::testing::Test {
 protected:
  void SetUp() override {
    console_test::PrepareConsoleRootWithPasscode("200");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(m_chain.StartDemo(console_test::kPasscode));
    m_console = std::make_unique<console_test::ConsoleProgram>(
        [this] { return std::make_unique<TimedFrame>(); });
    ASSERT_TRUE(m_console->Start());
    ASSERT_TRUE(ui_test::PumpUntil(
        [&] {
          QWidget* focus = Frame().GetWidget()->focusWidget();
          return focus && Frame().GetPane(ConsoleView::Incoming)->GetWidget()->isAncestorOf(focus);
        },
        30000));
    ui::SetBeepHandler([this] { ++m_beeps; });
  }
  void TearDown() override {
    ui::SetBeepHandler(nullptr);
    m_console.reset();
    m_chain.Stop();
  }

  TimedFrame& Frame() { return *dynamic_cast<TimedFrame*>(m_console->Frame()); }
  CTAPILine& Tapi() { return *m_console->Document()->GetTapiLine(); }
  int IndexOf(const std::string& number) {
    for (std::size_t i = 0; i < Tapi().m_Calls.size(); ++i)
      if (Tapi().m_Calls[i].hCall > 1 && Tapi().m_Calls[i].strNumber == number)
        return static_cast<int>(i);
    return -1;
  }
  DWORD StateOf(const std::string& number) {
    const int index = IndexOf(number);
    return index < 0 ? 0 : Tapi().m_Calls[static_cast<std::size_t>(index)].dwState;
  }
  bool Run(const std::string& line) { return m_chain.Exchange().Command(line).empty(); }
  // The caller's call offered to the operator and answered.
  void TalkWith(const std::string& caller) {
    ASSERT_TRUE(Run("call " + caller + " 200"));
    ASSERT_TRUE(
        ui_test::PumpUntil([&] { return StateOf(caller) == LINECALLSTATE_OFFERING; }, 5000));
    ASSERT_EQ(Tapi().Answer(IndexOf(caller)), 0);
    ASSERT_TRUE(
        ui_test::PumpUntil([&] { return StateOf(caller) == LINECALLSTATE_CONNECTED; }, 5000));
  }
  // The call-control letters KESTREL sent the exchange since mark.
  std::string LettersSince(std::size_t mark) {
    std::string letters;
    const auto all = m_chain.Exchange().Received();
    for (std::size_t i = mark; i < all.size(); ++i)
      if (all[i].size() > 1) letters += static_cast<char>(all[i][1]);
    return letters;
  }

  testing_support::KestrelChain m_chain;
  std::unique_ptr<console_test::ConsoleProgram> m_console;
  int m_beeps = 0;
};

TEST_F(ReplyWait, TheWindowLivesThroughALateReplyAndItsKeysBeepAndSendNothing) {
  // The operator talks with 201 while 202 waits in the incoming list.
  ASSERT_NO_FATAL_FAILURE(TalkWith("201"));
  ASSERT_TRUE(Run("call 202 200"));
  ASSERT_TRUE(ui_test::PumpUntil([&] { return StateOf("202") == LINECALLSTATE_OFFERING; }, 5000));
  Frame().GetPane(ConsoleView::Incoming)->GetWidget()->setFocus();
  ASSERT_TRUE(Run("late L " + std::to_string(kLateMs)));

  PaintCounter paints(Frame().GetWidget());
  int fired = 0, paintsBefore = -1;
  bool waiting = true, waitCursor = true;
  Frame().onTimer = [&] {
    ++fired;
    waiting = waiting && Tapi().IsWaitingForReply();
    const QCursor* cursor = QApplication::overrideCursor();
    waitCursor = waitCursor && cursor && cursor->shape() == Qt::WaitCursor;
    if (fired != 1) return;
    paintsBefore = paints.count;
    Frame().GetWidget()->update();
    // '+' answers the first incoming call, typed on the pane and as the panes hand it on.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : Frame().GetWidget(), Qt::Key_Plus, Qt::NoModifier);
    Frame().PostMessage(WMUSER_CHAR, KTR_ANSWER_KEY, 1);
  };
  Frame().SetTimer(kTestTimer, kTestTimerMs);

  const std::size_t mark = m_chain.Exchange().Received().size();
  EXPECT_EQ(Tapi().BlindTransfer(-1, "300", KTR_INDEX_CONNECTED), 0);
  const int paintsInWait = paints.count - paintsBefore;
  const int firedInWait = fired;
  Frame().KillTimer(kTestTimer);

  EXPECT_GE(firedInWait, 3) << "the frame's timer ran";
  EXPECT_TRUE(waiting) << "every firing came inside the wait";
  EXPECT_TRUE(waitCursor);
  EXPECT_GT(paintsInWait, 0) << "the window was drawn again";
  EXPECT_EQ(m_beeps, 2) << "the key pressed and the key handed on";
  const std::string letters = LettersSince(mark);
  EXPECT_EQ(std::count(letters.begin(), letters.end(), 'L'), 1) << letters;
  EXPECT_EQ(letters.find('F'), std::string::npos) << "no answer was sent: " << letters;
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the cursor is back";

  // The transfer went through as it does without the keys, and 202 still waits.
  ASSERT_TRUE(ui_test::PumpUntil([&] { return IndexOf("201") < 0; }, 5000));
  EXPECT_EQ(StateOf("202"), DWORD{LINECALLSTATE_OFFERING});
  const int target = Tapi().FindLineByTel("300");
  ASSERT_TRUE(Tapi().IsValidLine(target));
  EXPECT_TRUE(ui_test::PumpUntil(
      [&] {
        return Tapi().m_pLines[static_cast<std::size_t>(target)].dwLampState ==
               LINECALLSTATE_OFFERING;
      },
      5000))
      << "300 rings";

  // Once the wait is over the same key answers.
  Frame().PostMessage(WMUSER_CHAR, KTR_ANSWER_KEY, 1);
  EXPECT_TRUE(ui_test::PumpUntil([&] { return StateOf("202") == LINECALLSTATE_CONNECTED; }, 5000));
  EXPECT_EQ(m_beeps, 2);
  ASSERT_TRUE(Run("normal L"));
}

TEST_F(ReplyWait, AStopSignalDuringTheWaitClosesConsoleOnceTheWaitHasEnded) {
  ASSERT_NO_FATAL_FAILURE(TalkWith("201"));
  ASSERT_TRUE(Run("late L " + std::to_string(kLateMs)));
  bool stopped = false, openAfterStop = true;
  Frame().onTimer = [&] {
    if (!stopped) {
      stopped = true;
      m_console->app.OnStopSignal(SIGTERM);
      return;
    }
    openAfterStop = openAfterStop && m_console->Document() != nullptr;
  };
  Frame().SetTimer(kTestTimer, kTestTimerMs);
  // The document the wait runs on stays until its reply has come.
  EXPECT_EQ(Tapi().BlindTransfer(-1, "300", KTR_INDEX_CONNECTED), 0);
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(openAfterStop);
  ASSERT_NE(m_console->Document(), nullptr);
  Frame().KillTimer(kTestTimer);
  EXPECT_TRUE(ui_test::PumpUntil([&] { return m_console->Document() == nullptr; }, 3000))
      << "closed after the wait";
  ASSERT_TRUE(Run("normal L"));
}

}  // namespace
