// The BLF list's multi-line tip: its text for each lamp, when it shows, that a click on it
// reaches the lamp beneath, and the BLF Tooltip toggle.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListView>
#include <QMouseEvent>

#include "console/messages.h"
#include "lamp_fixture.h"
#include "windows/blf/multi_line_tip.h"

namespace {

using console_test::Message;
using lamp_test::LampScreen;

// Blanks are cut from a line's end before it is tested for being empty, so "\n  \n" gives no lines
// at all. Leading blanks stay, as in " a".
TEST(BLFTooltip, TheTextSplitsIntoItsNonEmptyLinesWithoutTrailingBlanks) {
  EXPECT_EQ(SplitTipText("Reception\n\nDesk 2   "),
            (std::vector<std::string>{"Reception", "Desk 2"}));
  EXPECT_EQ(SplitTipText(" a\n"), (std::vector<std::string>{" a"}));
  EXPECT_TRUE(SplitTipText("\n  \n").empty());
}

TEST(BLFTooltip, ALampsTipShowsItsNumberNameAndDeviceInformation) {
  LampScreen screen;
  screen.Office(2);
  screen.document.AddSpeedDial("0215550100", "Harbour");
  screen.document.AddSpeedDial("0215550199", "Ferry")->strNote = "Pier 4";
  // Adding a speed dial's record does not put it in a group, so both numbers are also appended to
  // the members of "Sales".
  screen.document.m_groups["Sales"].insert(screen.document.m_groups["Sales"].end(),
                                           {"0215550100", "0215550199"});
  LINERECORD& forwarded = screen.document.Line(1);
  forwarded.forwardType = 1;
  forwarded.strForwardDest = "2001";
  forwarded.dwVoiceMailCount = 2;
  CViewBLF& view = screen.Start(false);
  // Rows: 201 (forwarded), 202, the two speed dials.
  EXPECT_EQ(SplitTipText(view.GetTooltipText(0)),
            (std::vector<std::string>{"[201] Name 201", "[FWD: All 2001]", "[VM 2]"}));
  // Row 1 has a number and a name but nothing further to tell, so its tip is empty. The same row
  // gets a tip below once the list shows numbers only.
  EXPECT_EQ(view.GetTooltipText(1), "");
  EXPECT_EQ(view.GetTooltipText(2), "");
  EXPECT_EQ(view.GetTooltipText(3), "[0215550199] Ferry\nPier 4");
  EXPECT_EQ(view.GetTooltipText(-1), "");
  // A numbers-only list shows every lamp's name in its tip.
  view.OnCommand(ID_BLF_NUMBER_ONLY, 0);
  EXPECT_EQ(SplitTipText(view.GetTooltipText(1)), (std::vector<std::string>{"[202] Name 202"}));
  view.OnCommand(ID_BLF_CARD_VIEW, 0);
  // With cards shown there is no tip even for row 0, which had three lines in the list.
  EXPECT_EQ(view.GetTooltipText(0), "");
}

// A mouse move over a row of the list.
void MoveOver(CViewBLF& view, int row, Qt::MouseButtons buttons = Qt::NoButton) {
  // Item rectangles are in the viewport's coordinates, so the event goes to the viewport and not
  // to the list. A move event has no button of its own; a held one is passed in the buttons
  // argument.
  QWidget* viewport = view.GetList().GetListView()->viewport();
  const QPoint at = view.GetList().GetItemRect(row).center();
  QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, buttons,
                   Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
}

struct TipScreen : LampScreen {
  CViewBLF& StartWithTip() {
    // The option is written before Start, so the view finds it already set when it starts.
    EXPECT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "BLFTip", 1));
    Office(3);
    document.Line(2).strNote = "Back office";
    CViewBLF& started = Start(false);
    started.GetWidget()->activateWindow();
    ui_test::PumpUntil([] { return QApplication::activeWindow() != nullptr; }, 2000);
    return started;
  }
};

TEST(BLFTooltip, TheTipShowsOnlyWithNoButtonHeldAndAClickOnItReachesTheLamp) {
  TipScreen screen;
  CViewBLF& view = screen.StartWithTip();
  ASSERT_TRUE(view.IsTooltipOn());
  const CMultiLineTip& tip = view.GetList().GetTip();
  MoveOver(view, 1, Qt::LeftButton);
  EXPECT_FALSE(tip.IsVisible());
  // (The list drag-selects under a held button.)
  view.GetList().DeselectAll();
  // The drag selection above may have posted selection messages. They are dropped here so that the
  // last check sees only those of the click.
  screen.frame.m_posted.clear();
  MoveOver(view, 0);  // no device information: no tip
  EXPECT_FALSE(tip.IsVisible());
  MoveOver(view, 1);
  ASSERT_TRUE(tip.IsVisible());
  EXPECT_EQ(tip.Lines(), (std::vector<std::string>{"[202] Name 202", "Back office"}));
  // The tip lies over the lamp: a click on it selects the lamp beneath.
  QWidget* shown = tip.Widget();
  const QPoint inside(4, 4);
  // The press reports the left button as held and the release reports none, as Qt does for a real
  // click.
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent click(type, QPointF(inside), QPointF(shown->mapToGlobal(inside)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(shown, &click);
  }
  LampScreen::Pump();
  EXPECT_FALSE(tip.IsVisible());
  EXPECT_TRUE(view.GetList().IsItemSelected(1));
  EXPECT_EQ(screen.Posted(WMUSER_LAMP_SELECTED),
            (std::vector<Message>{{WMUSER_LAMP_SELECTED, BLF_LAMP_LINE, 2}}));
}

TEST(BLFTooltip, TurningTheTooltipOffHidesTheTipAndIsStored) {
  TipScreen screen;
  CViewBLF& view = screen.StartWithTip();
  MoveOver(view, 1);
  ASSERT_TRUE(view.GetList().GetTip().IsVisible());
  view.OnCommand(ID_VIEW_BLF_TOOLTIP, 0);
  // The command hides a tip that is already showing, without waiting for the next mouse move.
  EXPECT_FALSE(view.GetList().GetTip().IsVisible());
  EXPECT_FALSE(view.IsTooltipOn());
  EXPECT_EQ(ReadOptionDword("BLFTip"), 0u);
  MoveOver(view, 1);
  EXPECT_FALSE(view.GetList().GetTip().IsVisible());
  // The second toggle stores 1 again, so the option follows both directions.
  view.ToggleTooltip();
  EXPECT_EQ(ReadOptionDword("BLFTip"), 1u);
}

}  // namespace
