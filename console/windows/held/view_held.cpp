/*
 * Shows the held calls as list rows keyed by call index, over ten buttons for the orbits. Calls
 * into SetListItem and DeleteItem keep the rows, while the timer tick refreshes the durations and
 * clears rows left behind once the document counts no held call. A press on an orbit button only
 * asks the line object to toggle the orbit; the button's picture changes when WMUSER_ORBIT_PARK
 * arrives. Keys, typed text and double clicks are posted to the main frame, and a dropped call is
 * put on hold when DecideCallDrop says so.
 */
#include "windows/held/view_held.h"

#include <QAbstractButton>
#include <QPainter>
#include <QTableView>

#include "console/call_control.h"
#include "console/messages.h"
#include "console/string_ids.h"
#include "console/tapi_line.h"
#include "console/trace_log.h"
#include "windows/calllist/call_drag.h"
#include "windows/calllist/incoming_columns.h"

namespace {

// Win32 virtual-key values: the main frame is posted these, not Qt's key codes.
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_DELETE = 0x2E;
constexpr WPARAM VK_INSERT = 0x2D;
constexpr WPARAM VK_HANGUL = 0x15;
constexpr WPARAM VK_PROCESSKEY = 0xE5;

// The entries stand in the order of HeldColumn, whose values are used to ask whether a column is
// shown.
CCallColumns HeldColumns() {
  return CCallColumns(
      ORLEN_HELD_KEY,
      {{"CID", "CID Width", IDS_COLUMN_CID, false, CALL_NUMBER_SAMPLE},
       {"Did", "DID Width", IDS_COLUMN_DID, false, CALL_DID_SAMPLE},
       {"Duration", "Duration Width", IDS_COLUMN_DURATION, true, CALL_DURATION_SAMPLE},
       {"Note", "Note Width", IDS_COLUMN_NOTE, false},
       {"Detail", "Detail Width", IDS_COLUMN_DETAIL, false}});
}

// Picks the calls whose duration the timer tick updates.
bool OnHold(DWORD state) { return state == LINECALLSTATE_ONHOLD; }

// An owner-drawn orbit button: its up, down and focus bitmaps.
class COrbitButton : public QAbstractButton {
 public:
  explicit COrbitButton(int slot) : m_bitmaps(OrbitBitmapIds(slot, false)) {
    setText(QString::number(slot));
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(ORBIT_BUTTON_SIZE, ORBIT_BUTTON_SIZE);
  }
  void SetBitmaps(COrbitBitmaps bitmaps) {
    m_bitmaps = bitmaps;
    update();
  }
  COrbitBitmaps Bitmaps() const { return m_bitmaps; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The pressed state is tested first because a button under the mouse usually has the focus as
    // well, and would otherwise never show its down picture.
    const UINT id = isDown() ? m_bitmaps.down : hasFocus() ? m_bitmaps.focus : m_bitmaps.up;
    painter.drawPixmap(0, 0, OrbitBitmap(id));
  }

 private:
  COrbitBitmaps m_bitmaps;
};

}  // namespace

CViewHeld::CViewHeld()
    : CCallPane(ConsoleView::Held, HeldColumns(), HELD_DURATION, IDT_HELD, "CViewHeld") {}

// Destroyed here, so that the window's end still sees the view and its list.
CViewHeld::~CViewHeld() { DestroyWindow(); }

// The body owns the buttons as their Qt parent. m_pOrbitButtons holds QPointers, which turn null
// when the body deletes them, so GetOrbitButton can return null for a valid slot too. With the
// body as context object, the connections end with it.
BOOL CViewHeld::CreateControls(CCallPaneBody& body) {
  for (int slot = 0; slot < 10; ++slot) {
    auto* button = new COrbitButton(slot);
    button->setParent(&body);
    const UINT id = IDC_ORBIT_FIRST + static_cast<UINT>(slot);
    button->setProperty("controlId", id);
    button->setObjectName(QStringLiteral("control-%1").arg(id));
    body.Watch(button);
    QObject::connect(button, &QAbstractButton::clicked, &body,
                     [this, slot] { OnOrbitButton(slot); });
    m_pOrbitButtons[static_cast<size_t>(slot)] = button;
  }
  QObject::connect(m_wndList.GetTable(), &QAbstractItemView::doubleClicked, &body,
                   [this](const QModelIndex&) { OnDblClkList(); });
  return TRUE;
}

QAbstractButton* CViewHeld::GetOrbitButton(int slot) const {
  return slot >= 0 && slot < 10 ? m_pOrbitButtons[static_cast<size_t>(slot)] : nullptr;
}

COrbitBitmaps CViewHeld::GetOrbitBitmaps(int slot) const {
  auto* button = dynamic_cast<COrbitButton*>(GetOrbitButton(slot));
  return button ? button->Bitmaps() : COrbitBitmaps{};
}

void CViewHeld::OnColumnsRead() {
  m_bPark = ReadViewDword(ORLEN_HELD_KEY, HELD_PARK, COLUMN_SHOWN_DEFAULT);
}

void CViewHeld::OnInitialUpdate() {
  TraceLog("[CViewHeld::OnInitialUpdate] begin");
  CConsolePane::OnInitialUpdate();
  InitialUpdate();
  for (int slot = 0; slot < 10; ++slot) SetOrbitLook(slot, false);
  Layout();
  TraceLog("[CViewHeld::OnInitialUpdate] end");
}

void CViewHeld::Layout() {
  if (!m_pBody) return;
  const CHeldLayout layout = HeldLayout(m_pBody->width(), m_pBody->height(), IsParkShown());
  if (QTableView* table = m_wndList.GetTable()) table->setGeometry(layout.list);
  for (int slot = 0; slot < 10; ++slot) {
    QAbstractButton* button = GetOrbitButton(slot);
    if (!button) continue;
    // Without the park option the buttons are disabled as well as hidden, and their old geometry
    // is left alone.
    button->setEnabled(layout.buttonsShown);
    button->setVisible(layout.buttonsShown);
    if (layout.buttonsShown) button->setGeometry(layout.buttons[static_cast<size_t>(slot)]);
  }
}

LRESULT CViewHeld::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WMUSER_F4: OnF4(); return 0;
    case WMUSER_KILL_FOCUS: OnUserKillFocus(); return 0;
    case WMUSER_OPTION_CHANGE: OnOptionChange(); return 0;
    case WMUSER_ORBIT_PARK: OnOrbitPark(wParam, lParam); return 0;
    case WM_COMMAND: {
      // The control id is in the low word. Id 1160, for example, gives 1160 - 1157 = slot 3, the
      // same path as a mouse click on that button.
      const UINT id = static_cast<UINT>(wParam & 0xFFFF);
      if (id == ID_VIEW_REFRESH_HELD) OnClearGarbageCalls();
      if (id >= IDC_ORBIT_FIRST && id < IDC_ORBIT_FIRST + 10)
        OnOrbitButton(static_cast<int>(id - IDC_ORBIT_FIRST));
      return 0;
    }
    default: break;
  }
  return CConsolePane::WindowProc(message, wParam, lParam);
}

// Adds the row of a call or refreshes it. The column number moves on only past shown columns: if
// Duration is at 2, Note is at 3 and Detail at 4, but with Duration hidden Note takes 2 and Detail
// 3.
void CViewHeld::SetListItem(int nIndex, BOOL) {
  const CALLENTRY* call = CallEntry(nIndex);
  const CTAPILine* tapi = TapiLine();
  if (!call || !tapi) {
    TraceLog("CViewHeld::SetListItem - no call entry [nIndex : %d]", nIndex);
    return;
  }
  const int count = m_wndList.GetItemCount();
  bool isNew = false;
  int column = 1;
  const int row = PutRow(nIndex, *call, count, &isNew, &column);
  if (row < 0) return;
  if (m_columns.IsShown(HELD_DURATION)) {
    // Only a new row starts at zero. On a refresh the cell keeps the time the tick last wrote, yet
    // the column is still counted.
    if (isNew) m_wndList.SetItemText(row, column, FormatWaitingTime(0));
    ++column;
  }
  if (m_columns.IsShown(HELD_NOTE))
    m_wndList.SetItemText(row, column++, HeldNoteText(*tapi, *call));
  if (m_columns.IsShown(HELD_DETAIL)) m_wndList.SetItemText(row, column, call->strReason);
  FinishRow(row, nIndex, count);
}

void CViewHeld::DeleteItem(int nIndex) {
  const int row = m_wndList.FindItemData(static_cast<DWORD_PTR>(nIndex));
  if (row < 0) return;
  CTAPILine* tapi = TapiLine();
  if (CALLENTRY* call = CallEntry(nIndex); call && tapi) {
    // The hold target doubles as the index of the line the call waits for. It is checked against
    // the line table before use, and the call is then taken out of that line's transfer queue.
    const int line = static_cast<int>(call->dwHoldTarget);
    if (call->dwHoldTarget <= KTR_NO_HOLD_TARGET && tapi->IsValidLine(line) &&
        line < static_cast<int>(tapi->m_pLines.size())) {
      if (CPendingXferQueue* queue = tapi->m_pLines[static_cast<size_t>(line)].pXferQueue.get())
        queue->RemoveByCall(nIndex);
    }
    // Cleared even when no queue was found, so the entry no longer names a line to wait for.
    call->dwHoldTarget = KTR_NO_HOLD_TARGET;
  }
  m_wndList.DeleteItem(row);
  StopTimerWhenEmpty("DeleteItem");
}

void CViewHeld::OnTimerTick() {
  SetDurations(OnHold);
  // Durations are refreshed on every tick, the comparison with the document only when CountTick
  // says it is due.
  if (CountTick()) SyncHeldView();
}

void CViewHeld::SyncHeldView() {
  TraceLog("[CViewHeld::SyncHeldView()]");
  ICallPaneDocument* document = PaneDocument();
  // All or nothing: as long as the document counts even one held call, no row is removed here.
  if (!document || document->GetHeldCallCount() != 0) return;
  TraceLog(
      "[CViewHeld::SyncHeldView()] - No Hold Call. all existing list items(Hold Call) will be "
      "deleted.");
  DeleteAllRows("CViewHeld::SyncHeldView() - deleted the existing item[nIndex : %d]");
  TraceLog("[ViewHeld::SyncHeldView()] - timer killed");
}

// The slot must be 0 to 9, since m_bParked is indexed unchecked. The flag is kept even when the
// button is gone.
void CViewHeld::SetOrbitLook(int slot, bool parked) {
  m_bParked[static_cast<size_t>(slot)] = parked;
  if (auto* button = dynamic_cast<COrbitButton*>(GetOrbitButton(slot)))
    button->SetBitmaps(OrbitBitmapIds(slot, parked));
}

void CViewHeld::OnOrbitPark(WPARAM slot, LPARAM mode) {
  CTAPILine* tapi = TapiLine();
  if (slot == KTR_ORBIT_ALL_FREE) {
    if (mode != 2) return;
    for (int n = 0; n < KTR_ORBIT_SLOTS; ++n) {
      // Only slots in mode 1 are set free in the line's table; other modes stay as they are,
      // though each button gets the free look.
      if (tapi && tapi->m_OrbitSlots[static_cast<size_t>(n)].mode == 1)
        tapi->m_OrbitSlots[static_cast<size_t>(n)].mode = 0;
      SetOrbitLook(n, false);
    }
    return;
  }
  // Compared while still unsigned, so a huge value is rejected here instead of turning into a
  // negative index.
  if (slot >= static_cast<WPARAM>(KTR_ORBIT_SLOTS)) return;
  const int n = static_cast<int>(slot);
  if (mode == 1) {
    SetOrbitLook(n, true);
    if (tapi) {
      const ORBITSLOT& orbit = tapi->m_OrbitSlots[slot];
      TraceLog("[On Orbit Park] %s, %s, %s", orbit.strFirst.c_str(), orbit.strSecond.c_str(),
               orbit.strThird.c_str());
    }
  } else if (mode == 0) {
    SetOrbitLook(n, false);
  } else {
    // Neither free nor parked: a press would do nothing, so the button keeps its look.
    TraceLog("[CViewHeld::OnOrbitPark] orbit %d in mode %d left as it is", n,
             static_cast<int>(mode));
  }
}

void CViewHeld::OnOrbitButton(int slot) {
  if (CTAPILine* tapi = TapiLine()) tapi->ToggleOrbitPark(slot, OrbitCode(slot));
}

void CViewHeld::OnF4() { FocusList(); }

void CViewHeld::OnOptionChange() {
  TraceLog("CViewHeld->WMUSER_OPTION_CHANGE detected");
  ApplyColumnChanges();
  // Must come before Layout, which reads the park option to decide whether the buttons get room.
  OnColumnsRead();
  Layout();
}

void CViewHeld::OnDblClkList() { PostToMainWindow(WM_COMMAND, ID_CALL_UNHOLD, 0); }

bool CViewHeld::PreTranslateKey(int qtKey, const std::string& text, UINT control) {
  const auto toFrame = [this](WPARAM key) {
    PostToMainWindow(WMUSER_VIRTUAL_KEY, key, 1);
    return true;
  };
  switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter on an orbit button presses it, by way of this view's own WM_COMMAND handling.
      // Anywhere else Enter goes to the main frame.
      if (control >= IDC_ORBIT_FIRST && control < IDC_ORBIT_FIRST + 10) {
        PostMessage(WM_COMMAND, control, 0);
        return true;
      }
      return toFrame(VK_RETURN);
    case Qt::Key_Delete: return toFrame(VK_DELETE);
    case Qt::Key_Insert: return toFrame(VK_INSERT);
    case Qt::Key_Hangul: return toFrame(VK_HANGUL);
    case Qt::Key_Hangul_Hanja: return toFrame(VK_PROCESSKEY);
    default: break;
  }
  const QString typed = QString::fromStdString(text);
  // Only the first character is tested. Control characters such as backspace are not printable and
  // are left to the caller.
  if (typed.isEmpty() || !typed.at(0).isPrint()) return false;
  TraceLog("CViewHeld::PreTranslateMessage - WM_CHAR");
  PostCharacters(typed);
  return true;
}

bool CViewHeld::ActsOnDrop(const CDragItem& item) {
  CTAPILine* tapi = TapiLine();
  return tapi && DecideCallDrop(IDD_HELD, item, tapi->GetConnectedCallIndex()) == CallDrop::Hold;
}

void CViewHeld::OnDrop(const QDropEvent& event) {
  const std::optional<CDragItem> item = ReadCallDrop(event);
  CTAPILine* tapi = TapiLine();
  if (!item || !tapi) return;
  // The same decision as in ActsOnDrop, made again with the call connected at the moment of the
  // drop.
  if (DecideCallDrop(IDD_HELD, *item, tapi->GetConnectedCallIndex()) != CallDrop::Hold) return;
  IConsoleFrame* frame = GetMainFrame();
  std::string destination;
  // The destination comes from the buttons view, if the frame has one.
  if (auto* buttons =
          dynamic_cast<IButtonsView*>(frame ? frame->FindView(ConsoleView::Buttons) : nullptr))
    buttons->GetDestination(&destination);
  tapi->Hold(destination);
}
