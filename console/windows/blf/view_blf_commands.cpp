// The BLF view's lamp commands: the menus, each command's request, the double click, the
// lamp drag, calls dropped on lamps and the tooltip's text.
#include <QDrag>
#include <QListView>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>

#include "console/helpers.h"
#include "console/messages.h"
#include "console/speed_dials.h"
#include "console/tapi_line.h"
#include "console/trace_log.h"
#include "ui/clipboard.h"
#include "ui/message_box.h"
#include "ui/strings.h"
#include "windows/blf/view_blf.h"

namespace {

// Number "201", name "Desk" and note "Back at 3" give "[201] Desk" with "Back at 3" on a second
// line.
std::string TipText(const std::string& number, const std::string& name, const std::string& more) {
  return "[" + number + "] " + name + "\n" + more;
}

int AskYesNo(HWND owner, const std::string& text) {
  return MessageBox(owner, text, ui::LoadString(IDS_APP_TITLE), MB_YESNO | MB_ICONQUESTION);
}

}  // namespace

// Actions set in m_pActions win. Otherwise the first call builds an object from the document's
// TAPI line, or a CNoLampActions when there is none, and later calls reuse it while it is held.
// Callers therefore get a usable reference without testing for a line themselves.
ILampActions& CViewBLF::LampActions() {
  if (m_pActions) return *m_pActions;
  if (!m_pTapiActions) {
    IBLFViewDocument* document = BLFDocument();
    CTAPILine* tapi = document ? document->GetTapiLine() : nullptr;
    if (tapi)
      m_pTapiActions = std::make_unique<CTapiLampActions>(*tapi);
    else
      m_pTapiActions = std::make_unique<CNoLampActions>();
  }
  return *m_pTapiActions;
}

// A row out of range, or one that is neither line nor speed dial, gives a default target. The
// commands test IsLine() and IsSpeedDial() and do nothing with such a target, so they can pass on
// the -1 of an empty selection.
CLampTarget CViewBLF::TargetOfRow(int row) const {
  CLampTarget target;
  if (m_lamps.LineOfRow(row)) {
    DWORD value = 0;
    m_lamps.GetLamp(row, &value);
    target.kind = BLF_LAMP_LINE;
    target.line = static_cast<int>(value);
  } else if (const CSpeedDialRecord* record = m_lamps.SpeedDialOfRow(row)) {
    target.kind = BLF_LAMP_SPEED;
    target.tel = record->strTel;
  }
  return target;
}

// Reads the kind, value and number stored in the card by FillCard, not the list row of the same
// index.
CLampTarget CViewBLF::TargetOfCard(int index) const {
  CLampTarget target;
  const CLampWnd* card = GetCard(index);
  if (!card) return target;
  target.kind = card->GetLampKind();
  if (target.IsLine()) target.line = static_cast<int>(card->GetLampValue());
  if (target.IsSpeedDial()) target.tel = card->GetNumberText();
  return target;
}

CLampMenuState CViewBLF::MenuState() const {
  IBLFViewDocument* document = BLFDocument();
  return {m_mode.nViewMode, document ? document->GetLastSelectedGroup() : std::string(),
          m_nLampCount, m_mode.nBlfType, document ? document->GetSortingCriterion() : 0};
}

// In card mode this is the menu of the grid as a whole: it is built with an empty target and the
// selected card is dropped before the menu opens. A command chosen from it then finds no lamp in
// CommandTarget. In list mode the first selected row is the target.
void CViewBLF::OnContextMenu(const QPoint& screenPoint) {
  const CLampTarget target =
      m_mode.IsCards() ? CLampTarget{} : TargetOfRow(m_wndList.GetNextSelectedItem(-1));
  const CLampMenu menu = BuildViewMenu(MenuState(), target, LampActions());
  if (m_mode.IsCards()) {
    if (m_nSelectedCard >= 0) MarkCard(m_nSelectedCard, false);
    m_nSelectedCard = -1;
  }
  // TrackLampMenu gives 0 when nothing was chosen, and no command is run.
  if (const UINT chosen = TrackLampMenu(menu, screenPoint, GetWidget())) OnCommand(chosen, 0);
}

// The common entry for lamp commands. The view's own menu and the messages sent by cards both end
// here, so a handler has to find its lamp through the current selection and not through an
// argument.
BOOL CViewBLF::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (static_cast<UINT>(wParam)) {
    case ID_BLF_DIAL: OnBLFDial(); return TRUE;
    case ID_BLF_PICKUP: OnBLFPickup(); return TRUE;
    case ID_BLF_XFER: OnBLFXfer(); return TRUE;
    case ID_BLF_DND: OnDND(); return TRUE;
    case ID_BLF_FORWARD: OnAllCallForward(); return TRUE;
    case ID_BLF_NEW_DEVICE: OnNewDevice(); return TRUE;
    case ID_BLF_NEW_SPEED_DIAL: OnNewSpeedDial(); return TRUE;
    case ID_BLF_EDIT: OnEditLamp(); return TRUE;
    case ID_BLF_DELETE: OnDeleteLamp(); return TRUE;
    case ID_BLF_CARD_VIEW: OnCardView(); return TRUE;
    case ID_BLF_LIST_VIEW: OnListView(); return TRUE;
    case ID_BLF_NUMBER_ONLY: OnNumberOnly(); return TRUE;
    case ID_BLF_ARRANGE_NUMBER: OnArrangeByNumber(); return TRUE;
    case ID_BLF_ARRANGE_NAME: OnArrangeByName(); return TRUE;
    case ID_BLF_REFRESH: OnRefresh(); return TRUE;
    case ID_BLF_DEALLOCATE: OnDeallocateCalls(); return TRUE;
    case ID_VIEW_BLF_TOOLTIP: ToggleTooltip(); return TRUE;
    default: return CConsolePane::OnCommand(wParam, lParam);
  }
}

// Translates a card's message into the menu command of the same meaning. lParam is the card's
// index. The return value tells the caller whether the message was one of these.
bool CViewBLF::OnCardCommand(UINT message, LPARAM lParam) {
  static constexpr std::pair<UINT, UINT> kCardMessages[] = {
      {WMUSER_BLF_DIAL, ID_BLF_DIAL},       {WMUSER_BLF_PICKUP, ID_BLF_PICKUP},
      {WMUSER_BLF_DND, ID_BLF_DND},         {WMUSER_BLF_FORWARD, ID_BLF_FORWARD},
      {WMUSER_BLF_EDIT, ID_BLF_EDIT},       {WMUSER_BLF_DELETE, ID_BLF_DELETE},
      {WMUSER_BLF_REFRESH, ID_BLF_REFRESH}, {WMUSER_BLF_DEALLOCATE, ID_BLF_DEALLOCATE},
      {WMUSER_BLF_XFER, ID_BLF_XFER}};
  for (const auto& [cardMessage, command] : kCardMessages) {
    if (message != cardMessage) continue;
    if (message == WMUSER_BLF_XFER)
      TraceLog("[CViewBLF::OnBlfXferFromLamp] %d", static_cast<int>(lParam));
    // The card is selected before the command runs because the handler looks up its lamp through
    // m_nSelectedCard.
    m_nSelectedCard = static_cast<int>(lParam);
    OnCommand(command, 0);
    return true;
  }
  return false;
}

// The command's lamp: the first selected row, or the selected card.
static CLampTarget CommandTarget(const CViewBLF& view, const CBlfListCtrl& list) {
  // A selection of -1 is passed on unchanged and ends as an empty target in either mode.
  return view.GetMode().IsCards() ? view.TargetOfCard(view.GetSelectedCard())
                                  : view.TargetOfRow(list.GetNextSelectedItem(-1));
}

// Tells the main window that no lamp is selected now. CButtonCommands::OnLampSelected clears its
// destination for a kind that is neither line nor speed dial.
void CViewBLF::PostNoLampSelected() { PostToMainWindow(WMUSER_LAMP_SELECTED, BLF_NO_LAMP, 0); }

// A line is dialled by its index with an empty number, a speed dial by its number with -1 as the
// line. Without a lamp it returns before the selection notice is posted.
void CViewBLF::OnBLFDial() {
  const CLampTarget target = CommandTarget(*this, m_wndList);
  if (target.IsLine())
    LampActions().MakeCall(target.line, std::string(), FALSE);
  else if (target.IsSpeedDial())
    LampActions().MakeCall(-1, target.tel, TRUE);
  else
    return;
  PostNoLampSelected();
}

void CViewBLF::OnBLFPickup() {
  const CLampTarget target = CommandTarget(*this, m_wndList);
  if (!target.IsLine()) return;
  LampActions().PickUp(target.line);
  PostNoLampSelected();
}

// A transfer that can be completed takes precedence, and the chosen lamp then only serves as the
// condition for getting here. Otherwise the lamp is the destination of a new transfer, given by
// line or by number depending on its kind.
void CViewBLF::OnBLFXfer() {
  const CLampTarget target = CommandTarget(*this, m_wndList);
  if (!target.IsLine() && !target.IsSpeedDial()) return;
  ILampActions& actions = LampActions();
  if (actions.CanCompleteTransfer())
    actions.CompleteTransfer(1);
  else
    actions.SetupTransfer(target.line, target.tel);
  PostNoLampSelected();
}

// Differs from OnAllCallForward only in the first argument of Forward: 0 here, 1 there. Speed
// dials are ignored by both.
void CViewBLF::OnDND() {
  const CLampTarget target = CommandTarget(*this, m_wndList);
  if (target.IsLine()) LampActions().Forward(0, target.line);
}

void CViewBLF::OnAllCallForward() {
  const CLampTarget target = CommandTarget(*this, m_wndList);
  if (target.IsLine()) LampActions().Forward(1, target.line);
}

void CViewBLF::OnNewDevice() {
  if (IBLFViewDocument* document = BLFDocument()) document->NewLamp(0, 0, std::string());
}

// The first argument of NewLamp selects the operation. This view passes 0 for a new device, 1 or 2
// for a new speed dial, 3 to edit a line and 4 to edit a speed dial.
void CViewBLF::OnNewSpeedDial() {
  if (IBLFViewDocument* document = BLFDocument())
    document->NewLamp(m_mode.nViewMode == BLF_MODE_SPEED ? 2 : 1, 0, std::string());
}

void CViewBLF::OnEditLamp() {
  IBLFViewDocument* document = BLFDocument();
  if (!document) return;
  const bool cards = m_mode.IsCards();
  // In the list, editing works on the focused selected row, unlike the other commands, which take
  // the first selected one. With rows 2 and 5 selected and the focus on 5, row 5 is edited.
  const int row = cards ? m_nSelectedCard : m_wndList.GetFocusedSelectedRow();
  const CLampTarget target = cards ? TargetOfCard(row) : TargetOfRow(row);
  DWORD value = 0;
  if (cards && GetCard(row)) value = GetCard(row)->GetLampValue();
  if (!cards) m_lamps.GetLamp(row, &value);
  if (target.IsLine()) {
    const LINERECORD* line = LineRecordOf(target.line);
    // The second argument is a line index for operation 3 and the speed dial's key for operation
    // 4. A line without a record is passed on with an empty address.
    document->NewLamp(3, target.line, line ? line->strAddress : std::string());
  } else if (target.IsSpeedDial()) {
    document->NewLamp(4, static_cast<int>(value), target.tel);
  }
}

// A negative result is a failure, which also covers a missing document and an empty target. A line
// is only taken out of the group, while a speed dial is deleted by key and number together.
HRESULT CViewBLF::DeleteLampOf(const CLampTarget& target, DWORD speedDialKey) {
  IBLFViewDocument* document = BLFDocument();
  if (!document) return -1;
  if (target.IsLine()) return document->RemoveDeviceFromGroup(target.line);
  if (target.IsSpeedDial()) return document->DeleteLamp(speedDialKey, target.tel);
  return -1;
}

void CViewBLF::OnDeleteLamp() {
  bool lastFailed = false;
  if (m_mode.IsCards()) {
    const int index = m_nSelectedCard;
    CLampWnd* card = GetCard(index);
    if (!card) return;
    lastFailed = DeleteLampOf(TargetOfCard(index), card->GetLampValue()) < 0;
    if (!lastFailed) {
      // The document has accepted the deletion by now. The card goes first and the row second,
      // because RemoveCard counts on the row still being there.
      RemoveCard(index);
      m_wndList.DeleteItem(index);
    }
    // After a successful removal this index belongs to the following card, or to none, which
    // MarkCard ignores. After a failure it is still the same card. Either way nothing stays
    // marked, in step with the reset below.
    MarkCard(index, false);
    m_nSelectedCard = -1;
  } else {
    // The selected rows are counted beforehand, since the deletions below change the selection
    // that the second loop walks through.
    int selected = 0;
    for (int row = m_wndList.GetNextSelectedItem(-1); row >= 0;
         row = m_wndList.GetNextSelectedItem(row))
      ++selected;
    int row = -1;
    for (int i = 0; i < selected; ++i) {
      row = m_wndList.GetNextSelectedItem(row);
      if (row < 0) break;
      const std::string question =
          FormatStringArg(ui::LoadString(IDS_BLF_DELETE_CONFIRM),
                          m_lamps.Rows()[static_cast<std::size_t>(row)].text);
      // A declined row keeps its place, and the search goes on from it to the next selected row.
      if (AskYesNo(GetSafeHwnd(), question) != IDYES) continue;
      DWORD value = 0;
      m_lamps.GetLamp(row, &value);
      lastFailed = DeleteLampOf(TargetOfRow(row), value) < 0;
      if (lastFailed) continue;
      m_wndList.DeleteItem(row);
      --m_nLampCount;
      // The rows below have moved up by one, so the search must restart one row earlier. With rows
      // 2 and 3 selected, deleting row 2 moves the other to 2; row becomes 1 and the next search
      // finds it.
      --row;
    }
  }
  if (lastFailed) ShowStop(IDS_BLF_DELETE_FAILED);
}

// Only the list and card modes can switch to cards. The speed dial mode and groups above
// BLF_CARD_LIMIT leave the option and the mode untouched.
void CViewBLF::OnCardView() {
  if ((m_mode.nViewMode != BLF_MODE_LIST && m_mode.nViewMode != BLF_MODE_CARDS) ||
      m_nLampCount > BLF_CARD_LIMIT)
    return;
  WriteOptionDword(OPT_BLF_TYPE, BLF_TYPE_CARDS);
  m_mode.nBlfType = BLF_TYPE_CARDS;
  // The mode being left is remembered before nViewMode is overwritten.
  m_mode.nPreferred = m_mode.nViewMode;
  m_mode.nViewMode = BLF_MODE_CARDS;
  // Comes last because BuildCards may itself set the mode back to the list when the grid has too
  // few places.
  BuildCards(false);
}

// Shared by the full list and the numbers-only list, which differ in the stored type. A mode other
// than list or cards keeps its nViewMode and just has its list filled again.
void CViewBLF::ShowAsList(DWORD blfType) {
  WriteOptionDword(OPT_BLF_TYPE, blfType);
  m_mode.nBlfType = blfType;
  // The mode has to be tested here, before nViewMode is changed below.
  if (m_mode.IsCards()) DestroyCards();
  if (m_mode.nViewMode == BLF_MODE_LIST || m_mode.nViewMode == BLF_MODE_CARDS) {
    m_mode.nPreferred = m_mode.nViewMode;
    m_mode.nViewMode = BLF_MODE_LIST;
  }
  // The list is filled while the new type is already in m_mode, and shown afterwards.
  FillList(TRUE);
  ShowList();
}

void CViewBLF::OnListView() { ShowAsList(BLF_TYPE_LIST); }
void CViewBLF::OnNumberOnly() { ShowAsList(BLF_TYPE_NUMBERS); }

// sortOn is 0 for the number and 1 for the name. An unchanged criterion returns early, so the
// group is not reloaded for nothing. SetSortingCriterion reports success as 0.
void CViewBLF::Arrange(DWORD sortOn, UINT failedId) {
  IBLFViewDocument* document = BLFDocument();
  if (!document || document->GetSortingCriterion() == sortOn) return;
  if (document->SetSortingCriterion(sortOn) == 0)
    OnGroupChanged();
  else
    ShowStop(failedId);
}

void CViewBLF::OnArrangeByNumber() { Arrange(0, IDS_BLF_ARRANGE_NUMBER_FAILED); }
void CViewBLF::OnArrangeByName() { Arrange(1, IDS_BLF_ARRANGE_NAME_FAILED); }

// With a line selected, only that line is refreshed and no question is asked. With no lamp
// selected, -1 is passed instead of a line, and the address status is read only after a Yes. The
// call states are refreshed before the question, so a No does not hold that part back.
void CViewBLF::OnRefresh() {
  const CLampTarget target = CommandTarget(*this, m_wndList);
  if (target.IsSpeedDial()) return;
  const int line = target.IsLine() ? target.line : -1;
  LampActions().RefreshCallStates(line);
  if (!target.IsLine() &&
      MessageBoxFromIds(GetSafeHwnd(), IDS_BLF_REFRESH_SETUP, MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  if (IBLFViewDocument* document = BLFDocument()) document->RefreshAddressStatus(line);
}

void CViewBLF::OnDeallocateCalls() {
  const CLampTarget target = CommandTarget(*this, m_wndList);
  if (target.IsLine()) LampActions().DeallocateCalls(target.line);
}

// Works on the list's first selected row. OnBLFDial, OnBLFPickup and OnBLFXfer look the lamp up
// again themselves, while the two cases that call the actions directly use the target found here
// and post no selection notice.
void CViewBLF::OnDblClkListDev() {
  const CLampTarget target = TargetOfRow(m_wndList.GetNextSelectedItem(-1));
  ILampActions& actions = LampActions();
  if (target.IsSpeedDial()) TraceLog("CViewBLF::OnDblClkListDev() --> LAMP Type is SPEED DIAL.");
  switch (ChooseDefaultAction(target, actions)) {
    case LampDefault::Dial:
      TraceLog("CViewBLF::OnDblClkListDev() --> CanMakeCall() returns true. OnBLFDial() called");
      OnBLFDial();
      break;
    case LampDefault::PickUp:
      TraceLog("CViewBLF::OnDblClkListDev() --> CanPickUp() returns true. OnBLFPickup() called");
      OnBLFPickup();
      break;
    case LampDefault::Transfer:
      TraceLog("CViewBLF::OnDblClkListDev() --> CanMakeCall() returns false. OnBLFXfer() called");
      OnBLFXfer();
      break;
    case LampDefault::SetupTransfer:
      TraceLog("CViewBLF::OnDblClkListDev() --> CanBlindTransfer() returns true.");
      actions.SetupTransfer(target.line, std::string());
      break;
    case LampDefault::CompleteTransfer:
      TraceLog("CViewBLF::OnDblClkListDev() --> CanCompleteTransfer() returns true.");
      actions.CompleteTransfer(1);
      break;
    case LampDefault::None:
      TraceLog("CViewBLF::OnDblClkListDev() --> No matched action. just ignored.");
      break;
  }
}

// Returns false, and starts no drag, without a list, a selected row or a registered clipboard
// format. The drag data holds the number of selected rows and the index of the first one.
bool CViewBLF::OnBeginDrag() {
  QListView* list = m_wndList.GetListView();
  const int first = m_wndList.GetNextSelectedItem(-1);
  const UINT format = LampClipboardFormat();
  if (!list || first < 0 || !format) return false;
  int count = 0;
  for (int row = first; row >= 0; row = m_wndList.GetNextSelectedItem(row)) ++count;
  CDragItem item(count);
  item.SetIndex(first);
  auto* data = new QMimeData;
  data->setData(QString::fromStdString(ui::ClipboardFormatMimeType(format)), item.Serialize());
  auto* drag = new QDrag(list);
  // The drag takes ownership of the data, and Qt disposes of the drag object itself, so neither is
  // deleted here.
  drag->setMimeData(data);
  const QPixmap cursor = CursorPixmap(IDC_CURSOR_LAMPS);
  for (Qt::DropAction action : {Qt::CopyAction, Qt::MoveAction, Qt::LinkAction})
    drag->setDragCursor(cursor, action);
  // exec() returns when the drag is over, so the caller does not go on until the drop or the
  // cancel.
  drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
  return true;
}

// Expects a point in viewport coordinates, as DropPoint makes them, and returns the rectangle in
// the coordinates of the view's widget, where the drop mark is drawn. A point that hits nothing
// gives the default place.
CViewBLF::CLampDropPlace CViewBLF::DropPlaceAt(const QPoint& point) const {
  CLampDropPlace place;
  if (m_mode.IsCards()) {
    if (!m_pCardArea) return place;
    // The scroll positions are passed in because the grid works in content coordinates. With the
    // view scrolled down by 200, a point at y 50 lies at 250 in the grid.
    const CLampHit hit = m_grid.HitTest(
        point.x(), point.y(), m_pCardArea->horizontalScrollBar()->value(),
        m_pCardArea->verticalScrollBar()->value(), CardClientSize().width(), m_nLampCount);
    if (hit.kind == LampHit::RightOfColumns) return place;
    CLampWnd* card = GetCard(hit.index);
    QWidget* widget = card ? card->GetWidget() : nullptr;
    // A place whose card has no window is treated like the space after the last card.
    if (hit.kind == LampHit::PastLastCard || !widget) {
      place.kind = CLampDropPlace::PastLamps;
      return place;
    }
    place.card = card;
    place.rect = QRect(widget->mapTo(GetWidget(), QPoint(0, 0)), widget->size());
    const QPoint inCard = widget->mapFrom(m_pCardArea->viewport(), point);
    // The card's frame counts as Border, so OnDrop can answer a drop there with a message and
    // MarkDrop shows no mark.
    place.kind =
        widget->contentsRect().contains(inCard) ? CLampDropPlace::Lamp : CLampDropPlace::Border;
    place.target = TargetOfCard(hit.index);
    return place;
  }
  const int row = m_wndList.HitTest(point);
  if (row < 0 || row >= m_lamps.RowCount()) return place;
  const QRect item = m_wndList.GetItemRect(row);
  QListView* list = m_wndList.GetListView();
  place.kind = CLampDropPlace::Lamp;
  place.rect = QRect(list->viewport()->mapTo(GetWidget(), item.topLeft()), item.size());
  place.target = TargetOfRow(row);
  return place;
}

// Translates a point of the view's widget into the viewport of whichever presentation is active.
// Without a widget or viewport the point comes back unchanged.
QPoint CViewBLF::DropPoint(const QPoint& bodyPoint) const {
  QWidget* body = GetWidget();
  if (!body) return bodyPoint;
  if (m_mode.IsCards() && m_pCardArea) return m_pCardArea->viewport()->mapFrom(body, bodyPoint);
  QListView* list = m_wndList.GetListView();
  return list ? list->viewport()->mapFrom(body, bodyPoint) : bodyPoint;
}

// Uses the same place and payload tests as OnDrop, so that the mark appears only over a lamp that
// can take the call. A speed dial without a number is refused in both.
void CViewBLF::MarkDrop(const QMimeData* data, bool fromThisProcess, const QPoint& point) {
  if (!GetWidget()) return;
  const CLampDropPlace place = DropPlaceAt(point);
  const bool lands =
      place.kind == CLampDropPlace::Lamp &&
      (place.target.IsLine() || (place.target.IsSpeedDial() && !place.target.tel.empty())) &&
      ReadCallDrop(data, fromThisProcess);
  if (!lands) return ClearDropMark();
  // Made on first use as a child of the view's widget, then reused for later drags.
  if (!m_pDropMark) m_pDropMark = new CDropMark(GetWidget());
  m_pDropMark->Mark(place.rect);
}

void CViewBLF::ClearDropMark() {
  if (m_pDropMark) m_pDropMark->Clear();
}

// Works in stages: find the place, check the lamp, read the payload, let DecideLampDrop choose
// from target, source and modifier keys, then run the choice. FALSE means the drop was refused at
// one of the checks.
BOOL CViewBLF::OnDrop(const QMimeData* data, bool fromThisProcess, const QPoint& point) {
  TraceLog("[CViewBLF::OnDrop] Dropped on (%d, %d)", point.x(), point.y());
  // Done before the checks, so the mark disappears on the refused paths as well.
  ClearDropMark();
  const CLampDropPlace place = DropPlaceAt(point);
  if (m_mode.IsCards()) {
    if (!m_pCardArea) return FALSE;
    if (place.kind == CLampDropPlace::NotValid) {
      TraceLog("[CViewBLF::OnDrop] Dropped on not valid area");
      return FALSE;
    }
    if (place.kind == CLampDropPlace::PastLamps) {
      TraceLog("[CViewBLF::OnDrop] cardview Dropped on not valid area");
      return FALSE;
    }
    // place.card is set here, because the kinds without a card have returned above. The card tests
    // its client area in screen coordinates, hence mapToGlobal.
    if (!place.card->IsPtInClientRect(m_pCardArea->viewport()->mapToGlobal(point))) {
      MessageBoxFromIds(GetSafeHwnd(), IDS_BLF_DROP_ON_BORDER, MB_ICONEXCLAMATION);
      return FALSE;
    }
  } else if (place.kind != CLampDropPlace::Lamp) {
    TraceLog("[CViewBLF::OnDrop] listview Dropped on not valid area");
    return FALSE;
  }
  const CLampTarget& target = place.target;
  if (target.IsSpeedDial() && target.tel.empty()) {
    TraceLog("[CViewBLF::OnDrop] speed dial number is null");
    return FALSE;
  }
  if (!target.IsLine() && !target.IsSpeedDial()) return FALSE;
  const std::optional<CDragItem> item = ReadCallDrop(data, fromThisProcess);
  if (!item) {
    TraceLog("[CViewBLF::OnDrop] pDataObject unavailable");
    return FALSE;
  }
  ILampActions& actions = LampActions();
  const LampDrop drop = DecideLampDrop(target, item->GetSource(), m_dragFlags.ctrl != 0,
                                       m_dragFlags.alt != 0, actions);
  // A blind transfer that is not possible runs no action and shows a page on the info board
  // instead. The drop still counts as handled and returns TRUE.
  if (drop == LampDrop::NoBlindTransfer) {
    if (IConsoleFrame* frame = GetMainFrame())
      if (IConsoleView* board = frame->FindView(ConsoleView::InfoBoard))
        board->PostMessage(WMUSER_INFO_PAGE, INFO_PAGE_NO_BLIND_TRANSFER, 0);
  } else {
    RunLampDrop(drop, target, item->GetIndex(), actions);
  }
  return TRUE;
}

// Empty text means there is no tip to show. A lamp without a note or device info gets none, except
// in the numbers-only list, where the tip still supplies the name.
std::string CViewBLF::GetTooltipText(int row) const {
  if (m_mode.IsCards() || row < 0) return {};
  const bool numbersOnly = m_mode.nBlfType == BLF_TYPE_NUMBERS;
  if (const CSpeedDialRecord* record = m_lamps.SpeedDialOfRow(row)) {
    if (record->strNote.empty() && !numbersOnly) return {};
    return TipText(record->strTel, record->strName, record->strNote);
  }
  if (const LINERECORD* line = m_lamps.LineOfRow(row)) {
    const std::string info = GetDeviceInfoText(*line);
    if (info.empty() && !numbersOnly) return {};
    return TipText(line->strAddress, line->strLineName, info);
  }
  return {};
}

void CViewBLF::ToggleTooltip() {
  // A tip on screen is hidden while tooltips are still on, then the setting is flipped and the new
  // state stored as 1 or 0.
  if (m_wndList.IsTooltipOn()) m_wndList.HideTip();
  m_wndList.SetTooltipOn(!m_wndList.IsTooltipOn());
  WriteOptionDword(OPT_BLF_TIP, m_wndList.IsTooltipOn() ? 1 : 0);
}
