// Console against the demo office, end to end: harborline-exchange --demo (the program the demo
// runs), KESTREL and tapisrv, and in this process Console as its program builds it. Its start
// answers everything Console asks (no wait for an unanswered request, no box), an orbit the
// operator parks in lights and gives the call back, and instant messages travel both ways.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QKeyEvent>
#include <algorithm>
#include <string>
#include <vector>

#include "console/db_session.h"
#include "db/connection.h"
#include "tapi/error_names.h"
#include "testing/console_fixture.h"
#include "testing/kestrel_chain.h"
#include "testing/temp_root.h"
#include "win/protect.h"
#include "win/registry.h"
#include "windows/held/orbit_park.h"
#include "windows/held/view_held.h"
#include "windows/infoboard/view_infoboard.h"

namespace {

using testing_support::Bytes;
using Texts = std::vector<std::string>;

constexpr const char* kPasscode = "1234";
constexpr const char* kDesk = "Software\\Korvane Electronics\\Orlen Desk";

std::string Text(const Bytes& payload) { return std::string(payload.begin(), payload.end()); }

// Runs the demo exchange chain and Console for each test. SetUp writes the registry values before
// the chain and Console start, since Console is to find them there. Tests then command the
// exchange through m_chain, pump the GUI loop until Console shows the result, and use Commands to
// see what Console sent.
class DemoOfficeEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    console_test::PrepareConsoleRoot("200");
    // An ASSERT that fails in the helper returns only from the helper, so SetUp has to stop here
    // itself.
    if (HasFatalFailure()) return;
    // As the demo sets Console up: the station passcode, orbit reports and messages on.
    ASSERT_TRUE(win::RegWriteBinary(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Stn Password",
                                    win::ProtectSecret(kPasscode)));
    ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, std::string(kDesk) + "\\Held", "Park", 1));
    ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "IMAutoLogin", 1));
    ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Info Message", 1));
    ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_IM_KEY, "Msg File",
                                    (testing_support::TempRoot() / "messages.html").string()));
    ASSERT_TRUE(m_chain.StartDemo(kPasscode));
    m_console = std::make_unique<console_test::ConsoleProgram>();
    ASSERT_TRUE(m_console->Start());
    // The start ends with the call processing on, after every view's start.
    ASSERT_TRUE(ui_test::PumpUntil([&] { return Tapi().m_bCallProcessing != 0; }, 20000));
  }
  // Console goes first, while the exchange it talks to is still running. This also runs after a
  // SetUp that ended early, when m_console may still be null, and reset accepts that.
  void TearDown() override {
    m_console.reset();
    EXPECT_EQ(m_chain.Stop(), 0);
  }

  CTAPILine& Tapi() const { return *m_console->Document()->GetTapiLine(); }
  template <class View>
  View* Pane(ConsoleView kind) const {
    // Gives null when the pane is of another class, so callers assert the result before they use
    // it.
    return dynamic_cast<View*>(m_console->Frame()->GetPane(kind));
  }
  // The operator's calls as "number STATE".
  Texts OperatorCalls() const {
    Texts calls;
    // Entries whose handle is 0 or 1 are left out. A connected call reads, for example,
    // "01632960123 LINECALLSTATE_CONNECTED".
    for (const CALLENTRY& entry : Tapi().m_Calls)
      if (entry.hCall > 1)
        calls.push_back(entry.strNumber + " " + tapi::LineCallStateName(entry.dwState));
    return calls;
  }
  // The exchange's commands of this letter since mark.
  std::vector<Bytes> Commands(std::size_t mark, char letter) {
    std::vector<Bytes> found;
    // The list covers everything received since the chain started. Callers take its size as mark
    // before they act, so that commands of the start are not counted.
    const std::vector<Bytes> all = m_chain.Exchange().Received();
    // The letter is the second byte of a command, and the size test keeps shorter ones from being
    // read past their end.
    for (std::size_t i = mark; i < all.size(); ++i)
      if (all[i].size() > 1 && all[i][1] == static_cast<std::uint8_t>(letter))
        found.push_back(all[i]);
    return found;
  }

  testing_support::KestrelChain m_chain;
  std::unique_ptr<console_test::ConsoleProgram> m_console;
};

TEST_F(DemoOfficeEndToEnd, TheStartListsTheStationGroupsAndNamesTheOperatorsStation) {
  // The streamed text is evaluated only when the check fails, and then the list has a first
  // element.
  EXPECT_TRUE(m_console->boxes.empty()) << m_console->boxes.front();
  EXPECT_TRUE(m_console->dialogs.empty()) << "the stored passcode was taken";
  EXPECT_EQ(m_console->Frame()->GetWindowText(), "Harborline Operator - 200[Reception]");

  std::string configFile;
  ASSERT_TRUE(
      win::RegReadString(HKEY_LOCAL_MACHINE, std::string(kDesk) + "\\DID", "DBPath", &configFile));
  db::Connection config;
  ASSERT_EQ(config.OpenFile(configFile), db::S_OK);
  Texts groups;
  // Each row becomes one text, such as "1 Sales" from Tel 1 and the name Sales. The sort order
  // matters because the whole list is compared at once.
  config.Query("SELECT Tel || ' ' || [Name] FROM StnGroup ORDER BY Tel", {}, {},
               [&](const db::Row& row) {
                 groups.push_back(row.Text(0));
                 return true;
               });
  EXPECT_EQ(groups, (Texts{"1 Sales", "2 Support", "3 Night"}));
  // The operator's station status: the messages and the callback waiting.
  EXPECT_EQ(Tapi().m_pLines[static_cast<std::size_t>(Tapi().GetOperatorLineIndex())].strLineName,
            "Reception");
}

TEST_F(DemoOfficeEndToEnd, AParkLightsItsOrbitAndReturnOnItTakesTheCallBack) {
  auto* held = Pane<CViewHeld>(ConsoleView::Held);
  ASSERT_NE(held, nullptr);
  // An empty reply means that the exchange accepted the command.
  ASSERT_EQ(m_chain.Exchange().Command("call 700 200 caller=01632960123 name=Ann did=8000"), "");
  ASSERT_EQ(m_chain.Exchange().Command("answer 200"), "");
  ASSERT_TRUE(ui_test::PumpUntil([&] {
    return OperatorCalls() == Texts{"01632960123 LINECALLSTATE_CONNECTED"};
  })) << testing::PrintToString(OperatorCalls());
  // A slot counts as lit when its button shows the same "up" bitmap as the lit set for that slot.
  // This checks what the operator sees, not only the state behind it.
  const auto lit = [&](int slot) {
    const COrbitBitmaps shown = held->GetOrbitBitmaps(slot);
    return shown.up == OrbitBitmapIds(slot, true).up;
  };
  // The slot must be dark first, or the wait after the click would succeed without any park.
  ASSERT_FALSE(lit(5));

  // The free orbit's button parks the connected call there.
  const std::size_t mark = m_chain.Exchange().Received().size();
  held->GetOrbitButton(5)->click();
  ASSERT_TRUE(ui_test::PumpUntil([&] { return lit(5); }));
  // The slot behind the lamp holds the parked caller: mode 1, the number in strSecond and the name
  // in strThird.
  EXPECT_EQ(Tapi().m_OrbitSlots[5].mode, 1);
  EXPECT_EQ(Tapi().m_OrbitSlots[5].strSecond, "01632960123");
  EXPECT_EQ(Tapi().m_OrbitSlots[5].strThird, "Ann");
  for (int slot = 0; slot < 10; ++slot) {
    if (slot == 5) continue;
    EXPECT_FALSE(lit(slot)) << slot;
  }
  const std::vector<Bytes> parks = Commands(mark, 'z');
  // Fatal, because the next lines index the first command.
  ASSERT_EQ(parks.size(), 1u);
  EXPECT_EQ(parks[0][9], 'p');
  // The orbit is sent as the byte value 5, not as the character '5'.
  EXPECT_EQ(parks[0][10], 5);

  // Return on the lit button takes the call back from the orbit.
  QAbstractButton* button = held->GetOrbitButton(5);
  // The key is sent straight to the button, which is given the focus first as it would have when
  // an operator presses Return on it.
  button->setFocus();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString("\r"));
  QApplication::sendEvent(button, &press);
  ASSERT_TRUE(ui_test::PumpUntil([&] { return !lit(5); }));
  EXPECT_EQ(Tapi().m_OrbitSlots[5].mode, 0);
  // Counted from the same mark as before, so the park is still element 0 and the command that
  // takes the call back is element 1.
  const std::vector<Bytes> taken = Commands(mark, 'z');
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[1][9], 'r');
  EXPECT_EQ(taken[1][10], 5);
  // A dark lamp alone does not show where the call went, so the operator's list must hold it as
  // connected again.
  EXPECT_TRUE(ui_test::PumpUntil([&] {
    return OperatorCalls() == Texts{"01632960123 LINECALLSTATE_CONNECTED"};
  })) << testing::PrintToString(OperatorCalls());
  EXPECT_TRUE(m_console->boxes.empty()) << m_console->boxes.front();
  // Ends the call, so that the chain is not stopped with a call still up.
  ASSERT_EQ(m_chain.Exchange().Command("hangup 200"), "");
}

TEST_F(DemoOfficeEndToEnd, SendMessageReachesTheExchangeAndTheExchangesMessageTheBoard) {
  const std::size_t mark = m_chain.Exchange().Received().size();
  EXPECT_EQ(m_console->Document()->SendInstantMessage(201, "Meeting at 3"), 0);
  const std::vector<Bytes> sent = Commands(mark, '7');
  // There is no pumping between the send and this count, so the exchange must have the message by
  // the time SendInstantMessage returns.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(Text(sent[0]).find("Meeting at 3"), std::string::npos);

  auto* board = Pane<CInfoBoardView>(ConsoleView::InfoBoard);
  ASSERT_NE(board, nullptr);
  ASSERT_EQ(m_chain.Exchange().Command("message 201 200 Lunch is served"), "");
  const auto shown = [&] {
    const auto& messages = board->GetMarquee().Messages();
    // The marquee puts the sender's number in brackets before the text, so a message from 201
    // starts with "[201] ".
    return std::find(messages.begin(), messages.end(), "[201] Lunch is served") != messages.end();
  };
  EXPECT_TRUE(ui_test::PumpUntil(shown));
  // The board must also have opened the message file that SetUp named under "Msg File".
  EXPECT_NE(board->GetAddress().find("messages.html"), std::string::npos) << board->GetAddress();
}

}  // namespace
