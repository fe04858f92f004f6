#pragma once
// Console's main frame. Its window has the class other programs find Console by; its panes
// come with the views.
#include "ui/app.h"

class CMainFrame : public CFrameWnd {
 public:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
};
