/*
 * Builds the main window and routes what passes through it. OnCreateClient nests seven splitters,
 * puts the nine panes into their cells and applies the stored sizes. From then on WindowProc,
 * OnCommand and OnTimer take in messages, commands and timers and pass them to a pane, or to the
 * document through IFrameEngine and IFrameCommands; both are looked up at each use and may be
 * absent. While the engine waits for a reply, commands that could re-enter it are refused and a
 * close is put off.
 */
#include "windows/app/main_frame.h"
#include "windows/gallery/gallery.h"

#include <algorithm>

#include <QDesktopServices>
#include <QFile>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QShortcut>
#include <QUrl>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "console/castrel_doc.h"
#include "console/helpers.h"
#include "console/messages.h"
#include "console/tapi_line.h"
#include "console/trace_log.h"
#include "ui/message_box.h"
#include "ui/message_loop.h"
#include "windows/active/view_active.h"
#include "windows/app/castrel_app.h"
#include "windows/blf/view_blf.h"
#include "windows/buttons/view_buttons.h"
#include "windows/find/view_find.h"
#include "windows/groups/view_groups.h"
#include "windows/held/view_held.h"
#include "windows/incoming/view_incoming.h"
#include "windows/infoboard/view_infoboard.h"
#include "windows/queue/view_q.h"

namespace {

// WMUSER_SETUP_OPTION: the pane whose options changed, and the log line.
struct OptionTarget {
  UINT id;
  ConsoleView pane;
  const char* view;
};
// Searched by OnUserSetupOption with the id that arrives in wParam; an id that is not listed is
// ignored.
constexpr OptionTarget kOptionTargets[] = {{IDD_BUTTONS, ConsoleView::Buttons, "CViewButtons"},
                                           {IDD_ACTIVE, ConsoleView::Active, "CViewActive"},
                                           {IDD_INCOMING, ConsoleView::Incoming, "CViewIncoming"},
                                           {IDD_HELD, ConsoleView::Held, "CViewHeld"},
                                           {IDD_BLF, ConsoleView::BLF, "CViewBlf"},
                                           {IDD_GROUPS, ConsoleView::Groups, "CViewBlf"}};

}  // namespace

// Loaded before there is a window, so F7 to F12 have their commands from the first key on.
// OnUserSetupOption loads them again after a change.
CMainFrame::CMainFrame() { LoadFlexKeys(); }

CMainFrame::~CMainFrame() {
  // Cleared just when it still names this frame, so another frame that has registered itself
  // meanwhile keeps its place. OnDestroy makes the same test earlier, when the window goes.
  if (GetMainFrame() == this) SetMainFrame(nullptr);
}

// The one place that says where a pane sits: OnCreateClient builds from it, and GetPane and
// ActivatePane find their cells in it. A row must not name a cell that CreateSplitters gives to an
// inner splitter, such as (0, 0) of R, which holds Call.
const std::array<CMainFrame::PanePlace, 9>& CMainFrame::PanePlaces() {
  // In the order the views are made, with their initial sizes.
  static const std::array<PanePlace, 9> places = {{
      {ConsoleView::InfoBoard, FrameSplitter::H, 0, 0, 450, 0},
      {ConsoleView::Incoming, FrameSplitter::L, 0, 0, 150, 150},
      {ConsoleView::Buttons, FrameSplitter::L, 1, 0, 150, 150},
      {ConsoleView::Queue, FrameSplitter::L, 2, 0, 150, 150},
      {ConsoleView::Active, FrameSplitter::Call, 0, 0, 150, 225},
      {ConsoleView::Held, FrameSplitter::Call, 0, 1, 150, 225},
      {ConsoleView::Find, FrameSplitter::HBLF, 0, 0, 300, 75},
      {ConsoleView::Groups, FrameSplitter::VBLF, 0, 0, 50, 150},
      {ConsoleView::BLF, FrameSplitter::VBLF, 0, 1, 250, 150},
  }};
  return places;
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
  // The class that CCastrelApp registers and that ActivatePrevInstance searches for; under another
  // name a second start would not find this window.
  cs.lpszClass = CASTREL_WINDOW_CLASS;
  return CFrameWnd::PreCreateWindow(cs);
}

int CMainFrame::OnCreate() {
  if (!m_wndStatusBar.Create(this)) {
    TraceLog("[CMainFrame::OnCreate] Failed to create status bar");
    return -1;
  }
  if (QWidget* widget = GetWidget()) widget->setMinimumSize(FRAME_MIN_WIDTH, FRAME_MIN_HEIGHT);
  BuildMenuBar();
  InstallAccelerators();
  return 0;
}

BOOL CMainFrame::CreateSplitters() {
  // Goes from the outside in, as each inner splitter needs its parent's cell: H holds V at (1, 0);
  // V holds L at (0, 0) and R at (0, 1); R holds Call at (0, 0) and HBLF at (1, 0); HBLF holds
  // VBLF at (1, 0). The first failure stops the chain, and what was made until then is taken down.
  const bool made = m_hSplitter.CreateStatic(this, 2, 1) &&
                    m_vSplitter.CreateStatic(&m_hSplitter, 1, 0, 1, 2) &&
                    m_lSplitter.CreateStatic(&m_vSplitter, 0, 0, 3, 1) &&
                    m_rSplitter.CreateStatic(&m_vSplitter, 0, 1, 2, 1) &&
                    m_callSplitter.CreateStatic(&m_rSplitter, 0, 0, 1, 2) &&
                    m_hBLFSplitter.CreateStatic(&m_rSplitter, 1, 0, 2, 1) &&
                    m_vBLFSplitter.CreateStatic(&m_hBLFSplitter, 1, 0, 1, 2);
  if (!made) DestroySplitters();
  return made ? TRUE : FALSE;
}

void CMainFrame::DestroySplitters() {
  // Innermost first: an outer splitter's widget holds the inner ones.
  for (CSplitterWnd* splitter : {&m_vBLFSplitter, &m_hBLFSplitter, &m_callSplitter, &m_rSplitter,
                                 &m_lSplitter, &m_vSplitter, &m_hSplitter}) {
    // Runs over all seven even after a chain that stopped halfway, so DestroyWindow has to accept
    // a splitter that was not created.
    splitter->DestroyWindow();
  }
}

// A kind without a class of its own here gets a plain CConsolePane. A new pane needs its case here
// and its row in PanePlaces.
std::unique_ptr<CConsolePane> CMainFrame::NewPane(ConsoleView kind) {
  switch (kind) {
    case ConsoleView::Buttons: return std::make_unique<CViewButtons>();
    case ConsoleView::Active: return std::make_unique<CViewActive>();
    case ConsoleView::Held: return std::make_unique<CViewHeld>();
    case ConsoleView::Incoming: return std::make_unique<CViewIncoming>();
    case ConsoleView::InfoBoard: return std::make_unique<CInfoBoardView>();
    case ConsoleView::Groups: return std::make_unique<CViewGroups>();
    case ConsoleView::Queue: return std::make_unique<CViewQ>();
    case ConsoleView::BLF: return std::make_unique<CViewBLF>();
    case ConsoleView::Find: return std::make_unique<CViewFind>();
    default: return std::make_unique<CConsolePane>(kind);
  }
}

BOOL CMainFrame::OnCreateClient(CCreateContext* context) {
  if (!CreateSplitters()) return FALSE;
  for (const PanePlace& place : PanePlaces()) {
    std::unique_ptr<CConsolePane> pane = NewPane(place.kind);
    if (!pane || !pane->Create()) {
      DestroySplitters();
      return FALSE;
    }
    // Taken before AddView receives the ownership, as the view is still needed for the document
    // and the splitter cell.
    CConsolePane* view = pane.get();
    AddView(std::move(pane));
    if (context) view->SetDocument(context->m_pCurrentDoc);
    if (!GetSplitter(place.splitter)
             .CreateView(place.row, place.col, view, place.width, place.height)) {
      DestroySplitters();
      return FALSE;
    }
  }

  m_sizes = CFrameLayout::Load();
  for (const CFrameCellSize& cell : CFrameLayout::CellSizes(m_sizes)) {
    CSplitterWnd& splitter = GetSplitter(cell.splitter);
    // A cell has one index, read as a row when the splitter has several rows and as a column
    // otherwise. This holds because each splitter divides in one direction only: 2 by 1, 1 by 2 or
    // 3 by 1.
    if (splitter.GetRowCount() > 1) {
      splitter.SetRowInfo(cell.index, cell.ideal, cell.min);
    } else {
      splitter.SetColumnInfo(cell.index, cell.ideal, cell.min);
    }
  }
  // The groups column is never so narrow that its scroll bar cuts the longest system group.
  if (auto* groups = dynamic_cast<CViewGroups*>(GetPane(ConsoleView::Groups))) {
    int ideal = 0, min = 0;
    m_vBLFSplitter.GetColumnInfo(0, ideal, min);
    // With an ideal of 50, a minimum of 10 and a needed width of 120, fit is 120 and both values
    // become 120. With an ideal of 200 the ideal stays and just the minimum rises to 120. A column
    // whose ideal is below its minimum is left alone.
    const int fit = std::max(min, groups->MinimumWidth());
    if (ideal >= min) m_vBLFSplitter.SetColumnInfo(0, std::max(ideal, fit), fit);
  }
  // The call lists grow with the frame, each in its share, rather than the held list alone.
  m_vSplitter.SetShareResize(true);
  m_callSplitter.SetShareResize(true);
  MoveToStoredSize();
  // Comes after the ideals, minimums, shares and window size are set, so that the layout is worked
  // out from the final values.
  for (CSplitterWnd* splitter : {&m_vBLFSplitter, &m_hBLFSplitter, &m_callSplitter, &m_rSplitter,
                                 &m_lSplitter, &m_vSplitter, &m_hSplitter}) {
    splitter->RecalcLayout();
  }
  // Cell (1, 0) of L is the Buttons pane.
  m_lSplitter.SetActivePane(1, 0);
  SetMainFrame(this);

  if (const char* picture = std::getenv(CONSOLE_PICTURE_ENV); picture && *picture) {
    m_strPicturePath = picture;
    // The handle is captured and not this: the frame is looked up again when the posted function
    // runs, so one destroyed in between is not reached through a stale pointer.
    const HWND hwnd = GetSafeHwnd();
    // Posted twice so that it runs after the views' first updates, which are queued next.
    ui::PostToGuiThread([hwnd] {
      ui::PostToGuiThread([hwnd] {
        if (auto* frame = dynamic_cast<CMainFrame*>(FromHandle(hwnd))) frame->SavePictureNow();
      });
    });
    // Kept current, so that whoever shows the window from outside sees what it shows now.
    SetTimer(IDT_CONSOLE_PICTURE, CONSOLE_PICTURE_REFRESH_MS);
  }
  StartGalleryWhenAsked(*this);
  return TRUE;
}

// Moves to the top left corner, as no position is kept. m_sizes changes at the start and at an
// agreed close, so WMUSER_RESTORE_FRAME brings back the loaded size and drops what the operator
// has dragged since.
void CMainFrame::MoveToStoredSize() {
  QWidget* widget = GetWidget();
  if (!widget) return;
  widget->move(0, 0);
  widget->resize(m_sizes.cx, m_sizes.cy);
}

void CMainFrame::SetTitleText(const std::string& text) {
  m_strTitle = text;
  SetWindowText(text);
}

CSplitterWnd& CMainFrame::GetSplitter(FrameSplitter splitter) {
  // Casting const away is valid because this function runs on a non-const frame, whose splitters
  // are non-const members; the switch is thus written once.
  return const_cast<CSplitterWnd&>(SplitterOf(splitter));
}

const CSplitterWnd& CMainFrame::SplitterOf(FrameSplitter splitter) const {
  switch (splitter) {
    case FrameSplitter::H: return m_hSplitter;
    case FrameSplitter::V: return m_vSplitter;
    case FrameSplitter::L: return m_lSplitter;
    case FrameSplitter::R: return m_rSplitter;
    case FrameSplitter::Call: return m_callSplitter;
    case FrameSplitter::HBLF: return m_hBLFSplitter;
    case FrameSplitter::VBLF: return m_vBLFSplitter;
  }
  return m_hSplitter;
}

CWnd* CMainFrame::GetPane(ConsoleView kind) const {
  for (const PanePlace& place : PanePlaces()) {
    if (place.kind == kind) return SplitterOf(place.splitter).GetPane(place.row, place.col);
  }
  return nullptr;
}

IConsoleView* CMainFrame::GetActiveView() {
  return dynamic_cast<IConsoleView*>(CFrameWnd::GetActiveView());
}

IConsoleView* CMainFrame::FindView(ConsoleView kind) {
  return dynamic_cast<IConsoleView*>(GetPane(kind));
}

// Null without a document, or with one that lacks the interface, since dynamic_cast passes null
// through; callers have to test it.
IFrameEngine* CMainFrame::Engine() const {
  return dynamic_cast<IFrameEngine*>(GetActiveDocument());
}

IFrameCommands* CMainFrame::Commands() const {
  return dynamic_cast<IFrameCommands*>(GetActiveDocument());
}

bool CMainFrame::AcceptsRemoteMessage(UINT message) const {
  return IsOutsideMessageAllowed(message);
}

// TRUE says no more than that the message was queued. The pane handles it later, so anything
// lParam points to would have to live until then.
BOOL CMainFrame::PostToPane(ConsoleView kind, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* pane = GetPane(kind);
  return pane ? pane->PostMessage(message, wParam, lParam) : FALSE;
}

// True tells the caller to drop the input, after a log line and a beep. Without an engine nothing
// can be waiting, so the input goes through.
bool CMainFrame::RefusedWhileWaiting(const char* what) {
  const IFrameEngine* engine = Engine();
  if (!engine || !engine->IsWaitingForReply()) return false;
  TraceLog("[CMainFrame] %s refused while a reply is awaited", what);
  ui::Beep();
  return true;
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The first switch only refuses, the second one does the work. A refused key or status pane
  // answers 0, but a refused instant message answers -1, the value OnImSend gives on failure, so
  // its sender can tell that the text was not sent.
  switch (message) {
    case WMUSER_CHAR:
    case WMUSER_VIRTUAL_KEY:
      if (RefusedWhileWaiting("key")) return 0;
      break;
    case WMUSER_IM_SEND:
      if (RefusedWhileWaiting("message")) return -1;
      break;
    case WMUSER_STATUS_DBLCLK:
      if (RefusedWhileWaiting("status pane")) return 0;
      break;
    default: break;
  }
  switch (message) {
    case WMUSER_CALL_STATE:
    case WMUSER_DEVICE_INFO: FanOutLineChange(message, lParam); return 0;
    case WMUSER_BLF_GROUP_CHANGED: PostToPane(ConsoleView::BLF, message, 0, 0); return 0;
    case WMUSER_BLF_FILTER: PostToPane(ConsoleView::BLF, message, wParam, lParam); return 0;
    case WMUSER_XFER_CAPTION:
    case WMUSER_RECORD_CAPTION: PostToPane(ConsoleView::Buttons, message, wParam, lParam); return 0;
    case WMUSER_LAMP_SELECTED:
      PostToPane(ConsoleView::Buttons, message, wParam, lParam);
      TraceLog(
          "[CMainFrame::OnLampSelected] posted WMUSER_LAMP_SELECTED to m_lSplitter.GetPane(1, 0) - "
          "BLF[%d]",
          static_cast<int>(lParam));
      return 0;
    case WMUSER_IM_SEND: return OnImSend(wParam, lParam);
    case WMUSER_RESTORE_FRAME: OnRestoreFrame(); return 0;
    case WMUSER_XFER_PACING: SetTimer(IDT_XFER_PACING, static_cast<UINT>(lParam)); return 0;
    case WMUSER_FOCUSED: OnChildViewFocused(static_cast<UINT>(lParam)); return 0;
    case WMUSER_BLF_FOCUSED: PostToPane(ConsoleView::Find, WMUSER_SET_FOCUS, 0, 0); return 0;
    case WMUSER_CHAR: RunKeyRoute(RouteUserChar(wParam, lParam)); return 0;
    case WMUSER_VIRTUAL_KEY:
      // The route depends on the pane that has the focus; m_focus knows it from the WMUSER_FOCUSED
      // messages.
      RunKeyRoute(RouteVirtualKey(wParam, lParam, m_focus.GetId()));
      return 0;
    case WMUSER_MOVE_FOCUS: OnMoveFocus(static_cast<UINT>(lParam)); return 0;
    case WMUSER_SETUP_OPTION: OnUserSetupOption(wParam); return 0;
    case WMUSER_START_HELPER: OnRestartWithoutConfirm(wParam); return 0;
    case WMUSER_OUTGOING_RELOAD: return OnOutgoingReload();
    case WMUSER_UPDATE_STATUSBAR:
      m_wndStatusBar.SetPaneValue(static_cast<UINT>(wParam), lParam);
      TraceLog("[CMainFrame::OnUpdateStatusBar called]");
      return 0;
    case WMUSER_STATUS_DBLCLK:
      TraceLog("[CMainFrame::OnDblClkStatusBar()]");
      if (IFrameCommands* commands = Commands())
        commands->OnDblClkStatusPane(static_cast<UINT>(wParam), 0);
      return 0;
    default: return CFrameWnd::WindowProc(message, wParam, lParam);
  }
}

void CMainFrame::FanOutLineChange(UINT message, LPARAM lParam) {
  // The lamp is drawn from the line record as it is when the view runs: a call state goes
  // straight through, or a burst of states would leave only its last one on the lamp.
  if (message == WMUSER_CALL_STATE) {
    if (CWnd* blf = GetPane(ConsoleView::BLF)) blf->SendMessage(message, 0, lParam);
  } else {
    PostToPane(ConsoleView::BLF, message, 0, lParam);
  }
  // -1 is "no line" in both views, never a line that changed.
  const int line = static_cast<int>(lParam);
  if (line < 0) return;
  if (auto* buttons = dynamic_cast<IButtonsPane*>(GetPane(ConsoleView::Buttons));
      buttons && buttons->GetSelectedLamp() == line) {
    buttons->RefreshDestinationIcon();
  }
  if (auto* active = dynamic_cast<IActivePane*>(GetPane(ConsoleView::Active))) {
    // The pane takes the row as a bit: a match in row 0, 1 or 2 is passed as 1, 2 or 4. The search
    // ends at the first match.
    for (int row = 0; row < 3; ++row) {
      if (active->GetForwardRowLine(row) == line) {
        active->UpdateForwardLamp(1 << row);
        break;
      }
    }
  }
}

LRESULT CMainFrame::OnImSend(WPARAM wParam, LPARAM lParam) {
  IFrameEngine* engine = Engine();
  // lParam is the sender's own buffer, so this message has to be sent and not posted: the text is
  // copied before the call returns.
  const auto* buffer = reinterpret_cast<const char*>(lParam);
  if (!engine || !buffer) return -1;
  // The dialog's buffer holds at most IM_SEND_TEXT_BYTES, terminated or not.
  const std::string text(buffer, strnlen(buffer, IM_SEND_TEXT_BYTES));
  // The station is the low 16 bits: a wParam of 0x100C9 gives 0xC9, station 201.
  return engine->SendInstantMessage(static_cast<WORD>(wParam & 0xFFFF), text);
}

void CMainFrame::OnRestoreFrame() {
  MoveToStoredSize();
  if (QWidget* widget = GetWidget()) widget->update();
  // The alerts of the start stay in front; the incoming calls take the keys from the start on.
  BringWindowToTop(GetSafeHwnd());
  PostToPane(ConsoleView::Incoming, WMUSER_F2, 0, 0);
}

CFrameSizes CMainFrame::CurrentSizes() const {
  // Starts from the stored sizes, so cx and cy keep their old values when there is no widget. The
  // last row or column of a splitter is not read, as it is what the others leave: L has three rows
  // and gives rows 0 and 1. The minimums are read just because the calls return them.
  CFrameSizes sizes = m_sizes;
  if (const QWidget* widget = GetWidget()) {
    sizes.cx = widget->width();
    sizes.cy = widget->height();
  }
  int min = 0;
  m_hSplitter.GetRowInfo(0, sizes.h0, min);
  m_vSplitter.GetColumnInfo(0, sizes.w0, min);
  m_lSplitter.GetRowInfo(0, sizes.h1, min);
  m_lSplitter.GetRowInfo(1, sizes.h2, min);
  m_rSplitter.GetRowInfo(0, sizes.h3, min);
  m_callSplitter.GetColumnInfo(0, sizes.w1, min);
  m_hBLFSplitter.GetRowInfo(0, sizes.h4, min);
  m_vBLFSplitter.GetColumnInfo(0, sizes.w2, min);
  return sizes;
}

void CMainFrame::OnClose() {
  // The question runs a message loop of its own, through which another close can arrive; the flag
  // drops it, or a second box would open over the first.
  if (m_bCloseAsked) return;
  if (IFrameEngine* engine = Engine(); engine && engine->IsWaitingForReply()) {
    // Closing now would destroy the windows and the document under the engine's wait.
    if (!m_bCloseDeferred) {
      // Further close requests during the same wait find the flag set and return, so one timer and
      // one log line serve them all.
      m_bCloseDeferred = true;
      SetTimer(IDT_DEFERRED_CLOSE, DEFERRED_CLOSE_CHECK_MS);
      TraceLog(
          "[CMainFrame::OnClose] the engine waits for a reply; the close follows when it ends");
    }
    return;
  }
  m_bCloseAsked = true;
  const int answer =
      MessageBoxFromIds(GetSafeHwnd(), IDS_CLOSE_CONFIRM, MB_OKCANCEL | MB_DEFBUTTON2);
  m_bCloseAsked = false;
  // A helper asked for goes only with a close the operator agreed to.
  const std::string helper = std::exchange(m_strHelper, std::string());
  if (answer != IDOK) return;

  // The order matters: telephony goes down while the windows and the document still exist, the
  // sizes are read while the splitters still have them, and the helper starts once the session is
  // closed. The base class's close comes last, as it ends the frame.
  if (IFrameEngine* engine = Engine()) engine->ShutDownTelephony();
  m_sizes = CurrentSizes();
  CFrameLayout::Save(m_sizes);
  SaveBarState(ORLEN_WINPOS_KEY);
  if (!helper.empty() && !LaunchProgram(helper))
    TraceLog("[CMainFrame::OnClose] %s could not be started", helper.c_str());
  CFrameWnd::OnClose();
}

void CMainFrame::OnTimer(UINT_PTR id) {
  if (id == IDT_DEFERRED_CLOSE) {
    // Still waiting: the timer is left running and the question is asked again at its next tick.
    if (IFrameEngine* engine = Engine(); engine && engine->IsWaitingForReply()) return;
    KillTimer(IDT_DEFERRED_CLOSE);
    // Cleared before OnClose, which may meet a new wait and must then be able to put the close off
    // again.
    m_bCloseDeferred = false;
    OnClose();
    return;
  }
  if (id == IDT_CONSOLE_PICTURE) {
    SavePictureNow();
    return;
  }
  if (id == IDT_XFER_PACING) {
    // Window timers repeat until they are killed, and this pause is meant to end once.
    KillTimer(IDT_XFER_PACING);
    if (IFrameEngine* engine = Engine()) engine->OnTransferTimer();
    return;
  }
  if (id == IDT_LINE_REPLY) {
    // The engine's wait for a line reply has run out.
    KillTimer(IDT_LINE_REPLY);
    if (auto* document = dynamic_cast<IConsoleDocument*>(GetActiveDocument()))
      document->GetTapiLine()->HandleLineReply(0, KTR_REPLY_TIMEOUT);
  }
  CFrameWnd::OnTimer(id);
}

void CMainFrame::OnDestroy() {
  if (GetMainFrame() == this) SetMainFrame(nullptr);
  CFrameWnd::OnDestroy();
}

void CMainFrame::SavePictureNow() const {
  if (!m_strPicturePath.empty() && !SavePicture(m_strPicturePath))
    TraceLog("[CMainFrame] failed to save the picture of the window to %s",
             m_strPicturePath.c_str());
}

bool CMainFrame::SavePicture(const std::string& path) const {
  QWidget* widget = GetWidget();
  if (!widget || path.empty()) return false;
  const QPixmap picture = widget->grab();
  if (picture.isNull()) return false;
  // Written beside and renamed, so whoever waits for the file never reads half of it.
  const QString target = QString::fromStdString(path);
  const QString partial = target + ".part";
  // The format is named because the ".part" ending does not tell Qt which one to write.
  if (!picture.save(partial, "PNG")) return false;
  // QFile::rename does not replace an existing file, so the old picture goes first. For a moment
  // there is no file under the target name, and a reader has to allow for that.
  QFile::remove(target);
  return QFile::rename(partial, target);
}

void CMainFrame::ActivatePane(ConsoleView kind) {
  for (const PanePlace& place : PanePlaces()) {
    if (place.kind == kind) GetSplitter(place.splitter).SetActivePane(place.row, place.col);
  }
}

void CMainFrame::RunKeyRoute(const FrameKeyRoute& route) {
  // Steps run in their order, but with different timing: a Send has been handled before the next
  // step starts, while a Post is handled once the message loop runs again. A Post listed before an
  // Activate therefore takes effect after it.
  for (const FrameKeyStep& step : route) {
    switch (step.kind) {
      case FrameKeyStep::Activate: ActivatePane(step.pane); break;
      case FrameKeyStep::Post: PostToPane(step.pane, step.message, step.wParam, step.lParam); break;
      case FrameKeyStep::Send:
        if (CWnd* pane = GetPane(step.pane))
          pane->SendMessage(step.message, step.wParam, step.lParam);
        break;
      case FrameKeyStep::RedoDiversion:
        TraceLog("[CMainFrame::OnUserVirtualKey] - REEST calls RedoDiversion()");
        if (IFrameCommands* commands = Commands()) commands->RedoDiversion();
        break;
    }
  }
}

void CMainFrame::OnChildViewFocused(UINT id) {
  const CFocusRecord::Change change = m_focus.OnChildViewFocused(id);
  if (change.same) {
    TraceLog("[CMainFrame::OnChildViewFocused] - Focused Window ID[%d].just return",
             static_cast<int>(id));
    return;
  }
  // killFocus is optional: when it is empty, no pane has to be told that it lost the focus.
  if (change.killFocus) PostToPane(*change.killFocus, WMUSER_KILL_FOCUS, 0, 0);
}

void CMainFrame::OnMoveFocus(UINT id) {
  // The record is not changed here. It follows when the newly focused view reports itself through
  // WMUSER_FOCUSED, so a move that does not succeed leaves it correct.
  if (id == m_focus.GetId()) {
    TraceLog("[CMainFrame::OnMoveFocus] - just return");
    return;
  }
  RunKeyRoute(RouteMoveFocus(id, m_focus.GetId()));
}

void CMainFrame::LoadFlexKeys() {
  TraceLog("[CMainFrame::LoadFlexKeys()]");
  m_flexKeys = CFlexKeys::Load();
}

void CMainFrame::BuildMenuBar() {
  auto* window = dynamic_cast<QMainWindow*>(GetWidget());
  if (!window) return;
  m_menu = LoadMenuResource();
  // m_popups runs parallel to m_menu, one Qt menu per popup in the same order; OnInitMenu relies
  // on the front of both being the same menu.
  m_popups.clear();
  for (const MenuPopup& popup : m_menu) {
    QMenu* menu = window->menuBar()->addMenu(QString::fromStdString(popup.title));
    FillPopup(menu, popup.items);
    // Item states are brought up to date when a menu is about to open, so nothing has to follow
    // each change of a call or an option.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [hwnd = GetSafeHwnd()] {
      if (auto* frame = dynamic_cast<CMainFrame*>(FromHandle(hwnd))) frame->OnInitMenu();
    });
    m_popups.push_back(menu);
  }
}

void CMainFrame::FillPopup(QMenu* menu, const std::vector<MenuItem>& items) {
  // Qt deletes the actions the menu owns, and their connections with them, so a refilled menu does
  // not post a command twice.
  menu->clear();
  const HWND hwnd = GetSafeHwnd();
  for (const MenuItem& item : items) {
    if (item.id == 0) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(QString::fromStdString(item.label));
    // OnInitMenu reads the command back from here. A separator has no data, which reads as 0.
    action->setData(item.id);
    action->setCheckable(item.id == ID_VIEW_BLF_TOOLTIP || item.id == ID_VIEW_STATUS_BAR ||
                         item.id == ID_TOOLS_ENABLE_MESSAGE);
    // A chosen item becomes a posted WM_COMMAND, as a shortcut does, so the refusal during a wait
    // in OnCommand holds for both.
    QObject::connect(action, &QAction::triggered, menu,
                     [hwnd, id = item.id] { ::PostMessage(hwnd, WM_COMMAND, id, 0); });
  }
}

void CMainFrame::InstallAccelerators() {
  QWidget* widget = GetWidget();
  if (!widget) return;
  const HWND hwnd = GetSafeHwnd();
  for (const Accelerator& accelerator : AcceleratorTable()) {
    if (!accelerator.bound) continue;
    // The widget is the parent and deletes the shortcut with itself.
    auto* shortcut = new QShortcut(
        QKeySequence(QKeyCombination(static_cast<Qt::KeyboardModifiers>(accelerator.qtModifiers),
                                     static_cast<Qt::Key>(accelerator.qtKey))),
        widget);
    QObject::connect(shortcut, &QShortcut::activated, widget,
                     [hwnd, id = accelerator.command] { ::PostMessage(hwnd, WM_COMMAND, id, 0); });
  }
}

void CMainFrame::OnInitMenu() {
  // Done before the loop below, because a refill makes new actions that still need their checks
  // and enabled states. The menu is refilled only when PruneFileMenu returns true.
  if (!m_menu.empty() && !m_popups.empty() &&
      PruneFileMenu(m_menu.front().items, ReadOptionDword(OPT_MRA)))
    FillPopup(m_popups.front(), m_menu.front().items);
  IFrameEngine* engine = Engine();
  for (QMenu* menu : m_popups) {
    for (QAction* action : menu->actions()) {
      const UINT id = action->data().toUInt();
      if (id == ID_VIEW_BLF_TOOLTIP) action->setChecked(ReadOptionDword(OPT_BLF_TIP) != 0);
      if (id == ID_VIEW_STATUS_BAR) action->setChecked(m_wndStatusBar.IsWindowVisible());
      // The call commands follow the calls; Log In, Log Out and Enable Message the session.
      COMMANDSTATE state;
      // Separators are skipped. Where the engine does not answer, the item keeps its state,
      // including the checks just set for the tooltip and the status bar.
      if (id == 0 || !engine || !engine->UpdateCommand(id, &state)) continue;
      action->setEnabled(state.bEnabled != FALSE);
      if (action->isCheckable()) action->setChecked(state.bChecked != FALSE);
    }
  }
}

// Tries the handlers from the most particular to the most general, and the first that takes the
// command ends the search. The position of the wait test matters: commands above it run during a
// wait, and those below it are refused.
BOOL CMainFrame::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = static_cast<UINT>(wParam & 0xFFFF);
  if (const char* log = FunctionKeyLog(id)) {
    // Only the focus moves (the engine asks for F3 itself), so these run during a wait too.
    RunKeyRoute(RouteFunctionKey(id));
    TraceLog("%s", log);
    return TRUE;
  }
  // Exit closes once the wait has ended.
  if (id != ID_APP_EXIT && RefusedWhileWaiting("command")) return TRUE;
  if (id >= ID_FLEX_F7 && id <= ID_FLEX_F12) {
    OnFlexKey(id);
    return TRUE;
  }
  if (id == ID_APP_EXIT) {
    // Posted, so OnClose, with its question and its destruction of the window, starts after this
    // command has returned.
    PostMessage(WM_CLOSE, 0, 0);
    return TRUE;
  }
  if (id == ID_VIEW_STATUS_BAR) {
    m_wndStatusBar.ShowWindow(m_wndStatusBar.IsWindowVisible() ? SW_HIDE : SW_SHOW);
    return TRUE;
  }
  if (const FrameCommand* command = FindFrameCommand(id)) {
    RunCommand(*command);
    return TRUE;
  }
  // A command of the document's that the table does not name.
  if (IFrameCommands* commands = Commands(); commands && commands->OnEngineCommand(id)) return TRUE;
  return CFrameWnd::OnCommand(wParam, lParam);
}

void CMainFrame::RunCommand(const FrameCommand& command) {
  if (command.log) TraceLog("%s", command.log);
  // The meaning of arg depends on the action: a command for the Buttons pane, the text of the
  // failure message for Tool and Document, the page for InfoPage. PaneCommand and EngineCommand
  // pass on the command's own id instead.
  switch (command.action) {
    case FrameAction::ButtonsCommand:
      PostToPane(ConsoleView::Buttons, WM_COMMAND, command.arg, 0);
      return;
    case FrameAction::EngineCommand:
      if (IFrameCommands* commands = Commands()) commands->OnEngineCommand(command.id);
      return;
    case FrameAction::PaneCommand: PostToPane(command.pane, WM_COMMAND, command.id, 0); return;
    case FrameAction::Tool:
      if (!LaunchProgram(command.file))
        MessageBoxFromIds(GetSafeHwnd(), command.arg, MB_OK | MB_ICONHAND);
      return;
    case FrameAction::Document: OpenDocument(command); return;
    case FrameAction::Restart: OnRestart(); return;
    case FrameAction::OpenConfira: OnOpenConfira(); return;
    case FrameAction::BLFTooltip:
      if (auto* blf = dynamic_cast<IBLFTooltipPane*>(GetPane(ConsoleView::BLF)))
        blf->ToggleTooltip();
      return;
    case FrameAction::InfoPage:
      PostToPane(ConsoleView::InfoBoard, WMUSER_INFO_PAGE, command.arg, 0);
      return;
  }
}

void CMainFrame::OnFlexKey(UINT accelerator) {
  // The accelerator ids have to be consecutive: ID_FLEX_F7 gives 7 and ID_FLEX_F7 + 3 gives 10. A
  // key whose stored command is 0, the installation's default, has nothing to run.
  const UINT key = accelerator - ID_FLEX_F7 + 7;
  if (const DWORD id = m_flexKeys.CommandOf(accelerator)) HandleFlexKey(id);
  if (key != 8) TraceLog("[CMainFrame::OnF%u()]", key);
}

void CMainFrame::HandleFlexKey(DWORD id) {
  const FrameCommand* command = FindFrameCommand(id);
  // The stored number comes from the registry, so one that is unknown, or that names a command
  // without a flexWord, is ignored.
  if (!command || !command->flexWord) return;
  TraceLog("[CMainFrame::HandleFlexKey] %s", command->flexWord);
  // The engine's commands go round the frame's own command routing.
  if (command->action == FrameAction::EngineCommand) {
    PostMessage(WM_COMMAND, id, 0);
    return;
  }
  // The same post as in RunCommand, made here without the table's log line, as the flexWord has
  // been logged already.
  if (command->action == FrameAction::ButtonsCommand) {
    PostToPane(ConsoleView::Buttons, WM_COMMAND, command->arg, 0);
    return;
  }
  RunCommand(*command);
}

void CMainFrame::OnRestart() {
  if (MessageBoxFromIds(GetSafeHwnd(), IDS_RESTART_CONFIRM, MB_YESNO) != IDYES) return;
  // Kept until OnClose, which asks its own question; a Cancel there forgets the helper, so a later
  // plain exit does not restart the program.
  m_strHelper = RELAUNCH_PROGRAM;
  PostMessage(WM_CLOSE, 0, 0);
}

void CMainFrame::OnRestartWithoutConfirm(WPARAM which) {
  TraceLog("[CMainFrame::OnRestartWithoutConfirm()]");
  // 0 relaunches, 1 rejoins, and any other value closes without a helper. An earlier request is
  // overwritten. Just the restart question is left out: the close itself still goes through
  // OnClose.
  m_strHelper = which == 0 ? RELAUNCH_PROGRAM : which == 1 ? REJOIN_PROGRAM : "";
  PostMessage(WM_CLOSE, 0, 0);
}

void CMainFrame::OnOpenConfira() {
  const std::string url = ReadOptionString(OPT_CONFIRA_URL);
  if (url.empty()) {
    MessageBoxFromIds(GetSafeHwnd(), IDS_CONFIRA_URL_NULL, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // Only a web page: any other text would have the desktop run or open whatever it names.
  if (!IsWebAddress(url)) {
    TraceLog("[CMainFrame::OnOpenConfira] refused: not an http or https address");
    MessageBoxFromIds(GetSafeHwnd(), IDS_CONFIRA_URL_REFUSED, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // Strict parsing makes a malformed address invalid, where Qt's default would try to correct it
  // into something else.
  QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

void CMainFrame::OpenDocument(const FrameCommand& command) {
  const std::string path = InstallFolderFile(command.file);
  std::error_code error;
  // The form with an error code returns false for a path that cannot be examined, where the other
  // would throw. An empty path, a missing file and a refused opening all lead to the same message.
  const bool opened = !path.empty() && std::filesystem::is_regular_file(path, error) &&
                      QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
  if (!opened) MessageBoxFromIds(GetSafeHwnd(), command.arg, MB_OK | MB_ICONHAND);
}

void CMainFrame::OnUserSetupOption(WPARAM id) {
  // The function keys belong to the frame and not to a pane, so they are reloaded here and nothing
  // is posted.
  if (id == IDD_OPTION_FUNCTION_KEY) {
    LoadFlexKeys();
    TraceLog("[CMainFrame::OnUserSetupOption] - Called LoadFlexKeys()");
    return;
  }
  for (const OptionTarget& target : kOptionTargets) {
    if (target.id != id) continue;
    PostToPane(target.pane, WMUSER_OPTION_CHANGE, 0, 0);
    TraceLog("[CMainFrame::OnUserSetupOption] - %s <= WMUSER_OPTION_CHANGE posted", target.view);
    return;
  }
}

LRESULT CMainFrame::OnOutgoingReload() {
  // Early in the start there is no active view, and so no engine to reload.
  IFrameCommands* commands = Commands();
  // 0 is also what the document's reload answers, so the sender sees no difference.
  return commands ? commands->ReloadOutgoingList() : 0;
}
