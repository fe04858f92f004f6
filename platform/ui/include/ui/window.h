#pragma once
// Windows that receive WM_ and WMUSER_ messages. A CWnd keeps its behaviour in plain C++ (its
// WindowProc and handlers); a widget attached to it is only how it is shown. Messages are
// delivered on the GUI thread in the order they were posted, from any thread.
#include <QPointer>
#include <QWidget>
#include <string>

#include "win/message.h"
#include "win/types.h"

struct HWND__;
using HWND = HWND__*;
using ATOM = WORD;

inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_RESTORE = 9;

inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr int COLOR_WINDOW = 5;

// A window class: the name by which windows of this process are found, here and from other
// processes. The icon is a resource id; the cursor and background are kept for the widgets.
struct WNDCLASS {
  UINT style = 0;
  UINT iconId = 0;
  int background = 0;
  const char* lpszClassName = nullptr;
};

// Registers the class for this process; 0 when the name is empty or already registered.
ATOM RegisterClass(const WNDCLASS* wndClass);
BOOL UnregisterClass(const char* className);
bool IsClassRegistered(const char* className);

class CObject {
 public:
  virtual ~CObject() = default;
};

// Run-time class test: the object is of class T or of a class derived from it.
template <class T>
bool IsKindOf(const CObject* object) {
  return dynamic_cast<const T*>(object) != nullptr;
}

// What a window is created with; PreCreateWindow may change it.
struct CREATESTRUCT {
  std::string lpszClass;
  std::string lpszName;
};

class CWnd : public CObject {
 public:
  CWnd();
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // Gives the window its handle. className may be null (a window no other process looks for);
  // a top-level window (no owner) of a registered class can be found by FindWindow from
  // other processes while it exists.
  BOOL CreateEx(const char* className, const std::string& title, HWND owner = nullptr);
  BOOL DestroyWindow();

  HWND GetSafeHwnd() const { return m_hWnd; }
  HWND GetOwner() const { return m_hWndOwner; }
  const std::string& GetClassName() const { return m_className; }

  void SetWindowText(const std::string& text);
  const std::string& GetWindowText() const { return m_title; }

  // The widget that shows this window; the window owns it and deletes it when destroyed.
  void AttachWidget(QWidget* widget);
  QWidget* GetWidget() const { return m_widget; }

  BOOL ShowWindow(int command);
  bool IsIconic() const;
  bool IsWindowVisible() const;

  UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs);
  BOOL KillTimer(UINT_PTR id);

  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  // Every message of this window passes here, on the GUI thread. Subclasses handle their own
  // messages and pass the rest to the base.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Which messages another process may post or send to this window (none unless allowed).
  virtual bool AcceptsRemoteMessage(UINT message) const;

 protected:
  virtual void OnTimer(UINT_PTR id) {}
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam) { return FALSE; }
  // WM_CLOSE; the default destroys the window.
  virtual void OnClose();
  // The window is about to lose its handle.
  virtual void OnDestroy() {}

 private:
  friend HWND GetLastActivePopup(HWND);
  void NoteShownPopup(HWND popup);

  HWND m_hWnd = nullptr;
  HWND m_hWndOwner = nullptr;
  HWND m_hWndLastPopup = nullptr;
  std::string m_className;
  std::string m_title;
  QPointer<QWidget> m_widget;
  int m_nShowState = SW_HIDE;
};

// The CWnd of a handle of this process; null for another process's window or a stale handle.
CWnd* FromHandle(HWND hwnd);
BOOL IsWindow(HWND hwnd);

// Posted messages are queued and handled in order on the GUI thread. Sent messages are handled
// at once on the GUI thread; from another thread the caller waits until they are handled.
// A window of another process takes only the messages it accepts (AcceptsRemoteMessage).
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The first top-level window of the class, in this process or another one; null when none.
HWND FindWindow(const char* className);
BOOL ShowWindow(HWND hwnd, int command);
BOOL IsIconic(HWND hwnd);
// The owned pop-up shown last and still there, else the window itself.
HWND GetLastActivePopup(HWND hwnd);
// Raises a window of this process, and its shown owned pop-ups above it.
BOOL BringWindowToTop(HWND hwnd);
BOOL SetForegroundWindow(HWND hwnd);
// The window of this process brought to the foreground last (null when none or gone).
HWND GetForegroundWindow();

// Timers by id, on the GUI thread: WM_TIMER (wParam = id) every elapseMs until killed.
// Setting an id again restarts it with the new interval.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
