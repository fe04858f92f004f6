// The held-calls view and its orbit buttons, driven as the engine drives them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDragLeaveEvent>
#include <QHeaderView>
#include <QImage>
#include <QMimeData>
#include <QScrollBar>
#include <QTableView>
#include <cstdlib>

#include "console/messages.h"
#include "testing/call_pane_fixture.h"
#include "win/registry.h"
#include "windows/active/view_active.h"
#include "windows/frame/frame_layout.h"
#include "windows/held/view_held.h"

namespace {

using call_pane_test::Message;
using HeldView = call_pane_test::PaneFixture<CViewHeld>;

constexpr int kDuration = 2;
constexpr int kNote = 3;

TEST(HeldViewTest, TheNoteColumnNamesTheTransferTargetOrTheOrbit) {
  const struct {
    DWORD target;
    const char* note;
    const char* extra;
    const char* text;
  } cases[] = {
      {1, "urgent", "from 8000", "T:201 urgent from 8000"},
      {2, "", "", "T:202"},
      {KTR_ORBIT_HOLD_TARGET + 3, "for Kim  ", "x", "P:3 for Kim"},
      {KTR_ORBIT_HOLD_TARGET + 12, "n", "", "P: n"},
      {KTR_NO_HOLD_TARGET, "plain ", "x", "plain"},
      {7, "past the lines", "", "past the lines"},
  };
  HeldView f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CALLENTRY& call = f.document.Call(4, LINECALLSTATE_ONHOLD, "01632960123");
    call.dwHoldTarget = c.target;
    call.strNote = c.note;
    call.strRedirect = c.extra;
    f.view.SetListItem(4, FALSE);
    ASSERT_EQ(f.Rows(), 1);
    EXPECT_EQ(f.Text(0, kNote), c.text);
  }
}

TEST(HeldViewTest, RemovingARowTakesTheCallOffItsTargetsTransferQueue) {
  HeldView f;
  CTAPILine& tapi = f.document.m_tapi;
  for (int index : {3, 5}) {
    CALLENTRY& call = f.document.Call(index, LINECALLSTATE_ONHOLD, "201");
    call.dwHoldTarget = 2;
    tapi.m_pLines[2].pXferQueue->Add(index, call.hCall);
    f.view.SetListItem(index, FALSE);
  }
  EXPECT_EQ(f.Text(1, 0), "201") << "new rows go last";
  f.view.DeleteItem(3);
  EXPECT_EQ(tapi.m_Calls[3].dwHoldTarget, KTR_NO_HOLD_TARGET);
  ASSERT_NE(tapi.m_pLines[2].pXferQueue->Head(), nullptr);
  EXPECT_EQ(tapi.m_pLines[2].pXferQueue->Head()->nCallIndex, 5) << "the other call still waits";
  EXPECT_TRUE(f.view.IsTimerRunning());

  f.document.Call(8, LINECALLSTATE_ONHOLD, "202").dwHoldTarget = 2;
  f.view.DeleteItem(8);
  EXPECT_EQ(tapi.m_Calls[8].dwHoldTarget, 2u) << "a call without a row is ignored";
  f.view.DeleteItem(5);
  EXPECT_TRUE(tapi.m_pLines[2].pXferQueue->IsEmpty());
  EXPECT_FALSE(f.view.IsTimerRunning());
}

TEST(HeldViewTest, OnlyCallsOnHoldCountAndTheSixthTickClearsWhatTheEngineNoLongerHolds) {
  HeldView f;
  f.document.Call(1, LINECALLSTATE_ONHOLD, "201", 75);
  f.view.SetListItem(1, FALSE);
  f.document.Call(2, LINECALLSTATE_CONNECTED, "202", 75);
  f.view.SetListItem(2, FALSE);
  f.Tick();
  EXPECT_EQ(f.Text(0, kDuration), "00:01:15");
  EXPECT_EQ(f.Text(1, kDuration), "00:00:00");
  f.view.SendMessage(WM_COMMAND, ID_VIEW_REFRESH_HELD, 0);
  EXPECT_EQ(f.document.m_garbageAsked, (std::vector<std::pair<int, UINT>>{{2, 165}, {1, 165}}));
  EXPECT_EQ(f.Rows(), 0) << "the stand-in exchange keeps none";
  f.view.SetListItem(1, FALSE);
  f.document.m_nHeld = 0;
  f.Tick(5);
  EXPECT_EQ(f.Rows(), 0);
  EXPECT_FALSE(f.view.IsTimerRunning());
}

TEST(HeldViewTest, OrbitReportsLightAndFreeTheButtons) {
  HeldView f;
  CTAPILine& tapi = f.document.m_tapi;
  const auto look = [&](int slot) { return f.view.GetOrbitBitmaps(slot).up; };
  EXPECT_EQ(look(3), 401u);
  tapi.m_OrbitSlots[3].mode = 1;
  f.view.SendMessage(WMUSER_ORBIT_PARK, 3, 1);
  tapi.m_OrbitSlots[5].mode = 1;
  f.view.SendMessage(WMUSER_ORBIT_PARK, 5, 1);
  EXPECT_EQ(look(3), 421u);
  EXPECT_EQ(f.view.GetOrbitBitmaps(3).down, 420u);
  EXPECT_EQ(f.view.GetOrbitBitmaps(3).focus, 441u);
  EXPECT_EQ(look(5), 425u);

  // Slot 0 in a mode other than 0 or 1 is that slot's report, not "every orbit free".
  f.view.SendMessage(WMUSER_ORBIT_PARK, 0, 2);
  EXPECT_TRUE(f.view.IsOrbitParked(3));
  EXPECT_EQ(look(0), 395u);
  f.view.SendMessage(WMUSER_ORBIT_PARK, 10, 1);  // no such slot
  f.view.SendMessage(WMUSER_ORBIT_PARK, 5, 0);
  EXPECT_EQ(look(5), 405u);

  f.view.SendMessage(WMUSER_ORBIT_PARK, KTR_ORBIT_ALL_FREE, 2);
  EXPECT_EQ(look(3), 401u);
  EXPECT_EQ(tapi.m_OrbitSlots[3].mode, 0) << "the engine's table is freed too";
  for (int slot = 0; slot < 10; ++slot) EXPECT_FALSE(f.view.IsOrbitParked(slot)) << slot;
}

// Free, parked and focused orbit keys are told apart at a glance: a grey-green or a red face,
// and a blue ring around the key the keyboard is on, whichever its state; a focused button
// paints its focus picture.
TEST(HeldViewTest, FreeParkedAndFocusedOrbitKeysLookPlainlyDifferent) {
  ui_test::GuiApp();
  const auto face = [](const QPixmap& picture) { return picture.toImage().pixelColor(5, 5); };
  const auto ring = [](const QPixmap& picture) { return picture.toImage().pixelColor(1, 12); };
  const auto blue = [](QColor c) { return c.blue() > 150 && c.red() < 60 && c.green() < 120; };
  for (int slot = 0; slot < 10; ++slot) {
    SCOPED_TRACE(slot);
    const QColor free = face(OrbitBitmap(OrbitBitmapIds(slot, false).up));
    const QColor parked = face(OrbitBitmap(OrbitBitmapIds(slot, true).up));
    EXPECT_GT(free.green(), free.red());
    EXPECT_GT(parked.red(), 150);
    EXPECT_LT(parked.green(), 80);
    for (bool isParked : {false, true}) {
      const COrbitBitmaps ids = OrbitBitmapIds(slot, isParked);
      EXPECT_FALSE(blue(ring(OrbitBitmap(ids.up))));
      EXPECT_FALSE(blue(ring(OrbitBitmap(ids.down))));
      EXPECT_TRUE(blue(ring(OrbitBitmap(ids.focus))));
      EXPECT_EQ(face(OrbitBitmap(ids.focus)), face(OrbitBitmap(ids.up)))
          << "the focus ring leaves the state's face";
      EXPECT_NE(face(OrbitBitmap(ids.down)), face(OrbitBitmap(ids.up)));
    }
  }
  EXPECT_TRUE(OrbitBitmap(393).isNull());

  HeldView f(300, 300);
  f.view.GetWidget()->show();
  QAbstractButton* button = f.view.GetOrbitButton(4);
  button->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  ASSERT_TRUE(button->hasFocus());
  EXPECT_EQ(
      button->grab().toImage().convertToFormat(QImage::Format_ARGB32),
      OrbitBitmap(OrbitBitmapIds(4, false).focus).toImage().convertToFormat(QImage::Format_ARGB32));
}

TEST(HeldViewTest, TheOrbitButtonsTakeOneRowTwoRowsOrNone) {
  const struct {
    int width;
    DWORD park;
    int listHeight;
    QPoint button0, button5;
  } cases[] = {
      {300, 1, 300 - 55, {1, 275}, {121, 275}},
      {200, 1, 300 - 79, {1, 251}, {1, 275}},
      {300, 0, 300 - 29, {}, {}},
      {200, 0, 300 - 29, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width * 10 + static_cast<int>(c.park));
    ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_HELD_KEY, "Park", c.park));
    HeldView f(c.width, 300);
    EXPECT_EQ(f.view.GetList().GetTable()->geometry(), QRect(1, 27, c.width - 2, c.listHeight));
    QAbstractButton* first = f.view.GetOrbitButton(0);
    EXPECT_EQ(first->isVisibleTo(f.view.GetBody()), c.park != 0);
    EXPECT_EQ(first->isEnabled(), c.park != 0);
    if (c.park) {
      EXPECT_EQ(first->geometry(), QRect(c.button0, QSize(24, 24)));
      EXPECT_EQ(f.view.GetOrbitButton(5)->geometry(), QRect(c.button5, QSize(24, 24)));
    }
  }
}

TEST(HeldViewTest, KeysAndTheDoubleClickGoToTheFrame) {
  HeldView f;
  EXPECT_TRUE(f.view.PreTranslateKey(Qt::Key_Delete, "", IDC_HELD_LIST));
  EXPECT_TRUE(f.view.PreTranslateKey(Qt::Key_Return, "\r", IDC_HELD_LIST));
  EXPECT_TRUE(f.view.PreTranslateKey(Qt::Key_5, "5", IDC_HELD_LIST));
  EXPECT_TRUE(f.view.PreTranslateKey(Qt::Key_Return, "\r", IDC_ORBIT_FIRST + 3))
      << "Return presses the focused orbit button";
  f.view.OnDblClkList();
  EXPECT_EQ(f.frame.m_posted, (std::vector<Message>{{WMUSER_VIRTUAL_KEY, 0x2E, 1},
                                                    {WMUSER_VIRTUAL_KEY, 0x0D, 1},
                                                    {WMUSER_CHAR, '5', 1},
                                                    {WM_COMMAND, ID_CALL_UNHOLD, 0}}));
}

}  // namespace

namespace {

// At the frame's default size (the held column takes what the left and active columns leave)
// and with nothing stored, a 20-digit caller's number and name, DID and time fit in their cells
// inside the list.
TEST(HeldViewTest, ATwentyDigitCallerReadsWholeAtTheDefaultSize) {
  const CFrameSizes defaults;
  HeldView f(defaults.cx - defaults.w0 - defaults.w1 - 12, defaults.h3);
  f.ShowTwentyDigitCaller(LINECALLSTATE_ONHOLD);
  EXPECT_EQ(f.Text(0, kDuration), "00:59:59");
  f.ExpectWhole(0, 0, {"01234567890123456789", "Ann Archer"}, true);
  f.ExpectWhole(0, 1, {"80001234"}, true);
  f.ExpectWhole(0, kDuration, {"00:59:59"}, true);
}

}  // namespace

namespace {

// Hands a drag's leave or its drop straight to the pane's widget, as the drag loop's window does
// (the application's event path does not carry drag events that come from no drag).
void LeaveOrDrop(QWidget* body, bool drop) {
  std::unique_ptr<QMimeData> data(MakeCallDragData(IDD_ACTIVE, 4));
  if (drop) {
    QDropEvent event(QPointF(20, 60), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject*>(body)->event(&event);
  } else {
    QDragLeaveEvent event;
    static_cast<QObject*>(body)->event(&event);
  }
}

// A call dragged over the active or held pane frames the pane only where dropping it would act:
// the connected call over the held pane, a waiting or held call over the active pane. The frame
// goes when the drag moves on to a call the pane would not act on, to other data, leaves or
// drops.
TEST(HeldViewTest, ADraggedCallFramesTheActiveOrHeldPaneOnlyWhereItsDropWouldAct) {
  call_pane_test::PaneFixture<CViewActive> active;
  HeldView held;
  for (CCallPane* pane :
       {static_cast<CCallPane*>(&active.view), static_cast<CCallPane*>(&held.view)})
    pane->GetWidget()->show();
  active.document.m_tapi.CurrentFlag = 4;
  held.document.m_tapi.CurrentFlag = 4;
  const auto call = [](UINT source, int index) {
    CDragItem item(static_cast<int>(source));
    item.SetIndex(index);
    return std::optional<CDragItem>(item);
  };
  const struct {
    CCallPane& pane;
    std::optional<CDragItem> item;
    bool marked;
  } cases[] = {
      {held.view, call(IDD_ACTIVE, 4), true},     {held.view, call(IDD_ACTIVE, 5), false},
      {held.view, call(IDD_INCOMING, 4), false},  {held.view, std::nullopt, false},
      {active.view, call(IDD_INCOMING, 2), true}, {active.view, call(IDD_HELD, 3), true},
      {active.view, call(IDD_ACTIVE, 4), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.pane.GetViewId() << " " << (c.item ? c.item->GetSource() : 0));
    c.pane.MarkDrop(call(c.pane.GetViewId() == IDD_HELD ? IDD_ACTIVE : IDD_INCOMING, 4));
    ASSERT_NE(c.pane.GetDropMark(), nullptr);
    c.pane.MarkDrop(c.item);
    EXPECT_EQ(c.pane.GetDropMark()->IsMarked(), c.marked) << "moved on to this item";
    if (c.marked) {
      EXPECT_EQ(c.pane.GetDropMark()->Marked(), c.pane.GetBody()->rect());
    }
  }
  for (bool drop : {false, true}) {
    held.view.MarkDrop(call(IDD_ACTIVE, 4));
    ASSERT_TRUE(held.view.GetDropMark()->IsMarked());
    LeaveOrDrop(held.view.GetBody(), drop);
    EXPECT_FALSE(held.view.GetDropMark()->IsMarked()) << (drop ? "dropped" : "left");
  }
  held.view.MarkDrop(call(IDD_ACTIVE, 4));
  QMimeData text;
  text.setText("201");
  QDragMoveEvent other(QPoint(20, 60), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  static_cast<QObject*>(held.view.GetBody())->event(&other);
  EXPECT_FALSE(held.view.GetDropMark()->IsMarked()) << "other data over the pane";
}

}  // namespace

namespace {

// With nothing stored, Note and Details take what the other columns leave, so that at the frame's
// default size nothing scrolls sideways and a wider pane widens them. A width the operator
// drags is kept and stored; a column still filling stores 0 and fills again next time.
TEST(HeldViewTest, NoteAndDetailsTakeTheRoomLeftUntilTheOperatorSetsAWidth) {
  constexpr int kDetail = 4;
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_HELD_KEY, "Park", 1));
  const CFrameSizes defaults;
  HeldView f(defaults.cx - defaults.w0 - defaults.w1 - 12, defaults.h3);
  f.view.GetWidget()->show();
  f.ShowTwentyDigitCaller(LINECALLSTATE_ONHOLD);
  QTableView* table = f.view.GetList().GetTable();
  const auto fits = [&] {
    QApplication::processEvents();
    EXPECT_EQ(table->horizontalHeader()->length(), table->viewport()->width());
    EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
  };
  // Where the fixed columns leave too little, Note and Details keep their headers whole and the
  // list scrolls sideways rather than cutting them.
  QApplication::processEvents();
  for (int column : {kNote, kDetail}) {
    const QString header = table->model()->headerData(column, Qt::Horizontal).toString();
    EXPECT_GT(table->columnWidth(column),
              table->horizontalHeader()->fontMetrics().horizontalAdvance(header))
        << header.toStdString();
  }
  const int narrowNote = table->columnWidth(kNote);
  f.view.GetWidget()->resize(900, defaults.h3);
  fits();
  EXPECT_GT(table->columnWidth(kNote), narrowNote + 100);
  EXPECT_LE(std::abs(table->columnWidth(kNote) - table->columnWidth(kDetail)), 1);

  table->horizontalHeader()->resizeSection(kNote, 80);
  QApplication::processEvents();
  EXPECT_EQ(table->columnWidth(kNote), 80) << "the operator's width";
  EXPECT_EQ(table->horizontalHeader()->length(), table->viewport()->width())
      << "Details takes the rest";
  f.view.SendMessage(WMUSER_OPTION_CHANGE, 0, 0);
  DWORD note = 0, detail = 1;
  ASSERT_TRUE(win::RegReadDword(HKEY_LOCAL_MACHINE, ORLEN_HELD_KEY, "Note Width", &note));
  ASSERT_TRUE(win::RegReadDword(HKEY_LOCAL_MACHINE, ORLEN_HELD_KEY, "Detail Width", &detail));
  EXPECT_EQ(note, 80u);
  EXPECT_EQ(detail, 0u);
}

}  // namespace
