// The call list: its colour and height rules, and the rows as the list paints and drags them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QTableView>
#include <map>

#include "console/messages.h"
#include "testing/gui_app.h"
#include "windows/calllist/call_list_ctrl.h"

namespace {

// The highlight decides the background before urgency or origin does: a highlighted urgent call
// turns yellow on blue, a highlighted ordinary one takes the selected-text colour on blue. Without
// it, origin 2 gives the extIn background, origin 4 extOut, and 0, 1 and 3 white. An urgent call
// shows red text and an ordinary one navy.
TEST(CallRows, ColoursByUrgencyOriginAndHighlight) {
  const QColor extIn(158, 255, 255), extOut(106, 255, 255), selectedText(Qt::white);
  const QColor blue(90, 148, 210), navy(6, 36, 86), red(255, 3, 2), yellow(253, 219, 64);
  struct Case {
    bool highlighted, urgent;
    DWORD origin;
    CCallRowColours colours;
  };
  const Case cases[] = {
      {false, true, 2, {red, extIn}},         {true, true, 2, {yellow, blue}},
      {false, false, 1, {navy, Qt::white}},   {false, false, 3, {navy, Qt::white}},
      {false, false, 4, {navy, extOut}},      {false, false, 0, {navy, Qt::white}},
      {true, false, 4, {selectedText, blue}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CallRowColours(c.highlighted, c.urgent, c.origin, extIn, extOut, selectedText),
              c.colours)
        << c.highlighted << c.urgent << c.origin;
  }
}

// The arguments after the first are selection, focus and always-shown. A selected row needs one of
// the last two to be highlighted, while the first argument is enough by itself. Focus and
// always-shown together do nothing for an unselected row. A font height of 12 or -12 gives the
// same 30, so the sign does not count.
TEST(CallRows, SelectionShowsOnlyWithFocusUnlessAlwaysShownAndHeightIsTwoLines) {
  EXPECT_FALSE(IsRowHighlighted(false, true, false, false));
  EXPECT_TRUE(IsRowHighlighted(false, true, true, false));
  EXPECT_TRUE(IsRowHighlighted(false, true, false, true));
  EXPECT_TRUE(IsRowHighlighted(true, false, false, false));
  EXPECT_FALSE(IsRowHighlighted(false, false, true, true));
  EXPECT_EQ(CallRowHeight(12), 30);
  EXPECT_EQ(CallRowHeight(-12), 30);
}

// A null document is a valid argument and yields these fixed defaults.
TEST(CallRows, DocumentColoursDefaultAsTheDocumentReadsThem) {
  EXPECT_EQ(DocumentColour(nullptr, ConsoleColour::TitleBk), QColor(120, 158, 82));
  EXPECT_EQ(DocumentColour(nullptr, ConsoleColour::TitleText), QColor(255, 255, 255));
  EXPECT_EQ(DocumentColour(nullptr, ConsoleColour::TitleFs), QColor(46, 255, 255));
  EXPECT_EQ(DocumentColour(nullptr, ConsoleColour::ExtInBk), QColor(158, 255, 255));
  EXPECT_EQ(DocumentColour(nullptr, ConsoleColour::ExtOutBk), QColor(106, 255, 255));
  // The stored form keeps red in the lowest byte: 0x00332211 splits into red 0x11, green 0x22 and
  // blue 0x33.
  EXPECT_EQ(ColourOf(0x00332211), QColor(0x11, 0x22, 0x33));
}

// Urgency and origin by call index; the colours are the document's defaults.
class ListDocument : public ICallViewDocument {
 public:
  BOOL IsUrgentCall(int nIndex) override { return m_urgent.count(nIndex) ? TRUE : FALSE; }
  // The count is tested first because operator[] on a map would insert an entry for an index that
  // was never added.
  DWORD GetCallOrigin(int nIndex) override { return m_origin.count(nIndex) ? m_origin[nIndex] : 0; }
  int GetOfferingCallCount() override { return 0; }
  void RegisterWithLink() override {}
  BOOL ClearGarbageCall(int, UINT) override { return TRUE; }
  // Red is the low byte, so 0x00CCBBAA is painted as QColor(0xAA, 0xBB, 0xCC) and 0x00332211 as
  // QColor(0x11, 0x22, 0x33). The two differ from each other and from white, which lets a pixel
  // test tell the origins apart.
  DWORD GetColour(ConsoleColour colour) override {
    return colour == ConsoleColour::ExtInBk    ? 0x00CCBBAA
           : colour == ConsoleColour::ExtOutBk ? 0x00332211
                                               : 0;
  }
  // Only the presence of a key counts; the stored number is not read.
  std::map<int, int> m_urgent;
  std::map<int, DWORD> m_origin;
};

// A real list in a real window, wired to the document above. Tests add calls, then grab the
// viewport and look at single pixels, so the fixed sizes here are part of what they rely on.
struct ListOnScreen {
  ListOnScreen() {
    EXPECT_TRUE(list.Create(&window, 1001));
    list.SetDocument(&document);
    list.m_nSourceView = IDD_INCOMING;
    // The columns take 100 and 80 of the 400 pixels. That puts x = 97 inside the first cell and x
    // = 350 past the last column, the two places the paint tests sample.
    list.InsertColumn(0, "CID", LVCFMT_LEFT, 100);
    list.InsertColumn(1, "Duration", LVCFMT_RIGHT, 80);
    window.resize(400, 200);
    list.GetTable()->setGeometry(0, 0, 400, 200);
  }
  // The row is placed at the end, and its item data carries the call index. Origin and urgency are
  // filed under that index, not under the row number, so the two numbers may differ.
  void AddCall(int index, DWORD origin, bool urgent, const std::string& text) {
    const int row = list.InsertItem(list.GetItemCount(), text);
    list.SetItemText(row, 1, "00:00:01");
    list.SetItemData(row, static_cast<DWORD_PTR>(index));
    document.m_origin[index] = origin;
    if (urgent) document.m_urgent[index] = 1;
  }
  QImage Picture() {
    window.show();
    QTableView* table = list.GetTable();
    return table->viewport()->grab().toImage();
  }
  int RowMiddle(int row) {
    return list.GetTable()->rowViewportPosition(row) + list.GetTable()->rowHeight(row) / 2;
  }

  // Members are built in this order and destroyed in reverse. A QWidget needs an existing
  // QApplication, and the list goes before the document and window it was given.
  QApplication& app = ui_test::GuiApp();
  QWidget window;
  ListDocument document;
  CCallListCtrl list;
};

// Searches the rows y0 up to but not including y1, across the 100 pixels of the first column.
// Smoothed glyph edges mix text and background, so each channel may be off by up to 29.
bool HasPixelNear(const QImage& image, int y0, int y1, QColor colour) {
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < 100; ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) < 30 && std::abs(c.green() - colour.green()) < 30 &&
          std::abs(c.blue() - colour.blue()) < 30)
        return true;
    }
  return false;
}

TEST(CallListCtrl, RowsArePaintedByOriginAndUrgencyToTheRightEdge) {
  ListOnScreen screen;
  screen.AddCall(3, 2, true, "0215550100 Urgent");
  screen.AddCall(4, 1, false, "201");
  screen.AddCall(5, 4, false, "0215550111");
  screen.AddCall(6, 3, false, "");
  screen.list.SendMessage(WMUSER_REMEASURE);
  QTableView* table = screen.list.GetTable();
  // The table's own font goes through the shared height rule, so the check holds for whatever font
  // the platform supplies.
  EXPECT_EQ(table->rowHeight(0), CallRowHeight(QFontMetrics(table->font()).height()));

  const QImage picture = screen.Picture();
  const struct {
    int row;
    QColor back;
  } rows[] = {
      {0, QColor(0xAA, 0xBB, 0xCC)}, {1, Qt::white}, {2, QColor(0x11, 0x22, 0x33)}, {3, Qt::white}};
  for (const auto& row : rows) {
    // Both samples lie on the row's middle line. The second one, outside the cells, proves that
    // the background runs on to the edge of the viewport.
    const int y = screen.RowMiddle(row.row);
    EXPECT_EQ(picture.pixelColor(97, y), row.back) << "cell, row " << row.row;
    EXPECT_EQ(picture.pixelColor(350, y), row.back) << "past the last column, row " << row.row;
  }
  const int top = table->rowViewportPosition(0);
  EXPECT_TRUE(HasPixelNear(picture, top, top + table->rowHeight(0), QColor(255, 3, 2)))
      << "urgent text in red";
  // Row 1 is not urgent; its band ends where row 2 begins, so the red text of row 0 cannot be
  // picked up here.
  EXPECT_FALSE(HasPixelNear(picture, table->rowViewportPosition(1), table->rowViewportPosition(2),
                            QColor(255, 3, 2)));
}

// The call has origin 2, so once the focus goes the row falls back to the document's incoming
// colour and not to white, although it stays selected.
TEST(CallListCtrl, SelectedRowIsHighlightedOnlyWhileTheListHasTheFocus) {
  ListOnScreen screen;
  screen.AddCall(3, 2, false, "0215550100");
  screen.list.SelectItem(0);
  QTableView* table = screen.list.GetTable();
  screen.window.show();
  screen.window.activateWindow();
  table->setFocus();
  // The window system may grant focus later than the request, so events are pumped for up to 2000
  // ms before the picture is taken.
  ASSERT_TRUE(ui_test::PumpUntil([&] { return table->hasFocus(); }, 2000));
  EXPECT_EQ(screen.Picture().pixelColor(350, screen.RowMiddle(0)), QColor(90, 148, 210));
  table->clearFocus();
  EXPECT_EQ(screen.Picture().pixelColor(350, screen.RowMiddle(0)), QColor(0xAA, 0xBB, 0xCC));
}

TEST(CallListCtrl, ImagesAreDrawnBeforeTheTextAndBlendedIntoTheHighlight) {
  ListOnScreen screen;
  QPixmap red(16, 16);
  red.fill(QColor(255, 0, 0));
  screen.list.SetImageList({red});
  screen.AddCall(3, 1, false, "201");
  screen.AddCall(4, 1, false, "202");
  screen.list.SetItemImage(0, 0);
  EXPECT_EQ(screen.list.GetItemImage(1), -1);
  screen.list.SelectItem(1);
  screen.list.SetItemImage(1, 0);
  QTableView* table = screen.list.GetTable();
  screen.window.show();
  screen.window.activateWindow();
  table->setFocus();
  ASSERT_TRUE(ui_test::PumpUntil([&] { return table->hasFocus(); }, 2000));
  const QImage picture = screen.Picture();
  // The image is 16 by 16, so a point 4 pixels in from the row's top left corner lies on it and
  // not on text.
  EXPECT_EQ(picture.pixelColor(4, table->rowViewportPosition(0) + 4), QColor(255, 0, 0));
  const QColor blended = picture.pixelColor(4, table->rowViewportPosition(1) + 4);
  // The selected row shows the average of image and highlight: red (255 + 90) / 2 = 172, green 148
  // / 2 = 74, blue 210 / 2 = 105. The margin of 3 allows for rounding.
  EXPECT_NEAR(blended.red(), (255 + 90) / 2, 3);
  EXPECT_NEAR(blended.green(), 148 / 2, 3);
  EXPECT_NEAR(blended.blue(), 210 / 2, 3);
}

TEST(CallListCtrl, RowsKeepTheirCallAndADragTakesOnlyTheSelectedFocusedRow) {
  ListOnScreen screen;
  screen.AddCall(30, 2, false, "first");
  screen.AddCall(31, 2, false, "second");
  EXPECT_EQ(screen.list.FindItemData(31), 1);
  EXPECT_EQ(screen.list.FindItemData(99), -1);
  EXPECT_EQ(screen.list.DragRow(), -1) << "no selected row";
  EXPECT_FALSE(screen.list.OnBeginDrag());
  screen.list.SelectItem(1);
  EXPECT_EQ(screen.list.DragRow(), 1);
  // Clearing the selection in Qt leaves the current index where it was, so row 1 still has the
  // focus but may no longer be dragged.
  screen.list.GetTable()->selectionModel()->clearSelection();
  EXPECT_EQ(screen.list.DragRow(), -1) << "focused but not selected";

  // Row 0 goes and call 31 moves up from row 1. Its index is item data of the row, so it has to
  // travel along with the text.
  screen.list.DeleteItem(0);
  EXPECT_EQ(screen.list.GetItemData(0), 31u) << "the call moves with its row";
  EXPECT_EQ(screen.list.GetItemText(0, 0), "second");
  EXPECT_EQ(screen.list.GetColumnFormat(1), LVCFMT_RIGHT);
}

}  // namespace
