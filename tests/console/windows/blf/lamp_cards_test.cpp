// The card grid in the BLF view and the lamp window: building from the rows, removal and
// closing, resizing by card 0's border, selection and arrows, and the card's own keys.
#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>

#include "console/messages.h"
#include "lamp_fixture.h"
#include "ui/strings.h"

namespace {

using console_test::Message;
using lamp_test::LampScreen;

TEST(LampCards, CardsShowTheRowsInPlaceAndCard0AloneHasASizingBorder) {
  LampScreen screen;
  screen.Office(4, 1);
  screen.document.Line(2).forwardType = 1;
  screen.document.Line(2).strForwardDest = "2001";
  CViewBLF& view = screen.Start(true);
  ASSERT_TRUE(view.GetMode().IsCards());
  EXPECT_FALSE(view.GetList().GetListView()->isVisible());
  EXPECT_EQ(screen.CardNumbers(),
            (std::vector<std::string>{"201", "202", "203", "204", "0215550110"}));
  const int width = view.CardClientSize().width();
  for (int i = 0; i < view.GetCardCount(); ++i) {
    const CLampRect place = view.GetGrid().CardRect(i, width);
    EXPECT_EQ(view.GetCard(i)->GetWidget()->geometry(),
              QRect(place.left, place.top, place.width, place.height))
        << i;
    EXPECT_EQ(view.GetCard(i)->IsSizable(), i == 0);
  }
  const CLampWnd& forwarded = *view.GetCard(1);
  EXPECT_EQ(forwarded.GetLampKind(), BLF_LAMP_LINE);
  EXPECT_EQ(forwarded.GetLampValue(), 2u);
  EXPECT_EQ(forwarded.GetNameText(), "Name 202");
  EXPECT_EQ(forwarded.GetLowerText(), "[FWD: All 2001]");
  EXPECT_EQ(forwarded.GetIconId(), LampCardIconId(LAMP_FWD));
  EXPECT_EQ(view.GetCard(4)->GetLampKind(), BLF_LAMP_SPEED);
  EXPECT_EQ(view.GetCard(4)->GetIconId(), LampCardIconId(LAMP_SPEED));
  // A line's state change repaints its card.
  screen.document.Line(3).dwLampState = LINECALLSTATE_OFFERING;
  view.OnCallState(3);
  EXPECT_EQ(view.GetCard(2)->GetIconId(), LampCardIconId(LAMP_OFFERING));
  EXPECT_EQ(view.GetCard(2)->NumberColours().back,
            screen.document.GetColour(ConsoleColour::OfferingBk));
}

TEST(LampCards, AHundredCardsFitAndAReloadPastThemShowsTheListWithAMessage) {
  LampScreen screen;
  screen.Office(100);
  CViewBLF& view = screen.Start(false);
  // Chosen as a list (100 lamps or more), the Card View command shows the 100 cards.
  view.OnCommand(ID_BLF_CARD_VIEW, 0);
  ASSERT_TRUE(view.GetMode().IsCards());
  EXPECT_EQ(view.GetCardCount(), 100);
  EXPECT_TRUE(screen.boxes.empty());
  // A lamp added from a card's New Device reloads past the slots.
  screen.document.SetLines({});
  screen.Office(101);
  screen.document.LoadBLFGroup(2, "Sales");
  view.OnBlfReload();
  EXPECT_EQ(view.GetCardCount(), 0);
  EXPECT_FALSE(view.GetMode().IsCards());
  EXPECT_EQ(view.GetMode().nPreferred, BLF_MODE_CARDS);
  EXPECT_TRUE(view.GetList().GetListView()->isVisible());
  EXPECT_EQ(view.GetLamps().RowCount(), 101);
  ASSERT_EQ(screen.boxes.size(), 1u);
  EXPECT_EQ(screen.boxes[0], FormatStringArg(ui::LoadString(IDS_BLF_TOO_MANY_CARDS), "100"));
}

TEST(LampCards, RemovingOrClosingACardKeepsEachCardOnItsRow) {
  LampScreen screen;
  screen.Office(3);
  CViewBLF& view = screen.Start(true);
  // Card 0 of three closed: card 0 keeps its border and shows the former second lamp.
  view.GetCard(0)->OnSysCommand(SC_CLOSE);
  LampScreen::Pump();
  EXPECT_EQ(screen.CardNumbers(), (std::vector<std::string>{"202", "203"}));
  EXPECT_TRUE(view.GetCard(0)->IsSizable());
  EXPECT_EQ(view.GetCard(0)->GetLampValue(), 2u);
  EXPECT_EQ(view.GetCard(1)->GetIndex(), 1);
  EXPECT_EQ(view.GetLampCount(), 2);
  // The row went with it, so a later command on card 1 acts on card 1's own lamp.
  EXPECT_EQ(screen.RowNumbers(), (std::vector<std::string>{"202", "203"}));
  screen.answers = {IDYES};
  view.PostMessage(WMUSER_BLF_DELETE, 0, 1);
  LampScreen::Pump();
  EXPECT_EQ(screen.document.m_calls.back(), "RemoveDeviceFromGroup 3");
  EXPECT_EQ(screen.CardNumbers(), (std::vector<std::string>{"202"}));
  EXPECT_EQ(screen.RowNumbers(), (std::vector<std::string>{"202"}));
  EXPECT_EQ(view.GetSelectedCard(), -1);
  // The last card.
  view.OnLampClosed(0);
  EXPECT_EQ(view.GetCardCount(), 0);
  EXPECT_EQ(view.GetLampCount(), 0);
}

TEST(LampCards, ARenameShowsOnTheEditedLampsCardWhicheverCardIsMarked) {
  LampScreen screen;
  screen.Office(3, 1);
  CViewBLF& view = screen.Start(true);
  view.GetCard(0)->OnLButtonDown();
  LampScreen::Pump();
  // The lamp dialog edited line 3 and the speed dial, not the marked card's line.
  screen.document.Line(3).strLineName = "Loading Bay";
  screen.document.Line(3).strNote = "Gate 2";
  screen.document.m_speedDials.FindByTel("0215550110")->strNote = "After 6";
  view.SendMessage(WMUSER_DEVICE_NAME, 0, 0);
  EXPECT_EQ(view.GetCard(0)->GetNameText(), "Name 201");
  EXPECT_EQ(view.GetCard(2)->GetNameText(), "Loading Bay");
  EXPECT_EQ(view.GetCard(2)->GetLowerText(), "Gate 2");
  EXPECT_EQ(view.GetCard(3)->GetLowerText(), "After 6");
}

TEST(LampCards, DraggingCard0sBorderResizesEveryCardAndTheSameSizePostsNothing) {
  LampScreen screen;
  screen.Office(3);
  CViewBLF& view = screen.Start(true);
  CLampWnd& first = *view.GetCard(0);
  first.OnNcLButtonDown();
  // Dragged back to the size the drag began with: nothing is posted, so a size set meanwhile
  // stays.
  first.OnSizing(110, 42);
  view.OnLampSize(130, 50);
  LampScreen::Pump();
  EXPECT_EQ(view.CardWidth(), 130);
  first.OnNcLButtonDown();
  first.OnSizing(150, 60);
  LampScreen::Pump();
  EXPECT_EQ(view.CardWidth(), 150);
  EXPECT_EQ(view.CardHeight(), 60);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(view.GetCard(i)->GetWidget()->size(), QSize(150, 60)) << i;
  ASSERT_EQ(view.GetGrid().Columns(view.CardClientSize().width()), 2);
  EXPECT_EQ(view.GetCard(2)->GetWidget()->pos(), QPoint(0, 60));
  int width = 20, height = 500;
  ClampLampSize(&width, &height);
  EXPECT_EQ(width, LAMP_MIN_WIDTH);
  EXPECT_EQ(height, LAMP_MAX_HEIGHT);
}

TEST(LampCards, TheLowerTextGrowsInLinesOf16Pixels) {
  const std::pair<int, int> cases[] = {{140, 96}, {134, 96}, {133, 80}, {118, 80},
                                       {117, 64}, {102, 64}, {101, 48}, {86, 48},
                                       {85, 32},  {70, 32},  {69, 16},  {42, 16}};
  for (const auto& [client, lower] : cases) EXPECT_EQ(LampLowerTextHeight(client), lower) << client;
  EXPECT_EQ(JoinLampInfoLines("Out", "", "[VM 2]", "Desk"), "Out\n[VM 2]\nDesk");
}

TEST(LampCards, ClicksMarkOnceAndArrowsMoveTheMark) {
  LampScreen screen;
  screen.Office(5);
  CViewBLF& view = screen.Start(true, 250, 240);
  const int columns = view.GetGrid().Columns(view.CardClientSize().width());
  ASSERT_EQ(columns, 2);
  CLampWnd& second = *view.GetCard(1);
  second.OnRButtonDown();
  LampScreen::Pump();
  second.OnRButtonDown();  // marked already: nothing more is posted
  LampScreen::Pump();
  EXPECT_EQ(screen.Posted(WMUSER_LAMP_SELECTED),
            (std::vector<Message>{{WMUSER_LAMP_SELECTED, BLF_LAMP_LINE, 2}}));
  EXPECT_TRUE(second.IsMarked());
  EXPECT_EQ(view.GetSelectedCard(), 1);
  // Down from card 1 to card 3, then Right is refused at the row's end.
  EXPECT_TRUE(second.PreTranslateKey(Qt::Key_Down, ""));
  LampScreen::Pump();
  EXPECT_EQ(view.GetSelectedCard(), 3);
  EXPECT_FALSE(second.IsMarked());
  EXPECT_TRUE(view.GetCard(3)->IsMarked());
  view.OnLampArrow(39, 3);
  EXPECT_EQ(view.GetSelectedCard(), 3);
  // Clicking another card moves the mark there.
  view.GetCard(0)->OnLButtonDown();
  LampScreen::Pump();
  EXPECT_EQ(view.GetSelectedCard(), 0);
  EXPECT_FALSE(view.GetCard(3)->IsMarked());
  EXPECT_EQ(view.GetCard(0)->NumberColours(), (CLampColours{LAMP_MARKED_BACK, LAMP_MARKED_TEXT}));
}

TEST(LampCards, KeysAndSystemCommandsOfACard) {
  LampScreen screen;
  screen.Office(2);
  CViewBLF& view = screen.Start(true);
  CLampWnd& card = *view.GetCard(0);
  const QPoint before = card.GetWidget()->pos();
  for (UINT command : {SC_MOVE, SC_MAXIMIZE, SC_MINIMIZE, SC_KEYMENU, 0xF093u})
    card.OnSysCommand(command);
  EXPECT_TRUE(card.PreTranslateKey(Qt::Key_F3, ""));
  EXPECT_TRUE(card.PreTranslateKey(Qt::Key_Delete, ""));
  EXPECT_TRUE(card.PreTranslateKey(Qt::Key_Escape, ""));
  EXPECT_TRUE(card.PreTranslateKey(Qt::Key_5, "5"));
  EXPECT_FALSE(card.PreTranslateKey(Qt::Key_Tab, ""));
  LampScreen::Pump();
  EXPECT_EQ(card.GetWidget()->pos(), before);
  EXPECT_EQ(view.GetCardCount(), 2);
  EXPECT_EQ(screen.frame.m_posted,
            (std::vector<Message>{
                {WM_COMMAND, 32781, 0}, {WMUSER_VIRTUAL_KEY, 0x2E, 1}, {WMUSER_CHAR, '5', 1}}));
}

}  // namespace
