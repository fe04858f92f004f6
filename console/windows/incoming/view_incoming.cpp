/*
 * Lists the offered calls in a table under a painted title strip, one row per call with its
 * waiting time. A row's item data is the call's index in the engine's table, and additions,
 * removals, timer ticks and clean-up all find the call through it. The one-second timer runs while
 * there are rows: it starts with the first and stops when the last goes. Column widths are written
 * back on an option change and once at closing, from the widget or the window, whichever ends
 * first. Keys and double clicks are posted to the main frame, which acts on them.
 */
#include "windows/incoming/view_incoming.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTableView>
#include <QWidget>
#include <ctime>

#include "console/messages.h"
#include "console/tapi_line.h"
#include "console/trace_log.h"
#include "ui/message_box.h"
#include "ui/strings.h"
#include "windows/calllist/call_drag.h"

namespace {

// The strip fills the pixel rows 1 to 24, and the list begins at 27, just below it.
constexpr int kTitleBottom = 25;
constexpr int kTextBottom = 20;
constexpr int kListTop = 27;

// Keys the main frame takes as virtual keys.
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_DELETE = 0x2E;
constexpr WPARAM VK_INSERT = 0x2D;
constexpr WPARAM VK_HANGUL = 0x15;
constexpr WPARAM VK_PROCESSKEY = 0xE5;

// Zero means the key has no virtual key here, and PreTranslateKey then looks at the typed text
// instead.
WPARAM VirtualKeyOf(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Hangul: return VK_HANGUL;
    case Qt::Key_Hangul_Hanja: return VK_PROCESSKEY;
    default: return 0;
  }
}

}  // namespace

// The view's widget: the title strip and focus frame, the list below, the drop target.
class CIncomingBody : public CPaneBody {
 public:
  explicit CIncomingBody(CViewIncoming& view) : CPaneBody(view), m_view(view) {
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
  }
  // The table is a child of this widget and is deleted only after this destructor body has run, so
  // its column widths can still be read here.
  ~CIncomingBody() override { m_view.SaveWidthsOnClose(); }

  // Leaves one pixel free at each side and two below. In a body 200 high the list is 171 high and
  // covers the rows 27 to 197.
  void PlaceList() {
    if (QTableView* table = m_view.GetList().GetTable())
      table->setGeometry(1, kListTop, width() - 2, height() - 29);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const int w = width();
    painter.fillRect(QRect(QPoint(1, 1), QPoint(w - 2, kTitleBottom - 1)),
                     m_view.TitleColour(ConsoleColour::TitleBk));
    painter.setPen(m_view.TitleColour(ConsoleColour::TitleText));
    const QFontMetrics metrics = painter.fontMetrics();
    // Puts the bottom of the letters at kTextBottom: with a descent of 4 the baseline is 16.
    const int baseline = kTextBottom - metrics.descent();
    const QString key = QString::fromStdString(ui::LoadString(10006));
    const QString title = QString::fromStdString(ui::LoadString(10001));
    painter.drawText(3, baseline, key);
    // Centred on the strip: at width 300 a title 60 wide starts at 150 - 30 = 120.
    painter.drawText(w / 2 - metrics.horizontalAdvance(title) / 2, baseline, title);
    // Without the focus frame the outline is drawn in the background colour and so disappears into
    // the strip.
    painter.setPen(m_view.TitleColour(m_view.HasFocusFrame() ? ConsoleColour::TitleFs
                                                             : ConsoleColour::TitleBk));
    painter.drawPolyline(
        QPolygon({QPoint(1, 1), QPoint(w - 2, 1), QPoint(w - 2, 24), QPoint(1, 24), QPoint(1, 1)}));
    m_paintedWidth = w;
  }
  void resizeEvent(QResizeEvent*) override {
    PlaceList();
    // The strip depends on the width alone, through its right edge and the centred title, so a
    // change of height needs no full repaint. The starting value of -1 matches no real width.
    if (width() != m_paintedWidth) update();
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // An event the view has used stops here and does not reach the table.
    if (m_view.ForwardChildEvent(*event, true)) return true;
    return QWidget::eventFilter(watched, event);
  }
  void dragEnterEvent(QDragEnterEvent* event) override { DragOver(event); }
  void dragMoveEvent(QDragMoveEvent* event) override { DragOver(event); }
  void dropEvent(QDropEvent* event) override {
    // A call dropped here is taken and nothing is done with it.
    if (!OffersFormat(event->mimeData(), CallClipboardFormat())) return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
  }

 private:
  // Shared by drag enter and drag move; data without the call format is refused.
  void DragOver(QDropEvent* event) {
    if (!OffersFormat(event->mimeData(), CallClipboardFormat())) return event->ignore();
    TraceLog("[CViewIncoming::OnDragOver]");
    event->setDropAction(Qt::CopyAction);
    event->accept();
  }

  CViewIncoming& m_view;
  int m_paintedWidth = -1;
};

CViewIncoming::CViewIncoming() : CConsolePane(ConsoleView::Incoming) {}

// Destroyed here, so that the window's end still sees the view and its list.
CViewIncoming::~CViewIncoming() { DestroyWindow(); }

BOOL CViewIncoming::Create() {
  if (!CreateEx(nullptr, std::string())) return FALSE;
  m_pBody = new CIncomingBody(*this);
  m_pBody->setObjectName(QStringLiteral("pane-%1").arg(IDD_INCOMING));
  if (!m_wndList.Create(m_pBody, IDC_INCOMING_LIST)) return FALSE;
  // Lets the body see the table's events first and pass them to the view through
  // ForwardChildEvent.
  m_wndList.GetTable()->installEventFilter(m_pBody);
  QObject::connect(m_wndList.GetTable(), &QAbstractItemView::doubleClicked, m_pBody,
                   [this](const QModelIndex&) { OnDblClkList(); });
  AttachWidget(m_pBody);
  return TRUE;
}

void CViewIncoming::OnInitialUpdate() {
  TraceLog("[CViewIncoming::OnInitialUpdate] begin");
  CConsolePane::OnInitialUpdate();
  if (ICallViewDocument* document = CallDocument()) document->RegisterWithLink();
  m_wndList.SetDocument(CallDocument());
  // Loaded before InsertColumns, which takes the shown columns, their order and their widths from
  // it.
  m_columns.Load();
  InsertColumns();
  if (m_pBody) m_pBody->PlaceList();
  m_wndList.m_nSourceView = IDD_INCOMING;
  TraceLog("[CViewIncoming::OnInitialUpdate] end");
}

int CViewIncoming::ColumnWidth(IncomingColumn column) const {
  const int fit = m_wndList.FitWidth(m_columns.IndexOf(column),
                                     ui::LoadString(CIncomingColumns::HeaderId(column)),
                                     CIncomingColumns::SampleText(column));
  return m_columns.DisplayWidth(column, fit);
}

// Hidden columns get no index, so list positions run without gaps. The position of Duration is
// remembered for the timer, which takes a negative value to mean there is no such column.
void CViewIncoming::InsertColumns() {
  int index = 0;
  for (IncomingColumn column : m_columns.Shown()) {
    const int format = column == IncomingColumn::Duration ? LVCFMT_RIGHT : LVCFMT_LEFT;
    m_wndList.InsertColumn(index++, ui::LoadString(CIncomingColumns::HeaderId(column)), format,
                           ColumnWidth(column), m_columns.FillsRoom(column));
  }
  m_nDurationIndex = m_columns.IndexOf(IncomingColumn::Duration);
}

LRESULT CViewIncoming::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WMUSER_F2: OnF2(); return 0;
    case WMUSER_KILL_FOCUS: OnUserKillFocus(); return 0;
    case WMUSER_OPTION_CHANGE: OnOptionChange(); return 0;
    case WM_COMMAND:
      if ((wParam & 0xFFFF) == ID_VIEW_REFRESH_INCOMING) {
        OnClearGarbageCalls();
        // Only this command ends here; other commands go on to the base class.
        return 0;
      }
      break;
    default: break;
  }
  return CConsolePane::WindowProc(message, wParam, lParam);
}

// Checks the index, which comes from messages to the view or from item data, against the current
// table size. The pointer leads into the engine's own table, so callers fetch it anew for each
// use.
CALLENTRY* CViewIncoming::CallEntry(int nIndex) {
  IConsoleDocument* document = GetDocument();
  CTAPILine* tapi = document ? document->GetTapiLine() : nullptr;
  if (!tapi || nIndex < 0 || nIndex >= static_cast<int>(tapi->m_Calls.size())) return nullptr;
  return &tapi->m_Calls[static_cast<size_t>(nIndex)];
}

// Null when there is no document or when it does not offer the call interface.
ICallViewDocument* CViewIncoming::CallDocument() {
  return dynamic_cast<ICallViewDocument*>(CView::GetDocument());
}

void CViewIncoming::SetListItem(int nIndex) {
  const CALLENTRY* call = CallEntry(nIndex);
  if (!call) {
    TraceLog("CViewIncoming::SetListItem - no call entry [nIndex : %d]", nIndex);
    return;
  }
  const int count = m_wndList.GetItemCount();
  // The call index decides between adding and refreshing, so a second notice for the same call
  // changes its row and makes no duplicate.
  int row = m_wndList.FindItemData(static_cast<DWORD_PTR>(nIndex));
  const bool isNew = row < 0;
  const std::string cid = JoinCallTexts(call->strNumber, call->strName);
  if (isNew) {
    row = m_wndList.InsertItem(count, cid);
    if (row < 0) return;
    TraceLog(
        "CViewIncoming::SetListItem --> InsertItem[nItem : %d, Label : %s, Total List Count : %d]",
        row, cid.c_str(), m_wndList.GetItemCount());
  } else {
    m_wndList.SetItemText(row, 0, cid);
  }
  // Column 0 holds the caller. With DID and Duration shown, DID is 1, Duration 2 and Detail 3;
  // with DID hidden, Duration is 1 and Detail 2.
  int column = 1;
  if (m_columns.IsShown(IncomingColumn::DID))
    m_wndList.SetItemText(row, column++, JoinCallTexts(call->strDIDTel, call->strDIDName));
  if (m_columns.IsShown(IncomingColumn::Duration)) {
    // A refresh leaves the cell to the timer, so the waiting time does not jump back to zero.
    if (isNew) m_wndList.SetItemText(row, column, FormatWaitingTime(0));
    ++column;
  }
  if (m_columns.IsShown(IncomingColumn::Detail))
    m_wndList.SetItemText(row, column, call->strReason);
  // Until this is set, FindItemData cannot find a new row by its call.
  m_wndList.SetItemData(row, static_cast<DWORD_PTR>(nIndex));
  m_wndList.SendMessage(WMUSER_REMEASURE);
  // The count was taken before the insertion, so zero means this is the first row.
  if (count == 0) {
    StartTimer();
    TraceLog("[CViewIncoming::SetListItem] timer set");
  }
}

void CViewIncoming::DeleteItem(int nIndex) {
  const int row = m_wndList.FindItemData(static_cast<DWORD_PTR>(nIndex));
  if (row < 0) return;
  m_wndList.DeleteItem(row);
  TraceLog("CViewIncoming::DeleteItem[nIndex : %d, Total Count : %d]", nIndex,
           m_wndList.GetItemCount());
  // Without rows there is nothing to count, so the timer rests until SetListItem adds one.
  if (m_wndList.GetItemCount() == 0) {
    StopTimer();
    TraceLog("[CViewIncoming::DeleteItem] timer killed");
  }
}

// Returns a call index, not a row. With bFirstRow the top row is taken whatever is selected; an
// empty list falls through to the selection, and no selection gives -1.
int CViewIncoming::GetSelectedCallIndex(BOOL bFirstRow) {
  if (bFirstRow && m_wndList.GetItemCount() > 0) return static_cast<int>(m_wndList.GetItemData(0));
  const int row = m_wndList.GetSelectedItem();
  return row < 0 ? -1 : static_cast<int>(m_wndList.GetItemData(row));
}

void CViewIncoming::StartTimer() {
  SetTimer(IDT_INCOMING, INCOMING_TIMER_MS);
  m_bTimerRunning = true;
}

void CViewIncoming::StopTimer() {
  KillTimer(IDT_INCOMING);
  m_bTimerRunning = false;
}

void CViewIncoming::OnTimer(UINT_PTR id) {
  if (id != IDT_INCOMING) return CConsolePane::OnTimer(id);
  if (m_nDurationIndex >= 0) {
    // Read once, so that all rows are measured against the same moment.
    const std::time_t now = std::time(nullptr);
    for (int row = 0; row < m_wndList.GetItemCount(); ++row) {
      const CALLENTRY* call = CallEntry(static_cast<int>(m_wndList.GetItemData(row)));
      // A call in another state keeps the last time shown.
      if (call && call->dwState == LINECALLSTATE_OFFERING)
        m_wndList.SetItemText(row, m_nDurationIndex, FormatWaitingTime(now - call->tmStateStart));
    }
  }
  // Five ticks count up and the sixth compares, about every six seconds. The counter is not reset
  // when the timer stops: left at 3, it leads to a comparison on the third tick after the restart.
  if (m_nTick < INCOMING_SYNC_TICKS) {
    ++m_nTick;
  } else {
    m_nTick = 0;
    if (m_wndList.GetItemCount() > 0) SyncIncomingView();
  }
  CConsolePane::OnTimer(id);
}

void CViewIncoming::SyncIncomingView() {
  TraceLog("CViewIncoming::SyncIncomingView()");
  ICallViewDocument* document = CallDocument();
  // While any call is still offered no row is touched, so single stale rows are left to
  // OnClearGarbageCalls.
  if (!document || document->GetOfferingCallCount() != 0) return;
  TraceLog(
      "CViewIncoming::SyncIncomingView() - No Offering Call. all existing list items(Offering "
      "Call) will be "
      "deleted.");
  while (m_wndList.GetItemCount() > 0) {
    const int nIndex = static_cast<int>(m_wndList.GetItemData(0));
    m_wndList.DeleteItem(0);
    TraceLog("CViewIncoming::SyncIncomingView() - deleted the existing item[nIndex : %d]", nIndex);
  }
  StopTimer();
  TraceLog("CViewIncoming::SyncIncomingView() - timer killed");
}

void CViewIncoming::OnClearGarbageCalls() {
  ICallViewDocument* document = CallDocument();
  if (!document) return;
  // Runs from the bottom up, because deleting a row shifts those below it, which have already been
  // visited. A row stays when the document answers true for its call.
  for (int row = m_wndList.GetItemCount() - 1; row >= 0; --row) {
    if (document->ClearGarbageCall(static_cast<int>(m_wndList.GetItemData(row)), IDD_INCOMING))
      continue;
    m_wndList.DeleteItem(row);
    TraceLog("CViewIncoming::OnClearGarbageCalls() -> Index No.[%d]", row);
  }
  if (m_wndList.GetItemCount() == 0) {
    StopTimer();
    TraceLog("[CViewIncoming::OnClearGarbageCalls] timer killed");
  }
}

// Reads the widths from the list, so the shown columns in m_columns must still be the ones the
// list was built with. A fill column is stored as 0 instead of its momentary width.
void CViewIncoming::SaveWidths() {
  for (IncomingColumn column : m_columns.Shown()) {
    // A width still at its default is saved too, so that a resize on a fresh install is kept.
    const int index = m_columns.IndexOf(column);
    // A column still filling the room keeps filling it next time.
    if (index < m_wndList.GetColumnCount())
      m_columns.SetStoredWidth(column,
                               m_wndList.IsFillColumn(index) ? 0 : m_wndList.GetColumnWidth(index));
  }
  if (m_columns.SaveWidths() > 0)
    MessageBox(GetSafeHwnd(), OPTION_NOT_APPLIED_TEXT, ui::LoadString(IDS_APP_TITLE), MB_OK);
}

void CViewIncoming::OnOptionChange() {
  TraceLog("[CViewIncoming::OnOptionChange] WMUSER_OPTION_CHANGE detected");
  // Must come before LoadFlags: with the new flags IndexOf would point at other list columns, and
  // widths would be saved under the wrong ones.
  SaveWidths();
  const CIncomingColumns before = m_columns;
  m_columns.LoadFlags();
  // Only the differences from the earlier set are applied, in the order given, so columns that
  // stay are not rebuilt.
  for (const CIncomingColumnEdit& edit : m_columns.EditsFrom(before)) {
    if (edit.kind == CIncomingColumnEdit::Delete) {
      m_wndList.DeleteColumn(edit.index);
    } else {
      const int format = edit.column == IncomingColumn::Duration ? LVCFMT_RIGHT : LVCFMT_LEFT;
      m_wndList.InsertColumn(edit.index, ui::LoadString(CIncomingColumns::HeaderId(edit.column)),
                             format, ColumnWidth(edit.column), m_columns.FillsRoom(edit.column));
    }
  }
  m_nDurationIndex = m_columns.IndexOf(IncomingColumn::Duration);
  if (m_pBody) m_pBody->PlaceList();
}

// The first press moves the focus to the list. A press when the list already has it brings no
// focus event, so the top row is selected here.
void CViewIncoming::OnF2() {
  QTableView* table = m_wndList.GetTable();
  if (!table) return;
  const bool hadFocus = table->hasFocus();
  table->setFocus();
  if (!table->hasFocus()) {
    // No focus event comes while the window is not active.
    OnSetFocus();
  } else if (hadFocus && m_wndList.GetItemCount() > 0) {
    m_wndList.SelectItem(0);
  }
}

void CViewIncoming::OnSetFocus() {
  PostToMainWindow(WMUSER_FOCUSED, 0, IDD_INCOMING);
  TraceLog("[CViewIncoming::OnSetFocus]");
  // Stays set until WMUSER_KILL_FOCUS arrives, so the frame remains visible even if the table
  // itself loses the keyboard focus.
  m_bFocusFrame = true;
  if (m_pBody) m_pBody->update();
  if (m_wndList.GetItemCount() > 0) {
    m_wndList.SelectItem(0);
  } else {
    TraceLog("[CViewIncoming::OnSetFocus()] --> There is no item within this list");
  }
}

void CViewIncoming::OnUserKillFocus() {
  TraceLog("[CViewIncoming::OnUserKillFocus]");
  m_bFocusFrame = false;
  if (m_pBody) m_pBody->update();
}

// The command carries no call index; the main frame gets only the request to answer.
void CViewIncoming::OnDblClkList() { PostToMainWindow(WM_COMMAND, ID_CALL_ANSWER, 0); }

bool CViewIncoming::PreTranslateKey(int qtKey, const std::string& text, UINT) {
  // Special keys are handled before the text, because Enter also brings a text of its own.
  if (const WPARAM key = VirtualKeyOf(qtKey)) {
    PostToMainWindow(WMUSER_VIRTUAL_KEY, key, 1);
    return true;
  }
  const QString typed = QString::fromStdString(text);
  if (typed.isEmpty() || !typed.at(0).isPrint()) return false;
  TraceLog("[CViewIncoming::PreTranslateMessage] - WM_CHAR");
  if (typed.at(0) == QLatin1Char('-'))
    TraceLog("[CViewIncoming::PreTranslateMessage] - KTR_RETURN_KEY");
  // Sent as single UTF-16 units, so a character outside the basic plane becomes two messages. Only
  // the first character was tested for being printable.
  for (QChar character : typed) PostToMainWindow(WMUSER_CHAR, character.unicode(), 1);
  return true;
}

QColor CViewIncoming::TitleColour(ConsoleColour colour) {
  return DocumentColour(CallDocument(), colour);
}

void CViewIncoming::PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) {
  // Without a main frame the message is dropped.
  if (IConsoleFrame* frame = GetMainFrame()) frame->PostMessage(message, wParam, lParam);
}

void CViewIncoming::SaveWidthsOnClose() {
  if (m_bWidthsSaved) return;
  // Set before saving, so that a second call made while SaveWidths shows its message box returns
  // at once.
  m_bWidthsSaved = true;
  SaveWidths();
}

void CViewIncoming::OnDestroy() {
  CConsolePane::OnDestroy();
  // Does nothing if the widget has gone already, since its destructor has then saved the widths.
  SaveWidthsOnClose();
}
