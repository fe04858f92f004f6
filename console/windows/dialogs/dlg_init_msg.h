#pragma once
// The start-up progress window with its blinking "Initializing..." text (console/init_msg.h
// drives it). Its widget lives on the GUI thread.
#include "console/init_msg.h"
#include "ui/window.h"

inline constexpr UINT IDD_INIT_MSG = 338;
inline constexpr UINT IDC_INIT_MSG_TEXT = 1123;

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
