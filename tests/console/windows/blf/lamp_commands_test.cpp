// The lamp commands: which menu items each group greys, what each command and the double click
// ask of the engine, Delete Lamp's questions, and calls dropped on lamps.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragLeaveEvent>
#include <QListView>
#include <QMimeData>

#include "console/messages.h"
#include "lamp_fixture.h"
#include "ui/strings.h"

namespace {

using console_test::Message;
using lamp_test::LampScreen;
using lamp_test::RecordingLampActions;

// Collects the greyed items in the order of the list below, which the expected vectors must
// follow. An item the menu lacks is skipped, so an id missing from the result may be enabled or
// absent; absence has to be checked with Find.
std::vector<UINT> Greyed(const CLampMenu& menu) {
  std::vector<UINT> greyed;
  for (UINT id : {ID_BLF_DIAL, ID_BLF_PICKUP, ID_BLF_XFER, ID_BLF_DND, ID_BLF_FORWARD,
                  ID_BLF_NEW_DEVICE, ID_BLF_NEW_SPEED_DIAL, ID_BLF_EDIT, ID_BLF_DELETE,
                  ID_BLF_CARD_VIEW, ID_BLF_LIST_VIEW, ID_BLF_NUMBER_ONLY, ID_BLF_ARRANGE_NUMBER,
                  ID_BLF_ARRANGE_NAME, ID_BLF_REFRESH, ID_BLF_DEALLOCATE})
    if (menu.Find(id) && !menu.IsEnabled(id)) greyed.push_back(id);
  return greyed;
}

// Each case pairs a group with a target, since both the group's kind and the lamp's kind can grey
// an item. A speed dial, for example, greys ID_BLF_DND and ID_BLF_FORWARD in "*Speed" and in an
// outgoing group alike, while a line leaves them enabled in station groups.
TEST(LampCommands, EachGroupKindGreysItsItems) {
  RecordingLampActions actions;  // the operator can dial, no transfer possible
  CLampTarget line;
  line.kind = BLF_LAMP_LINE;
  line.line = 3;
  CLampTarget speed;
  speed.kind = BLF_LAMP_SPEED;
  speed.tel = "0215550100";
  struct Case {
    const char* name;
    CLampMenuState state;
    CLampTarget target;
    std::vector<UINT> greyed;
  };
  // The third value of a state is the number of lamps. The user group with 101 is one past the 100
  // that cards can show, so ID_BLF_CARD_VIEW is greyed there; "*Speed" greys it with only 3. Both
  // station groups grey the same five items.
  const Case cases[] = {
      {"*Total Station",
       {0, "*Total Station", 8, 1, 0},
       line,
       {ID_BLF_PICKUP, ID_BLF_XFER, ID_BLF_NEW_DEVICE, ID_BLF_NEW_SPEED_DIAL, ID_BLF_DELETE}},
      {"*Speed",
       {1, "*Speed", 3, 1, 0},
       speed,
       {ID_BLF_PICKUP, ID_BLF_XFER, ID_BLF_DND, ID_BLF_FORWARD, ID_BLF_NEW_DEVICE, ID_BLF_CARD_VIEW,
        ID_BLF_DEALLOCATE}},
      {"outgoing",
       {2, "^Taxis", 3, 1, 0},
       speed,
       {ID_BLF_PICKUP, ID_BLF_XFER, ID_BLF_DND, ID_BLF_FORWARD, ID_BLF_NEW_DEVICE,
        ID_BLF_NEW_SPEED_DIAL, ID_BLF_DEALLOCATE}},
      {"station group",
       {2, "*300 Sales", 3, 1, 0},
       line,
       {ID_BLF_PICKUP, ID_BLF_XFER, ID_BLF_NEW_DEVICE, ID_BLF_NEW_SPEED_DIAL, ID_BLF_DELETE}},
      {"user group, nothing selected",
       {2, "Sales", 101, 1, 0},
       CLampTarget{},
       {ID_BLF_DIAL, ID_BLF_PICKUP, ID_BLF_EDIT, ID_BLF_DELETE, ID_BLF_CARD_VIEW,
        ID_BLF_DEALLOCATE}},
      {"user group, card background",
       {3, "Sales", 5, 0, 0},
       line,
       {ID_BLF_DIAL, ID_BLF_PICKUP, ID_BLF_XFER, ID_BLF_DND, ID_BLF_FORWARD, ID_BLF_EDIT,
        ID_BLF_DELETE, ID_BLF_DEALLOCATE}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Greyed(BuildViewMenu(c.state, c.target, actions)), c.greyed) << c.name;

  // A card's menu: no Card View; the group's and its lamp's rules only.
  actions.canPickUp = TRUE;
  // With pickup and transfer now possible, ID_BLF_PICKUP and ID_BLF_XFER drop out of the greyed
  // items, and only the three that the group itself forbids are left.
  actions.canCompleteTransfer = TRUE;
  const CLampMenu card = BuildCardMenu({3, "*Total Station", 5, 0, 1}, line, actions);
  EXPECT_EQ(card.Find(ID_BLF_CARD_VIEW), nullptr);
  EXPECT_EQ(Greyed(card),
            (std::vector<UINT>{ID_BLF_NEW_DEVICE, ID_BLF_NEW_SPEED_DIAL, ID_BLF_DELETE}));
  // The last value of the state is the sorting criterion: 1 checks arranging by name, 0 arranging
  // by number.
  EXPECT_TRUE(card.IsChecked(ID_BLF_ARRANGE_NAME));
  EXPECT_FALSE(card.IsChecked(ID_BLF_ARRANGE_NUMBER));
  // Without an operator line to dial from, ID_BLF_DIAL greys as well. Pickup is greyed although
  // canPickUp is still TRUE, because the target is a speed dial, while ID_BLF_XFER stays enabled
  // through canCompleteTransfer.
  actions.canDialOperator = FALSE;
  EXPECT_EQ(Greyed(BuildCardMenu({3, "^Taxis", 5, 0, 0}, speed, actions)),
            (std::vector<UINT>{ID_BLF_DIAL, ID_BLF_PICKUP, ID_BLF_DND, ID_BLF_FORWARD,
                               ID_BLF_NEW_DEVICE, ID_BLF_NEW_SPEED_DIAL, ID_BLF_DEALLOCATE}));
}

TEST(LampCommands, TheDoubleClickTakesTheFirstActionThatApplies) {
  CLampTarget line;
  line.kind = BLF_LAMP_LINE;
  line.line = 2;
  CLampTarget speed;
  speed.kind = BLF_LAMP_SPEED;
  struct Case {
    CLampTarget target;
    BOOL dialOperator, dialLine, pickUp, blind, complete;
    LampDefault expected;
  };
  // From the third case on, each case for a line switches off the flag that won the one before,
  // which fixes the order: dial, pick up, set up a transfer, complete a transfer, nothing. A speed
  // dial falls back from dialling to a transfer even with all other flags off, and an empty target
  // gives None even with all flags on.
  const Case cases[] = {
      {speed, TRUE, FALSE, FALSE, FALSE, FALSE, LampDefault::Dial},
      {speed, FALSE, FALSE, FALSE, FALSE, FALSE, LampDefault::Transfer},
      {line, TRUE, TRUE, TRUE, TRUE, TRUE, LampDefault::Dial},
      {line, TRUE, FALSE, TRUE, TRUE, TRUE, LampDefault::PickUp},
      {line, TRUE, FALSE, FALSE, TRUE, TRUE, LampDefault::SetupTransfer},
      {line, TRUE, FALSE, FALSE, FALSE, TRUE, LampDefault::CompleteTransfer},
      {line, TRUE, FALSE, FALSE, FALSE, FALSE, LampDefault::None},
      {CLampTarget{}, TRUE, TRUE, TRUE, TRUE, TRUE, LampDefault::None},
  };
  for (const Case& c : cases) {
    RecordingLampActions actions;
    actions.canDialOperator = c.dialOperator;
    actions.canDialLine = c.dialLine;
    actions.canPickUp = c.pickUp;
    actions.canBlindTransfer = c.blind;
    actions.canCompleteTransfer = c.complete;
    // The pointer difference is the case's index in the table, printed on failure because these
    // cases have no names.
    EXPECT_EQ(ChooseDefaultAction(c.target, actions), c.expected) << &c - cases;
  }
}

TEST(LampCommands, ListCommandsAskTheEngineForTheSelectedLamp) {
  LampScreen screen;
  screen.Office(3, 1);
  CViewBLF& view = screen.Start(false);
  CBlfListCtrl& list = view.GetList();
  // An idle station double-clicked while the operator is idle is dialled.
  list.SelectItem(1);
  view.OnDblClkListDev();
  list.DeselectAll();
  list.SelectItem(3);  // the speed dial
  // Only two of these four commands reach the engine: ID_BLF_PICKUP and ID_BLF_DND do nothing on a
  // speed dial, so the next call recorded after SetupTransfer already belongs to row 0.
  for (UINT id : {ID_BLF_DIAL, ID_BLF_PICKUP, ID_BLF_XFER, ID_BLF_DND}) view.OnCommand(id, 0);
  list.DeselectAll();
  list.SelectItem(0);
  // ID_BLF_DND and ID_BLF_FORWARD end in the same engine call and differ in its first argument, 0
  // or 1. ID_BLF_EDIT goes to the document instead, so it is checked in m_calls.
  for (UINT id : {ID_BLF_DND, ID_BLF_FORWARD, ID_BLF_DEALLOCATE, ID_BLF_REFRESH, ID_BLF_EDIT})
    view.OnCommand(id, 0);
  EXPECT_EQ(screen.actions.calls,
            (std::vector<std::string>{"MakeCall 2, , 0", "MakeCall -1, 0215550110, 1",
                                      "SetupTransfer -1, 0215550110", "Forward 0, 1",
                                      "Forward 1, 1", "Deallocate 1", "RefreshCallStates 1"}));
  EXPECT_EQ(screen.document.m_calls.back(), "NewLamp 3 1 201");
  EXPECT_EQ(screen.Posted(WMUSER_LAMP_SELECTED),
            (std::vector<Message>{{WMUSER_LAMP_SELECTED, BLF_NO_LAMP, 0},
                                  {WMUSER_LAMP_SELECTED, BLF_NO_LAMP, 0},
                                  {WMUSER_LAMP_SELECTED, BLF_NO_LAMP, 0}}));
  // Refresh with nothing selected asks before reading every station's setup.
  list.DeselectAll();
  // Declining skips only the reading of the setup: the call states are still refreshed, with -1
  // for all lines, but RefreshAddressStatus is not called.
  screen.answers = {IDNO};
  view.OnCommand(ID_BLF_REFRESH, 0);
  EXPECT_EQ(screen.actions.calls.back(), "RefreshCallStates -1");
  EXPECT_EQ(screen.boxes.back(), ui::LoadString(IDS_BLF_REFRESH_SETUP));
  EXPECT_NE(screen.document.m_calls.back(), "RefreshAddressStatus -1");
}

// Removing a row moves the later ones up while questions are still to come, so the command must
// keep track of lamps and not of their first row numbers. Once row 0 is gone, 203 sits at row 1,
// yet the third answer must still delete it and not 204.
TEST(LampCommands, DeleteAnsweredYesNoYesDeletesTheFirstAndThirdAndKeepsTheSecondSelected) {
  LampScreen screen;
  screen.Office(4);
  CViewBLF& view = screen.Start(false);
  CBlfListCtrl& list = view.GetList();
  for (int row : {0, 1, 2}) list.SelectItem(row);
  screen.answers = {IDYES, IDNO, IDYES};
  view.OnCommand(ID_BLF_DELETE, 0);
  ASSERT_EQ(screen.boxes.size(), 3u);
  EXPECT_EQ(screen.boxes[1],
            FormatStringArg(ui::LoadString(IDS_BLF_DELETE_CONFIRM), "[202] Name 202"));
  EXPECT_EQ(screen.RowNumbers(), (std::vector<std::string>{"202", "204"}));
  EXPECT_EQ(view.GetLampCount(), 2);
  // 202 was row 1 and is now row 0. Its selection has moved with it, and 204 at row 1 has not
  // picked it up.
  EXPECT_TRUE(list.IsItemSelected(0));
  EXPECT_FALSE(list.IsItemSelected(1));
  // A failed deletion keeps the row and says so.
  screen.document.AddSpeedDial("0215550100", "Harbour");
  screen.document.m_groups["Sales"].push_back("0215550100");
  screen.document.LoadBLFGroup(2, "Sales");
  view.OnBlfReload();
  screen.document.deleteResult = -1;
  list.SelectItem(2);
  screen.answers = {IDYES};
  screen.boxes.clear();
  view.OnCommand(ID_BLF_DELETE, 0);
  EXPECT_EQ(screen.RowNumbers(), (std::vector<std::string>{"202", "204", "0215550100"}));
  // The confirmation comes first, so the failure message is the last box.
  EXPECT_EQ(screen.boxes.back(), ui::LoadString(IDS_BLF_DELETE_FAILED));
}

// Drops a call from the view source onto a list row.
BOOL DropOnRow(CViewBLF& view, int row, UINT source, int callIndex, CDragFlags flags = {}) {
  std::unique_ptr<QMimeData> data(MakeCallDragData(static_cast<int>(source), callIndex));
  // OnDrop takes no flags; the view uses those of the last OnDragOver. Passing the default flags
  // here therefore also clears a modifier left by an earlier drop.
  view.OnDragOver(flags);
  return view.OnDrop(data.get(), true, view.GetList().GetItemRect(row).center());
}

TEST(LampCommands, CallsDroppedOnLampsBecomeTransfersOrAParkOnALine) {
  LampScreen screen;
  screen.Office(2, 1);
  CViewBLF& view = screen.Start(false);
  // Rows: 201, 202, then the speed dial.
  EXPECT_TRUE(DropOnRow(view, 0, IDD_ACTIVE, 4));
  // The first flag turns the blind transfer into one that is set up first. A speed dial has no
  // line, so the engine gets -1 and the number.
  EXPECT_TRUE(DropOnRow(view, 2, IDD_ACTIVE, 4, {1, 0}));
  // Alt means park: on a line it is the line's park, the number empty and the line second.
  EXPECT_TRUE(DropOnRow(view, 1, IDD_ACTIVE, 4, {0, 1}));
  // The drop still counts as taken and returns TRUE, which is why five accepted drops leave only
  // four engine calls.
  EXPECT_TRUE(DropOnRow(view, 2, IDD_ACTIVE, 4, {0, 1}));  // on a speed dial: nothing
  EXPECT_TRUE(DropOnRow(view, 2, IDD_INCOMING, 6));
  EXPECT_EQ(screen.actions.calls,
            (std::vector<std::string>{"BlindTransfer 1, , 4", "SetupTransfer -1, 0215550110",
                                      "Park , 2", "BlindTransfer -1, 0215550110, 6"}));
  // Outside the rows, or a drag from another process: not taken.
  std::unique_ptr<QMimeData> data(MakeCallDragData(IDD_ACTIVE, 4));
  EXPECT_FALSE(view.OnDrop(data.get(), true, QPoint(1000, 1000)));
  EXPECT_FALSE(view.OnDrop(data.get(), false, view.GetList().GetItemRect(0).center()));
  EXPECT_EQ(screen.actions.calls.size(), 4u);
}

TEST(LampCommands, AHeldCallDroppedWhileTheOperatorIsConnectedShowsThePageInstead) {
  LampScreen screen;
  screen.Office(2);
  console_test::RecordingView board(ConsoleView::InfoBoard, nullptr);
  // The board must be among the frame's views for the request to find it; it is then read from the
  // board's own posted messages.
  screen.frame.m_views.push_back(&board);
  CViewBLF& view = screen.Start(false);
  screen.actions.operatorFree = FALSE;
  // A busy operator does not make the drop fail: it returns TRUE, but the engine is asked for
  // nothing.
  EXPECT_TRUE(DropOnRow(view, 0, IDD_HELD, 9));
  EXPECT_TRUE(screen.actions.calls.empty());
  EXPECT_EQ(board.m_posted, (std::vector<Message>{{WMUSER_INFO_PAGE, 497, 0}}));
}

TEST(LampCommands, ACallDroppedOnACardsBorderIsRefusedWithAMessage) {
  LampScreen screen;
  screen.Office(3);
  CViewBLF& view = screen.Start(true);
  std::unique_ptr<QMimeData> data(MakeCallDragData(IDD_ACTIVE, 4));
  // Card 1's first pixel is its frame; a few pixels in is its client area.
  const QPoint card1 = view.GetCard(1)->GetWidget()->pos();
  EXPECT_FALSE(view.OnDrop(data.get(), true, card1));
  EXPECT_EQ(screen.boxes, (std::vector<std::string>{ui::LoadString(IDS_BLF_DROP_ON_BORDER)}));
  EXPECT_TRUE(view.OnDrop(data.get(), true, card1 + QPoint(10, 10)));
  EXPECT_EQ(screen.actions.calls, (std::vector<std::string>{"BlindTransfer 2, , 4"}));
}

// A call dragged over the lamps frames the lamp it would land on, in the list (its row) and on
// cards (the card, not on its border), never outside the lamps nor for a drag from elsewhere;
// the frame goes when the drag leaves or drops.
TEST(LampCommands, ADraggedCallFramesTheLampItWouldLandOnUntilItLeavesOrDrops) {
  std::unique_ptr<QMimeData> data(MakeCallDragData(IDD_ACTIVE, 4));
  // The screen is built anew in each round, so the list and the cards start with no mark left
  // over.
  for (bool cards : {false, true}) {
    SCOPED_TRACE(cards ? "cards" : "list");
    LampScreen screen;
    screen.Office(3);
    CViewBLF& view = screen.Start(cards);
    view.GetWidget()->show();
    QWidget* body = view.GetWidget();
    // Two coordinate systems meet here. The mark's rectangle is in those of the view's widget,
    // while the points given to MarkDrop are in those of the list's viewport or of the cards'
    // parent. Hence lamp1 is mapped to the body and inside1 and border1 are not.
    QRect lamp1;
    QPoint inside1, border1;
    if (cards) {
      QWidget* card = view.GetCard(1)->GetWidget();
      lamp1 = QRect(card->mapTo(body, QPoint(0, 0)), card->size());
      border1 = card->pos();
      inside1 = border1 + QPoint(10, 10);
    } else {
      const QRect row = view.GetList().GetItemRect(1);
      lamp1 =
          QRect(view.GetList().GetListView()->viewport()->mapTo(body, row.topLeft()), row.size());
      // A list row has no border to refuse a drop, so both points are the same, and the border
      // check runs for cards only.
      inside1 = border1 = row.center();
    }
    // DropPoint turns a point of the view's widget into the coordinates MarkDrop and OnDrop
    // expect: the centre of the mapped rectangle must come back as the centre of the unmapped one.
    EXPECT_EQ(view.DropPoint(lamp1.center()),
              cards ? view.GetCard(1)->GetWidget()->geometry().center()
                    : view.GetList().GetItemRect(1).center());
    view.MarkDrop(data.get(), true, inside1);
    ASSERT_NE(view.GetDropMark(), nullptr);
    EXPECT_EQ(view.GetDropMark()->Marked(), lamp1);
    if (cards) {
      view.MarkDrop(data.get(), true, border1);
      EXPECT_FALSE(view.GetDropMark()->IsMarked()) << "on the card's border";
    }
    view.MarkDrop(data.get(), true, QPoint(1000, 1000));
    EXPECT_FALSE(view.GetDropMark()->IsMarked()) << "outside the lamps";
    view.MarkDrop(data.get(), false, inside1);
    EXPECT_FALSE(view.GetDropMark()->IsMarked()) << "a drag from another program";

    view.MarkDrop(data.get(), true, inside1);
    QDragLeaveEvent leave;
    // Straight to the widget, as the drag loop's window hands it on (the application's event
    // path does not carry drag events that come from no drag).
    static_cast<QObject*>(body)->event(&leave);
    EXPECT_FALSE(view.GetDropMark()->IsMarked()) << "left";
    view.MarkDrop(data.get(), true, inside1);
    // The drop lies outside the lamps, so it starts no transfer and shows only that dropping takes
    // the frame away.
    QDropEvent drop(QPointF(1000, 1000), Qt::CopyAction, data.get(), Qt::LeftButton,
                    Qt::NoModifier);
    static_cast<QObject*>(body)->event(&drop);
    EXPECT_FALSE(view.GetDropMark()->IsMarked()) << "dropped";
  }
}

TEST(LampCommands, ACardsMenuActsOnItsLampAndItsViewCommandsMayRebuildTheCards) {
  LampScreen screen;
  screen.Office(3);
  CViewBLF& view = screen.Start(true);
  // One pick is used up for each menu shown, in order: card 2 dials, card 1 is deleted, card 0
  // switches to the list. There must be as many picks as menus.
  std::vector<UINT> picks = {ID_BLF_DIAL, ID_BLF_DELETE, ID_BLF_LIST_VIEW};
  std::vector<bool> cardViewItem;
  SetLampMenuHandler([&](const CLampMenu& menu) {
    cardViewItem.push_back(menu.Find(ID_BLF_CARD_VIEW) != nullptr);
    const UINT pick = picks.front();
    picks.erase(picks.begin());
    return pick;
  });
  view.GetCard(2)->OnContextMenu(QPoint());
  // Pumping lets the choice take full effect before the next card is looked up, because a deletion
  // or a change of view can renumber or destroy cards.
  LampScreen::Pump();
  screen.answers = {IDYES};
  view.GetCard(1)->OnContextMenu(QPoint());
  LampScreen::Pump();
  view.GetCard(0)->OnContextMenu(QPoint());
  LampScreen::Pump();
  SetLampMenuHandler(nullptr);
  EXPECT_EQ(cardViewItem, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(screen.actions.calls, (std::vector<std::string>{"MakeCall 3, , 0"}));
  // A card's question names the lamp by its number alone, whereas the list's question uses "[202]
  // Name 202".
  EXPECT_EQ(
      screen.boxes,
      (std::vector<std::string>{FormatStringArg(ui::LoadString(IDS_BLF_DELETE_CONFIRM), "202")}));
  EXPECT_EQ(screen.RowNumbers(), (std::vector<std::string>{"201", "203"}));
  EXPECT_FALSE(view.GetMode().IsCards());
  EXPECT_EQ(view.GetCardCount(), 0);
}

TEST(LampCommands, ViewAndArrangeCommandsSwitchThePresentationAndTheOrder) {
  LampScreen screen;
  screen.Office(3);
  CViewBLF& view = screen.Start(false);
  view.OnCommand(ID_BLF_CARD_VIEW, 0);
  EXPECT_TRUE(view.GetMode().IsCards());
  EXPECT_EQ(view.GetCardCount(), 3);
  // The presentation is stored as soon as it changes: 0 for cards here, 2 for numbers only below.
  EXPECT_EQ(ReadOptionDword("Blf Type"), 0u);
  view.OnCommand(ID_BLF_NUMBER_ONLY, 0);
  EXPECT_FALSE(view.GetMode().IsCards());
  EXPECT_EQ(view.GetCardCount(), 0);
  // Leaving the cards for the numbers-only list changes what is shown but not the preferred mode.
  EXPECT_EQ(view.GetMode().nPreferred, BLF_MODE_CARDS);
  EXPECT_EQ(view.GetLamps().Rows()[0].text, "201");
  EXPECT_EQ(ReadOptionDword("Blf Type"), 2u);
  view.OnCommand(ID_BLF_ARRANGE_NUMBER, 0);  // already by number: nothing asked
  view.OnCommand(ID_BLF_ARRANGE_NAME, 0);
  EXPECT_EQ(std::count(screen.document.m_calls.begin(), screen.document.m_calls.end(),
                       "SetSortingCriterion 1"),
            1);
  // The wider count also catches a call with another criterion, which would mean that the first,
  // redundant command had reached the document.
  EXPECT_EQ(std::count_if(screen.document.m_calls.begin(), screen.document.m_calls.end(),
                          [](const std::string& call) { return call.starts_with("SetSorting"); }),
            1);
}

}  // namespace
