/*
 * Runs a pane that lists calls: the body widget paints the title strip and hands key, focus, drag
 * and menu events to the pane, which keeps the rows, columns and timer. A row is tied to its call
 * by item data holding the call's index in the line's m_Calls, so row numbers and call indexes
 * must not be mixed. A view adds or refreshes a row with PutRow and completes it with FinishRow,
 * which starts the timer for the first row. Column widths go from the registry to the list in
 * InitialUpdate and back when columns change or the pane closes.
 */
#include "windows/active/call_pane.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTableView>
#include <ctime>

#include "console/messages.h"
#include "console/tapi_line.h"
#include "console/trace_log.h"
#include "ui/message_box.h"
#include "ui/strings.h"
#include "windows/calllist/call_drag.h"
#include "windows/calllist/incoming_columns.h"
#include "windows/incoming/view_incoming.h"

namespace {

constexpr int kTitleBottom = 25;
constexpr int kTextBottom = 20;

}  // namespace

CCallPaneBody::CCallPaneBody(CCallPane& pane) : CPaneBody(pane), m_pane(pane) {
  setAcceptDrops(true);
  setFocusPolicy(Qt::StrongFocus);
}

// This runs before QWidget's destructor deletes the child widgets, so the widths are read while
// those still exist.
CCallPaneBody::~CCallPaneBody() { m_pane.SaveWidthsOnClose(); }

void CCallPaneBody::Watch(QWidget* child) { child->installEventFilter(this); }

void CCallPaneBody::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int w = width();
  const CPaneTitle title = CConsolePane::TitleOf(m_pane.Kind());
  // A QRect made from two points includes both, hence the minus 1: the strip covers y 1 to 24, the
  // same edges the frame is drawn on.
  painter.fillRect(QRect(QPoint(1, 1), QPoint(w - 2, kTitleBottom - 1)),
                   m_pane.TitleColour(ConsoleColour::TitleBk));
  painter.setPen(m_pane.TitleColour(ConsoleColour::TitleText));
  const QFontMetrics metrics = painter.fontMetrics();
  // drawText takes the baseline, so the descent is subtracted to make the text end at kTextBottom:
  // a descent of 4 puts the baseline at 16.
  const int baseline = kTextBottom - metrics.descent();
  const QString key = QString::fromStdString(ui::LoadString(title.keyId));
  const QString text = QString::fromStdString(ui::LoadString(title.titleId));
  painter.drawText(3, baseline, key);
  painter.drawText(w / 2 - metrics.horizontalAdvance(text) / 2, baseline, text);
  // Without the focus the frame is drawn in the strip's own background colour, which makes it
  // invisible.
  painter.setPen(
      m_pane.TitleColour(m_pane.HasFocusFrame() ? ConsoleColour::TitleFs : ConsoleColour::TitleBk));
  painter.drawPolyline(
      QPolygon({QPoint(1, 1), QPoint(w - 2, 1), QPoint(w - 2, 24), QPoint(1, 24), QPoint(1, 1)}));
}

void CCallPaneBody::resizeEvent(QResizeEvent*) {
  m_pane.Layout();
  update();
}

// Returning true keeps the event from the watched control. A control without the controlId
// property is reported with id 0.
bool CCallPaneBody::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  // The list's focus frames the pane; keys of every watched control go to it with its id.
  if (widget && m_pane.ForwardChildEvent(*event, widget == m_pane.GetList().GetTable(),
                                         widget->property("controlId").toUInt()))
    return true;
  if (event->type() == QEvent::InputMethod) {
    auto* input = static_cast<QInputMethodEvent*>(event);
    if (m_pane.DropsInputMethod(input->preeditString().toStdU16String(),
                                input->commitString().toStdU16String()))
      return true;
  }
  if (event->type() == QEvent::ContextMenu && widget == m_pane.GetList().GetTable()) {
    m_pane.OnContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// Qt sends move events only after the enter event was accepted, so both need the same decision.
void CCallPaneBody::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void CCallPaneBody::dragMoveEvent(QDragMoveEvent* event) {
  if (!OffersFormat(event->mimeData(), CallClipboardFormat())) {
    m_pane.ClearDropMark();
    return event->ignore();
  }
  // Any drag carrying the call format is accepted, even one the view would not act on; only the
  // mark tells the two apart.
  m_pane.MarkDrop(ReadCallDrop(*event));
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void CCallPaneBody::dragLeaveEvent(QDragLeaveEvent*) { m_pane.ClearDropMark(); }

void CCallPaneBody::dropEvent(QDropEvent* event) {
  // Qt sends no leave event after a drop, so the mark has to be removed here.
  m_pane.ClearDropMark();
  if (!OffersFormat(event->mimeData(), CallClipboardFormat())) return event->ignore();
  event->setDropAction(Qt::CopyAction);
  event->accept();
  m_pane.OnDrop(*event);
}

void CCallPaneBody::contextMenuEvent(QContextMenuEvent* event) {
  m_pane.OnContextMenu(event->globalPos());
}

CCallPane::CCallPane(ConsoleView kind, CCallColumns columns, int durationColumn, UINT timerId,
                     const char* name)
    : CConsolePane(kind),
      m_columns(std::move(columns)),
      m_nDurationColumn(durationColumn),
      m_nTimerId(timerId),
      m_name(name) {}

CCallPane::~CCallPane() = default;

// m_name is a pointer kept from the constructor, so the text passed there must outlive the pane.
std::string CCallPane::Label(const char* what) const { return std::string(m_name) + what; }

BOOL CCallPane::Create() {
  if (!CreateEx(nullptr, std::string())) return FALSE;
  m_pBody = new CCallPaneBody(*this);
  m_pBody->setObjectName(QStringLiteral("pane-%1").arg(GetViewId()));
  const UINT listId = Kind() == ConsoleView::Active ? 1004 : 1002;
  if (!m_wndList.Create(m_pBody, listId)) return FALSE;
  // eventFilter reads this property to tell the pane which control a key came from.
  m_wndList.GetTable()->setProperty("controlId", listId);
  m_pBody->Watch(m_wndList.GetTable());
  if (!CreateControls(*m_pBody)) return FALSE;
  AttachWidget(m_pBody);
  return TRUE;
}

// The columns must be loaded before InsertColumns, which takes the shown set and the widths from
// them.
void CCallPane::InitialUpdate() {
  m_wndList.SetDocument(CallDocument());
  m_columns.Load();
  OnColumnsRead();
  InsertColumns();
  m_wndList.m_nSourceView = static_cast<int>(GetViewId());
}

void CCallPane::InsertColumns() {
  int index = 0;
  for (int column : m_columns.Shown()) {
    const CCallColumnInfo& info = m_columns.Info(column);
    const std::string header = ui::LoadString(info.headerId);
    const int fit = m_wndList.FitWidth(index, header, info.sample);
    m_wndList.InsertColumn(index++, header, info.rightAligned ? LVCFMT_RIGHT : LVCFMT_LEFT,
                           m_columns.DisplayWidth(column, fit), m_columns.FillsRoom(column));
  }
  // This is -1 while the Duration column is hidden, which makes SetDurations do nothing.
  m_nDurationIndex = m_columns.IndexOf(m_nDurationColumn);
}

// Hidden columns have no place in the list, so they keep the width stored earlier and that one is
// written back.
void CCallPane::SaveWidths() {
  for (int column : m_columns.Shown()) {
    // A width still at its default is saved too, so that a resize on a fresh install is kept.
    const int index = m_columns.IndexOf(column);
    // A column still filling the room keeps filling it next time.
    if (index < m_wndList.GetColumnCount())
      m_columns.SetStoredWidth(column,
                               m_wndList.IsFillColumn(index) ? 0 : m_wndList.GetColumnWidth(index));
  }
  // A missing key gives -1 and is passed over silently; only a failed write of the key column's
  // width is reported.
  if (m_columns.SaveWidths() > 0)
    MessageBox(GetSafeHwnd(), OPTION_NOT_APPLIED_TEXT, ui::LoadString(IDS_APP_TITLE), MB_OK);
}

void CCallPane::ApplyColumnChanges() {
  // Taking the widths first lets a column that is now removed return later at its last width: one
  // dragged to 120 is inserted at 120 again. Only the flags are read afterwards, so these widths
  // stay in memory.
  SaveWidths();
  const CCallColumns before = m_columns;
  m_columns.LoadFlags();
  // Each edit's index counts on the earlier ones having been applied, so the order must be kept.
  for (const CCallColumnEdit& edit : m_columns.EditsFrom(before)) {
    if (edit.kind == CCallColumnEdit::Delete) {
      m_wndList.DeleteColumn(edit.index);
    } else {
      const CCallColumnInfo& info = m_columns.Info(edit.column);
      const std::string header = ui::LoadString(info.headerId);
      m_wndList.InsertColumn(
          edit.index, header, info.rightAligned ? LVCFMT_RIGHT : LVCFMT_LEFT,
          m_columns.DisplayWidth(edit.column, m_wndList.FitWidth(edit.index, header, info.sample)),
          m_columns.FillsRoom(edit.column));
    }
  }
  // Inserting or deleting a column before Duration shifts its position.
  m_nDurationIndex = m_columns.IndexOf(m_nDurationColumn);
}

// The result points into the line's m_Calls, so use it at once and do not keep it. It is null
// without a line or for an index out of range, which covers the -1 of GetSelectedCallIndex.
CALLENTRY* CCallPane::CallEntry(int nIndex) {
  CTAPILine* tapi = TapiLine();
  if (!tapi || nIndex < 0 || nIndex >= static_cast<int>(tapi->m_Calls.size())) return nullptr;
  return &tapi->m_Calls[static_cast<size_t>(nIndex)];
}

CTAPILine* CCallPane::TapiLine() {
  IConsoleDocument* document = GetDocument();
  return document ? document->GetTapiLine() : nullptr;
}

ICallViewDocument* CCallPane::CallDocument() {
  return dynamic_cast<ICallViewDocument*>(CView::GetDocument());
}

ICallPaneDocument* CCallPane::PaneDocument() {
  return CallPaneDocumentOf(CView::GetDocument(), &m_pAdapter);
}

int CCallPane::GetSelectedCallIndex(BOOL bFirstRow) {
  // Row 0 is taken here whatever is selected; the result is the call's index, not the row.
  if (bFirstRow && m_wndList.GetItemCount() > 0) return static_cast<int>(m_wndList.GetItemData(0));
  const int row = m_wndList.GetSelectedItem();
  return row < 0 ? -1 : static_cast<int>(m_wndList.GetItemData(row));
}

void CCallPane::StartTimer() {
  SetTimer(m_nTimerId, CALL_PANE_TIMER_MS);
  m_bTimerRunning = true;
}

void CCallPane::StopTimer() {
  KillTimer(m_nTimerId);
  m_bTimerRunning = false;
}

void CCallPane::OnTimer(UINT_PTR id) {
  if (id != m_nTimerId) return CConsolePane::OnTimer(id);
  OnTimerTick();
}

// A new row has no item data yet, so FindItemData cannot find it again until FinishRow has run.
// *column ends as 2 when the DID column is shown and 1 when it is hidden; it is not set when -1 is
// returned.
int CCallPane::PutRow(int nIndex, const CALLENTRY& call, int insertAt, bool* isNew, int* column) {
  int row = m_wndList.FindItemData(static_cast<DWORD_PTR>(nIndex));
  *isNew = row < 0;
  const std::string cid = JoinCallTexts(call.strNumber, call.strName);
  if (*isNew) {
    row = m_wndList.InsertItem(insertAt, cid);
    if (row < 0) return -1;
  } else {
    m_wndList.SetItemText(row, 0, cid);
  }
  *column = 1;
  // The DID column comes right after the key column in both lists.
  if (m_columns.IsShown(1))
    m_wndList.SetItemText(row, (*column)++, JoinCallTexts(call.strDIDTel, call.strDIDName));
  return row;
}

void CCallPane::FinishRow(int row, int nIndex, int countBefore) {
  m_wndList.SetItemData(row, static_cast<DWORD_PTR>(nIndex));
  m_wndList.SendMessage(WMUSER_REMEASURE);
  // countBefore must be taken before PutRow: counted afterwards it would be at least 1 and the
  // timer would not start.
  if (countBefore != 0) return;
  StartTimer();
  TraceLog("%s", ("[" + Label("::SetListItem] timer set")).c_str());
}

void CCallPane::StopTimerWhenEmpty(const char* function) {
  if (m_wndList.GetItemCount() != 0 || !m_bTimerRunning) return;
  StopTimer();
  TraceLog("%s", ("[" + Label("::") + function + "] timer killed").c_str());
}

bool CCallPane::CountTick() {
  // Five calls raise the count from 0 to 5 and the sixth resets it, which at one tick a second
  // means every six seconds. Stopping the timer leaves the count where it is.
  if (m_nTick < CALL_PANE_SYNC_TICKS) {
    ++m_nTick;
    return false;
  }
  m_nTick = 0;
  return m_wndList.GetItemCount() > 0;
}

void CCallPane::SetDurations(bool (*counts)(DWORD state)) {
  if (m_nDurationIndex < 0) return;
  // The time is read once, so all rows are measured against the same moment. Rows whose state is
  // not counted keep the text they have.
  const std::time_t now = std::time(nullptr);
  for (int row = 0; row < m_wndList.GetItemCount(); ++row) {
    const CALLENTRY* call = CallEntry(static_cast<int>(m_wndList.GetItemData(row)));
    if (call && counts(call->dwState))
      m_wndList.SetItemText(row, m_nDurationIndex, FormatWaitingTime(now - call->tmStateStart));
  }
}

void CCallPane::DeleteAllRows(const char* format) {
  while (m_wndList.GetItemCount() > 0) {
    // The rows below move up after each deletion, so row 0 is the next one each time; its call
    // index must be read before the row goes.
    const int nIndex = static_cast<int>(m_wndList.GetItemData(0));
    m_wndList.DeleteItem(0);
    TraceLog(format, nIndex);
  }
  StopTimer();
}

void CCallPane::OnClearGarbageCalls() {
  ICallViewDocument* document = CallDocument();
  if (!document) return;
  // Going from the bottom up, a deletion moves only rows already checked: with rows 0 to 3,
  // deleting row 2 moves row 3, which has had its turn.
  for (int row = m_wndList.GetItemCount() - 1; row >= 0; --row) {
    if (document->ClearGarbageCall(static_cast<int>(m_wndList.GetItemData(row)), GetViewId()))
      continue;
    m_wndList.DeleteItem(row);
    // The label becomes part of the format string, so the pane's name must not contain a percent
    // sign.
    TraceLog(Label("::OnClearGarbageCalls() -> Index No.[%d]").c_str(), row);
  }
  StopTimerWhenEmpty("OnClearGarbageCalls");
}

void CCallPane::OnSetFocus() {
  PostToMainWindow(WMUSER_FOCUSED, 0, GetViewId());
  TraceLog("%s", Label("::OnSetFocus").c_str());
  m_bFocusFrame = true;
  if (m_pBody) m_pBody->update();
  if (m_wndList.GetItemCount() > 0) m_wndList.SelectItem(0);
}

void CCallPane::FocusList() {
  QTableView* table = m_wndList.GetTable();
  if (!table) return;
  table->setFocus();
  // No focus event comes while the window is not active.
  if (!table->hasFocus()) OnSetFocus();
  // If the table already had the focus, setFocus brings no event and OnSetFocus does not run, so
  // row 0 is selected here as well.
  if (m_wndList.GetItemCount() > 0) m_wndList.SelectItem(0);
}

void CCallPane::PostCharacters(const QString& typed) {
  if (typed.startsWith(QLatin1Char('-')))
    TraceLog("%s", Label("::PreTranslateMessage - KTR_RETURN_KEY").c_str());
  // A QChar is one UTF-16 unit, so a character outside the basic plane goes out as two messages.
  for (QChar character : typed) PostToMainWindow(WMUSER_CHAR, character.unicode(), 1);
}

void CCallPane::OnUserKillFocus() {
  TraceLog("%s", Label("::OnUserKillFocus").c_str());
  m_bFocusFrame = false;
  if (m_pBody) m_pBody->update();
  QTableView* table = m_wndList.GetTable();
  if (!table || !table->selectionModel()) return;
  const int row = m_wndList.GetSelectedItem();
  // The selection is dropped only when it is also the table's current row; clear() then resets
  // both the selection and the current index.
  if (row < 0 || table->currentIndex().row() != row) return;
  table->selectionModel()->clear();
  TraceLog("%s", Label("::item focus killed").c_str());
}

QColor CCallPane::TitleColour(ConsoleColour colour) {
  return DocumentColour(CallDocument(), colour);
}

void CCallPane::PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) {
  if (IConsoleFrame* frame = GetMainFrame()) frame->PostMessage(message, wParam, lParam);
}

void CCallPane::MarkDrop(const std::optional<CDragItem>& item) {
  if (!m_pBody) return;
  // A drag that turns out to be unusable also removes the mark left by an earlier move.
  if (!item || !ActsOnDrop(*item)) return ClearDropMark();
  // The mark is made on first use and held by a QPointer, which becomes null if the widget is
  // deleted.
  if (!m_pDropMark) m_pDropMark = new CDropMark(m_pBody);
  m_pDropMark->Mark(m_pBody->rect());
}

void CCallPane::ClearDropMark() {
  if (m_pDropMark) m_pDropMark->Clear();
}

void CCallPane::SaveWidthsOnClose() {
  if (m_bWidthsSaved) return;
  // The flag is set before saving because SaveWidths can show a message box; a second closing
  // route reached meanwhile then returns at once.
  m_bWidthsSaved = true;
  SaveWidths();
}

void CCallPane::OnDestroy() {
  CConsolePane::OnDestroy();
  SaveWidthsOnClose();
}
