#pragma once
// The start-up progress window with its blinking "Initializing..." text (console/init_msg.h
// drives it). Its widget lives on the GUI thread.
#include <QColor>

#include "console/command_ids.h"
#include "console/init_msg.h"
#include "ui/window.h"

inline constexpr UINT IDC_INIT_MSG_TEXT = 1123;
inline constexpr QRgb INIT_MSG_TEXT_COLOUR = 0xFF846CB9;  // red 132, green 108, blue 185

class CDlgInitMsg : public CWnd {
 public:
  explicit CDlgInitMsg(HWND parent = nullptr);
  ~CDlgInitMsg() override;

  // Creates the window modeless, captioned with the application title, owned by owner when
  // given (else by the parent it was made with). GUI thread.
  BOOL Create(HWND owner = nullptr);
  // Loads the string into static 1123 and repaints it. GUI thread.
  void SetProgressText(UINT stringId);
  UINT GetProgressTextId() const { return m_nTextId; }

 protected:
  void OnClose() override;

 private:
  // The wait cursor shows while the window is up.
  void EndWaitCursor();

  HWND m_hWndParent;
  UINT m_nTextId = 0;
  bool m_bWaitCursor = false;
};
