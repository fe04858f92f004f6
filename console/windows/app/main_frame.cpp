#include "windows/app/main_frame.h"

#include "windows/app/castrel_app.h"

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
  cs.lpszClass = CASTREL_WINDOW_CLASS;
  return CFrameWnd::PreCreateWindow(cs);
}
