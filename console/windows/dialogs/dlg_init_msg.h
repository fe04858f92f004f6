#pragma once
// The start-up progress window with its blinking "Initializing..." text, and the thread that
// drives it while the document starts. Widgets live on the GUI thread, so the thread hands
// every step to the GUI thread and never waits for it.
#include <string>

#include "ui/window.h"
#include "win/sync.h"

inline constexpr UINT IDD_INIT_MSG = 338;
inline constexpr UINT IDC_INIT_MSG_TEXT = 1123;
inline constexpr UINT IDS_INITIALIZING = 10133;
inline constexpr UINT IDS_INITIALIZING_BLANK = 10134;
inline constexpr DWORD INIT_MSG_BLINK_MS = 1000;

class CDlgInitMsg : public CWnd {
 public:
  explicit CDlgInitMsg(HWND parent = nullptr);

  // Creates the window modeless, captioned with the application title. GUI thread.
  BOOL Create();
  // Loads the string into static 1123 and repaints it. GUI thread.
  void SetProgressText(UINT stringId);
  UINT GetProgressTextId() const { return m_nTextId; }

 protected:
  void OnClose() override;

 private:
  HWND m_hWndParent;
  UINT m_nTextId = 0;
};

// The events the document owns: it sets the stop event when call processing starts and waits
// for the done event, which the thread sets once it has handed over the window's close.
struct INITMSGPARAMS {
  win::Event* stopEvent;
  win::Event* doneEvent;
};

DWORD InitMsgThreadProc(void* params);
