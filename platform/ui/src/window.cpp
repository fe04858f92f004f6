/*
 * Implements window handles, messages and window classes in the Windows manner on top of Qt
 * widgets. CreateEx enters a CWnd in the window table and DestroyWindow takes it out; in between,
 * the global functions turn a handle back into its object. Most of those functions try a local
 * window first and otherwise send a text request to the process that owns the window. Local
 * messages go through the MessagePump, whether posted or sent. Registered classes and the
 * foreground handle are kept for the whole process.
 */
#include "ui/window.h"

#include <QApplication>
#include <QWidget>
#include <map>
#include <mutex>

#include "message_pump.h"
#include "names.h"
#include "remote_window.h"
#include "ui/message_loop.h"
#include "window_table.h"

using ui::detail::LocalWindow;
using ui::detail::MessagePump;

namespace {

// Keys are folded names. Atoms count up from 0xC000 and are not reused after UnregisterClass, and
// 0 is left to mean failure.
struct ClassTable {
  std::mutex mutex;
  ATOM next = 0xC000;
  std::map<std::string, std::pair<ATOM, WNDCLASS>> classes;
};

ClassTable& Classes() {
  static ClassTable table;
  return table;
}

HWND g_foreground = nullptr;

// Windows keeps a window's owned pop-ups above it; without a window manager nothing does here,
// so whatever brings a window forward brings its shown pop-ups after it, the modal one last.
bool IsOwnedBy(QWidget* widget, QWidget* top) {
  for (QWidget* owner = widget->parentWidget(); owner; owner = owner->parentWidget()) {
    // The parent may be a control deep inside a window, so the step goes to its window first. A
    // message box over a dialog over the main window reaches the main window in two rounds.
    owner = owner->window();
    if (owner == top) return true;
  }
  return false;
}

// The modal one among them, when there is one.
QWidget* RaiseOwnedPopups(QWidget* top) {
  QWidget* modal = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget == top || !widget->isVisible() || !IsOwnedBy(widget, top)) continue;
    // The modal pop-up is only remembered here, as the order of the list is not fixed and a later
    // raise could cover it.
    if (widget == QApplication::activeModalWidget())
      modal = widget;
    else
      widget->raise();
  }
  if (modal) modal->raise();
  return modal;
}

QWidget* RaiseWithPopups(QWidget* widget) {
  widget->raise();
  return RaiseOwnedPopups(widget->window());
}

}  // namespace

ATOM RegisterClass(const WNDCLASS* wndClass) {
  if (!wndClass || !wndClass->lpszClassName || !*wndClass->lpszClassName) return 0;
  ClassTable& table = Classes();
  std::lock_guard lock(table.mutex);
  const std::string key = ui::detail::FoldName(wndClass->lpszClassName);
  if (table.classes.count(key)) return 0;
  const ATOM atom = table.next++;
  table.classes.emplace(key, std::make_pair(atom, *wndClass));
  return atom;
}

bool IsClassRegistered(const char* className) {
  if (!className) return false;
  ClassTable& table = Classes();
  std::lock_guard lock(table.mutex);
  return table.classes.count(ui::detail::FoldName(className)) != 0;
}

BOOL UnregisterClass(const char* className) {
  // A class with a top-level window left cannot be removed. The windows are looked up before the
  // lock on the class table is taken.
  if (!className || !ui::detail::TopLevelWindowsOfClass(className).empty()) return FALSE;
  ClassTable& table = Classes();
  std::lock_guard lock(table.mutex);
  return table.classes.erase(ui::detail::FoldName(className)) ? TRUE : FALSE;
}

CWnd::CWnd() = default;

CWnd::~CWnd() { DestroyWindow(); }

BOOL CWnd::CreateEx(const char* className, const std::string& title, HWND owner) {
  if (m_hWnd) return FALSE;
  // A null or empty class name is allowed and needs no registration; such a window is not findable
  // by class from another process.
  if (className && *className && !IsClassRegistered(className)) return FALSE;
  m_className = className ? className : "";
  m_title = title;
  m_hWndOwner = owner;
  m_hWnd = ui::detail::AddLocalWindow(this);
  // Only windows without an owner are offered to other processes. The result is ignored, so the
  // window is created even when another process already answers for the class.
  if (!m_className.empty() && !owner) ui::detail::ListenForClass(m_className);
  return TRUE;
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  // The handle is still valid during OnDestroy, so code there can still use the window.
  OnDestroy();
  if (MessagePump* pump = MessagePump::Instance(); pump && ui::IsGuiThread())
    pump->KillTimers(m_hWnd);
  const HWND hwnd = m_hWnd;
  // The window must leave the table before StopListeningIfUnused runs, or it would count itself
  // and keep the socket open. Messages still queued for it then find no window.
  ui::detail::RemoveWindow(hwnd);
  // Clearing the handle makes a second call, such as the one from the destructor, return FALSE
  // without doing anything.
  m_hWnd = nullptr;
  if (g_foreground == hwnd) g_foreground = nullptr;
  if (!m_className.empty() && !m_hWndOwner) ui::detail::StopListeningIfUnused(m_className);
  delete m_widget.data();
  return TRUE;
}

void CWnd::SetWindowText(const std::string& text) {
  m_title = text;
  if (m_widget) m_widget->setWindowTitle(QString::fromStdString(text));
}

// The window takes charge of the widget: it deletes a different earlier one here and the current
// one in DestroyWindow. A title set before there was a widget is applied now.
void CWnd::AttachWidget(QWidget* widget) {
  if (m_widget && m_widget != widget) delete m_widget.data();
  m_widget = widget;
  if (m_widget) m_widget->setWindowTitle(QString::fromStdString(m_title));
}

// As on Windows, the result tells whether the window was visible before the call, not whether the
// call worked, so it is read first.
BOOL CWnd::ShowWindow(int command) {
  const BOOL wasVisible = IsWindowVisible() ? TRUE : FALSE;
  m_nShowState = command;
  if (m_widget) {
    switch (command) {
      case SW_HIDE: m_widget->hide(); break;
      case SW_SHOW: m_widget->show(); break;
      case SW_SHOWMINIMIZED:
      case SW_MINIMIZE: m_widget->showMinimized(); break;
      case SW_SHOWMAXIMIZED: m_widget->showMaximized(); break;
      // SW_RESTORE and SW_SHOWNORMAL end here.
      default: m_widget->showNormal(); break;
    }
  }
  if (command != SW_HIDE && m_hWndOwner) {
    if (CWnd* owner = LocalWindow(m_hWndOwner)) owner->NoteShownPopup(m_hWnd);
  }
  // A window shown after its pop-ups (the main window after a start-up alert) stays below them.
  if (m_widget && m_widget->isWindow() && m_widget->isVisible()) RaiseOwnedPopups(m_widget);
  return wasVisible;
}

bool CWnd::IsIconic() const {
  // The widget's own state comes first because the user can minimize it without ShowWindow; the
  // stored command serves only a window without a widget.
  if (m_widget) return m_widget->isMinimized();
  return m_nShowState == SW_MINIMIZE || m_nShowState == SW_SHOWMINIMIZED;
}

bool CWnd::IsWindowVisible() const {
  if (m_widget) return m_widget->isVisible();
  return m_hWnd && m_nShowState != SW_HIDE;
}

// Only the latest pop-up is kept, and its handle may outlive it, so GetLastActivePopup checks it
// again before use.
void CWnd::NoteShownPopup(HWND popup) { m_hWndLastPopup = popup; }

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs) { return ::SetTimer(m_hWnd, id, elapseMs); }
BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessage(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER: OnTimer(static_cast<UINT_PTR>(wParam)); return 0;
    case WM_COMMAND: return OnCommand(wParam, lParam);
    case WM_CLOSE: OnClose(); return 0;
    default: return 0;
  }
}

// By default no message is accepted, so POST and SEND from another process get "0"; requests such
// as FIND and SHOW do not ask here.
bool CWnd::AcceptsRemoteMessage(UINT message) const { return false; }

// Closing destroys the window and its widget, but not the C++ object.
void CWnd::OnClose() { DestroyWindow(); }

CWnd* FromHandle(HWND hwnd) { return LocalWindow(hwnd); }

BOOL IsWindow(HWND hwnd) {
  return hwnd && (LocalWindow(hwnd) || ui::detail::RemoteWindowOf(hwnd)) ? TRUE : FALSE;
}

namespace {

// A request to a window of another process; the reply as a number, 0 when it did not answer.
LRESULT AskRemote(const ui::detail::RemoteWindow& remote, const std::string& request) {
  std::optional<std::string> reply = ui::detail::CallRemote(remote, request);
  // The number is read as signed, since a message result can be negative: "-1" comes back as -1.
  return reply ? static_cast<LRESULT>(std::strtoll(reply->c_str(), nullptr, 10)) : 0;
}

std::string Request(const char* op, std::uint64_t id) {
  return std::string(op) + " " + std::to_string(id);
}

// The fields stand in the order in which Answer reads them: WM_CLOSE, 16, for remote window 7
// becomes "POST 7 16 0 0".
std::string MessageRequest(const char* op, std::uint64_t id, UINT message, WPARAM wParam,
                           LPARAM lParam) {
  return Request(op, id) + " " + std::to_string(message) + " " + std::to_string(wParam) + " " +
         std::to_string(lParam);
}

}  // namespace

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (LocalWindow(hwnd)) {
    MessagePump* pump = MessagePump::Instance();
    return pump && pump->Post(hwnd, message, wParam, lParam) ? TRUE : FALSE;
  }
  // Even a posted message waits for the other process to confirm it, so this can block for several
  // seconds. TRUE means that it was queued, not that it was handled.
  if (auto remote = ui::detail::RemoteWindowOf(hwnd)) {
    return AskRemote(*remote, MessageRequest("POST", remote->remoteId, message, wParam, lParam))
               ? TRUE
               : FALSE;
  }
  return FALSE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (LocalWindow(hwnd)) {
    MessagePump* pump = MessagePump::Instance();
    return pump ? pump->Send(hwnd, message, wParam, lParam) : 0;
  }
  if (auto remote = ui::detail::RemoteWindowOf(hwnd)) {
    // A result of 0 can also mean that no reply came in time; the window may still handle the
    // message afterwards.
    return AskRemote(*remote, MessageRequest("SEND", remote->remoteId, message, wParam, lParam));
  }
  return 0;
}

HWND FindWindow(const char* className) {
  if (!className || !*className) return nullptr;
  // Local windows must come first: asking this process's own socket from the GUI thread would
  // block the very thread that has to answer.
  std::vector<CWnd*> local = ui::detail::TopLevelWindowsOfClass(className);
  if (!local.empty()) return local.front()->GetSafeHwnd();
  return ui::detail::FindRemoteWindow(className);
}

BOOL ShowWindow(HWND hwnd, int command) {
  if (CWnd* window = LocalWindow(hwnd)) return window->ShowWindow(command);
  if (auto remote = ui::detail::RemoteWindowOf(hwnd)) {
    return AskRemote(*remote, Request("SHOW", remote->remoteId) + " " + std::to_string(command))
               ? TRUE
               : FALSE;
  }
  return FALSE;
}

BOOL IsIconic(HWND hwnd) {
  if (CWnd* window = LocalWindow(hwnd)) return window->IsIconic() ? TRUE : FALSE;
  if (auto remote = ui::detail::RemoteWindowOf(hwnd)) {
    return AskRemote(*remote, Request("ICONIC", remote->remoteId)) ? TRUE : FALSE;
  }
  return FALSE;
}

HWND GetLastActivePopup(HWND hwnd) {
  if (CWnd* window = LocalWindow(hwnd)) {
    CWnd* popup = LocalWindow(window->m_hWndLastPopup);
    // Without a visible pop-up the window itself is returned, as on Windows.
    return popup && popup->IsWindowVisible() ? popup->GetSafeHwnd() : hwnd;
  }
  if (auto remote = ui::detail::RemoteWindowOf(hwnd)) {
    const auto popupId =
        static_cast<std::uint64_t>(AskRemote(*remote, Request("POPUP", remote->remoteId)));
    if (popupId == 0 || popupId == remote->remoteId) return hwnd;
    // The pop-up belongs to the same process, so its handle uses the same socket path with the
    // number from the reply.
    return ui::detail::AddRemoteWindow({remote->socketPath, popupId});
  }
  return nullptr;
}

// Raises without activating, and works only for windows of this process.
BOOL BringWindowToTop(HWND hwnd) {
  CWnd* window = LocalWindow(hwnd);
  if (!window) return FALSE;
  if (QWidget* widget = window->GetWidget()) RaiseWithPopups(widget);
  return TRUE;
}

BOOL SetForegroundWindow(HWND hwnd) {
  if (CWnd* window = LocalWindow(hwnd)) {
    if (QWidget* widget = window->GetWidget()) {
      // Input goes to the modal pop-up that waits for an answer, not to the window it blocks.
      QWidget* modal = RaiseWithPopups(widget);
      (modal ? modal : widget)->activateWindow();
    }
    // The window asked for is recorded, even when a modal pop-up received the activation.
    g_foreground = hwnd;
    return TRUE;
  }
  if (auto remote = ui::detail::RemoteWindowOf(hwnd)) {
    return AskRemote(*remote, Request("FOREGROUND", remote->remoteId)) ? TRUE : FALSE;
  }
  return FALSE;
}

// This reports the last window given to SetForegroundWindow here, not what the user activated by a
// click.
HWND GetForegroundWindow() { return LocalWindow(g_foreground) ? g_foreground : nullptr; }

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs) {
  MessagePump* pump = MessagePump::Instance();
  // Qt timers must be started and stopped on the thread of their object, so calls from other
  // threads are refused.
  if (!pump || !ui::IsGuiThread() || !LocalWindow(hwnd)) return 0;
  return pump->SetTimer(hwnd, id, elapseMs);
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  MessagePump* pump = MessagePump::Instance();
  if (!pump || !ui::IsGuiThread()) return FALSE;
  return pump->KillTimer(hwnd, id) ? TRUE : FALSE;
}
