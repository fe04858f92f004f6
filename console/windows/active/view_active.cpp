/*
 * Runs the pane of current calls: a list on top and, below it, a caller panel describing the call
 * in row 0. SetListItem fills a row and, for a call shown on top, the panel; DeleteItem takes the
 * note back from the panel into the call before emptying it. m_posCallInfo names the record on
 * display and decides whether OnSaveContact edits it or adds a new one. m_nForwardLine holds the
 * lines found for the forward rows, so that UpdateForwardLamp can refresh a lamp without another
 * number search. Menu choices and WM_COMMAND messages meet in OnCommand.
 */
#include "windows/active/view_active.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <algorithm>

#include "console/blf_groups.h"
#include "console/helpers.h"
#include "console/messages.h"
#include "console/string_ids.h"
#include "console/tapi_line.h"
#include "console/trace_log.h"
#include "ui/message_box.h"
#include "ui/strings.h"
#include "windows/blf/lamp_state.h"
#include "windows/calllist/call_drag.h"
#include "windows/calllist/incoming_columns.h"

namespace {

// The Win32 message and key codes under which keys are posted to the main window.
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_DELETE = 0x2E;
constexpr WPARAM VK_INSERT = 0x2D;
constexpr WPARAM VK_HANGUL = 0x15;
constexpr WPARAM VK_PROCESSKEY = 0xE5;
constexpr WPARAM VK_F1 = 0x70;

// The state images, in image-index order.
constexpr UINT kStateIcons[] = {276, 271, 265, 272, 459, 275, 264, 268, 266, 263};

// The entries must stay in the order of ActiveColumn, whose values are used to ask whether a
// column is shown.
CCallColumns ActiveColumns() {
  return CCallColumns(
      ORLEN_ACTIVE_KEY,
      {{"CID", "CID Width", IDS_COLUMN_CID, false, CALL_NUMBER_SAMPLE},
       {"Did", "DID Width", IDS_COLUMN_DID, false, CALL_DID_SAMPLE},
       {"State", "State Width", IDS_COLUMN_STATE, false, CALL_STATE_SAMPLE},
       {"Duration", "Duration Width", IDS_COLUMN_DURATION, true, CALL_DURATION_SAMPLE},
       {"Detail", "Detail Width", IDS_COLUMN_DETAIL, false}});
}

bool EveryState(DWORD) { return true; }

// The states in which a call placed on top also takes the focus and the selection, clears the
// typed destination and may switch the BLF group.
bool ShowsOnTop(DWORD state) {
  return state == LINECALLSTATE_CONNECTED || state == LINECALLSTATE_RINGBACK;
}

// The panel's controls that the Contact Info option switches: all but the note and its label.
bool IsSwitchable(UINT id) { return id != IDC_NOTE && id != IDC_NOTE_LABEL; }

}  // namespace

CViewActive::CViewActive()
    : CCallPane(ConsoleView::Active, ActiveColumns(), ACTIVE_DURATION, IDT_ACTIVE, "CViewActive") {}

// Destroyed here, so that the window's end still sees the view and its list.
CViewActive::~CViewActive() { DestroyWindow(); }

// Builds the form's controls as children of the body and registers each under its id in
// m_controls, through which the other methods reach them. Positions come later from Layout.
BOOL CViewActive::CreateControls(CCallPaneBody& body) {
  const auto add = [&](UINT id, QWidget* widget) {
    widget->setParent(&body);
    widget->setProperty("controlId", id);
    widget->setObjectName(QStringLiteral("control-%1").arg(id));
    m_controls.emplace_back(id, widget);
    return widget;
  };
  add(IDC_CALLER_GROUP, new QGroupBox(QStringLiteral("Caller Information")));
  add(IDC_FORWARD_GROUP, new QGroupBox(QStringLiteral("Recently Forwarded To:")));
  const std::pair<UINT, const char*> labels[] = {{IDC_NAME_LABEL, "Name:"},
                                                 {IDC_COMPANY_LABEL, "Company:"},
                                                 {IDC_TITLE_LABEL, "Title:"},
                                                 {IDC_TELNO_LABEL, "Tel No.:"},
                                                 {IDC_NOTE_LABEL, "Note:"}};
  for (const auto& [id, text] : labels) add(id, new QLabel(QString::fromUtf8(text)));
  const std::pair<UINT, int> edits[] = {{IDC_NAME, CALLER_NAME_CHARS},
                                        {IDC_COMPANY, CALLER_COMPANY_CHARS},
                                        {IDC_TITLE, CALLER_TITLE_CHARS},
                                        {IDC_TELNO, CALLER_TELNO_CHARS},
                                        {IDC_NOTE, CALLER_NOTE_CHARS}};
  for (const auto& [id, limit] : edits) {
    auto* edit = new QLineEdit;
    edit->setMaxLength(limit);
    body.Watch(add(id, edit));
  }
  for (int row = 0; row < 3; ++row) {
    add(IDC_FORWARD_LABEL[row], new QLabel(QStringLiteral("%1:").arg(row + 1)));
    auto* forward = new QLineEdit;
    forward->setReadOnly(true);
    body.Watch(add(IDC_FORWARD_EDIT[row], forward));
    auto* lamp = new QLabel;
    lamp->setScaledContents(true);
    add(IDC_FORWARD_LAMP[row], lamp);
    auto* button = new QPushButton(QStringLiteral("T"));
    // Stays disabled until ShowCallerInfo finds a party with a number for this row.
    button->setEnabled(false);
    body.Watch(add(IDC_FORWARD_BUTTON[row], button));
    // The body is the connection's context, so the connection ends when the body is destroyed.
    QObject::connect(button, &QPushButton::clicked, &body, [this, row] { OnForwardTransfer(row); });
  }
  // SetForwardLamp finds its label through Control, so the lamps must already be registered.
  for (int row = 0; row < 3; ++row) SetForwardLamp(row, IDI_FORWARD_NO_LINE);
  return TRUE;
}

// The list holds QPointers, so a widget that Qt has already deleted comes back as null rather than
// as a dangling pointer.
QWidget* CViewActive::Control(UINT id) const {
  for (const auto& [controlId, widget] : m_controls)
    if (controlId == id) return widget;
  return nullptr;
}

// Works for line edits only: a label, a button or an unknown id gives an empty text.
std::string CViewActive::ControlText(UINT id) const {
  auto* edit = qobject_cast<QLineEdit*>(Control(id));
  return edit ? edit->text().toStdString() : std::string();
}

void CViewActive::SetControlText(UINT id, const std::string& text) {
  if (auto* edit = qobject_cast<QLineEdit*>(Control(id)))
    edit->setText(QString::fromStdString(text));
}

void CViewActive::OnColumnsRead() {
  // Reduced to 0 or 1, so that OnOptionChange sees a change only when the panel really goes on or
  // off.
  m_bContactInfo = ReadViewDword(ORLEN_ACTIVE_KEY, "Contact Info", 1) != 0 ? 1 : 0;
}

void CViewActive::OnInitialUpdate() {
  TraceLog("[CViewActive::OnInitialUpdate] begin");
  CConsolePane::OnInitialUpdate();
  // The images first: the first column's default width makes room for them.
  std::vector<QPixmap> images;
  for (UINT icon : kStateIcons) images.push_back(LampIcon(icon));
  m_wndList.SetImageList(std::move(images));
  InitialUpdate();
  if (!m_bContactInfo) ShowPanelControls(false);
  Layout();
  TraceLog("[CViewActive::OnInitialUpdate] timer set, end");
}

void CViewActive::Layout() {
  if (!m_pBody) return;
  const CActiveLayout layout = ActiveLayout(m_pBody->width(), m_pBody->height(), IsPanelShown());
  if (QTableView* table = m_wndList.GetTable()) table->setGeometry(layout.list);
  // With the panel off the layout names only the note and its label; the other controls keep their
  // old rectangles and are hidden by ShowPanelControls.
  for (const auto& [id, rect] : layout.controls)
    if (QWidget* widget = Control(id)) widget->setGeometry(rect);
}

void CViewActive::ShowPanelControls(bool shown) {
  for (const auto& [id, widget] : m_controls) {
    if (!widget || !IsSwitchable(id)) continue;
    widget->setVisible(shown);
    // The "T" buttons follow their rows when shown.
    const bool button = std::find(std::begin(IDC_FORWARD_BUTTON), std::end(IDC_FORWARD_BUTTON),
                                  id) != std::end(IDC_FORWARD_BUTTON);
    // Hiding disables the "T" buttons too, but showing leaves them disabled, because only
    // ShowCallerInfo knows which rows have a number.
    if (!button || !shown) widget->setEnabled(shown);
  }
}

LRESULT CViewActive::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WMUSER_F3: OnF3(); return 0;
    case WMUSER_KILL_FOCUS: OnUserKillFocus(); return 0;
    case WMUSER_OPTION_CHANGE: OnOptionChange(); return 0;
    // The low word carries the command id; the high word is masked off.
    case WM_COMMAND: OnCommand(static_cast<UINT>(wParam & 0xFFFF)); return 0;
    default: break;
  }
  return CConsolePane::WindowProc(message, wParam, lParam);
}

// Writes the call's row, then treats a call shown on top as the panel's new subject. The entry is
// looked up by nIndex, while the row is whatever PutRow reports; the two numbers are not
// interchangeable.
void CViewActive::SetListItem(int nIndex, BOOL bShowOnTop) {
  CALLENTRY* call = CallEntry(nIndex);
  if (!call) {
    TraceLog("CViewActive::SetListItem - no call entry [nIndex : %d]", nIndex);
    return;
  }
  const int count = m_wndList.GetItemCount();
  bool isNew = false;
  int column = 1;
  const int row = PutRow(nIndex, *call, bShowOnTop ? 0 : count, &isNew, &column);
  if (row < 0) return;
  int image = 0;
  const std::string state = ui::LoadString(CallStateToTextId(call->dwState, &image));
  m_wndList.SetItemImage(row, image);
  // column advances only past columns that are shown, so with State hidden the duration moves into
  // its place.
  if (m_columns.IsShown(ACTIVE_STATE)) m_wndList.SetItemText(row, column++, state);
  if (m_columns.IsShown(ACTIVE_DURATION)) {
    // Only a new row starts at zero; an existing row keeps its running time. The column is stepped
    // over in both cases, or the detail would land in the duration.
    if (isNew) m_wndList.SetItemText(row, column, FormatWaitingTime(0));
    ++column;
  }
  if (m_columns.IsShown(ACTIVE_DETAIL)) m_wndList.SetItemText(row, column, call->strReason);
  FinishRow(row, nIndex, count);
  if (bShowOnTop) {
    ShowCallerInfo(call->pCallInfo);
    // Must follow ShowCallerInfo, which empties the note when the call has no record. The note is
    // set with the panel off as well, since its edit remains visible then.
    SetControlText(IDC_NOTE, call->strNote);
    if (ShowsOnTop(call->dwState)) {
      if (QTableView* table = m_wndList.GetTable()) table->setFocus();
      m_wndList.SelectItem(0);
      ClearDestination();
    }
  }
  // The BLF group follows the DID only while the DID column is shown.
  if (bShowOnTop && m_columns.IsShown(ACTIVE_DID) && ShowsOnTop(call->dwState))
    SwitchBLFGroup(*call);
}

void CViewActive::ClearDestination() {
  IConsoleFrame* frame = GetMainFrame();
  auto* buttons =
      dynamic_cast<IButtonsView*>(frame ? frame->FindView(ConsoleView::Buttons) : nullptr);
  // Also covers a missing frame, since the cast of a null pointer gives null.
  if (!buttons) return;
  std::string destination;
  buttons->GetDestination(&destination);
  if (!TrimBlanks(destination).empty()) buttons->SetDestination("");
}

// Selects the BLF group that belongs to the dialled DID and tells the BLF and Groups views.
// Nothing happens when the DID has no group, the group is unknown or it is already the selected
// one.
void CViewActive::SwitchBLFGroup(const CALLENTRY& call) {
  ICallPaneDocument* document = PaneDocument();
  CBLFGroups* groups = document ? document->GetBLFGroups() : nullptr;
  if (!groups) return;
  const std::string group = document->GetDIDQueueGroup(JoinCallTexts(call.strDIDTel, ""));
  if (group.empty() || !groups->IsBLFGroup(group) || groups->IsLastSelectedGroup(group)) return;
  IConsoleFrame* frame = GetMainFrame();
  for (const std::string& name : groups->GetGroupNames()) {
    if (!EqualNoCase(name, group)) continue;
    // The match ignores case, so the name is passed on as the group list spells it, not as the DID
    // queue does.
    groups->SetLastSelectedGroup(name);
    for (ConsoleView kind : {ConsoleView::BLF, ConsoleView::Groups})
      if (IConsoleView* view = frame ? frame->FindView(kind) : nullptr)
        view->PostMessage(WMUSER_BLF_GROUP_CHANGED, 0, 0);
  }
}

// Removes the call's row and, if it was row 0, moves the panel's state into the call. The order
// matters: note and record position must be read before ShowCallerInfo(nullptr) and the final
// SetControlText wipe them.
void CViewActive::DeleteItem(int nIndex) {
  const int row = m_wndList.FindItemData(static_cast<DWORD_PTR>(nIndex));
  if (row >= 0) {
    m_wndList.DeleteItem(row);
    CALLENTRY* call = CallEntry(nIndex);
    // The panel describes the top call, so a call leaving from a lower row must not take its note.
    if (row == 0 && call) {
      ICallPaneDocument* document = PaneDocument();
      const std::string findText = document ? document->GetFindText() : std::string();
      call->strNote = NoteOnRemoval(ControlText(IDC_NOTE), findText);
      // A non-empty find text can only have come from a document, so the pointer is valid here.
      if (!findText.empty()) document->ClearFindText();
      CCallInfoList* list = document ? &document->GetCallInfoList() : nullptr;
      // The call takes over the displayed record only when its own position finds none and the
      // panel's still does; a valid link of its own is never replaced.
      if (list && !list->GetAt(call->pCallInfo) && list->GetAt(m_posCallInfo))
        call->pCallInfo = m_posCallInfo;
      ShowCallerInfo(nullptr);
      // Emptied with the panel off too: the next call must not take this call's note.
      SetControlText(IDC_NOTE, "");
    }
  }
  // Runs even when no row was found.
  StopTimerWhenEmpty("DeleteItem");
}

void CViewActive::OnTimerTick() {
  SetDurations(EveryState);
  if (CountTick()) SyncActiveView();
}

// Catches rows left behind: once the document counts no call for this pane, the whole list is
// emptied. Any other count, or a missing document, leaves the rows alone.
void CViewActive::SyncActiveView() {
  TraceLog("[CViewActive::SyncActiveView()]");
  ICallPaneDocument* document = PaneDocument();
  if (!document || document->GetNonActiveCallCount() != 0) return;
  DeleteAllRows("[CViewActive::SyncActiveView()] - deleted the existing item[nIndex : %d]");
  TraceLog("CViewActive::SyncActiveView() - timer killed");
}

// Fills the panel from the record at pos, or empties it when there is none. With the panel off it
// returns at once, leaving m_posCallInfo and the edits as they were, which is why DeleteItem and
// OnOptionChange take extra steps.
void CViewActive::ShowCallerInfo(CALLINFOPOS pos) {
  if (!IsPanelShown()) return;
  m_nForwardLine = {-1, -1, -1};
  ICallPaneDocument* document = PaneDocument();
  const CCallInfoRecord* record = document ? document->GetCallInfoList().GetAt(pos) : nullptr;
  // Kept only if it leads to a record; null tells OnSaveContact that a new contact must be made.
  m_posCallInfo = record ? pos : nullptr;
  SetControlText(IDC_NAME, record ? record->m_strName : "");
  SetControlText(IDC_COMPANY, record ? record->m_strCompany : "");
  SetControlText(IDC_TITLE, record ? record->m_strTitle : "");
  SetControlText(IDC_TELNO, record ? record->m_strOffice1No : "");
  // With a record the note is left alone, because it belongs to the call and SetListItem writes it
  // afterwards.
  if (!record) SetControlText(IDC_NOTE, "");
  const CTAPILine* tapi = TapiLine();
  for (int row = 0; row < 3; ++row) {
    // Without a record each row gets an empty party, which clears the text, disables the button
    // and shows the no-line lamp.
    const CALLINFOPARTY party =
        record ? record->m_Chain[static_cast<size_t>(row)] : CALLINFOPARTY{};
    SetControlText(IDC_FORWARD_EDIT[row], ForwardRowText(party));
    if (QWidget* button = Control(IDC_FORWARD_BUTTON[row]))
      button->setEnabled(!party.strTel.empty());
    UINT icon = IDI_FORWARD_NO_LINE;
    // The search by number also stores the line index, or -1, for later lamp updates.
    if (!party.strTel.empty() && tapi)
      icon = ForwardLampIcon(*tapi, party.strTel, -1, &m_nForwardLine[static_cast<size_t>(row)]);
    SetForwardLamp(row, icon);
  }
}

void CViewActive::SetForwardLamp(int row, UINT icon) {
  // Remembered apart from the label, so GetForwardLampIcon can answer without reading a pixmap.
  m_nForwardIcon[static_cast<size_t>(row)] = icon;
  if (auto* lamp = qobject_cast<QLabel*>(Control(IDC_FORWARD_LAMP[row]))) {
    lamp->setPixmap(LampIcon(icon));
    lamp->update();
  }
}

// Redraws a forward lamp after a line's state changed. Bit n of flag stands for row n: 1 is row 0,
// 2 is row 1 and 4 is row 2.
void CViewActive::UpdateForwardLamp(int flag) {
  if (!IsPanelShown() || flag == 0) return;
  const CTAPILine* tapi = TapiLine();
  if (!tapi) return;
  for (int row = 0; row < 3; ++row) {
    const int line = m_nForwardLine[static_cast<size_t>(row)];
    if (!(flag & (1 << row)) || !tapi->IsValidLine(line)) continue;
    int found = -1;
    // The empty number makes ForwardLampIcon use the remembered line index instead of searching.
    SetForwardLamp(row, ForwardLampIcon(*tapi, "", line, &found));
    return;
  }
}

int CViewActive::GetForwardRowLine(int row) const {
  return row >= 0 && row < 3 ? m_nForwardLine[static_cast<size_t>(row)] : -1;
}

// Transfers to the number shown in the row: "[1234] Sales" gives "1234". The list gets the focus
// back even when the row is empty and nothing is transferred.
void CViewActive::OnForwardTransfer(int row) {
  const std::string text = ControlText(IDC_FORWARD_EDIT[row]);
  if (!text.empty()) {
    if (CTAPILine* tapi = TapiLine()) tapi->SetupTransfer(-1, ForwardRowNumber(text));
  }
  if (QTableView* table = m_wndList.GetTable()) table->setFocus();
}

// Writes the panel's edits into the displayed record, or into a new one that is then linked to the
// top call. The number is checked first, so an invalid one changes nothing.
void CViewActive::OnSaveContact() {
  const std::string number = TrimBlanks(ControlText(IDC_TELNO));
  if (!IsValidContactNumber(number)) {
    MessageBoxFromIds(GetSafeHwnd(), IDS_BAD_CONTACT_NUMBER, MB_ICONEXCLAMATION);
    return;
  }
  ICallPaneDocument* document = PaneDocument();
  // The record belongs to the top call; without one it would never be written.
  CALLENTRY* top = m_wndList.GetItemCount() > 0
                       ? CallEntry(static_cast<int>(m_wndList.GetItemData(0)))
                       : nullptr;
  // Tested before CreatePhoneBookTable, so the operator is not asked for a table when there is no
  // call to attach the contact to.
  if (!document || !top) return;
  CCallInfoList& list = document->GetCallInfoList();
  CCallInfoRecord* shown = list.GetAt(m_posCallInfo);
  std::unique_ptr<CCallInfoRecord> fresh;
  if (m_posCallInfo) {
    // A position that no longer leads to a record ends the save; it does not turn into a new
    // contact.
    if (list.IsEmpty() || !shown) return;
  } else {
    fresh = std::make_unique<CCallInfoRecord>();
    fresh->m_strTableName = document->CreatePhoneBookTable();
    // No table was chosen, so the new record is dropped.
    if (fresh->m_strTableName.empty()) return;
  }
  // One of the two exists here: fresh was just made, or shown passed the test above.
  CCallInfoRecord& record = fresh ? *fresh : *shown;
  record.m_strName = TrimBlanks(ControlText(IDC_NAME));
  record.m_strCompany = TrimBlanks(ControlText(IDC_COMPANY));
  record.m_strTitle = TrimBlanks(ControlText(IDC_TITLE));
  record.m_strOffice1No = number;
  record.m_bSave = 1;
  // An existing record was changed in place in the list and needs no appending.
  if (!fresh) return;
  // Ownership passes to the list, so fresh is empty from here on.
  const CALLINFOPOS pos = list.AddTail(std::move(fresh));
  if (!pos) {
    MessageBoxFromIds(GetSafeHwnd(), IDS_CONTACT_APPEND_FAILED, MB_ICONHAND);
    return;
  }
  // Panel and call must both learn the position. Without the first, another save would add a
  // second record; without the second, the call would not lead to its new contact.
  m_posCallInfo = pos;
  top->pCallInfo = pos;
}

std::vector<CActiveMenuItem> CViewActive::ContextMenuItems() {
  const CTAPILine* tapi = TapiLine();
  const bool campOn = tapi && tapi->CanCampOn();
  // Only asks that both edits hold some text; the number's form is checked when saving.
  const bool contact = !ControlText(IDC_NAME).empty() && !ControlText(IDC_TELNO).empty();
  return {
      {ID_CONTACT_SAVE, "&Save Contact", contact},
      {ID_CONTACT_DROP, "D&rop", true},
      {ID_CONTACT_COMPLETE_TRANSFER, "Complete Transfer", tapi && tapi->CanCompleteTransfer()},
      {ID_CONTACT_CALLBACK, "Call&back", tapi && tapi->CanCallback()},
      {ID_CONTACT_LEAVE_MESSAGE, "&Leave Message", tapi && tapi->CanLeaveMessage()},
      {ID_CONTACT_CAMP_ON, "C&amp On", campOn},
      {ID_CONTACT_OHVA, "&OHVA", campOn},
  };
}

void CViewActive::OnContextMenu(QPoint at) {
  if (m_wndList.GetItemCount() == 0 || !m_pBody) return;
  QMenu menu(m_pBody);
  for (const CActiveMenuItem& item : ContextMenuItems()) {
    QAction* action = menu.addAction(QString::fromUtf8(item.text));
    action->setEnabled(item.enabled);
    action->setData(item.id);
  }
  // The choice is null when the menu is dismissed. Calls may change while it is open, so OnCommand
  // tests the preconditions again instead of relying on the greying.
  if (QAction* chosen = menu.exec(at)) OnCommand(chosen->data().toUInt());
}

// Carries out menu choices and WM_COMMAND ids. Refresh, save and the "T" buttons are handled
// before the check for a TAPI line, and the remaining commands are ignored without one.
void CViewActive::OnCommand(UINT id) {
  CTAPILine* tapi = TapiLine();
  // A command whose precondition is false only beeps.
  const auto run = [](bool can, auto&& operation) {
    if (can) {
      operation();
    } else {
      ui::Beep();
    }
  };
  switch (id) {
    case ID_VIEW_REFRESH_ACTIVE: OnClearGarbageCalls(); return;
    case ID_CONTACT_SAVE: OnSaveContact(); return;
    default: break;
  }
  for (int row = 0; row < 3; ++row)
    if (id == IDC_FORWARD_BUTTON[row]) return OnForwardTransfer(row);
  if (!tapi) return;
  switch (id) {
    case ID_CONTACT_DROP: tapi->Drop(-1); return;
    case ID_CONTACT_CALLBACK: run(tapi->CanCallback(), [&] { tapi->Callback(); }); return;
    case ID_CONTACT_LEAVE_MESSAGE:
      run(tapi->CanLeaveMessage(), [&] { tapi->LeaveMessage(); });
      return;
    case ID_CONTACT_CAMP_ON: run(tapi->CanCampOn(), [&] { tapi->CampOn(); }); return;
    case ID_CONTACT_OHVA: run(tapi->CanCampOn(), [&] { tapi->ReqDevSpecificOHVA(); }); return;
    case ID_CONTACT_COMPLETE_TRANSFER:
      run(tapi->CanCompleteTransfer(), [&] { tapi->CompleteTransfer(1); });
      return;
    default: return;
  }
}

void CViewActive::OnF3() { FocusList(); }

// Applies changed column and Contact Info options. m_bContactInfo is read again only after its old
// value is kept for comparison.
void CViewActive::OnOptionChange() {
  TraceLog("CViewActive->WMUSER_OPTION_CHANGE detected");
  ApplyColumnChanges();
  const DWORD before = m_bContactInfo;
  OnColumnsRead();
  if (m_bContactInfo != before) {
    if (!m_bContactInfo) {
      // Switched back on for the moment, because ShowCallerInfo does nothing while the panel is
      // off and the old caller's data and m_posCallInfo would remain.
      m_bContactInfo = 1;
      ShowCallerInfo(nullptr);
      m_bContactInfo = 0;
    }
    ShowPanelControls(m_bContactInfo != 0);
  }
  Layout();
}

// The read-only forward edits are left out on purpose of typing: characters typed there are posted
// on like those typed in the list.
bool CViewActive::IsPanelEdit(UINT control) const {
  return control == IDC_NAME || control == IDC_COMPANY || control == IDC_TITLE ||
         control == IDC_TELNO || control == IDC_NOTE;
}

// Decides who gets a key: true means it was handled or swallowed here, false leaves it to the
// control that has the focus.
bool CViewActive::PreTranslateKey(int qtKey, const std::string& text, UINT control) {
  const bool inEdit = IsPanelEdit(control);
  const auto toFrame = [this](WPARAM key) {
    PostToMainWindow(WMUSER_VIRTUAL_KEY, key, 1);
    return true;
  };
  switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      TraceLog("[CViewActive::WM_KEYDOWN] Param[%d]", static_cast<int>(VK_RETURN));
      for (int row = 0; row < 3; ++row) {
        // On a "T" button Return acts as a click; anywhere else, the edits included, it goes to
        // the main window.
        if (control != IDC_FORWARD_BUTTON[row]) continue;
        OnForwardTransfer(row);
        return true;
      }
      return toFrame(VK_RETURN);
    // In an edit the key must stay with the edit, where it deletes text.
    case Qt::Key_Delete: return inEdit ? false : toFrame(VK_DELETE);
    case Qt::Key_Insert: return toFrame(VK_INSERT);
    case Qt::Key_Hangul:
      TraceLog("CViewActive::Korean/English key is detected");
      return inEdit ? false : toFrame(VK_HANGUL);
    case Qt::Key_Hangul_Hanja: return inEdit ? false : toFrame(VK_PROCESSKEY);
    default: break;
  }
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) {
    // Qt's F-keys and the Win32 codes both run in sequence, so F3 becomes 0x70 + 2 = 0x72.
    PostToMainWindow(WM_KEYDOWN, VK_F1 + static_cast<WPARAM>(qtKey - Qt::Key_F1), 1);
    return true;
  }
  const QString typed = QString::fromStdString(text);
  if (typed.isEmpty()) return false;
  const QChar first = typed.at(0);
  // Backspace is not printable but must get past this test, so that the edits can still use it.
  if (!first.isPrint() && first != QChar(u'\b')) return false;
  TraceLog("[CViewActive::PreTranslateMessage] - WM_CHAR[%c]", first.toLatin1());
  // True swallows the key, so a character the Tel No. edit does not take never reaches it.
  if (control == IDC_TELNO) return !IsTelNoCharacter(first.unicode());
  if (inEdit) return false;
  // Outside the edits a backspace is not posted on as text.
  if (!first.isPrint()) return false;
  PostCharacters(typed);
  return true;
}

bool CViewActive::DropsInputMethod(const std::u16string& preedit, const std::u16string& commit) {
  // The filter's answer is inverted: Pass returns true for an update to keep.
  return !m_ime.Pass(preedit, commit);
}

// Uses the same decision as OnDrop, so that a drag is accepted only where the drop would answer or
// unhold a call.
bool CViewActive::ActsOnDrop(const CDragItem& item) {
  CTAPILine* tapi = TapiLine();
  if (!tapi) return false;
  const CallDrop drop = DecideCallDrop(IDD_ACTIVE, item, tapi->GetConnectedCallIndex());
  return drop == CallDrop::Answer || drop == CallDrop::Unhold;
}

void CViewActive::OnDrop(const QDropEvent& event) {
  const std::optional<CDragItem> item = ReadCallDrop(event);
  CTAPILine* tapi = TapiLine();
  if (!item || !tapi) return;
  // Decided afresh at the drop, since the connected call may have changed during the drag.
  switch (DecideCallDrop(IDD_ACTIVE, *item, tapi->GetConnectedCallIndex())) {
    case CallDrop::Answer: tapi->Answer(item->GetIndex()); break;
    case CallDrop::Unhold: tapi->Unhold(-1); break;
    default: return;
  }
  // Reached only after an answer or unhold; WindowProc turns the message into OnF3, which focuses
  // the list.
  PostMessage(WMUSER_F3, 0, 0);
}
