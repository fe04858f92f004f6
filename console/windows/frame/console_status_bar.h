#pragma once
// Console's status bar: the operator station's states in eleven panes. The engine posts a value
// for a pane and the bar turns it into the pane's text; a double-click on a pane goes to the
// engine.
#include <QPoint>
#include <QRect>
#include <span>
#include <string>
#include <vector>

#include "console/status_pane_ids.h"
#include "ui/status_bar.h"

// The panes in order: the message pane, the station's states, the lock keys.
std::span<const UINT> StatusIndicators();

// The text of a pane for a value from the engine; empty for a pane without a rule.
std::string StatusPaneText(UINT paneId, LPARAM value);

// The pane whose rectangle holds the point, tried in pane order; 0 when none does.
struct StatusPaneRect {
  UINT id;
  QRect rect;
};
UINT HitTestStatusPanes(const std::vector<StatusPaneRect>& panes, QPoint point);

class CMainStatusBar : public CStatusBar {
 public:
  // The bar with its eleven panes; a double-click on it posts WMUSER_STATUS_DBLCLK (pane id, 0)
  // to the application's main window.
  BOOL Create(CFrameWnd* parent);
  // CMainStatusBar::SetPaneValue: a pane id the bar does not have is ignored.
  void SetPaneValue(UINT paneId, LPARAM value);
  // The text of the message pane (pane 0).
  void SetMessageText(const std::string& text);
  // The pane id at the point of the bar's client area, 0 for none.
  UINT HitTest(QPoint point) const;
  void OnLButtonDblClk(QPoint point);
};
