/*
 * Shows the lamps of the chosen group as a list or, in card mode, as a grid of cards, with m_lamps
 * holding the rows and m_mode deciding between the two. OnInitialUpdate connects m_lamps to the
 * document's data and runs GoOnline; until that succeeds, line-state and device-info messages are
 * ignored. WindowProc hands engine, option and card messages to their handlers, which change a
 * single lamp in place or refill the rows and then rebuild the cards. Selections and typed keys go
 * the other way, as messages posted to the main frame. OnDestroy drops the cards and rows and
 * saves the view type.
 */
#include "windows/blf/view_blf.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QListView>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>

#include "console/castrel_doc.h"
#include "console/helpers.h"
#include "console/messages.h"
#include "console/speed_dials.h"
#include "console/tapi_line.h"
#include "console/trace_log.h"
#include "ui/message_box.h"
#include "ui/strings.h"
#include "win/registry.h"
#include "windows/blf/lamp_trace.h"
#include "windows/calllist/call_list_ctrl.h"

namespace {

// These are the smallest column widths; Refill widens the column when a row's text needs more.
constexpr int kColumnWidthNumbers = 50;
constexpr int kColumnWidthNames = 130;
// Between one column of lamps and the next.
constexpr int kColumnPadding = 6;

constexpr WPARAM VK_RETURN = 0x0D;
// The other keys the main frame takes from the view as virtual keys.
constexpr std::pair<int, WPARAM> kFrameKeys[] = {{Qt::Key_Delete, 0x2E},
                                                 {Qt::Key_Insert, 0x2D},
                                                 {Qt::Key_Hangul, 0x15},
                                                 {Qt::Key_Hangul_Hanja, 0xE5}};

// Packs the colour as a COLORREF, with red in the lowest byte: red 0x11, green 0x22 and blue 0x33
// give 0x332211.
DWORD ColorRefOf(const QColor& colour) {
  return static_cast<DWORD>(colour.red() | colour.green() << 8 | colour.blue() << 16);
}

}  // namespace

// The view's widget: the lamp list fills it, one pixel in from each side.
class CBLFBody : public CPaneBody {
 public:
  explicit CBLFBody(CViewBLF& view) : CPaneBody(view), m_view(view) {
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    // A resize can come before the view is on line, or after going on line has failed; it is
    // passed over then.
    if (m_view.IsInitialised()) m_view.OnSize();
  }
  void contextMenuEvent(QContextMenuEvent* event) override {
    m_view.OnContextMenu(event->globalPos());
  }
  void dragEnterEvent(QDragEnterEvent* event) override { DragOver(event); }
  void dragMoveEvent(QDragMoveEvent* event) override { DragOver(event); }
  void dragLeaveEvent(QDragLeaveEvent*) override { m_view.ClearDropMark(); }
  void dropEvent(QDropEvent* event) override {
    // The format is checked again at the drop, and the frame left by the last move is cleared when
    // the data does not fit.
    if (!OffersFormat(event->mimeData(), CallClipboardFormat())) {
      m_view.ClearDropMark();
      return event->ignore();
    }
    const QPoint point = m_view.DropPoint(event->position().toPoint());
    // source() is null for a drag from another process, which is how OnDrop learns where the data
    // comes from.
    if (!m_view.OnDrop(event->mimeData(), event->source() != nullptr, point))
      return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The list's events come here before the list sees them; returning true keeps them from it, so
    // a forwarded key has no second effect there.
    if (m_view.ForwardChildEvent(*event, true)) return true;
    if (event->type() == QEvent::ContextMenu) {
      m_view.OnContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
      return true;
    }
    return QWidget::eventFilter(watched, event);
  }

 private:
  void DragOver(QDropEvent* event) {
    if (!OffersFormat(event->mimeData(), CallClipboardFormat())) {
      m_view.ClearDropMark();
      return event->ignore();
    }
    const Qt::KeyboardModifiers keys = event->modifiers();
    // The flags are renewed at every accepted move, so pressing or releasing Ctrl or Alt in the
    // middle of a drag counts from the next move on.
    m_view.OnDragOver(DragFlagsForKeys(keys & Qt::ControlModifier, keys & Qt::AltModifier));
    m_view.MarkDrop(event->mimeData(), event->source() != nullptr,
                    m_view.DropPoint(event->position().toPoint()));
    event->setDropAction(Qt::CopyAction);
    event->accept();
  }

  CViewBLF& m_view;
};

CViewBLF::CViewBLF() : CConsolePane(ConsoleView::BLF) { m_mode.Load(); }

// Destroyed here, so that the window's end still sees the view and its list.
CViewBLF::~CViewBLF() { DestroyWindow(); }

BOOL CViewBLF::Create() {
  if (!CreateEx(nullptr, std::string())) return FALSE;
  m_pBody = new CBLFBody(*this);
  m_pBody->setObjectName(QStringLiteral("pane-%1").arg(IDD_BLF));
  if (!m_wndList.Create(m_pBody, IDC_BLF_LIST, m_lamps)) return FALSE;
  QListView* list = m_wndList.GetListView();
  // The body's eventFilter gets the list's keys and context menu through this.
  list->installEventFilter(m_pBody);
  m_wndList.SetColourSource([this](int row) { return ListColours(row); });
  m_wndList.SetTipTextSource([this](int row) { return GetTooltipText(row); });
  // The body is the context object of both connections, so they end with it and cannot call into
  // the view through a deleted body.
  QObject::connect(list, &QAbstractItemView::clicked, m_pBody,
                   [this](const QModelIndex&) { OnClickList(); });
  QObject::connect(list, &QAbstractItemView::doubleClicked, m_pBody,
                   [this](const QModelIndex&) { OnDblClkListDev(); });
  m_wndList.SetDragStarter([this] { OnBeginDrag(); });
  // The list and its viewport refuse drops so that drag events rise to the body, where the one set
  // of handlers serves both list and cards. The card area below is treated the same way.
  list->setAcceptDrops(false);
  list->viewport()->setAcceptDrops(false);
  m_pBody->setAcceptDrops(true);
  auto* area = new QScrollArea(m_pBody);
  area->setObjectName(QStringLiteral("cards"));
  area->setFrameShape(QFrame::NoFrame);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  area->setWidgetResizable(false);
  area->setWidget(new QWidget);
  area->setAcceptDrops(false);
  area->viewport()->setAcceptDrops(false);
  area->hide();
  m_pCardArea = area;
  AttachWidget(m_pBody);
  return TRUE;
}

IBLFViewDocument* CViewBLF::BLFDocument() const {
  // The cast gives null for a missing document or one of another kind, so callers must test the
  // result.
  return dynamic_cast<IBLFViewDocument*>(CView::GetDocument());
}

void CViewBLF::ShowStop(UINT textId) { MessageBoxFromIds(GetSafeHwnd(), textId, MB_ICONHAND); }

void CViewBLF::OnInitialUpdate() {
  TraceLog("[CViewBLF::OnInitialUpdate] begin");
  CConsolePane::OnInitialUpdate();
  IBLFViewDocument* document = BLFDocument();
  if (!document) {
    TraceLog("[CViewBLF::OnInitialUpdate] no engine behind the document");
    return;
  }
  // The sources must be set before GoOnline, which already fills the list from m_lamps.
  m_lamps.SetSources(document->GetTapiLine(), &document->GetSpeedDials());
  // On failure m_bInitialised stays false, which keeps the message handlers that test it idle
  // while the posted close is on its way.
  if (!GoOnline(*document)) return;
  m_bInitialised = true;
  m_wndList.SetTooltipOn(ReadOptionDword(OPT_BLF_TIP) != 0);
  TraceLog("[CViewBLF::OnInitialUpdate] end");
}

// The steps build on each other: lines, operator's line, database, speed dials, login, group,
// rows, cards. A failure in the first three tells the user, posts WM_CLOSE to the frame and
// returns false; later failures only reduce what is offered.
bool CViewBLF::GoOnline(IBLFViewDocument& document) {
  IConsoleFrame* frame = GetMainFrame();
  if (!document.IsTapiReady()) {
    document.StopInitMsgThread();
    ShowStop(IDS_NO_LINES);
    // The close is posted, not sent, so that this start-up code has returned before the frame acts
    // on it.
    if (frame) frame->PostMessage(WM_CLOSE, 0, 0);
    // The document's start has asked for the rejoin program when it found no lines.
    if (!document.IsRejoinStarted()) LaunchProgram(REJOIN_PROGRAM);
    return false;
  }
  // Without the operator's line nothing the console does can work, whatever the databases.
  const CTAPILine* tapi = document.GetTapiLine();
  if (!tapi || !tapi->IsValidLine(tapi->GetOperatorLineIndex())) {
    ShowStop(IDS_BLF_NO_OPERATOR_LINE);
    if (frame) frame->PostMessage(WM_CLOSE, 0, 0);
    return false;
  }
  if (document.SyncTotalTable() != 0) {
    ShowStop(IDS_BLF_NO_DEVICES);
    if (frame) frame->PostMessage(WM_CLOSE, 0, 0);
    return false;
  }
  // Without speed dials the lines still show and follow their states.
  if (document.LoadSpeedDials(BLF_LAMP_LINE) != 0) ShowStop(IDS_BLF_NO_SPEED_DIALS);
  if (document.LoadSpeedDials(BLF_LAMP_OUTGOING) != 0) document.RemoveOutgoingGroup();
  if (document.ReqDevSpecificLogin() == 0) {
    TraceLog("[CViewBLF::OnInitialUpdate] confira login succeeded");
    // The option is turned round for the call: a nonzero OPT_DTDS_INFO passes FALSE, and zero
    // passes TRUE.
    document.LoadDTDSKeys(ReadOptionDword(OPT_DTDS_INFO) != 0 ? FALSE : TRUE);
  } else {
    TraceLog("[CViewBLF::OnInitialUpdate] confira login failed, DTDS info won't be loaded.");
  }
  LoadGroup(document, true);
  // The login is asked for only when the option is set, and messages are enabled only when it then
  // returns 0.
  if (ReadOptionDword(OPT_IM_AUTO_LOGIN) != 0 && document.ReqDevSpecificIMLogin('0') == 0) {
    document.SetMessageEnabled(TRUE);
    TraceLog(
        "[CViewBLF::OnInitialUpdate] IM Auto Login Mode is turned on. Auto Login mode is "
        "activated");
  }
  m_wndList.SetImageList(LampListImages());
  FillList(TRUE);
  if (m_mode.IsCards()) BuildCards(true);
  // A nonzero OPT_STN_STATUS passes -1, otherwise the operator's line index, which was checked
  // above.
  document.RefreshAddressStatus(
      ReadOptionDword(OPT_STN_STATUS) != 0 ? -1 : tapi->GetOperatorLineIndex());
  return true;
}

void CViewBLF::LoadGroup(IBLFViewDocument& document, bool atStart) {
  // The rules come before the load because LoadBLFGroup is given the view mode, and they see the
  // count of the group shown before. The new count then goes to ApplyLoadedCount; a negative
  // result of the load counts as 0 lamps.
  m_mode.ApplyGroupRules(document.GetLastSelectedGroup(), atStart, m_nLampCount);
  m_nLampCount = std::max(document.LoadBLFGroup(m_mode.nViewMode, std::string()), 0);
  m_mode.ApplyLoadedCount(m_nLampCount);
}

LRESULT CViewBLF::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WMUSER_CALL_STATE: OnCallState(static_cast<int>(lParam)); return 0;
    case WMUSER_DEVICE_INFO: OnDeviceInfo(static_cast<int>(lParam)); return 0;
    case WMUSER_DEVICE_NAME: OnDeviceName(); return 0;
    case WMUSER_BLF_RELOAD: OnBlfReload(); return 0;
    case WMUSER_BLF_GROUP_CHANGED: OnGroupChanged(); return 0;
    case WMUSER_OPTION_CHANGE: OnOptionChange(); return 0;
    case WMUSER_BLF_FILTER: OnBlfFilter(wParam, lParam); return 0;
    case WMUSER_LAMP_SELECTED: OnLampSelected(static_cast<int>(lParam)); return 0;
    case WMUSER_LAMP_ARROW:
      OnLampArrow(static_cast<UINT>(wParam), static_cast<int>(lParam));
      return 0;
    case WMUSER_LAMP_SIZE: OnLampSize(static_cast<int>(wParam), static_cast<int>(lParam)); return 0;
    case WMUSER_LAMP_CLOSED: OnLampClosed(static_cast<int>(lParam)); return 0;
    default: break;
  }
  // Card commands are tried before the base class, which gets only what neither the switch nor the
  // cards took.
  if (OnCardCommand(message, lParam)) return 0;
  return CConsolePane::WindowProc(message, wParam, lParam);
}

void CViewBLF::PlaceList() {
  QListView* list = m_wndList.GetListView();
  // A body of 300 by 200 gives the list 298 by 198 at (1, 1).
  if (list && m_pBody) list->setGeometry(1, 1, m_pBody->width() - 2, m_pBody->height() - 2);
}

// Rebuilds the rows, then fits the column to them, then tells the list to take them up. A null
// filter means the whole group; with show false the list's visibility, enabling and place are left
// alone.
void CViewBLF::Refill(const CLampFilter* filter, bool show) {
  QListView* list = m_wndList.GetListView();
  if (show && list) {
    list->setEnabled(true);
    PlaceList();
  }
  const int leftOut = m_lamps.Fill(
      m_mode.nBlfType, BLFDocument() ? BLFDocument()->GetSortingCriterion() : 0, filter);
  // The narrow start width is for unfiltered numbers only; a filtered list starts from the wide
  // one. In the narrow case a text 61 pixels wide makes the column 61 + 6 = 67.
  int width =
      m_mode.nBlfType == BLF_TYPE_NUMBERS && !filter ? kColumnWidthNumbers : kColumnWidthNames;
  for (const CLampRow& row : m_lamps.Rows())
    width = std::max(width, m_wndList.GetItemWidth(row.text) + kColumnPadding);
  m_wndList.SetColumnWidth(width);
  m_wndList.ResetRows();
  if (show && list) list->show();
  // The warning comes last, so the list is already complete behind the message box while it waits
  // for an answer.
  if (leftOut > 0) {
    TraceLog("[CViewBLF::FillList] %d lamps left out: the table holds %d", leftOut, BLF_MAX_LAMPS);
    MessageBox(
        GetSafeHwnd(),
        FormatStringArg(ui::LoadString(IDS_BLF_TOO_MANY_LAMPS), std::to_string(BLF_MAX_LAMPS)),
        ui::LoadString(IDS_APP_TITLE), MB_ICONEXCLAMATION);
  }
}

void CViewBLF::FillList(BOOL show) { Refill(nullptr, show != FALSE); }

void CViewBLF::FillFilteredList(bool byName, int length) {
  IBLFViewDocument* document = BLFDocument();
  const QString typed = QString::fromStdString(document ? document->GetFindText() : std::string());
  // The text is cut as a QString, so length counts characters and not UTF-8 bytes, and a letter
  // such as "ü" is not split. "abcd" with length 2 filters by "ab"; a length beyond the text takes
  // all of it.
  const CLampFilter filter{byName, typed.left(length).toStdString()};
  Refill(&filter, true);
}

UINT CViewBLF::GetLampState(DWORD callState, BOOL locked, BOOL dnd, BOOL forwardAll,
                            BOOL isSpeedDial) const {
  // Only one set of arguments matters: for a speed dial the lock, do-not-disturb and forward flags
  // are ignored.
  const LampState state = isSpeedDial ? SpeedDialLampState(static_cast<BYTE>(callState))
                                      : LineLampState(callState, locked, dnd, forwardAll);
  return m_mode.IsCards() ? LampCardIconId(state) : static_cast<UINT>(state);
}

CLampPalette CViewBLF::Palette() const {
  IBLFViewDocument* document = BLFDocument();
  const auto colour = [document](ConsoleColour which) {
    // Without a document the default colours are used, converted to the same byte order as the
    // document's.
    return document ? document->GetColour(which) : ColorRefOf(DocumentColour(nullptr, which));
  };
  // The values fill CLampPalette by position, so their order must follow its fields.
  return {colour(ConsoleColour::DNDBk),      colour(ConsoleColour::ForwardAllBk),
          colour(ConsoleColour::OfferingBk), colour(ConsoleColour::OnHoldBk),
          colour(ConsoleColour::BusyBk),     colour(ConsoleColour::BusyExtBk)};
}

std::optional<CLampColours> CViewBLF::ListColours(int row) const {
  // Speed-dial rows keep the list's own colours.
  const LINERECORD* line = m_lamps.LineOfRow(row);
  if (!line) return std::nullopt;
  const DWORD origin = line->pCallList ? line->pCallList->GetConnectedOrigin() : 0;
  // The colour comes from the state stored in the row, not from the line itself. Whoever changes a
  // state must store it in the row before asking for a redraw.
  return LampListColours(m_lamps.Rows()[static_cast<std::size_t>(row)].state, origin, Palette());
}

void CViewBLF::OnCallState(int line) {
  if (!m_bInitialised) return;
  if (m_mode.IsCards()) {
    // A line that has no card in the group shown is left alone.
    const int card = FindCardOfLine(line);
    if (card < 0) return;
    const LINERECORD* found = LineRecordOf(line);
    if (!found) return;
    const LINERECORD& record = *found;
    const LampState state = CBLFLamps::LineState(record);
    m_cards[static_cast<std::size_t>(card)]->SetStateIcon(LampCardIconId(state));
    TraceLampChange(record.strAddress, state);
    TraceLog("CViewBLF::OnCallState -> Line Tel[%s] BLF ID[%d] BLF Status[%s]",
             record.strAddress.c_str(), card, LampStateName(state));
    return;
  }
  const int row = m_lamps.FindRowOfLine(line);
  if (row < 0 || row >= m_nLampCount) return;
  const LINERECORD& record = *m_lamps.LineOfRow(row);
  const LampState state = CBLFLamps::LineState(record);
  // The state is stored first because ListColours reads it from the row when the item is
  // repainted.
  m_lamps.Row(row).state = state;
  m_wndList.RedrawItem(row);
  TraceLampChange(record.strAddress, state);
  TraceLog("CViewBLF::OnCallState -> Line Tel[%s] BLF ID[%d] BLF Status[%s]",
           record.strAddress.c_str(), row, LampStateName(state));
}

void CViewBLF::OnDeviceInfo(int line) {
  if (!m_bInitialised) return;
  if (m_mode.IsCards()) {
    const int card = FindCardOfLine(line);
    if (card < 0) return;
    CLampWnd& lamp = *m_cards[static_cast<std::size_t>(card)];
    const LINERECORD* found = LineRecordOf(line);
    if (!found) return;
    const LINERECORD& record = *found;
    lamp.SetLowerText(GetDeviceInfoText(record));
    lamp.SetStateIcon(LampCardIconId(CBLFLamps::LineState(record)));
    lamp.SetNameText(record.strLineName);
    return;
  }
  const int row = m_lamps.FindRowOfLine(line);
  if (row < 0) return;
  CLampRow& lamp = m_lamps.Row(row);
  // State and text are both taken afresh before the one redraw, since the message does not say
  // which of them changed.
  lamp.state = m_lamps.StateOfRow(row);
  lamp.text = m_lamps.FullTextOfRow(row);
  m_wndList.RedrawItem(row);
}

void CViewBLF::OnDeviceName() {
  // Each card shows its own lamp's name as it is now, so the edited lamp is the one renamed.
  for (const auto& card : m_cards) FillCard(*card, card->GetIndex());
  // The message does not say which lamp was edited: every row whose name is shown takes its
  // lamp's name as it is now, and the focused row as the edit left it.
  const int focused = m_wndList.GetFocusedSelectedRow();
  for (int row = 0; row < m_lamps.RowCount(); ++row) {
    CLampRow& lamp = m_lamps.Row(row);
    const bool named = lamp.text.starts_with("[");
    if (!named && row != focused) continue;
    const std::string text = m_lamps.FullTextOfRow(row);
    // An empty text would blank the row, and an unchanged one needs no repaint.
    if (text.empty() || text == lamp.text) continue;
    lamp.text = text;
    m_wndList.RedrawItem(row);
  }
}

// Refreshes the group already chosen: unlike OnGroupChanged it neither calls LoadBLFGroup nor
// applies the mode's rules again, and takes the lamp count from m_lamps.
void CViewBLF::OnBlfReload() {
  if (!BLFDocument()) return;
  m_lamps.Clear();
  m_wndList.ResetRows();
  m_nLampCount = m_lamps.CountGroupLamps();
  DestroyCards();
  FillList(TRUE);
  if (m_mode.IsCards()) BuildCards(true);
}

void CViewBLF::OnGroupChanged() {
  IBLFViewDocument* document = BLFDocument();
  if (!document) return;
  // Cards and rows of the old group go before the new one is loaded, and the list is reset
  // straight after the rows are cleared so that it does not go on showing them.
  DestroyCards();
  m_lamps.Clear();
  m_wndList.ResetRows();
  LoadGroup(*document, false);
  FillList(TRUE);
  // The mode is asked only now because LoadGroup has just applied its rules to it.
  if (m_mode.IsCards())
    BuildCards(true);
  else
    ShowList();
}

void CViewBLF::OnOptionChange() {
  const DWORD blfType = ReadOptionDword(OPT_BLF_TYPE);
  TraceLog("CViewBLF::OnOptionChange with %d", m_mode.nViewMode);
  // There are three outcomes: true builds the cards; false with a list type drops the cards and
  // shows the list; false with BLF_TYPE_CARDS leaves the view as it is.
  if (m_mode.OnOptionChange(blfType, m_nLampCount)) {
    BuildCards(false);
  } else if (blfType != BLF_TYPE_CARDS) {
    DestroyCards();
    FillList(TRUE);
    ShowList();
  }
}

void CViewBLF::OnBlfFilter(WPARAM byName, LPARAM length) {
  // A length of 0 or less ends the filter and brings the whole group back.
  if (length <= 0) {
    if (m_mode.IsCards()) {
      BuildCards(false);
      return;
    }
    FillList(TRUE);
    return;
  }
  FillFilteredList(byName != 0, static_cast<int>(length));
  // BuildCards gets true here because the rows were filtered just above and must be kept. The
  // calls in this file pass true right after a fill and false when no fill came before.
  if (m_mode.IsCards()) BuildCards(true);
}

BOOL CViewBLF::FindNext(const std::string& lowerText, UINT field) {
  if (m_mode.IsCards()) {
    // The search starts from the selected card, or from -1 when none is selected.
    const int found = m_lamps.FindNext(lowerText, field, m_nSelectedCard);
    if (found < 0 || !GetCard(found)) return FALSE;
    // The old mark is taken off before the new one is set, so a search that finds the same card
    // again leaves it marked.
    if (m_nSelectedCard >= 0) MarkCard(m_nSelectedCard, false);
    m_nSelectedCard = found;
    EnsureLampVisible(found);
    MarkCard(found, true);
    PostLampSelected(found);
    if (QWidget* card = GetCard(found)->GetWidget()) card->setFocus();
    return TRUE;
  }
  const int start = m_wndList.GetFocusedSelectedRow();
  if (QListView* list = m_wndList.GetListView()) list->setFocus();
  const int found = m_lamps.FindNext(lowerText, field, start);
  if (found < 0) return FALSE;
  // Clearing the selection first leaves the found row as the only one selected.
  m_wndList.DeselectAll();
  m_wndList.SelectItem(found);
  PostLampSelected(found);
  return TRUE;
}

BYTE CViewBLF::GetLampAt(int row, int* lineIndex, CSpeedDialRecord** record) {
  // Both outputs get their "none" values before any return, so a caller can read them whatever the
  // kind. Either pointer may be null when the caller does not want it.
  if (lineIndex) *lineIndex = -1;
  if (record) *record = nullptr;
  if (m_mode.IsCards() || row < 0) return BLF_NO_LAMP;
  DWORD value = 0;
  const BYTE kind = m_lamps.GetLamp(row, &value);
  if (kind == BLF_LAMP_LINE && lineIndex) *lineIndex = static_cast<int>(value);
  if (kind == BLF_LAMP_SPEED && record) *record = m_lamps.SpeedDialOfRow(row);
  return kind;
}

// Both pointers are written through without a test, so neither may be null.
void CViewBLF::GetSelectedLamp(BYTE* kind, DWORD* value) const {
  const int row = m_mode.IsCards() ? m_nSelectedCard : m_wndList.GetFocusedSelectedRow();
  *kind = m_lamps.GetLamp(row, value);
  if (*kind != BLF_NO_LAMP) return;
  const bool speedGroup = m_mode.nViewMode == BLF_MODE_SPEED;
  *kind = speedGroup ? BLF_LAMP_SPEED : BLF_NO_LAMP;
  *value = speedGroup ? 0 : static_cast<DWORD>(-1);
}

void CViewBLF::PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) {
  if (IConsoleFrame* frame = GetMainFrame()) frame->PostMessage(message, wParam, lParam);
}

void CViewBLF::PostLampSelected(int row) {
  DWORD value = 0;
  const BYTE kind = m_lamps.GetLamp(row, &value);
  // A row without a lamp posts nothing, so the frame keeps the selection it last heard of.
  if (kind == BLF_NO_LAMP) return;
  PostToMainWindow(WMUSER_LAMP_SELECTED, kind, static_cast<LPARAM>(value));
}

void CViewBLF::OnClickList() { PostLampSelected(m_wndList.GetNextSelectedItem(-1)); }

bool CViewBLF::PreTranslateKey(int qtKey, const std::string& text, UINT) {
  if (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter) {
    // The selection is posted ahead of the key, so the frame knows the lamp by the time it handles
    // Return.
    PostLampSelected(m_wndList.GetNextSelectedItem(-1));
    PostToMainWindow(WMUSER_VIRTUAL_KEY, VK_RETURN, 1);
    return true;
  }
  for (const auto& [key, virtualKey] : kFrameKeys) {
    if (qtKey != key) continue;
    PostToMainWindow(WMUSER_VIRTUAL_KEY, virtualKey, 1);
    return true;
  }
  const QString typed = QString::fromStdString(text);
  // Keys without printable text, such as the arrows, are not taken here, and false lets them go on
  // to their usual handling.
  if (typed.isEmpty() || !typed.at(0).isPrint()) return false;
  if (typed.at(0) == QLatin1Char('-'))
    TraceLog("CViewBLF::PreTranslateMessage - KTR_RETURN_KEY(-)");
  // Each UTF-16 unit goes as its own message, so a text of several characters arrives in order.
  for (QChar character : typed) PostToMainWindow(WMUSER_CHAR, character.unicode(), 1);
  return true;
}

void CViewBLF::OnSetFocus() {
  // The first message is sent and so is handled before this goes on; the second is posted and
  // waits in the queue.
  if (IConsoleFrame* frame = GetMainFrame()) frame->SendMessage(WMUSER_FOCUSED, 0, IDD_BLF);
  PostToMainWindow(WMUSER_BLF_FOCUSED, 0, 0);
  TraceLog(
      "[CViewBLF::OnSetFocus] posted WMUSER_FOCUSED with IDD_BLF and posted WMUSER_BLF_FOCUSED");
}

void CViewBLF::OnDestroy() {
  CConsolePane::OnDestroy();
  // The clean-up and the saving run once, even if OnDestroy is called again.
  if (m_bSaved) return;
  m_bSaved = true;
  m_wndList.HideTip();
  DestroyCards();
  m_lamps.Clear();
  HKEY key = nullptr;
  // Writing under HKEY_LOCAL_MACHINE needs the rights for it; when the key cannot be opened,
  // neither setting is saved.
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, ORLEN_BLF_KEY, 0, KEY_WRITE, &key) != ERROR_SUCCESS) {
    TraceLog("[CViewBLF::OnDestroy] Failed to open the registry key.");
    return;
  }
  const DWORD viewType = m_mode.SavedViewType();
  const LONG written = RegSetValueEx(key, BLF_VIEW_TYPE, 0, REG_DWORD,
                                     reinterpret_cast<const BYTE*>(&viewType), sizeof viewType);
  RegCloseKey(key);
  if (written != ERROR_SUCCESS) {
    TraceLog("[CViewBLF::OnDestroy] Failed to write the view type registry entry.");
    return;
  }
  // This is reached only after the view type was written, so a failed write leaves the stored BLF
  // type as it was too.
  WriteOptionDword(OPT_BLF_TYPE, m_mode.nBlfType);
}
