// The plain rules of calls on screen: drag payloads, drag cursors, the call views' drop table,
// the incoming list's columns and the texts of its rows.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>

#include "console/messages.h"
#include "testing/gui_app.h"
#include "ui/clipboard.h"
#include "win/registry.h"
#include "windows/calllist/call_drag.h"
#include "windows/calllist/incoming_columns.h"

namespace {

// Takes ints so that values above 127, such as 165 or 0xFF, can be written plainly; each is
// narrowed to one byte.
QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray bytes;
  for (int value : values) bytes.append(static_cast<char>(value));
  return bytes;
}

// Derives the MIME name from the registered clipboard format, so the tests look under the same
// name as the code that reads and writes the payload.
QString CallMime() {
  return QString::fromStdString(ui::ClipboardFormatMimeType(CallClipboardFormat()));
}

// Each field takes four bytes, lowest first: index 0x0102 becomes 02 01 00 00 and source 165
// becomes A5 00 00 00. An index of -1 is written as four FF bytes.
TEST(DragItem, PayloadIsIndexThenSourceLittleEndian) {
  CDragItem held(IDD_HELD);
  held.SetIndex(0x0102);
  EXPECT_EQ(held.Serialize(), Bytes({0x02, 0x01, 0, 0, 165, 0, 0, 0}));
  CDragItem lamps(3);
  lamps.SetIndex(-1);
  EXPECT_EQ(lamps.Serialize(), Bytes({0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0}));

  // Starting at -1 shows that the source 165 read back came out of the payload and not from the
  // constructor.
  CDragItem read(-1);
  ASSERT_TRUE(read.Load(held.Serialize()));
  EXPECT_EQ(read.GetIndex(), 0x0102);
  EXPECT_EQ(read.GetSource(), 165);
}

// A payload is exactly 8 bytes. The sizes 7 and 9 test both sides of that limit, and after a
// refusal the source given to the constructor must still be there.
TEST(DragItem, PayloadOfAnotherSizeLeavesTheItemUnread) {
  for (int size : {0, 4, 7, 9, 4096}) {
    CDragItem item(-1);
    EXPECT_FALSE(item.Load(QByteArray(size, '\1'))) << size;
    EXPECT_EQ(item.GetSource(), -1) << size;
  }
}

// Three conditions must hold together: the drag is local, the payload has the exact size, and the
// index lies between 0 and 1999. Each refused case breaks just one of them, so a failure names the
// condition that went wrong.
TEST(CallDrop, OnlyAWellFormedCallFromThisConsoleIsRead) {
  struct Case {
    const char* what;
    QByteArray payload;
    bool local;
    bool read;
  };
  // Builds a correct payload for the given index; the size cases then cut it to 6 bytes or add 4
  // to make 12.
  const auto call = [](int index) {
    CDragItem item(IDD_INCOMING);
    item.SetIndex(index);
    return item.Serialize();
  };
  const Case cases[] = {
      {"first call", call(0), true, true},
      {"last call of the table", call(1999), true, true},
      {"from another program", call(5), false, false},
      {"index past the table", call(2000), true, false},
      {"negative index", call(-1), true, false},
      {"short payload", call(5).left(6), true, false},
      {"long payload", call(5) + QByteArray(4, '\0'), true, false},
  };
  for (const Case& c : cases) {
    QMimeData data;
    data.setData(CallMime(), c.payload);
    const std::optional<CDragItem> item = ReadCallDrop(&data, c.local);
    EXPECT_EQ(item.has_value(), c.read) << c.what;
    if (item) {
      EXPECT_EQ(item->GetSource(), 164) << c.what;
    }
  }
  QMimeData lamps;
  // The bytes are those of a good call payload and only the format differs, so it is the format
  // that causes the refusal.
  lamps.setData(QString::fromStdString(ui::ClipboardFormatMimeType(LampClipboardFormat())),
                call(1));
  EXPECT_FALSE(ReadCallDrop(&lamps, true)) << "lamps are no call";
  EXPECT_FALSE(ReadCallDrop(nullptr, true));
}

TEST(CallDrop, ADropFromOutsideThisProcessIsRefused) {
  ui_test::GuiApp();
  // The returned pointer is held in a unique_ptr because no drag object takes the data over here.
  std::unique_ptr<QMimeData> data(MakeCallDragData(IDD_INCOMING, 3));
  // The same data is accepted when it is declared local, so the refusal below can come only from
  // the origin of the event.
  ASSERT_TRUE(ReadCallDrop(data.get(), true));
  // No drag of this process is running: the event comes from elsewhere.
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  EXPECT_EQ(drop.source(), nullptr);
  EXPECT_FALSE(ReadCallDrop(drop));
}

TEST(CallDrop, DragDataCarriesTheCallUnderItsFormat) {
  std::unique_ptr<QMimeData> data(MakeCallDragData(IDD_HELD, 17));
  EXPECT_TRUE(OffersFormat(data.get(), CallClipboardFormat()));
  EXPECT_FALSE(OffersFormat(data.get(), LampClipboardFormat()));
  // Index 17 and source 165, each as four bytes with the lowest first.
  EXPECT_EQ(data->data(CallMime()), Bytes({17, 0, 0, 0, 165, 0, 0, 0}));
  EXPECT_EQ(GetClipboardFormatName(CallClipboardFormat()), "CF_KTR_CALL");
}

// Ctrl wins over Alt: with both keys down only one flag is set and the consult cursor shows. A
// source built with FALSE follows the keys, while one built with TRUE keeps the plain call cursor
// whatever is pressed.
TEST(CallDropSource, CursorFollowsTheKeysOnlyForTheActiveList) {
  struct Case {
    bool ctrl, alt;
    UINT active, plain;
  };
  const Case cases[] = {
      {false, false, IDC_CURSOR_CALL, IDC_CURSOR_CALL},
      {true, false, IDC_CURSOR_CONSULT, IDC_CURSOR_CALL},
      {false, true, IDC_CURSOR_PARK, IDC_CURSOR_CALL},
      {true, true, IDC_CURSOR_CONSULT, IDC_CURSOR_CALL},
  };
  for (const Case& c : cases) {
    const CDragFlags flags = DragFlagsForKeys(c.ctrl, c.alt);
    EXPECT_EQ(flags.ctrl + flags.alt, (c.ctrl || c.alt) ? 1u : 0u) << "one flag at most";
    EXPECT_EQ(CCallDropSource(FALSE).GiveFeedback(flags), c.active) << c.ctrl << c.alt;
    EXPECT_EQ(CCallDropSource(TRUE).GiveFeedback(flags), c.plain) << c.ctrl << c.alt;
  }
}

TEST(CallDropSource, EveryCursorHasItsPicture) {
  ui_test::GuiApp();
  for (UINT id : {IDC_CURSOR_CONSULT, IDC_CURSOR_PARK, IDC_CURSOR_CALL, IDC_CURSOR_LAMPS}) {
    const QPixmap picture = CursorPixmap(id);
    EXPECT_EQ(picture.size(), QSize(32, 32)) << id;
  }
  // An id without a picture gives a null pixmap, which callers can test for.
  EXPECT_TRUE(CursorPixmap(306).isNull());
}

// The result depends on target, source and index, and for a hold also on the connected call.
// Source 130 dropped on the held view with index 4 and call 4 connected gives Hold; index 5 with
// call 4 connected gives Ignore. An index of -1 is refused there even though it equals a connected
// value of -1, so the index is checked before the two are compared.
TEST(CallDrop, TableOfTheCallViews) {
  struct Case {
    UINT target;
    int source, index, connected;
    CallDrop drop;
  };
  const Case cases[] = {
      {IDD_ACTIVE, 164, 4, -1, CallDrop::Answer},  {IDD_ACTIVE, 165, 4, -1, CallDrop::Unhold},
      {IDD_ACTIVE, 130, 4, 4, CallDrop::Refuse},   {IDD_ACTIVE, 164, -1, -1, CallDrop::Refuse},
      {IDD_ACTIVE, 3, 4, -1, CallDrop::Refuse},    {IDD_HELD, 130, 4, 4, CallDrop::Hold},
      {IDD_HELD, 130, 5, 4, CallDrop::Ignore},     {IDD_HELD, 130, -1, -1, CallDrop::Refuse},
      {IDD_HELD, 164, 4, 4, CallDrop::Refuse},     {IDD_HELD, 165, 4, 4, CallDrop::Refuse},
      {IDD_INCOMING, 130, 4, 4, CallDrop::Ignore}, {IDD_INCOMING, 164, -1, -1, CallDrop::Ignore},
      {IDD_BLF, 164, 4, 4, CallDrop::Refuse},
  };
  for (const Case& c : cases) {
    CDragItem item(c.source);
    item.SetIndex(c.index);
    EXPECT_EQ(DecideCallDrop(c.target, item, c.connected), c.drop)
        << c.target << " from " << c.source << " index " << c.index;
  }
}

// The ASSERT ends only this helper, not the test that called it. Writing one value is also what
// brings the key into being, which the width-saving test depends on.
void StoreIncoming(const char* name, DWORD value) {
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_INCOMING_KEY, name, value));
}

// A column with no stored width takes the width passed in, here 77. With all four shown the order
// is CID, DID, Duration, Detail, which puts Duration at index 2.
TEST(IncomingColumns, WithNothingStoredAllAreShownAsWideAsTheirContent) {
  CIncomingColumns columns;
  columns.Load();
  EXPECT_EQ(columns.Shown(),
            std::vector<IncomingColumn>(INCOMING_COLUMNS.begin(), INCOMING_COLUMNS.end()));
  for (IncomingColumn column : INCOMING_COLUMNS) EXPECT_EQ(columns.DisplayWidth(column, 77), 77);
  EXPECT_EQ(columns.IndexOf(IncomingColumn::Duration), 2);
}

// Value names are matched without regard to case, so "Did Width" serves the DID column. A stored
// width counts only if it is positive: 120 and 70 are used, while 0 and -10 fall back to the 77
// passed in.
TEST(IncomingColumns, StoredFlagsAndWidths) {
  StoreIncoming("Did", 0);
  StoreIncoming("CID", 0);
  StoreIncoming("Did Width", 70);
  StoreIncoming("Duration Width", 0);
  StoreIncoming("Detail Width", 0xFFFFFFF6);  // -10
  StoreIncoming("CID Width", 120);
  CIncomingColumns columns;
  columns.Load();
  EXPECT_TRUE(columns.IsShown(IncomingColumn::CID)) << "the key column is never hidden";
  EXPECT_EQ(columns.Shown(),
            (std::vector<IncomingColumn>{IncomingColumn::CID, IncomingColumn::Duration,
                                         IncomingColumn::Detail}));
  // With DID hidden, Duration moves from index 2 to 1, and the hidden column itself reports -1.
  EXPECT_EQ(columns.IndexOf(IncomingColumn::Duration), 1);
  EXPECT_EQ(columns.IndexOf(IncomingColumn::DID), -1);
  EXPECT_EQ(columns.DisplayWidth(IncomingColumn::CID, 77), 120);
  // A hidden column keeps its width, ready for when it is shown again.
  EXPECT_EQ(columns.DisplayWidth(IncomingColumn::DID, 77), 70) << "read as \"DID Width\"";
  EXPECT_EQ(columns.DisplayWidth(IncomingColumn::Duration, 77), 77);
  EXPECT_EQ(columns.DisplayWidth(IncomingColumn::Detail, 77), 77);
}

// Each index is valid for the list as the edits before it have left it. For "show DID, hide
// Duration" the insert at 1 makes CID, DID, Duration, Detail, so the delete is at 2. For "hide
// all" every delete is at 1, because the next column slides into that place. CID stays at 0
// throughout, so no edit uses that index.
TEST(IncomingColumns, OptionChangeEditsTheListAtTheRightIndexes) {
  using E = CIncomingColumnEdit;
  struct Case {
    const char* what;
    std::array<bool, 3> before;  // DID, Duration, Detail
    std::array<bool, 3> after;
    std::vector<E> edits;
  };
  const Case cases[] = {
      {"hide DID", {1, 1, 1}, {0, 1, 1}, {{E::Delete, 1, IncomingColumn::DID}}},
      {"show DID again", {0, 1, 1}, {1, 1, 1}, {{E::Insert, 1, IncomingColumn::DID}}},
      {"hide Duration", {1, 1, 1}, {1, 0, 1}, {{E::Delete, 2, IncomingColumn::Duration}}},
      {"hide Duration without DID",
       {0, 1, 1},
       {0, 0, 1},
       {{E::Delete, 1, IncomingColumn::Duration}}},
      {"show DID, hide Duration",
       {0, 1, 1},
       {1, 0, 1},
       {{E::Insert, 1, IncomingColumn::DID}, {E::Delete, 2, IncomingColumn::Duration}}},
      {"show Details alone", {0, 0, 0}, {0, 0, 1}, {{E::Insert, 1, IncomingColumn::Detail}}},
      {"hide all",
       {1, 1, 1},
       {0, 0, 0},
       {{E::Delete, 1, IncomingColumn::DID},
        {E::Delete, 1, IncomingColumn::Duration},
        {E::Delete, 1, IncomingColumn::Detail}}},
      {"nothing changed", {1, 0, 1}, {1, 0, 1}, {}},
  };
  const IncomingColumn others[] = {IncomingColumn::DID, IncomingColumn::Duration,
                                   IncomingColumn::Detail};
  for (const Case& c : cases) {
    // CID is left alone because its flag cannot hide it; the three other columns span all the
    // cases.
    CIncomingColumns before, after;
    for (int i = 0; i < 3; ++i) {
      before.SetShown(others[i], c.before[i]);
      after.SetShown(others[i], c.after[i]);
    }
    EXPECT_EQ(after.EditsFrom(before), c.edits) << c.what;
  }
}

TEST(IncomingColumns, WidthsAreSavedOnlyIntoTheExistingKey) {
  CIncomingColumns columns;
  columns.SetStoredWidth(IncomingColumn::CID, 140);
  columns.SetStoredWidth(IncomingColumn::Duration, 60);
  // -1 reports that the key is missing and nothing was written; 0 reports success.
  EXPECT_EQ(columns.SaveWidths(), -1);
  EXPECT_FALSE(win::RegKeyExists(HKEY_LOCAL_MACHINE, ORLEN_INCOMING_KEY)) << "never created";

  // Creates the key and plants a DID width of 5. The columns being saved have no width for DID, so
  // the save must overwrite it with 0.
  StoreIncoming("Did Width", 5);
  EXPECT_EQ(columns.SaveWidths(), 0);
  win::RegValues values;
  ASSERT_EQ(win::RegReadValues(HKEY_LOCAL_MACHINE, ORLEN_INCOMING_KEY, &values), 0);
  CIncomingColumns read;
  read.Load();
  EXPECT_EQ(read.StoredWidth(IncomingColumn::CID), 140);
  EXPECT_EQ(read.StoredWidth(IncomingColumn::DID), 0);
  EXPECT_EQ(read.StoredWidth(IncomingColumn::Duration), 60);
  EXPECT_EQ(read.StoredWidth(IncomingColumn::Detail), 0);
  // One value for each column. Registry names ignore case, so the new DID name lands on the old
  // value instead of adding a fifth.
  EXPECT_EQ(values.All().size(), 4u) << "\"DID Width\" replaces \"Did Width\"";
}

// Hours are not reduced to days: 90061 seconds are 25 * 3600 + 61, shown as 25:01:01, and the
// hours may grow to three digits. A negative wait, as when the clock is set back, shows as zero.
TEST(IncomingTexts, WaitingTimeGoesPastADay) {
  const std::pair<std::time_t, const char*> cases[] = {
      {0, "00:00:00"},     {59, "00:00:59"},    {3661, "01:01:01"},    {86399, "23:59:59"},
      {86400, "24:00:00"}, {90061, "25:01:01"}, {360000, "100:00:00"}, {-5, "00:00:00"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(FormatWaitingTime(seconds), text) << seconds;
}

// One blank joins number and name, and blanks at the end are dropped, which also removes the joint
// when the name is empty. Blanks at the front stay.
TEST(IncomingTexts, NumberAndNameWithoutTrailingBlanks) {
  EXPECT_EQ(JoinCallTexts("201", "Kim   "), "201 Kim");
  EXPECT_EQ(JoinCallTexts("0215550100", ""), "0215550100");
  EXPECT_EQ(JoinCallTexts("", ""), "");
  EXPECT_EQ(JoinCallTexts(" 7", "A B"), " 7 A B");
}

}  // namespace
