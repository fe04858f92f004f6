/*
 * Sets the window class name before the base class prepares creation.
 */
#include "windows/main_frame.h"

#include "console/castrel_app.h"

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
  cs.lpszClass = CASTREL_WINDOW_CLASS;
  return CFrameWnd::PreCreateWindow(cs);
}
