#include "windows/app/main_frame.h"

#include <QFile>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>
#include <cstring>

#include "console/helpers.h"
#include "console/messages.h"
#include "console/trace_log.h"
#include "ui/message_box.h"
#include "ui/message_loop.h"
#include "windows/active/view_active.h"
#include "windows/app/castrel_app.h"
#include "windows/blf/view_blf.h"
#include "windows/buttons/view_buttons.h"
#include "windows/held/view_held.h"
#include "windows/groups/view_groups.h"
#include "windows/incoming/view_incoming.h"
#include "windows/infoboard/view_infoboard.h"
#include "windows/queue/view_q.h"

namespace {

// The status bar's panes: the message pane, the station's states, then the lock keys.
constexpr UINT kIndicators[] = {0,     59141, 59143, 59144, 59145, 59146,
                                59147, 59148, 59137, 59138, 59139};

}  // namespace

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame() {
  if (GetMainFrame() == this) SetMainFrame(nullptr);
}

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
  cs.lpszClass = CASTREL_WINDOW_CLASS;
  return CFrameWnd::PreCreateWindow(cs);
}

int CMainFrame::OnCreate() {
  if (!m_wndStatusBar.Create(this) ||
      !m_wndStatusBar.SetIndicators(kIndicators, static_cast<int>(std::size(kIndicators)))) {
    TraceLog("[CMainFrame::OnCreate] Failed to create status bar");
    return -1;
  }
  if (QWidget* widget = GetWidget()) widget->setMinimumSize(FRAME_MIN_WIDTH, FRAME_MIN_HEIGHT);
  return 0;
}

BOOL CMainFrame::CreateSplitters() {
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
    splitter->DestroyWindow();
  }
}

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
    if (splitter.GetRowCount() > 1) {
      splitter.SetRowInfo(cell.index, cell.ideal, cell.min);
    } else {
      splitter.SetColumnInfo(cell.index, cell.ideal, cell.min);
    }
  }
  MoveToStoredSize();
  for (CSplitterWnd* splitter : {&m_vBLFSplitter, &m_hBLFSplitter, &m_callSplitter, &m_rSplitter,
                                 &m_lSplitter, &m_vSplitter, &m_hSplitter}) {
    splitter->RecalcLayout();
  }
  m_lSplitter.SetActivePane(1, 0);
  SetMainFrame(this);

  if (const char* picture = std::getenv(CONSOLE_PICTURE_ENV); picture && *picture) {
    m_strPicturePath = picture;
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
  return TRUE;
}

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

IFrameEngine* CMainFrame::Engine() const {
  return dynamic_cast<IFrameEngine*>(GetActiveDocument());
}

BOOL CMainFrame::OnCommand(WPARAM wParam, LPARAM lParam) {
  IFrameEngine* engine = Engine();
  if (engine && engine->OnDocumentCommand(static_cast<UINT>(wParam & 0xFFFF))) return TRUE;
  return CFrameWnd::OnCommand(wParam, lParam);
}

bool CMainFrame::AcceptsRemoteMessage(UINT message) const {
  return IsOutsideMessageAllowed(message);
}

BOOL CMainFrame::PostToPane(ConsoleView kind, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* pane = GetPane(kind);
  return pane ? pane->PostMessage(message, wParam, lParam) : FALSE;
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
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
    default: return CFrameWnd::WindowProc(message, wParam, lParam);
  }
}

void CMainFrame::FanOutLineChange(UINT message, LPARAM lParam) {
  PostToPane(ConsoleView::BLF, message, 0, lParam);
  // -1 is "no line" in both views, never a line that changed.
  const int line = static_cast<int>(lParam);
  if (line < 0) return;
  if (auto* buttons = dynamic_cast<IButtonsPane*>(GetPane(ConsoleView::Buttons));
      buttons && buttons->GetSelectedLamp() == line) {
    buttons->RefreshDestinationIcon();
  }
  if (auto* active = dynamic_cast<IActivePane*>(GetPane(ConsoleView::Active))) {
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
  const auto* buffer = reinterpret_cast<const char*>(lParam);
  if (!engine || !buffer) return -1;
  // The dialog's buffer holds at most IM_SEND_TEXT_BYTES, terminated or not.
  const std::string text(buffer, strnlen(buffer, IM_SEND_TEXT_BYTES));
  return engine->SendInstantMessage(static_cast<WORD>(wParam & 0xFFFF), text);
}

void CMainFrame::OnRestoreFrame() {
  MoveToStoredSize();
  if (QWidget* widget = GetWidget()) {
    widget->update();
    widget->raise();
  }
}

CFrameSizes CMainFrame::CurrentSizes() const {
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
  if (m_bCloseAsked) return;
  if (IFrameEngine* engine = Engine(); engine && engine->IsWaitingForReply()) {
    // Closing now would destroy the windows and the document under the engine's wait.
    if (!m_bCloseDeferred) {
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
  if (answer != IDOK) return;

  if (IFrameEngine* engine = Engine()) engine->ShutDownTelephony();
  m_sizes = CurrentSizes();
  CFrameLayout::Save(m_sizes);
  SaveBarState(ORLEN_WINPOS_KEY);
  CFrameWnd::OnClose();
}

void CMainFrame::OnTimer(UINT_PTR id) {
  if (id == IDT_DEFERRED_CLOSE) {
    if (IFrameEngine* engine = Engine(); engine && engine->IsWaitingForReply()) return;
    KillTimer(IDT_DEFERRED_CLOSE);
    m_bCloseDeferred = false;
    OnClose();
    return;
  }
  if (id == IDT_CONSOLE_PICTURE) {
    SavePictureNow();
    return;
  }
  if (id == IDT_XFER_PACING) {
    KillTimer(IDT_XFER_PACING);
    if (IFrameEngine* engine = Engine()) engine->OnTransferTimer();
    return;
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
  if (!picture.save(partial, "PNG")) return false;
  QFile::remove(target);
  return QFile::rename(partial, target);
}
