// The incoming-calls view end to end: the test exchange rings the operator's station, KESTREL and
// tapisrv carry the calls, and Console in this process lists them in its incoming view.
#include <gtest/gtest.h>

#include "console/database_files.h"
#include "console/helpers.h"
#include "testing/console_fixture.h"
#include "testing/kestrel_chain.h"
#include "testing/temp_root.h"
#include "win/registry.h"
#include "windows/incoming/view_incoming.h"

namespace {

// One device to a line, number first. 200 is the operator's own station, 201 a colleague who can
// pick up its calls, and the two trunks bring in callers from outside.
constexpr const char* kDevices =
    "200 digital-station\n"
    "201 digital-station\n"
    "700 analog-trunk\n"
    "701 analog-trunk\n";

// Owns the whole chain for one test. The console object is made with the fixture, but the test
// body starts it, by which time SetUp has written the settings and started the exchange.
class IncomingEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(console_test::WriteConsoleSettings("200"));
    ASSERT_TRUE(m_chain.Start(kDevices));
  }
  // Console goes first, while the services it talks to still run; only then is the chain stopped
  // and its exit code checked.
  void TearDown() override {
    m_console.reset();
    EXPECT_EQ(m_chain.Stop(), 0);
  }

  // An empty reply means the exchange took the command; other text is the failure it reports. The
  // ASSERT leaves only this helper, so the test itself goes on.
  void Exchange(const std::string& command) {
    ASSERT_EQ(m_chain.Exchange().Command(command), "") << command;
  }

  testing_support::KestrelChain m_chain;
  std::unique_ptr<console_test::ConsoleProgram> m_console =
      std::make_unique<console_test::ConsoleProgram>();
};

TEST_F(IncomingEndToEnd, CallsOfferedToTheOperatorAreListedCountingAndLeaveWhenAnsweredElsewhere) {
  ASSERT_TRUE(m_console->Start());
  CCastrelDocument& document = *m_console->Document();
  ASSERT_EQ(document.m_bTapiReady, 1u);
  ASSERT_TRUE(ui_test::PumpUntil([&] { return document.GetTapiLine()->m_bCallProcessing != 0; }))
      << "call processing starts after the views' first updates";
  EXPECT_EQ(m_console->Frame()->GetTitleText(), "Harborline Operator - 200");
  auto* view = dynamic_cast<CViewIncoming*>(m_console->Frame()->GetPane(ConsoleView::Incoming));
  ASSERT_NE(view, nullptr);
  CCallListCtrl& list = view->GetList();
  // The column's place depends on which columns are shown, so it is asked of the view; -1 would
  // mean it is hidden.
  const int waited = view->GetDurationIndex();
  ASSERT_GE(waited, 0);

  Exchange("call 700 200 caller=01632960123 name=Ann did=8000");
  ASSERT_TRUE(ui_test::PumpUntil([&] { return list.GetItemCount() == 1; }));
  EXPECT_EQ(list.GetItemText(0, 0), "01632960123 Ann");
  EXPECT_EQ(list.GetItemText(0, waited), "00:00:00");
  // Zero-padded times of equal length sort as text in time order, so >= also accepts a later value
  // if a tick is missed.
  ASSERT_TRUE(ui_test::PumpUntil([&] { return list.GetItemText(0, waited) >= "00:00:02"; }, 4000))
      << "the waiting time counts";
  EXPECT_TRUE(view->IsTimerRunning());

  Exchange("call 701 200 caller=01632960456 name=Bob");
  ASSERT_TRUE(ui_test::PumpUntil([&] { return list.GetItemCount() == 2; }));
  EXPECT_EQ(list.GetItemText(1, 0), "01632960456 Bob") << "the second call is listed below";
  EXPECT_EQ(document.GetOfferingCallCount(), 2);

  Exchange("pickup 201 200");  // the first call ringing at 200
  ASSERT_TRUE(ui_test::PumpUntil([&] { return list.GetItemCount() == 1; }));
  // The picked-up call was in row 0, so the remaining one has moved up from row 1.
  EXPECT_EQ(list.GetItemText(0, 0), "01632960456 Bob");
  Exchange("hangup 201");
  Exchange("hangup 701");
  ASSERT_TRUE(ui_test::PumpUntil([&] { return list.GetItemCount() == 0; })) << "the caller gave up";
  // No timer is left running over an empty list.
  EXPECT_FALSE(view->IsTimerRunning());
}

}  // namespace
