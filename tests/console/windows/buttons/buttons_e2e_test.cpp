// The call-control buttons end to end: the operator clicks the buttons of Console in this
// process, the requests go through libtapi, tapisrv and KESTREL to the test exchange, and the
// calls' states come back into the call table, the lines' lamps and the incoming view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <algorithm>
#include <cstring>

#include "console/call_control.h"
#include "console/helpers.h"
#include "console/messages.h"
#include "tapi/error_names.h"
#include "testing/console_fixture.h"
#include "testing/kestrel_chain.h"
#include "win/registry.h"
#include "windows/buttons/view_buttons.h"
#include "windows/incoming/view_incoming.h"

namespace {

using Texts = std::vector<std::string>;

// Drops the 14-character prefix, so LINECALLSTATE_ONHOLD reads ONHOLD in the expectations below. A
// value without a name comes out as its decimal number, which keeps a failed comparison readable.
std::string StateName(DWORD state) {
  const char* name = tapi::LineCallStateName(state);
  return name ? std::string(name).substr(std::strlen("LINECALLSTATE_")) : std::to_string(state);
}

// One device per line, number then kind. The console runs as 200, 201 is the transfer target, and
// 700 and 701 are the outside callers.
constexpr const char* kDevices =
    "200 digital-station\n"
    "201 digital-station\n"
    "202 digital-station\n"
    "700 analog-trunk\n"
    "701 analog-trunk\n";

// The active and held lists until their views come: the rows the engine put there, top first;
// the first row answers as the selected call.
class CallRowsPane : public CConsolePane, public ICallListView {
 public:
  explicit CallRowsPane(ConsoleView kind) : CConsolePane(kind) {}
  // Adds a call once, at the end. A repeated notice for the same index leaves its row in place, so
  // m_rows holds no duplicates and keeps the order of arrival.
  void SetListItem(int callIndex, BOOL) override {
    if (std::find(m_rows.begin(), m_rows.end(), callIndex) == m_rows.end())
      m_rows.push_back(callIndex);
  }
  // Erases by value, so an index that is not listed changes nothing.
  void DeleteItem(int callIndex) override { std::erase(m_rows, callIndex); }
  // There is no real selection here: without firstRow, or with no rows, the answer is -1.
  int GetSelectedCallIndex(BOOL firstRow) override {
    return firstRow && !m_rows.empty() ? m_rows.front() : -1;
  }
  // Indexes into the engine's call table, not phone numbers; Rows() translates them.
  std::vector<int> m_rows;
};

class ButtonsFrame : public CMainFrame {
 protected:
  // Only these two panes are replaced. The buttons and incoming panes must stay the real ones,
  // because SetUp casts them to their view classes and the tests drive them.
  std::unique_ptr<CConsolePane> NewPane(ConsoleView kind) override {
    if (kind == ConsoleView::Active || kind == ConsoleView::Held)
      return std::make_unique<CallRowsPane>(kind);
    return CMainFrame::NewPane(kind);
  }
};

class ButtonsEndToEnd : public ::testing::Test {
 protected:
  // The order matters: the registry values must be there before the console builds its views, and
  // the chain must run before the console connects to it.
  void SetUp() override {
    console_test::PrepareConsoleRoot("200");
    // A fatal assertion inside the helper returns only from the helper, so its failure has to be
    // checked here before going on.
    if (HasFatalFailure()) return;
    const std::string toolbar = std::string(ORLEN_DESK_KEY) + "\\ToolBar";
    for (const char* value : {"Answer", "Release", "Hold", "Retrieve", "Transfer", "Park Orbit"})
      ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, toolbar, value, 1));
    ASSERT_TRUE(m_chain.Start(kDevices));
    ASSERT_TRUE(m_console->Start());
    m_tapi = m_console->Document()->GetTapiLine();
    // Start returning does not yet mean that calls can be handled; clicks wait until the engine
    // reports call processing.
    ASSERT_TRUE(ui_test::PumpUntil([&] { return m_tapi->m_bCallProcessing != 0; }));
    m_buttons = dynamic_cast<CViewButtons*>(m_console->Frame()->GetPane(ConsoleView::Buttons));
    m_incoming = dynamic_cast<CViewIncoming*>(m_console->Frame()->GetPane(ConsoleView::Incoming));
    ASSERT_NE(m_buttons, nullptr);
    ASSERT_NE(m_incoming, nullptr);
  }
  // GoogleTest runs this even after a fatal failure in SetUp. The console goes first, while the
  // chain it talks to is still up; then the chain must stop with 0.
  void TearDown() override {
    m_console.reset();
    EXPECT_EQ(m_chain.Stop(), 0);
  }

  // An empty reply means the exchange took the command; any other text becomes the failure
  // message. The assertion ends this helper only, not the calling test.
  void Exchange(const std::string& command) {
    ASSERT_EQ(m_chain.Exchange().Command(command), "") << command;
  }
  // Qt ignores click() on a disabled button, so the enabled check turns a click without effect
  // into a failure at once rather than a later timeout.
  void Click(UINT id) {
    CPictureButton* button = m_buttons->GetButton(id);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << id;
    button->click();
  }
  // The operator types into the destination field.
  void Type(const std::string& text) {
    // Takes digits only, since the key code is computed from the character: '7' gives Qt::Key_0 +
    // 7. Each press is delivered synchronously, so the field can be read right after the call.
    QLineEdit* edit = m_buttons->GetDestinationEdit();
    for (char c : text) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (c - '0'), Qt::NoModifier, QString(QChar(c)));
      QApplication::sendEvent(edit, &press);
    }
  }
  // The operator's calls as "number STATE", in call-table order.
  Texts Calls() const {
    Texts calls;
    // Entries whose hCall is 0 or 1 are left out, so the index in the returned list can differ
    // from the index in m_Calls.
    for (const CALLENTRY& entry : m_tapi->m_Calls)
      if (entry.hCall > 1) calls.push_back(entry.strNumber + " " + StateName(entry.dwState));
    return calls;
  }
  // Compares the whole list, so an extra call, a missing one or another order keeps it waiting
  // until the time runs out. An empty list waits for the operator to have no calls.
  bool CallsBecome(const Texts& calls) {
    return ui_test::PumpUntil([&] { return Calls() == calls; });
  }
  // An unknown number gives a text that matches no state name, so the index is checked before it
  // is used and the caller's expectation simply fails.
  std::string Lamp(const std::string& number) const {
    const int line = m_tapi->FindLineByTel(number);
    if (!m_tapi->IsValidLine(line)) return "no line " + number;
    return StateName(m_tapi->m_pLines[static_cast<std::size_t>(line)].dwLampState);
  }
  bool LampBecomes(const std::string& number, const std::string& state) {
    return ui_test::PumpUntil([&] { return Lamp(number) == state; });
  }
  // The calls listed in the active or held view, by number.
  Texts Rows(ConsoleView kind) const {
    // A pane that is not a CallRowsPane gives an empty list.
    Texts rows;
    if (auto* pane = dynamic_cast<CallRowsPane*>(m_console->Frame()->GetPane(kind)))
      for (int index : pane->m_rows)
        rows.push_back(m_tapi->m_Calls[static_cast<std::size_t>(index)].strNumber);
    return rows;
  }
  // Waits for exactly one row, so the incoming list must be empty beforehand; a second offer on
  // top of a waiting one would not satisfy it.
  void Offer(const std::string& from) {
    Exchange("call " + from + " 200");
    ASSERT_TRUE(ui_test::PumpUntil([&] { return m_incoming->GetList().GetItemCount() == 1; }));
  }

  // Declared before m_console and therefore destroyed after it, the same order as in TearDown.
  testing_support::KestrelChain m_chain;
  std::unique_ptr<console_test::ConsoleProgram> m_console =
      std::make_unique<console_test::ConsoleProgram>(
          [] { return std::make_unique<ButtonsFrame>(); });
  // This pointer and the two below are borrowed from the running console and dangle once TearDown
  // resets it.
  CTAPILine* m_tapi = nullptr;
  CViewButtons* m_buttons = nullptr;
  CViewIncoming* m_incoming = nullptr;
};

// One call is carried through all the stages, so each wait also sets up the next click: Hold needs
// the connected call, Retrieve the held one.
TEST_F(ButtonsEndToEnd, AnswerHoldRetrieveTransferAndDrop) {
  Offer("700");
  Click(IDC_BTN_ANS);
  ASSERT_TRUE(CallsBecome({"700 CONNECTED"}));
  EXPECT_EQ(m_incoming->GetList().GetItemCount(), 0) << "the answered call leaves the list";
  EXPECT_EQ(Rows(ConsoleView::Active), Texts{"700"});
  EXPECT_TRUE(LampBecomes("700", "CONNECTED"));

  Click(IDC_BTN_HOLD);
  ASSERT_TRUE(CallsBecome({"700 ONHOLD"}));
  EXPECT_EQ(Rows(ConsoleView::Held), Texts{"700"});
  EXPECT_EQ(Rows(ConsoleView::Active), Texts{});
  EXPECT_TRUE(LampBecomes("200", "ONHOLD")) << "the operator's line holds it";
  Click(IDC_BTN_RETRIEVE);
  ASSERT_TRUE(CallsBecome({"700 CONNECTED"}));
  EXPECT_EQ(Rows(ConsoleView::Held), Texts{});
  EXPECT_EQ(Rows(ConsoleView::Active), Texts{"700"});

  // A consultation transfer to the station typed in, completed with Return once it answered.
  Type("201");
  EXPECT_EQ(m_buttons->GetDestination(), "201");
  EXPECT_EQ(m_buttons->GetSelectedLamp(), m_tapi->FindLineByTel("201")) << "the typed station";
  Click(IDC_BTN_XFER);
  // The consultation call is a second entry after the held one. Both must be there before the
  // exchange is told to answer 201.
  ASSERT_TRUE(CallsBecome({"700 ONHOLDPENDTRANSFER", "201 RINGBACK"}));
  EXPECT_EQ(m_buttons->GetDestination(), "") << "the field is emptied";
  EXPECT_TRUE(LampBecomes("201", "OFFERING"));
  Exchange("answer 201");
  // The answer travels back through the whole chain, so the Return key below must wait until the
  // view has switched; only then does it stand for completing the transfer.
  ASSERT_TRUE(ui_test::PumpUntil([&] { return m_buttons->Commands().IsToggle(); }))
      << "the Transfer button became Toggle";
  EXPECT_EQ(m_buttons->GetButton(IDC_BTN_XFER)->GetCaption(), "Toggle");
  // Posted rather than sent: the key is handled while the next wait pumps messages.
  m_buttons->PostMessage(WMUSER_KEY_INPUT, KTR_KEY_RETURN, 0);
  // Completing removes both calls from the operator's table, while the lamps of 201 and 700 show
  // them still connected to each other.
  ASSERT_TRUE(CallsBecome({}));
  EXPECT_EQ(Rows(ConsoleView::Active), Texts{});
  EXPECT_TRUE(LampBecomes("201", "CONNECTED"));
  EXPECT_TRUE(LampBecomes("700", "CONNECTED")) << "the caller now talks to 201";
  Exchange("hangup 201");
  // The hangup must have reached the console before the next call is offered, so that the later
  // lamp checks start from a settled state.
  ASSERT_TRUE(LampBecomes("700", "IDLE"));

  // The next caller is released with the Release button.
  Offer("701");
  Click(IDC_BTN_ANS);
  ASSERT_TRUE(CallsBecome({"701 CONNECTED"}));
  Click(IDC_BTN_RELEASE);
  ASSERT_TRUE(CallsBecome({}));
  EXPECT_TRUE(LampBecomes("701", "IDLE"));
  EXPECT_TRUE(LampBecomes("200", "IDLE"));
}

// Covers a refused orbit first and then an accepted one on the same connected call.
TEST_F(ButtonsEndToEnd, ACallIsParkedToTheOrbitTyped) {
  Offer("700");
  Click(IDC_BTN_ANS);
  ASSERT_TRUE(CallsBecome({"700 CONNECTED"}));
  // Kept now because the parked call is looked up by this index later, when it is no longer
  // connected.
  const int index = m_tapi->CurrentFlag;
  // A negative index would turn into a huge one in the cast to size_t below.
  ASSERT_GE(index, 0);

  Type("10");
  Click(IDC_BTN_PARK_ORBIT);
  EXPECT_EQ(m_buttons->GetDestination(), "10") << "no orbit 10: refused";
  // A refusal leaves the text in the field; without this the next digit would be appended and make
  // 107.
  m_buttons->SetDestination("");
  Type("7");
  Click(IDC_BTN_PARK_ORBIT);
  // The parked call stays in the operator's table as a held call instead of leaving it.
  ASSERT_TRUE(CallsBecome({"700 ONHOLD"}));
  EXPECT_EQ(Rows(ConsoleView::Held), Texts{"700"});
  // The orbit is stored as an offset from a base value, so orbit 7 is the base plus 7.
  EXPECT_EQ(m_tapi->m_Calls[static_cast<std::size_t>(index)].dwHoldTarget,
            KTR_ORBIT_HOLD_TARGET + 7);
  EXPECT_EQ(m_buttons->GetDestination(), "");

  // The three-digit form 007 names the same orbit that was typed as 7. A result of 0 only means
  // the request was accepted; the connected state is awaited separately.
  EXPECT_EQ(m_tapi->UnparkOrbit("007"), 0);
  ASSERT_TRUE(CallsBecome({"700 CONNECTED"}));
  Click(IDC_BTN_RELEASE);
  ASSERT_TRUE(CallsBecome({}));
}

}  // namespace
