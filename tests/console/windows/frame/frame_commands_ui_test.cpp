/*
 * Runs a whole Console whose panes and document record what reaches them. Commands enter as
 * messages, menu actions, shortcuts or double clicks, the event loop gets time to run, and the
 * tests then read the panes' messages, the engine's record and the questions asked. Programs are
 * small scripts that leave a marker file, so a start is proved by waiting for that file. Registry
 * values that Console loads at its start have to be written before Start, and each test removes
 * its own so that the next begins without them.
 */
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QShortcut>
#include <QStatusBar>

#include "commands_fixture.h"
#include "console/messages.h"
#include "ui/strings.h"

namespace {

using namespace std::chrono_literals;
using frame_test::CommandButtons;
using frame_test::CommandConsole;
using frame_test::CommandPane;
using frame_test::InstallFolder;
using frame_test::Message;
using frame_test::PaneOf;
using frame_test::RecordingBLF;

constexpr const char* kFlexKeyKey = "Software\\Korvane Electronics\\Orlen Desk\\FlexKey";

// Looks for the message anywhere in the list and ignores what else is there. Where order or the
// absence of other messages matters, the tests compare the whole list.
bool Got(const std::vector<Message>& got, const Message& message) {
  return std::find(got.begin(), got.end(), message) != got.end();
}

// Reads the first menu of the bar from the live window, with "-" for a separator, so the result
// shows what the operator would see.
std::vector<std::string> FileMenuLabels(CMainFrame& frame) {
  auto* window = dynamic_cast<QMainWindow*>(frame.GetWidget());
  std::vector<std::string> labels;
  for (QAction* action : window->menuBar()->actions().at(0)->menu()->actions())
    labels.push_back(action->isSeparator() ? "-" : action->text().toStdString());
  return labels;
}

TEST(FrameCommandsUi, AToolStartedFromTheMenuRunsFromTheInstallFolder) {
  // Declared before the console, so the folder's registry entry exists when Console starts and is
  // removed only after Console is gone.
  InstallFolder install;
  install.AddProgram("rostrum");
  CommandConsole console;
  ASSERT_TRUE(console.Start());
  console.Command(ID_TOOLS_ROSTRUM);
  // The script reports its folder through pwd, which may have links resolved, so the expected path
  // is made canonical before the two are compared.
  EXPECT_EQ(install.RanIn("rostrum", 5s), std::filesystem::canonical(install.folder).string());
  EXPECT_TRUE(console.m_asked.empty()) << "started: no message";

  // A tool or document that is not there: the command's own message.
  console.Command(ID_TOOLS_GRISTMILL);
  console.Command(ID_HELP_USERS_GUIDE);
  // The size is asserted first because the next lines index into the list.
  ASSERT_EQ(console.m_asked.size(), 2u);
  EXPECT_EQ(console.m_asked[0], ui::LoadString(10159));
  EXPECT_EQ(console.m_asked[1], ui::LoadString(10161));
  EXPECT_FALSE(console.Closed());
}

TEST(FrameCommandsUi, WithoutAnInstallFolderAToolShowsItsMessage) {
  // No InstallFolder is made here. The one in the test above deletes its registry key when it
  // ends, so no path is set.
  CommandConsole console;
  ASSERT_TRUE(console.Start());
  console.Command(ID_TOOLS_WRENFIELD);
  EXPECT_EQ(console.m_asked, std::vector<std::string>{ui::LoadString(10170)});
}

TEST(FrameCommandsUi, RestartStartsRelaunchOnlyOnceTheCloseIsAgreed) {
  InstallFolder install;
  install.AddProgram("relaunch");
  CommandConsole console;
  ASSERT_TRUE(console.Start());

  // The answers are used in order, one for each question Console asks. No to the first question
  // ends the restart, so the close question is never reached.
  console.m_answers = {IDNO};
  console.Command(ID_FILE_RESTART);
  EXPECT_EQ(console.m_asked, std::vector<std::string>{ui::LoadString(IDS_RESTART_CONFIRM)});

  // Yes, then Cancel in the close question: Console keeps running and nothing starts.
  console.m_answers = {IDYES, IDCANCEL};
  console.Command(ID_FILE_RESTART);
  console.Settle();
  EXPECT_FALSE(console.Closed());
  // The engine must still be running after a cancelled close, not just the window.
  EXPECT_EQ(console.engine.m_nShutDowns, 0);
  // Showing that nothing started takes the full limit, hence 300 ms here against 5 s where a start
  // is expected and the wait ends early.
  EXPECT_TRUE(install.RanIn("relaunch", 300ms).empty());
  // A later close by itself starts nothing either.
  console.m_answers = {IDCANCEL};
  console.Frame()->PostMessage(WM_CLOSE, 0, 0);
  console.Settle();
  EXPECT_TRUE(install.RanIn("relaunch", 300ms).empty());

  console.m_answers = {IDYES, IDOK};
  console.Command(ID_FILE_RESTART);
  // The close finishes through the event loop, so the loop is pumped until the frame is closed
  // before the results are read.
  ui_test::PumpUntil([&] { return console.Closed(); }, 2000);
  EXPECT_TRUE(console.Closed());
  // Of all the restarts and closes in this test only the agreed one shuts the engine down, and it
  // does so once.
  EXPECT_EQ(console.engine.m_nShutDowns, 1);
  EXPECT_FALSE(install.RanIn("relaunch", 5s).empty());
}

TEST(FrameCommandsUi, StartHelperClosesAndStartsRejoinOrNothing) {
  InstallFolder install;
  install.AddProgram("rejoin");
  install.AddProgram("relaunch");
  {
    // The inner block destroys the first console before the second one is created.
    CommandConsole console;
    ASSERT_TRUE(console.Start());
    // One answer is enough: unlike Restart, this message leads straight to the close question.
    console.m_answers = {IDCANCEL};
    console.Frame()->PostMessage(WMUSER_START_HELPER, 1, 0);
    console.Settle();
    EXPECT_FALSE(console.Closed());
    EXPECT_TRUE(install.RanIn("rejoin", 300ms).empty()) << "cancelled: no second console";
    console.Frame()->PostMessage(WMUSER_START_HELPER, 1, 0);
    ui_test::PumpUntil([&] { return console.Closed(); }, 2000);
    EXPECT_FALSE(install.RanIn("rejoin", 5s).empty());
  }
  CommandConsole console;
  ASSERT_TRUE(console.Start());
  // With 2 in wParam Console closes and starts nothing, where 1 stood for rejoin.
  console.Frame()->PostMessage(WMUSER_START_HELPER, 2, 0);
  ui_test::PumpUntil([&] { return console.Closed(); }, 2000);
  EXPECT_TRUE(console.Closed());
  // Only relaunch is checked for. The marker of the rejoin run above is still in the folder, so a
  // look for that one would find the earlier run.
  EXPECT_TRUE(install.RanIn("relaunch", 300ms).empty());
}

TEST(FrameCommandsUi, RepeatedMenuInitialisationKeepsRestartAndExit) {
  CommandConsole console;
  ASSERT_TRUE(console.Start());
  CMainFrame& frame = *console.Frame();
  const std::vector<std::string> whole = {"Log In", "Log Out", "-", "&Restart", "E&xit"};
  EXPECT_EQ(FileMenuLabels(frame), whole);
  // Written after Start and still effective, because the value is read when the menu is
  // initialised.
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "MRA", 0));
  // The menu is initialised each time it opens, so a second and third pass must leave the two
  // remaining entries alone.
  for (int time = 0; time < 3; ++time) {
    frame.OnInitMenu();
    EXPECT_EQ(FileMenuLabels(frame), (std::vector<std::string>{"&Restart", "E&xit"}));
  }
  // MRA set later: Log In and Log Out come back only with the next start.
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "MRA", 1));
  frame.OnInitMenu();
  EXPECT_EQ(FileMenuLabels(frame).size(), 2u);
  win::RegDeleteTree(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY);
}

TEST(FrameCommandsUi, MenuCommandsReachTheirPaneOrTheEngine) {
  CommandConsole console;
  ASSERT_TRUE(console.Start());
  CMainFrame& frame = *console.Frame();
  // The menu's ids are translated for the buttons view: 32839 arrives as 501 and 32840 as 502. The
  // commands for the held pane and the info board below keep their own id.
  console.Command(32839);  // Answer
  console.Command(32840);  // Drop
  console.Command(ID_VIEW_REFRESH_HELD);
  console.Command(ID_VIEW_CLEAR_INFOBOARD);
  console.Command(ID_INFO_PAGE_365);
  console.Command(ID_FILE_LOGIN);
  console.Command(ID_CALL_DEALLOC_ALL);
  console.Command(ID_VIEW_BLF_TOOLTIP);
  const auto& buttons = PaneOf<CommandButtons>(frame, ConsoleView::Buttons).m_got;
  EXPECT_TRUE(Got(buttons, {WM_COMMAND, 501, 0}));
  EXPECT_TRUE(Got(buttons, {WM_COMMAND, 502, 0}));
  EXPECT_TRUE(Got(PaneOf<CommandPane>(frame, ConsoleView::Held).m_got,
                  {WM_COMMAND, ID_VIEW_REFRESH_HELD, 0}));
  const auto& board = PaneOf<CommandPane>(frame, ConsoleView::InfoBoard).m_got;
  EXPECT_TRUE(Got(board, {WM_COMMAND, ID_VIEW_CLEAR_INFOBOARD, 0}));
  // The page number travels in wParam of a message of its own, not as a command.
  EXPECT_TRUE(Got(board, {WMUSER_INFO_PAGE, 365, 0}));
  // Comparing the whole list also proves that none of the pane commands above went to the engine.
  EXPECT_EQ(console.record.engineCommands, (std::vector<UINT>{ID_FILE_LOGIN, ID_CALL_DEALLOC_ALL}));
  EXPECT_EQ(PaneOf<RecordingBLF>(frame, ConsoleView::BLF).m_nToggles, 1);

  // Options changed: the pane named re-reads its options; an unknown identity does nothing.
  frame.PostMessage(WMUSER_SETUP_OPTION, IDD_GROUPS, 0);
  frame.PostMessage(WMUSER_SETUP_OPTION, IDD_BUTTONS, 0);
  frame.PostMessage(WMUSER_SETUP_OPTION, 999, 0);
  console.Settle();
  EXPECT_TRUE(
      Got(PaneOf<CommandPane>(frame, ConsoleView::Groups).m_got, {WMUSER_OPTION_CHANGE, 0, 0}));
  EXPECT_TRUE(Got(buttons, {WMUSER_OPTION_CHANGE, 0, 0}));

  // Wrenfield's reload goes to the engine and its result back to the sender.
  EXPECT_EQ(frame.SendMessage(WMUSER_OUTGOING_RELOAD, 0, 0), 41);
}

TEST(FrameCommandsUi, FlexKeysRunTheCommandBoundToThem) {
  // These values are in place before Start because the frame loads its flex keys then and keeps
  // them, as the F8 step further down shows.
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, kFlexKeyKey, "F7", ID_VIEW_REFRESH_ACTIVE));
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, kFlexKeyKey, "F9", 32840));
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, kFlexKeyKey, "F10", ID_CALL_DEALLOC_ALL));
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, kFlexKeyKey, "F11", ID_FILE_RESTART));
  CommandConsole console;
  ASSERT_TRUE(console.Start());
  CMainFrame& frame = *console.Frame();
  auto& buttons = PaneOf<CommandButtons>(frame, ConsoleView::Buttons).m_got;
  // The reference is to the pane's live list, so clearing it drops what came in during the start
  // and later messages still appear in it.
  buttons.clear();
  console.Command(ID_FLEX_F7 + 1);  // F8: no value
  console.Command(ID_FLEX_F7 + 4);  // F11: not a flex-key command
  EXPECT_TRUE(buttons.empty());
  EXPECT_TRUE(console.m_asked.empty()) << "Restart is not run from a flex key";

  console.Command(ID_FLEX_F7 + 2);  // F9: Drop, whether or not its button is shown
  // The flex key goes through the same table as the menu, so the stored 32840 reaches the buttons
  // view as 502.
  EXPECT_EQ(buttons, (std::vector<Message>{{WM_COMMAND, 502, 0}}));
  console.Command(ID_FLEX_F7);
  EXPECT_TRUE(Got(PaneOf<CommandPane>(frame, ConsoleView::Active).m_got,
                  {WM_COMMAND, ID_VIEW_REFRESH_ACTIVE, 0}));
  console.Command(ID_FLEX_F7 + 3);
  EXPECT_EQ(console.record.engineCommands, std::vector<UINT>{ID_CALL_DEALLOC_ALL});

  // The Function Key page saved F8: it works once the frame reloads the keys.
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, kFlexKeyKey, "F8", 32841));
  console.Command(ID_FLEX_F7 + 1);
  // Still the single message from F9: F8 is in the registry by now, but the frame works with the
  // keys it loaded at the start.
  EXPECT_EQ(buttons.size(), 1u);
  // With the identity of the Function Key page this message makes the frame load its flex keys
  // again. The next F8 then runs 32841, which arrives as 503.
  frame.PostMessage(WMUSER_SETUP_OPTION, IDD_OPTION_FUNCTION_KEY, 0);
  console.Settle();
  console.Command(ID_FLEX_F7 + 1);
  EXPECT_EQ(buttons.back(), (Message{WM_COMMAND, 503, 0}));
  win::RegDeleteTree(HKEY_LOCAL_MACHINE, kFlexKeyKey);
}

TEST(FrameCommandsUi, TheMenuBarAndTheAcceleratorsPostTheirCommands) {
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, kFlexKeyKey, "F9", 32840));
  CommandConsole console;
  ASSERT_TRUE(console.Start());
  CMainFrame& frame = *console.Frame();
  auto& buttons = PaneOf<CommandButtons>(frame, ConsoleView::Buttons).m_got;
  auto* window = dynamic_cast<QMainWindow*>(frame.GetWidget());
  // The Call menu is the second one in the bar, and the item is found by its label with the
  // underline mark.
  QMenu* call = window->menuBar()->actions().at(1)->menu();
  for (QAction* action : call->actions())
    if (action->text() == "&Answer") action->trigger();
  // Searches the window's shortcuts by key and returns null when the key is bound to nothing,
  // which the check for Ctrl+C relies on.
  const auto shortcutOf = [&](const QKeySequence& keys) -> QShortcut* {
    for (QShortcut* shortcut : window->findChildren<QShortcut*>())
      if (shortcut->key() == keys) return shortcut;
    return nullptr;
  };
  QShortcut* f9 = shortcutOf(QKeySequence(Qt::Key_F9));
  ASSERT_NE(f9, nullptr);
  // The signal is raised directly. A real key press would fire the shortcut only in an active
  // window, which a test run may not have.
  emit f9->activated();
  QShortcut* f4 = shortcutOf(QKeySequence(Qt::Key_F4));
  ASSERT_NE(f4, nullptr);
  emit f4->activated();
  EXPECT_EQ(shortcutOf(QKeySequence(Qt::CTRL | Qt::Key_C)), nullptr) << "copy stays the field's";
  console.Settle();
  // The whole list is compared, so Answer and Drop must each arrive exactly once and in the order
  // they were triggered.
  EXPECT_EQ(buttons, (std::vector<Message>{{WM_COMMAND, 501, 0}, {WM_COMMAND, 502, 0}}));
  EXPECT_TRUE(Got(PaneOf<CommandPane>(frame, ConsoleView::Held).m_got, {WMUSER_F4, 0, 0}));

  // The status bar's menu item hides the bar and shows it again.
  console.Command(ID_VIEW_STATUS_BAR);
  // The command toggles, so running it twice brings the bar back to where it began.
  EXPECT_FALSE(frame.GetStatusBar().IsWindowVisible());
  console.Command(ID_VIEW_STATUS_BAR);
  EXPECT_TRUE(frame.GetStatusBar().IsWindowVisible());
  win::RegDeleteTree(HKEY_LOCAL_MACHINE, kFlexKeyKey);
}

TEST(FrameCommandsUi, KeysGoWhereTheFocusedPaneSays) {
  CommandConsole console;
  ASSERT_TRUE(console.Start());
  CMainFrame& frame = *console.Frame();
  auto& buttons = PaneOf<CommandButtons>(frame, ConsoleView::Buttons).m_got;
  auto& incoming = PaneOf<CommandPane>(frame, ConsoleView::Incoming).m_got;
  // Each message is handled completely before the next is posted, so a change of focus is recorded
  // by the time a key arrives.
  const auto post = [&](UINT message, WPARAM wParam, LPARAM lParam) {
    frame.PostMessage(message, wParam, lParam);
    console.Settle();
  };
  // The pane that got the focus is named by its dialog id in lParam, and wParam stays 0.
  post(WMUSER_FOCUSED, 0, IDD_INCOMING);
  buttons.clear();
  // A click into the destination field does not change what Return means.
  post(WMUSER_FOCUSED, 0, IDD_BUTTONS);
  // The record still says Incoming because the buttons view never takes it, so Return means Answer
  // and not key input.
  post(WMUSER_VIRTUAL_KEY, VK_RETURN, 1);
  EXPECT_EQ(buttons, (std::vector<Message>{{WM_COMMAND, IDC_BTN_ANS, 0}}));

  post(WMUSER_FOCUSED, 0, IDD_HELD);
  // The pane that loses the record is told to drop its focus marking.
  EXPECT_TRUE(Got(incoming, {WMUSER_KILL_FOCUS, 0, 0}));
  EXPECT_EQ(frame.GetFocusRecord().GetId(), IDD_HELD);
  buttons.clear();
  for (char c : std::string("2001")) post(WMUSER_CHAR, c, 1);
  post(WMUSER_VIRTUAL_KEY, VK_RETURN, 1);
  // The digits arrive one by one and in order. The closing Return becomes Retrieve because the
  // held pane has the record.
  EXPECT_EQ(buttons, (std::vector<Message>{{WMUSER_CHAR, '2', 1},
                                           {WMUSER_CHAR, '0', 1},
                                           {WMUSER_CHAR, '0', 1},
                                           {WMUSER_CHAR, '1', 1},
                                           {WM_COMMAND, IDC_BTN_RETRIEVE, 0}}));
  EXPECT_EQ(frame.GetFocusRecord().GetId(), IDD_HELD) << "digits leave the focus where it is";

  // Cleared so that the F2 message found below can only come from the '+'.
  incoming.clear();
  post(WMUSER_CHAR, '+', 1);
  EXPECT_TRUE(Got(incoming, {WMUSER_F2, 0, 0}));
  // The selection in the incoming pane is sent and the Answer command posted, so the call is
  // selected before Answer looks for it.
  EXPECT_EQ(buttons.back(), (Message{WM_COMMAND, IDC_BTN_ANS, 0}));

  post(WMUSER_VIRTUAL_KEY, VK_INSERT, 1);
  // Insert ends in a call on the document, and no pane is involved.
  EXPECT_EQ(console.record.redos, 1);

  // A letter goes to the find field; the BLF view's focus keeps the find bar as the pane.
  post(WMUSER_CHAR, 'k', 1);
  EXPECT_TRUE(Got(PaneOf<CommandPane>(frame, ConsoleView::Find).m_got, {WMUSER_CHAR, 'k', 1}));
  // Gives the find bar the record, so that the move into the lamp view below starts from there.
  post(WMUSER_FOCUSED, 0, IDD_FIND);
  auto& find = PaneOf<CommandPane>(frame, ConsoleView::Find).m_got;
  find.clear();
  frame.SendMessage(WMUSER_FOCUSED, 0, IDD_BLF);
  post(WMUSER_BLF_FOCUSED, 0, 0);
  // The move first takes the marking off the find bar, and the message from the lamp view puts it
  // back. The order matters, since the other way round the bar would end up unmarked.
  EXPECT_EQ(find, (std::vector<Message>{{WMUSER_KILL_FOCUS, 0, 0}, {WMUSER_SET_FOCUS, 0, 0}}));
  EXPECT_EQ(frame.GetFocusRecord().GetId(), IDD_FIND);

  // F3 and the buttons view's move to the active view.
  post(WM_COMMAND, ID_VIEW_F3, 0);
  EXPECT_TRUE(Got(PaneOf<CommandPane>(frame, ConsoleView::Active).m_got, {WMUSER_F3, 0, 0}));
}

TEST(FrameCommandsUi, TheStatusBarShowsValuesAndHandsDoubleClicksToTheEngine) {
  CommandConsole console;
  ASSERT_TRUE(console.Start());
  CMainFrame& frame = *console.Frame();
  CMainStatusBar& bar = frame.GetStatusBar();
  ASSERT_EQ(bar.GetCount(), 11);
  EXPECT_EQ(bar.GetPaneText(bar.CommandToIndex(ID_INDICATOR_CBK)), "CBK     ") << "at start";
  frame.PostMessage(WMUSER_UPDATE_STATUSBAR, ID_INDICATOR_MSG, 12);
  frame.PostMessage(WMUSER_UPDATE_STATUSBAR, ID_INDICATOR_CRL, 2);
  // There is no pane with this id, so the update must be ignored without harm to the two before
  // it.
  frame.PostMessage(WMUSER_UPDATE_STATUSBAR, 4711, 2);
  console.Settle();
  // Each pane formats its value in its own way: 12 appears as "MSG(12)", and 2 in the next check
  // as "RP2".
  EXPECT_EQ(bar.GetPaneText(bar.CommandToIndex(ID_INDICATOR_MSG)), "MSG(12)");
  EXPECT_EQ(bar.GetPaneText(bar.CommandToIndex(ID_INDICATOR_CRL)), "RP2");

  console.Settle();
  const QRect cbk = bar.GetItemRect(bar.CommandToIndex(ID_INDICATOR_CBK));
  // An empty rectangle would give a centre that lies in no pane, and the double click would test
  // nothing.
  ASSERT_FALSE(cbk.isEmpty());
  bar.OnLButtonDblClk(cbk.center());
  // The first pane has id 0, and its double click is handed on just like the others.
  bar.OnLButtonDblClk(bar.GetItemRect(0).center());
  // Through the widget, as the operator does it.
  QWidget* dnd =
      bar.GetWidget()->childAt(bar.GetItemRect(bar.CommandToIndex(ID_INDICATOR_DND)).center());
  ASSERT_NE(dnd, nullptr);
  // The event goes to the child widget found at the pane's centre, so the way from that child to
  // the bar's handler is tested as well.
  QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(2, 2), dnd->mapToGlobal(QPointF(2, 2)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(dnd, &click);
  console.Settle();
  // Direct calls and the widget's event end in the same list, in the order of the clicks.
  EXPECT_EQ(console.record.statusPanes, (std::vector<UINT>{ID_INDICATOR_CBK, 0, ID_INDICATOR_DND}));
}

TEST(FrameCommandsUi, ConfiraOpensOnlyAWebAddress) {
  CommandConsole console;
  ASSERT_TRUE(console.Start());
  // No address is stored yet, which gives the first of the two messages. The value written next is
  // read without a new start, and being a local path it is refused with the second.
  console.Command(ID_TOOLS_CONFIRA);
  ASSERT_TRUE(
      win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Confira URL", " /usr/bin/xterm "));
  console.Command(ID_TOOLS_CONFIRA);
  EXPECT_EQ(console.m_asked, (std::vector<std::string>{ui::LoadString(IDS_CONFIRA_URL_NULL),
                                                       ui::LoadString(IDS_CONFIRA_URL_REFUSED)}));
  win::RegDeleteTree(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY);
}

}  // namespace
