// The incoming-calls view driven as the engine drives it, by a stand-in document that holds a
// real call table.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QTableView>
#include <ctime>
#include <filesystem>
#include <set>

#include "console/messages.h"
#include "console/tapi_line.h"
#include "testing/console_fixture.h"
#include "testing/gui_app.h"
#include "testing/recording_windows.h"
#include "testing/temp_root.h"
#include "win/registry.h"
#include "windows/calllist/call_drag.h"
#include "windows/frame/frame_layout.h"
#include "windows/incoming/view_incoming.h"

namespace {

using console_test::Message;

// Stands in for the real document under three interfaces. The call table is that of a real
// CTAPILine, so the view reads true entries, while link registrations and garbage questions are
// only recorded for the tests to inspect.
class StandInDocument : public CDocument, public IConsoleDocument, public ICallViewDocument {
 public:
  StandInDocument() : m_tapi(this, m_ui) {}

  CTAPILine* GetTapiLine() override { return &m_tapi; }
  BOOL IsUrgentCall(int nIndex) override { return m_tapi.m_Calls[nIndex].bUrgent; }
  DWORD GetCallOrigin(int nIndex) override { return m_tapi.m_Calls[nIndex].nOrigin; }
  // An entry counts only with both a call handle and the offering state. Setting a call's state to
  // idle or connected is therefore enough to take it out of the count.
  int GetOfferingCallCount() override {
    int count = 0;
    for (const CALLENTRY& call : m_tapi.m_Calls)
      count += call.hCall && call.dwState == LINECALLSTATE_OFFERING;
    return count;
  }
  void RegisterWithLink() override { ++m_nRegistrations; }
  // Notes each question in the order asked. TRUE means the call is still alive and its row must
  // stay; an index not in m_kept is reported as released.
  BOOL ClearGarbageCall(int nIndex, UINT viewId) override {
    m_garbageAsked.push_back({nIndex, viewId});
    return m_kept.count(nIndex) ? TRUE : FALSE;
  }
  // The document's defaults.
  DWORD GetColour(ConsoleColour colour) override {
    const QColor rgb = DocumentColour(nullptr, colour);
    // Packs red into the lowest byte, then green, then blue, the layout that ColourOf takes apart.
    return static_cast<DWORD>(rgb.red() | rgb.green() << 8 | rgb.blue() << 16);
  }

  // Fills a table entry as if the exchange had just offered the call. Adding 100 keeps the handle
  // nonzero even for index 0, and waited moves the start into the past, so a long wait can be
  // tested without waiting. The reference points into the table, so later changes through it are
  // seen by the view.
  CALLENTRY& Offer(int index, const std::string& number, std::time_t waited = 0) {
    CALLENTRY& call = m_tapi.m_Calls[static_cast<size_t>(index)];
    call.hCall = static_cast<HCALL>(index + 100);
    call.dwState = LINECALLSTATE_OFFERING;
    call.strNumber = number;
    call.tmStateStart = std::time(nullptr) - waited;
    call.nOrigin = 2;
    return call;
  }

  // Declared before m_tapi, whose constructor takes a reference to it.
  console_test::RecordingUi m_ui;
  CTAPILine m_tapi;
  int m_nRegistrations = 0;
  std::vector<std::pair<int, UINT>> m_garbageAsked;
  std::set<int> m_kept;
};

// Brings the view up in the order it needs: the main frame is set first, then the view is created,
// given its document and sized, and the first update comes last because it registers through that
// document. Values a test wants the view to load must be stored before this object is made.
struct IncomingView {
  IncomingView() {
    SetMainFrame(&frame);
    EXPECT_TRUE(view.Create());
    view.SetDocument(&document);
    view.GetWidget()->resize(400, 240);
    view.OnInitialUpdate();
  }
  // Runs before the members are destroyed, so the view is torn down with no main frame set and not
  // with a pointer to one about to go.
  ~IncomingView() { SetMainFrame(nullptr); }
  // Delivers the timer message directly, so a test decides the number of ticks and need not wait
  // for seconds to pass.
  void Tick(int count = 1) {
    for (int i = 0; i < count; ++i) view.SendMessage(WM_TIMER, IDT_INCOMING, 0);
  }
  std::string Text(int row, int column) { return view.GetList().GetItemText(row, column); }
  std::vector<std::string> Headers() {
    std::vector<std::string> headers;
    QAbstractItemModel* model = view.GetList().GetTable()->model();
    for (int i = 0; i < model->columnCount(); ++i)
      headers.push_back(model->headerData(i, Qt::Horizontal).toString().toStdString());
    return headers;
  }

  // The application must exist before the view's widgets. The view is declared last and so
  // destroyed first, while its document and frame are still alive.
  QApplication& app = ui_test::GuiApp();
  console_test::RecordingFrame frame;
  StandInDocument document;
  CViewIncoming view;
};

void StoreIncoming(const char* name, DWORD value) {
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_INCOMING_KEY, name, value));
}

DWORD StoredIncoming(const char* name) {
  DWORD value = 0xDEAD;
  win::RegReadDword(HKEY_LOCAL_MACHINE, ORLEN_INCOMING_KEY, name, &value);
  return value;
}

TEST(ViewIncoming, FirstUpdateRegistersWithTheLinkAndSetsColumns) {
  IncomingView screen;
  EXPECT_EQ(screen.document.m_nRegistrations, 1);
  EXPECT_EQ(screen.Headers(), (std::vector<std::string>{"CID", "DID", "Duration", "Details"}));
  EXPECT_EQ(screen.view.GetList().m_nSourceView, 164);
  EXPECT_EQ(screen.view.GetList().GetColumnFormat(2), LVCFMT_RIGHT);
  // In a body of 400 by 240 the table starts 27 pixels down and leaves one pixel free at the left
  // and right and two at the bottom.
  EXPECT_EQ(screen.view.GetList().GetTable()->geometry(), QRect(1, 27, 398, 211));
  EXPECT_FALSE(screen.view.IsTimerRunning());
}

TEST(ViewIncoming, ACallIsListedWithItsWaitCountingAndARefreshKeepsTheWait) {
  IncomingView screen;
  // 25 * 3600 + 65 seconds is 25:01:05, a wait that would show as 01:01:05 if hours wrapped at a
  // day.
  CALLENTRY& call = screen.document.Offer(7, "0215550100", 25 * 3600 + 65);
  call.strName = "Harbour Office  ";
  call.strDIDTel = "8000";
  call.strDIDName = "Sales";
  call.strReason = "Forwarded From 300";
  screen.view.SetListItem(7);
  ASSERT_EQ(screen.view.GetList().GetItemCount(), 1);
  EXPECT_EQ(screen.Text(0, 0), "0215550100 Harbour Office");
  EXPECT_EQ(screen.Text(0, 1), "8000 Sales");
  // A new row starts at zero whatever the call has already waited; the first tick writes the real
  // time.
  EXPECT_EQ(screen.Text(0, 2), "00:00:00");
  EXPECT_EQ(screen.Text(0, 3), "Forwarded From 300");
  EXPECT_EQ(screen.view.GetList().GetItemData(0), 7u);
  EXPECT_TRUE(screen.view.IsTimerRunning());

  screen.Tick();
  // The last digit is left open, so a few seconds lost in a slow run do not fail the test.
  EXPECT_EQ(screen.Text(0, 2).substr(0, 7), "25:01:0")
      << "no wrap after a day: " << screen.Text(0, 2);
  const std::string waited = screen.Text(0, 2);
  call.strName = "Harbour";
  // A call that already has a row is found by its index. Its texts are written again, but the
  // duration cell is left to the timer.
  screen.view.SetListItem(7);
  EXPECT_EQ(screen.view.GetList().GetItemCount(), 1) << "refreshed, not added";
  EXPECT_EQ(screen.Text(0, 0), "0215550100 Harbour");
  EXPECT_EQ(screen.Text(0, 2), waited) << "the refresh keeps the wait";

  // Index 3 is lower than 7 and yet comes second: rows stand in order of arrival, not of call
  // index.
  CALLENTRY& second = screen.document.Offer(3, "202", 40);
  screen.view.SetListItem(3);
  EXPECT_EQ(screen.view.GetList().GetItemData(1), 3u) << "a second call is listed below the first";
  // Changes the entry in the table itself. The tick then passes over this call, so the 40 seconds
  // it had waited are never written to its cell.
  second.dwState = LINECALLSTATE_CONNECTED;
  screen.Tick();
  EXPECT_EQ(screen.Text(1, 2), "00:00:00") << "a call no longer offered keeps its text";
}

TEST(ViewIncoming, TheTimerRunsWhileRowsExist) {
  IncomingView screen;
  screen.document.Offer(1, "201", 5);
  screen.view.SetListItem(1);
  // No tick is sent here; the view's own timer has to fire from the event loop.
  ASSERT_TRUE(ui_test::PumpUntil([&] { return screen.Text(0, 2) != "00:00:00"; }, 3000))
      << "the one-second timer counts";
  screen.document.Offer(2, "202");
  screen.view.SetListItem(2);
  screen.view.DeleteItem(99);
  EXPECT_EQ(screen.view.GetList().GetItemCount(), 2) << "a call without a row is ignored";
  // One row is left after this, so the timer must go on; only the next delete empties the list.
  screen.view.DeleteItem(1);
  EXPECT_TRUE(screen.view.IsTimerRunning());
  screen.view.DeleteItem(2);
  EXPECT_FALSE(screen.view.IsTimerRunning()) << "stopped with the last row";
  screen.document.Offer(4, "204", 5);
  screen.view.SetListItem(4);
  EXPECT_TRUE(screen.view.IsTimerRunning()) << "started again by the first row";
}

// The timer also checks, on each sixth tick, whether any call is still offered. Ticks 1 to 6 find
// five offered calls and keep the rows. Once the calls are idle, ticks 7 to 11 change nothing and
// tick 12 clears the list and stops the timer.
TEST(ViewIncoming, EverySixthTickRowsGoWhenTheEngineOffersNoCall) {
  IncomingView screen;
  for (int index = 10; index < 15; ++index) {
    screen.document.Offer(index, std::to_string(index));
    screen.view.SetListItem(index);
  }
  screen.Tick(6);
  EXPECT_EQ(screen.view.GetList().GetItemCount(), 5) << "still offered";
  // Only the table changes and the view is not told, as when the notice of a call's end never
  // arrives.
  for (int index = 10; index < 15; ++index)
    screen.document.m_tapi.m_Calls[index].dwState = LINECALLSTATE_IDLE;
  screen.Tick(5);
  EXPECT_EQ(screen.view.GetList().GetItemCount(), 5) << "only at the sixth tick";
  screen.Tick();
  EXPECT_EQ(screen.view.GetList().GetItemCount(), 0);
  EXPECT_FALSE(screen.view.IsTimerRunning());
}

// Hiding Duration removes the cell but not the timer, because the timer also drives the sixth-tick
// check.
TEST(ViewIncoming, WithoutTheDurationColumnDetailsFollowDidAndTheTimerStillRuns) {
  StoreIncoming("Duration", 0);
  StoreIncoming("CID", 0);
  IncomingView screen;
  EXPECT_EQ(screen.Headers(), (std::vector<std::string>{"CID", "DID", "Details"}))
      << "CID always kept";
  CALLENTRY& call = screen.document.Offer(5, "201", 100);
  call.strReason = "Call Back";
  screen.view.SetListItem(5);
  EXPECT_EQ(screen.Text(0, 2), "Call Back");
  EXPECT_TRUE(screen.view.IsTimerRunning());
  screen.Tick();
  // Column 2 now holds Details. A tick that wrote to the usual place of Duration would overwrite
  // the reason.
  EXPECT_EQ(screen.Text(0, 2), "Call Back");
  call.dwState = LINECALLSTATE_IDLE;
  // With the tick above, these five make six.
  screen.Tick(5);
  EXPECT_EQ(screen.view.GetList().GetItemCount(), 0) << "the resync still runs";
}

// Follows one option change out and back. The view first saves its current widths, then reads the
// flags again and edits the columns in place, so the listed call keeps its row throughout.
TEST(ViewIncoming, OptionChangeEditsColumnsAndSavesWidths) {
  StoreIncoming("Did Width", 77);
  IncomingView screen;
  screen.document.Offer(5, "201", 30);
  screen.view.SetListItem(5);
  // Widens CID on screen only; the new width must reach the registry with the option change below.
  screen.view.GetList().SetColumnWidth(0, 123);

  StoreIncoming("Did", 0);
  screen.view.SendMessage(WMUSER_OPTION_CHANGE, 0, 0);
  EXPECT_EQ(screen.Headers(), (std::vector<std::string>{"CID", "Duration", "Details"}));
  EXPECT_EQ(screen.view.GetDurationIndex(), 1);
  EXPECT_EQ(StoredIncoming("CID Width"), 123u);
  // The width that fits both the heading and a sample duration, which is what a column without a
  // stored width is shown at.
  const int fit = screen.view.GetList().FitWidth(1, "Duration", CALL_DURATION_SAMPLE);
  EXPECT_GT(fit, 50);
  EXPECT_EQ(StoredIncoming("Duration Width"), static_cast<DWORD>(fit))
      << "a width still at 0 takes the shown width";
  // Duration has moved from column 2 to 1, so the tick must use the new index and not the one
  // known at the start.
  screen.Tick();
  EXPECT_EQ(screen.Text(0, 1).substr(0, 6), "00:00:") << "the wait goes to the column's new place";

  StoreIncoming("Did", 1);
  screen.view.SendMessage(WMUSER_OPTION_CHANGE, 0, 0);
  EXPECT_EQ(screen.Headers(), (std::vector<std::string>{"CID", "DID", "Duration", "Details"}));
  // The width 77 was stored before the view existed and has survived the time DID was hidden.
  EXPECT_EQ(screen.view.GetList().GetColumnWidth(1), 77)
      << "back at column 1 with its stored width";
  EXPECT_EQ(screen.view.GetDurationIndex(), 2);
}

// Closing the inner scope destroys the view, and that saves the widths. The flag written first is
// there only to make the key exist, without which nothing would be saved.
TEST(ViewIncoming, WidthsAreSavedWhenTheViewGoesIntoAnExistingKeyOnly) {
  StoreIncoming("CID", 1);
  DWORD fit = 0;
  {
    IncomingView screen;
    screen.view.GetList().SetColumnWidth(3, 140);
    // Worked out while the view is alive, since it depends on the list's font, and compared after
    // the view has gone.
    fit = static_cast<DWORD>(screen.view.GetList().FitWidth(0, "CID", CALL_NUMBER_SAMPLE));
  }
  EXPECT_EQ(StoredIncoming("Detail Width"), 140u);
  EXPECT_EQ(StoredIncoming("CID Width"), fit) << "the width that fits its content";
  // With the key gone, a second view comes and goes and must not bring it back.
  win::RegDeleteTree(HKEY_LOCAL_MACHINE, ORLEN_INCOMING_KEY);
  { IncomingView screen; }
  EXPECT_FALSE(win::RegKeyExists(HKEY_LOCAL_MACHINE, ORLEN_INCOMING_KEY));
}

TEST(ViewIncoming, GarbageClearingAsksFromTheLastRowAndDropsReleasedCalls) {
  IncomingView screen;
  for (int index : {1, 2, 3}) {
    screen.document.Offer(index, std::to_string(index));
    screen.view.SetListItem(index);
  }
  // Only call 2 is still alive, so rows 3 and 1 must go on either side of it.
  screen.document.m_kept = {2};
  screen.view.SendMessage(WM_COMMAND, ID_VIEW_REFRESH_INCOMING, 0);
  // Asking from the last row upwards means that deleting a row does not shift those still to be
  // asked, so none is skipped.
  EXPECT_EQ(screen.document.m_garbageAsked,
            (std::vector<std::pair<int, UINT>>{{3, 164}, {2, 164}, {1, 164}}));
  ASSERT_EQ(screen.view.GetList().GetItemCount(), 1);
  EXPECT_EQ(screen.view.GetList().GetItemData(0), 2u);
  EXPECT_TRUE(screen.view.IsTimerRunning());
  // Now no call is kept. The direct call takes the same path as the refresh command, and the timer
  // stops with the last row.
  screen.document.m_kept.clear();
  screen.view.OnClearGarbageCalls();
  EXPECT_EQ(screen.view.GetList().GetItemCount(), 0);
  EXPECT_FALSE(screen.view.IsTimerRunning());
}

TEST(ViewIncoming, SelectionFocusKeysAndDoubleClickGoToTheFrame) {
  IncomingView screen;
  EXPECT_EQ(screen.view.GetSelectedCallIndex(TRUE), -1) << "no rows";
  for (int index : {8, 9}) {
    screen.document.Offer(index, std::to_string(index));
    screen.view.SetListItem(index);
  }
  EXPECT_EQ(screen.view.GetSelectedCallIndex(FALSE), -1) << "nothing selected";
  // TRUE asks for the first row's call, and gets it even when another row is selected; FALSE asks
  // for the selected call and gives -1 if there is none.
  EXPECT_EQ(screen.view.GetSelectedCallIndex(TRUE), 8);
  screen.view.GetList().SelectItem(1);
  EXPECT_EQ(screen.view.GetSelectedCallIndex(FALSE), 9);
  EXPECT_EQ(screen.view.GetSelectedCallIndex(TRUE), 8) << "the first row when asked for it";

  // Drops whatever setting up and selecting have posted, so the list checked below starts with F2.
  screen.frame.m_posted.clear();
  screen.view.SendMessage(WMUSER_F2, 0, 0);
  EXPECT_EQ(screen.view.GetSelectedCallIndex(FALSE), 8) << "F2 selects the first row";
  EXPECT_TRUE(screen.view.HasFocusFrame());
  screen.view.SendMessage(WMUSER_KILL_FOCUS, 0, 0);
  EXPECT_FALSE(screen.view.HasFocusFrame());

  // A handled key is passed to the frame and returns true. Return and Delete go as virtual keys,
  // 0x0D and 0x2E, while characters such as 'a' and '-' go as WMUSER_CHAR. The Up key returns
  // false and posts nothing, which leaves it to the list.
  EXPECT_TRUE(screen.view.PreTranslateKey(Qt::Key_Return, "\r"));
  EXPECT_TRUE(screen.view.PreTranslateKey(Qt::Key_Delete, ""));
  EXPECT_TRUE(screen.view.PreTranslateKey(Qt::Key_A, "a"));
  EXPECT_TRUE(screen.view.PreTranslateKey(Qt::Key_Minus, "-"));
  EXPECT_FALSE(screen.view.PreTranslateKey(Qt::Key_Up, "")) << "the list moves its selection";
  QTableView* table = screen.view.GetList().GetTable();
  emit table->doubleClicked(table->model()->index(0, 0));

  std::vector<Message> posted = screen.frame.m_posted;
  // Must come before the split below, since begin() + 1 is invalid on an empty vector.
  ASSERT_GE(posted.size(), 1u);
  EXPECT_EQ(posted[0], (Message{WMUSER_FOCUSED, 0, 164}));
  const std::vector<Message> rest(posted.begin() + 1, posted.end());
  EXPECT_EQ(rest, (std::vector<Message>{{WMUSER_VIRTUAL_KEY, 0x0D, 1},
                                        {WMUSER_VIRTUAL_KEY, 0x2E, 1},
                                        {WMUSER_CHAR, 'a', 1},
                                        {WMUSER_CHAR, '-', 1},
                                        {WM_COMMAND, ID_CALL_ANSWER, 0}}));
}

TEST(ViewIncoming, ACallDraggedOverIsTakenAndNothingElse) {
  IncomingView screen;
  QWidget* body = screen.view.GetWidget();
  body->show();
  // The call comes from another view, with index 4. Copy and move are both offered, and the view
  // must settle on copy.
  std::unique_ptr<QMimeData> call(MakeCallDragData(IDD_ACTIVE, 4));
  QDragEnterEvent over(QPoint(20, 60), Qt::CopyAction | Qt::MoveAction, call.get(), Qt::LeftButton,
                       Qt::NoModifier);
  QApplication::sendEvent(body, &over);
  EXPECT_TRUE(over.isAccepted());
  EXPECT_EQ(over.dropAction(), Qt::CopyAction);

  QMimeData text;
  // The text reads like a phone number, but without the call format it is refused.
  text.setText("0215550100");
  QDragEnterEvent other(QPoint(20, 60), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(body, &other);
  EXPECT_FALSE(other.isAccepted());
}

// Runs the view inside the real application and frame, with only the document replaced, to show
// that the engine's way in reaches the same object as the pane.
TEST(ViewIncoming, InTheMainFrameTheEngineListsCallsThroughTheIncomingPane) {
  ui_test::GuiApp();
  StandInDocument* document = nullptr;
  // The first factory keeps a plain pointer to the document before handing over ownership. That
  // pointer is good only until the documents are closed at the end.
  CCastrelApp console(CCastrelTemplateClasses{[&] {
                                                auto made = std::make_unique<StandInDocument>();
                                                document = made.get();
                                                return made;
                                              },
                                              [] { return std::make_unique<CMainFrame>(); },
                                              nullptr});
  ASSERT_TRUE(console.InitInstance());
  auto* frame = dynamic_cast<CMainFrame*>(console.m_pMainWnd);
  ASSERT_NE(frame, nullptr);
  auto* view = dynamic_cast<CViewIncoming*>(frame->GetPane(ConsoleView::Incoming));
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(ui_test::PumpUntil([&] { return document->m_nRegistrations == 1; }, 3000))
      << "its first update registered the console";

  // As the engine reaches it.
  auto* incoming = dynamic_cast<IIncomingView*>(GetMainFrame()->FindView(ConsoleView::Incoming));
  // The engine knows only the interface; this shows that it leads to the very view sitting in the
  // pane.
  ASSERT_EQ(incoming, view);
  document->Offer(11, "0215550100", 2).strName = "Harbour Office";
  incoming->SetListItem(11);
  document->Offer(12, "0215550111").strName = "Pier Seven";
  incoming->SetListItem(12);
  CCallListCtrl& list = view->GetList();
  EXPECT_EQ(list.GetItemText(0, 0), "0215550100 Harbour Office");
  EXPECT_EQ(list.GetItemText(1, 0), "0215550111 Pier Seven");
  // The second call started with no wait, so its text changes only after a real second has passed.
  ASSERT_TRUE(ui_test::PumpUntil([&] { return list.GetItemText(1, 2) != "00:00:00"; }, 3000))
      << "both waits count";
  // The first call was offered with a head start of 2 seconds. When the second shows at least 1,
  // the first must show at least 3.
  EXPECT_GE(list.GetItemText(0, 2), "00:00:03");

  const std::string picture = (testing_support::TempRoot() / "incoming-calls.png").string();
  EXPECT_TRUE(frame->SavePicture(picture));
  EXPECT_GT(std::filesystem::file_size(picture), 0u);
  // The state changes before the row is removed, in the order of a call answered at another
  // station.
  document->m_tapi.m_Calls[11].dwState = LINECALLSTATE_CONNECTED;
  incoming->DeleteItem(11);
  ASSERT_EQ(list.GetItemCount(), 1) << "answered elsewhere, the call leaves the list";
  EXPECT_EQ(list.GetItemData(0), 12u);
  console.CloseAllDocuments();
  console.ExitInstance();
}

}  // namespace

namespace {

// At the frame's default size and with nothing stored, a 20-digit caller's number, name, DID and
// wait each fit inside their cell, and the cells inside the list.
TEST(ViewIncoming, ATwentyDigitCallerReadsWholeAtTheDefaultSize) {
  IncomingView screen;
  // The view gets the frame's default w0 and h1 in place of the fixture's 400 by 240, since column
  // widths depend on the room there is.
  const CFrameSizes defaults;
  screen.view.GetWidget()->resize(defaults.w0, defaults.h1);
  CALLENTRY& call = screen.document.Offer(3, "01234567890123456789", 3599);
  call.strName = "Ann Archer";
  call.strDIDTel = "80001234";
  screen.view.SetListItem(3);
  screen.Tick();
  // Lets pending layout and resize events run, so the rectangles measured below are final.
  QApplication::processEvents();
  CCallListCtrl& list = screen.view.GetList();
  const QFontMetrics metrics(list.GetTable()->font());
  const int viewport = list.GetTable()->viewport()->width();
  // Number and name are listed apart because each is measured by itself: they need not fit side by
  // side on one line of the CID cell. The wait of 3599 seconds gives 00:59:59.
  const std::pair<int, std::vector<std::string>> cells[] = {
      {0, {"01234567890123456789", "Ann Archer"}}, {1, {"80001234"}}, {2, {"00:59:59"}}};
  EXPECT_EQ(screen.Text(0, 2), "00:59:59");
  // The header length is the sum of the column widths. Equal to the viewport, it leaves neither a
  // gap nor a need to scroll.
  EXPECT_EQ(list.GetTable()->horizontalHeader()->length(), viewport)
      << "Details takes what is left: nothing scrolls sideways";
  for (const auto& [column, texts] : cells) {
    const QRect text = list.GetCellTextRect(0, column);
    // Checked as well as the width: a cell could be wide enough for its text and still reach past
    // the visible edge.
    EXPECT_LE(text.right(), viewport) << "column " << column << " runs out of the list";
    for (const std::string& shown : texts)
      EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(shown)), text.width())
          << shown << " is cut in column " << column;
  }
}

}  // namespace
