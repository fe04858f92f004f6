/*
 * Tests the keyboard rules as plain functions, with no window or frame. A pane's filter says
 * whether a key stays in the pane or goes to the frame. For the frame, the routing functions turn
 * the key into an ordered list of steps: activate a view, send or post it a message, or redo a
 * diversion. The focus record supplies the pane id that the routing of Return and of focus moves
 * depends on.
 */
#include "windows/frame/focus_keys.h"

#include <gtest/gtest.h>

#include "console/messages.h"
#include "ui/window.h"

namespace {

using Step = FrameKeyStep;
using V = ConsoleView;

TEST(FocusKeys, VirtualKeysByTheFocusedPane) {
  // A step names its kind, view, message, wParam and lParam in that order, and members left out
  // keep their defaults.
  const Step answer{Step::Post, V::Buttons, WM_COMMAND, IDC_BTN_ANS};
  const Step retrieve{Step::Post, V::Buttons, WM_COMMAND, IDC_BTN_RETRIEVE};
  const Step keyInput{Step::Post, V::Buttons, WMUSER_KEY_INPUT, VK_RETURN};
  const Step clear{Step::Post, V::Buttons, WMUSER_DELETE_KEY};
  const FrameKeyRoute toFind = {{Step::Activate, V::Find}, {Step::Post, V::Find, WMUSER_F5}};
  // The 7 is the second argument given to RouteVirtualKey below. This route passes it on as
  // lParam, whereas the Return and Delete routes drop it.
  const FrameKeyRoute ime = {{Step::Activate, V::Find},
                             {Step::Post, V::Find, WMUSER_VIRTUAL_KEY, VK_PROCESSKEY, 7}};
  struct Row {
    WPARAM key;
    UINT focused;
    FrameKeyRoute route;
  };
  // Pane 0 is what the focus record returns before any pane has been focused, and Return then acts
  // as plain key input. Keys without a rule, such as 0x41 or Escape, give an empty route.
  const Row rows[] = {
      // Return acts by the list that had the focus last.
      {VK_RETURN, IDD_INCOMING, {answer}},
      {VK_RETURN, IDD_HELD, {retrieve}},
      {VK_RETURN, IDD_ACTIVE, {keyInput}},
      {VK_RETURN, IDD_FIND, {keyInput}},
      {VK_RETURN, IDD_Q, {keyInput}},
      {VK_RETURN, 0, {keyInput}},
      // The others do the same whichever pane had it.
      {VK_DELETE, IDD_INCOMING, {clear}},
      {VK_DELETE, IDD_HELD, {clear}},
      {VK_INSERT, IDD_ACTIVE, {{Step::RedoDiversion}}},
      {VK_HANGUL, IDD_HELD, toFind},
      {VK_PROCESSKEY, IDD_INCOMING, ime},
      {0x41, IDD_INCOMING, {}},
      {VK_ESCAPE, IDD_FIND, {}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(RouteVirtualKey(row.key, 7, row.focused), row.route)
        << "key " << row.key << " with pane " << row.focused;
  }
  // The input-language key lands where F5 does.
  EXPECT_EQ(RouteVirtualKey(VK_HANGUL, 0, 0), RouteFunctionKey(ID_VIEW_F5));
}

TEST(FocusKeys, CharactersGoToTheDestinationTheButtonsOrTheFindField) {
  // Digits, '#', '*' and Backspace keep both the character and the 3, and the route has no
  // Activate step, so the focus stays where it is.
  for (WPARAM c : {WPARAM('0'), WPARAM('9'), WPARAM('#'), WPARAM('*'), VK_BACK}) {
    EXPECT_EQ(RouteUserChar(c, 3), (FrameKeyRoute{{Step::Post, V::Buttons, WMUSER_CHAR, c, 3}}))
        << c;
  }
  // '+' selects the first incoming call (sent, so before Answer looks for it), then answers.
  EXPECT_EQ(RouteUserChar('+', 3),
            (FrameKeyRoute{{Step::Activate, V::Incoming},
                           {Step::Send, V::Incoming, WMUSER_F2},
                           {Step::Post, V::Buttons, WM_COMMAND, IDC_BTN_ANS}}));
  // '/' becomes a button command and '-' a key input. Neither carries the 3 on, unlike the digits.
  EXPECT_EQ(RouteUserChar('/', 3),
            (FrameKeyRoute{{Step::Post, V::Buttons, WM_COMMAND, IDC_BTN_HOLD}}));
  EXPECT_EQ(RouteUserChar('-', 3),
            (FrameKeyRoute{{Step::Post, V::Buttons, WMUSER_KEY_INPUT, '-'}}));
  // Whatever has no rule of its own is text to find, including a blank and the Hangul syllable
  // 0xAC00, which does not fit in a byte. The find view is activated before the character is
  // posted to it.
  for (WPARAM c : {WPARAM('a'), WPARAM('Z'), WPARAM(' '), WPARAM('&'), WPARAM(0xAC00)}) {
    EXPECT_EQ(RouteUserChar(c, 3),
              (FrameKeyRoute{{Step::Activate, V::Find}, {Step::Post, V::Find, WMUSER_CHAR, c, 3}}))
        << c;
  }
}

TEST(FocusKeys, FunctionKeysAndMoveFocus) {
  // Each pair gives the command, then the view to activate and the message that view gets.
  const std::pair<UINT, std::pair<V, UINT>> keys[] = {{ID_VIEW_F2, {V::Incoming, WMUSER_F2}},
                                                      {ID_VIEW_F3, {V::Active, WMUSER_F3}},
                                                      {ID_VIEW_F4, {V::Held, WMUSER_F4}},
                                                      {ID_VIEW_F5, {V::Find, WMUSER_F5}},
                                                      {ID_VIEW_F6, {V::Groups, WMUSER_F6}}};
  for (const auto& [command, target] : keys) {
    EXPECT_EQ(
        RouteFunctionKey(command),
        (FrameKeyRoute{{Step::Activate, target.first}, {Step::Post, target.first, target.second}}));
    EXPECT_NE(FunctionKeyLog(command), nullptr);
  }
  EXPECT_TRUE(RouteFunctionKey(32799).empty()) << "F7 is a flex key";

  // The first argument is the pane to move to, the second the pane that has the focus. Moving to
  // the active view is the same as F3, while Incoming and Held are only activated and get no
  // function key message.
  EXPECT_EQ(RouteMoveFocus(IDD_ACTIVE, IDD_INCOMING), RouteFunctionKey(ID_VIEW_F3));
  EXPECT_EQ(RouteMoveFocus(IDD_INCOMING, IDD_ACTIVE),
            (FrameKeyRoute{{Step::Activate, V::Incoming}}));
  EXPECT_EQ(RouteMoveFocus(IDD_HELD, 0), (FrameKeyRoute{{Step::Activate, V::Held}}));
  // Moving to the pane that already has the focus does nothing, and neither does naming a pane
  // that is no target of this move.
  EXPECT_TRUE(RouteMoveFocus(IDD_ACTIVE, IDD_ACTIVE).empty());
  EXPECT_TRUE(RouteMoveFocus(IDD_Q, IDD_ACTIVE).empty());
}

TEST(FocusKeys, TheFocusRecordKeepsOnePaneForTheLampArea) {
  CFocusRecord record;
  EXPECT_EQ(record.GetId(), 0u);

  // killFocus tests false when no pane has to drop its focus marking, and otherwise compares equal
  // to the view that must.
  CFocusRecord::Change change = record.OnChildViewFocused(IDD_INCOMING);
  EXPECT_FALSE(change.same);
  EXPECT_FALSE(change.killFocus) << "nothing was focused before";
  EXPECT_EQ(record.GetId(), IDD_INCOMING);

  // The buttons view and the info board never take the record, nor kill the focus marking.
  for (UINT id : {IDD_BUTTONS, IDD_INFOBOARD}) {
    change = record.OnChildViewFocused(id);
    EXPECT_FALSE(change.killFocus);
    EXPECT_EQ(record.GetId(), IDD_INCOMING);
  }

  // The lamp view is recorded under the find bar's id, so Return and focus moves treat the whole
  // lamp area as one pane.
  change = record.OnChildViewFocused(IDD_BLF);
  EXPECT_EQ(change.killFocus, V::Incoming);
  EXPECT_EQ(record.GetId(), IDD_FIND);
  EXPECT_EQ(record.GetView(), V::Find);

  // Into the BLF view while the find bar holds the record: the find bar's marking is killed
  // (and drawn again by WMUSER_SET_FOCUS), the record stays.
  change = record.OnChildViewFocused(IDD_GROUPS);
  EXPECT_FALSE(change.same);
  EXPECT_EQ(change.killFocus, V::Find);
  EXPECT_EQ(record.GetId(), IDD_FIND);

  // A repeated focus of the recorded pane is reported as the same, in contrast to the groups view
  // above, which shares the record but is not the same pane.
  EXPECT_TRUE(record.OnChildViewFocused(IDD_FIND).same);

  change = record.OnChildViewFocused(IDD_Q);
  EXPECT_EQ(change.killFocus, V::Find);
  EXPECT_EQ(record.GetView(), V::Queue);
}

TEST(FocusKeys, EachPanesFilter) {
  using K = PaneKeyAction;
  const PaneKey letter{true, 'a'};
  const PaneKey digit{true, '5'};
  const PaneKey amp{true, '&'};
  const PaneKey ret{false, VK_RETURN};
  const PaneKey del{false, VK_DELETE};
  const PaneKey ins{false, VK_INSERT};
  const PaneKey hangul{false, VK_HANGUL};
  // Virtual key codes of the function keys are consecutive, so VK_F2 + 1 is F3.
  const PaneKey f3{false, VK_F2 + 1};
  const PaneKey left{false, VK_LEFT};
  const PaneKey esc{false, VK_ESCAPE};
  const PaneKeyContext none;
  // The first flag says that a field in the pane is being edited, the second that the held pane is
  // on its orbit.
  const PaneKeyContext editing{true, false};
  const PaneKeyContext orbit{false, true};
  struct Row {
    KeyPane pane;
    PaneKey key;
    PaneKeyContext context;
    PaneKeyAction action;
  };
  // Rows that differ only in context show what it changes. Return in the held pane goes to the
  // frame, but belongs to the pane with the orbit flag. While editing, the active pane lets
  // letters and Delete through to its field and still gives Return to the frame, and the groups
  // pane lets Insert through too. The lamp card turns F3 and F6 into frame commands, where the
  // incoming pane just passes F3.
  const Row rows[] = {
      {KeyPane::Incoming, letter, none, {K::ToFrame}},
      {KeyPane::Incoming, ret, none, {K::ToFrame}},
      {KeyPane::Incoming, hangul, none, {K::ToFrame}},
      {KeyPane::Incoming, f3, none, {K::Pass}},
      {KeyPane::Incoming, left, none, {K::Pass}},
      {KeyPane::Queue, del, none, {K::ToFrame}},
      {KeyPane::Held, ret, none, {K::ToFrame}},
      {KeyPane::Held, ret, orbit, {K::Own}},
      {KeyPane::Held, digit, orbit, {K::ToFrame}},
      {KeyPane::Active, letter, none, {K::ToFrame}},
      {KeyPane::Active, letter, editing, {K::Pass}},
      {KeyPane::Active, del, editing, {K::Pass}},
      {KeyPane::Active, ret, editing, {K::ToFrame}},
      {KeyPane::BLF, ret, none, {K::Own}},
      {KeyPane::BLF, ins, none, {K::ToFrame}},
      {KeyPane::Groups, ret, none, {K::Own}},
      {KeyPane::Groups, letter, none, {K::ToFrame}},
      {KeyPane::Groups, letter, editing, {K::Pass}},
      {KeyPane::Groups, del, editing, {K::Pass}},
      {KeyPane::Groups, ins, editing, {K::Pass}},
      {KeyPane::InfoBoard, del, none, {K::Own}},
      {KeyPane::InfoBoard, ret, none, {K::ToFrame}},
      {KeyPane::LampCard, f3, none, {K::ToFrameCommand, ID_VIEW_F3}},
      {KeyPane::LampCard, {false, VK_F6}, none, {K::ToFrameCommand, ID_VIEW_F6}},
      {KeyPane::LampCard, left, none, {K::Own}},
      {KeyPane::LampCard, esc, none, {K::Swallow}},
      {KeyPane::LampCard, letter, none, {K::ToFrame}},
      {KeyPane::Buttons, digit, none, {K::Own}},
      {KeyPane::Buttons, digit, editing, {K::Pass}},
      {KeyPane::Buttons, amp, none, {K::Own}},
      {KeyPane::Buttons, {true, '/'}, none, {K::Own}},
      {KeyPane::Buttons, {true, '+'}, none, {K::ToFrame}},
      {KeyPane::Buttons, letter, none, {K::ToFrame}},
      {KeyPane::Buttons, ret, none, {K::ToFrame}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(FilterPaneKey(row.pane, row.key, row.context), row.action)
        << "pane " << static_cast<int>(row.pane) << " key " << row.key.code << " char "
        << row.key.isChar;
  }
}

TEST(FocusKeys, OnlyTheHandledAcceleratorsAreBound) {
  // The count guards what the loop cannot see: a bound entry missing from the table would pass
  // every check on single entries. Eleven function keys and three combinations make 14.
  int bound = 0;
  for (const Accelerator& accelerator : AcceleratorTable()) {
    // These six commands have entries in the table but must stay unbound, and every other entry
    // must be bound.
    const bool editing = accelerator.command == 57634 || accelerator.command == 57635 ||
                         accelerator.command == 57637 || accelerator.command == 57643 ||
                         accelerator.command == 57603 || accelerator.command == 32833;
    EXPECT_EQ(accelerator.bound, !editing) << accelerator.command;
    bound += accelerator.bound ? 1 : 0;
  }
  // F2 to F12, Shift+Alt+S, Ctrl+N and Ctrl+O.
  EXPECT_EQ(bound, 14);
}

}  // namespace
