// An operator's commands on Console as its program builds it, against the test exchange's demo
// office: what each command shows when it cannot do what was asked, and the keys that work from
// every pane.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "testing/console_fixture.h"
#include "testing/kestrel_chain.h"
#include "ui/strings.h"
#include "win/protect.h"
#include "windows/blf/view_blf.h"
#include "windows/find/view_find.h"
#include "windows/frame/frame_commands.h"
#include "windows/groups/view_groups.h"
#include "windows/incoming/view_incoming.h"
#include "windows/infoboard/view_infoboard.h"

namespace {

// Gives each test a Console that has finished its start against the demo exchange. Tests act as
// the operator through keys, posted commands and menu items, and read the outcome from the panes,
// the document and the boxes and dialogs that m_console records.
class OperatorShift : public ::testing::Test {
 protected:
  void SetUp() override {
    console_test::PrepareConsoleRootWithPasscode("200");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(m_chain.StartDemo(console_test::kPasscode));
    m_console = std::make_unique<console_test::ConsoleProgram>();
    ASSERT_TRUE(m_console->Start());
    // On line once the start has given the incoming calls the focus.
    QWidget* incoming = Pane(ConsoleView::Incoming)->GetWidget();
    // isAncestorOf does not count the widget itself, so the focus must be on a child of the pane.
    // Keys sent earlier could be lost when the start moves the focus.
    ASSERT_TRUE(ui_test::PumpUntil(
        [&] {
          QWidget* focus = Frame().GetWidget()->focusWidget();
          return focus && incoming->isAncestorOf(focus);
        },
        30000));
    // Boxes raised during the start are dropped, so that a test sees only those its own actions
    // cause.
    m_console->boxes.clear();
  }
  void TearDown() override {
    // Console is destroyed while the exchange is still there to answer it.
    m_console.reset();
    m_chain.Stop();
  }

  CMainFrame& Frame() { return *m_console->Frame(); }
  CWnd* Pane(ConsoleView kind) { return Frame().GetPane(kind); }
  template <class View>
  View& PaneAs(ConsoleView kind) {
    // The kind must belong to a pane of class View, because the cast result is dereferenced at
    // once.
    return *dynamic_cast<View*>(Pane(kind));
  }
  // The main menu's item of a command, as the operator sees it when the menu opens.
  QAction* MenuItem(UINT id) {
    // Refreshes the items' enabled and checked states first. A test therefore asks for the item
    // again after each change instead of keeping an earlier answer.
    Frame().OnInitMenu();
    auto* window = dynamic_cast<QMainWindow*>(Frame().GetWidget());
    // Looks only at the items directly in each top-level menu, not in submenus.
    for (QAction* popup : window->menuBar()->actions())
      for (QAction* action : popup->menu()->actions())
        if (action->data().toUInt() == id) return action;
    // Records the failure without ending the test. The static stand-by action lets callers use the
    // result without a null check.
    ADD_FAILURE() << "no menu item " << id;
    static QAction none;
    return &none;
  }
  static void Settle(int ms = 300) {
    // The condition is never true, so this pumps events for the whole time. It suits changes that
    // have no single state to wait for.
    ui_test::PumpUntil([] { return false; }, ms);
  }

  testing_support::KestrelChain m_chain;
  std::unique_ptr<console_test::ConsoleProgram> m_console;
};

TEST_F(OperatorShift, FindWithoutAMatchSaysSoAndStartsAgain) {
  auto& find = PaneAs<CViewFind>(ConsoleView::Find);
  const auto& blf = PaneAs<CViewBLF>(ConsoleView::BLF);
  const int lamps = blf.GetLamps().RowCount();
  // With no lamps at the outset, the later check that the full count has come back would prove
  // nothing.
  ASSERT_GT(lamps, 0);
  QLineEdit* edit = find.GetEdit();
  edit->setFocus();
  QTest::keyClicks(edit, "Zyx");
  Settle();
  QTest::keyClick(edit, Qt::Key_Return);
  ASSERT_TRUE(ui_test::PumpUntil([&] { return !m_console->boxes.empty(); }, 3000));
  // The text was typed as "Zyx" but the box shows it in lower case.
  EXPECT_EQ(m_console->boxes, std::vector<std::string>{"\"zyx\" not found!"});
  EXPECT_TRUE(ui_test::PumpUntil(
      [&] { return edit->text().isEmpty() && blf.GetLamps().RowCount() == lamps; }, 3000))
      << edit->text().toStdString() << ", " << blf.GetLamps().RowCount() << " lamps of " << lamps;
  EXPECT_EQ(find.GetRadio(), IDC_RADIO_NAME);

  // A text that is there finds its lamp without a word.
  QTest::keyClicks(edit, "20");
  QTest::keyClick(edit, Qt::Key_Return);
  Settle();
  // The one box is still the one from the failed search, so this search added none.
  EXPECT_TRUE(m_console->boxes.size() == 1);
}

TEST_F(OperatorShift, TheMenusFollowTheCallsAndTheSession) {
  EXPECT_FALSE(MenuItem(ID_CALL_ANSWER)->isEnabled()) << "no call to answer";
  EXPECT_FALSE(MenuItem(ID_CALL_UNHOLD)->isEnabled());
  EXPECT_FALSE(MenuItem(ID_CALL_DROP)->isEnabled());
  EXPECT_TRUE(MenuItem(ID_CALL_DIAL)->isEnabled());
  QAction* messages = MenuItem(ID_TOOLS_ENABLE_MESSAGE);
  EXPECT_TRUE(messages->isCheckable());
  EXPECT_EQ(messages->isChecked(), m_console->Document()->IsMessageEnabled() != 0);
  // Flips the setting whichever way it stood, so the test does not depend on its initial value.
  m_console->Document()->SetMessageEnabled(m_console->Document()->IsMessageEnabled() ? 0 : 1);
  EXPECT_EQ(MenuItem(ID_TOOLS_ENABLE_MESSAGE)->isChecked(),
            m_console->Document()->IsMessageEnabled() != 0);

  auto& incoming = PaneAs<CViewIncoming>(ConsoleView::Incoming);
  ASSERT_EQ(m_chain.Exchange().Command("call 700 200 caller=01632960123 name=Ann"), "");
  ASSERT_TRUE(ui_test::PumpUntil([&] { return incoming.GetList().GetItemCount() == 1; }, 5000));
  // The command is only posted, so the frame handles it while Settle pumps. The menu is read after
  // that.
  Frame().PostMessage(WM_COMMAND, ID_VIEW_F2, 0);
  Settle();
  EXPECT_TRUE(MenuItem(ID_CALL_ANSWER)->isEnabled()) << "a call waits in the incoming list";
  EXPECT_TRUE(MenuItem(ID_CALL_REDIRECT)->isEnabled());
  EXPECT_FALSE(MenuItem(ID_CALL_UNHOLD)->isEnabled()) << "nothing is held";
  // The caller hangs up before anyone answers, so the list empties and Answer must be disabled
  // again.
  ASSERT_EQ(m_chain.Exchange().Command("hangup 700"), "");
  ASSERT_TRUE(ui_test::PumpUntil([&] { return incoming.GetList().GetItemCount() == 0; }, 5000));
  EXPECT_FALSE(MenuItem(ID_CALL_ANSWER)->isEnabled());
}

TEST_F(OperatorShift, NewGroupMakesAUserGroupTheGroupsListShows) {
  CCastrelDocument& document = *m_console->Document();
  const int before = document.m_BLFGroups.GetGroupCount();
  // The operator names the group in the New Group dialog and presses OK.
  ui::SetModalDialogHandler([&](CDialog& dialog) -> INT_PTR {
    // This handler takes over all modal dialogs, so it records their ids itself for the check
    // below.
    m_console->dialogs.push_back(dialog.GetTemplateId());
    // Any other dialog is cancelled, so that it cannot pass for the New Group dialog.
    if (dialog.GetTemplateId() != IDD_GROUP_NEW) return IDCANCEL;
    // The dialog is not really operated: the name goes straight into the document's groups, and
    // IDOK tells the command to carry on.
    document.m_BLFGroups.SetNewGroupName("Front Desk");
    return IDOK;
  });
  // Posted rather than sent, so the command runs from the GUI loop while PumpUntil waits for the
  // list.
  Frame().PostMessage(WM_COMMAND, ID_GROUP_NEW, 0);
  QListWidget* list = PaneAs<CViewGroups>(ConsoleView::Groups).GetList();
  const auto listed = [&] {
    return !list->findItems(QStringLiteral("Front Desk"), Qt::MatchExactly).isEmpty();
  };
  ASSERT_TRUE(ui_test::PumpUntil(listed, 3000));
  EXPECT_EQ(m_console->dialogs.back(), IDD_GROUP_NEW);
  EXPECT_EQ(document.m_BLFGroups.GetGroupCount(), before + 1);
  EXPECT_TRUE(document.m_BLFGroups.IsBLFGroup("Front Desk"));
  std::string current;
  document.m_BLFGroups.GetLastSelectedGroup(&current);
  EXPECT_EQ(current, "Front Desk") << "the new group is the current one";
  EXPECT_TRUE(m_console->boxes.empty());
}

TEST_F(OperatorShift, ShiftAltSShowsItsPageFromEveryPane) {
  auto& board = PaneAs<CInfoBoardView>(ConsoleView::InfoBoard);
  const std::string page = InfoPageAddress(365);
  for (const ConsoleView kind : {ConsoleView::Incoming, ConsoleView::Active, ConsoleView::Held,
                                 ConsoleView::BLF, ConsoleView::Groups, ConsoleView::Queue,
                                 ConsoleView::Find, ConsoleView::Buttons, ConsoleView::InfoBoard}) {
    // Without this the page left by the previous pane would satisfy the wait below, and a key that
    // did nothing would pass.
    board.OnClearInfoView();
    QWidget* pane = Pane(kind)->GetWidget();
    // The widget that takes the keys there: the find field in the find bar.
    QWidget* target = kind == ConsoleView::Find ? PaneAs<CViewFind>(kind).GetEdit() : pane;
    target->setFocus();
    // setFocus may hand the focus to another widget, or the application may have no focus widget
    // at all. The key goes to the real one if it exists, otherwise to the target.
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : target;
    const QString before =
        kind == ConsoleView::Find ? PaneAs<CViewFind>(kind).GetEdit()->text() : QString();
    QTest::keyClick(focus, Qt::Key_S, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_TRUE(ui_test::PumpUntil([&] { return board.GetAddress() == page; }, 2000))
        << "pane " << static_cast<int>(kind) << ": " << board.GetAddress();
    if (kind == ConsoleView::Find) {
      // The shortcut must be consumed before the edit field can take the S as text.
      EXPECT_EQ(PaneAs<CViewFind>(kind).GetEdit()->text(), before) << "nothing typed";
    }
  }
}

}  // namespace
