#pragma once
// Console's status bar: the operator station's states in eleven panes. The engine posts a value
// for a pane and the bar turns it into the pane's text; a double-click on a pane goes to the
// engine.
#include <QPoint>
#include <QRect>
#include <span>
#include <string>
#include <vector>

#include "ui/status_bar.h"

inline constexpr UINT ID_INDICATOR_REC = 59141;
inline constexpr UINT ID_INDICATOR_CBK = 59143;
inline constexpr UINT ID_INDICATOR_MSG = 59144;
inline constexpr UINT ID_INDICATOR_VM = 59145;
inline constexpr UINT ID_INDICATOR_DND = 59146;
inline constexpr UINT ID_INDICATOR_AVAIL = 59147;
inline constexpr UINT ID_INDICATOR_CRL = 59148;

inline constexpr UINT IDS_DND_ON = 11031;
inline constexpr UINT IDS_DND_OFF = 11032;
inline constexpr UINT IDS_AVAIL = 11033;
inline constexpr UINT IDS_UNAVAIL = 11034;
inline constexpr UINT IDS_RING_PLAN = 11035;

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
  // The pane id at the point of the bar's client area, 0 for none.
  UINT HitTest(QPoint point) const;
  void OnLButtonDblClk(QPoint point);
};
